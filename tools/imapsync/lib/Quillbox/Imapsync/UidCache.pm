package Quillbox::Imapsync::UidCache;

# Which host1 UIDs of a folder pair are already on host2, kept across runs so a
# stopped or killed run resumes without copying a message twice. One file per
# pair, named by a hash: host, user and folder names never become paths.

use strict;
use warnings;
use Digest::SHA qw(sha256_hex);
use File::Path qw(make_path);
use File::Spec;

# $key: [host1, user1, host2, user2, folder1, folder2, uidvalidity1, uidvalidity2];
# a new UIDVALIDITY on either side gives a new, empty cache.
sub open_cache {
    my ( $class, $directory, $key ) = @_;
    unless ( -d $directory ) {
        eval { make_path( $directory, { mode => 0700 } ); 1 } or return ( undef, "cannot create $directory: $@" );
    }
    my $path = File::Spec->catfile( $directory, 'uidcache-' . sha256_hex( join "\0", @$key ) );
    my $self = bless { path => $path, map => {} }, $class;
    my $error = $self->load;
    return ( undef, $error ) if $error;
    return ( $self, undef );
}

sub load {
    my ($self) = @_;
    return undef unless -e $self->{path};
    open my $fh, '<:raw', $self->{path} or return "cannot read $self->{path}: $!";
    local $/;
    my $content = <$fh> // '';
    close $fh;
    # Only whole lines count: a line cut short by a kill has no line end.
    while ( $content =~ /^(\d+) (\d+)\n/mg ) {
        $self->{map}{$1} = $2;
    }
    $self->{needs_line_end} = length $content && substr( $content, -1 ) ne "\n";
    return undef;
}

# host1 UID => host2 UID, only for entries whose host2 message still exists.
sub present {
    my ( $self, $existing2 ) = @_;
    my %exists = map { $_ => 1 } @$existing2;
    my %present;
    while ( my ( $uid1, $uid2 ) = each %{ $self->{map} } ) {
        $present{$uid1} = $uid2 if $exists{$uid2};
    }
    return \%present;
}

# Written at once, right after the APPEND, so a kill loses at most this line.
sub record {
    my ( $self, $uid1, $uid2 ) = @_;
    open my $fh, '>>:raw', $self->{path} or return "cannot write $self->{path}: $!";
    my $line = ( delete $self->{needs_line_end} ? "\n" : '' ) . "$uid1 $uid2\n";
    my $written = syswrite $fh, $line;
    close $fh;
    return "cannot write $self->{path}: $!" unless defined $written && $written == length $line;
    $self->{map}{$uid1} = $uid2;
    return undef;
}

1;
