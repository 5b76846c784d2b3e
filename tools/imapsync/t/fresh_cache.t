use strict;
use warnings;
use FindBin;
use lib "$FindBin::Bin/lib";
use Digest::SHA qw(sha256_hex);
use File::Temp qw(tempdir);
use Test::More;
use Quillbox::Test::Dovecot qw(start_dovecot);
use Quillbox::Test::Mail qw(login put_messages mailbox_state short_mail messages_by_id);
use Quillbox::Test::Tool qw(run_tool app_args passwords);
use Quillbox::Test::Patterns qw(pattern);

# --useuid without its UID cache (a new machine, a cleared data folder): the
# messages host2 already holds are recognised by their headers and not
# copied a second time, and the cache is written for the next run.

my $server = start_dovecot( map { $_ => "$_-secret" } qw(alice bob carol) );

my %mail = (
    ( map { ( "m$_" => short_mail( "with id $_", "<m$_\@example.org>" ) ) } 1 .. 6 ),
    ( map { ( "n$_" => short_mail( "without id $_", undef ) ) } 1 .. 2 ),
    ( map { ( "w$_" => short_mail( "work $_", "<w$_\@example.org>" ) ) } 1 .. 3 ),
);
my %flags = ( m1 => ['\Seen'], m2 => [ '\Seen', '\Flagged' ], n1 => ['\Answered'] );
# m1 twice: a message held twice is copied twice.
my @inbox = qw(m1 m2 m3 m4 m5 m6 n1 n2 m1);
put_messages( login( $server, 'alice' ), [ ( map { message( 'INBOX', $_ ) } @inbox ), map { message( 'Work', $_ ) } qw(w1 w2 w3) ] );
my $source  = messages_by_id( mailbox_state( login( $server, 'alice' ) ) );
my $total   = @inbox + 3;
my @folders = ( extra => [ '--folder', 'INBOX', '--folder', 'Work' ] );

subtest 'a cleared data folder: nothing is copied again' => sub {
    my $first = run_tool( app_args( $server, 'alice', 'bob', @folders, tmpdir => tempdir( CLEANUP => 1 ) ),
        passwords( $server, 'alice', 'bob' ) );
    is $first->{status}, 0, 'the first run' or diag $first->{out};
    my $bob_before = mailbox_state( login( $server, 'bob' ) );

    my $cleared = tempdir( CLEANUP => 1 );
    my $again = run_tool( app_args( $server, 'alice', 'bob', @folders, tmpdir => $cleared ), passwords( $server, 'alice', 'bob' ) );
    is $again->{status}, 0, 'the run without a cache' or diag $again->{out};
    is_deeply [ grep { /^msg / } @{ $again->{lines} } ], [], 'copies nothing';
    my ($skipped) = map { /${\ pattern(11)}/ ? $1 : () } @{ $again->{lines} };
    is $skipped, $total, 'and counts every message as already there';
    ok( ( grep { /${\ pattern(9)}/ && $1 == $total } @{ $again->{lines} } ), 'the sync looks good' );
    is_deeply [ sort map { /${\ pattern(12)}/ ? $1 : () } @{ $again->{lines} } ], [qw(INBOX INBOX Work Work)],
        'the headers of both sides were read';
    is_deeply mailbox_state( login( $server, 'bob' ) ), $bob_before, 'host2 is unchanged';

    my $third = run_tool( app_args( $server, 'alice', 'bob', @folders, tmpdir => $cleared ), passwords( $server, 'alice', 'bob' ) );
    is $third->{status}, 0, 'the run after it';
    ok !( grep { /${\ pattern(12)}/ } @{ $third->{lines} } ), 'has its cache: no headers read';
    is_deeply [ grep { /^msg / } @{ $third->{lines} } ], [], 'and copies nothing';
};

subtest 'a destination that holds part of the mail gets the rest only' => sub {
    # One of the two m1, a message without id, one of Work, and carol's own
    # message with m3's Message-Id but another body.
    my $own = message( 'INBOX', 'm3' );
    $own->{bytes} .= "A line carol added.\r\n";
    put_messages( login( $server, 'carol' ), [ ( map { message( 'INBOX', $_ ) } qw(m1 m2 n1) ), message( 'Work', 'w2' ), $own ] );
    my $run = run_tool( app_args( $server, 'alice', 'carol', @folders, tmpdir => tempdir( CLEANUP => 1 ) ),
        passwords( $server, 'alice', 'carol' ) );
    is $run->{status}, 0, 'exit status' or diag $run->{out};
    is scalar( grep { /^msg / } @{ $run->{lines} } ), $total - 4, 'copies what carol lacks';
    my $carol = messages_by_id( mailbox_state( login( $server, 'carol' ) ) );
    is_deeply $carol->{Work}, $source->{Work}, 'Work holds the source messages once each';
    my @others = @{ $carol->{INBOX} };
    for my $message ( @{ $source->{INBOX} } ) {
        my ($at) = grep { $others[$_] eq $message } 0 .. $#others;
        splice @others, $at, 1 if defined $at;
    }
    is scalar( @{ $carol->{INBOX} } ), @{ $source->{INBOX} } + 1, 'INBOX holds the source messages, m1 twice';
    is_deeply [ map { ( split ' ', $_ )[0] } @others ], [ sha256_hex( $own->{bytes} ) ], "beside carol's own message";
};

done_testing;

sub message {
    my ( $folder, $name ) = @_;
    return { folder => $folder, bytes => $mail{$name}, flags => $flags{$name} // [], date => '05-May-2021 10:00:00 +0000' };
}

