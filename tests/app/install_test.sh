#!/usr/bin/env bash
# What `cmake --install` gives the desktop: the program (which runs from
# there), the menu entry named by the application id (any number of files,
# every type played, the play actions), the program icon at every size in
# the hicolor theme under the same name, the AppStream record of the same id
# and version, the songs-list MIME type (known by name and by content) and
# the man pages, each valid where a validator is installed.
#
#   install_test.sh <build folder> <work folder> <application id> <icon size>...
set -uo pipefail
build=$1
work=$2
app_id=$3
shift 3
fail() { echo "FAILED: $*"; exit 1; }
rm -rf "$work" && mkdir -p "$work"
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 || fail "install: $(tail -3 "$work/install.log")"

[ -x "$prefix/bin/orfeola" ] || fail "no program"
entry=$prefix/share/applications/$app_id.desktop
[ -f "$entry" ] || fail "no desktop entry $app_id.desktop"
icon=$(sed -n 's/^Icon=//p' "$entry")
[ "$icon" = "$app_id" ] || fail "the entry names icon '$icon'"
grep -q '^Exec=orfeola %F$' "$entry" || fail "the entry does not hand the program its files"
grep -q '^Keywords=.' "$entry" || fail "the entry has no keywords"
types=$(sed -n 's/^MimeType=//p' "$entry")
for type in audio/mpeg audio/mp2 audio/x-wav audio/x-aiff audio/basic audio/midi audio/x-mod \
  audio/x-s3m audio/x-xm video/x-msvideo video/mpeg audio/flac audio/x-vorbis+ogg \
  audio/x-mpegurl audio/x-scpls application/xspf+xml application/x-orfeola-songs-list; do
  case ";$types" in *";$type;"*) ;; *) fail "the entry does not take $type" ;; esac
done
# Each action runs its verb.
for action in PlayPause:--play-pause Next:--next Previous:--previous Stop:--stop; do
  name=${action%%:*} verb=${action#*:}
  sed -n "/^\[Desktop Action $name\]/,/^\[/p" "$entry" | grep -qx "Exec=orfeola $verb" ||
    fail "action $name does not run orfeola $verb"
done
for size in "$@"; do
  png=$prefix/share/icons/hicolor/${size}x${size}/apps/$icon.png
  [ -f "$png" ] || fail "no ${size}x${size} icon"
  # The PNG header holds width and height as big-endian words at 16 and 20.
  dims=$(od -An -tu1 -j16 -N8 "$png" | awk '{print $3*256+$4 "x" $7*256+$8}')
  [ "$dims" = "${size}x${size}" ] || fail "the ${size}x${size} icon is $dims"
done
metainfo=$prefix/share/metainfo/$app_id.metainfo.xml
[ -f "$metainfo" ] || fail "no AppStream record $app_id.metainfo.xml"
grep -q "<id>$app_id</id>" "$metainfo" || fail "the AppStream id is not $app_id"
grep -q "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" "$metainfo" ||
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
release=$(sed -n 's/.*<release version="\([^"]*\)".*/\1/p' "$metainfo")
[ -n "$release" ] && [ "$version" = "ZOLV Orfeola $release" ] ||
  fail "installed --version '$version' is not the AppStream release '$release'"

# The songs-list type, in a MIME database of the install's own.
mime=$prefix/share/mime
[ -f "$mime/packages/$app_id.xml" ] || fail "no MIME type package"
if command -v update-mime-database >/dev/null && [ -x /usr/bin/python3 ] &&
  /usr/bin/python3 -c 'from gi.repository import Gio' 2>/dev/null; then
  update-mime-database "$mime" >"$work/mime.log" 2>&1 || fail "MIME database: $(tail -2 "$work/mime.log")"
  printf 'ZOLV\377Orfeola\377v2.00' >"$work/party.ofl"
  cp "$work/party.ofl" "$work/no-extension"
  printf 'ZOLV Orfeola v1.00\n/music/a.mp3\n' >"$work/old-list"
  for file in party.ofl no-extension old-list; do
    type=$(XDG_DATA_DIRS=$prefix/share:/usr/share /usr/bin/python3 -c '
import sys
from gi.repository import Gio
name = sys.argv[1]
print(Gio.content_type_guess(name, open(name, "rb").read())[0])' "$work/$file")
    [ "$type" = application/x-orfeola-songs-list ] || fail "$file is $type to the desktop"
  done
else
  echo "update-mime-database or GLib's Python binding is missing; MIME type not checked"
fi

for page in orfeola sonidec; do
  man=$prefix/share/man/man1/$page.1.gz
  [ -f "$man" ] || fail "no man page $page(1)"
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$man" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "$page(1): $warnings"
done

if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$entry" || fail "desktop entry not valid"
else
  echo "desktop-file-validate is not installed; entry not validated"
fi
if command -v appstreamcli >/dev/null; then
  appstreamcli validate --pedantic --no-net "$metainfo" || fail "AppStream record not valid"
else
  echo "appstreamcli is not installed; AppStream record not validated"
fi
echo "install check passed"
