package Quillbox::Test::Dovecot;

# A private Dovecot for one test file, started through the project's shared
# test-server script and stopped when the file ends.

use strict;
use warnings;
use Exporter 'import';
use File::Temp qw(tempdir);
use FindBin;
use JSON::PP qw(decode_json);

our @EXPORT_OK = qw(start_dovecot stop_dovecot);

my $SCRIPT = "$FindBin::Bin/../../../tests/support/mail/dovecot.py";
my @running;

# %users: name => password. Returns the description the script prints
# (host, imap_port, imaps_port, *_wrong_name_port, ca_cert, users, tokens).
sub start_dovecot {
    my (%users) = @_;
    my $root = tempdir( 'qb-imapsync-XXXXXX', TMPDIR => 1, CLEANUP => 1 );
    my @user_args = map { ( '--user', "$_:$users{$_}" ) } sort keys %users;
    open my $out, '-|', 'python3', $SCRIPT, 'start', '--root', $root, @user_args
        or die "cannot run $SCRIPT: $!\n";
    my $json = do { local $/; <$out> };
    close $out or die "the test Dovecot did not start\n";
    push @running, $root;
    return decode_json($json);
}

# Stops it early, dropping every open connection.
sub stop_dovecot {
    my ($server) = @_;
    @running = grep { $_ ne $server->{root} } @running;
    system( 'python3', $SCRIPT, 'stop', '--root', $server->{root} ) == 0 or die "the test Dovecot did not stop\n";
    return;
}

END {
    local $?;
    system 'python3', $SCRIPT, 'stop', '--root', $_ for @running;
}

1;
