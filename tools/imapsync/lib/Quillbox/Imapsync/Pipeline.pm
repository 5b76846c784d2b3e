package Quillbox::Imapsync::Pipeline;

# Copies one folder's messages with both servers kept busy. Host1 gets
# bundled UID FETCHes (sized by the announced sizes), the next one asked for
# as soon as the last is answered (Dovecot runs pipelined FETCHes side by
# side and mixes their answers, which would mix the order of the copies);
# each body, as it arrives, goes on to host2 without waiting for earlier
# APPENDs to be answered. Where host2
# announces MULTIAPPEND (RFC 3502), UIDPLUS and LITERAL+, a bundle goes as
# one APPEND of many messages: the server then stores them in one
# transaction instead of one each, which is where a server spends its time.
# A refused batch (all or nothing) is fetched again and sent one APPEND per
# message, so that only the message at fault fails.
# A message counts as copied, is printed and enters the UID cache only when
# host2 confirms its APPEND; lines are printed in the order of the plan.
# Memory holds at most one message, and bodies above $STREAM_BYTES not
# even that: they pass from one socket to the other in pieces.
#
# A body goes on only once its FETCH answer proved whole: the text after
# the literal must continue the answer (RFC 3501 section 7.4.2). A literal
# that is not the size it announced (a faulty server, bytes added on the
# way) leaves the text after it out of step, so the message is refused by
# name instead of reaching host2 damaged. Bodies up to $STREAM_BYTES are
# checked before their APPEND starts; a bigger one streams but for its last
# byte, which is sent once the check passed.
# When one side fails, the other is left ready for the next command: host2's
# APPENDs under way are completed and answered where they can be, and one
# cut inside its literal ends with the connection (the only way to end it
# unstored); host1 is dropped when FETCH answers are still on their way.

use strict;
use warnings;
use Exporter 'import';
use Quillbox::Imapsync::Wire;
use Quillbox::Imapsync::Mailbox qw(uid_of_message_id);
use Quillbox::Imapsync::Identity qw(message_id_line);

our @EXPORT_OK = qw(copy_planned);

my $BUNDLE_BYTES      = 4 * 1024 * 1024;
my $BUNDLE_MESSAGES   = 100;
my $FETCHES_IN_FLIGHT = 1;
my $APPENDS_IN_FLIGHT = 64;
my $BATCHES_IN_FLIGHT = 4;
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
        fetching        => {},
        fetch_done      => {},
        appends         => {},
        queue           => [],
        retry           => [],
    }, __PACKAGE__;
    $self->{multi} = $self->{in_flight_limit} > 1 && $self->{literal_plus} eq 'all' && $imap2->has_capability('MULTIAPPEND');
    return if eval { $self->copy_bundles( [ bundles($plan) ] ); 1 };
    my $failure = $@;
    if ( ref $failure eq 'Quillbox::Imapsync::Lost' ) {
        $failure->{side} == 1 ? $self->settle_host2 : $self->settle_host1;
    }
    die $failure;
}

sub copy_bundles {
    my ( $self, $bundles ) = @_;
    my ( $at, $next ) = ( 0, 0 );
    while (1) {
        if ( @{ $self->{retry} } ) {
            splice @$bundles, $next, 0, { copies => [ map { $_->{copy} } @{ $self->{retry} } ] };
            @{ $self->{retry} } = ();
        }
        if ( $at >= @$bundles ) {
            last unless keys %{ $self->{appends} };
            $self->print_ready if $self->read_host2;
            next;
        }
        for ( ; $next < @$bundles && $next < $at + $FETCHES_IN_FLIGHT; $next++ ) {
            $self->ask_for( $bundles->[$next] );
        }
        my $bundle = $bundles->[ $at++ ];
        if ( $bundle->{line} ) {
            $self->enqueue( { %{ $bundle->{line} }, done => 1 } );
        }
        else {
            $self->receive($bundle);
            $self->close_batch;
        }
    }
    $self->print_ready;
    return;
}

# Host1 failed. The APPENDs host2 can still complete are completed and
# their answers read, so what it took is recorded; an APPEND cut inside its
# literal is left unfinished and the connection dropped, so that host2
# stores no part of it and the next command does not wait behind it.
sub settle_host2 {
    my ($self) = @_;
    my $cut = $self->{open_literal};
    my $settled = eval {
        $self->close_batch unless defined $cut;
        $self->read_host2 while grep { !defined $cut || $_ ne $cut } keys %{ $self->{appends} };
        $self->print_ready;
        1;
    };
    # A failed settling has dropped host2 already.
    $self->{host2}->drop if $settled && defined $cut;
    return;
}

# Host2 failed while host1 may still be sending FETCH answers, perhaps in the
# middle of a literal: only a new connection is sure to start clean.
sub settle_host1 {
    my ($self) = @_;
    $self->{host1}->drop if keys %{ $self->{fetching} };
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
    $self->{fetching}{ $bundle->{tag} } = 1;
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
            delete $self->{fetching}{$1};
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
        # A message fetched again keeps its place in the queue.
        my $entry = delete $copy->{retry_of} // {};
        %$entry = (
            line  => "ERR Host1: msg $self->{name1}/$copy->{uid} {$copy->{size}} could not be fetched: $server_text",
            error => 1,
            done  => 1,
        );
        $self->enqueue($entry) unless $entry->{queued}++;
    }
    return;
}

# One FETCH answer. A body goes on to host2 once the text after its literal
# shows the literal held the bytes announced.
sub fetched {
    my ( $self, $line ) = @_;
    my $host1 = $self->{host1};
    my $text  = $line;
    my ( $held, $streamed );
    while ( $text =~ s/\{(\d+)\}\z/{}/ ) {
        my $length = $1;
        my $body   = $text =~ /BODY\[\]\s*\{\}\z/i;
        my ($uid)  = $text =~ /\bUID\s+(\d+)/i;
        if ( $body && $length > $STREAM_BYTES && defined $uid && $self->{awaiting}{$uid} ) {
            $streamed = $self->send_append( delete $self->{awaiting}{$uid}, $length );
        }
        elsif ($body) {
            $held = $host1->read_bytes($length);
        }
        else {
            $host1->read_into( $length, sub { } );
        }
        my $rest = $host1->read_line;
        $self->misframed( $uid, $length, $streamed ) unless continues_fetch($rest);
        $text .= $rest;
    }
    return $self->finish_append($streamed) if $streamed;
    my ($uid) = $text =~ /\bUID\s+(\d+)/i;
    return unless defined $uid && $self->{awaiting}{$uid};
    # A body sent before its UID, or as a quoted string.
    if ( !defined $held && $text =~ /BODY\[\]\s*"((?:[^"\\]|\\.)*)"/i ) {
        ( $held = $1 ) =~ s/\\(.)/$1/g;
    }
    $self->send_append( delete $self->{awaiting}{$uid}, length $held, \$held ) if defined $held;
    return;
}

# A value of a FETCH answer (RFC 3501 section 9: number, nil, quoted string
# or parenthesised list, nested for ENVELOPE and BODYSTRUCTURE).
my $FETCH_VALUE = qr/(?<value>\d+|NIL|"(?:[^"\\\r\n]|\\.)*"|\((?:[^()"]++|"(?:[^"\\\r\n]|\\.)*"|(?&value))*\))/i;
my $FETCH_NAME  = qr/[A-Z0-9.\-]+(?:\[[^\]\r\n]*\](?:<\d+>)?)?/i;

# True when the text after a literal, up to the line end, continues a FETCH
# answer: more items and the closing parenthesis, or an item whose value is
# the next literal.
sub continues_fetch {
    my ($rest) = @_;
    return $rest =~ /\A(?:\x20$FETCH_NAME\x20$FETCH_VALUE)*(?:\)|\x20$FETCH_NAME\x20\{\d+\})\z/;
}

# The literal was not the size it announced: the message it carried is
# refused, and host1's stream, out of step now, is given up.
sub misframed {
    my ( $self, $uid, $length, $streamed ) = @_;
    my $copy = $streamed ? $streamed->{entry}{copy} : defined $uid ? delete $self->{awaiting}{$uid} : undef;
    my $reason = "the answer does not match its announced literal size {$length}";
    $self->{host1}->lost($reason) unless $copy;
    $self->{handlers}{unreadable}->($copy);
    $self->{host1}->lost( $reason,
        uid  => $copy->{uid},
        line => "ERR msg $self->{name1}/$copy->{uid} {$copy->{size}} could not be copied: Host1 $reason" );
}

# Starts the APPEND of one message of $length bytes, into the open batch or
# as a command of its own. With $bytes the message goes whole; otherwise it
# streams from host1 but for its last byte, and the append returned is
# completed by finish_append once the answer proved whole.
sub send_append {
    my ( $self, $copy, $length, $bytes ) = @_;
    my ( $run, $host1, $host2 ) = @$self{qw(run host1 host2)};
    my $single = !$self->{multi} || $copy->{retry_of};
    $self->close_batch if $single;
    $self->read_host2 while !$self->{batch}
        && keys %{ $self->{appends} } >= ( $single ? $self->{in_flight_limit} : $BATCHES_IN_FLIGHT );
    $self->print_ready;
    my $prefix = $copy->{add_id} ? message_id_line( $copy->{id} ) : '';
    my $size   = length($prefix) + $length;
    $run->{pacer}->sent($size);
    $run->{pacer}->wait_for_limits;
    $self->{handlers}{pending}->($copy);

    my $entry = delete $copy->{retry_of};
    $entry->{size} = $size if $entry;
    $entry //= { copy => $copy, size => $size };
    my $non_sync = $self->{literal_plus} eq 'all' || $self->{literal_plus} eq 'small' && $size <= $LITERAL_MINUS_BYTES;
    my $message = join ' ', '',
        ( @{ $copy->{flags} } ? '(' . join( ' ', @{ $copy->{flags} } ) . ')' : () ),
        ( defined $copy->{date} ? qq{"$copy->{date}"} : () ),
        '{' . $size . ( $non_sync ? '+' : '' ) . "}\r\n";
    my $append = { entry => $entry, single => $single, go => 1 };
    if ($single) {
        $append->{tag} = $host2->next_tag;
        $self->{appends}{ $append->{tag} } = $entry;
        $host2->write_all( "$append->{tag} APPEND " . quoted( $self->{name2} ) . $message );
        $append->{go} = $non_sync || $self->continued( $append->{tag} );
    }
    else {
        $self->open_batch;
        $append->{tag} = $self->{batch}{tag};
        push @{ $self->{batch}{entries} }, $entry;
        $host2->write_all($message);
    }
    $self->enqueue($entry) unless $entry->{queued}++;
    my $sink = $append->{go} ? sub { $host2->write_all( \$_[0] ) } : sub { };
    $sink->($prefix) if length $prefix;
    if ($bytes) {
        $sink->($$bytes);
        return $self->finish_append($append);
    }
    $self->{open_literal} = $append->{tag} if $append->{go};
    $host1->read_into( $length - 1, $sink );
    $append->{last} = $host1->read_bytes(1);
    return $append;
}

sub finish_append {
    my ( $self, $append ) = @_;
    if ( $append->{go} ) {
        $self->{host2}->write_all( $append->{last} // '', $append->{single} ? "\r\n" : () );
    }
    delete $self->{open_literal};
    $self->print_ready if $self->{host2}->readable && $self->read_host2;
    return;
}

# One APPEND command for many messages (RFC 3502), left open while the
# bundle's bodies arrive.
sub open_batch {
    my ($self) = @_;
    return if $self->{batch};
    my $tag = $self->{host2}->next_tag;
    $self->{batch} = { tag => $tag, entries => [] };
    $self->{appends}{$tag} = $self->{batch};
    $self->{host2}->write_all( "$tag APPEND " . quoted( $self->{name2} ) );
    return;
}

sub close_batch {
    my ($self) = @_;
    my $batch = delete $self->{batch} or return;
    $self->{host2}->write_all("\r\n");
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
    if ( $entry->{entries} ) {
        $self->batch_answered( $entry, $answer );
        return 1;
    }
    if ( $answer =~ /^OK\b/i ) {
        my $uid2 = $answer =~ /\[APPENDUID\s+\d+\s+(\d+)\]/i ? $1 : '';
        $uid2 = uid_of_message_id( $self->{run}{imap2}, $entry->{copy}{id} ) if $uid2 eq '' && defined $entry->{copy}{id};
        $self->confirm( $entry, $uid2 );
    }
    else {
        $entry->{failure} = $answer;
        $entry->{done}    = 1;
    }
    return 1;
}

# A batch is taken whole or refused whole; a refused one is sent again,
# one message a command.
sub batch_answered {
    my ( $self, $batch, $answer ) = @_;
    my @entries = @{ $batch->{entries} };
    if ( $answer =~ /^OK\b/i ) {
        my @uids2 = $answer =~ /\[APPENDUID\s+\d+\s+([\d:,]+)\]/i ? uid_list($1) : ();
        @uids2 = ('') x @entries unless @uids2 == @entries;
        $self->confirm( $_, shift @uids2 ) for @entries;
        return;
    }
    for my $entry (@entries) {
        $entry->{copy}{retry_of} = $entry;
        push @{ $self->{retry} }, $entry;
    }
    return;
}

sub confirm {
    my ( $self, $entry, $uid2 ) = @_;
    $entry->{uid2} = $uid2;
    $entry->{done} = 1;
    $self->{handlers}{confirmed}->( $entry->{copy}, $uid2 );
    return;
}

# "3:5,9" as (3, 4, 5, 9).
sub uid_list {
    my ($set) = @_;
    my @uids;
    for my $range ( split /,/, $set ) {
        my ( $first, $last ) = split /:/, $range;
        $last //= $first;
        ( $first, $last ) = ( $last, $first ) if $first > $last;
        return () if $last - $first > 1_000_000;
        push @uids, $first .. $last;
    }
    return @uids;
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
