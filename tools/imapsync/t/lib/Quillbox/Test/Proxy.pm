package Quillbox::Test::Proxy;

# A plain-text IMAP proxy on loopback in front of the test Dovecot, for the
# destination side: it can refuse the APPENDs carrying some text itself (the
# command never reaches Dovecot) or, after some APPENDs were answered, stop passing the
# server's answers on while still passing the commands, so that Dovecot
# stores messages whose confirmation the client never sees.

use strict;
use warnings;
use Exporter 'import';
use IO::Select;
use IO::Socket::INET;
use Quillbox::Test::Scripted qw(start_scripted);

our @EXPORT_OK = qw(start_proxy);

# %options: refuse => qr// (an APPEND whose text matches gets a NO from the
# proxy),
# hold_after => n (answers stop after the n-th APPEND completion; the file
# $options{held_file} is then created). Returns the port.
sub start_proxy {
    my ( $host, $port, %options ) = @_;
    return start_scripted( sub {
        my ($client) = @_;
        my $server = IO::Socket::INET->new( PeerAddr => $host, PeerPort => $port ) or return;
        relay( $client, $server, \%options );
    } );
}

sub relay {
    my ( $client, $server, $options ) = @_;
    my $select = IO::Select->new( $client, $server );
    my ( $from_client, $from_server ) = ( '', '' );
    my %appends;
    my ( $appends_answered, $holding ) = ( 0, 0 );
    while (1) {
        for my $ready ( $select->can_read ) {
            my $read = sysread $ready, my $chunk, 65536;
            return unless $read;
            if ( $ready == $client ) {
                $from_client .= $chunk;
                while ( defined( my $command = whole_command( \$from_client ) ) ) {
                    my ( $tag, $verb ) = $command =~ /^(\S+)\s+(\S+)/;
                    if ( defined $verb && uc $verb eq 'APPEND' ) {
                        if ( $options->{refuse} && $command =~ $options->{refuse} ) {
                            syswrite $client, "$tag NO [OVERQUOTA] Quota exceeded (mailbox for user is full)\r\n";
                            next;
                        }
                        $appends{$tag} = 1;
                    }
                    syswrite $server, $command;
                }
            }
            else {
                $from_server .= $chunk;
                while ( $from_server =~ s/\A(.*?\r\n)//s ) {
                    my $line = $1;
                    next if $holding;
                    if ( $line =~ /^(\S+) / && delete $appends{$1} ) {
                        if ( $options->{hold_after} && ++$appends_answered > $options->{hold_after} ) {
                            $holding = 1;
                            open my $flag, '>', $options->{held_file};
                            close $flag;
                            next;
                        }
                    }
                    syswrite $client, $line;
                }
            }
        }
    }
}

# Takes one whole command (literals included) off the front of the buffer.
sub whole_command {
    my ($buffer) = @_;
    my $at = 0;
    while (1) {
        my $end = index $$buffer, "\r\n", $at;
        return undef if $end < 0;
        my $line = substr $$buffer, $at, $end - $at;
        $at = $end + 2;
        if ( $line =~ /\{(\d+)\+?\}\z/ ) {
            return undef if length($$buffer) < $at + $1;
            $at += $1;
            next;
        }
        return substr $$buffer, 0, $at, '';
    }
}

1;
