package Quillbox::Test::Tool;

# Runs the synchroniser the way the application does: through the bundle's
# perl wrapper, stdin from /dev/null, only the password variables given.

use strict;
use warnings;
use Exporter 'import';
use File::Temp qw(tempdir);
use FindBin;

our @EXPORT_OK = qw(run_tool start_tool finish_tool app_args passwords with_plain_side);

my $TOOL_ROOT = "$FindBin::Bin/..";
# One folder for the whole test file, like the application's fixed one.
my $TMPDIR = tempdir( CLEANUP => 1 );

# Returns { status, lines => [stdout lines], out, err }.
sub run_tool {
    my ( $args, $env ) = @_;
    return finish_tool( start_tool( $args, $env ) );
}

sub start_tool {
    my ( $args, $env ) = @_;
    my $err_file = File::Temp->new;
    my $pid = open my $out, '-|';
    die "cannot fork: $!\n" unless defined $pid;
    unless ($pid) {
        open STDIN,  '<', '/dev/null';
        open STDERR, '>', $err_file->filename;
        %ENV = ( PATH => '/usr/bin:/bin', %{ $env // {} } );
        exec "$TOOL_ROOT/perl/bin/perl", "$TOOL_ROOT/imapsync", @$args;
        exit 127;
    }
    return { pid => $pid, out => $out, err_file => $err_file };
}

sub finish_tool {
    my ($child) = @_;
    my $out = do { local $/; readline $child->{out} } // '';
    close $child->{out};
    my $status = $? >> 8;
    my $err = do { local ( @ARGV, $/ ) = ( $child->{err_file}->filename ); <> } // '';
    return { status => $status, out => $out, err => $err, lines => [ split /\n/, $out ] };
}

sub passwords {
    my ( $server, $user1, $user2 ) = @_;
    return {
        IMAPSYNC_PASSWORD1 => $server->{users}{$user1}{password},
        IMAPSYNC_PASSWORD2 => $server->{users}{$user2}{password},
    };
}

# The argument list a migration passes: source over implicit TLS, destination
# over STARTTLS, both checked against the test CA. %options: extra => [...]
# (inserted before the fixed tail), identity, tmpdir.
sub app_args {
    my ( $server, $user1, $user2, %options ) = @_;
    my $tmpdir = $options{tmpdir} // $TMPDIR;
    my @checks = ( 'SSL_verify_mode=1', 'SSL_verifycn_name=localhost', 'SSL_hostname=localhost',
        "SSL_ca_file=$server->{ca_cert}" );
    return [
        '--host1', 'localhost', '--port1', $server->{imaps_port}, '--user1', $user1, '--ssl1',
        ( map { ( '--sslargs1', $_ ) } @checks ),
        '--host2', 'localhost', '--port2', $server->{imap_port}, '--user2', $user2, '--tls2',
        ( map { ( '--sslargs2', $_ ) } @checks ),
        # The application always excludes the virtual all-mail folder.
        @{ $options{extra} // [ '--automap', '--exclude', '^Virtual/All Mail$' ] },
        '--nofoldersizes', '--nofoldersizesatend',
        @{ $options{identity} // ['--useuid'] },
        '--timeout1', '120', '--timeout2', '120', '--nolog', '--tmpdir', $tmpdir,
    ];
}

# The arguments with side $n in plain text at 127.0.0.1:$port (a proxy or
# the server itself), its TLS options left out. The host name stays one, so
# runs through a proxy and without one share their UID cache.
sub with_plain_side {
    my ( $args, $n, $port ) = @_;
    my @args = @$args;
    my @plain;
    while (@args) {
        my $arg = shift @args;
        if ( $arg eq "--sslargs$n" || $arg eq "--port$n" || $arg eq "--host$n" ) {
            shift @args;
            next;
        }
        next if $arg eq "--tls$n" || $arg eq "--ssl$n";
        push @plain, $arg;
    }
    return [ @plain, "--host$n", '127.0.0.1', "--port$n", $port ];
}

1;
