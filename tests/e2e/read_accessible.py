#!/usr/bin/env python3
"""Reads a running program's windows as a screen reader does, through AT-SPI.

tree APP: one line per object of APP's windows: its role, its name and, for
a check box, "checked" or "unchecked".
press APP ROLE NAME: does the first action (a click) of the object of ROLE
named NAME.
menu APP: with a menu of APP open, steps through its entries with the Down
key (xdotool) as a screen reader's user does, and prints each entry that
gets the focus ("menu item|Name"), once round. A popup menu is not among
the application's windows; the reader hears of its entries as they get the
focus.
Each waits, up to a bound, for APP to appear on the accessibility bus.
"""
import subprocess
import sys
import time

import pyatspi


def find_app(name, seconds=60):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        for app in pyatspi.Registry.getDesktop(0):
            if app is not None and app.name == name and app.childCount > 0:
                return app
        time.sleep(0.2)
    sys.exit(f"{name} did not appear on the accessibility bus")


def walk(node):
    yield node
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            yield from walk(child)


def line(node):
    role = node.getRoleName()
    text = f"{role}|{node.name}"
    if node.getRole() == pyatspi.ROLE_CHECK_BOX:
        checked = node.getState().contains(pyatspi.STATE_CHECKED)
        text += "|checked" if checked else "|unchecked"
    return text


def main():
    command, app_name = sys.argv[1], sys.argv[2]
    app = find_app(app_name)
    if command == "tree":
        for node in walk(app):
            print(line(node))
    elif command == "press":
        role, name = sys.argv[3], sys.argv[4]
        for node in walk(app):
            if node.getRoleName() == role and node.name == name:
                node.queryAction().doAction(0)
                return
        sys.exit(f"no {role} named {name!r}")
    elif command == "menu":
        read_menu()
    else:
        sys.exit(f"unknown command {command}")


def read_menu():
    from gi.repository import GLib

    names = []
    failure = []

    def press_down():
        subprocess.run(["xdotool", "key", "Down"], check=True, timeout=30)
        return False

    def focused(event):
        source = event.source
        if event.detail1 != 1 or source is None or source.getRole() != pyatspi.ROLE_MENU_ITEM:
            return
        if source.name in names:
            pyatspi.Registry.stop()
            return
        names.append(source.name)
        # The next entry once this one has the focus.
        GLib.idle_add(press_down)

    def give_up():
        failure.append(f"the menu's entries stopped getting the focus after {names}")
        pyatspi.Registry.stop()
        return False

    pyatspi.Registry.registerEventListener(focused, "object:state-changed:focused")
    GLib.idle_add(press_down)
    GLib.timeout_add_seconds(30, give_up)
    pyatspi.Registry.start()
    for name in names:
        print(f"menu item|{name}")
    if failure:
        sys.exit(failure[0])


if __name__ == "__main__":
    main()
