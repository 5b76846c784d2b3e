package Quillbox::Test::Mail;

# Test-side mailbox access: fill a user's folders and read back everything
# that must survive a copy (bytes, flags, internal dates, UIDs).

use strict;
use warnings;
use Exporter 'import';
use Digest::SHA qw(sha256_hex);
use Mail::IMAPClient;

our @EXPORT_OK = qw(login put_messages mailbox_state messages_by_id short_mail);

sub login {
    my ( $server, $user ) = @_;
    my $imap = Mail::IMAPClient->new(
        Server => $server->{host}, Port => $server->{imap_port}, Uid => 1, Peek => 1,
        Ignoresizeerrors => 1, Timeout => 30,
        User => $user, Password => $server->{users}{$user}{password},
    ) or die "login as $user failed: $@\n";
    return $imap;
}

# $messages: [{ folder, bytes, flags => [..], date }]; folders are created.
sub put_messages {
    my ( $imap, $messages ) = @_;
    my %created;
    for my $m (@$messages) {
        $imap->create( $m->{folder} ) unless $created{ $m->{folder} }++ || $imap->exists( $m->{folder} );
        my $command = sprintf 'APPEND %s (%s) "%s" {%d}', $imap->Quote( $m->{folder} ),
            join( ' ', @{ $m->{flags} // [] } ), $m->{date} // '01-Jan-2020 00:00:00 +0000', length $m->{bytes};
        $imap->_imap_command( $command, '+' ) or die 'APPEND: ' . $imap->LastError;
        $imap->_send_bytes( \"$m->{bytes}\r\n" ) or die 'APPEND: ' . $imap->LastError;
        $imap->_get_response( $imap->Count ) eq 'OK' or die 'APPEND: ' . $imap->LastError;
    }
    return;
}

# { folder => { uidvalidity, messages => { uid => { flags, date, sha, bytes } } } },
# read with EXAMINE and BODY.PEEK so reading changes nothing.
sub mailbox_state {
    my ($imap) = @_;
    my %state;
    for my $folder ( @{ $imap->folders_hash } ) {
        next if grep { /\\Noselect/i } @{ $folder->{attrs} };
        my $name = $folder->{name};
        $imap->examine($name) or die "EXAMINE $name: " . $imap->LastError;
        my ($validity) = map { /\[UIDVALIDITY (\d+)\]/ ? $1 : () } $imap->Results;
        my %messages;
        my $uids = $imap->search('ALL') // [];
        if (@$uids) {
            my $hash = $imap->fetch_hash( join( ',', @$uids ), 'FLAGS', 'INTERNALDATE', 'BODY.PEEK[]' );
            for my $uid ( keys %$hash ) {
                my $bytes = $hash->{$uid}{'BODY[]'};
                $messages{$uid} = {
                    flags => join( ' ', sort grep { $_ ne '\Recent' } split ' ', $hash->{$uid}{FLAGS} ),
                    date  => $hash->{$uid}{INTERNALDATE},
                    sha   => sha256_hex($bytes),
                    bytes => $bytes,
                };
            }
        }
        $state{$name} = { uidvalidity => $validity, messages => \%messages };
    }
    return \%state;
}

# { folder => [ sorted "sha flags date" ] }: the copy's content, UIDs aside.
sub messages_by_id {
    my ($state) = @_;
    my %content;
    for my $folder ( keys %$state ) {
        $content{$folder} = [ sort map { "$_->{sha} $_->{flags} $_->{date}" } values %{ $state->{$folder}{messages} } ];
    }
    return \%content;
}

# A small message's bytes, with a Message-Id when $id is given.
sub short_mail {
    my ( $subject, $id ) = @_;
    return "From: someone\@example.org\r\nSubject: $subject\r\n" . ( defined $id ? "Message-Id: $id\r\n" : '' )
        . "\r\nBody of $subject.\r\n";
}

1;
