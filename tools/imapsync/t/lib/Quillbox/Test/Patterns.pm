package Quillbox::Test::Patterns;

# The shared table of output patterns (log-patterns.tsv), from which the
# application's log parser takes its patterns at build time.

use strict;
use warnings;
use Exporter 'import';
use FindBin;

our @EXPORT_OK = qw(pattern);

my %PATTERNS;

sub pattern {
    my ($number) = @_;
    load() unless %PATTERNS;
    return $PATTERNS{$number} // die "no pattern $number\n";
}

sub load {
    my $path = "$FindBin::Bin/../log-patterns.tsv";
    open my $fh, '<:encoding(UTF-8)', $path or die "cannot read $path: $!\n";
    while ( my $line = <$fh> ) {
        next if $line =~ /^#/ || $line !~ /\S/;
        chomp $line;
        my ( $number, undef, $text ) = split /\t/, $line, 3;
        $PATTERNS{$number} = qr/$text/;
    }
    return;
}

1;
