package Quillbox::Imapsync::Options;

# The command line: exactly the options the desktop application passes, in
# imapsync's spelling. Anything else is refused before a connection is made.

use strict;
use warnings;
use Getopt::Long ();

our @EXPORT_OK = qw(parse_options);
use Exporter 'import';

my @OPTION_SPECS = (
    'host1=s',            'host2=s',
    'port1=s',            'port2=s',
    'user1=s',            'user2=s',
    'ssl1',               'ssl2',
    'tls1',               'tls2',
    'sslargs1=s@',        'sslargs2=s@',
    'oauthaccesstoken1=s', 'oauthaccesstoken2=s',
    'authmech1=s',        'authmech2=s',
    'timeout1=s',         'timeout2=s',
    'folder=s@',          'exclude=s@',
    'subfolder2=s',       'automap',
    'f1f2=s@',            'search=s',
    'maxbytespersecond=s', 'maxmessagespersecond=s',
    'dry',                'justfoldersizes',
    'justfolders',        'skipcrossduplicates',
    'nofoldersizes',      'nofoldersizesatend',
    'useheader=s@',       'skipsize',
    'addheader',          'syncduplicates',
    'useuid',             'nolog',
    'tmpdir=s',
);

# Options of the real tool that must never run here, with the reason shown.
my @REFUSED_OPTIONS = (
    [ qr/^(?:delete|expunge|uidexpunge)/, 'it would delete mail' ],
    [ qr/^(?:move1|flagsdel1|flagsadd1|nostrict_strip_source|syncflagsback|reverse)$/,
        'it would modify the source mailbox' ],
    [ qr/^(?:regexmess|pipemess)$/, 'it would rewrite messages' ],
    [ qr/^(?:password|passfile)[12]$/,
        'passwords are read from IMAPSYNC_PASSWORD1 and IMAPSYNC_PASSWORD2 only' ],
    [ qr/^debugimap/, 'it would print the IMAP exchange, logins included' ],
);

# The IO::Socket::SSL settings the application sets; other keys could turn a
# string into code (callbacks) or weaken the checks, so they are refused.
my %ALLOWED_SSL_KEYS = map { $_ => 1 } qw(SSL_verify_mode SSL_verifycn_name SSL_hostname SSL_ca_file);

my $MAX_PORT = 65535;

# Returns (settings, undef) or (undef, error text); the text is an "ERR" line.
sub parse_options {
    my @argv = @_;
    my ( $raw, $error ) = read_command_line( \@argv );
    return ( undef, $error ) if $error;
    return build_settings($raw);
}

sub read_command_line {
    my ($argv) = @_;
    my %raw;
    my @complaints;
    my $parser = Getopt::Long::Parser->new(
        config => [qw(no_auto_abbrev no_ignore_case no_bundling no_getopt_compat)] );
    {
        local $SIG{__WARN__} = sub { push @complaints, $_[0] };
        $parser->getoptionsfromarray( $argv, \%raw, @OPTION_SPECS );
    }
    return ( undef, complaint_text( $complaints[0] ) ) if @complaints;
    return ( undef, 'ERR Unknown option: a stray argument without an option name' ) if @$argv;
    return ( \%raw, undef );
}

# Getopt::Long names only the option in its complaints, never a value.
sub complaint_text {
    my ($complaint) = @_;
    chomp $complaint;
    if ( $complaint =~ /^Unknown option: (\S+)/ ) {
        my $name = $1;
        for my $refusal (@REFUSED_OPTIONS) {
            my ( $pattern, $reason ) = @$refusal;
            return "ERR Refused option --$name: $reason" if $name =~ $pattern;
        }
        return "ERR Unknown option --$name";
    }
    return "ERR Unknown option usage: $complaint";
}

sub build_settings {
    my ($raw) = @_;
    my $error = first_control_character($raw);
    return ( undef, $error ) if $error;

    my %settings;
    for my $n ( 1, 2 ) {
        my ( $side, $side_error ) = side_settings( $raw, $n );
        return ( undef, $side_error ) if $side_error;
        $settings{"host$n"} = $side;
    }
    my ( $selection, $selection_error ) = selection_settings($raw);
    return ( undef, $selection_error ) if $selection_error;
    my ( $mode, $mode_error ) = mode_settings($raw);
    return ( undef, $mode_error ) if $mode_error;
    return ( { %settings, %$selection, %$mode }, undef );
}

# Values end up inside IMAP commands; CR or LF there would start a new command.
sub first_control_character {
    my ($raw) = @_;
    for my $name ( sort keys %$raw ) {
        my $value  = $raw->{$name};
        my @values = ref $value eq 'ARRAY' ? @$value : ($value);
        return "ERR Option --$name holds a control character"
            if grep { /[\x00-\x1f\x7f]/ } @values;
    }
    return undef;
}

sub side_settings {
    my ( $raw, $n ) = @_;
    for my $required ( "host$n", "user$n" ) {
        return ( undef, "ERR Missing option --$required" ) unless defined $raw->{$required};
    }
    my %side = (
        number  => $n,
        host    => $raw->{"host$n"},
        user    => $raw->{"user$n"},
        ssl     => $raw->{"ssl$n"} ? 1 : 0,
        tls     => $raw->{"tls$n"} ? 1 : 0,
        timeout => 120,
    );
    return ( undef, "ERR Options --ssl$n and --tls$n exclude each other" ) if $side{ssl} && $side{tls};

    my $port = $raw->{"port$n"} // ( $side{ssl} ? 993 : 143 );
    return ( undef, "ERR Option --port$n needs a port number" )
        unless $port =~ /^[0-9]{1,5}$/ && $port >= 1 && $port <= $MAX_PORT;
    $side{port} = 0 + $port;

    if ( defined( my $timeout = $raw->{"timeout$n"} ) ) {
        return ( undef, "ERR Option --timeout$n needs a whole number of seconds" )
            unless $timeout =~ /^[0-9]{1,6}$/ && $timeout > 0;
        $side{timeout} = 0 + $timeout;
    }

    my ( $ssl_args, $ssl_error ) = ssl_arguments( $raw->{"sslargs$n"} // [], $n );
    return ( undef, $ssl_error ) if $ssl_error;
    $side{ssl_args} = $ssl_args;

    my ( $auth, $auth_error ) = authentication( $raw, $n );
    return ( undef, $auth_error ) if $auth_error;
    return ( { %side, %$auth }, undef );
}

sub ssl_arguments {
    my ( $pairs, $n ) = @_;
    my %args;
    for my $pair (@$pairs) {
        my ( $key, $value ) = split /=/, $pair, 2;
        return ( undef, "ERR Option --sslargs$n needs KEY=VALUE" ) unless defined $value;
        return ( undef, "ERR Option --sslargs$n does not support $key" ) unless $ALLOWED_SSL_KEYS{$key};
        $args{$key} = $value;
    }
    return ( \%args, undef );
}

sub authentication {
    my ( $raw, $n ) = @_;
    my $mechanism  = $raw->{"authmech$n"};
    my $token_file = $raw->{"oauthaccesstoken$n"};
    if ( defined $mechanism && $mechanism ne 'XOAUTH2' ) {
        return ( undef, "ERR Option --authmech$n supports XOAUTH2 only" );
    }
    if ( defined $mechanism && !defined $token_file ) {
        return ( undef, "ERR Option --authmech$n XOAUTH2 needs --oauthaccesstoken$n" );
    }
    return ( { mechanism => 'XOAUTH2', token_file => $token_file }, undef ) if defined $token_file;
    return ( { mechanism => 'LOGIN' }, undef );
}

sub selection_settings {
    my ($raw) = @_;
    my %selection = (
        folders    => [ unique( @{ $raw->{folder} // [] } ) ],
        subfolder2 => $raw->{subfolder2},
        automap    => $raw->{automap} ? 1 : 0,
        search     => $raw->{search},
    );
    my @excludes;
    for my $text ( @{ $raw->{exclude} // [] } ) {
        # Patterns are compiled without "use re 'eval'", so code blocks are refused.
        my $pattern = eval { qr/$text/ };
        return ( undef, "ERR Option --exclude holds an invalid regular expression: $text" ) unless $pattern;
        push @excludes, $pattern;
    }
    $selection{excludes} = \@excludes;

    my %f1f2;
    for my $pair ( @{ $raw->{f1f2} // [] } ) {
        my ( $from, $to ) = split /=/, $pair, 2;
        return ( undef, 'ERR Option --f1f2 needs FOLDER1=FOLDER2' )
            unless defined $to && length $from && length $to;
        $f1f2{$from} = $to;
    }
    $selection{f1f2} = \%f1f2;
    return ( \%selection, undef );
}

sub mode_settings {
    my ($raw) = @_;
    my %mode = (
        dry                 => $raw->{dry} ? 1 : 0,
        just_folder_sizes   => $raw->{justfoldersizes} ? 1 : 0,
        just_folders        => $raw->{justfolders} ? 1 : 0,
        skip_crossduplicates => $raw->{skipcrossduplicates} ? 1 : 0,
        sizes_at_start      => $raw->{nofoldersizes} ? 0 : 1,
        sizes_at_end        => $raw->{nofoldersizesatend} ? 0 : 1,
        add_header          => $raw->{addheader} ? 1 : 0,
        sync_duplicates     => $raw->{syncduplicates} ? 1 : 0,
        tmpdir              => $raw->{tmpdir},
    );
    for my $rate (qw(maxbytespersecond maxmessagespersecond)) {
        my $value = $raw->{$rate} // 0;
        return ( undef, "ERR Option --$rate needs a whole number" ) unless $value =~ /^[0-9]{1,20}$/;
        $mode{$rate} = 0 + $value;
    }
    my @headers = @{ $raw->{useheader} // [] };
    return ( undef, 'ERR Options --useuid and --useheader exclude each other' ) if $raw->{useuid} && @headers;
    return ( undef, 'ERR Option --useheader supports Message-Id only' ) if grep { lc ne 'message-id' } @headers;
    $mode{identity} = @headers ? 'header' : 'uid';
    return ( undef, 'ERR Missing option --tmpdir' ) unless defined $mode{tmpdir} && length $mode{tmpdir};
    return ( \%mode, undef );
}

sub unique {
    my %seen;
    return grep { !$seen{$_}++ } @_;
}

1;
