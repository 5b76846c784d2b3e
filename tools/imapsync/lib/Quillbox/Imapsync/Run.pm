package Quillbox::Imapsync::Run;

# One run from the command line to the closing statistics: connect both sides,
# plan the folders, then sizes only, folders only, or the copy itself.

use strict;
use warnings;
use Exporter 'import';
use IO::Handle;
use POSIX ();
use Time::HiRes qw(time);
use Quillbox::Imapsync::Options qw(parse_options);
use Quillbox::Imapsync::Connection qw(open_side without_credentials);
use Quillbox::Imapsync::Mailbox qw(folder_listing personal_namespace open_folder uid_search message_facts);
use Quillbox::Imapsync::FolderPlan qw(wanted_folders destination_name);
use Quillbox::Imapsync::FolderSync qw(sync_folder ensure_destination_folder checked);
use Quillbox::Imapsync::Pacer;
use Quillbox::Imapsync::Report qw(
    transfer_started_line host_line folder_line copied_line eta_text size_block_lines
    closing_lines errors_line exit_line exit_status
);

our @EXPORT_OK = qw(main);

my $RECONNECT_ATTEMPTS = 3;
my $RECONNECT_PAUSE    = 1;

# Returns the exit status.
sub main {
    my @argv = @_;
    STDOUT->autoflush(1);
    STDERR->autoflush(1);
    # A server that goes away must give an error line, not end the tool; the
    # output going away ends it (see say).
    local $SIG{PIPE} = 'IGNORE';
    my $run = bless {
        started   => time,
        errors    => 0,
        processed => 0,
        selected  => 0,
        tally     => { map { $_ => 0 } qw(identified skipped missing crossduplicates transferred bytes folders_synced folders_total) },
    }, __PACKAGE__;
    $run->say( transfer_started_line( $run->{started} ) );
    my $status = eval { $run->run_all(@argv) };
    return $status if defined $status;
    # Whatever went wrong, the application still gets an ERR line and the closing lines.
    my $failure = $@;
    if ( ref $failure eq 'Quillbox::Imapsync::Lost' ) {
        $run->error("ERR Host$failure->{side}: connection lost: $failure->{reason}");
        return $run->finish('connection');
    }
    $failure =~ s/\s+\z//;
    $run->error( 'ERR internal error: ' . without_credentials($failure) );
    return $run->finish('software');
}

sub run_all {
    my ( $run, @argv ) = @_;
    my ( $settings, $error ) = parse_options(@argv);
    if ($error) {
        $run->error($error);
        return $run->finish('usage');
    }
    $run->{settings} = $settings;
    $run->{pacer}    = Quillbox::Imapsync::Pacer->new(
        max_bytes    => $settings->{maxbytespersecond},
        max_messages => $settings->{maxmessagespersecond},
    );
    for my $n ( 1, 2 ) {
        $run->say( host_line( $settings->{"host$n"} ) );
    }
    for my $n ( 1, 2 ) {
        my $failure = $run->connect_side($n);
        return $run->finish( $failure->{exit} ) if $failure;
    }
    my $pairs = $run->plan_folders // return $run->finish;
    return $run->report_sizes($pairs) if $settings->{just_folder_sizes};
    return $run->create_folders($pairs) if $settings->{just_folders};
    $run->report_sizes_at_start($pairs) if $settings->{sizes_at_start};
    $run->copy_folders($pairs);
    $run->{verdict} = 1;
    return $run->finish;
}

sub connect_side {
    my ( $run, $n ) = @_;
    my $side = $run->{settings}{"host$n"};
    my ( $imap, $failure ) = open_side($side);
    if ($failure) {
        $run->error( $failure->{line} );
        return $failure;
    }
    $run->say("Host$n: success login on [$side->{host}] with user [$side->{user}] auth [$side->{mechanism}]");
    $run->{"imap$n"} = $imap;
    return undef;
}

# [{ index, count, name1, name2 }] in the order of the run.
sub plan_folders {
    my ($run) = @_;
    my %host;
    for my $n ( 1, 2 ) {
        my $imap = $run->{"imap$n"};
        my $listing = checked( $run, $n, folder_listing($imap), 'cannot list folders' ) // return undef;
        $host{$n} = { listing => $listing, namespace => personal_namespace($imap) };
        $run->say( sprintf 'Host%d: found %d folders.', $n, scalar @$listing );
    }
    $run->{folders2} = { map { $_->{name} => 1 } @{ $host{2}{listing} } };
    my ( $wanted, $missing ) = wanted_folders( $host{1}{listing}, $run->{settings} );
    $run->error("ERR Host1: folder [$_] does not exist or cannot be selected") for @$missing;
    my $count = @$wanted;
    $run->{tally}{folders_total} = $count;
    my $index = 0;
    return [ map { {
        index => ++$index,
        count => $count,
        name1 => $_,
        name2 => destination_name( $_, $host{1}, $host{2}, $run->{settings} ),
    } } @$wanted ];
}

sub copy_folders {
    my ( $run, $pairs ) = @_;
    $run->{selected} = $run->count_selected($pairs);
    for my $pair (@$pairs) {
        my $reconnects = 0;
        while (1) {
            my $synced = eval { sync_folder( $run, $pair ) };
            my $lost   = $@;
            unless ($lost) {
                $run->{tally}{folders_synced}++ if $synced;
                last;
            }
            die $lost unless ref $lost eq 'Quillbox::Imapsync::Lost';
            $run->error( $lost->{line} // "ERR Host$lost->{side}: connection lost in folder [$pair->{name1}]: $lost->{reason}" );
            # A message refused on the way is progress: it is not met again.
            $reconnects++ unless defined $lost->{uid};
            next if $reconnects <= $RECONNECT_ATTEMPTS && $run->reconnect_both( $lost->{side} );
            $run->give_up_folder($pair);
            last;
        }
    }
    return;
}

# The failed side, and the other one when it was dropped to end what was
# under way on it.
sub reconnect_both {
    my ( $run, $failed ) = @_;
    for my $n ( $failed, 3 - $failed ) {
        next if $run->{"imap$n"}->IsConnected;
        return 0 unless $run->reconnect($n);
    }
    return 1;
}

sub reconnect {
    my ( $run, $n ) = @_;
    for my $attempt ( 1 .. $RECONNECT_ATTEMPTS ) {
        sleep $RECONNECT_PAUSE if $attempt > 1;
        $run->say("Host$n: reconnecting");
        return 1 unless $run->connect_side($n);
    }
    return 0;
}

# A folder left half done still counts: what was not copied is missing.
sub give_up_folder {
    my ( $run, $pair ) = @_;
    my $selected = $run->{selected_in}{ $pair->{name1} } // 0;
    my $copied   = keys %{ $run->{copied_now}{ $pair->{name1} } // {} };
    $run->add_tally( { identified => $selected, missing => $selected > $copied ? $selected - $copied : 0 } );
    return;
}

# The ETA's total: messages selected on host1 over all wanted folders; the
# per-folder counts serve folders given up after a lost connection.
sub count_selected {
    my ( $run, $pairs ) = @_;
    my $total = 0;
    my $imap  = $run->{imap1};
    for my $pair (@$pairs) {
        last unless $imap->IsConnected;
        open_folder( $imap, $pair->{name1}, 1 ) or next;
        my $uids = uid_search( $imap, $run->{settings}{search} // 'ALL' ) or next;
        $run->{selected_in}{ $pair->{name1} } = @$uids;
        $total += @$uids;
    }
    return $total;
}

sub create_folders {
    my ( $run, $pairs ) = @_;
    for my $pair (@$pairs) {
        my $exists = eval { ensure_destination_folder( $run, $pair->{name2} ) };
        $run->error("ERR Host2: connection lost: $@->{reason}") if ref $@;
        $run->{tally}{folders_synced}++ if $exists;
    }
    return $run->finish;
}

sub report_sizes {
    my ( $run, $pairs ) = @_;
    $run->report_sizes_at_start($pairs);
    $run->say('Exiting because of --justfoldersizes');
    return $run->finish;
}

sub report_sizes_at_start {
    my ( $run, $pairs ) = @_;
    my $imap = $run->{imap1};
    my @folders;
    for my $pair (@$pairs) {
        last unless $imap->IsConnected;
        my $name = $pair->{name1};
        my %size = ( name => $name, size => 0, messages => 0, biggest => 0 );
        my $facts = eval {
            checked( $run, 1, open_folder( $imap, $name, 1 ), "cannot examine folder [$name]" ) or return undef;
            my $uids = checked( $run, 1, uid_search( $imap, $run->{settings}{search} // 'ALL' ), "cannot search folder [$name]" )
                // return undef;
            return @$uids ? checked( $run, 1, message_facts( $imap, $uids ), "cannot fetch sizes of [$name]" ) : {};
        };
        $run->error("ERR Host1: connection lost: $@->{reason}") if ref $@;
        for my $fact ( values %{ $facts // {} } ) {
            $size{messages}++;
            $size{size} += $fact->{size};
            $size{biggest} = $fact->{size} if $fact->{size} > $size{biggest};
        }
        push @folders, \%size;
    }
    $run->say($_) for size_block_lines( \@folders );
    return;
}

# --- called while copying ---------------------------------------------------

# Nobody reads a line that cannot be written: the application is gone (or
# no longer wants the output), so the tool ends as a filter does, by SIGPIPE.
sub say {
    my ( $run, $line ) = @_;
    return if print STDOUT $line, "\n";
    $SIG{PIPE} = 'DEFAULT';
    kill 'PIPE', $$;
    POSIX::_exit(141);
}

sub error {
    my ( $run, $line ) = @_;
    $run->{errors}++;
    $run->say($line);
    return;
}

sub processed {
    my ($run) = @_;
    $run->{processed}++;
    return;
}

sub add_tally {
    my ( $run, $folder ) = @_;
    $run->{tally}{$_} += $folder->{$_} for keys %$folder;
    return;
}

sub copied {
    my ( $run, $copy ) = @_;
    my $pacer = $run->{pacer};
    $pacer->count( $copy->{size} );
    $run->{tally}{transferred}++;
    $run->{tally}{bytes} += $copy->{size};
    $run->processed;
    $run->say( copied_line( $copy, {
        rate             => $pacer->messages_per_second,
        bytes_per_second => $pacer->bytes_per_second,
        bytes_copied     => $run->{tally}{bytes},
        eta              => $run->eta,
    } ) );
    return;
}

sub eta {
    my ($run) = @_;
    my $total = $run->{selected};
    return '' unless $total;
    my $left = $total - $run->{processed};
    $left = 0 if $left < 0;
    my $seconds = $left / ( $run->{processed} / $run->{pacer}->elapsed );
    return eta_text( time + $seconds, $seconds, $left, $total );
}

# --- the end ----------------------------------------------------------------

sub finish {
    my ( $run, $exit_kind ) = @_;
    $exit_kind //= $run->{errors} ? 'with_errors' : 'ok';
    my $tally = $run->{tally};
    $run->say($_) for closing_lines( {
        %$tally,
        started          => $run->{started},
        ended            => time,
        identified_known => $run->{verdict},
    } );
    $run->say( errors_line( $run->{errors} ) );
    $run->say( exit_line( $exit_kind, $run->{errors}, $$ ) );
    for my $n ( 1, 2 ) {
        my $imap = $run->{"imap$n"} or next;
        $imap->logout if $imap->IsConnected;
    }
    return exit_status($exit_kind);
}

1;
