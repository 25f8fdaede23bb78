#!/usr/bin/env bash
# What `cmake --install` gives the desktop: the program (which runs from
# there), the menu entry, the program icon at every size in the hicolor
# theme under the entry's icon name, and the AppStream record, each valid
# where a validator is installed.
#
#   install_test.sh <build folder> <work folder> <icon size>...
set -uo pipefail
build=$1
work=$2
shift 2
fail() { echo "FAILED: $*"; exit 1; }
rm -rf "$work" && mkdir -p "$work"
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 || fail "install: $(tail -3 "$work/install.log")"

[ -x "$prefix/bin/orfeola" ] || fail "no program"
entry=$prefix/share/applications/orfeola.desktop
[ -f "$entry" ] || fail "no desktop entry"
icon=$(sed -n 's/^Icon=//p' "$entry")
[ "$icon" = orfeola ] || fail "the entry names icon '$icon'"
grep -q '^Exec=orfeola %f$' "$entry" || fail "the entry does not hand the program one file"
for size in "$@"; do
  png=$prefix/share/icons/hicolor/${size}x${size}/apps/$icon.png
  [ -f "$png" ] || fail "no ${size}x${size} icon"
  # The PNG header holds width and height as big-endian words at 16 and 20.
  dims=$(od -An -tu1 -j16 -N8 "$png" | awk '{print $3*256+$4 "x" $7*256+$8}')
  [ "$dims" = "${size}x${size}" ] || fail "the ${size}x${size} icon is $dims"
done
metainfo=$(ls "$prefix"/share/metainfo/*.metainfo.xml 2>/dev/null | head -n1)
[ -n "$metainfo" ] || fail "no AppStream record"
grep -q '<launchable type="desktop-id">orfeola.desktop</launchable>' "$metainfo" ||
  fail "the AppStream record does not launch the desktop entry"

# The installed program finds its resource library and decoder library in
# the install layout: "/STARTUP" with no start-up list builds the whole
# window and then ends with status 1 (a missing library would stop it at a
# message box instead).
mkdir -p "$work/config" "$work/runtime" && chmod 700 "$work/runtime"
XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/runtime QT_QPA_PLATFORM=offscreen \
  timeout 30 "$prefix/bin/orfeola" /STARTUP >"$work/run.log" 2>&1
status=$?
[ "$status" = 1 ] || fail "the installed program ended with $status: $(tail -3 "$work/run.log")"
version=$("$prefix/bin/orfeola" --version)
[ "$version" = "ZOLV Orfeola 2.00" ] || fail "installed --version: $version"

if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$entry" || fail "desktop entry not valid"
else
  echo "desktop-file-validate is not installed; entry not validated"
fi
if command -v appstreamcli >/dev/null; then
  appstreamcli validate --no-net "$metainfo" || fail "AppStream record not valid"
else
  echo "appstreamcli is not installed; AppStream record not validated"
fi
echo "install check passed"
