#!/usr/bin/env python3
"""Drives the window through the accessibility bus, as a screen reader would.

    atspi_client.py VANTRELL VANTRELL_CONVERT WORK_DIR

Runs inside a private session bus and X server. Exits 0 when every check holds, 1 when one
fails, 77 when the accessibility bus cannot be had.
"""
import os
import re
import struct
import subprocess
import sys
import threading
import time

SKIP = 77
DEADLINE = time.monotonic() + 150


def write_bmp(path, width, height, seed):
    # Noise, so that the JPEG quality shows in the output's bytes.
    row = (width * 3 + 3) & ~3
    pixels = bytearray()
    state = seed
    for _ in range(height):
        line = bytearray()
        for _ in range(width * 3):
            state = (state * 1103515245 + 12345) & 0x7FFFFFFF
            line.append(state >> 23)
        pixels += line + bytes(row - len(line))
    header = struct.pack("<2sIHHI", b"BM", 54 + len(pixels), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    with open(path, "wb") as out:
        out.write(header + info + pixels)


def reading_status():
    """The bus launcher's status properties, or None when there is no accessibility bus."""
    import dbus
    try:
        bus = dbus.SessionBus()
        launcher = bus.get_object("org.a11y.Bus", "/org/a11y/bus")
        dbus.Interface(launcher, "org.a11y.Bus").GetAddress()
        return dbus.Interface(launcher, "org.freedesktop.DBus.Properties")
    except dbus.DBusException as error:
        print(f"SKIPPED: no accessibility bus: {error}")
        return None


def libraries(pid):
    with open(f"/proc/{pid}/maps") as maps:
        return {line.split()[-1].rsplit("/", 1)[-1] for line in maps if "/" in line}


class Frames:
    """The program's frame reports on its standard error, counted as they come."""

    def __init__(self, stream):
        self.count = 0
        self.first = threading.Event()
        threading.Thread(target=self.read, args=(stream,), daemon=True).start()

    def read(self, stream):
        for line in stream:
            if line.startswith(b"first-frame"):
                self.first.set()
            elif line.startswith(b"frame "):
                self.count += 1
            else:
                sys.stderr.buffer.write(line)


class Failure(Exception):
    pass


def check(condition, what):
    if not condition:
        raise Failure(what)
    print(f"ok: {what}")


def pump(seconds):
    """Waits, handing the bus's events to their listeners meanwhile."""
    from gi.repository import GLib
    context = GLib.MainContext.default()
    end = time.monotonic() + seconds
    while True:
        while context.pending():
            context.iteration(False)
        if time.monotonic() >= end:
            return
        time.sleep(0.005)


def wait_for(what, probe, pause=0.1):
    """Polls probe until it returns something true; fails once the test's time is up."""
    while True:
        try:
            result = probe()
        except Failure:
            raise
        except Exception:  # an object that went away between two reads
            result = None
        if result:
            print(f"ok: {what}")
            return result
        if time.monotonic() > DEADLINE:
            raise Failure(f"timed out waiting for: {what}")
        pump(pause)


def main():
    vantrell, converter, work = sys.argv[1:4]
    import dbus
    status = reading_status()
    if status is None:
        return SKIP
    if status.Get("org.a11y.Status", "ScreenReaderEnabled") or status.Get("org.a11y.Status", "IsEnabled"):
        print("SKIPPED: screen reading is on already")
        return SKIP

    import pyatspi

    photos = os.path.join(work, "photos")
    os.makedirs(photos)
    names = ["a.bmp", "b.bmp", "c.bmp"]
    for seed, name in enumerate(names, 1):
        write_bmp(os.path.join(photos, name), 96, 64, seed)
    home = os.path.join(work, "home")
    os.makedirs(home)
    environment = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
                       ASAN_OPTIONS="detect_leaks=0", VANTRELL_REPORT_FIRST_FRAME="1",
                       VANTRELL_REPORT_FRAMES="1")
    program = subprocess.Popen([vantrell] + [os.path.join(photos, n) for n in names],
                               env=environment, stderr=subprocess.PIPE)
    frames = Frames(program.stderr)
    try:
        # No reader: the window starts without ATK. Then a reader comes, as Orca does.
        check(frames.first.wait(timeout=60), "the window shows its first frame")
        time.sleep(0.5)
        loaded = libraries(program.pid)
        check(not any(name.startswith(("libatk-1.0", "libatk-bridge")) for name in loaded),
              "without a screen reader neither ATK nor its bridge is loaded")
        status.Set("org.a11y.Status", "ScreenReaderEnabled", dbus.Boolean(True))
        drive(pyatspi, program, photos, converter, work)
        check(any(name.startswith("libatk-bridge") for name in libraries(program.pid)),
              "the bridge is loaded once the reader is on")
        # Idle, the window sleeps in its event wait: no frames without a cause.
        time.sleep(1)
        before = frames.count
        time.sleep(2)
        check(frames.count - before < 10, f"the idle window drew {frames.count - before} frames in 2 s")
        return 0
    except Failure as failure:
        print(f"FAILED: {failure}")
        return 1
    finally:
        program.terminate()
        try:
            program.wait(timeout=20)
            print("the program ended with", program.returncode)
        except subprocess.TimeoutExpired:
            program.kill()
            program.wait()


def walk(accessible):
    yield accessible
    for child in accessible:
        if child is not None:
            yield from walk(child)


def find(frame, role, name=None, starts=None):
    for accessible in walk(frame):
        if accessible.getRoleName() != role:
            continue
        if name is not None and accessible.name != name:
            continue
        if starts is not None and not accessible.name.startswith(starts):
            continue
        return accessible
    return None


def act(accessible, action_name):
    action = accessible.queryAction()
    for index in range(action.nActions):
        if action.getName(index) == action_name:
            return action.doAction(index)
    raise Failure(f"{accessible.name!r} has no {action_name} action")


def rows(frame):
    """Each row's name and state: the row's first text is its state."""
    found = []
    for row in walk(frame):
        if row.getRoleName() == "list item":
            labels = [child for child in row if child.getRoleName() == "label"]
            found.append((row.name, labels[0].name))
    return found


def files(frame):
    """The rows' photos, in order: a row is read as its photo's name, then its state."""
    return [name.split(", ")[0] for name, _ in rows(frame)]


def focused(pyatspi, frame):
    return next((each for each in walk(frame) if each.getState().contains(pyatspi.STATE_FOCUSED)), None)


def whole_text(accessible):
    text = accessible.queryText()
    return text.getText(0, -1), text.characterCount


def text_at(accessible, offset, boundary):
    return tuple(accessible.queryText().getTextAtOffset(offset, boundary))


def selected_names(accessible):
    selection = accessible.querySelection()
    return [selection.getSelectedChild(i).name for i in range(selection.nSelectedChildren)]


def child_index(accessible, name):
    return [child.name for child in accessible].index(name)


def drive(pyatspi, program, photos, converter, work):
    try:
        pyatspi.setCacheLevel(pyatspi.CACHE_NONE)
    except AttributeError:
        pass

    def our_frame():
        if program.poll() is not None:
            raise Failure(f"the program ended with {program.returncode}")
        for application in pyatspi.Registry.getDesktop(0):
            if application is None or application.name != "Vantrell":
                continue
            if application.get_process_id() != program.pid:
                continue
            for window in application:
                if window.getRoleName() == "frame" and window.name == "Vantrell":
                    # The tree comes with the frame after the one that switched it on.
                    if window.childCount > 1:
                        return window
        return None

    frame = wait_for("the window is on the bus by its name", our_frame, pause=0.2)
    check(frame.getApplication().getRoleName() == "application", "the frame's parent is the application")
    check(frame.get_object_locale() == "en", "the frame carries the interface language")

    for role, name in [("push button", "Add photos…"), ("push button", "Add folder…"),
                       ("push button", "Clear"), ("radio button", "JPG"), ("radio button", "PNG"),
                       ("radio button", "WebP (lossless)"), ("slider", "quality"),
                       ("spin button", "quality"), ("push button", "Convert 3 photos"),
                       ("list", None), ("combo box", None), ("notification", None)]:
        check(find(frame, role, name) is not None, f"a {role} named {name!r}")
    check(rows(frame) == [(f"{n}, Waiting", "Waiting") for n in ["a.bmp", "b.bmp", "c.bmp"]],
          "a row per photo, read with its state")
    # Readers leave a list item's place out by default: the row's description tells it.
    check(find(frame, "list item", "a.bmp, Waiting").description == "1 of 3", "a row tells its place")
    # As in a desktop's own window, the first control has the focus from the start.
    start = focused(pyatspi, frame)
    check(start is not None and (start.getRoleName(), start.name) == ("push button", "Add photos…"),
          "the first control has the focus at the start")
    # A row takes the focus, and the focused row is the list's selection.
    second = find(frame, "list item", "b.bmp, Waiting")
    check(second.getState().contains(pyatspi.STATE_FOCUSABLE), "a row takes the focus")
    second.queryComponent().grabFocus()
    wait_for("the row has the focus", lambda: focused(pyatspi, frame) is not None and
             focused(pyatspi, frame).name == "b.bmp, Waiting")
    check(find(frame, "list item", "b.bmp, Waiting").getState().contains(pyatspi.STATE_SELECTED),
          "the focused row is selected")
    update = find(frame, "check box", "Automatically update")
    check(update.description.startswith("Checks for new versions"),
          "the update check box is described by its tooltip")

    # Static text through the text interface, by character and by word.
    version = find(frame, "label", starts="v0.")
    check(whole_text(version) == (version.name, len(version.name)), "the version reads as text")
    check(chr(version.queryText().getCharacterAtOffset(0)) == "v", "its first character is v")
    check(text_at(version, len(version.name) - 2, pyatspi.TEXT_BOUNDARY_WORD_START) ==
          ("(dev)", len(version.name) - 5, len(version.name)), "its last word is (dev)")
    check(text_at(version, 0, pyatspi.TEXT_BOUNDARY_CHAR) == ("v", 0, 1), "its first character alone")

    slider = find(frame, "slider", "quality")
    value = slider.queryValue()
    check((value.currentValue, value.minimumValue, value.maximumValue) == (90, 40, 100),
          "the quality slider reads 90 of 40 to 100")
    extents = slider.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    check(extents.width > 0 and extents.height > 0, "the slider has extents on screen")

    # A row's remove action takes it out. The removal names the row's place, and the row's
    # object still answers as it was for whoever reads of the removal after it.
    row = find(frame, "list item", "c.bmp, Waiting")
    remove = [child for child in row if child.getRoleName() == "push button"][0]
    check(remove.name == "Remove from the list", "the row's remove button is named")
    removals = []

    def removed(event):
        if event.any_data is not None and event.any_data.getRoleName() == "list item":
            removals.append((event.detail1, event.any_data.name))

    pyatspi.Registry.registerEventListener(removed, "object:children-changed:remove")
    pump(0.2)
    act(remove, "click")
    wait_for("the removed row leaves the list", lambda: files(frame) == ["a.bmp", "b.bmp"])
    pump(0.3)
    pyatspi.Registry.deregisterEventListener(removed, "object:children-changed:remove")
    check(removals == [(2, "c.bmp, Waiting")], f"the list tells of the third row's removal: {removals}")
    state = row.getState()
    check(row.name == "c.bmp, Waiting" and not state.contains(pyatspi.STATE_DEFUNCT) and
          not state.contains(pyatspi.STATE_SHOWING), "the removed row answers as it was, not shown")

    # The format radio buttons: PNG, then back to JPEG.
    def checked(name):
        button = find(frame, "radio button", name)
        return button.getState().contains(pyatspi.STATE_CHECKED)

    # The format through the selection interface of its group, then back through the action.
    formats = find(frame, "panel", "Convert to")
    check(selected_names(formats) == ["JPG"], "the format group has JPG selected")
    check(selected_names(find(frame, "panel", "Save to")) == ["the same folder as the original"],
          "the destination group has the same folder selected")
    selection_changes = []

    def selection_changed(event):
        selection_changes.append(event.source.name)

    pyatspi.Registry.registerEventListener(selection_changed, "object:selection-changed")
    pump(0.2)
    formats.querySelection().selectChild(child_index(formats, "PNG"))
    wait_for("PNG is chosen", lambda: checked("PNG") and not checked("JPG"))
    pump(0.3)
    pyatspi.Registry.deregisterEventListener(selection_changed, "object:selection-changed")
    check(selection_changes == ["Convert to"], "the format group tells of its new selection")
    check(selected_names(find(frame, "panel", "Convert to")) == ["PNG"], "the group says PNG")
    act(find(frame, "radio button", "JPG"), find(frame, "radio button", "JPG").queryAction().getName(0))
    wait_for("JPG is chosen again", lambda: checked("JPG") and not checked("PNG"))

    # The language menu: opened, its entries are its children and the language in force is the
    # one selected; selecting it again closes the menu and changes nothing.
    menu = find(frame, "combo box")
    act(menu, "click")
    wait_for("the language menu opens", lambda: find(frame, "combo box").childCount == 14)
    menu = find(frame, "combo box")
    check(selected_names(menu) == ["English"], "the menu has English selected")
    menu.querySelection().selectChild(child_index(menu, "English"))
    wait_for("the language menu closes", lambda: find(frame, "combo box").childCount == 0)
    check(frame.get_object_locale() == "en", "the interface is still in English")

    # The quality through the value interface.
    find(frame, "slider", "quality").queryValue().currentValue = 55
    wait_for("the quality reads 55", lambda: find(frame, "slider", "quality").queryValue().currentValue == 55)
    quality = find(frame, "spin button", "quality")
    check(quality.queryValue().currentValue == 55, "the quality field shows 55")
    check(quality.description == "", "the field's value is read once, not again as its description")

    # The progress as a reader hears it: the bar's changes come as events, each with its new
    # text ("N%"), at a reader's pace; the end is a notification that shows.
    told = []

    def progress_told(event):
        match = re.fullmatch(r"(\d+)%", str(event.any_data))
        if match:
            told.append(int(match.group(1)))

    pyatspi.Registry.registerEventListener(progress_told, "object:property-change:accessible-description")
    pump(0.5)
    convert = wait_for("the convert button", lambda: find(frame, "push button", "Convert 2 photos"))
    check(not find(frame, "notification").getState().contains(pyatspi.STATE_SHOWING),
          "no notification shows before the end")
    act(convert, "click")
    wait_for("the batch's end is announced",
             lambda: find(frame, "notification").name == "2 converted" and
             find(frame, "notification").getState().contains(pyatspi.STATE_SHOWING), pause=0.02)
    pump(0.5)
    pyatspi.Registry.deregisterEventListener(progress_told, "object:property-change:accessible-description")
    print("progress told:", told)
    check(all(0 <= v <= 100 for v in told) and told == sorted(told), "the progress never falls")
    check(find(frame, "progress bar") is None, "the progress bar leaves with the batch")
    check(rows(frame) == [("a.bmp, converted to a.jpg", "a.jpg"), ("b.bmp, converted to b.jpg", "b.jpg")],
          "each row shows its output and is read with it")
    done = [child for child in find(frame, "list item", "a.bmp, converted to a.jpg")
            if child.getRoleName() == "label"][0]
    check(done.description == os.path.join(photos, "a.jpg"), "a done row's state is described by the output's path")
    count = find(frame, "label", "2 converted")
    check(text_at(count, 0, pyatspi.TEXT_BOUNDARY_WORD_START) == ("2 ", 0, 2) and
          text_at(count, 4, pyatspi.TEXT_BOUNDARY_WORD_END) == (" converted", 1, 11),
          "the converted count reads word by word")

    # The outputs carry the chosen quality: the converter writes the same bytes at 55.
    reference = os.path.join(work, "reference")
    for quality in (55, 90):
        subprocess.run([converter, "--quality", str(quality), "--out-dir", f"{reference}-{quality}",
                        os.path.join(photos, "a.bmp"), os.path.join(photos, "b.bmp")],
                       check=True, stdout=subprocess.DEVNULL, timeout=60)
    for name in ("a.jpg", "b.jpg"):
        with open(os.path.join(photos, name), "rb") as written:
            ours = written.read()
        with open(os.path.join(f"{reference}-55", name), "rb") as expected:
            check(ours == expected.read(), f"{name} is the converter's output at quality 55")
        with open(os.path.join(f"{reference}-90", name), "rb") as other:
            check(ours != other.read(), f"{name} differs from the output at quality 90")

    file_dialog(pyatspi, frame, photos)



def file_dialog(pyatspi, frame, photos):
    """The GTK file dialog of "Add photos…": on the bus under the application, cancelled, then
    given a photo's path by keyboard and the location field, and opened."""
    application = frame.getApplication()

    def dialog():
        for window in application:
            if window is not None and window.getRoleName() == "file chooser":
                return window
        return None

    act(find(frame, "push button", "Add photos…"), "click")
    chooser = wait_for("the file dialog is on the bus", dialog)
    check(chooser.parent == application and application.name == "Vantrell",
          "the dialog's parent is the application")
    check(application[0].name == "Vantrell", "the window is still the application's first child")
    check(find(chooser, "table", "Files") is not None, "the dialog lists files")
    check(find(chooser, "combo box", "Images") is not None, "the dialog offers the images filter")
    check(find(chooser, "push button", "Open") is not None, "the dialog has an Open button")
    act(find(chooser, "push button", "Cancel"), "click")
    wait_for("the dialog leaves the bus", lambda: dialog() is None and application.childCount == 1)
    # The window answers again once the dialog is gone.
    find(frame, "slider", "quality").queryValue().currentValue = 70
    wait_for("the quality reads 70 after the dialog",
             lambda: find(frame, "slider", "quality").queryValue().currentValue == 70)
    check(files(frame) == ["a.bmp", "b.bmp"], "the list is as it was")

    # Without sight: "/" typed into the dialog opens its location field, which takes the path,
    # and Open adds the photo. The keys reach the bus as a reader hears them.
    added = os.path.join(photos, "d.bmp")
    write_bmp(added, 32, 32, 4)
    keys = []

    def key_heard(event):
        keys.append(event.event_string)
        return False

    pyatspi.Registry.registerKeystrokeListener(key_heard, kind=(pyatspi.KEY_PRESSED_EVENT,),
                                               mask=pyatspi.allModifiers())
    act(find(frame, "push button", "Add photos…"), "click")
    chooser = wait_for("the file dialog is on the bus again", dialog)
    pump(0.5)
    # No window manager runs under the test's X server to give the new dialog the focus, as a
    # desktop's does: the test gives it.
    shown = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid",
                            str(application.get_process_id())],
                           capture_output=True, text=True, timeout=20).stdout.split()
    window = subprocess.run(["xdotool", "getwindowfocus"], capture_output=True, text=True,
                            timeout=20).stdout.strip()
    dialogs = [each for each in shown if each != window]
    check(len(dialogs) == 1, "the dialog is a window of its own")
    subprocess.run(["xdotool", "windowfocus", dialogs[0]], check=True, timeout=20)
    pump(0.5)
    subprocess.run(["xdotool", "type", "/"], check=True, timeout=20)

    def location():
        field = find(chooser, "text")
        return field if field and field.getState().contains(pyatspi.STATE_SHOWING) else None

    field = wait_for("the location field shows", location)
    field.queryEditableText().setTextContents(added)
    wait_for("the location field holds the path", lambda: whole_text(location())[0] == added)
    print("keys heard:", keys)
    check("/" in keys, "the dialog's key press reaches the bus")
    act(find(chooser, "push button", "Open"), "click")
    wait_for("the dialog closes", lambda: dialog() is None and application.childCount == 1)
    wait_for("the opened photo joins the list",
             lambda: files(frame) == ["a.bmp", "b.bmp", "d.bmp"])
    pyatspi.Registry.deregisterKeystrokeListener(key_heard, kind=(pyatspi.KEY_PRESSED_EVENT,),
                                                 mask=pyatspi.allModifiers())

if __name__ == "__main__":
    sys.exit(main())
