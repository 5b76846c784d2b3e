use strict;
use warnings;
use FindBin;
use lib "$FindBin::Bin/lib";
use Test::More;
use Quillbox::Test::Dovecot qw(start_dovecot);
use Quillbox::Test::FaultySource qw(start_faulty_source);
use Quillbox::Test::Mail qw(login put_messages mailbox_state messages_by_id);
use Quillbox::Test::Tool qw(run_tool app_args passwords with_plain_side);
use Quillbox::Test::Patterns qw(pattern);

# Faults of the source in the middle of a message's body. Whatever the
# fault, host2 ends holding exactly host1's messages, or all of them but the
# one an error line names; the next run makes it whole.

my @faults = (
    { name => 'a cut inside a body',                   kind => 'cut',     refused => 0 },
    { name => 'a stall inside a body',                 kind => 'stall',   refused => 0 },
    { name => 'a literal shorter than it announces',   kind => 'short',   refused => 1 },
    { name => 'bytes added inside a literal',          kind => 'long',    refused => 1 },
    { name => 'garbage before an answer',              kind => 'garbage', refused => 0 },
    { name => 'a streamed body cut',                   kind => 'cut',     refused => 0, folder => 'Big' },
    { name => 'a streamed body shorter than it says',  kind => 'short',   refused => 1, folder => 'Big' },
);
my @users  = map { "user$_" } 1 .. @faults;
my $server = start_dovecot( alice => 'alice-secret', map { $_ => "$_-secret" } @users );

put_messages( login( $server, 'alice' ), [
    ( map { {
        folder => 'INBOX',
        flags  => $_ % 2 ? ['\Seen'] : [],
        bytes  => "Subject: number $_\r\nMessage-Id: <$_\@example.org>\r\n\r\n" . ( "line $_ of the body\r\n" x 400 ),
    } } 1 .. 12 ),
    # Above the size the tool holds in memory: streamed from host1 to host2.
    ( map { {
        folder => 'Big',
        bytes  => "Subject: big $_\r\nMessage-Id: <big$_\@example.org>\r\n\r\n"
            . join( '', map { sprintf "%08d %s\r\n", $_, 'z' x 90 } 1 .. 90_000 ),
    } } 1 .. 2 ),
] );
my $source = messages_by_id( mailbox_state( login( $server, 'alice' ) ) );

for my $i ( 0 .. $#faults ) {
    my $fault  = $faults[$i];
    my $user   = $users[$i];
    my $folder = $fault->{folder} // 'INBOX';
    my $uid    = 2;
    subtest $fault->{name} => sub {
        my $proxy = start_faulty_source( '127.0.0.1', $server->{imap_port}, kind => $fault->{kind}, uid => $uid );
        # A short time-out, so that a stall is over in seconds.
        my $args = with_plain_side( app_args( $server, 'alice', $user, extra => [ '--folder', $folder ] ), 1, $proxy );
        $args = [ map { $_ eq '120' ? '10' : $_ } @$args ];
        my $env = passwords( $server, 'alice', $user );
        my $run = run_tool( $args, $env );
        my @errors = grep { /^ERR/ } @{ $run->{lines} };
        is_deeply [ grep { /Host2/ } @errors ], [], 'no error blames host2' or diag $run->{out};
        is $run->{err}, '', 'nothing on stderr';
        my $copy = messages_by_id( mailbox_state( login( $server, $user ) ) )->{$folder};

        if ( $fault->{refused} ) {
            is scalar @errors, 1, 'one error' or diag $run->{out};
            like $errors[0],
                qr/^ERR msg \Q$folder\E\/$uid \{\d+\} could not be copied: Host1 the answer does not match its announced literal size \{\d+\}$/,
                'naming the folder and UID';
            my ($missing) = map { /${\ pattern(14)}/ ? $1 : () } @{ $run->{lines} };
            is $missing, 1, 'counted as missing';
            isnt $run->{status}, 0, 'a failed run';
            my %original = map { $_ => 1 } @{ $source->{$folder} };
            is_deeply [ grep { !$original{$_} } @$copy ], [], 'no damaged message on host2';
            is scalar @$copy, @{ $source->{$folder} } - 1, 'every other message copied';
        }
        else {
            like $_, qr/^ERR Host1: connection lost in folder \[\Q$folder\E\]: /, "the error names host1: $_" for @errors;
            is_deeply $copy, $source->{$folder}, 'host2 holds every message after reconnecting';
        }

        my $rerun = run_tool( $args, $env );
        is $rerun->{status}, 0, 'the next run succeeds' or diag $rerun->{out};
        is scalar( grep { /^msg / } @{ $rerun->{lines} } ), $fault->{refused}, 'copying only what was missing';
        is_deeply messages_by_id( mailbox_state( login( $server, $user ) ) )->{$folder}, $source->{$folder},
            'host2 holds exactly the source';
    };
}

done_testing;
