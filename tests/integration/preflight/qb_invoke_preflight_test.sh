#!/bin/sh
# The mailbox check through the command layer against a private Dovecot: a
# check of a reachable mailbox, then one with a wrong password, after which a
# job start is refused as if no check had been made.
set -eu
program=$1
helper_dir=$2
home=$(mktemp -d)
root=$home/dovecot
cleanup() {
  /usr/bin/python3 "$helper_dir/dovecot.py" stop --root "$root" >/dev/null 2>&1 || true
  rm -rf "$home"
}
trap cleanup EXIT
mkdir -p "$home/run" "$root"
touch "$home/m.qbvault"
started=$(/usr/bin/python3 "$helper_dir/dovecot.py" start --root "$root" --user erin:erin-secret --owner-pid $$)
port=$(printf '%s' "$started" | /usr/bin/python3 -c 'import json,sys; print(json.load(sys.stdin)["imap_port"])')

source() {
  printf '{"email":"erin@example.org","imapHost":"127.0.0.1","imapPort":%s,"encryption":"None","username":"erin","password":"%s"}' "$port" "$1"
}
options='{"fullMailboxCopy":true,"preserveFolderStructure":true,"automapCommonFolders":true,"includeFolders":[],"excludeFolders":[],"dryRun":true,"justFolderSizes":false,"justCreateFolders":false,"skipSpamJunkTrash":false}'
local_dest="{\"folderPath\":\"$home/exports\",\"format\":\"eml\"}"

answers=$(printf '%s\n' \
  "{\"window\":\"main\",\"cmd\":\"run_preflight\",\"args\":{\"source\":$(source erin-secret),\"localDestination\":$local_dest,\"jobType\":\"backup\"}}" \
  "{\"window\":\"main\",\"cmd\":\"run_preflight\",\"args\":{\"source\":$(source wrong-secret),\"jobType\":\"migration\"}}" \
  "{\"window\":\"main\",\"cmd\":\"start_job\",\"args\":{\"source\":$(source erin-secret),\"localDestination\":$local_dest,\"jobType\":\"backup\",\"options\":$options}}" \
  | HOME=$home XDG_DATA_HOME=$home/data XDG_RUNTIME_DIR=$home/run "$program" "$home/m.qbvault")

printf '%s\n' "$answers" | HOME_DIR=$home /usr/bin/python3 -c '
import json, os, sys
lines = [json.loads(line) for line in sys.stdin if line.strip() and "event" not in json.loads(line)]
assert len(lines) == 3, lines
first = lines[0]["ok"]
assert list(first)[:3] == ["sourceReachable", "destinationReachable", "sourceMailboxEstimatedBytes"], list(first)
assert len(first) == 20, len(first)
assert first["sourceReachable"] and first["destinationReachable"], first
assert "INBOX" in first["folders"], first["folders"]
assert first["authModeDestination"] == "local"
assert first["outputDir"].startswith(os.environ["HOME_DIR"] + "/exports/"), first["outputDir"]
assert os.path.isdir(os.environ["HOME_DIR"] + "/exports")
second = lines[1]["ok"]
assert second["sourceReachable"] is False and second["folders"] == [], second
assert len(second["blockers"]) == 1 and "wrong-secret" not in json.dumps(second), second
assert lines[2] == {"err": "The mailbox check is missing or belongs to another account. Please run the check (step 3) again."}, lines[2]
'
