// @ts-check
// Sign-in problems recognised in server answers (lower-cased); the first
// kind with a matching pattern wins.

/** Kinds in the order they are tested, each with its patterns. */
export const SIGN_IN_KINDS = [
  {
    kind: 'appPasswordRequired',
    patterns: [
      'application-specific password',
      'application specific password',
      'app password required',
      'please log in via your web browser',
      'web login required',
    ],
  },
  { kind: 'imapDisabled', patterns: ['not enabled for imap', 'imap access is disabled', 'imap is disabled', 'imap access disabled'] },
  { kind: 'oauthRequired', patterns: ['modern auth', 'basic authentication is disabled', 'basic auth is disabled'] },
  { kind: 'adminPolicy', patterns: ['[contactadmin]', 'contact your administrator', 'approval required', 'admin approval'] },
  {
    kind: 'locked',
    patterns: [
      '[unavailable]',
      'too many login',
      'too many failed',
      'too many attempts',
      'too many simultaneous',
      'too many connections',
      'throttl',
      'account is locked',
      'temporarily blocked',
      'temporarily unavailable',
    ],
  },
  {
    kind: 'tls',
    patterns: [
      'tls handshake failed',
      'starttls upgrade failed',
      'tls init failed',
      'certificate',
      'unsupported or unrecognized ssl',
      'ssl routines',
      'wrong version number',
    ],
  },
  {
    kind: 'unreachable',
    patterns: [
      'connection refused',
      'connection timed out',
      'failed to read imap greeting',
      'could not connect',
      'server disconnected',
      'nodename nor servname',
      'name or service not known',
      'no such host',
      'network is unreachable',
      'dns',
    ],
  },
  {
    kind: 'authFailed',
    patterns: [
      'authenticationfailed',
      'authentication failed',
      'authentication failure',
      'invalid credentials',
      'login failed',
      'incorrect username or password',
      'no login',
      'authenticate failed',
      '[auth]',
      'bad credentials',
    ],
  },
];

/** Kinds for which a provider's own explanation is shown. */
export const PROVIDER_SPECIFIC_KINDS = ['authFailed', 'appPasswordRequired', 'imapDisabled'];

/**
 * @param {string} lowered the error text in lower case
 * @returns {string | null} the kind, or null when it is no sign-in problem
 */
export function signInKind(lowered) {
  return SIGN_IN_KINDS.find(({ patterns }) => patterns.some((pattern) => lowered.includes(pattern)))?.kind ?? null;
}
