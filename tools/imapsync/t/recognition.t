use strict;
use warnings;
use FindBin;
use lib "$FindBin::Bin/../lib";
use Test::More;
use Quillbox::Imapsync::Recognition qw(matched_copies);

sub with_id     { my ( $id, $size ) = @_; return { id => $id, size => $size } }
sub with_header { my ( $digest, $size ) = @_; return { digest => $digest, size => $size } }

# name, host1 marks (uid => marks, in UID order), host2 marks, expected { uid1 => uid2 }
my @cases = (
    [ 'the same Message-Id and size', { 1 => with_id( '<a>', 100 ) }, { 7 => with_id( '<a>', 100 ) }, { 1 => 7 } ],
    [ 'the same Message-Id, another size (an edited copy)', { 1 => with_id( '<a>', 100 ) }, { 7 => with_id( '<a>', 101 ) }, {} ],
    [ 'no Message-Id: the same header digest and size', { 1 => with_header( 'h1', 50 ) }, { 3 => with_header( 'h1', 50 ) }, { 1 => 3 } ],
    [ 'no Message-Id: another header', { 1 => with_header( 'h1', 50 ) }, { 3 => with_header( 'h2', 50 ) }, {} ],
    [ 'a digest never stands for a Message-Id', { 1 => with_header( '<a>', 50 ) }, { 3 => with_id( '<a>', 50 ) }, {} ],
    [ 'a message held twice on host1, once on host2: one is still to copy',
        { 1 => with_id( '<d>', 10 ), 2 => with_id( '<d>', 10 ) }, { 5 => with_id( '<d>', 10 ) }, { 1 => 5 } ],
    [ 'held twice on both sides: each host2 copy once, lowest UIDs first',
        { 1 => with_id( '<d>', 10 ), 2 => with_id( '<d>', 10 ) },
        { 9 => with_id( '<d>', 10 ), 5 => with_id( '<d>', 10 ) }, { 1 => 5, 2 => 9 } ],
    [ 'host2 messages of its own stay unmatched', { 1 => with_id( '<a>', 1 ) },
        { 2 => with_id( '<other>', 1 ), 3 => with_id( '<a>', 1 ) }, { 1 => 3 } ],
    [ 'a message whose headers could not be read is not recognised', { 1 => {} }, { 2 => {} }, {} ],
);

for my $case (@cases) {
    my ( $name, $marks1, $marks2, $expected ) = @$case;
    my @uids1 = sort { $a <=> $b } keys %$marks1;
    is_deeply matched_copies( \@uids1, $marks1, $marks2 ), $expected, $name;
}

done_testing;
