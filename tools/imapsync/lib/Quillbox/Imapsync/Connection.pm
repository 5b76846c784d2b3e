package Quillbox::Imapsync::Connection;

# Opens one side: TCP or implicit TLS, STARTTLS when asked (never falling back
# to clear text), then LOGIN or XOAUTH2.

use strict;
use warnings;
use Exporter 'import';
use Mail::IMAPClient;
use MIME::Base64 qw(encode_base64);
use Quillbox::Imapsync::Credentials qw(side_secret);
use Quillbox::Imapsync::Report qw(login_failure_line);

our @EXPORT_OK = qw(open_side server_text without_credentials);

# Returns (client, undef) or (undef, { line => ERR text, exit => exit kind }).
sub open_side {
    my ($side) = @_;
    my ( $secret, $secret_error ) = side_secret($side);
    return ( undef, { line => $secret_error, exit => 'usage' } ) if defined $secret_error;

    my $imap = Mail::IMAPClient->new(
        Timeout => $side->{timeout},
        Uid     => 1,
        # The documented default fetch sets \Seen on the source.
        Peek             => 1,
        Ignoresizeerrors => 1,
        Keepalive        => 1,
        # Its non-blocking writes sleep 20 ms on every full socket buffer.
        Fast_io => 0,
        tls_settings($side),
    );
    unless ( $imap->connect( Server => $side->{host}, Port => $side->{port} ) ) {
        my $tls_failed = ( $side->{ssl} || $side->{tls} ) && $imap->LastError =~ /SSL|TLS/;
        return ( undef, {
            line => sprintf( 'ERR Host%d failure: can not open imap connection on [%s] with user [%s]: %s',
                @$side{qw(number host user)}, server_text($imap) ),
            exit => $tls_failed ? 'tls' : 'connection',
        } );
    }
    return ( $imap, undef ) if log_in( $imap, $side, $secret );
    my $failure = login_failure_line( $side, server_text($imap) );
    # After a reset the client is unconnected and would complain on stderr.
    $imap->logout if $imap->IsConnected;
    return ( undef, { line => $failure, exit => 'authentication' } );
}

sub tls_settings {
    my ($side) = @_;
    return () unless $side->{ssl} || $side->{tls};
    my %args = %{ $side->{ssl_args} };
    # IO::Socket::SSL checks against the system's authorities unless told not to.
    $args{SSL_verify_mode} //= 0;
    return $side->{ssl} ? ( Ssl => [%args] ) : ( Starttls => [ %args, Timeout => $side->{timeout} ] );
}

sub log_in {
    my ( $imap, $side, $secret ) = @_;
    $imap->User( $side->{user} );
    return $imap->authenticate( 'XOAUTH2', xoauth2_responder( $side->{user}, $secret ) )
        if $side->{mechanism} eq 'XOAUTH2';
    $imap->Password($secret);
    return $imap->login;
}

# The first challenge gets the token; a later one is the server's error
# description, which wants an empty answer before the final NO.
sub xoauth2_responder {
    my ( $user, $token ) = @_;
    my $sent = 0;
    return sub {
        return '' if $sent++;
        return encode_base64( "user=$user\x01auth=Bearer $token\x01\x01", '' );
    };
}

# The server's last answer without the command tag and line end.
sub server_text {
    my ($imap) = @_;
    my $text = $imap->LastError // '';
    $text =~ s/\A\S+\s+(?=(?:NO|BAD|BYE)\b)//;
    $text =~ s/\s+\z//;
    return without_credentials($text);
}

# Mail::IMAPClient quotes a command it failed to send, LOGIN's password and
# AUTHENTICATE's data included: nothing after those words is ever printed.
sub without_credentials {
    my ($text) = @_;
    $text =~ s/\b(LOGIN|AUTHENTICATE)\b.*/$1 [hidden]/s;
    return $text;
}

1;
