package Quillbox::Imapsync::Credentials;

# Where a side's secret comes from: the access token file given on the command
# line, or the password variable the application sets. Secrets never reach an
# error text.

use strict;
use warnings;
use Exporter 'import';

our @EXPORT_OK = qw(side_secret);

# Returns (secret, undef) or (undef, error text).
sub side_secret {
    my ($side) = @_;
    my $n = $side->{number};
    return read_token_file( $side->{token_file}, $n ) if $side->{mechanism} eq 'XOAUTH2';
    my $variable = "IMAPSYNC_PASSWORD$n";
    return ( $ENV{$variable}, undef ) if defined $ENV{$variable};
    return ( undef, "ERR Host$n: no password given: the variable $variable is not set" );
}

sub read_token_file {
    my ( $path, $n ) = @_;
    open my $fh, '<:raw', $path
        or return ( undef, "ERR Host$n: cannot read the access token file $path: $!" );
    my $token = <$fh>;
    close $fh;
    $token //= '';
    $token =~ s/[\r\n]+\z//;
    return ( undef, "ERR Host$n: the access token file $path is empty" ) unless length $token;
    return ( $token, undef );
}

1;
