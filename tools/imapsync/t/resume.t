use strict;
use warnings;
use FindBin;
use lib "$FindBin::Bin/lib";
use Test::More;
use Time::HiRes qw(time);
use Quillbox::Test::Dovecot qw(start_dovecot);
use Quillbox::Test::Mail qw(login put_messages mailbox_state);
use Quillbox::Test::Tool qw(run_tool start_tool finish_tool app_args passwords);
use Quillbox::Test::Patterns qw(pattern);

my $MESSAGES = 20;
my $server = start_dovecot( map { $_ => "$_-secret" } qw(alice bob carol dave) );
put_messages( login( $server, 'alice' ), [ map { {
    folder => 'INBOX',
    bytes  => "Subject: number $_\r\nMessage-Id: <$_\@example.org>\r\n\r\n" . ( 'x' x 1000 ) . "\r\n",
} } 1 .. $MESSAGES ] );

subtest 'a killed run resumes without copying a message twice' => sub {
    my $slow  = app_args( $server, 'alice', 'bob', extra => [ '--exclude', '^Virtual/', '--maxmessagespersecond', '10' ] );
    my $child = start_tool( $slow, passwords( $server, 'alice', 'bob' ) );
    my $copied = 0;
    while ( my $line = readline $child->{out} ) {
        last if $line =~ /^msg / && ++$copied == 5;
    }
    kill 'KILL', $child->{pid};
    finish_tool($child);

    my $rest = run_tool( app_args( $server, 'alice', 'bob', extra => [ '--exclude', '^Virtual/' ] ),
        passwords( $server, 'alice', 'bob' ) );
    is $rest->{status}, 0, 'the second run succeeds' or diag $rest->{out};
    my $again = grep { /^msg / } @{ $rest->{lines} };
    cmp_ok $again, '<=', $MESSAGES - 5, 'and copies only what the first did not';
    my @subjects = sort map { $_->{bytes} =~ /Subject: (.*?)\r/ } values %{ mailbox_state( login( $server, 'bob' ) )->{INBOX}{messages} };
    is_deeply \@subjects, [ sort map { "number $_" } 1 .. $MESSAGES ], 'every message exactly once';
};

my @limits = (
    { option => '--maxmessagespersecond', value => 10,    seconds => $MESSAGES / 10, user => 'carol' },
    { option => '--maxbytespersecond',    value => 20000, seconds => $MESSAGES * 1050 / 20000, user => 'dave' },
);
for my $limit (@limits) {
    subtest "$limit->{option} slows the copy" => sub {
        my $started = time;
        my $run = run_tool( app_args( $server, 'alice', $limit->{user},
                extra => [ '--exclude', '^Virtual/', $limit->{option}, $limit->{value} ] ),
            passwords( $server, 'alice', $limit->{user} ) );
        my $took = time - $started;
        is $run->{status}, 0, 'exit status';
        is scalar( grep { /^msg / } @{ $run->{lines} } ), $MESSAGES, 'every message copied';
        cmp_ok $took, '>=', $limit->{seconds} * 0.9, "took at least about $limit->{seconds} s";
    };
}

done_testing;
