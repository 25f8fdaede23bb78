#!/usr/bin/env bash
# The notification-area icon on a StatusNotifierItem host (the protocol of
# KDE, GNOME's tray extensions and most Wayland panels), with a stand-in host
# on a private session bus: hiding to the notification area registers the
# item and hands its menu over ahead of time; the host's activation (a single
# click there) brings the window back and takes the item away.
#
#   sni_e2e_test.sh <orfeola> <sni_host_probe> <work folder>
set -uo pipefail
source "$(dirname "$0")/e2e_lib.sh"
private_bus "$@"
orfeola=$1
host=$2
e2e_setup "$3" Xvfb xdotool dbus-send

start_xvfb
spawn "$work/host.log" "$host"
host_ready() { grep -q '^ready' "$work/host.log"; }
wait_for 10 host_ready || fail "the stand-in host did not start: $(cat "$work/host.log")"

spawn "$work/orfeola.log" "$orfeola"
player=$spawned
main_window() { xdotool search --onlyvisible --name '^ZOLV Orfeola$' 2>/dev/null | head -n1; }
main_shown() { [ -n "$(main_window)" ]; }
main_hidden() { [ -z "$(main_window)" ]; }
wait_for 10 main_shown || fail "no player window appeared"
window=$(main_window)

# Sub-menu 4 of the minimise button: "Minimise to the &Notification Area".
xdotool mousemove --window "$window" 313 18 click 3
sleep 0.5
xdotool key n
wait_for 10 main_hidden || fail "the window did not hide"
registered() { grep -q '^item:' "$work/host.log"; }
wait_for 10 registered || fail "no item registered with the host"
item=$(sed -n 's/^item://p' "$work/host.log" | head -n1)
service=${item%%/*}
path=/${item#*/}

get() {
  dbus-send --session --print-reply --dest="$service" "$path" \
    org.freedesktop.DBus.Properties.Get string:org.kde.StatusNotifierItem "string:$1"
}
get Title | grep -q 'ZOLV Orfeola' || fail "item title: $(get Title)"
get ToolTip | grep -q 'ZOLV Orfeola' || fail "item tip: $(get ToolTip)"
menu=$(get Menu | sed -n 's/.*object path "\([^"]*\)".*/\1/p')
[ -n "$menu" ] && [ "$menu" != /NO_DBUSMENU ] || fail "no menu handed to the host"
dbus-send --session --print-reply --dest="$service" "$menu" com.canonical.dbusmenu.GetLayout \
  int32:0 int32:-1 array:string: >"$work/menu.txt" || fail "the menu cannot be read"
grep -q 'Restore ZOLV Orfeola' "$work/menu.txt" || fail "the menu has no Restore item"
# Its enabling follows the play state: with an empty list nothing can play.
# (Each item's "enabled" comes just before its "label": one line per item.)
play=$(grep -E 'string "(label|enabled)"' -A1 "$work/menu.txt" | grep variant | paste - - |
  grep 'string "_Play"' | head -n1)
case $play in *"boolean false"*) ;; *) fail "Play is enabled in the handed-over menu: $play" ;; esac

# One click on a StatusNotifierItem host is its activation.
dbus-send --session --type=method_call --dest="$service" "$path" \
  org.kde.StatusNotifierItem.Activate int32:10 int32:10
wait_for 10 main_shown || fail "the host's activation did not bring the window back"
gone() { grep -q '^gone:' "$work/host.log"; }
wait_for 10 gone || fail "the item stayed with the host"

xdotool mousemove --window "$window" 333 18 click 1
expect_ended_cleanly "$player"
echo "StatusNotifierItem check passed"
