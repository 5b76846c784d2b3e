#!/usr/bin/perl
# Copies the test mail generator's mailbox (10,000 messages by default, about
# 560 MB in 7 folders) from one private Dovecot user to fresh ones, with our
# synchroniser (the arguments a migration passes: TLS on both sides, --useuid)
# and with mbsync (server to server over the same TLS), in the same run, and
# prints both rates and their ratio. A figure, never a verdict.
#
#   perl tools/imapsync/bench/copy_rate.pl [--messages N] [--rounds N]
use strict;
use warnings;
use FindBin;
use lib "$FindBin::Bin/../t/lib";
use File::Find qw(find);
use File::Temp qw(tempdir);
use Getopt::Long qw(GetOptions);
use JSON::PP qw(encode_json decode_json);
use Time::HiRes qw(time);
use Quillbox::Test::Dovecot qw(start_dovecot);
use Quillbox::Test::Tool qw(run_tool app_args passwords);

my $messages = 10_000;
my $rounds   = 1;
GetOptions( 'messages=i' => \$messages, 'rounds=i' => \$rounds ) or die "usage: $0 [--messages N] [--rounds N]\n";
system( 'mbsync', '--version' ) == 0 or die "mbsync is missing (Debian package isync)\n";

my @targets = map { ( "ours$_", "mbsync$_" ) } 1 .. $rounds;
my $server = start_dovecot( alice => 'alice-secret', map { $_ => "$_-secret" } @targets );
my $bytes = seed( $server, 'alice', { generate => { seed => 1, count => $messages } } );
printf "mailbox: %d messages, %.1f MB\n", $messages, $bytes / 1e6;

my ( @ours, @theirs );
for my $round ( 1 .. $rounds ) {
    my $cpu = child_cpu();
    push @ours, time_ours( $server, "ours$round" );
    my $our_cpu = child_cpu() - $cpu;
    push @theirs, time_mbsync( $server, "mbsync$round" );
    my $their_cpu = child_cpu() - $cpu - $our_cpu;
    printf "round %d: tools/imapsync %.2f s (%.0f messages/s, client CPU %.1f s), mbsync %.2f s (%.0f messages/s, client CPU %.1f s)\n",
        $round, $ours[-1], $messages / $ours[-1], $our_cpu, $theirs[-1], $messages / $theirs[-1], $their_cpu;
}
my ( $mine, $peer ) = ( median(@ours), median(@theirs) );
printf "tools/imapsync: %.0f messages/s, %.1f MB/s\n", $messages / $mine, $bytes / 1e6 / $mine;
printf "mbsync:         %.0f messages/s, %.1f MB/s\n", $messages / $peer, $bytes / 1e6 / $peer;
printf "ratio (tools/imapsync / mbsync): %.2f\n", $peer / $mine;

sub seed {
    my ( $server, $user, $spec ) = @_;
    my $script = "$FindBin::Bin/../../../tests/support/mail/dovecot.py";
    my $spec_file = File::Temp->new;
    print $spec_file encode_json($spec);
    close $spec_file;
    open my $out, '-|', 'python3', $script, 'seed', '--root', $server->{root}, '--user', $user, '--spec',
        $spec_file->filename or die "cannot seed: $!\n";
    my $manifest = decode_json( do { local $/; <$out> } );
    close $out or die "seeding failed\n";
    my $total = 0;
    $total += $_->{size} for @{ $manifest->{messages} };
    return $total;
}

sub time_ours {
    my ( $server, $user ) = @_;
    my $started = time;
    my $run = run_tool( app_args( $server, 'alice', $user, extra => [ '--exclude', '^Virtual/' ] ),
        passwords( $server, 'alice', $user ) );
    my $seconds = time - $started;
    die "our copy failed:\n$run->{out}$run->{err}" if $run->{status};
    my $copied = grep { /^msg / } @{ $run->{lines} };
    die "ours copied $copied of $messages messages\n" unless $copied == $messages;
    return $seconds;
}

# Far = the source, Near = the destination; pulled, folders created, the
# internal dates kept, nothing ever written back to the source.
sub time_mbsync {
    my ( $server, $user ) = @_;
    my $dir = tempdir( CLEANUP => 1 );
    my $config = "$dir/mbsyncrc";
    open my $fh, '>', $config or die "cannot write $config: $!\n";
    print $fh <<"END";
IMAPAccount source
Host localhost
Port $server->{imaps_port}
User alice
Pass alice-secret
SSLType IMAPS
CertificateFile $server->{ca_cert}

IMAPAccount destination
Host localhost
Port $server->{imap_port}
User $user
Pass $user-secret
SSLType STARTTLS
CertificateFile $server->{ca_cert}

IMAPStore source
Account source

IMAPStore destination
Account destination

Channel copy
Far :source:
Near :destination:
Patterns * !Virtual*
Create Near
Sync Pull
Expunge None
CopyArrivalDate yes
SyncState $dir/state/
END
    close $fh;
    mkdir "$dir/state";
    my $started = time;
    system( 'mbsync', '-q', '-c', $config, 'copy' ) == 0 or die "mbsync failed\n";
    my $seconds = time - $started;
    my $copied = count_files( $server->{users}{$user}{maildir} );
    die "mbsync copied $copied of $messages messages\n" unless $copied == $messages;
    return $seconds;
}

sub count_files {
    my ($maildir) = @_;
    my $count = 0;
    find( sub { $count++ if -f $_ && $File::Find::dir =~ m{/(?:cur|new)\z} }, $maildir );
    return $count;
}

sub child_cpu {
    my ( undef, undef, $user, $system ) = times;
    return $user + $system;
}

sub median {
    my @sorted = sort { $a <=> $b } @_;
    return $sorted[ $#sorted / 2 ];
}
