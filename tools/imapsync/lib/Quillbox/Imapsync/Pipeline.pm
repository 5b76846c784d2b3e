package Quillbox::Imapsync::Pipeline;

# Copies one folder's messages with both servers kept busy. Host1 gets
# bundled UID FETCHes (sized by the announced sizes), the next bundle asked
# for before the current one is read; each body, as it arrives, goes on to
# host2 as an APPEND without waiting for the previous ones to be answered
# (non-synchronising literals where host2 announces them, RFC 7888).
# A message counts as copied, is printed and enters the UID cache only when
# host2 confirms its APPEND; lines are printed in the order of the plan.
# Memory holds at most one message, and bodies above $STREAM_BYTES not
# even that: they pass from one socket to the other in pieces.

use strict;
use warnings;
use Exporter 'import';
use Quillbox::Imapsync::Wire;
use Quillbox::Imapsync::Mailbox qw(uid_of_message_id);
use Quillbox::Imapsync::Identity qw(message_id_line);

our @EXPORT_OK = qw(copy_planned);

my $BUNDLE_BYTES      = 4 * 1024 * 1024;
my $BUNDLE_MESSAGES   = 100;
my $FETCHES_IN_FLIGHT = 2;
my $APPENDS_IN_FLIGHT = 64;
my $STREAM_BYTES      = 8 * 1024 * 1024;
# RFC 7888 LITERAL-: non-synchronising literals of at most this size.
my $LITERAL_MINUS_BYTES = 4096;

# $plan: in UID order, copies { uid, size, flags, date, id, add_id } and
# lines { line, error }. $handlers: pending->(copy) before its APPEND is
# sent, confirmed->(copy, uid2) when host2 took it, then in the plan's order
# copied->(copy, uid2, size) or failed->(copy).
sub copy_planned {
    my ( $run, $pair, $plan, $handlers ) = @_;
    my $imap2 = $run->{imap2};
    my $self  = bless {
        run          => $run,
        name1        => $pair->{name1},
        name2        => $pair->{name2},
        handlers     => $handlers,
        host1        => Quillbox::Imapsync::Wire->new( $run->{imap1}, 1, $run->{settings}{host1}{timeout} ),
        host2        => Quillbox::Imapsync::Wire->new( $imap2, 2, $run->{settings}{host2}{timeout} ),
        literal_plus => $imap2->has_capability('LITERAL+') ? 'all' : $imap2->has_capability('LITERAL-') ? 'small' : '',
        # Without APPENDUID the new UID is searched for, one APPEND at a
        # time; under a rate limit each copy is printed before the pause.
        in_flight_limit => $imap2->has_capability('UIDPLUS') && !$run->{pacer}->limited ? $APPENDS_IN_FLIGHT : 1,
        awaiting        => {},
        fetch_done      => {},
        appends         => {},
        queue           => [],
    }, __PACKAGE__;
    my @bundles = bundles($plan);
    my $next = 0;
    for my $at ( 0 .. $#bundles ) {
        for ( ; $next < @bundles && $next < $at + $FETCHES_IN_FLIGHT; $next++ ) {
            $self->ask_for( $bundles[$next] );
        }
        my $bundle = $bundles[$at];
        if ( $bundle->{line} ) {
            $self->enqueue( { %{ $bundle->{line} }, done => 1 } );
        }
        else {
            $self->receive($bundle);
        }
    }
    $self->read_host2 while keys %{ $self->{appends} };
    $self->print_ready;
    return;
}

# Runs of copies up to a size, each line on its own.
sub bundles {
    my ($plan) = @_;
    my @bundles;
    my $open;
    for my $item (@$plan) {
        if ( exists $item->{line} ) {
            push @bundles, { line => $item };
            undef $open;
            next;
        }
        if ( !$open || $open->{bytes} + $item->{size} > $BUNDLE_BYTES && @{ $open->{copies} } || @{ $open->{copies} } >= $BUNDLE_MESSAGES ) {
            $open = { copies => [], bytes => 0 };
            push @bundles, $open;
        }
        push @{ $open->{copies} }, $item;
        $open->{bytes} += $item->{size};
    }
    return @bundles;
}

sub ask_for {
    my ( $self, $bundle ) = @_;
    return if $bundle->{line};
    my $host1 = $self->{host1};
    $bundle->{tag} = $host1->next_tag;
    $self->{awaiting}{ $_->{uid} } = $_ for @{ $bundle->{copies} };
    $host1->write_all( "$bundle->{tag} UID FETCH " . join( ',', map { $_->{uid} } @{ $bundle->{copies} } ) . " (BODY.PEEK[])\r\n" );
    return;
}

# Reads host1's answers up to the bundle's completion, passing each body on.
sub receive {
    my ( $self, $bundle ) = @_;
    my $host1 = $self->{host1};
    until ( exists $self->{fetch_done}{ $bundle->{tag} } ) {
        my $line = $host1->read_line;
        if ( $line =~ /^\*\s+\d+\s+FETCH\s/i ) {
            $self->fetched($line);
        }
        elsif ( $line =~ /^(Q\d+)\s+((?:OK|NO|BAD)\b.*)/i ) {
            $self->{fetch_done}{$1} = $2;
        }
        elsif ( $line =~ /\{(\d+)\}\z/ ) {
            $host1->read_into( $1, sub { } );    # an untagged answer nobody asked for
        }
        $self->print_ready if $self->{host2}->readable && $self->read_host2;
    }
    my $server_text = delete $self->{fetch_done}{ $bundle->{tag} };
    for my $copy ( grep { delete $self->{awaiting}{ $_->{uid} } } @{ $bundle->{copies} } ) {
        $self->{handlers}{failed}->($copy);
        $self->enqueue( {
            line  => "ERR Host1: msg $self->{name1}/$copy->{uid} {$copy->{size}} could not be fetched: $server_text",
            error => 1,
            done  => 1,
        } );
    }
    return;
}

# One FETCH answer, its body sent on as soon as its UID is known.
sub fetched {
    my ( $self, $line ) = @_;
    my $host1 = $self->{host1};
    my $text  = $line;
    my $held;
    while ( $text =~ s/\{(\d+)\}\z/{}/ ) {
        my $length = $1;
        my $body   = $text =~ /BODY\[\]\s*\{\}\z/i;
        my ($uid)  = $text =~ /\bUID\s+(\d+)/i;
        if ( $body && defined $uid && $self->{awaiting}{$uid} ) {
            $self->send_append( delete $self->{awaiting}{$uid}, $length );
        }
        elsif ($body) {
            $held = $host1->read_bytes($length);
        }
        else {
            $host1->read_into( $length, sub { } );
        }
        $text .= $host1->read_line;
    }
    my ($uid) = $text =~ /\bUID\s+(\d+)/i;
    return unless defined $uid && $self->{awaiting}{$uid};
    # A body sent before its UID, or as a quoted string.
    if ( !defined $held && $text =~ /BODY\[\]\s*"((?:[^"\\]|\\.)*)"/i ) {
        ( $held = $1 ) =~ s/\\(.)/$1/g;
    }
    $self->send_append( delete $self->{awaiting}{$uid}, length $held, \$held ) if defined $held;
    return;
}

# APPENDs one message whose $length bytes come from $bytes or from host1.
sub send_append {
    my ( $self, $copy, $length, $bytes ) = @_;
    my ( $run, $host1, $host2 ) = @$self{qw(run host1 host2)};
    $self->read_host2 while keys %{ $self->{appends} } >= $self->{in_flight_limit};
    $self->print_ready;
    my $prefix = $copy->{add_id} ? message_id_line( $copy->{id} ) : '';
    my $size   = length($prefix) + $length;
    $run->{pacer}->sent($size);
    $run->{pacer}->wait_for_limits;
    $self->{handlers}{pending}->($copy);

    my $tag = $host2->next_tag;
    my $non_sync = $self->{literal_plus} eq 'all' || $self->{literal_plus} eq 'small' && $size <= $LITERAL_MINUS_BYTES;
    my $command = join ' ', $tag, 'APPEND', quoted( $self->{name2} ),
        ( @{ $copy->{flags} } ? '(' . join( ' ', @{ $copy->{flags} } ) . ')' : () ),
        ( defined $copy->{date} ? qq{"$copy->{date}"} : () ),
        '{' . $size . ( $non_sync ? '+' : '' ) . "}\r\n";
    my $entry = { copy => $copy, size => $size };
    $self->{appends}{$tag} = $entry;
    $self->enqueue($entry);
    $host2->write_all($command);
    my $go = $non_sync || $self->continued($tag);
    my $sink = $go ? sub { $host2->write_all( \$_[0] ) } : sub { };
    $host2->write_all($prefix) if $go && length $prefix;
    if ($bytes) {
        $sink->($$bytes);
    }
    elsif ( $length <= $STREAM_BYTES ) {
        $sink->( $host1->read_bytes($length) );
    }
    else {
        $host1->read_into( $length, $sink );
    }
    $host2->write_all("\r\n") if $go;
    $self->print_ready if $host2->readable && $self->read_host2;
    return;
}

# Waits for the go-ahead of a synchronising literal; false when the server
# answered the APPEND instead.
sub continued {
    my ( $self, $tag ) = @_;
    $self->{continuation} = 0;
    while ( $self->{appends}{$tag} ) {
        $self->read_host2;
        return 1 if delete $self->{continuation};
    }
    return 0;
}

# Reads one answer from host2; true when an APPEND was completed.
sub read_host2 {
    my ($self) = @_;
    my ($text) = $self->{host2}->read_answer;
    if ( $text =~ /^\+/ ) {
        $self->{continuation} = 1;
        return 0;
    }
    return 0 unless $text =~ /^(Q\d+)\s+(.*)/;
    my $entry = delete $self->{appends}{$1} or return 0;
    my $answer = $2;
    if ( $answer =~ /^OK\b/i ) {
        my $uid2 = $answer =~ /\[APPENDUID\s+\d+\s+(\d+)\]/i ? $1 : '';
        $uid2 = uid_of_message_id( $self->{run}{imap2}, $entry->{copy}{id} ) if $uid2 eq '' && defined $entry->{copy}{id};
        $entry->{uid2} = $uid2;
        $self->{handlers}{confirmed}->( $entry->{copy}, $uid2 );
    }
    else {
        $entry->{failure} = $answer;
    }
    $entry->{done} = 1;
    return 1;
}

sub enqueue {
    my ( $self, $entry ) = @_;
    push @{ $self->{queue} }, $entry;
    $self->print_ready;
    return;
}

# Prints what is settled, in the order of the plan.
sub print_ready {
    my ($self) = @_;
    my ( $run, $queue, $handlers ) = @$self{qw(run queue handlers)};
    while ( @$queue && $queue->[0]{done} ) {
        my $entry = shift @$queue;
        if ( defined $entry->{line} ) {
            $entry->{error} ? $run->error( $entry->{line} ) : $run->say( $entry->{line} );
        }
        elsif ( defined $entry->{failure} ) {
            $handlers->{failed}->( $entry->{copy} );
            $run->error( "ERR msg $self->{name1}/$entry->{copy}{uid} {$entry->{copy}{size}} could not append ( Size:[$entry->{size}], Flags:["
                    . join( ' ', @{ $entry->{copy}{flags} } ) . "] ) to folder $self->{name2}: $entry->{failure}" );
        }
        else {
            $handlers->{copied}->( $entry->{copy}, $entry->{uid2}, $entry->{size} );
        }
    }
    return;
}

# An IMAP quoted string (RFC 3501 section 4.3); folder names hold no CR or LF.
sub quoted {
    my ($text) = @_;
    $text =~ s/(["\\])/\\$1/g;
    return qq{"$text"};
}

1;
