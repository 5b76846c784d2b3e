#!/bin/sh
# qb-invoke answers each call line in order and prints events.
set -eu
program=$1
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/run"
touch "$home/m.qbvault"
actual=$(printf '%s\n' \
  '{"window":"main","cmd":"path_exists","args":{"path":"/"}}' \
  '{"window":"explorer","cmd":"start_job"}' \
  '{"window":"main","cmd":"take_opened_files"}' \
  '{"cmd":"nosuch"}' \
  | HOME=$home XDG_DATA_HOME=$home/data XDG_RUNTIME_DIR=$home/run "$program" "$home/m.qbvault")
expected=$(printf '%s\n' \
  '{"event":"open-file","target":"main","payload":null}' \
  '{"ok":true}' \
  '{"err":"NOT_ALLOWED"}' \
  "{\"ok\":[\"$home/m.qbvault\"]}" \
  '{"err":"Command nosuch not found"}')
if [ "$actual" != "$expected" ]; then
  printf 'expected:\n%s\nactual:\n%s\n' "$expected" "$actual" >&2
  exit 1
fi
