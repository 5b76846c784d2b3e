package Quillbox::Imapsync::UidCache;

# Which host1 UIDs of a folder pair are already on host2, kept across runs so a
# stopped or killed run resumes without copying a message twice. One file per
# pair, named by a hash: host, user and folder names never become paths.
# Lines: "uid1 uid2" for a confirmed copy; "P floor uid1" written before an
# APPEND is sent, so that a message host2 took without the answer reaching
# us (a kill or a lost connection with APPENDs in flight) can be found
# again among the host2 messages above floor.

use strict;
use warnings;
use Digest::SHA qw(sha256_hex);
use File::Path qw(make_path);
use File::Spec;
use IO::Handle;

# $key: [host1, user1, host2, user2, folder1, folder2, uidvalidity1, uidvalidity2];
# a new UIDVALIDITY on either side gives a new, empty cache.
sub open_cache {
    my ( $class, $directory, $key ) = @_;
    unless ( -d $directory ) {
        eval { make_path( $directory, { mode => 0700 } ); 1 } or return ( undef, "cannot create $directory: $@" );
    }
    my $path = File::Spec->catfile( $directory, 'uidcache-' . sha256_hex( join "\0", @$key ) );
    my $self = bless { path => $path, map => {}, pending => {}, existed => -e $path }, $class;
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
    while ( $content =~ /^(?:(\d+) (\d+)|P (\d+) (\d+))\n/mg ) {
        if ( defined $1 ) {
            $self->{map}{$1} = $2;
        }
        else {
            $self->{pending}{$4} = $3;
        }
    }
    $self->{needs_line_end} = length $content && substr( $content, -1 ) ne "\n";
    return undef;
}

# True while no run has written this pair's cache.
sub is_new {
    my ($self) = @_;
    return !$self->{existed};
}

# Starts a new cache with the copies found on host2 ({ uid1 => uid2 }), in
# one step: a kill leaves either no cache, and the search is made again, or
# all of it. An empty result is written too, so the search is made once.
sub start_with {
    my ( $self, $found ) = @_;
    my $part = "$self->{path}.part";
    my $fh;
    my $written = open( $fh, '>:raw', $part )
        && print( {$fh} map { "$_ $found->{$_}\n" } sort { $a <=> $b } keys %$found )
        && $fh->flush
        && $fh->sync
        && close($fh)
        && rename( $part, $self->{path} );
    unless ($written) {
        my $error = "cannot write $self->{path}: $!";
        unlink $part;
        return $error;
    }
    $self->{map}{$_} = $found->{$_} for keys %$found;
    $self->{existed} = 1;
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

# { uid1 => floor } of APPENDs sent but never confirmed.
sub unconfirmed {
    my ($self) = @_;
    return { map { $_ => $self->{pending}{$_} } grep { !exists $self->{map}{$_} } keys %{ $self->{pending} } };
}

# Written at once, right after the APPEND is confirmed.
sub record {
    my ( $self, $uid1, $uid2 ) = @_;
    my $error = $self->append_line("$uid1 $uid2\n");
    $self->{map}{$uid1} = $uid2 unless $error;
    return $error;
}

# Written before the APPEND is sent; $floor: the highest host2 UID known then.
sub record_pending {
    my ( $self, $uid1, $floor ) = @_;
    my $error = $self->append_line("P $floor $uid1\n");
    $self->{pending}{$uid1} = $floor unless $error;
    return $error;
}

# One write per line, so a kill loses at most the line being written.
sub append_line {
    my ( $self, $line ) = @_;
    unless ( $self->{handle} ) {
        open $self->{handle}, '>>:raw', $self->{path} or return "cannot write $self->{path}: $!";
    }
    $line = "\n$line" if delete $self->{needs_line_end};
    my $written = syswrite $self->{handle}, $line;
    return "cannot write $self->{path}: $!" unless defined $written && $written == length $line;
    return undef;
}

1;
