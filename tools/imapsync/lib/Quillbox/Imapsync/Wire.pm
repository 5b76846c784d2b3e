package Quillbox::Imapsync::Wire;

# Pipelined IMAP on the socket of a logged-in Mail::IMAPClient, which only
# sends one command and waits. Used between two of the client's commands:
# the client leaves nothing unread behind a completed command, and this
# module reads every answer of its own commands before handing back.
# Any socket failure marks the client unconnected and dies with a
# Quillbox::Imapsync::Lost, like the rest of the tool.

use strict;
use warnings;
use Errno qw(EINTR EAGAIN);
use Time::HiRes qw(time);

my $READ_SIZE = 256 * 1024;
# A line longer than this is no IMAP answer the tool asked for.
my $MAX_LINE = 1024 * 1024;

sub new {
    my ( $class, $imap, $side, $timeout ) = @_;
    return bless {
        imap    => $imap,
        socket  => $imap->Socket,
        side    => $side,
        timeout => $timeout || 120,
        buffer  => '',
        tag     => 0,
    }, $class;
}

sub next_tag {
    my ($self) = @_;
    return 'Q' . ++$self->{tag};
}

sub side { return $_[0]{side} }

# Writes every byte or dies.
sub write_all {
    my ( $self, @pieces ) = @_;
    my $socket = $self->{socket};
    for my $piece (@pieces) {
        my $ref    = ref $piece ? $piece : \$piece;
        my $length = length $$ref;
        my $done   = 0;
        while ( $done < $length ) {
            $self->wait_for( 'write', "Write failed 'timeout'" );
            my $wrote = syswrite $socket, $$ref, $length - $done, $done;
            unless ( defined $wrote ) {
                next if $! == EINTR || $! == EAGAIN;
                $self->lost("Write failed '$!'");
            }
            $done += $wrote;
        }
    }
    return;
}

# True when an answer can be read without waiting.
sub readable {
    my ($self) = @_;
    return 1 if length $self->{buffer};
    my $socket = $self->{socket};
    return 1 if $socket->can('pending') && $socket->pending;
    my $bits = '';
    vec( $bits, fileno $socket, 1 ) = 1;
    return CORE::select( $bits, undef, undef, 0 ) > 0;
}

sub wait_for {
    my ( $self, $direction, $failure ) = @_;
    my $socket = $self->{socket};
    return if $direction eq 'read' && $socket->can('pending') && $socket->pending;
    my $bits = '';
    vec( $bits, fileno $socket, 1 ) = 1;
    my $until = time + $self->{timeout};
    while (1) {
        my $left = $until - time;
        $self->lost($failure) if $left <= 0;
        my ( $r, $w ) = $direction eq 'read' ? ( $bits, undef ) : ( undef, $bits );
        my $ready = CORE::select( $r, $w, undef, $left );
        return if $ready > 0;
        $self->lost("$failure: $!") if $ready < 0 && $! != EINTR;
    }
}

sub fill {
    my ($self) = @_;
    $self->wait_for( 'read', 'error while reading data from server: timeout' );
    my $read = sysread $self->{socket}, $self->{buffer}, $READ_SIZE, length $self->{buffer};
    return $read if $read;
    return 0 if !defined $read && ( $! == EINTR || $! == EAGAIN );
    $self->lost( defined $read ? 'socket closed while reading data from server' : "error while reading data from server: $!" );
}

# One line without its CRLF.
sub read_line {
    my ($self) = @_;
    while (1) {
        my $end = index $self->{buffer}, "\r\n";
        if ( $end >= 0 ) {
            my $line = substr $self->{buffer}, 0, $end;
            substr( $self->{buffer}, 0, $end + 2 ) = '';
            return $line;
        }
        $self->lost('answer line too long') if length $self->{buffer} > $MAX_LINE;
        $self->fill;
    }
}

# Hands the next $length bytes to $sink->(chunk), in pieces.
sub read_into {
    my ( $self, $length, $sink ) = @_;
    while ( $length > 0 ) {
        $self->fill unless length $self->{buffer};
        my $take = length $self->{buffer} < $length ? length $self->{buffer} : $length;
        $sink->( substr $self->{buffer}, 0, $take, '' );
        $length -= $take;
    }
    return;
}

sub read_bytes {
    my ( $self, $length ) = @_;
    $self->fill while length $self->{buffer} < $length;
    return substr $self->{buffer}, 0, $length, '';
}

# One whole answer whose literals are all held: (text with "{n}" where each
# literal was, [literals]).
sub read_answer {
    my ($self) = @_;
    my $text = '';
    my @literals;
    while (1) {
        my $line = $self->read_line;
        $text .= $line;
        return ( $text, \@literals ) unless $line =~ /\{(\d+)\}\z/;
        push @literals, $self->read_bytes($1);
    }
}

# Ends the connection without a word to the server. A command cut short
# (an APPEND inside its literal) is never completed by the server.
sub drop {
    my ($self) = @_;
    my $imap = $self->{imap};
    $imap->State(0);    # Mail::IMAPClient's Unconnected
    if ( my $socket = delete $imap->{Socket} ) {
        local $@;
        eval { $socket->close };
    }
    return;
}

# %details travel with the failure (see Quillbox::Imapsync::Lost).
sub lost {
    my ( $self, $reason, %details ) = @_;
    $self->drop;
    die Quillbox::Imapsync::Lost->new( $self->{side}, $reason, %details );
}

1;
