package Quillbox::Imapsync::Recognition;

# Which host1 messages a host2 folder already holds, judged by their headers
# as imapsync judges them without --useuid: the same Message-Id and size,
# or, for a message without a Message-Id, the same whole header and size.
# Pure functions over what was fetched.

use strict;
use warnings;
use Exporter 'import';

our @EXPORT_OK = qw(identity_key matched_copies);

# $marks: { size, id, digest } of one message; undef when it has neither id
# nor digest.
sub identity_key {
    my ($marks) = @_;
    return join "\0", 'id', $marks->{id}, $marks->{size} if defined $marks->{id};
    return join "\0", 'header', $marks->{digest}, $marks->{size} if defined $marks->{digest};
    return undef;
}

# $uids1 in host1's order; $marks1, $marks2: { uid => marks }. Returns
# { uid1 => uid2 }. Each host2 message stands for one host1 message, the
# lowest UIDs pairing first: a message host1 holds twice counts as copied
# only as often as host2 holds it.
sub matched_copies {
    my ( $uids1, $marks1, $marks2 ) = @_;
    my %held;
    for my $uid2 ( sort { $a <=> $b } keys %$marks2 ) {
        my $key = identity_key( $marks2->{$uid2} ) // next;
        push @{ $held{$key} }, $uid2;
    }
    my %matched;
    for my $uid1 (@$uids1) {
        my $marks = $marks1->{$uid1} or next;
        my $key   = identity_key($marks) // next;
        my $uid2  = shift @{ $held{$key} // [] } // next;
        $matched{$uid1} = $uid2;
    }
    return \%matched;
}

1;
