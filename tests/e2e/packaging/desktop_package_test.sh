#!/usr/bin/env bash
# desktop_package_test.sh <build dir>: makes the Debian package of a build,
# unpacks it into a scratch prefix, checks its desktop entry and file type the
# way a desktop reads them, and opens a .qbvault through the desktop entry
# (open_vault_from_desktop.test.mjs, under Xvfb).
set -euo pipefail
build=$1
here=$(cd "$(dirname "$0")" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# No compression and no library scan: the layout is what is checked here.
cpack --config "$build/CPackConfig.cmake" -B "$scratch/out" \
  -D CPACK_DEBIAN_COMPRESSION_TYPE=none -D CPACK_DEBIAN_PACKAGE_SHLIBDEPS=OFF >/dev/null
deb=$(echo "$scratch"/out/quillbox_*_amd64.deb)
dpkg-deb --field "$deb" Depends | grep -q 'libmail-imapclient-perl'
root=$scratch/root
dpkg-deb -x "$deb" "$root"
share=$root/usr/share
test -x "$root/usr/bin/quillbox"
test -f "$root/usr/lib/quillbox/resources/imapsync-bundle.tar.gz"
test -f "$share/icons/hicolor/scalable/apps/com.quillbox.app.svg"

export XDG_DATA_DIRS=$share:/usr/share XDG_DATA_HOME=$scratch/data XDG_CONFIG_HOME=$scratch/config
# As a GNOME session: xdg-mime then asks GIO, which reads shared-mime-info,
# rather than file(1), which knows no desktop types.
export XDG_CURRENT_DESKTOP=GNOME
mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME"

# Hints count as failures too.
validation=$(desktop-file-validate "$share/applications/com.quillbox.app.desktop")
if [ -n "$validation" ]; then
  echo "desktop-file-validate: $validation" >&2
  exit 1
fi
xmllint --noout "$share/mime/packages/com.quillbox.app.xml"
# update-mime-database reports elements and attributes it does not know.
complaints=$(update-mime-database "$share/mime" 2>&1)
if [ -n "$complaints" ]; then
  echo "update-mime-database: $complaints" >&2
  exit 1
fi
update-desktop-database "$share/applications"

# Named by its extension, and known by its header without one.
printf 'age-encryption.org/v1\n-> scrypt x 18\n' >"$scratch/x.qbvault"
cp "$scratch/x.qbvault" "$scratch/archive-without-extension"
for file in x.qbvault archive-without-extension; do
  type=$(xdg-mime query filetype "$scratch/$file")
  [ "$type" = application/x-quillbox-vault ] || { echo "xdg-mime sees $file as '$type'" >&2; exit 1; }
done
default=$(xdg-mime query default application/x-quillbox-vault)
[ "$default" = com.quillbox.app.desktop ] || { echo "default application: '$default'" >&2; exit 1; }

export QB_E2E_PREFIX=$root QB_E2E_VAULT=$scratch/x.qbvault
exec "$here/../run-e2e" "$here/open_vault_from_desktop.test.mjs" "$root/usr/bin/quillbox"
