#!/usr/bin/env bash
# The Debian package on a desktop: unpacked into a root of its own with its
# menu entry and MIME type registered there, a songs list is known by its
# type and opened as a double-click opens it (gio open runs the entry's
# command), the packaged player comes up with the list, and its --play verb
# plays it. Then the menu entry itself starts the player.
#
#   package_e2e.sh <.deb> <MPEG audio file> <work folder>
set -uo pipefail
source "$(dirname "$0")/e2e_lib.sh"
private_bus "$@"
deb=$(realpath "$1")
song=$(realpath "$2")
# Absolute, as the desktop starts the player in a folder of its own.
e2e_setup "$(realpath -m "$3")" Xvfb xdotool gio playerctl update-mime-database update-desktop-database dpkg-deb
export SDL_AUDIODRIVER=dummy

root=$work/root
dpkg-deb -x "$deb" "$root" || fail "cannot unpack $deb"
share=$root/usr/share
update-mime-database "$share/mime" >"$work/mime.log" 2>&1 || fail "MIME database: $(tail -2 "$work/mime.log")"
update-desktop-database "$share/applications" || fail "desktop database"
entry=$(ls "$share"/applications/*.desktop)
id=$(basename "$entry")
export XDG_DATA_DIRS=$share:/usr/share XDG_DATA_HOME=$work/data PATH=$root/usr/bin:$PATH

# A songs list of one song, in our own format, without an extension to go by.
cp "$song" "$work/song.mp2"
printf 'ZOLV\377Orfeola\377v2.00Packaged Song\000%s\000\000' "$work/song.mp2" >"$work/party"
type=$(gio info -a standard::content-type "$work/party" | sed -n 's/.*standard::content-type: //p')
[ "$type" = application/x-orfeola-songs-list ] || fail "the list is '$type' to the desktop"
for t in "$type" audio/mp2 audio/mpeg audio/x-aiff application/xspf+xml; do
  grep -qF "$id" <<<"$(gio mime "$t")" || fail "the player is not registered for $t: $(gio mime "$t")"
done

start_xvfb
pc() { playerctl -p orfeola "$@" 2>>"$work/playerctl.log"; }
is() { [ "$(pc "${@:2}")" = "$1" ]; }
# gio open asks the desktop to open the file with its application: the
# player starts from the package with the list.
gio mime "$type" "$id" >/dev/null
gio open "$work/party" 2>"$work/open.log" || fail "gio open: $(cat "$work/open.log")"
wait_for 15 is Stopped status || fail "the packaged player did not come up: $(pc status)"
timeout 20 orfeola --play >>"$work/verbs.log" 2>&1 || fail "orfeola --play ended with $?"
wait_for 10 is Playing status || fail "the list did not play: $(pc status)"
is "Packaged Song" metadata title || fail "title: $(pc metadata title)"
caption() { xdotool search --name ' - ZOLV Orfeola$' getwindowname 2>/dev/null | head -n1; }
[ "$(caption)" = "Packaged Song - ZOLV Orfeola" ] || fail "caption: $(caption)"
dbus-send --session --type=method_call --dest=org.mpris.MediaPlayer2.orfeola \
  /org/mpris/MediaPlayer2 org.mpris.MediaPlayer2.Quit
gone() { ! is Playing status && ! is Stopped status; }
wait_for 10 gone || fail "Quit did not close the player"

# The menu entry starts it too.
gio launch "$entry" 2>"$work/launch.log" || fail "gio launch: $(cat "$work/launch.log")"
wait_for 15 is Stopped status || fail "the menu entry did not start the player: $(pc status)"
dbus-send --session --type=method_call --dest=org.mpris.MediaPlayer2.orfeola \
  /org/mpris/MediaPlayer2 org.mpris.MediaPlayer2.Quit
wait_for 10 gone || fail "Quit did not close the player started from the menu"
echo "package desktop check passed"
