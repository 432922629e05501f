#!/bin/bash
# Builds the Debian package, unpacks it into a scratch root with dpkg -x and starts the installed
# program offscreen on the sample log; it must run until told to end and then exit cleanly.
#   tools/package.sh              a Release build in build-package, the .deb left there
#   tools/package.sh BUILD_DIR    packages an existing build (the test command does this)
set -euo pipefail
cd "$(dirname "$0")/.."
dir="${1:-}"
if [ -z "$dir" ]; then
    tools/setup.sh
    dir=build-package
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORV_BUILD_TESTS=OFF >/dev/null
    cmake --build "$dir" -j2
fi
(cd "$dir" && cpack -G DEB >/dev/null)
deb=$(ls -t "$dir"/orvlog_*.deb | head -n 1)
depends=$(dpkg-deb -f "$deb" Depends)
echo "$deb: Depends: $depends"
grep -q "libqt6widgets6" <<<"$depends" || { echo "no Qt dependency computed" >&2; exit 1; }
grep -q "libpcre2-8-0" <<<"$depends" || { echo "no PCRE2 dependency computed" >&2; exit 1; }
grep -q "libhyperscan5" <<<"$depends" || { echo "no Hyperscan dependency computed" >&2; exit 1; }
grep -q "qt6-translations-l10n" <<<"$depends" || { echo "Qt's Russian texts not required" >&2; exit 1; }

root=$(mktemp -d /tmp/orvlog_root_XXXXXX)
trap 'rm -rf "$root"' EXIT
dpkg -x "$deb" "$root"
for f in usr/bin/OrvLog usr/share/applications/org.example.OrvLog.desktop \
    usr/share/metainfo/org.example.OrvLog.metainfo.xml \
    usr/share/icons/hicolor/scalable/apps/org.example.OrvLog.svg \
    usr/share/icons/hicolor/48x48/apps/org.example.OrvLog.png usr/share/doc/orvlog/copyright \
    usr/share/doc/orvlog/changelog.gz usr/share/man/man1/OrvLog.1.gz; do
    [ -e "$root/$f" ] || { echo "missing from the package: $f" >&2; exit 1; }
done
"$root/usr/bin/OrvLog" --version

# Debian's own check of the package, where installed: no error and no warning may be left.
if command -v lintian >/dev/null; then
    lintian --fail-on error,warning --tag-display-limit 0 "$deb"
    echo "lintian: no error or warning"
else
    echo "lintian is missing: the package was not checked" >&2
fi
mkdir -p "$root/home"
HOME="$root/home" XDG_CONFIG_HOME= QT_QPA_PLATFORM=offscreen "$root/usr/bin/OrvLog" \
    examples/Lumivarex.log 2>"$root/stderr" &
pid=$!
sleep 2
kill -0 "$pid" || { cat "$root/stderr" >&2; echo "the installed program did not keep running" >&2; exit 1; }
kill -TERM "$pid"
wait "$pid" || { cat "$root/stderr" >&2; echo "the installed program failed on exit" >&2; exit 1; }
echo "installed program ran on the sample log and ended cleanly"
