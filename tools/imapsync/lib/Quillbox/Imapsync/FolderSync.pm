package Quillbox::Imapsync::FolderSync;

# Copies one folder pair: host1 opened read-only, every selected message that
# host2 lacks appended with its flags and internal date. A lost connection
# dies with a Quillbox::Imapsync::Lost, so the caller can reconnect and retry.

use strict;
use warnings;
use Exporter 'import';
use Time::HiRes qw(time);
use Time::Local qw(timegm);
use Quillbox::Imapsync::Mailbox qw(
    open_folder uid_search message_facts message_ids header_bytes create_folder identity_facts header_digests
);
use Quillbox::Imapsync::Identity qw(made_up_message_id already_on_host2);
use Quillbox::Imapsync::Recognition qw(matched_copies);
use Quillbox::Imapsync::Pipeline qw(copy_planned);
use Quillbox::Imapsync::Connection qw(server_text);
use Quillbox::Imapsync::UidCache;
use Quillbox::Imapsync::Report qw(
    folder_line folder_count_line parsing_headers_line copied_line dry_copy_line eta_text
);

our @EXPORT_OK = qw(sync_folder ensure_destination_folder checked);

sub sync_folder {
    my ( $run, $pair ) = @_;
    my ( $name1, $name2 ) = @$pair{qw(name1 name2)};
    $run->say( folder_line( @$pair{qw(index count)}, $name1, $name2 ) );
    lost( $run, $_ ) for 1, 2;
    my $settings = $run->{settings};

    my $state1 = checked( $run, 1, open_folder( $run->{imap1}, $name1, 1 ), "cannot examine folder [$name1]" )
        // return 0;
    $run->say("Host1: folder [$name1] has $state1->{exists} messages in total (mentioned by SELECT)");
    my $uids1 = checked( $run, 1, uid_search( $run->{imap1}, $settings->{search} // 'ALL' ),
        "cannot search folder [$name1]" ) // return 0;
    my $facts1 = @$uids1 ? checked( $run, 1, message_facts( $run->{imap1}, $uids1 ), "cannot fetch flags of [$name1]" ) : {};
    return 0 unless $facts1;

    my $folder2 = open_destination( $run, $name2 ) // return 0;
    my $known   = known_messages( $run, $pair, $state1, $uids1, $facts1, $folder2 ) // return 0;

    my $copied_before = $run->{copied_now}{$name1} //= {};
    my %tally = ( identified => scalar @$uids1, skipped => 0, missing => 0, crossduplicates => 0 );
    my %seen1;
    my @plan;
    for my $uid1 (@$uids1) {
        my $id = $known->{ids1}{$uid1};
        if ( $known->{present}->( $uid1, $id, \%seen1 ) ) {
            $tally{skipped}++ unless $copied_before->{$uid1};
            $run->processed;
            next;
        }
        # Refused earlier in this run; the next run tries it again.
        if ( $run->{unreadable}{$name1}{$uid1} ) {
            $tally{missing}++;
            $run->processed;
            next;
        }
        if ( $settings->{skip_crossduplicates} && defined $id && is_crossduplicate( $run, $id, $name2 ) ) {
            $tally{crossduplicates}++;
            $run->processed;
            next;
        }
        my $copy = { name1 => $name1, uid => $uid1, size => $facts1->{$uid1}{size}, name2 => $name2 };
        if ( $settings->{identity} eq 'header' && !defined $id ) {
            # Without an id it could not be recognised next time and would be copied again.
            push @plan, { line => "WARN msg $name1/$uid1 {$copy->{size}} has no Message-Id and is not copied without --addheader" };
            $tally{missing}++;
            $run->processed;
            next;
        }
        if ( $settings->{dry} ) {
            push @plan, { line => dry_copy_line($copy) };
            $tally{missing}++;
            $run->processed;
            next;
        }
        push @plan, {
            uid    => $uid1,
            size   => $copy->{size},
            flags  => $facts1->{$uid1}{flags},
            date   => $facts1->{$uid1}{date},
            id     => $id,
            add_id => $run->{added_ids}{$name1}{$uid1},
        };
    }
    copy_planned( $run, $pair, \@plan, copy_handlers( $run, $pair, $known, \%tally, $folder2 ) );
    $run->{cross_ids}{$_} //= $name2 for keys %{ $known->{ids2} };
    $run->add_tally( \%tally );
    return 1;
}

# What happens to each planned copy: the UID cache takes a pending line before
# the APPEND and the confirmed pair after it; the tallies and the copied line
# follow host2's answer.
sub copy_handlers {
    my ( $run, $pair, $known, $tally, $folder2 ) = @_;
    my $cache = $known->{cache};
    my $floor = 0;
    for ( @{ $folder2->{uids} } ) { $floor = $_ if $_ > $floor }
    my $cache_error = sub {
        my ($error) = @_;
        $run->error("ERR UID cache: $error") if $error;
    };
    return {
        pending => sub {
            my ($copy) = @_;
            $cache_error->( $cache->record_pending( $copy->{uid}, $floor ) ) if $cache;
        },
        confirmed => sub {
            my ( $copy, $uid2 ) = @_;
            return if $uid2 eq '';
            $floor = $uid2 if $uid2 > $floor;
            $cache_error->( $cache->record( $copy->{uid}, $uid2 ) ) if $cache;
        },
        copied => sub {
            my ( $copy, $uid2, $size ) = @_;
            $run->{copied_now}{ $pair->{name1} }{ $copy->{uid} } = 1;
            $known->{ids2}{ $copy->{id} }++ if defined $copy->{id};
            $run->copied( {
                name1 => $pair->{name1},
                uid   => $copy->{uid},
                size  => $size,
                name2 => $pair->{name2},
                uid2  => $uid2 eq '' ? '?' : $uid2,
            } );
        },
        failed     => sub { $tally->{missing}++ },
        unreadable => sub { $run->{unreadable}{ $pair->{name1} }{ $_[0]{uid} } = 1 },
    };
}

# Returns { exists, uids } of the destination folder, created when missing.
sub open_destination {
    my ( $run, $name2 ) = @_;
    my $exists = ensure_destination_folder( $run, $name2 ) // return undef;
    unless ($exists) {
        $run->say("Host2: folder [$name2] has 0 messages in total (mentioned by SELECT)");
        return { uidvalidity => 0, uids => [] };
    }
    # The SUBSCRIBE after a CREATE may have lost the connection unnoticed.
    lost( $run, 2 );
    my $state2 = checked( $run, 2, open_folder( $run->{imap2}, $name2, 0 ), "cannot select folder [$name2]" )
        // return undef;
    $run->say("Host2: folder [$name2] has $state2->{exists} messages in total (mentioned by SELECT)");
    my $uids2 = checked( $run, 2, uid_search( $run->{imap2}, 'ALL' ), "cannot search folder [$name2]" ) // return undef;
    return { uidvalidity => $state2->{uidvalidity}, uids => $uids2 };
}

# Creates a missing host2 folder (not in --dry mode). Returns 1 when the
# folder exists afterwards, 0 when it does not (dry), undef on failure.
sub ensure_destination_folder {
    my ( $run, $name2 ) = @_;
    return 1 if $run->{folders2}{$name2};
    return 0 if $run->{settings}{dry};
    lost( $run, 2 );
    $run->say("Creating folder [$name2] on host2");
    checked( $run, 2, create_folder( $run->{imap2}, $name2 ), "cannot create folder [$name2]" ) // return undef;
    $run->say("Created folder [$name2] on host2");
    $run->{folders2}{$name2} = 1;
    return 1;
}

# How the messages already on host2 are recognised: through the UID cache,
# or through Message-Id with --useheader.
sub known_messages {
    my ( $run, $pair, $state1, $uids1, $facts1, $folder2 ) = @_;
    my $settings = $run->{settings};
    my %known    = ( ids1 => {}, ids2 => {} );
    if ( $settings->{identity} eq 'header' || $settings->{skip_crossduplicates} ) {
        my $ids = read_identities( $run, $pair, $uids1, $folder2 ) // return undef;
        %known = %$ids;
    }
    if ( $settings->{identity} eq 'header' ) {
        my $count2 = $known{ids2};
        $known{present} = sub {
            my ( $uid1, $id, $seen1 ) = @_;
            return defined $id && already_on_host2( $id, $seen1, $count2 );
        };
        return \%known;
    }
    my @key = ( @{ $settings->{host1} }{qw(host user)}, @{ $settings->{host2} }{qw(host user)},
        $pair->{name1}, $pair->{name2}, $state1->{uidvalidity}, $folder2->{uidvalidity} );
    my ( $cache, $error ) = Quillbox::Imapsync::UidCache->open_cache( $settings->{tmpdir}, \@key );
    unless ($cache) {
        $run->error("ERR UID cache: $error");
        return undef;
    }
    if ( $cache->is_new && @$uids1 && @{ $folder2->{uids} } ) {
        recognise_copies( $run, $pair, $cache, $uids1, $folder2 ) // return undef;
    }
    recover_unconfirmed( $run, $cache, $facts1, $folder2 ) // return undef;
    my $present = $cache->present( $folder2->{uids} );
    $known{cache}   = $cache;
    $known{present} = sub { return exists $present->{ $_[0] } };
    return \%known;
}

# No cache for this pair (a new machine, a cleared data folder) while host2's
# folder holds messages: those copied before are found as imapsync finds
# them without --useuid, by their headers and sizes, and start the cache,
# so that nothing is copied twice and the next run needs no headers.
# Returns 1, or undef after an error line.
sub recognise_copies {
    my ( $run, $pair, $cache, $uids1, $folder2 ) = @_;
    my %marks;
    for my $n ( 1, 2 ) {
        my ( $name, $uids ) = $n == 1 ? ( $pair->{name1}, $uids1 ) : ( $pair->{name2}, $folder2->{uids} );
        $run->say( parsing_headers_line( $n, $name ) );
        $marks{$n} = message_marks( $run, $n, $name, $uids ) // return undef;
    }
    my $error = $cache->start_with( matched_copies( $uids1, $marks{1}, $marks{2} ) );
    return 1 unless $error;
    $run->error("ERR UID cache: $error");
    return undef;
}

# { uid => { size, id, digest } }: the Message-Id where there is one, else a
# digest of the whole header.
sub message_marks {
    my ( $run, $n, $name, $uids ) = @_;
    my $imap  = $run->{"imap$n"};
    my $marks = checked( $run, $n, identity_facts( $imap, $uids ), "cannot read headers of [$name]" ) // return undef;
    my @without_id = grep { $marks->{$_} && !defined $marks->{$_}{id} } @$uids;
    return $marks unless @without_id;
    my $digests = checked( $run, $n, header_digests( $imap, \@without_id ), "cannot read headers of [$name]" )
        // return undef;
    $marks->{$_}{digest} = $digests->{$_} for keys %$digests;
    return $marks;
}

# APPENDs sent in an earlier attempt whose answer never came (a kill, a lost
# connection) may have reached host2: such a message is found among the
# host2 messages above the floor its pending line gives that no cache line
# names, by size, internal date and Message-Id, and recorded as copied.
# Returns 1, or undef after an error line.
sub recover_unconfirmed {
    my ( $run, $cache, $facts1, $folder2 ) = @_;
    my $unconfirmed = $cache->unconfirmed;
    my @uids1 = grep { $facts1->{$_} } sort { $a <=> $b } keys %$unconfirmed;
    return 1 unless @uids1 && @{ $folder2->{uids} };
    my $floor = ( sort { $a <=> $b } map { $unconfirmed->{$_} } @uids1 )[0];
    my %named = map { $_ => 1 } values %{ $cache->{map} };
    my @candidates = grep { $_ > $floor && !$named{$_} } @{ $folder2->{uids} };
    return 1 unless @candidates;
    my $facts2 = checked( $run, 2, identity_facts( $run->{imap2}, \@candidates ), 'cannot fetch sizes on host2' )
        // return undef;
    my $ids1 = checked( $run, 1, message_ids( $run->{imap1}, \@uids1 ), 'cannot read headers on host1' ) // return undef;
    my %by_key;
    for my $uid2 ( sort { $a <=> $b } keys %$facts2 ) {
        push @{ $by_key{ recovery_key( $facts2->{$uid2}, $facts2->{$uid2}{id} ) } }, $uid2;
    }
    for my $uid1 (@uids1) {
        my $found = $by_key{ recovery_key( $facts1->{$uid1}, $ids1->{$uid1} ) } or next;
        my $uid2 = shift @$found // next;
        my $error = $cache->record( $uid1, $uid2 );
        $run->error("ERR UID cache: $error") if $error;
    }
    return 1;
}

sub recovery_key {
    my ( $facts, $id ) = @_;
    return join "\0", $facts->{size}, epoch_of( $facts->{date} ), $id // '';
}

# INTERNALDATE ("17-Jul-1996 02:44:25 -0700") as seconds, so that a zone
# written differently still compares equal.
sub epoch_of {
    my ($date) = @_;
    my %month = ( jan => 0, feb => 1, mar => 2, apr => 3, may => 4, jun => 5, jul => 6, aug => 7, sep => 8, oct => 9, nov => 10, dec => 11 );
    return $date // '' unless defined $date
        && $date =~ /^\s*(\d{1,2})-(\w{3})-(\d{4}) (\d\d):(\d\d):(\d\d) ([+-])(\d\d)(\d\d)$/ && exists $month{ lc $2 };
    my $epoch = timegm( $6, $5, $4, $1, $month{ lc $2 }, $3 );
    my $offset = ( $8 * 60 + $9 ) * 60;
    return $7 eq '+' ? $epoch - $offset : $epoch + $offset;
}

# Message-Ids of both sides: ids1 { uid => id } (made up where missing and
# --addheader is on), ids2 { id => count }.
sub read_identities {
    my ( $run, $pair, $uids1, $folder2 ) = @_;
    my ( $name1, $name2 ) = @$pair{qw(name1 name2)};
    my $header_mode = $run->{settings}{identity} eq 'header';
    $run->say( parsing_headers_line( 1, $name1 ) ) if $header_mode;
    my $ids1 = checked( $run, 1, message_ids( $run->{imap1}, $uids1 ), "cannot read headers of [$name1]" )
        // return undef;
    if ( $header_mode && $run->{settings}{add_header} ) {
        for my $uid1 ( grep { !exists $ids1->{$_} } @$uids1 ) {
            my $header = checked( $run, 1, header_bytes( $run->{imap1}, $uid1 ), "cannot read header of [$name1]" )
                // return undef;
            $ids1->{$uid1} = made_up_message_id( $uid1, $header );
            $run->{added_ids}{$name1}{$uid1} = 1;
        }
    }
    $run->say( parsing_headers_line( 2, $name2 ) ) if $header_mode;
    my $by_uid2 = checked( $run, 2, message_ids( $run->{imap2}, $folder2->{uids} ), "cannot read headers of [$name2]" )
        // return undef;
    my %ids2;
    $ids2{$_}++ for values %$by_uid2;
    return { ids1 => $ids1, ids2 => \%ids2 };
}

sub is_crossduplicate {
    my ( $run, $id, $name2 ) = @_;
    my $folder = $run->{cross_ids}{$id};
    return defined $folder && $folder ne $name2;
}

# Passes a result through; on failure reports it (or dies when the connection
# is gone) and returns undef.
sub checked {
    my ( $run, $n, $result, $what ) = @_;
    return $result if defined $result;
    lost( $run, $n );
    $run->error( "ERR Host$n: $what: " . server_text( $run->{"imap$n"} ) );
    return undef;
}

sub lost {
    my ( $run, $n ) = @_;
    my $imap = $run->{"imap$n"};
    # Mail::IMAPClient complains on stderr when used unconnected: stop here instead.
    die Quillbox::Imapsync::Lost->new( $n, server_text($imap) ) unless $imap->IsConnected;
    return;
}

package Quillbox::Imapsync::Lost;

# A connection that failed. %details: line, the error line that says more
# than the usual one; uid, a message refused on the way, not tried again in
# this run.
sub new {
    my ( $class, $side, $reason, %details ) = @_;
    return bless { %details, side => $side, reason => $reason }, $class;
}

1;
