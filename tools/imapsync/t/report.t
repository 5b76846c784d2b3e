use strict;
use warnings;
use FindBin;
use lib "$FindBin::Bin/../lib", "$FindBin::Bin/lib";
use Test::More;
use Quillbox::Imapsync::Report qw(
    human_bytes folder_line copied_line dry_copy_line eta_text size_block_lines closing_lines
    login_failure_line folder_count_line parsing_headers_line
);
use Quillbox::Test::Patterns qw(pattern);

is_deeply [ map { human_bytes($_) } 101, 1023 * 1000, 1024 * 1000, 1024 * 1024 * 1000 ],
    [ '0.099 KiB', '999.023 KiB', '0.977 MiB', '0.977 GiB' ], 'amounts in KiB, MiB, GiB';

my $copy = { name1 => '[Gmail]/All Mail', uid => 17, size => 5098, name2 => '[Gmail]/All Mail', uid2 => 3 };
my $pace = { rate => 1.5, bytes_per_second => 2048, bytes_copied => 3 * 1024 * 1024 };
my $with_eta = copied_line( $copy, { %$pace, eta => eta_text( 0, 12.4, 42, 100 ) } );
my $no_eta   = copied_line( $copy, { %$pace, eta => '' } );
my @two_folders = size_block_lines( [ { name => 'A', size => 5, messages => 1, biggest => 5 },
    { name => 'B', size => 7, messages => 2, biggest => 7 } ] );

# line, pattern, expected captures
my @cases = (
    [ folder_line( 4, 4, '[Work]/Reports', '[Work]/Reports' ), 1, [ 4, 4, '[Work]/Reports', '[Work]/Reports' ] ],
    [ folder_line( 1, 12, 'A very long folder name that is wider than the column', 'x]y' ), 1,
        [ 1, 12, 'A very long folder name that is wider than the column', 'x]y' ] ],
    # A non-ASCII folder shows its IMAP name and, after " = ", its text.
    [ folder_line( 2, 3, '&ZeVnLIqe-/&WDFUSg-', '&ZeVnLIqe-/&WDFUSg-' ), 1, [ 2, 3, '&ZeVnLIqe-/&WDFUSg-', '&ZeVnLIqe-/&WDFUSg-' ] ],
    [ $with_eta, 2, [ 5098, 42, 100 ] ],
    [ $with_eta, 3, [ '[Gmail]/All Mail', 17, 5098 ] ],
    [ $no_eta,   3, [ '[Gmail]/All Mail', 17, 5098 ] ],
    [ $no_eta,   4, [ '3.000', 'MiB' ] ],
    ( map { [ $_, 5, [ 'INBOX', 300, 2 ] ] } ( size_block_lines( [ { name => 'INBOX', size => 300, messages => 2, biggest => 200 } ] ) )[0] ),
    [ $two_folders[2], 6, [3] ],
    [ $two_folders[3], 7, [12] ],
    [ folder_count_line( 2, '[Work]/Reports', 1500 ), 13, [ '[Work]/Reports', 1500 ] ],
    [ parsing_headers_line( 1, 'INBOX' ), 12, ['INBOX'] ],
);
for my $case (@cases) {
    my ( $line, $number, $captures ) = @$case;
    my @got = $line =~ pattern($number);
    is_deeply \@got, $captures, "pattern $number: $line";
}
unlike $no_eta, pattern(2), 'no count without an ETA';
unlike dry_copy_line($copy), qr/copied/, 'a dry-run line never says copied';
like login_failure_line( { number => 1, host => 'h', user => 'u', mechanism => 'XOAUTH2' }, 'NO bad' ),
    qr/^ERR Host1 failure: Error login on \[h\] with user \[u\] auth \[XOAUTH2\]: NO bad$/, 'login failure';

subtest 'closing lines' => sub {
    my %run = ( started => 0, ended => 1, folders_synced => 3, folders_total => 4, transferred => 5, skipped => 6,
        crossduplicates => 7, bytes => 15793, identified => 20, identified_known => 1 );
    my @good = closing_lines( { %run, missing => 0 } );
    my @open = closing_lines( { %run, missing => 9 } );
    my %expected = ( 8 => [], 10 => [15793], 11 => [6], 14 => [0], 16 => [7], 9 => [20] );
    for my $number ( sort keys %expected ) {
        my ($line) = grep { /${\ pattern($number)}/ } @good;
        my @got = defined $line ? $line =~ pattern($number) : ();
        @got = () if $number == 8;
        is_deeply \@got, $expected{$number}, "pattern $number";
    }
    my ($unfinished) = map { /${\ pattern(15)}/ ? $1 : () } @open;
    is $unfinished, 9, 'not finished: the missing count';
    ok !( grep { /${\ pattern(9)}/ } @open ), 'and no "looks good"';
    ok !( grep { /identified/ } closing_lines( { %run, missing => 0, identified_known => 0 } ) ), 'no verdict without a copy';
};

is_deeply [ map { folder_line( 1, 1, $_, 'INBOX' ) =~ /^Folder\s+1\/1 (.*?)\s+->/ } '&ZeVnLIqe-/&WDFUSg-', 'Entw&APw-rfe', 'A&-B', 'odd&Zz-' ],
    [ "[&ZeVnLIqe-/&WDFUSg-] = [\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e/\xe5\xa0\xb1\xe5\x91\x8a]", "[Entw&APw-rfe] = [Entw\xc3\xbcrfe]",
        '[A&-B] = [A&B]', '[odd&Zz-]' ],
    'folder names decoded as imapsync shows them, a malformed one left alone';

done_testing;
