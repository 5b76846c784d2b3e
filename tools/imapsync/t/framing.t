use strict;
use warnings;
use FindBin;
use lib "$FindBin::Bin/../lib";
use Test::More;
use Quillbox::Imapsync::Pipeline;

# What may follow a body literal up to the line end in a FETCH answer
# (RFC 3501 section 7.4.2), and what shows the literal was not the size it
# announced.
my @continuations = (
    [ 'the answer ends',                     ')' ],
    [ 'the UID after the body',              ' UID 17)' ],
    [ 'flags with keywords',                 ' FLAGS (\Seen $Label1 \Flagged))' ],
    [ 'a quoted date',                       ' INTERNALDATE "17-Jul-1996 02:44:25 -0700")' ],
    [ 'a nested list',                       ' MODSEQ (12345) X-GM-LABELS ("\\\\Inbox" work))' ],
    [ 'another literal follows',             ' BODY[HEADER.FIELDS (MESSAGE-ID)] {45}' ],
    [ 'NIL',                                 ' X-SOMETHING NIL)' ],
);
my @misframed = (
    [ 'nothing',                               '' ],
    [ 'the end of a message (bytes added)',    '--boundary--' ],
    [ 'the tagged answer (bytes missing)',     'etch completed (0.001 + 0.000 secs).' ],
    [ 'the body running on',                   ' line 200 of the body' ],
    [ 'an unclosed list',                      ' FLAGS (\Seen' ],
    [ 'text after the closing parenthesis',    ') extra' ],
);
ok Quillbox::Imapsync::Pipeline::continues_fetch( $_->[1] ), "continues: $_->[0]" for @continuations;
ok !Quillbox::Imapsync::Pipeline::continues_fetch( $_->[1] ), "out of step: $_->[0]" for @misframed;

done_testing;
