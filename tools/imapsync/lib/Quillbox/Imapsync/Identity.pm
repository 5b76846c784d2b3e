package Quillbox::Imapsync::Identity;

# --useheader Message-Id: a message is known by its Message-Id. Messages
# without one get an id made from their host1 UID and a hash of their header,
# stable across runs, and carry it to host2 in an added header line.

use strict;
use warnings;
use Exporter 'import';
use Digest::SHA qw(sha256_hex);

our @EXPORT_OK = qw(made_up_message_id message_id_line already_on_host2);

sub made_up_message_id {
    my ( $uid1, $header ) = @_;
    return '<' . $uid1 . '.' . substr( sha256_hex($header), 0, 16 ) . '@quillbox-standin>';
}

# The header line put in front of the message.
sub message_id_line {
    my ($id) = @_;
    return "Message-Id: $id\r\n";
}

# Duplicates inside a host1 folder are copied until host2 holds as many
# messages with that id as host1 does.
sub already_on_host2 {
    my ( $id, $seen1, $count2 ) = @_;
    return ( $count2->{$id} // 0 ) >= ++$seen1->{$id};
}

1;
