package Quillbox::Test::Scripted;

# A scripted IMAP server on loopback for the faults Dovecot will not show:
# each connection runs the given handler in a child process.

use strict;
use warnings;
use Exporter 'import';
use IO::Socket::INET;
# Children end with _exit: the END blocks of the test (stopping its Dovecot)
# belong to the parent.
use POSIX ();
use Socket qw(SOL_SOCKET SO_LINGER);

our @EXPORT_OK = qw(start_scripted reset_connection);

my @children;

# $handler->($socket) talks to one client. Returns the port.
sub start_scripted {
    my ($handler) = @_;
    my $listener = IO::Socket::INET->new( Listen => 16, LocalAddr => '127.0.0.1', LocalPort => 0, ReuseAddr => 1 )
        or die "cannot listen: $!\n";
    my $pid = fork // die "cannot fork: $!\n";
    unless ($pid) {
        while ( my $client = $listener->accept ) {
            my $worker = fork // die "cannot fork: $!\n";
            unless ($worker) {
                $client->autoflush(1);
                $handler->($client);
                POSIX::_exit(0);
            }
            close $client;
        }
        POSIX::_exit(0);
    }
    push @children, $pid;
    my $port = $listener->sockport;
    close $listener;
    return $port;
}

# Closes with a TCP reset instead of an orderly end.
sub reset_connection {
    my ($socket) = @_;
    setsockopt( $socket, SOL_SOCKET, SO_LINGER, pack( 'ii', 1, 0 ) );
    close $socket;
    return;
}

END {
    local $?;
    kill 'TERM', $_ for @children;
    waitpid $_, 0 for @children;
}

1;
