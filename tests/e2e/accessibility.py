#!/usr/bin/env python3
"""What a screen reader hears from the real program, read through AT-SPI.

Run by accessibility.sh inside a private D-Bus session, with DISPLAY set to a
private X server and WINEPREFIX to an installation without a repair copy.
With STALLFS (the tests' stalling FUSE file system), the progress window of a
restore whose drive stops answering is heard too. Then, without WINEPREFIX, in
a home folder of its own: the chooser among two installations, and the error
when none is found.
Usage: accessibility.py PROGRAM [STALLFS]
"""

import contextlib
import os
import pathlib
import subprocess
import sys
import time

import pyatspi

APPLICATION = "Quorvale DOS Repair"
TITLE = "Quorvale 16Bit DOS Subsystem Repair Tool"
EXPLANATION = (
    "This tool will restore the 16Bit DOS Subsystem to proper working order. "
    "After restoring system files your computer will be re-started. Make sure any open "
    "applications are closed before clicking the Restore button."
)
RESTORED = (
    "System Files have been restored.  Your computer needs to be restarted before "
    "Quorvale will function correctly."
)


def fail(message):
    print("FAIL: " + message, file=sys.stderr)
    sys.exit(1)


def wait_for(what, find, seconds=15):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        try:
            found = find()
        except Exception:  # the tree changes while it is walked
            found = None
        if found:
            return found
        time.sleep(0.2)
    fail(f"no {what} within {seconds} s")


def application():
    desktop = pyatspi.Registry.getDesktop(0)
    return next((app for app in desktop if app and app.name == APPLICATION), None)


def window(app, name):
    return next((w for w in app if w and w.name == name and w.getState().contains(pyatspi.STATE_SHOWING)), None)


def descendants(node):
    for child in node:
        if child is None:
            continue
        yield child
        yield from descendants(child)


def focused(root):
    """The innermost focused object (a container of the focused control may say so too)."""
    found = [n for n in descendants(root) if n.getState().contains(pyatspi.STATE_FOCUSED)]
    return found[-1] if found else None


def spoken(text):
    return " ".join(text.split())


def heard_on_activation(window):
    """What a screen reader reads as a dialog becomes active: its caption, its description
    and the labels that name no control (Orca's rule for dialogs)."""
    heard = [window.name, window.description]
    for node in descendants(window):
        if node.getRoleName() != "label" or not node.name:
            continue
        if not node.getState().contains(pyatspi.STATE_SHOWING):
            continue
        relations = [r.getRelationType() for r in node.getRelationSet()]
        if pyatspi.RELATION_LABEL_FOR not in relations:
            heard.append(node.name)
    return spoken(" ".join(heard))


def hears_explanation_once(window, when):
    heard = heard_on_activation(window)
    if heard.count(EXPLANATION) != 1:
        fail(f"{when} a screen reader hears the explanation {heard.count(EXPLANATION)} times: {heard}")
    print(f"{when}: {heard}")


def press(title, key):
    """Activates the window with that exact title and types the key into it."""
    ids = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{title}$"],
                         capture_output=True, text=True).stdout.split()
    if not ids:
        fail(f"no X window titled '{title}'")
    subprocess.run(["xdotool", "windowactivate", "--sync", ids[0]], capture_output=True)
    time.sleep(0.2)
    subprocess.run(["xdotool", "key", "--clearmodifiers", key], check=True)


def heard_dialog(app, caption):
    """The dialog's announcement: role, name, icon name and text; checks its parts."""
    dialog = wait_for(f"'{caption}' dialog", lambda: window(app, caption))
    parts = list(descendants(dialog))
    images = [p for p in parts if p.getRoleName() in ("image", "icon")]
    labels = [p.name for p in parts if p.getRoleName() == "label" and p.name]
    buttons = [p.name for p in parts if p.getRoleName() == "push button"]
    if not images or images[0].name != caption:
        fail(f"the '{caption}' dialog's icon is named {[i.name for i in images]}")
    if buttons != ["OK"]:
        fail(f"the '{caption}' dialog offers {buttons}, expected one OK")
    if dialog.getRoleName() not in ("dialog", "alert"):
        fail(f"the '{caption}' dialog has the role {dialog.getRoleName()}")
    button = wait_for("focus in the dialog", lambda: focused(dialog))
    if (button.name, button.getRoleName()) != ("OK", "push button"):
        fail(f"focus in the '{caption}' dialog is on {button.name} {button.getRoleName()}")
    print(f"dialog: {dialog.name} {dialog.getRoleName()}; {images[0].getRoleName()} "
          f"'{images[0].name}'; text: {spoken(' '.join(labels))}; "
          f"focus: {button.name} {button.getRoleName()}")
    return labels


def heard_progress(app, stallfs):
    """The progress window of a restore from a drive that stops answering:
    its bar is named; Escape cancels it."""
    prefix = pathlib.Path(os.environ["WINEPREFIX"])
    repair = prefix / "drive_c/windows/repair"
    backing = prefix.parent / "stalling-drive"
    backing.mkdir()
    (backing / "autoexec.nt").write_bytes(os.urandom(4 << 20))
    drive = subprocess.Popen([stallfs, str(backing), str(repair), "/autoexec.nt", "1048576"],
                             stderr=subprocess.DEVNULL)
    try:
        wait_for("the stalling drive", lambda: os.path.ismount(repair))
        press(TITLE, "Return")
        progress = wait_for("progress window", lambda: window(app, "Restore Files"))
        bars = [p for p in descendants(progress) if p.getRoleName() == "progress bar"]
        if [b.name for b in bars] != ["Copying the repair copy"]:
            fail(f"the progress bars are named {[b.name for b in bars]}")
        print(f"progress: {progress.name} {progress.getRoleName()}; "
              f"{bars[0].getRoleName()} '{bars[0].name}'")
        press("Restore Files", "Escape")
        heard_dialog(app, "Warning")
        press("Warning", "Return")
        wait_for("the warning to close", lambda: window(app, "Warning") is None)
    finally:
        drive.kill()
        drive.wait()
        subprocess.run(["fusermount3", "-u", "-z", str(repair)], capture_output=True)
        (backing / "autoexec.nt").unlink()
        backing.rmdir()


CHOOSER_PROMPT = (
    "Several Windows installations hold a repair copy. Choose the one whose system files "
    "should be restored:"
)


@contextlib.contextmanager
def running(program, environment):
    """The program, killed at the end should it still be running."""
    process = subprocess.Popen([program], env=environment)
    try:
        yield process
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()


def check_chooser_and_none_found(program):
    """Without WINEPREFIX: what the chooser says on opening, and the short none-found error."""
    home = pathlib.Path(os.environ["WINEPREFIX"]).parent / "home"
    repairs = []
    for folder in ("Games/first", "Games/second"):
        repair = home / folder / "drive_c/windows/repair/autoexec.nt"
        repair.parent.mkdir(parents=True)
        repair.write_bytes(b"REM repair copy\r\n")
        repairs.append(repair)
    environment = dict(os.environ, HOME=str(home), QT_QPA_PLATFORM="xcb",
                       QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
    del environment["WINEPREFIX"]
    with running(program, environment) as process:
        app = wait_for(f"application '{APPLICATION}' on the accessibility bus", application)
        wait_for(f"window '{TITLE}'", lambda: window(app, TITLE))
        press(TITLE, "Return")
        chooser = wait_for("the chooser", lambda: window(app, "Choose Installation"))
        # On opening: the dialog's name and description (the prompt), then the
        # focused row, name and folder.
        if chooser.description != CHOOSER_PROMPT:
            fail(f"the chooser's description is '{chooser.description}'")
        row = wait_for("focus in the chooser", lambda: focused(chooser))
        # The marks that isolate a name are not spoken.
        said = f"{row.name} {row.description}".replace("\u2068", "").replace("\u2069", "")
        first = str(home / "Games/first")
        if "first (Games)" not in said or first not in said:
            fail(f"the focused {row.getRoleName()} says '{said}', not the first row")
        print(f"chooser: {chooser.name} {chooser.getRoleName()}; {chooser.description}; "
              f"focus: {row.getRoleName()} '{spoken(said)}'")
        press("Choose Installation", "Escape")
        wait_for("the chooser to close", lambda: window(app, "Choose Installation") is None)

        # None found: the screen reader hears a short text; the list of places
        # stays on the screen (checked by the unit test of the choice).
        for repair in repairs:
            repair.unlink()
        press(TITLE, "Return")
        labels = heard_dialog(app, "Error")
        heard = spoken(" ".join(labels))
        if len(heard.split()) > 50 or "WINEPREFIX" not in heard:
            fail(f"the none-found error says {len(heard.split())} words: {heard}")
        press("Error", "Return")
        wait_for("the error dialog to close", lambda: window(app, "Error") is None)
        press(TITLE, "Tab")
        press(TITLE, "space")
        if process.wait(timeout=10) != 0:
            fail(f"the program exited with {process.returncode}")


def main():
    program = sys.argv[1]
    stallfs = sys.argv[2] if len(sys.argv) > 2 and os.access("/dev/fuse", os.W_OK) else None
    # Starts the accessibility bus, which Qt waits for rather than starts.
    pyatspi.Registry.getDesktop(0)
    environment = dict(os.environ, QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
    with running(program, environment) as process:
        app = wait_for(f"application '{APPLICATION}' on the accessibility bus", application)
        main_window = wait_for(f"window '{TITLE}'", lambda: window(app, TITLE))
        if main_window.getRoleName() != "dialog":
            fail(f"the window's role is {main_window.getRoleName()}")
        hears_explanation_once(main_window, "on opening")

        button = wait_for("focused control", lambda: focused(main_window))
        if (button.name, button.getRoleName()) != ("Restore Files", "push button"):
            fail(f"focus is on {button.name} {button.getRoleName()}")
        print(f"focus: {button.name} {button.getRoleName()}")

        # No repair copy yet: the restore fails and says why.
        press(TITLE, "Return")
        text = heard_dialog(app, "Error")
        if not any("autoexec.nt" in line for line in text):
            fail(f"the error dialog does not name the file: {text}")
        press("Error", "Return")
        wait_for("the error dialog to close", lambda: window(app, "Error") is None)
        hears_explanation_once(main_window, "back in the window")

        if stallfs:
            heard_progress(app, stallfs)
        else:
            print("progress: not heard (no stalling file system to slow the copy down)")

        repair = pathlib.Path(os.environ["WINEPREFIX"], "drive_c/windows/repair/autoexec.nt")
        repair.write_bytes(b"REM repair copy\r\n")
        press(TITLE, "Return")
        text = heard_dialog(app, "Information")
        if text != [RESTORED]:
            fail(f"the information dialog reads {text}")
        press("Information", "Return")
        if process.wait(timeout=10) != 0:
            fail(f"the program exited with {process.returncode}")
    check_chooser_and_none_found(program)
    print("PASS")


main()
