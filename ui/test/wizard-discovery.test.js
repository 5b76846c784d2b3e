import { test } from 'node:test';
import assert from 'node:assert/strict';
import { candidateDomains, chooseServer, imapServersOf, lookUpAutoconfig, registrableDomain } from '../src/shared/wizard/autoconfig.js';
import { discoverAccount } from '../src/shared/wizard/discovery.js';

/** A client configuration document with these incoming servers. */
const config = (...servers) =>
  `<?xml version="1.0"?><clientConfig version="1.1"><emailProvider id="x">${servers
    .map(
      ([type, host, port, socket]) =>
        `<incomingServer type=${type}><hostname>${host}</hostname><port>${port}</port><socketType>${socket}</socketType></incomingServer>`,
    )
    .join('')}</emailProvider></clientConfig>`;

test('mail-exchange hosts give their registrable domain', () => {
  const cases = [
    ['mx.example.co.uk', 'example.co.uk'],
    ['mx1.mail.example.com.', 'example.com'],
    ['aspmx.l.google.com', 'google.com'],
    ['mx.firm.com.tr', 'firm.com.tr'],
    ['MX.Example.ORG', 'example.org'],
  ];
  for (const [host, domain] of cases) assert.equal(registrableDomain(host), domain, host);
  assert.deepEqual(candidateDomains('Example.org', ['mx.example.org', 'mx.host.net', 'localhost']), ['example.org', 'host.net']);
});

test('an autoconfiguration answer: IMAP servers only, SSL preferred, placeholders and odd names refused', () => {
  const cases = [
    [
      'STARTTLS first, SSL second',
      config(['"imap"', 'a.example.org', 143, 'STARTTLS'], ["'imap'", 'b.example.org', 993, 'SSL']),
      { imapHost: 'b.example.org', imapPort: 993, encryption: 'SSL/TLS' },
    ],
    [
      'only STARTTLS',
      config(['"imap"', 'a.example.org', 143, 'STARTTLS']),
      { imapHost: 'a.example.org', imapPort: 143, encryption: 'STARTTLS' },
    ],
    [
      'domain placeholder',
      config(['"imap"', 'imap.%EMAILDOMAIN%', 993, 'SSL']),
      { imapHost: 'imap.mail.example.org', imapPort: 993, encryption: 'SSL/TLS' },
    ],
    ['other placeholder', config(['"imap"', '%EMAILLOCALPART%.example.org', 993, 'SSL']), null],
    ['pop3 server', config(['"pop3"', 'pop.example.org', 995, 'SSL']), null],
    ['plain socket', config(['"imap"', 'a.example.org', 143, 'plain']), null],
    ['port out of range', config(['"imap"', 'a.example.org', 70000, 'SSL']), null],
    ['not a host name', config(['"imap"', 'evil.example.org/path', 993, 'SSL']), null],
    ['a preset server', config(['"imap"', 'IMAP.GMAIL.COM', 993, 'SSL']), { presetId: 'gmail' }],
  ];
  for (const [name, xml, expected] of cases) assert.deepEqual(chooseServer(imapServersOf(xml, 'mail.example.org')), expected, name);
});

test('the directory is asked per candidate; failures go on to the next', async () => {
  const asked = [];
  const answers = {
    'example.org': () => {
      throw new Error('offline');
    },
    'host.net': () => ({ ok: false, status: 404, text: async () => '' }),
    'mail.net': () => ({ ok: true, text: async () => config(['"imap"', 'imap.mail.net', 993, 'SSL']) }),
  };
  const fetchFn = async (url) => {
    const domain = decodeURIComponent(url.split('/v1.1/')[1]);
    asked.push(url);
    return answers[domain]();
  };
  const found = await lookUpAutoconfig('example.org', ['mx.host.net', 'mx.mail.net'], fetchFn, 'https://dir.test');
  assert.deepEqual(found, { imapHost: 'imap.mail.net', imapPort: 993, encryption: 'SSL/TLS', domain: 'mail.net' });
  assert.deepEqual(asked, ['https://dir.test/v1.1/example.org', 'https://dir.test/v1.1/host.net', 'https://dir.test/v1.1/mail.net']);
});

/** Runs the discovery with scripted native answers and directory. */
async function discover(email, { native = {}, directory = async () => ({ ok: false }) } = {}) {
  const calls = [];
  const lines = [];
  const invoke = async (command, args) => {
    calls.push(`${command}:${args.guess}`);
    const answer = native[args.guess ? 'guess' : 'mx'];
    return typeof answer === 'function' ? answer() : answer;
  };
  const result = await discoverAccount(email, {
    invoke,
    fetchFn: directory,
    sleep: async () => {},
    onLines: (l) => lines.push(l.join(',')),
    service: 'https://dir.test',
    timeoutMs: 50,
  });
  return { result, calls, lines };
}

test('discovery: the domain table answers without any native call', async () => {
  const { result, calls, lines } = await discover('me@gmail.com');
  assert.deepEqual(result, { kind: 'preset', presetId: 'gmail' });
  assert.deepEqual(calls, []);
  assert.equal(lines.at(-1), 'done,done,done');
});

test('discovery: native preset, directory server, guessed server, and nothing found', async () => {
  const mxPreset = await discover('me@firm.example', { native: { mx: { found: true, providerId: 'outlook', mxHosts: [] } } });
  assert.deepEqual(mxPreset.result, { kind: 'preset', presetId: 'outlook' });
  assert.deepEqual(mxPreset.calls, ['discover_provider:false']);

  const fromDirectory = await discover('me@firm.example', {
    native: { mx: { found: false, providerId: null, mxHosts: ['mx.firm.example'] } },
    directory: async () => ({ ok: true, text: async () => config(['"imap"', 'imap.firm.example', 993, 'SSL']) }),
  });
  assert.deepEqual(fromDirectory.result, {
    kind: 'server',
    imapHost: 'imap.firm.example',
    imapPort: 993,
    encryption: 'SSL/TLS',
    fromDirectory: 'firm.example',
  });

  const guessed = await discover('me@firm.example', {
    native: {
      mx: { found: false, mxHosts: [] },
      guess: { found: true, providerId: null, imapHost: 'mail.firm.example', imapPort: null, encryption: null },
    },
  });
  assert.deepEqual(guessed.result, {
    kind: 'server',
    imapHost: 'mail.firm.example',
    imapPort: 993,
    encryption: 'SSL/TLS',
    fromDirectory: null,
  });
  assert.deepEqual(guessed.calls, ['discover_provider:false', 'discover_provider:true']);

  const slow = () => new Promise(() => {});
  const none = await discover('me@firm.example', { native: { mx: slow, guess: { found: false } } });
  assert.deepEqual(none.result, { kind: 'none' });
  assert.equal(none.lines.at(-1), 'done,failed,failed');
});
