package Quillbox::Imapsync::Pacer;

# Keeps the average transfer rate under --maxbytespersecond and
# --maxmessagespersecond (0 means no limit), counting what is sent, and
# measures the rates shown from what is copied.

use strict;
use warnings;
use Time::HiRes qw(time sleep);

my $LONGEST_SLEEP = 2;

sub new {
    my ( $class, %limits ) = @_;
    return bless { %limits, started => time, bytes => 0, messages => 0, sent_bytes => 0, sent_messages => 0 }, $class;
}

sub sent {
    my ( $self, $bytes ) = @_;
    $self->{sent_bytes} += $bytes;
    $self->{sent_messages}++;
    return;
}

sub count {
    my ( $self, $bytes ) = @_;
    $self->{bytes} += $bytes;
    $self->{messages}++;
    return;
}

sub wait_for_limits {
    my ($self) = @_;
    my $due = 0;
    $due = $self->{sent_bytes} / $self->{max_bytes} if $self->{max_bytes};
    if ( $self->{max_messages} ) {
        my $for_messages = $self->{sent_messages} / $self->{max_messages};
        $due = $for_messages if $for_messages > $due;
    }
    while ( ( my $ahead = $due - $self->elapsed ) > 0 ) {
        sleep( $ahead < $LONGEST_SLEEP ? $ahead : $LONGEST_SLEEP );
    }
    return;
}

sub limited {
    my ($self) = @_;
    return $self->{max_bytes} || $self->{max_messages};
}

sub elapsed {
    my ($self) = @_;
    my $elapsed = time - $self->{started};
    return $elapsed > 0.001 ? $elapsed : 0.001;
}

sub messages_per_second { my ($self) = @_; return $self->{messages} / $self->elapsed }
sub bytes_per_second    { my ($self) = @_; return $self->{bytes} / $self->elapsed }
sub bytes               { my ($self) = @_; return $self->{bytes} }
sub messages            { my ($self) = @_; return $self->{messages} }

1;
