#!/usr/bin/env python3
"""What a screen reader hears from the real program, read through AT-SPI.

Run by accessibility.sh inside a private D-Bus session, with DISPLAY set to a
private X server and WINEPREFIX to an installation without a repair copy.
With STALLFS (the tests' stalling FUSE file system), the progress window of a
restore whose drive stops answering is heard too. Then, without WINEPREFIX, in
a home folder of its own: the chooser with the one installation found, then
among two (its prompt heard first, the row chosen heard with no key pressed
and again when Tab comes back to the list), and the error when none is found, once at the desktop's scale and
once at twice that, where the error must still fit the screen. Every window activation is counted: each
dialog is announced once, and the one the program makes ahead is not announced
before it is shown.
Usage: accessibility.py PROGRAM [STALLFS]
"""

import contextlib
import os
import pathlib
import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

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


def pump():
    """Hands the AT-SPI events that have arrived to their listeners."""
    context = GLib.MainContext.default()
    while context.iteration(False):
        pass


class Announcements:
    """The windows a screen reader announces, by name, in the order activated."""

    def __init__(self):
        self.names = []
        pyatspi.Registry.registerEventListener(self._record, "window:activate")

    def _record(self, event):
        self.names.append(event.source.name if event.source else None)

    def since(self, mark):
        pump()
        return self.names[mark:]

    def mark(self):
        pump()
        return len(self.names)


ANNOUNCED = None  # the Announcements of the whole run
# Seconds an awaited event may take before the test gives up on it (lib.sh's
# PATIENCE): on a busy machine a window can take many seconds to appear.
PATIENCE = int(os.environ.get("PATIENCE", "30"))


def wait_for(what, find, seconds=PATIENCE):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        pump()
        try:
            found = find()
        except Exception:  # the tree changes while it is walked
            found = None
        if found:
            return found
        time.sleep(0.2)
    fail(f"no {what() if callable(what) else what} within {seconds} s")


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
    """What a screen reader reads as a dialog becomes active: its caption, then the labels that
    name no control, in order, or its description when there are none (Orca's rule for dialogs).
    A label that names a control is read only when that control gets the focus."""
    labels = []
    for node in descendants(window):
        if node.getRoleName() != "label" or not node.name:
            continue
        if not node.getState().contains(pyatspi.STATE_SHOWING):
            continue
        relations = [r.getRelationType() for r in node.getRelationSet()]
        if pyatspi.RELATION_LABEL_FOR not in relations:
            labels.append(node.name)
    return spoken(" ".join([window.name] + (labels or [window.description])))


def heard_on_focus(window, control):
    """What a screen reader reads as a control gets the focus: the labels that name it, then its
    own name."""
    labels = [node.name for node in descendants(window) if node.getRoleName() == "label"
              for relation in node.getRelationSet()
              if relation.getRelationType() == pyatspi.RELATION_LABEL_FOR
              and control in [relation.getTarget(i) for i in range(relation.getNTargets())]]
    return spoken(" ".join(labels + [control.name]))


def hears_explanation_once(window, when):
    heard = heard_on_activation(window)
    if heard.count(EXPLANATION) != 1:
        fail(f"{when} a screen reader hears the explanation {heard.count(EXPLANATION)} times: {heard}")
    print(f"{when}: {heard}")


def press(title, key):
    """Activates the window with that exact title and types the key into it
    once the X server's input focus is in it (as lib.sh's press)."""
    ids = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{title}$"],
                         capture_output=True, text=True).stdout.split()
    if not ids:
        fail(f"no X window titled '{title}'")
    subprocess.run(["xdotool", "windowactivate", "--sync", ids[0]], capture_output=True)
    wait_for(f"input focus in '{title}'", lambda: subprocess.run(
        ["xdotool", "getwindowfocus"], capture_output=True, text=True).stdout.strip() == ids[0])
    subprocess.run(["xdotool", "key", "--clearmodifiers", key], check=True)


def field_text(dialog):
    """The text of the dialog's text field, if it shows one: reached with Tab."""
    for node in descendants(dialog):
        if node.getRoleName() == "text" and node.getState().contains(pyatspi.STATE_SHOWING):
            text = node.queryText()
            return text.getText(0, text.characterCount)
    return None


def heard_dialog(app, caption, mark):
    """The dialog's announcement: role, name, icon name and what a screen reader reads as it
    opens; checks its parts and that it was announced once since mark. Returns what is heard
    and the text of its text field (None without one)."""
    dialog = wait_for(f"'{caption}' dialog", lambda: window(app, caption))
    parts = list(descendants(dialog))
    images = [p for p in parts if p.getRoleName() in ("image", "icon")]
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
    wait_for(f"the '{caption}' dialog to be announced", lambda: caption in ANNOUNCED.since(mark))
    announced = ANNOUNCED.since(mark)
    if announced.count(caption) != 1:
        fail(f"the '{caption}' dialog was announced {announced.count(caption)} times: {announced}")
    heard = heard_on_activation(dialog)
    field = field_text(dialog)
    print(f"dialog: {dialog.name} {dialog.getRoleName()}; {images[0].getRoleName()} "
          f"'{images[0].name}'; heard: {heard}; focus: {button.name} {button.getRoleName()}"
          + ("" if field is None else f"; reached with Tab: {len(field.split())} words"))
    return heard, field


def heard_once(heard, text, where):
    """Fails unless heard holds text exactly once."""
    if heard.count(spoken(text)) != 1:
        fail(f"{where}: '{text}' is heard {heard.count(spoken(text))} times: {heard}")


def close_dialog(app, caption):
    """Closes the dialog with Enter."""
    press(caption, "Return")
    wait_for(f"the '{caption}' dialog to close", lambda: window(app, caption) is None)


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
        mark = ANNOUNCED.mark()
        press("Restore Files", "Escape")
        heard, _ = heard_dialog(app, "Warning", mark)
        heard_once(heard, "The restore was cancelled; System Files were not restored.", "warning")
        close_dialog(app, "Warning")
    finally:
        drive.kill()
        drive.wait()
        subprocess.run(["fusermount3", "-u", "-z", str(repair)], capture_output=True)
        (backing / "autoexec.nt").unlink()
        backing.rmdir()


CHOOSER_PROMPT_ONE = (
    "One Windows installation was found with a repair copy. Choose it to restore its system files:"
)
CHOOSER_PROMPT = (
    "Several Windows installations hold a repair copy. Choose the one whose system files "
    "should be restored:"
)
NOT_LISTED = (
    "To use an installation that is not listed, start the tool as "
    "WINEPREFIX=/path/to/installation quorvale-dos-repair"
)
NONE_FOUND = "System Files could not be restored."
MISSING = "Missing (in system32)"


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


def heard_row(cell):
    """What a screen reader reads as a row of a table gets the focus: each of its cells, without
    the marks that isolate a name."""
    table = cell.parent.queryTable()
    row = table.getRowAtIndex(cell.getIndexInParent())
    cells = [table.getAccessibleAt(row, column) for column in range(table.nColumns)]
    said = " ".join(f"{c.name} {c.description}" for c in cells)
    return spoken(said.replace("\u2068", "").replace("\u2069", ""))


class FocusMoves:
    """What a screen reader speaks as the focus moves, in order: for a cell of a table its row
    (heard_row), for any other object its name and role; read as each event arrives, while the
    object is there. A cell's focus followed at once by its table's is not heard: the screen
    reader speaks the table instead (Qt tells of the current cell as its view takes the focus,
    then of the view)."""

    def __init__(self):
        self.moves = []  # (what is spoken, what its table is spoken as; None for no cell)
        pyatspi.Registry.registerEventListener(self._record, "object:state-changed:focused")

    @staticmethod
    def _said(node):
        return spoken(f"{node.name} {node.getRoleName()}")

    def _record(self, event):
        if event.detail1 != 1 or event.source is None:
            return
        try:
            source = event.source
            parent = source.parent
            if parent and parent.getRoleName() in ("table", "tree table", "tree"):
                self.moves.append((heard_row(source), self._said(parent)))
            else:
                self.moves.append((self._said(source), None))
        except Exception:  # gone before it was read
            self.moves.append((None, None))

    @property
    def heard(self):
        pump()
        return [said for (said, table), following in zip(self.moves, self.moves[1:] + [None])
                if table is None or following is None or following[0] != table]

    def in_order(self, *said, since=0):
        """Whether the focus moved to each of said, in that order, since the mark given."""
        pump()
        moved = iter(what for what, _ in self.moves[since:])
        return all(any(what == one for what in moved) for one in said)

    def mark(self):
        pump()
        return len(self.moves)

    def close(self):
        pyatspi.Registry.deregisterEventListener(self._record, "object:state-changed:focused")


def check_chooser(app, home, prompt, rows):
    """What the chooser says on opening: its prompt, then how to use an installation not listed,
    once each; then the row chosen, with no key pressed: name, launcher, state of its start-up
    file and folder, once; each further row once as Down reaches it; the row chosen once more
    when Tab comes back to the list. rows: (name, state as the chooser words it) in the order
    shown."""
    moves = FocusMoves()
    try:
        mark = ANNOUNCED.mark()
        press(TITLE, "Return")
        chooser = wait_for("the chooser", lambda: window(app, "Choose Installation"))
        wait_for("the chooser to be announced",
                 lambda: "Choose Installation" in ANNOUNCED.since(mark))
        announced = ANNOUNCED.since(mark)
        if announced.count("Choose Installation") != 1:
            fail(f"the chooser was announced {announced.count('Choose Installation')} times: "
                 f"{announced}")
        expected = [spoken(f"{name} (Games) {state} {home / 'Games' / name}")
                    for name, state in rows]
        # Told after the list itself, so that the row is what is heard last.
        wait_for(lambda: f"the row of {rows[0][0]} heard, no key pressed (the focus moved to "
                         f"{moves.moves})",
                 lambda: moves.in_order("Windows installations tree", expected[0]))
        the_list = next(n for n in descendants(chooser)
                        if n.name == "Windows installations" and n.getRoleName() != "label")
        opening = heard_on_activation(chooser) + " " + heard_on_focus(chooser, the_list)
        heard_once(opening, prompt, "the chooser on opening")
        heard_once(opening, NOT_LISTED, "the chooser on opening")
        if opening.index(spoken(prompt)) > opening.index(spoken(NOT_LISTED)):
            fail(f"the chooser's prompt is heard after the note on installations not listed: "
                 f"{opening}")
        print(f"chooser: {chooser.name} {chooser.getRoleName()}; heard: {opening}")
        for index, heard in enumerate(expected):
            if index:
                press("Choose Installation", "Down")
                wait_for(f"row {index + 1} to be heard", lambda: heard in moves.heard)
            print(f"chooser: row {index + 1} of {len(rows)}: '{heard}'")
        # Away to OK and back: the row chosen is heard again.
        press("Choose Installation", "Tab")
        wait_for("the focus on OK", lambda: "OK push button" in moves.heard)
        mark = moves.mark()
        press("Choose Installation", "shift+Tab")
        wait_for(lambda: f"the row chosen heard again, back in the list (the focus moved to "
                         f"{moves.moves[mark:]})",
                 lambda: moves.in_order("Windows installations tree", expected[-1], since=mark))
        press("Choose Installation", "Escape")
        wait_for("the chooser to close", lambda: window(app, "Choose Installation") is None)
        heard = [h for h in moves.heard if h in expected]
        if heard != expected + [expected[-1]]:
            fail(f"the chooser's rows are heard as {heard}, expected each once, then the row "
                 f"chosen again; the focus moved to {moves.moves}")
        print(f"chooser: rows heard, Tab back included: {heard}")
    finally:
        moves.close()


def x_geometry(title):
    """The window's frame on the X screen (the window manager's frame extents included), and
    its client area: (x, y, width, height) each, in the screen's pixels."""
    wid = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{title}$"],
                         capture_output=True, text=True).stdout.split()[0]
    shell = subprocess.run(["xdotool", "getwindowgeometry", "--shell", wid],
                           capture_output=True, text=True, check=True).stdout
    g = dict(line.split("=") for line in shell.split())
    client = (int(g["X"]), int(g["Y"]), int(g["WIDTH"]), int(g["HEIGHT"]))
    extents = subprocess.run(["xprop", "-id", wid, "_NET_FRAME_EXTENTS"],
                             capture_output=True, text=True).stdout
    left, right, top, bottom = ([int(n) for n in extents.split("=")[1].split(",")]
                                if "=" in extents else (0, 0, 0, 0))
    frame = (client[0] - left, client[1] - top, client[2] + left + right,
             client[3] + top + bottom)
    return frame, client


def screen_size():
    out = subprocess.run(["xwininfo", "-root"], capture_output=True, text=True, check=True).stdout
    size = {line.split(":")[0].strip(): int(line.split(":")[1])
            for line in out.splitlines() if line.strip().startswith(("Width:", "Height:"))}
    return size["Width"], size["Height"]


def check_fits_screen(dialog, caption, scale):
    """The dialog's frame and its OK button lie on the X screen. The button's place comes from
    AT-SPI, relative to its window, in whatever unit the toolkit reports it: scaled to the
    window's size on the X screen."""
    screen = screen_size()
    frame, client = x_geometry(caption)
    ok = next(p for p in descendants(dialog) if p.getRoleName() == "push button")
    window_extents = dialog.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    button = ok.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    ratio = client[2] / window_extents.width
    button_on_x = (client[0] + round((button.x - window_extents.x) * ratio),
                   client[1] + round((button.y - window_extents.y) * ratio),
                   round(button.width * ratio), round(button.height * ratio))
    for name, (x, y, w, h) in (("window", frame), ("OK button", button_on_x)):
        if x < 0 or y < 0 or x + w > screen[0] or y + h > screen[1]:
            fail(f"at scale {scale} the {caption} {name} is {w}x{h} at {x},{y} "
                 f"on a {screen[0]}x{screen[1]} screen")
        print(f"scale {scale}: {caption} {name} {w}x{h} at {x},{y} on {screen[0]}x{screen[1]}")


def check_none_found(app, scale):
    """The none-found error: a short text heard once, the list of places reached with Tab, and
    the dialog with its OK button on the screen."""
    mark = ANNOUNCED.mark()
    press(TITLE, "Return")
    heard, field = heard_dialog(app, "Error", mark)
    heard_once(heard, NONE_FOUND, f"the none-found error at scale {scale}")
    if len(heard.split()) > 60 or "WINEPREFIX" not in heard:
        fail(f"the none-found error says {len(heard.split())} words: {heard}")
    if field is None or "~/.PlayOnLinux/wineprefix/*" not in field:
        fail(f"the list of places cannot be reached: {field}")
    dialog = window(app, "Error")
    check_fits_screen(dialog, "Error", scale)
    press("Error", "Tab")
    field = wait_for("the list of places to be reached with Tab",
                     lambda: next((n for n in descendants(dialog) if n.getRoleName() == "text"
                                   and n.getState().contains(pyatspi.STATE_FOCUSED)), None))
    check_read_line_by_line(field, scale)
    close_dialog(app, "Error")


class CaretMoves:
    """The lines a screen reader speaks as the caret moves: the line at each new caret offset
    of the text object, in order."""

    def __init__(self, text_object):
        self.text_object = text_object
        self.lines = []
        pyatspi.Registry.registerEventListener(self._record, "object:text-caret-moved")

    def _record(self, event):
        if event.source == self.text_object:
            text = self.text_object.queryText()
            line = text.getTextAtOffset(event.detail1, pyatspi.TEXT_BOUNDARY_LINE_START)[0]
            self.lines.append((event.detail1, line.strip()))

    def close(self):
        pyatspi.Registry.deregisterEventListener(self._record, "object:text-caret-moved")


def check_read_line_by_line(field, scale):
    """Down and Page Down move the field's caret, and each move is told with a line of the text
    that follows the one read before: what a screen reader speaks."""
    moves = CaretMoves(field)
    try:
        for key in ("Down", "Down", "Next"):
            before = len(moves.lines)
            press("Error", key)
            wait_for(f"move of the caret on {key} at scale {scale}",
                     lambda: len(moves.lines) > before)
        offsets = [offset for offset, _ in moves.lines]
        if offsets != sorted(set(offsets)) or not any(line for _, line in moves.lines):
            fail(f"at scale {scale} the caret moves through the places as {moves.lines}")
        print(f"scale {scale}: the list of places read line by line: {moves.lines}")
    finally:
        moves.close()


def check_chooser_and_none_found(program):
    """Without WINEPREFIX: the chooser with one installation, then with two, then the none-found
    error at the desktop's scale and at twice that."""
    home = pathlib.Path(os.environ["WINEPREFIX"]).parent / "home"
    copy = b"REM repair copy\r\n"
    windows = {name: home / "Games" / name / "drive_c/windows" for name in ("first", "second")}
    (windows["first"] / "repair").mkdir(parents=True)
    (windows["first"] / "repair/autoexec.nt").write_bytes(copy)
    environment = dict(os.environ, HOME=str(home), QT_QPA_PLATFORM="xcb",
                       QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
    del environment["WINEPREFIX"]
    chooser_checked = False
    for scale in ("1", "2"):
        with running(program, dict(environment, QT_SCALE_FACTOR=scale)) as process:
            app = wait_for(f"application '{APPLICATION}' on the accessibility bus", application)
            wait_for(f"window '{TITLE}'", lambda: window(app, TITLE))
            if not chooser_checked:
                # One found: offered alone, its start-up file missing.
                check_chooser(app, home, CHOOSER_PROMPT_ONE, [("first", MISSING)])
                # Two: the one whose start-up file is missing first, though found second.
                (windows["first"] / "system32").mkdir()
                (windows["first"] / "system32/autoexec.nt").write_bytes(copy)
                (windows["second"] / "repair").mkdir(parents=True)
                (windows["second"] / "repair/autoexec.nt").write_bytes(copy)
                check_chooser(app, home, CHOOSER_PROMPT,
                              [("second", MISSING), ("first", "Same as the repair copy (in system32)")])
                for folder in windows.values():
                    (folder / "repair/autoexec.nt").unlink()
                chooser_checked = True
            check_none_found(app, scale)
            press(TITLE, "Tab")
            press(TITLE, "space")
            if process.wait(timeout=PATIENCE) != 0:
                fail(f"the program exited with {process.returncode}")


def prepared_dialog(app):
    """The message dialog the program makes ahead: there, hidden."""
    return next((w for w in app if w and w.getRoleName() == "alert"
                 and not w.getState().contains(pyatspi.STATE_SHOWING)), None)


def main():
    global ANNOUNCED
    program = sys.argv[1]
    stallfs = sys.argv[2] if len(sys.argv) > 2 and os.access("/dev/fuse", os.W_OK) else None
    # Starts the accessibility bus, which Qt waits for rather than starts.
    pyatspi.Registry.getDesktop(0)
    ANNOUNCED = Announcements()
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

        # Made ahead, hidden: not announced.
        wait_for("the dialog made ahead", lambda: prepared_dialog(app))
        announced = ANNOUNCED.since(0)
        if any(name != TITLE for name in announced):
            fail(f"announced before any dialog was shown: {announced}")

        # No repair copy yet: the restore fails and says why.
        mark = ANNOUNCED.mark()
        press(TITLE, "Return")
        heard, _ = heard_dialog(app, "Error", mark)
        heard_once(heard, "System Files could not be restored. The repair copy could not be found.",
                   "the error")
        if "autoexec.nt" not in heard:
            fail(f"the error dialog does not name the file: {heard}")
        close_dialog(app, "Error")
        hears_explanation_once(main_window, "back in the window")

        if stallfs:
            heard_progress(app, stallfs)
        else:
            print("progress: not heard (no stalling file system to slow the copy down)")

        repair = pathlib.Path(os.environ["WINEPREFIX"], "drive_c/windows/repair/autoexec.nt")
        repair.write_bytes(b"REM repair copy\r\n")
        mark = ANNOUNCED.mark()
        press(TITLE, "Return")
        heard, _ = heard_dialog(app, "Information", mark)
        if heard != spoken(f"Information {RESTORED}"):
            fail(f"the information dialog is heard as '{heard}'")
        press("Information", "Return")
        if process.wait(timeout=PATIENCE) != 0:
            fail(f"the program exited with {process.returncode}")
    check_chooser_and_none_found(program)
    print("PASS")


main()
