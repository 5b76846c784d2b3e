use strict;
use warnings;
use FindBin;
use lib "$FindBin::Bin/lib";
use File::Temp qw(tempdir);
use Test::More;
use Quillbox::Test::Scripted qw(start_scripted reset_connection);
use Quillbox::Test::Tool qw(run_tool);

# A server that fails the login while it is being sent: the client's error
# text then quotes the LOGIN command, password included.
my %servers = (
    'a reset right after the greeting' => start_scripted( sub {
        my ($client) = @_;
        print $client "* OK ready\r\n";
        reset_connection($client);
    } ),
    # A password with a quote goes as a literal: the reset follows the go-ahead.
    'a reset after the go-ahead for the password literal' => start_scripted( sub {
        my ($client) = @_;
        print $client "* OK ready\r\n";
        my $line = <$client> // return;
        print $client "+ go ahead\r\n" if $line =~ /\{\d+\}\r\n\z/;
        reset_connection($client);
    } ),
);

my @secrets = ( 'plain-Secret-1', 'quoted"Secret-2' );
for my $name ( sort keys %servers ) {
    for my $secret (@secrets) {
        subtest "$name, password $secret" => sub {
            # A reset can beat the client's write or its read: try several times.
            for my $attempt ( 1 .. 3 ) {
                my $port = $servers{$name};
                my $run = run_tool( [
                        '--host1', '127.0.0.1', '--port1', $port, '--user1', 'alice',
                        '--host2', '127.0.0.1', '--port2', $port, '--user2', 'bob',
                        '--nolog', '--tmpdir', tempdir( CLEANUP => 1 ), '--timeout1', '10', '--timeout2', '10',
                    ],
                    { IMAPSYNC_PASSWORD1 => $secret, IMAPSYNC_PASSWORD2 => 'other-secret' } );
                isnt $run->{status}, 0, 'a failed run';
                like $run->{out}, qr/^ERR Host1 failure: /m, 'the ERR line' or diag $run->{out};
                unlike $run->{out} . $run->{err}, qr/\Q$secret\E|Secret/, 'no password in any output';
                is $run->{err}, '', 'nothing on stderr';
            }
        };
    }
}

done_testing;
