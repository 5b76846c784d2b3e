package Quillbox::Test::FaultySource;

# A plain-text IMAP proxy on loopback in front of the test Dovecot, for the
# source side: the answer carrying one message's body (BODY[] of a UID) goes
# wrong once, over all connections:
#   cut      the connection ends halfway through the body;
#   stall    the server falls silent halfway through the body;
#   short    the literal announces 10 bytes more than it holds;
#   long     10 bytes are added inside the literal, its size unchanged;
#   garbage  a line of binary garbage comes before the answer.

use strict;
use warnings;
use Exporter 'import';
use Fcntl qw(O_CREAT O_EXCL O_WRONLY);
use File::Temp qw(tempdir);
use IO::Select;
use IO::Socket::INET;
use Quillbox::Test::Scripted qw(start_scripted);

our @EXPORT_OK = qw(start_faulty_source);

my $INJECTED = 'INJECTED!!';
my $GARBAGE  = "\x00\xff\x1b[2J garbage \x80\x81\r\n";

# Returns the port.
sub start_faulty_source {
    my ( $host, $port, %fault ) = @_;
    my $fired = tempdir( CLEANUP => 1 ) . '/fired';
    return start_scripted( sub {
        my ($client) = @_;
        my $server = IO::Socket::INET->new( PeerAddr => $host, PeerPort => $port ) or return;
        relay( $client, $server, { %fault, fired => $fired } );
    } );
}

sub relay {
    my ( $client, $server, $fault ) = @_;
    my $select = IO::Select->new( $client, $server );
    my $answers = '';
    while (1) {
        for my $ready ( $select->can_read ) {
            my $read = sysread $ready, my $chunk, 65536;
            return unless $read;
            if ( $ready == $client ) {
                write_all( $server, $chunk );
                next;
            }
            $answers .= $chunk;
            my $ending = pass_answers( $client, \$answers, $fault ) or next;
            return if $ending eq 'cut';
            # Silent from here on: the client's commands are read and dropped
            # until it gives up.
            1 while sysread $client, my $ignored, 65536;
            return;
        }
    }
}

# Passes on every whole line (with its literal) of the server's answers;
# returns 'cut' or 'stall' when the fault ends the conversation.
sub pass_answers {
    my ( $client, $answers, $fault ) = @_;
    while (1) {
        my $end = index $$answers, "\r\n";
        return undef if $end < 0;
        my $line    = substr $$answers, 0, $end + 2;
        my $literal = '';
        if ( $line =~ /\{(\d+)\}\r\n\z/ ) {
            return undef if length $$answers < length($line) + $1;
            $literal = substr $$answers, length $line, $1;
        }
        substr( $$answers, 0, length($line) + length($literal) ) = '';
        if ( $line =~ /\bUID $fault->{uid} BODY\[\] \{\d+\}\r\n\z/ && fire($fault) ) {
            my $ending = faulty( $client, $fault->{kind}, $line, $literal );
            return $ending if $ending;
            next;
        }
        write_all( $client, $line . $literal );
    }
}

sub faulty {
    my ( $client, $kind, $line, $literal ) = @_;
    my $half = int( length($literal) / 2 );
    if ( $kind eq 'cut' || $kind eq 'stall' ) {
        write_all( $client, $line . substr( $literal, 0, $half ) );
        return $kind;
    }
    if ( $kind eq 'short' ) {
        $line =~ s/\{(\d+)\}\r\n\z/'{' . ( $1 + 10 ) . "}\r\n"/e;
        write_all( $client, $line . $literal );
    }
    elsif ( $kind eq 'long' ) {
        write_all( $client, $line . substr( $literal, 0, $half ) . $INJECTED . substr( $literal, $half ) );
    }
    elsif ( $kind eq 'garbage' ) {
        write_all( $client, $GARBAGE . $line . $literal );
    }
    else {
        die "unknown fault $kind\n";
    }
    return undef;
}

# True for the first connection to get here only.
sub fire {
    my ($fault) = @_;
    sysopen my $marker, $fault->{fired}, O_CREAT | O_EXCL | O_WRONLY or return 0;
    close $marker;
    return 1;
}

sub write_all {
    my ( $socket, $bytes ) = @_;
    while ( length $bytes ) {
        my $wrote = syswrite $socket, $bytes;
        return unless $wrote;
        substr( $bytes, 0, $wrote ) = '';
    }
    return;
}

1;
