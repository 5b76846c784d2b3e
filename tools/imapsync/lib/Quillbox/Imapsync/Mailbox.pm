package Quillbox::Imapsync::Mailbox;

# The IMAP operations the synchroniser needs, on one logged-in
# Mail::IMAPClient. Failures return undef; the client's LastError tells why.

use strict;
use warnings;
use Exporter 'import';
use Digest::SHA qw(sha256_hex);

our @EXPORT_OK = qw(
    folder_listing personal_namespace open_folder uid_search message_facts
    message_ids header_bytes header_digests create_folder uid_of_message_id identity_facts
);

my $CHUNK = 500;

# [{ name, attrs }], folders and their LIST attributes (special use included).
sub folder_listing {
    my ($imap) = @_;
    my $folders = $imap->folders_hash or return undef;
    return [ map { { name => $_->{name}, attrs => $_->{attrs} // [] } } @$folders ];
}

# { prefix, separator } of the first personal namespace.
sub personal_namespace {
    my ($imap) = @_;
    if ( $imap->has_capability('NAMESPACE') ) {
        my $namespaces = $imap->namespace;
        my $personal   = $namespaces && $namespaces->[0] && $namespaces->[0][0];
        return { prefix => $personal->[0] // '', separator => $personal->[1] // '/' } if $personal;
    }
    return { prefix => '', separator => $imap->separator // '/' };
}

# EXAMINE (read-only) or SELECT; returns { exists, uidvalidity }.
sub open_folder {
    my ( $imap, $name, $read_only ) = @_;
    my $opened = $read_only ? $imap->examine($name) : $imap->select($name);
    return undef unless $opened;
    my %state = ( exists => 0, uidvalidity => 0 );
    for my $line ( $imap->Results ) {
        $state{exists}      = $1 if $line =~ /^\*\s+(\d+)\s+EXISTS/i;
        $state{uidvalidity} = $1 if $line =~ /\[UIDVALIDITY\s+(\d+)\]/i;
    }
    return \%state;
}

# UID SEARCH with the criteria sent as given; returns [uid] ascending.
sub uid_search {
    my ( $imap, $criteria ) = @_;
    my $hits = $imap->search($criteria);
    return undef unless defined $hits;
    return [ sort { $a <=> $b } @$hits ];
}

# { uid => { flags => [..], date, size } } without \Recent, which APPEND refuses.
sub message_facts {
    my ( $imap, $uids ) = @_;
    my %facts;
    for my $set ( uid_sets($uids) ) {
        my $hash = $imap->fetch_hash( $set, 'FLAGS', 'INTERNALDATE', 'RFC822.SIZE' ) or return undef;
        for my $uid ( keys %$hash ) {
            my $entry = $hash->{$uid};
            $facts{$uid} = {
                flags => [ grep { length && lc ne '\recent' } split ' ', $entry->{FLAGS} // '' ],
                date  => unquoted( $entry->{INTERNALDATE} ),
                size  => $entry->{'RFC822.SIZE'} // 0,
            };
        }
    }
    return \%facts;
}

sub unquoted {
    my ($text) = @_;
    return undef unless defined $text;
    $text =~ s/\A"(.*)"\z/$1/;
    return $text;
}

# { uid => { size, date, id } }, to recognise copies; id only where the
# message has a Message-Id.
sub identity_facts {
    my ( $imap, $uids ) = @_;
    my %facts;
    for my $set ( uid_sets($uids) ) {
        my $hash = $imap->fetch_hash( $set, 'RFC822.SIZE', 'INTERNALDATE', 'BODY.PEEK[HEADER.FIELDS (MESSAGE-ID)]' )
            or return undef;
        for my $uid ( keys %$hash ) {
            my ($header) = map { $hash->{$uid}{$_} } grep { /^BODY\[HEADER/ } keys %{ $hash->{$uid} };
            $facts{$uid} = {
                size => $hash->{$uid}{'RFC822.SIZE'} // 0,
                date => unquoted( $hash->{$uid}{INTERNALDATE} ),
                id   => message_id_value( $header // '' ),
            };
        }
    }
    return \%facts;
}

# { uid => Message-Id value } for the messages that have one.
sub message_ids {
    my ( $imap, $uids ) = @_;
    my $field = 'BODY.PEEK[HEADER.FIELDS (MESSAGE-ID)]';
    my %ids;
    for my $set ( uid_sets($uids) ) {
        my $hash = $imap->fetch_hash( $set, $field ) or return undef;
        for my $uid ( keys %$hash ) {
            my ($text) = grep { defined } map { $hash->{$uid}{$_} } grep { /^BODY\[HEADER/ } keys %{ $hash->{$uid} };
            my $id = message_id_value( $text // '' );
            $ids{$uid} = $id if defined $id;
        }
    }
    return \%ids;
}

sub message_id_value {
    my ($header) = @_;
    $header =~ s/\r?\n[ \t]+/ /g;
    return undef unless $header =~ /^Message-ID:[ \t]*(.*?)[ \t]*$/mi;
    my $id = $1;
    $id =~ s/\r\z//;
    return length $id ? $id : undef;
}

sub header_bytes {
    my ( $imap, $uid ) = @_;
    my $hash = $imap->fetch_hash( $uid, 'BODY.PEEK[HEADER]' ) or return undef;
    return $hash->{$uid}{'BODY[HEADER]'};
}

# { uid => SHA-256 of the whole header, hexadecimal }.
sub header_digests {
    my ( $imap, $uids ) = @_;
    my %digests;
    for my $set ( uid_sets($uids) ) {
        my $hash = $imap->fetch_hash( $set, 'BODY.PEEK[HEADER]' ) or return undef;
        for my $uid ( keys %$hash ) {
            my $header = $hash->{$uid}{'BODY[HEADER]'};
            $digests{$uid} = sha256_hex($header) if defined $header;
        }
    }
    return \%digests;
}

sub create_folder {
    my ( $imap, $name ) = @_;
    $imap->create($name) or return undef;
    $imap->subscribe($name);
    return 1;
}

# For servers without UIDPLUS: the newest message carrying this Message-Id.
sub uid_of_message_id {
    my ( $imap, $id ) = @_;
    my $hits = $imap->search( 'HEADER', 'Message-Id', $id ) or return '';
    return @$hits ? ( sort { $a <=> $b } @$hits )[-1] : '';
}

sub uid_sets {
    my ($uids) = @_;
    my @sets;
    for ( my $i = 0; $i < @$uids; $i += $CHUNK ) {
        my $end = $i + $CHUNK - 1;
        $end = $#$uids if $end > $#$uids;
        push @sets, join ',', @$uids[ $i .. $end ];
    }
    return @sets;
}

1;
