#!/usr/bin/perl
# Copies a generated mailbox (10,000 messages by default, about 600 MB) from one
# private Dovecot user to another, the way a migration runs, and prints the
# rate in messages/s and MB/s.
#
#   perl tools/imapsync/bench/copy_rate.pl [--messages N]
use strict;
use warnings;
use FindBin;
use lib "$FindBin::Bin/../t/lib";
use Getopt::Long qw(GetOptions);
use Time::HiRes qw(time);
use Quillbox::Test::Dovecot qw(start_dovecot);
use Quillbox::Test::Tool qw(run_tool app_args passwords);

my $messages = 10_000;
GetOptions( 'messages=i' => \$messages ) or die "usage: $0 [--messages N]\n";

my $server = start_dovecot( alice => 'alice-secret', bob => 'bob-secret' );
my $bytes  = write_maildir( $server->{users}{alice}{maildir}, $messages );

my $started = time;
my $run = run_tool( app_args( $server, 'alice', 'bob', extra => [ '--exclude', '^Virtual/' ] ),
    passwords( $server, 'alice', 'bob' ) );
my $seconds = time - $started;
die "the copy failed:\n$run->{out}$run->{err}" if $run->{status};
my $copied = grep { /^msg / } @{ $run->{lines} };
die "copied $copied of $messages messages\n" unless $copied == $messages;
printf "%d messages, %.1f MB in %.2f s: %.0f messages/s, %.1f MB/s\n",
    $messages, $bytes / 1e6, $seconds, $messages / $seconds, $bytes / 1e6 / $seconds;

# Maildir files written directly (Dovecot indexes them on first access), owned
# by the account Dovecot reads mail as.
sub write_maildir {
    my ( $maildir, $count ) = @_;
    my ( $uid, $gid ) = ( stat $maildir )[ 4, 5 ];
    my $total = 0;
    for my $n ( 1 .. $count ) {
        my $body = join '', map { sprintf "Line %06d of message %d, padding the body to a realistic size.\r\n", $_, $n }
            1 .. 1 + ( $n * 7919 ) % 1600;
        my $message = "From: sender$n\@example.org\r\nTo: alice\@example.org\r\nSubject: message $n\r\n"
            . "Message-Id: <$n.bench\@example.org>\r\nDate: Mon, 1 Jan 2024 10:00:00 +0000\r\n\r\n$body";
        my $path = "$maildir/cur/" . ( 1_700_000_000 + $n ) . ".bench$n.localhost:2," . ( $n % 3 ? 'S' : '' );
        open my $fh, '>:raw', $path or die "cannot write $path: $!\n";
        print $fh $message;
        close $fh or die "cannot write $path: $!\n";
        chown $uid, $gid, $path;
        $total += length $message;
    }
    return $total;
}
