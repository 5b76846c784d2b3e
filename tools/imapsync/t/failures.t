use strict;
use warnings;
use FindBin;
use lib "$FindBin::Bin/lib";
use File::Temp;
use Test::More;
use Quillbox::Test::Dovecot qw(start_dovecot);
use Quillbox::Test::Mail qw(login put_messages mailbox_state);
use Quillbox::Test::Tool qw(run_tool app_args passwords);
use Quillbox::Test::Patterns qw(pattern);

my $server = start_dovecot( alice => 'alice-secret', bob => 'bob-secret' );
put_messages( login( $server, 'alice' ), [ { folder => 'INBOX', bytes => "Subject: hi\r\n\r\nhello\r\n" } ] );

my $token_file = File::Temp->new;
print $token_file "bob-token\r\n";
close $token_file;
my $wrong_token_file = File::Temp->new;
print $wrong_token_file "not-a-token\n";
close $wrong_token_file;

# XOAUTH2 on the destination: no password variable for that side.
my $oauth = [ '--oauthaccesstoken2', $token_file->filename, '--authmech2', 'XOAUTH2' ];

subtest 'XOAUTH2 with a token file logs in' => sub {
    my $run = run_tool( with_destination_options( app_args( $server, 'alice', 'bob' ), $oauth ),
        { IMAPSYNC_PASSWORD1 => 'alice-secret' } );
    is $run->{status}, 0, 'exit status' or diag $run->{out};
    ok( ( grep { /^Host2: success login .* auth \[XOAUTH2\]/ } @{ $run->{lines} } ), 'XOAUTH2 used' );
    unlike $run->{out}, qr/bob-token/, 'the token is never printed';
};

my @refusals = (
    {   name  => 'a wrong password',
        args  => app_args( $server, 'alice', 'bob' ),
        env   => { IMAPSYNC_PASSWORD1 => 'alice-secret', IMAPSYNC_PASSWORD2 => 'wrong-secret' },
        error => qr/^ERR Host2 failure: Error login on \[localhost\] with user \[bob\] auth \[LOGIN\]: NO /,
        secret => 'wrong-secret',
    },
    {   name  => 'a wrong token',
        args  => with_destination_options( app_args( $server, 'alice', 'bob' ),
            [ '--oauthaccesstoken2', $wrong_token_file->filename, '--authmech2', 'XOAUTH2' ] ),
        env   => { IMAPSYNC_PASSWORD1 => 'alice-secret' },
        error => qr/^ERR Host2 failure: Error login on \[localhost\] with user \[bob\] auth \[XOAUTH2\]: NO /,
        secret => 'not-a-token',
    },
    {   name  => 'a missing token file',
        args  => with_destination_options( app_args( $server, 'alice', 'bob' ),
            [ '--oauthaccesstoken2', '/nonexistent/token', '--authmech2', 'XOAUTH2' ] ),
        env   => { IMAPSYNC_PASSWORD1 => 'alice-secret' },
        error => qr{^ERR Host2: cannot read the access token file /nonexistent/token},
    },
    {   name  => 'a missing password variable',
        args  => app_args( $server, 'alice', 'bob' ),
        env   => { IMAPSYNC_PASSWORD1 => 'alice-secret' },
        error => qr/^ERR Host2: no password given: the variable IMAPSYNC_PASSWORD2 is not set$/,
    },
    {   name  => 'a certificate for another host name (implicit TLS)',
        args  => with_port( app_args( $server, 'alice', 'bob' ), '--port1', $server->{imaps_wrong_name_port} ),
        env   => passwords( $server, 'alice', 'bob' ),
        error => qr/^ERR Host1 failure: can not open imap connection on \[localhost\] with user \[alice\]: .*(?:verif|hostname)/i,
        secret => 'alice-secret',
    },
    {   name  => 'a certificate for another host name (STARTTLS)',
        args  => with_port( app_args( $server, 'alice', 'bob' ), '--port2', $server->{starttls_wrong_name_port} ),
        env   => passwords( $server, 'alice', 'bob' ),
        error => qr/^ERR Host2 failure: can not open imap connection on \[localhost\] with user \[bob\]: .*(?:verif|hostname)/i,
        secret => 'bob-secret',
    },
    {   name  => 'an unknown option',
        args  => [ @{ app_args( $server, 'alice', 'bob' ) }, '--justconnect' ],
        env   => passwords( $server, 'alice', 'bob' ),
        error => qr/^ERR Unknown option --justconnect$/,
    },
    {   name  => 'an option that would change the source',
        args  => [ @{ app_args( $server, 'alice', 'bob' ) }, '--delete1' ],
        env   => passwords( $server, 'alice', 'bob' ),
        error => qr/^ERR Refused option --delete1: /,
    },
    {   name  => 'a password on the command line',
        args  => [ @{ app_args( $server, 'alice', 'bob' ) }, '--password1', 'alice-secret' ],
        env   => passwords( $server, 'alice', 'bob' ),
        error => qr/^ERR Refused option --password1: /,
        secret => 'alice-secret',
    },
);

my $bob_before = mailbox_state( login( $server, 'bob' ) );
for my $case (@refusals) {
    subtest "$case->{name} ends with an ERR line and a non-zero exit" => sub {
        my $run = run_tool( $case->{args}, $case->{env} );
        isnt $run->{status}, 0, 'exit status';
        my @errors = grep { /^ERR/ } @{ $run->{lines} };
        like $errors[0], $case->{error}, 'the ERR line' or diag $run->{out};
        ok( ( grep { /${\ pattern(17)}/ && $1 > 0 } @{ $run->{lines} } ), 'errors detected' );
        like $run->{lines}[-1], qr/^Exiting with return value [1-9]\d* \(/, 'the exit line';
        ok( !( grep { /${\ pattern(8)}/ && /^Exiting/ } @{ $run->{lines} } ), 'no successful exit line' );
        ok( !( grep { /^Folder / } @{ $run->{lines} } ), 'nothing copied' );
        unlike $run->{out} . $run->{err}, qr/\Q$case->{secret}\E/, 'the secret is never printed' if $case->{secret};
    };
}
is_deeply mailbox_state( login( $server, 'bob' ) ), $bob_before, 'no failed run wrote to the destination';

done_testing;

sub with_destination_options {
    my ( $args, $extra ) = @_;
    my @args = @$args;
    my ($tls) = grep { $args[$_] eq '--tls2' } 0 .. $#args;
    splice @args, $tls, 0, @$extra;
    return \@args;
}

sub with_port {
    my ( $args, $option, $port ) = @_;
    my @args = @$args;
    my ($at) = grep { $args[$_] eq $option } 0 .. $#args;
    $args[ $at + 1 ] = $port;
    return \@args;
}
