use strict;
use warnings;
use FindBin;
use lib "$FindBin::Bin/../lib";
use Test::More;
use Quillbox::Imapsync::FolderPlan qw(wanted_folders destination_name);

my %hosts = (
    dovecot => {
        namespace => { prefix => '', separator => '/' },
        listing   => [ f('INBOX'), f( 'Sent', '\Sent' ), f( 'Papierkorb', '\Trash' ), f('[Work]/Reports'),
            f( '[Work]', '\Noselect' ), f('Entw&APw-rfe/Alt'), f( 'All Mail', '\All' ) ],
    },
    courier => {
        namespace => { prefix => 'INBOX.', separator => '.' },
        listing   => [ f('INBOX'), f('INBOX.Sent Items'), f('INBOX.Deleted Items'), f('INBOX.Spam') ],
    },
    gmail => {
        namespace => { prefix => '', separator => '/' },
        listing   => [ f('INBOX'), f( '[Gmail]/Sent Mail', '\Sent' ), f( '[Gmail]/Trash', '\Trash' ),
            f( '[Gmail]/All Mail', '\All' ) ],
    },
);

my @cases = (
    # from, to, host1 name, settings, host2 name
    [ 'dovecot', 'courier', 'INBOX',             {},                       'INBOX' ],
    [ 'dovecot', 'courier', '[Work]/Reports',    {},                       'INBOX.[Work].Reports' ],
    [ 'dovecot', 'courier', 'Entw&APw-rfe/Alt',  {},                       'INBOX.Entw&APw-rfe.Alt' ],
    [ 'courier', 'dovecot', 'INBOX.Sent Items',  {},                       'Sent Items' ],
    [ 'dovecot', 'courier', 'Sent',              { automap => 1 },         'INBOX.Sent Items' ],
    [ 'dovecot', 'courier', 'Papierkorb',        { automap => 1 },         'INBOX.Deleted Items' ],
    [ 'courier', 'gmail',   'INBOX.Deleted Items', { automap => 1 },       '[Gmail]/Trash' ],
    [ 'courier', 'gmail',   'INBOX.Spam',        { automap => 1 },         'Spam' ],
    [ 'dovecot', 'gmail',   '[Work]/Reports',    { automap => 1 },         '[Work]/Reports' ],
    [ 'gmail',   'dovecot', '[Gmail]/All Mail',  { automap => 1 },         'All Mail' ],
    [ 'dovecot', 'courier', 'INBOX',             { subfolder2 => 'Old/2024' }, 'INBOX.Old.2024.INBOX' ],
    [ 'dovecot', 'dovecot', '[Work]/Reports',    { subfolder2 => 'Old' },  'Old/[Work]/Reports' ],
    [ 'gmail',   'courier', '[Gmail]/All Mail',  { f1f2 => { '[Gmail]/All Mail' => 'Archiv/Gmail Archive' }, automap => 1 },
        'Archiv.Gmail Archive' ],
);
for my $case (@cases) {
    my ( $from, $to, $name1, $settings, $expected ) = @$case;
    my %settings = ( f1f2 => {}, %$settings );
    is destination_name( $name1, $hosts{$from}, $hosts{$to}, \%settings ), $expected,
        "$from -> $to: $name1 with " . join( ',', sort keys %$settings );
}

subtest 'wanted folders' => sub {
    my $listing = $hosts{dovecot}{listing};
    my ( $all, $missing ) = wanted_folders( $listing, { folders => [], excludes => [qr/^All Mail$/] } );
    is_deeply $all, [ 'Entw&APw-rfe/Alt', 'INBOX', 'Papierkorb', 'Sent', '[Work]/Reports' ],
        'every selectable folder, sorted, exclusions applied';
    ( my $chosen, $missing ) = wanted_folders( $listing,
        { folders => [ 'Sent', 'INBOX', 'Gone', '[Work]', 'All Mail' ], excludes => [qr/^All Mail$/] } );
    is_deeply $chosen, [ 'Sent', 'INBOX' ], '--folder keeps its order and is excluded after';
    is_deeply $missing, [ 'Gone', '[Work]' ], 'unknown and unselectable folders reported';
};

done_testing;

sub f {
    my ( $name, @attrs ) = @_;
    return { name => $name, attrs => \@attrs };
}
