#!/usr/bin/python3
# Reads the player's accessibility tree through AT-SPI, as a screen reader
# does, and checks that every control has its name and role, the check box
# and the radio buttons their checked states, and that pressing the repeat
# box through its action toggles it. With --rows NAME..., it checks instead
# that the songs list's rows read as those titles, in order. Exit status 0
# when all is as expected; the differences are printed otherwise.
import sys
import time
import warnings

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

# The action calls that read names are deprecated in newer bindings; the
# newer names are missing in older ones.
warnings.filterwarnings("ignore", category=DeprecationWarning)

EXPECTED = [
    ("push button", "Play"),
    ("push button", "Stop"),
    ("push button", "Pause / resume"),
    ("push button", "Fast forward (hold)"),
    ("push button", "Rewind (hold)"),
    ("push button", "Next song"),
    ("push button", "Previous song"),
    ("push button", "Add songs to the list"),
    ("push button", "Remove the selected songs"),
    ("push button", "Move the selected songs up"),
    ("push button", "Move the selected songs down"),
    ("push button", "New songs list"),
    ("push button", "Save the songs list"),
    ("push button", "Open a songs list"),
    ("push button", "Show or hide the songs list"),
    ("push button", "Minimise"),
    ("push button", "Close ZOLV Orfeola"),
    ("check box", "Repeat the whole songs list"),
    ("radio button", "Play in list order"),
    ("radio button", "Play in random order"),
    ("radio button", "Random pick: every song once per round"),
    ("list", "Songs list"),
]


def player():
    for _ in range(100):
        desktop = Atspi.get_desktop(0)
        for i in range(desktop.get_child_count()):
            app = desktop.get_child_at_index(i)
            if app is not None and app.get_name() == "ZOLV Orfeola":
                if app.get_child_count() > 0 and app.get_child_at_index(0).get_child_count() > 20:
                    return app.get_child_at_index(0)
        time.sleep(0.1)
    return None


def checked(node):
    return node.get_state_set().contains(Atspi.StateType.CHECKED)


def rows(want):
    # The rows arrive once the list has taken them: look again for a while.
    names = []
    for _ in range(100):
        window = player()
        lists = [] if window is None else [
            window.get_child_at_index(i) for i in range(window.get_child_count())
            if window.get_child_at_index(i).get_role_name() == "list"]
        if lists:
            songs = lists[0]
            cells = [songs.get_child_at_index(i) for i in range(songs.get_child_count())]
            names = [c.get_name() for c in cells if c.get_role_name() == "list item"]
            if names == want:
                print("the songs list reads its %d rows" % len(want))
                return 0
        time.sleep(0.1)
    print("FAILED: the songs list's rows read %r, not %r" % (names, want))
    return 1


def main():
    if len(sys.argv) > 1 and sys.argv[1] == "--rows":
        return rows(sys.argv[2:])
    window = player()
    if window is None:
        print("the player is not in the accessibility tree")
        return 1
    children = [window.get_child_at_index(i) for i in range(window.get_child_count())]
    seen = [(c.get_role_name(), c.get_name()) for c in children]
    failures = []
    for want in EXPECTED:
        if want not in seen:
            failures.append("missing %s %r" % want)
    for node in children:
        if node.get_role_name() in ("push button", "check box", "radio button", "list"):
            if not node.get_description():
                failures.append("%s %r has no description" % (node.get_role_name(), node.get_name()))
    labels = {c.get_description(): c.get_name() for c in children if c.get_role_name() == "label"}
    if labels.get("The play state and the time into the current song.") != "Stopped 0:00":
        failures.append("time display: %r" % labels)
    if not any(name.startswith("Welcome to ZOLV Orfeola!") for name in labels.values()):
        failures.append("banner: %r" % labels)
    if len(labels) != 3:
        failures.append("labels: %r" % labels)

    by_name = {c.get_name(): c for c in children}
    repeat = by_name["Repeat the whole songs list"]
    if not checked(repeat):
        failures.append("the repeat box is not checked at start")
    if not checked(by_name["Play in list order"]) or checked(by_name["Play in random order"]):
        failures.append("the play order's states are wrong")
    names = [repeat.get_action_name(i) for i in range(repeat.get_n_actions())]
    if "Press" not in names:
        failures.append("the repeat box has no press action: %r" % names)
    else:
        repeat.do_action(names.index("Press"))
        for _ in range(50):
            if not checked(repeat):
                break
            time.sleep(0.1)
        if checked(repeat):
            failures.append("pressing the repeat box did not clear it")
    for failure in failures:
        print("FAILED:", failure)
    if not failures:
        print("%d controls named with their roles" % len(EXPECTED))
    return 1 if failures else 0


sys.exit(main())
