use strict;
use warnings;
use FindBin;
use lib "$FindBin::Bin/lib";
use Test::More;
use Quillbox::Test::Dovecot qw(start_dovecot);
use Quillbox::Test::Mail qw(login put_messages mailbox_state short_mail);
use Quillbox::Test::Tool qw(run_tool app_args passwords);
use Quillbox::Test::Patterns qw(pattern);

my $server = start_dovecot( map { $_ => "$_-secret" } qw(alice bob carol dave erin) );
my @header_mode = ( identity => [ '--useheader', 'Message-Id', '--skipsize', '--addheader', '--syncduplicates' ] );

put_messages( login( $server, 'alice' ), [
    { folder => 'INBOX', bytes => short_mail( 'first', '<a@example.org>' ), flags => ['\Seen'] },
    { folder => 'INBOX', bytes => short_mail( 'same id', '<a@example.org>' ) },
    { folder => 'INBOX', bytes => short_mail( 'no id', undef ) },
    { folder => 'INBOX', bytes => short_mail( 'elsewhere', '<c@example.org>' ), flags => ['\Seen'] },
    { folder => 'Trash', bytes => short_mail( 'deleted', '<t@example.org>' ) },
    { folder => 'Work', bytes => short_mail( 'work', '<w@example.org>' ) },
] );
my $source_before = mailbox_state( login( $server, 'alice' ) );

subtest '--useheader: copies by Message-Id, duplicates and messages without one included' => sub {
    my $run = run_tool( app_args( $server, 'alice', 'bob', @header_mode ), passwords( $server, 'alice', 'bob' ) );
    is $run->{status}, 0, 'exit status' or diag $run->{out};
    my %parsed = map { /${\ pattern(12)}/ ? ( $1 => 1 ) : () } @{ $run->{lines} };
    ok $parsed{INBOX}, 'announces parsing the headers';
    my $inbox = [ values %{ mailbox_state( login( $server, 'bob' ) )->{INBOX}{messages} } ];
    is scalar @$inbox, 4, 'every INBOX message, both with the same id';
    my ($added) = grep { $_->{bytes} =~ /no id/ } @$inbox;
    like $added->{bytes}, qr/\AMessage-Id: <\d+\.[0-9a-f]{16}\@quillbox-standin>\r\n/, 'an id added to the one without';

    my $again = run_tool( app_args( $server, 'alice', 'bob', @header_mode ), passwords( $server, 'alice', 'bob' ) );
    is scalar( grep { /^msg / } @{ $again->{lines} } ), 0, 'the second run copies nothing';
    my ($skipped) = map { /${\ pattern(11)}/ ? $1 : () } @{ $again->{lines} };
    is $skipped, 6, 'and skips every message';
    ok( ( grep { /${\ pattern(9)}/ && $1 == 6 } @{ $again->{lines} } ), 'the sync looks good' );
};

subtest '--skipcrossduplicates skips what another destination folder of the run holds' => sub {
    put_messages( login( $server, 'carol' ), [ { folder => 'Archive', bytes => short_mail( 'elsewhere', '<c@example.org>' ) } ] );
    my $carol = login( $server, 'carol' );
    my $run = run_tool( app_args( $server, 'alice', 'carol', extra => [ '--exclude', '^Virtual/', '--skipcrossduplicates' ] ),
        passwords( $server, 'alice', 'carol' ) );
    is $run->{status}, 0, 'exit status' or diag $run->{out};
    my ($cross) = map { /${\ pattern(16)}/ ? $1 : () } @{ $run->{lines} };
    is $cross, 1, 'one crossduplicate counted';
    my $inbox = mailbox_state($carol)->{INBOX}{messages};
    is scalar( grep { $_->{bytes} =~ /elsewhere/ } values %$inbox ), 0, 'not copied into INBOX';
    is scalar( keys %$inbox ), 3, 'the others are';
};

subtest 'the Gmail pass: --search on the source only, --f1f2 into one folder' => sub {
    my @pass = ( '--folder', 'Virtual/All Mail', '--search', 'UNSEEN', '--f1f2', 'Virtual/All Mail=Gmail Archive' );
    my $run = run_tool( app_args( $server, 'alice', 'dave', extra => \@pass ), passwords( $server, 'alice', 'dave' ) );
    is $run->{status}, 0, 'exit status' or diag $run->{out};
    my @folders = grep { /^Folder / } @{ $run->{lines} };
    is scalar @folders, 1, 'one folder pair';
    like $folders[0], qr/^Folder\s+1\/1 \[Virtual\/All Mail\]\s+-> \[Gmail Archive\]/, 'mapped by --f1f2';
    my $archive = mailbox_state( login( $server, 'dave' ) )->{'Gmail Archive'}{messages};
    is_deeply [ sort map { $_->{bytes} =~ /Subject: (.*?)\r/ } values %$archive ], [ 'no id', 'same id', 'work' ],
        'only the unseen messages outside Trash';
};

subtest '--subfolder2 puts every folder under the prefix' => sub {
    my $run = run_tool( app_args( $server, 'alice', 'erin', extra => [ '--subfolder2', 'Backup/2024', '--exclude', '^Virtual/' ] ),
        passwords( $server, 'alice', 'erin' ) );
    is $run->{status}, 0, 'exit status' or diag $run->{out};
    my %pairs = map { /${\ pattern(1)}/ ? ( $3 => $4 ) : () } @{ $run->{lines} };
    is $pairs{INBOX}, 'Backup/2024/INBOX', 'INBOX included';
    is $pairs{Work},  'Backup/2024/Work',  'other folders';
    is scalar keys %{ mailbox_state( login( $server, 'erin' ) )->{'Backup/2024/INBOX'}{messages} }, 4, 'messages copied there';
};

is_deeply mailbox_state( login( $server, 'alice' ) ), $source_before, 'the source is unchanged after every mode';

done_testing;
