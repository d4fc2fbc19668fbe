#!/usr/bin/env python3
"""Reads a running program's windows as a screen reader does, through AT-SPI.

tree APP: one line per object of APP's windows: its role, its name and, for
a check box, "checked" or "unchecked".
press APP ROLE NAME: does the first action (a click) of the object of ROLE
named NAME.
Both wait, up to a bound, for APP to appear on the accessibility bus.
"""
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
    else:
        sys.exit(f"unknown command {command}")


if __name__ == "__main__":
    main()
