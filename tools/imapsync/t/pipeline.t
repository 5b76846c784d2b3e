use strict;
use warnings;
use FindBin;
use lib "$FindBin::Bin/lib";
use File::Temp qw(tempdir);
use Test::More;
use Time::HiRes qw(sleep);
use Quillbox::Test::Dovecot qw(start_dovecot);
use Quillbox::Test::Mail qw(login put_messages mailbox_state messages_by_id);
use Quillbox::Test::Proxy qw(start_proxy);
use Quillbox::Test::Tool qw(run_tool start_tool finish_tool app_args passwords with_plain_side);

# Many small messages, so that the copy keeps dozens of APPENDs in flight.
my $MESSAGES = 150;
my $server = start_dovecot( map { $_ => "$_-secret" } qw(alice bob carol dave) );
put_messages( login( $server, 'alice' ), [ map { {
    folder => 'INBOX',
    flags  => $_ % 3 ? ['\Seen'] : [],
    date   => sprintf( '%02d-Mar-2021 10:00:00 +0100', 1 + $_ % 28 ),
    bytes  => "Subject: number $_\r\nMessage-Id: <$_\@example.org>\r\n\r\n" . ( "line $_\r\n" x 200 ),
} } 1 .. $MESSAGES ] );
my $source = messages_by_id( mailbox_state( login( $server, 'alice' ) ) )->{INBOX};

subtest 'a kill with APPENDs in flight, then a rerun: every message exactly once' => sub {
    my $held = tempdir( CLEANUP => 1 ) . '/held';
    # Dovecot keeps storing what the client sends; the client hears of the
    # first APPEND only (a batch or a single message).
    my $proxy = start_proxy( '127.0.0.1', $server->{imap_port}, hold_after => 1, held_file => $held );
    my $child = start_tool( plain_destination( 'bob', $proxy ), passwords( $server, 'alice', 'bob' ) );
    my $waited = 0;
    sleep 0.1 until -e $held || ( $waited += 0.1 ) > 60;
    ok -e $held, 'the proxy held back answers';
    sleep 1;    # Dovecot takes the APPENDs that are already on their way
    kill 'KILL', $child->{pid};
    my $first = finish_tool($child);
    my $printed = grep { /^msg / } @{ $first->{lines} };
    cmp_ok $printed, '<', $MESSAGES, "only the confirmed copies were printed ($printed)";

    my $stored = keys %{ mailbox_state( login( $server, 'bob' ) )->{INBOX}{messages} };
    cmp_ok $stored, '>', $printed, "host2 stored unconfirmed messages ($stored)";
    my $rest = run_tool( plain_destination( 'bob', $server->{imap_port} ), passwords( $server, 'alice', 'bob' ) );
    is $rest->{status}, 0, 'the rerun succeeds' or diag $rest->{out};
    is scalar( grep { /^msg / } @{ $rest->{lines} } ), $MESSAGES - $stored, 'the rerun copies only what host2 lacks';
    is_deeply messages_by_id( mailbox_state( login( $server, 'bob' ) ) )->{INBOX}, $source,
        'host2 holds the source messages, none twice';
};

subtest 'one message refused in the middle of a batch' => sub {
    # The batch holding it is refused whole, then the message on its own.
    my $proxy = start_proxy( '127.0.0.1', $server->{imap_port}, refuse => qr/^Subject: number 5\r$/m );
    my $run = run_tool( plain_destination( 'carol', $proxy ), passwords( $server, 'alice', 'carol' ) );
    is $run->{status}, 111, 'exit status with errors';
    my @errors = grep { /^ERR/ } @{ $run->{lines} };
    is scalar @errors, 1, 'one error line';
    like $errors[0],
        qr/^ERR msg INBOX\/5 \{\d+\} could not append \( Size:\[\d+\], Flags:\[\\Seen\] \) to folder INBOX: NO \[OVERQUOTA\] Quota exceeded/,
        'naming the refused message and the server text';
    my @copied = map { /^msg INBOX\/(\d+) / ? $1 : () } @{ $run->{lines} };
    is_deeply \@copied, [ grep { $_ != 5 } 1 .. $MESSAGES ], 'every other message copied, in order';
    my ($error_at) = grep { $run->{lines}[$_] =~ /^ERR/ } 0 .. $#{ $run->{lines} };
    like $run->{lines}[ $error_at - 1 ], qr/^msg INBOX\/4 /, 'the error line in its place';
    like $run->{lines}[ $error_at + 1 ], qr/^msg INBOX\/6 /, '... before the next copy';
    like $run->{out}, qr/^Messages found in host1 not in host2\s+: 1 messages$/m, 'one message missing';

    my $rerun = run_tool( plain_destination( 'carol', $server->{imap_port} ), passwords( $server, 'alice', 'carol' ) );
    is_deeply [ grep { /^msg / } @{ $rerun->{lines} } ], [ grep { /^msg INBOX\/5 / } @{ $rerun->{lines} } ],
        'the rerun copies the refused message only';
    is scalar( grep { /^msg / } @{ $rerun->{lines} } ), 1, '... once';
    is_deeply messages_by_id( mailbox_state( login( $server, 'carol' ) ) )->{INBOX}, $source, 'host2 complete';
};

subtest 'a message bigger than the tool holds passes through in pieces, byte for byte' => sub {
    my $big = "Subject: big\r\nMessage-Id: <big\@example.org>\r\n\r\n" . join( '', map { sprintf "%08d %s\r\n", $_, 'z' x 90 } 1 .. 100_000 );
    put_messages( login( $server, 'alice' ), [
        map { { folder => 'Big', flags => ['\Flagged'], bytes => $_ } } "Subject: small\r\n\r\nsmall\r\n", $big, "Subject: after\r\n\r\nafter\r\n"
    ] );
    my $args = app_args( $server, 'alice', 'dave', extra => [ '--folder', 'Big' ] );
    my $run = run_tool( $args, passwords( $server, 'alice', 'dave' ) );
    is $run->{status}, 0, 'exit status' or diag $run->{out};
    is_deeply messages_by_id( mailbox_state( login( $server, 'dave' ) ) )->{Big},
        messages_by_id( mailbox_state( login( $server, 'alice' ) ) )->{Big}, 'the folder copied exactly';
};

done_testing;

# The migration's arguments with host2 in plain text on the given port (the
# proxy or Dovecot itself).
sub plain_destination {
    my ( $user, $port ) = @_;
    return with_plain_side( app_args( $server, 'alice', $user, extra => [ '--folder', 'INBOX' ] ), 2, $port );
}
