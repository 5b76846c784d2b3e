package Quillbox::Imapsync::Report;

# The lines this tool prints. The desktop application reads its progress from
# them, so the wording and spacing follow imapsync 2.229's own printf formats;
# each function returns one line (or a list of lines) without its newline.

use strict;
use warnings;
use POSIX qw(strftime);
use Encode ();
use MIME::Base64 qw(decode_base64);
use Exporter 'import';

our @EXPORT_OK = qw(
    human_bytes date_text transfer_started_line host_line login_failure_line
    folder_line folder_count_line parsing_headers_line copied_line dry_copy_line
    eta_text size_block_lines closing_lines errors_line exit_line exit_status
);

# imapsync's exit statuses (sysexits.h and its own EXIT_* values).
my %EXIT_STATUS = (
    ok             => [ 0,   'EX_OK: successful termination' ],
    usage          => [ 64,  'EX_USAGE: command line usage error' ],
    software       => [ 70,  'EX_SOFTWARE: internal software error' ],
    cantcreate     => [ 73,  'EX_CANTCREAT: cannot create a needed file' ],
    connection     => [ 10,  'EXIT_CONNECTION_FAILURE' ],
    tls            => [ 12,  'EXIT_TLS_FAILURE' ],
    authentication => [ 16,  'EXIT_AUTHENTICATION_FAILURE' ],
    with_errors    => [ 111, 'EXIT_WITH_ERRORS' ],
);

my $MAX_ERRORS = 50;
my $KIB        = 1024;

sub exit_status {
    my ($kind) = @_;
    return $EXIT_STATUS{$kind}[0];
}

sub human_bytes {
    my ($bytes) = @_;
    my $kib = $bytes / $KIB;
    return sprintf( '%.3f KiB', $kib ) if $kib < 1000;
    my $mib = $kib / $KIB;
    return sprintf( '%.3f MiB', $mib ) if $mib < 1000;
    return sprintf( '%.3f GiB', $mib / $KIB );
}

sub date_text {
    my ($epoch) = @_;
    return strftime( '%A %d %B %Y-%m-%d %H:%M:%S %z %Z', localtime $epoch );
}

sub transfer_started_line {
    my ($epoch) = @_;
    return 'Transfer started at ' . date_text($epoch);
}

sub host_line {
    my ($side) = @_;
    return sprintf( 'Host%d: IMAP server [%s] port [%d] user [%s]', @$side{qw(number host port user)} );
}

sub login_failure_line {
    my ( $side, $server_text ) = @_;
    return sprintf( 'ERR Host%d failure: Error login on [%s] with user [%s] auth [%s]: %s',
        @$side{qw(number host user mechanism)}, $server_text );
}

sub folder_line {
    my ( $index, $count, $name1, $name2 ) = @_;
    return sprintf( 'Folder %7s %-35s -> %-35s', "$index/$count", named_both_ways($name1), named_both_ways($name2) );
}

# "[raw]", or "[raw] = [decoded]" where the IMAP name encodes other characters.
sub named_both_ways {
    my ($raw) = @_;
    my $decoded = imap_utf7_decoded($raw);
    return $decoded eq $raw ? "[$raw]" : "[$raw] = [$decoded]";
}

# Modified UTF-7 (RFC 3501 section 5.1.3) to UTF-8 bytes; a malformed
# sequence stays as it is.
sub imap_utf7_decoded {
    my ($name) = @_;
    $name =~ s{&([A-Za-z0-9+,]*)-}{
        my $base64 = $1;
        length $base64 ? ( utf16_base64_text($base64) // "&$base64-" ) : '&'
    }ge;
    return $name;
}

sub utf16_base64_text {
    my ($base64) = @_;
    ( my $standard = $base64 ) =~ tr{,}{/};
    $standard .= '=' x ( ( 4 - length($standard) % 4 ) % 4 );
    my $utf16 = decode_base64($standard);
    return undef if length($utf16) % 2;
    my $text = eval { Encode::decode( 'UTF-16BE', $utf16, Encode::FB_CROAK ) } // return undef;
    return Encode::encode( 'UTF-8', $text );
}

sub folder_count_line {
    my ( $number, $name, $messages ) = @_;
    return "Host$number: folder [$name] has $messages messages in total (mentioned by SELECT)";
}

sub parsing_headers_line {
    my ( $number, $name ) = @_;
    return "Host$number: parsing headers of folder [$name]. It can take time for huge folders. Be patient.";
}

# $copy: name1 uid size name2 uid2; $pace: rate bytes_per_second bytes_copied eta
sub copied_line {
    my ( $copy, $pace ) = @_;
    return sprintf( 'msg %s/%-19s copied to %s/%-10s %.2f msgs/s  %s/s %s copied %s',
        $copy->{name1}, "$copy->{uid} {$copy->{size}}", $copy->{name2}, $copy->{uid2},
        $pace->{rate}, human_bytes( $pace->{bytes_per_second} ),
        human_bytes( $pace->{bytes_copied} ), $pace->{eta} );
}

sub dry_copy_line {
    my ($copy) = @_;
    return sprintf( 'msg %s/%-19s copying to %s (not really since --dry mode)',
        $copy->{name1}, "$copy->{uid} {$copy->{size}}", $copy->{name2} );
}

sub eta_text {
    my ( $end_epoch, $seconds, $left, $total ) = @_;
    return sprintf( 'ETA: %s  %1.0f s  %s/%s msgs left', date_text($end_epoch), $seconds, $left, $total );
}

# $folders: list of { name, size, messages, biggest } in the order of the run.
sub size_block_lines {
    my ($folders) = @_;
    my $count = @$folders;
    my ( $messages, $bytes, $biggest ) = ( 0, 0, 0 );
    my @lines;
    for my $i ( 0 .. $#$folders ) {
        my $f = $folders->[$i];
        push @lines, sprintf( 'Host1 folder %7s %-35s Size: %9s Messages: %5s Biggest: %9s',
            ( $i + 1 ) . "/$count", "[$f->{name}]", $f->{size}, $f->{messages}, $f->{biggest} );
        $messages += $f->{messages};
        $bytes    += $f->{size};
        $biggest = $f->{biggest} if $f->{biggest} > $biggest;
    }
    push @lines,
        sprintf( 'Host1 Nb messages:          %11s messages', $messages ),
        sprintf( 'Host1 Total size:           %11s bytes (%s)', $bytes, human_bytes($bytes) ),
        sprintf( 'Host1 Biggest message:      %11s bytes (%s)', $biggest, human_bytes($biggest) );
    return @lines;
}

sub statistic_line {
    my ( $label, $value ) = @_;
    return sprintf( '%-40s: %s', $label, $value );
}

# $run: started ended folders_synced folders_total transferred skipped
# crossduplicates missing identified bytes identified_known
sub closing_lines {
    my ($run) = @_;
    my @lines = (
        statistic_line( 'Transfer started on',                    date_text( $run->{started} ) ),
        statistic_line( 'Transfer ended on',                      date_text( $run->{ended} ) ),
        statistic_line( 'Folders synced',                         "$run->{folders_synced}/$run->{folders_total} synced" ),
        statistic_line( 'Messages transferred',                   $run->{transferred} ),
        statistic_line( 'Messages skipped',                       $run->{skipped} ),
        statistic_line( 'Messages found crossduplicate on host2', $run->{crossduplicates} ),
        statistic_line( 'Messages found in host1 not in host2',   "$run->{missing} messages" ),
        statistic_line( 'Total bytes transferred', "$run->{bytes} (" . human_bytes( $run->{bytes} ) . ')' ),
    );
    push @lines, verdict_line($run) if $run->{identified_known};
    return @lines;
}

sub verdict_line {
    my ($run) = @_;
    return "The sync looks good, all $run->{identified} identified messages in host1 are on host2."
        unless $run->{missing};
    return "The sync is not finished, there are $run->{missing} among $run->{identified}"
        . ' identified messages in host1 that are not on host2.';
}

sub errors_line {
    my ($errors) = @_;
    return "Detected $errors errors";
}

sub exit_line {
    my ( $kind, $errors, $pid ) = @_;
    my ( $code, $reason ) = @{ $EXIT_STATUS{$kind} };
    return "Exiting with return value $code ($reason) $errors/$MAX_ERRORS nb_errors/max_errors PID $pid";
}

1;
