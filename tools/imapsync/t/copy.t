use strict;
use warnings;
use FindBin;
use lib "$FindBin::Bin/lib";
use Test::More;
use Quillbox::Test::Dovecot qw(start_dovecot);
use Quillbox::Test::Mail qw(login put_messages mailbox_state messages_by_id);
use Quillbox::Test::Tool qw(run_tool app_args passwords);
use Quillbox::Test::Patterns qw(pattern);

my $server = start_dovecot( map { $_ => "$_-secret" } qw(alice bob carol dave erin) );

# 8-bit bytes, CRLF line ends and a header folded over lines must arrive unchanged.
my $binary = "From: a\@example.org\r\nSubject: =?UTF-8?Q?Gr=C3=BC=C3=9Fe?=\r\n  folded\r\n"
    . "Message-Id: <bin\@example.org>\r\nContent-Transfer-Encoding: 8bit\r\n\r\n"
    . "caf\xc3\xa9 \xff\xfe\x01 end\r\n\r\n\r\n";
my @messages = (
    { folder => 'INBOX', bytes => mail('seen'), flags => ['\Seen'], date => '02-Feb-2021 10:11:12 +0100' },
    { folder => 'INBOX', bytes => mail('unseen'), flags => [], date => '03-Mar-2022 23:59:59 -0700' },
    { folder => 'INBOX', bytes => $binary, flags => [ '\Flagged', '$Label1' ] },
    { folder => 'Sent', bytes => mail('sent'), flags => [ '\Seen', '\Answered' ] },
    { folder => '[Work]/Reports', bytes => mail('report'), flags => ['\Draft'] },
    { folder => 'Entw&APw-rfe', bytes => mail('draft'), flags => [] },
    { folder => 'Projects/2024', bytes => mail('project'), flags => ['\Seen'] },
);
my $source = login( $server, 'alice' );
put_messages( $source, \@messages );
my $source_before = mailbox_state($source);

my $all_mail = [ '--automap', '--exclude', '^Virtual/All Mail$' ];
my $first = run_tool( app_args( $server, 'alice', 'bob', extra => $all_mail ), passwords( $server, 'alice', 'bob' ) );

subtest 'the first run copies every message with its flags and date' => sub {
    is $first->{status}, 0, 'exit status' or diag $first->{out}, $first->{err};
    is $first->{err}, '', 'nothing on stderr';
    my $copy = messages_by_id( mailbox_state( login( $server, 'bob' ) ) );
    my $original = messages_by_id($source_before);
    delete $original->{'Virtual/All Mail'};
    delete $copy->{'Virtual/All Mail'};
    is_deeply $copy->{$_}, $original->{$_}, "folder $_" for sort keys %$original;
    is_deeply messages_by_id( mailbox_state($source) ), messages_by_id($source_before), 'the source reads the same';
};

subtest 'the lines the application parses' => sub {
    my @lines = @{ $first->{lines} };
    like $lines[0], qr/^Transfer started at /, 'the start line comes first';
    my %pairs = map { /${\ pattern(1)}/ ? ( $3 => $4 ) : () } @lines;
    is_deeply \%pairs, {
        'INBOX' => 'INBOX', 'Sent' => 'Sent', '[Work]/Reports' => '[Work]/Reports',
        'Entw&APw-rfe' => 'Entw&APw-rfe', 'Projects/2024' => 'Projects/2024',
        map { $_ => $_ } qw(Archive Drafts Junk Trash),
    }, 'folder pairs, names holding "]" whole, the virtual folder excluded';
    my @copied = grep { /^msg / } @lines;
    is scalar @copied, scalar @messages, 'one line per message';
    like $_, pattern(2), 'with the count of messages left' for @copied;
    like $_, pattern(3), 'with folder, UID and size' for @copied;
    my ($last_left) = $copied[-1] =~ pattern(2) ? ( [ $2, $3 ] ) : ();
    is_deeply $last_left, [ 0, scalar @messages ], 'nothing left of all selected messages at the end';
    my ($total) = map { /${\ pattern(10)}/ ? $1 : () } @lines;
    my ( $amount, $unit ) = $copied[-1] =~ pattern(4);
    is $unit, 'KiB', 'amounts in KiB';
    cmp_ok abs( $amount * 1024 - $total ), '<', 1, 'the last cumulative amount is the total transferred';
    closing_lines_ok( \@lines, skipped => 0, missing => 0, errors => 0, all => scalar @messages );
};

subtest 'a second run copies nothing and counts the skipped messages' => sub {
    my $bob_before = mailbox_state( login( $server, 'bob' ) );
    my $again = run_tool( app_args( $server, 'alice', 'bob', extra => $all_mail ), passwords( $server, 'alice', 'bob' ) );
    is $again->{status}, 0, 'exit status';
    is scalar( grep { /^msg / } @{ $again->{lines} } ), 0, 'no message copied';
    closing_lines_ok( $again->{lines}, skipped => scalar @messages, missing => 0, errors => 0, all => scalar @messages );
    ok( ( grep { /^Messages transferred\s+: 0$/ } @{ $again->{lines} } ), 'nothing transferred' );
    is_deeply mailbox_state( login( $server, 'bob' ) ), $bob_before, 'the destination is unchanged';
};

subtest '--justfoldersizes prints the size block despite --nofoldersizes' => sub {
    my $run = run_tool( app_args( $server, 'alice', 'carol', extra => [ @$all_mail, '--justfoldersizes' ] ),
        passwords( $server, 'alice', 'carol' ) );
    is $run->{status}, 0, 'exit status';
    my @lines = @{ $run->{lines} };
    my %sizes = map { /${\ pattern(5)}/ ? ( $1 => [ $2, $3 ] ) : () } @lines;
    is $sizes{'[Work]/Reports'}[1], 1, 'per-folder count';
    is $sizes{INBOX}[1], 3, 'INBOX count';
    my ($count) = map { /${\ pattern(6)}/ ? $1 : () } @lines;
    my ($bytes) = map { /${\ pattern(7)}/ ? $1 : () } @lines;
    is $count, scalar @messages, 'total messages';
    my $sum = 0;
    $sum += $_->[0] for values %sizes;
    is $bytes, $sum, 'total size';
    ok( ( grep { $_ eq 'Exiting because of --justfoldersizes' } @lines ), 'says why it stops' );
    ok( !( grep { /^Folder / } @lines ), 'no folder copied' );
    ok( !( grep { /^Created folder/ } @lines ), 'no folder created' );
};

subtest '--dry connects and lists but writes nothing' => sub {
    my $dave_before = mailbox_state( login( $server, 'dave' ) );
    my $run = run_tool( app_args( $server, 'alice', 'dave', extra => [ @$all_mail, '--dry' ] ),
        passwords( $server, 'alice', 'dave' ) );
    is $run->{status}, 0, 'exit status';
    my @dry = grep { /^msg / } @{ $run->{lines} };
    is scalar @dry, scalar @messages, 'one line per message';
    unlike $_, qr/copied/, 'which says nothing was copied' for @dry;
    is_deeply mailbox_state( login( $server, 'dave' ) ), $dave_before, 'the destination is unchanged';
};

subtest '--justfolders creates the folders only' => sub {
    my $run = run_tool( app_args( $server, 'alice', 'erin', extra => [ @$all_mail, '--justfolders' ] ),
        passwords( $server, 'alice', 'erin' ) );
    is $run->{status}, 0, 'exit status';
    ok( !( grep { /^(?:Folder|msg) / } @{ $run->{lines} } ), 'no folder or message lines' );
    my $erin = mailbox_state( login( $server, 'erin' ) );
    ok exists $erin->{$_}, "$_ exists" for '[Work]/Reports', 'Entw&APw-rfe', 'Projects/2024';
    is scalar( map { keys %{ $_->{messages} } } values %$erin ), 0, 'no messages';
};

done_testing;

sub mail {
    my ($name) = @_;
    return "From: someone\@example.org\r\nTo: alice\@example.org\r\nSubject: $name\r\n"
        . "Message-Id: <$name\@example.org>\r\n\r\nThe $name message.\r\n";
}

sub closing_lines_ok {
    my ( $lines, %expected ) = @_;
    my %found;
    for my $line (@$lines) {
        $found{skipped} = $1 if $line =~ pattern(11);
        $found{missing} = $1 if $line =~ pattern(14);
        $found{cross}   = $1 if $line =~ pattern(16);
        $found{errors}  = $1 if $line =~ pattern(17);
        $found{all}     = $1 if $line =~ pattern(9);
        $found{ended}++ if $line =~ pattern(8);
    }
    is_deeply \%found, { %expected, cross => 0, ended => 2 }, 'closing lines';
    like $lines->[-1], qr/^Exiting with return value 0 /, 'the exit line ends the output';
}
