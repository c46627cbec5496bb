"""Reads box_update's window as a screen reader does, through AT-SPI, and
checks that the window is announced as a frame and that every control has
the role it is and a name to say. Then presses DONE through the button's
accessible action and reads the text area's new text the same way.

   accessible_window.py FOLDER   (box_update laid out in FOLDER)

Run inside a D-Bus session of its own, on an X display; box_update is
started here with accessibility on and ended at the end. Every wait has a
time limit. Exit 0 when all checks pass, 1 otherwise.
"""
import os
import subprocess
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

TITLE = "DOF Kavorin STM update v.15 "
# (role, name) of every control the window has, each exactly once. Labels
# that say nothing yet (an empty status) must not show; they are left out.
EXPECTED = [
    ("label", "USB :   "),
    ("label", "Label2"),
    ("list", "Script lines"),
    ("text", "Instructions"),
    ("push button", "DONE"),
    ("check box", "1"),
    ("check box", "A"),
    ("panel", "   firmware version "),
    ("progress bar", "Update progress"),
    ("push button", "Stop"),
    # The package status line, apart from the text area: this build trusts
    # no key, and says so where a screen reader finds it.
    ("label", "This build trusts no signing key: the package's signature is not checked."),
]
# Radio buttons are named by their version's label, which the scripts give.
RADIO_BUTTONS = 3


def wait_for(what, seconds, probe):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        found = probe()
        if found:
            return found
        time.sleep(0.2)
    raise TimeoutError(f"{what} within {seconds} s")


def application():
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is not None and app.get_name() == "box_update":
            return app
    return None


def children(node):
    return [node.get_child_at_index(i) for i in range(node.get_child_count())]


def showing(node):
    return node.get_state_set().contains(Atspi.StateType.SHOWING)


def text_of(node):
    text = node.get_text_iface()
    return text.get_text(0, text.get_character_count()) if text else ""


def controls(frame):
    """The window's controls: its children, and those of its group boxes."""
    found = []
    for child in children(frame):
        found.append(child)
        if child.get_role_name() == "panel":
            found.extend(children(child))
    return found


def check_window(frame, failures):
    if frame.get_role_name() != "frame":
        failures.append(f'the window is a "{frame.get_role_name()}", not a frame')
    if not frame.get_name().startswith(TITLE):
        failures.append(f'the window is named "{frame.get_name()}"')
    seen = []
    radios = 0
    for control in controls(frame):
        role, name = control.get_role_name(), control.get_name()
        if role == "radio button":
            radios += 1
            if not name:
                failures.append("a radio button has no name")
            continue
        if role == "label" and not name:
            if showing(control):
                failures.append("a label without a name shows")
            continue
        seen.append((role, name))
    for wanted in EXPECTED:
        count = seen.count(wanted)
        if count != 1:
            failures.append(f"{wanted} found {count} times")
    for extra in sorted(set(seen) - set(EXPECTED)):
        failures.append(f"a control not checked: {extra}")
    if radios != RADIO_BUTTONS:
        failures.append(f"{radios} radio buttons")


def find(frame, role, name):
    for control in controls(frame):
        if control.get_role_name() == role and control.get_name() == name:
            return control
    return None


def press(control):
    action = control.get_action_iface()
    for i in range(action.get_n_actions()):
        if action.get_action_name(i) in ("Press", "press", "click"):
            return action.do_action(i)
    return False


def main():
    folder = sys.argv[1]
    environment = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
    program = subprocess.Popen(["./box_update"], cwd=folder, env=environment,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    failures = []
    try:
        app = wait_for("box_update on the accessibility bus", 30, application)
        frame = wait_for("its window", 10, lambda: next(iter(children(app)), None))
        text_area = wait_for("the instructions", 10,
                             lambda: (lambda t: t if t and showing(t) and text_of(t) else None)(
                                 find(frame, "text", "Instructions")))
        check_window(frame, failures)
        if "Firmware update" not in text_of(text_area):
            failures.append("the text area does not read D1.txt")
        done = find(frame, "push button", "DONE")
        if done is None or not press(done):
            failures.append("DONE cannot be pressed through its action")
        else:
            wait_for("D3.txt in the text area", 10,
                     lambda: "Put the box into its bootloader" in text_of(text_area))
            if showing(done):
                failures.append("DONE still shows after it was pressed")
    except TimeoutError as timeout:
        failures.append(f"nothing came: {timeout}")
    finally:
        program.terminate()
        try:
            program.wait(10)
        except subprocess.TimeoutExpired:
            program.kill()
    for failure in failures:
        print(f"FAIL: {failure}")
    if failures:
        return 1
    print("the window reads as it should through AT-SPI")
    return 0


if __name__ == "__main__":
    sys.exit(main())
