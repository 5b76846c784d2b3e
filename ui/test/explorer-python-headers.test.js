// The list's header rules against Python's email package: the mailboxes of
// address headers (phrases, quoted strings, comments, groups, encoded words)
// and dates (RFC 5322 with its obsolete forms, asctime, impossible days).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { parseAddressList, parseMailDate } from '../src/explorer/engine/mail-header.js';

const script = String.raw`
import json, sys
from datetime import timezone
from email import message_from_string, policy
from email.utils import parsedate_to_datetime
cases = json.load(sys.stdin)
addresses = []
for value in cases["addresses"]:
    header = message_from_string("To: %s\n\n" % value, policy=policy.default)["to"]
    addresses.append([[a.display_name, a.addr_spec] for a in header.addresses])
dates = []
for value in cases["dates"]:
    try:
        when = parsedate_to_datetime(value)
        if when.tzinfo is None:
            when = when.replace(tzinfo=timezone.utc)
        dates.append(round(when.timestamp() * 1000))
    except (TypeError, ValueError):
        dates.append(0)
print(json.dumps({"addresses": addresses, "dates": dates}))
`;

const cases = {
  addresses: [
    'Ann <ann@x.org>, "Lee, Bo" <bo@x.org>',
    '" Angles " Puglisi <ap@x.org>',
    'Dr. "Jo" Bloggs (work) <jo@x.org>',
    '=?utf-8?Q?Doe,_Jane?= <jd@x.org>',
    '=?utf-8?Q?J=C3=B6rg?= <jorg@x.org>, =?iso-8859-1?Q?Gr=FC=DFe?= <g@x.org>',
    '  =?utf-8?b?w5xtbMOkdXQ=?= "quoted" <u@x.org>',
    '<ann(comment)@x.org >',
    'undisclosed-recipients: ;',
    'Team: t1@x.org, T2 <t2@x.org>;, t3@x.org',
    'Empty:;, Last <l@x.org>',
    '"Semi; Colon" <s@x.org>, b@x.org',
    'a@x.org (Comment Name)',
    '"Joe \\"Q\\" Public" <j@x.org>',
    'Pete(A nice \\) chap) <pete(his account)@silly.test(his host)>',
    'Mary Smith <mary@x.net>, jdoe@example.org, Who? <one@y.test>',
    'A Group:Ed Jones <c@a.test>,joe@where.test,John <jdoe@one.test>;',
  ],
  dates: [
    'Tue, 2 Jan 2024 10:00:00 +0100',
    '2 Jan 2024 10:00 -0130 (CET)',
    'Mon, 1 Jul 99 12:00:00 EDT',
    'Mon, 1 Jul 03 12:00:00 GMT',
    '1 Jan 2024 10:00:00 -0000',
    'Thu, 29 Feb 2024 10:00:00 +0000',
    'Fri, 30 Feb 2024 10:00:00 +0000',
    'Sun, 29 Feb 2023 10:00:00 +0000',
    '31 Apr 2024 10:00 +0000',
    'Mon Jan  1 10:00:00 2024',
    'Mon Jan 1 10:00:00 +0100 2024',
    'Mon Jan 1 10:00:00 2024 +0100',
    'Jan 1 10:00:00 2024',
    'Mon Jan 1 10:00 2024 GMT',
    'yesterday',
  ],
};

test('address headers and dates read as Python reads them', () => {
  const run = spawnSync('python3', ['-c', script], { input: JSON.stringify(cases), encoding: 'utf8' });
  assert.equal(run.status, 0, run.stderr);
  const expected = JSON.parse(run.stdout);
  // Python keeps the white space of a quoted string inside a name; a list shows it collapsed.
  const shown = (name) => name.replace(/\s+/g, ' ').trim();
  cases.addresses.forEach((value, i) => {
    const ours = parseAddressList(value).map((m) => [m.name, m.address]);
    assert.deepEqual(
      ours,
      expected.addresses[i].map(([name, address]) => [shown(name), address]),
      value,
    );
  });
  cases.dates.forEach((value, i) => {
    assert.equal(parseMailDate(value), expected.dates[i], value);
  });
});
