use strict;
use warnings;
use FindBin;
use lib "$FindBin::Bin/lib";
use POSIX qw(SIGPIPE);
use Test::More;
use Quillbox::Test::Dovecot qw(start_dovecot);
use Quillbox::Test::Mail qw(login put_messages mailbox_state);
use Quillbox::Test::Tool qw(start_tool app_args passwords);

# The application reads the tool's output to the end; when nobody reads it
# any more (the application was killed), the tool stops copying at once
# instead of going on unseen.

my $MESSAGES = 20;
my $server = start_dovecot( alice => 'alice-secret', bob => 'bob-secret' );
put_messages( login( $server, 'alice' ), [ map { {
    folder => 'INBOX',
    bytes  => "Subject: number $_\r\nMessage-Id: <$_\@example.org>\r\n\r\nbody $_\r\n",
} } 1 .. $MESSAGES ] );

my $child = start_tool( app_args( $server, 'alice', 'bob', extra => [ '--folder', 'INBOX', '--maxmessagespersecond', '4' ] ),
    passwords( $server, 'alice', 'bob' ) );
while ( my $line = readline $child->{out} ) {
    last if $line =~ /^msg /;
}
# Closing a piped open also waits for the process.
close $child->{out};
is $? & 127, SIGPIPE, 'the tool ended by SIGPIPE';
my $copied = keys %{ mailbox_state( login( $server, 'bob' ) )->{INBOX}{messages} };
cmp_ok $copied, '<', $MESSAGES, "and copied no further ($copied of $MESSAGES)";

done_testing;
