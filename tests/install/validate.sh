#!/bin/bash
# Installs the build into a scratch prefix and validates the desktop entry and the AppStream
# metadata with the desktop's own tools. Exits 77 (skipped) where a tool is missing.
#   validate.sh BUILD_DIR
set -euo pipefail
for tool in desktop-file-validate appstreamcli; do
    command -v "$tool" >/dev/null || { echo "$tool is missing" >&2; exit 77; }
done
prefix=$(mktemp -d /tmp/orvlog_prefix_XXXXXX)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$1" --prefix "$prefix" >/dev/null
test -x "$prefix/bin/OrvLog"
desktop-file-validate "$prefix/share/applications/org.example.OrvLog.desktop"
grep -qx 'Exec=OrvLog %f' "$prefix/share/applications/org.example.OrvLog.desktop"
appstreamcli validate --pedantic --no-net "$prefix/share/metainfo/org.example.OrvLog.metainfo.xml"
for size in 16 32 48 64 128 256; do
    file "$prefix/share/icons/hicolor/${size}x${size}/apps/org.example.OrvLog.png" |
        grep -q "PNG image data, $size x $size"
done
test -s "$prefix/share/icons/hicolor/scalable/apps/org.example.OrvLog.svg"
