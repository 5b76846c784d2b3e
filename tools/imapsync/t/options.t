use strict;
use warnings;
use FindBin;
use lib "$FindBin::Bin/../lib";
use Test::More;
use Quillbox::Imapsync::Options qw(parse_options);

my @base = (
    qw(--host1 h1 --user1 u1 --ssl1 --sslargs1 SSL_verify_mode=1 --sslargs1 SSL_hostname=h1),
    qw(--host2 h2 --port2 143 --user2 u2 --tls2),
    qw(--nofoldersizes --nofoldersizesatend --useuid --timeout1 120 --timeout2 120 --nolog --tmpdir /tmp/x),
);

subtest 'the application\'s argument list' => sub {
    my ( $settings, $error ) = parse_options( @base, '--folder', 'INBOX', '--folder', '--delete1',
        '--exclude', '^All Mail$', '--search', 'SINCE 1-Jan-2024', '--f1f2', 'A=B=C', '--maxbytespersecond', '0' );
    is $error, undef, 'accepted';
    is_deeply [ @{ $settings->{host1} }{qw(host port ssl tls mechanism timeout)} ], [ 'h1', 993, 1, 0, 'LOGIN', 120 ], 'host1';
    is_deeply $settings->{host1}{ssl_args}, { SSL_verify_mode => 1, SSL_hostname => 'h1' }, 'TLS checks';
    is_deeply [ @{ $settings->{host2} }{qw(port ssl tls)} ], [ 143, 0, 1 ], 'host2';
    is_deeply $settings->{folders}, [ 'INBOX', '--delete1' ], 'a value is taken verbatim, even one looking like an option';
    is_deeply $settings->{f1f2}, { A => 'B=C' }, '--f1f2 splits at the first "="';
    is $settings->{search}, 'SINCE 1-Jan-2024', 'search criteria';
    ok 'All Mail' =~ $settings->{excludes}[0], 'exclusions are patterns';
    is $settings->{identity}, 'uid', 'identity';
    ok !$settings->{sizes_at_start}, 'no sizes at start';
};

my @refused = (
    [ ['--justconnect'],                            qr/^ERR Unknown option --justconnect$/ ],
    [ ['stray'],                                    qr/^ERR Unknown option: a stray argument/ ],
    [ ['--justfol'],                                qr/^ERR Unknown option --justfol$/, 'no abbreviations' ],
    ( map { [ [$_], qr/^ERR Refused option \Q$_\E: / ] }
        qw(--delete1 --delete2 --delete --expunge1 --expunge --uidexpunge2 --move1 --flagsdel1 --flagsadd1
           --nostrict_strip_source --syncflagsback --reverse --regexmess --pipemess --debugimap1) ),
    [ [ '--password1', 'x' ],                       qr/^ERR Refused option --password1: / ],
    [ [ '--passfile2', '/x' ],                      qr/^ERR Refused option --passfile2: / ],
    [ [ '--folder', "IN\nBOX" ],                    qr/^ERR Option --folder holds a control character$/ ],
    [ [ '--search', "ALL\r\nA1 DELETE INBOX" ],     qr/^ERR Option --search holds a control character$/ ],
    [ [ '--exclude', '(' ],                         qr/^ERR Option --exclude holds an invalid regular expression/ ],
    [ [ '--exclude', '(?{ die })' ],                qr/^ERR Option --exclude holds an invalid regular expression/, 'no code in patterns' ],
    [ [ '--sslargs2', 'SSL_verify_callback=x' ],    qr/^ERR Option --sslargs2 does not support SSL_verify_callback$/ ],
    [ [ '--sslargs2', 'SSL_verify_mode' ],          qr/^ERR Option --sslargs2 needs KEY=VALUE$/ ],
    [ [ '--useheader', 'Message-Id' ],              qr/^ERR Options --useuid and --useheader exclude each other$/ ],
    [ [ '--port1', '99999' ],                       qr/^ERR Option --port1 needs a port number$/ ],
    [ [ '--maxmessagespersecond', '-1' ],           qr/^ERR Option --maxmessagespersecond needs a whole number$/ ],
    [ [ '--authmech1', 'PLAIN' ],                   qr/^ERR Option --authmech1 supports XOAUTH2 only$/ ],
    [ [ '--authmech1', 'XOAUTH2' ],                 qr/^ERR Option --authmech1 XOAUTH2 needs --oauthaccesstoken1$/ ],
    [ [ '--f1f2', 'nothing' ],                      qr/^ERR Option --f1f2 needs FOLDER1=FOLDER2$/ ],
    [ [ '--ssl2' ],                                 qr/^ERR Options --ssl2 and --tls2 exclude each other$/ ],
    [ [ '--folder' ],                               qr/^ERR Unknown option usage: Option folder requires an argument/ ],
);
for my $case (@refused) {
    my ( $extra, $expected, $why ) = @$case;
    my ( $settings, $error ) = parse_options( @base, @$extra );
    like $error, $expected, $why // "@$extra";
    is $settings, undef, '  and no settings';
}

subtest 'required options' => sub {
    for my $name (qw(--host2 --user1 --tmpdir)) {
        my @args = @base;
        my ($at) = grep { $args[$_] eq $name } 0 .. $#args;
        splice @args, $at, 2;
        my ( undef, $error ) = parse_options(@args);
        like $error, qr/^ERR Missing option \Q$name\E$/, "without $name";
    }
};

subtest '--useheader mode' => sub {
    my @args = grep { $_ ne '--useuid' } @base;
    my ($settings) = parse_options( @args, qw(--useheader Message-Id --skipsize --addheader --syncduplicates) );
    is $settings->{identity}, 'header', 'identity by header';
    ok $settings->{add_header}, 'adds missing ids';
};

done_testing;
