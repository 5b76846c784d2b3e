#!/usr/bin/perl
# Writes the C++ header of the synchroniser's output patterns from the table
# the tool's own tests read, so that both sides always match the same lines.
#   generate_patterns.pl <log-patterns.tsv> <header>
use strict;
use warnings;

my ( $table, $header ) = @ARGV;
open my $in, '<:raw', $table or die "cannot read $table: $!\n";
my @constants;
my %seen;
while ( my $line = <$in> ) {
    next if $line =~ /^#/ || $line !~ /\S/;
    $line =~ s/\r?\n\z//;
    my ( $number, $role, $pattern ) = split /\t/, $line, 3;
    die "$table:$.: expected number<TAB>role<TAB>pattern\n" unless defined $pattern && $number =~ /^\d+$/;
    ( my $name = $role ) =~ s/\s+/_/g;
    die "$table:$.: role '$role' is not a C++ name\n" unless $name =~ /^[a-z][a-z_]*$/;
    die "$table:$.: role '$role' given twice\n" if $seen{$name}++;
    die "$table:$.: the pattern holds the raw-string end\n" if index( $pattern, ')pattern"' ) >= 0;
    push @constants, "// $number: $role\ninline constexpr std::string_view $name = R\"pattern($pattern)pattern\";\n";
}
close $in;

my $text = join '', "// Generated from tools/imapsync/log-patterns.tsv at build time; edit the table.\n",
    "#pragma once\n\n#include <string_view>\n\nnamespace qb::log_parser::patterns {\n\n",
    join( "\n", @constants ), "\n} // namespace qb::log_parser::patterns\n";
# Rewritten only when it changes, so an unchanged table rebuilds nothing.
if ( open my $old, '<:raw', $header ) {
    local $/;
    my $current = <$old>;
    exit 0 if defined $current && $current eq $text;
}
open my $out, '>:raw', "$header.tmp" or die "cannot write $header.tmp: $!\n";
print $out $text;
close $out or die "cannot write $header.tmp: $!\n";
rename "$header.tmp", $header or die "cannot rename to $header: $!\n";
