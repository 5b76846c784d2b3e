package Quillbox::Imapsync::FolderPlan;

# Which host1 folders take part and what each is called on host2. Pure
# functions over the two folder listings and the command-line settings.

use strict;
use warnings;
use Exporter 'import';

our @EXPORT_OK = qw(wanted_folders destination_name special_use);

my @SPECIAL_USES = qw(\Sent \Drafts \Junk \Trash \Archive \All \Flagged);

# For servers that list no special-use attributes: the usual names.
my %USE_BY_NAME = (
    ( map { lc $_ => '\Sent' } 'Sent', 'Sent Items', 'Sent Messages', 'Sent Mail', '[Gmail]/Sent Mail' ),
    ( map { lc $_ => '\Drafts' } 'Drafts', '[Gmail]/Drafts' ),
    ( map { lc $_ => '\Junk' } 'Junk', 'Spam', 'Junk E-mail', '[Gmail]/Spam' ),
    ( map { lc $_ => '\Trash' } 'Trash', 'Deleted Items', 'Deleted Messages', '[Gmail]/Trash', '[Gmail]/Bin' ),
    ( map { lc $_ => '\Archive' } 'Archive', 'Archives' ),
    ( map { lc $_ => '\All' } 'All Mail', '[Gmail]/All Mail' ),
    ( map { lc $_ => '\Flagged' } 'Flagged', 'Starred', '[Gmail]/Starred' ),
);

# $listing: [{ name, attrs }]; returns (names, missing names). --folder names
# keep their order; otherwise every selectable folder, sorted. Exclusions
# apply after --folder, as imapsync does.
sub wanted_folders {
    my ( $listing, $settings ) = @_;
    my %selectable = map { $_->{name} => 1 } grep { is_selectable($_) } @$listing;
    my @names   = @{ $settings->{folders} } ? @{ $settings->{folders} } : sort keys %selectable;
    my @missing = grep { !$selectable{$_} } @names;
    my @wanted  = grep {
        my $name = $_;
        $selectable{$name} && !grep { $name =~ $_ } @{ $settings->{excludes} }
    } @names;
    return ( \@wanted, \@missing );
}

sub is_selectable {
    my ($folder) = @_;
    return !grep { /^\\(?:Noselect|NonExistent)$/i } @{ $folder->{attrs} };
}

# $host: { namespace => { prefix, separator }, listing => [{ name, attrs }] }
sub destination_name {
    my ( $name1, $host1, $host2, $settings ) = @_;
    my $separator2 = $host2->{namespace}{separator};
    if ( defined( my $target = $settings->{f1f2}{$name1} ) ) {
        return join $separator2, split m{/}, $target, -1;
    }
    if ( defined( my $prefix = $settings->{subfolder2} ) ) {
        my $base = join $separator2, split m{/}, $prefix, -1;
        $base = $host2->{namespace}{prefix} . $base unless starts_with( $base, $host2->{namespace}{prefix} );
        return $base . $separator2 . relative_name( $name1, $host1, $host2 );
    }
    if ( $settings->{automap} ) {
        my $mapped = automapped_name( $name1, $host1, $host2 );
        return $mapped if defined $mapped;
    }
    return 'INBOX' if uc $name1 eq 'INBOX';
    return $host2->{namespace}{prefix} . relative_name( $name1, $host1, $host2 );
}

# host1's name without its namespace prefix, in host2's separator.
sub relative_name {
    my ( $name1, $host1, $host2 ) = @_;
    my ( $prefix1, $separator1 ) = @{ $host1->{namespace} }{qw(prefix separator)};
    my $rest = starts_with( $name1, $prefix1 ) ? substr( $name1, length $prefix1 ) : $name1;
    return $rest if $separator1 eq $host2->{namespace}{separator};
    return join $host2->{namespace}{separator}, split /\Q$separator1\E/, $rest, -1;
}

sub automapped_name {
    my ( $name1, $host1, $host2 ) = @_;
    my $use = special_use( $name1, $host1 ) // return undef;
    my @candidates = grep { is_selectable($_) } @{ $host2->{listing} };
    my ($by_attribute) = grep { has_attribute( $_, $use ) } @candidates;
    return $by_attribute->{name} if $by_attribute;
    my ($by_name) = grep { ( special_use( $_->{name}, $host2 ) // '' ) eq $use } @candidates;
    return $by_name ? $by_name->{name} : undef;
}

sub special_use {
    my ( $name, $host ) = @_;
    my ($folder) = grep { $_->{name} eq $name } @{ $host->{listing} };
    if ($folder) {
        for my $use (@SPECIAL_USES) {
            return $use if has_attribute( $folder, $use );
        }
    }
    my $prefix = $host->{namespace}{prefix};
    my $plain  = starts_with( $name, $prefix ) ? substr( $name, length $prefix ) : $name;
    $plain = join '/', split /\Q$host->{namespace}{separator}\E/, $plain, -1;
    return $USE_BY_NAME{ lc $plain };
}

sub has_attribute {
    my ( $folder, $attribute ) = @_;
    return grep { lc $_ eq lc $attribute } @{ $folder->{attrs} };
}

sub starts_with {
    my ( $text, $prefix ) = @_;
    return substr( $text, 0, length $prefix ) eq $prefix;
}

1;
