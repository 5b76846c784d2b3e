use strict;
use warnings;
use FindBin;
use lib "$FindBin::Bin/lib";
use Test::More;
use Quillbox::Test::Dovecot qw(start_dovecot stop_dovecot);
use Quillbox::Test::Mail qw(login put_messages);
use Quillbox::Test::Tool qw(start_tool finish_tool app_args passwords);
use Quillbox::Test::Patterns qw(pattern);

my $server = start_dovecot( alice => 'alice-secret', bob => 'bob-secret' );
put_messages( login( $server, 'alice' ), [ map { {
    folder => $_ % 2 ? 'INBOX' : 'Work',
    bytes  => "Subject: number $_\r\nMessage-Id: <$_\@example.org>\r\n\r\nbody\r\n",
} } 1 .. 6 ] );

my $child = start_tool( app_args( $server, 'alice', 'bob', extra => [ '--exclude', '^Virtual/', '--maxmessagespersecond', '1' ] ),
    passwords( $server, 'alice', 'bob' ) );
my @lines;
while ( my $line = readline $child->{out} ) {
    chomp $line;
    push @lines, $line;
    last if $line =~ /^msg /;
}
stop_dovecot($server);
my $run = finish_tool($child);
push @lines, @{ $run->{lines} };

isnt $run->{status}, 0, 'a non-zero exit';
ok( ( grep { /^ERR Host\d: connection lost in folder \[(?:INBOX|Work)\]/ } @lines ), 'the loss is an ERR line' )
    or diag join "\n", @lines;
ok( ( grep { /^Host\d: reconnecting$/ } @lines ) >= 3, 'reconnecting was tried' );
ok( ( grep { /^Folder\s+2\/\d+ / } @lines ), 'the next folder is still tried' );
ok( ( grep { /${\ pattern(17)}/ && $1 > 0 } @lines ), 'errors detected' );
my ($missing) = map { /${\ pattern(14)}/ ? $1 : () } @lines;
cmp_ok $missing, '>', 0, 'closing lines count what was not copied';
ok( ( grep { /${\ pattern(15)}/ } @lines ), 'the sync is not finished' );
like $lines[-1], qr/^Exiting with return value [1-9]/, 'the exit line comes last';
is $run->{err}, '', 'nothing on stderr';

done_testing;
