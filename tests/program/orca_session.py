#!/usr/bin/env python3
"""The window as Orca speaks it: keys go in through xdotool alone, and what Orca says is read
from its debug log.

    orca_session.py VANTRELL WORK_DIR

Runs inside a private X server, session bus and PID namespace (orca_hears.sh). Each row of
SCENARIOS starts the program afresh with its photos and plays its steps; a step presses keys or
waits for what Orca says. Controls are found by what Orca says of them, never by counting keys.
Exits 0 when every row holds, 1 when one fails.
"""
import os
import re
import struct
import subprocess
import sys
import threading
import time

DEADLINE = time.monotonic() + 400
# How long a step waits for Orca to say what it expects: Orca and the sanitized program share
# the machine with whatever else runs.
HEARING = 20


class Failure(Exception):
    pass


def check(condition, what):
    if not condition:
        raise Failure(what)
    print(f"ok: {what}", flush=True)


def write_bmp(path, width, height):
    # Noise, so that each photo takes the encoder a moment.
    row = (width * 3 + 3) & ~3
    pixels = os.urandom(row * height)
    header = struct.pack("<2sIHHI", b"BM", 54 + len(pixels), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    with open(path, "wb") as out:
        out.write(header + info + pixels)


# --- Orca -------------------------------------------------------------------------------------

# Orca opens its debug file block-buffered; read while it runs, it must be line-buffered.
LINE_BUFFERED_ORCA = """
import builtins, runpy, sys
log = sys.argv[1]
plain_open = builtins.open
def opened(file, mode="r", *args, **kwargs):
    if file == log and "w" in mode:
        kwargs["buffering"] = 1
    return plain_open(file, mode, *args, **kwargs)
builtins.open = opened
sys.argv = ["orca", "--debug-file", log] + sys.argv[2:]
runpy.run_path("/usr/bin/orca", run_name="__main__")
"""

SPOKEN = re.compile(r"SPEECH OUTPUT: '(.*?)'(?: voice=\w+)? ?\[?\{")
# Orca moving its focus to an object: what it says next is said of that object.
FOCUS_MOVED = re.compile(r"ORCA: Changing locusOfFocus from .* to \[")


class Orca:
    """Orca with its log followed as it is written: what it said, in order."""

    def __init__(self, work):
        home = os.environ["HOME"]
        # Speech-dispatcher insists on an audio output; ALSA's null device takes the voice.
        with open(os.path.join(home, ".asoundrc"), "w") as alsa:
            alsa.write("pcm.!default { type null }\nctl.!default { type hw card 0 }\n")
        speechd = os.path.join(os.environ["XDG_CONFIG_HOME"], "speech-dispatcher")
        os.makedirs(os.path.join(speechd, "modules"), exist_ok=True)
        with open(os.path.join(speechd, "speechd.conf"), "w") as conf:
            conf.write('AudioOutputMethod "alsa"\nDefaultModule espeak-ng\n'
                       'AddModule "espeak-ng" "sd_espeak-ng" "espeak-ng.conf"\n'
                       'LogLevel 3\nLogDir "default"\n')
        self.log_path = os.path.join(work, "orca.log")
        open(self.log_path, "w").close()
        self.prefs = os.path.join(work, "orca-prefs")
        os.makedirs(self.prefs)
        self.lines = []
        self.spoken = []  # (index into lines, text)
        self.focus_mark = 0  # where in `spoken` the speech of Orca's present focus begins
        self.changed = threading.Condition()
        self.process = subprocess.Popen(
            ["/usr/bin/python3", "-c", LINE_BUFFERED_ORCA, self.log_path,
             "-u", self.prefs, "-d", "braille"],
            stdout=subprocess.DEVNULL, stderr=open(os.path.join(work, "orca.err"), "w"))
        self.stopping = False
        threading.Thread(target=self.follow, daemon=True).start()

    def follow(self):
        with open(self.log_path, errors="replace") as log:
            pending = ""
            while not self.stopping:
                chunk = log.readline()
                if not chunk:
                    time.sleep(0.02)
                    continue
                pending += chunk
                if not pending.endswith("\n"):
                    continue
                line, pending = pending.rstrip("\n"), ""
                with self.changed:
                    self.lines.append(line)
                    if FOCUS_MOVED.search(line):
                        self.focus_mark = len(self.spoken)
                    said = SPOKEN.search(line)
                    if said:
                        self.spoken.append((len(self.lines) - 1, said.group(1).strip().rstrip(".")))
                    self.changed.notify_all()

    def mark(self):
        with self.changed:
            return len(self.spoken)

    def said_of_focus(self):
        """What Orca said since it last moved its focus, keys' echo left out."""
        with self.changed:
            return [text for _, text in self.spoken[self.focus_mark:]
                    if not KEY_ECHO.match(text)]

    def said_since(self, mark):
        with self.changed:
            return [text for _, text in self.spoken[mark:]]

    def hear(self, pattern, since, seconds=HEARING):
        """The first thing said since `since` that matches, waiting for it; fails with what was
        said instead."""
        end = min(time.monotonic() + seconds, DEADLINE)
        expression = re.compile(pattern)
        with self.changed:
            while True:
                for at, (_, text) in enumerate(self.spoken[since:], since):
                    if expression.search(text):
                        return at, text
                if self.process.poll() is not None:
                    raise Failure(f"Orca ended with {self.process.returncode}")
                left = end - time.monotonic()
                if left <= 0:
                    heard = [text for _, text in self.spoken[since:]]
                    raise Failure(f"Orca did not say /{pattern}/; it said {heard}")
                self.changed.wait(left)

    def silent_for(self, seconds):
        """Waits until Orca has said nothing for `seconds`, bounded."""
        end = min(time.monotonic() + HEARING, DEADLINE)
        while time.monotonic() < end:
            count = self.mark()
            time.sleep(seconds)
            if self.mark() == count:
                return
        raise Failure("Orca never fell silent")

    def log_since(self, line):
        with self.changed:
            return self.lines[line:]

    def line_count(self):
        with self.changed:
            return len(self.lines)

    def stop(self):
        self.stopping = True
        self.process.terminate()
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


# --- The program ------------------------------------------------------------------------------

def xdotool(*arguments):
    return subprocess.run(["xdotool", *arguments], check=True, capture_output=True, text=True,
                          timeout=20).stdout.split()


class Program:
    def __init__(self, vantrell, work, paths):
        home = os.path.join(work, "home")
        os.makedirs(home, exist_ok=True)
        environment = dict(os.environ, XDG_CONFIG_HOME=os.path.join(home, ".config"),
                           ASAN_OPTIONS="detect_leaks=0", VANTRELL_REPORT_FIRST_FRAME="1")
        self.process = subprocess.Popen([vantrell, *paths], env=environment,
                                        stderr=subprocess.PIPE)
        self.first_frame = threading.Event()
        threading.Thread(target=self.read, daemon=True).start()

    def read(self):
        for line in self.process.stderr:
            if line.startswith(b"first-frame"):
                self.first_frame.set()
            else:
                sys.stderr.buffer.write(line)

    def windows(self):
        """The program's windows on screen: its own first, then its dialogs."""
        try:
            return xdotool("search", "--onlyvisible", "--pid", str(self.process.pid))
        except subprocess.CalledProcessError:
            return []  # none yet

    def end(self):
        self.process.terminate()
        try:
            self.process.wait(timeout=20)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


# --- Steps: each a function of the run, made by the helpers below -----------------------------

class Run:
    def __init__(self, orca, program):
        self.orca = orca
        self.program = program
        self.window = None
        self.start_mark = 0

    def key(self, keys):
        if self.program.process.poll() is not None:
            raise Failure(f"the program ended with {self.program.process.returncode}")
        xdotool("key", "--delay", "60", *keys.split())


def press(keys):
    """Keys as xdotool names them, space-separated."""
    def step(run):
        run.key(keys)
    step.__doc__ = f"press {keys}"
    return step


def fast(keys):
    """Keys as xdotool names them, a few milliseconds apart (X's clock tells apart presses of
    one key a millisecond or more apart; GLFW drops those within one as duplicates)."""
    def step(run):
        xdotool("key", "--delay", "5", *keys.split())
        run.orca.silent_for(0.5)
    step.__doc__ = f"press {keys} quickly"
    return step


def hears(pattern, keys=None):
    """Orca says something matching `pattern` after `keys` (if any)."""
    def step(run):
        mark = run.orca.mark()
        if keys:
            run.key(keys)
        _, text = run.orca.hear(pattern, mark)
        print(f"ok: Orca said {text!r}", flush=True)
    step.__doc__ = f"{keys or 'then'} -> /{pattern}/"
    return step


# What Orca echoes of the keys the steps press, as opposed to what it says of the focus.
KEY_ECHO = re.compile(r"^(tab|space|escape|shift|left shift|down|up|left|right|return|delete|home"
                      r"|end|page up|page down|\d)$")


def tab_to(pattern, key="Tab", tries=30, then=()):
    """Presses `key` until Orca says `pattern` of the control its focus is on: none when it said
    that of the focus the window already has. `then`: what Orca must also say of that control,
    in order, after `pattern`."""
    def step(run):
        run.orca.silent_for(0.5)
        for attempt in range(tries + 1):
            said = run.orca.said_of_focus()
            at = next((i for i, text in enumerate(said) if re.search(pattern, text)), None)
            if at is not None:
                print(f"ok: {attempt} times {key} reached {said}", flush=True)
                in_order(said[at + 1:], then, f"of {said[at]!r}")
                return
            if attempt == tries:
                break
            mark = run.orca.mark()
            run.key(key)
            # What the focus's move made Orca say, whole, before the next key.
            run.orca.hear(r"^(?!(tab|shift|left shift)$).", mark)
            run.orca.silent_for(0.5)
        raise Failure(f"{tries} times {key} never reached /{pattern}/; "
                      f"Orca said {run.orca.said_of_focus()} of its focus")
    step.__doc__ = f"{key} to /{pattern}/"
    return step


def in_order(said, patterns, what):
    """Each of `patterns` matches one of `said`, in that order."""
    rest = list(said)
    for pattern in patterns:
        at = next((i for i, text in enumerate(rest) if re.search(pattern, text)), None)
        check(at is not None, f"Orca said /{pattern}/ {what}, in order: {said}")
        rest = rest[at + 1:]


def hears_in_order(keys, *patterns, quiet=0.8):
    """After `keys`, Orca says each of `patterns`, in order, then falls silent."""
    def step(run):
        mark = run.orca.mark()
        run.key(keys)
        run.orca.hear(patterns[0], mark)
        run.orca.silent_for(quiet)
        in_order(run.orca.said_since(mark), patterns, f"after {keys}")
    step.__doc__ = f"{keys} -> " + " ".join(f"/{p}/" for p in patterns)
    return step


def check_focus_said(pattern):
    """Orca has said `pattern` of the control its focus is on, without a key."""
    def step(run):
        run.orca.silent_for(0.5)
        said = run.orca.said_of_focus()
        check(any(re.search(pattern, text) for text in said),
              f"Orca said /{pattern}/ of its focus: {said}")
    step.__doc__ = f"the focus was said as /{pattern}/"
    return step


def check_focus_said_once(pattern, never):
    """Orca said `pattern` of its focus once, and nothing matching `never` (a second reading)."""
    def step(run):
        run.orca.silent_for(0.5)
        said = run.orca.said_of_focus()
        check(sum(1 for text in said if re.search(pattern, text)) == 1 and
              not any(re.search(never, text) for text in said),
              f"Orca read its focus once, /{pattern}/, never /{never}/: {said}")
    step.__doc__ = f"the focus was read once as /{pattern}/"
    return step


def hears_only(keys, pattern, never, quiet=1.5):
    """After `keys`, Orca says `pattern` once and nothing that matches `never`."""
    def step(run):
        mark = run.orca.mark()
        run.key(keys)
        run.orca.hear(pattern, mark)
        run.orca.silent_for(quiet)
        said = run.orca.said_since(mark)
        check(sum(1 for each in said if re.search(pattern, each)) == 1,
              f"/{pattern}/ is said once after {keys}: {said}")
        check(not any(re.search(never, each) for each in said),
              f"nothing matching /{never}/ is said after {keys}: {said}")
    step.__doc__ = f"{keys} -> /{pattern}/ only"
    return step


def said_once_only(pattern, keys, quiet=4.0):
    """After `keys`, Orca says `pattern` exactly once, and nothing after it for `quiet` s."""
    def step(run):
        mark = run.orca.mark()
        run.key(keys)
        at, text = run.orca.hear(pattern, mark, seconds=90)
        time.sleep(quiet)
        said = run.orca.said_since(mark)
        print(f"ok: Orca said {said}", flush=True)
        check(sum(1 for each in said if re.search(pattern, each)) == 1,
              f"/{pattern}/ is said once")
        check(not said[at - mark + 1:], f"nothing is said after {text!r}")
    step.__doc__ = f"{keys} -> /{pattern}/ once"
    return step


def no_window_opens(keys, quiet=2.0):
    def step(run):
        before = len(run.program.windows())
        run.key(keys)
        time.sleep(quiet)
        check(len(run.program.windows()) == before, f"{keys} opens no window")
    step.__doc__ = f"{keys} opens no window"
    return step


def dialog_heard(pattern, keys="space"):
    """`keys` opens a dialog; given the focus (no window manager does), Orca says `pattern`;
    Escape closes it and the focus returns to the window."""
    def step(run):
        before = run.program.windows()
        # Heard from the key on: GTK may give its dialog the focus itself before the test does.
        mark = run.orca.mark()
        run.key(keys)
        # The first dialog starts GTK, which takes a while on a busy machine.
        end = min(time.monotonic() + 3 * HEARING, DEADLINE)
        while True:
            added = [w for w in run.program.windows() if w not in before]
            if added:
                break
            if time.monotonic() > end:
                raise Failure(f"{keys} opened no dialog")
            time.sleep(0.1)
        time.sleep(0.5)
        xdotool("windowfocus", added[0])
        _, text = run.orca.hear(pattern, mark)
        print(f"ok: Orca said {text!r}", flush=True)
        run.key("Escape")
        end = min(time.monotonic() + HEARING, DEADLINE)
        while added[0] in run.program.windows():
            if time.monotonic() > end:
                raise Failure("Escape left the dialog open")
            time.sleep(0.1)
        xdotool("windowfocus", run.window)
    step.__doc__ = f"{keys} opens a dialog heard as /{pattern}/"
    return step


def progress_paced(pattern, keys, interval=2.5):
    """After `keys` a batch runs: while it does, Orca says at most one thing every `interval` s;
    then the end, `pattern`, once, with nothing queued after it."""
    def step(run):
        mark = run.orca.mark()
        started = time.monotonic()
        run.key(keys)
        at, text = run.orca.hear(pattern, mark, seconds=120)
        took = time.monotonic() - started
        time.sleep(4.0)
        said = run.orca.said_since(mark)
        print(f"ok: in {took:.1f} s Orca said {said}", flush=True)
        during = said[: at - mark]
        check(len(during) <= 2 + int(took / interval),
              f"{len(during)} reports during a batch of {took:.1f} s")
        check(sum(1 for each in said if re.search(pattern, each)) == 1, f"/{pattern}/ is said once")
        check(not said[at - mark + 1:], f"nothing is said after {text!r}")
    step.__doc__ = f"{keys}: a batch, paced, ending in /{pattern}/"
    return step


# --- The scenarios ----------------------------------------------------------------------------

def photos(count, size=(320, 240)):
    return [(f"photo{n:02}.bmp", size) for n in range(1, count + 1)]


BROKEN = ("broken.jpg", None)  # not a picture: it fails

# A row: its title, its photos (name and size, or None for a file that is no photo) and its
# steps, played in order on a program started afresh with default settings. A step is any
# function of the Run; the ones above press keys (`press`), wait for what Orca says (`hears`,
# `tab_to`, ...) or watch the program's windows.
SCENARIOS = [
    # Orca hears the window's keys: its own commands work there, and the window does not act
    # on a key Orca took.
    ("Orca's own commands", photos(3), [
        tab_to(r"^Add photos…"),
        hears(r"Add photos…", keys="KP_Enter"),  # Where Am I
        no_window_opens("KP_Enter"),
        hears(r"^Vantrell$", keys="Insert+KP_Enter"),  # the title
        hears(r"^Add photos… Add folder… Clear$", keys="KP_Up"),  # flat review: the line
        hears(r"[Ll]earn mode", keys="Insert+h"),
        hears(r"^tab$", keys="Tab"),  # in learn mode Tab is described, not acted on
        press("Escape"),
        hears(r"^Add folder…", keys="Tab"),
    ]),
    # Keys sent quickly, each press and release a moment apart, while the window waits for
    # Orca's answer to each: every one reaches the window.
    ("Keys pressed quickly", photos(3), [
        tab_to(r"^Add photos…"),
        fast("Tab Tab"),
        hears(r"^Clear push button", keys="KP_Enter"),
    ]),
    # A group of choices is one stop that lands on the chosen one; the arrows move and choose.
    # The slider's keys are its own; a value is read once, and a number typed is applied whole.
    ("Choices, the slider and the number field", photos(3), [
        tab_to(r"^JPG$", then=[r"^selected radio button"]),
        tab_to(r"^quality slider 90$"),
        hears_only("Right", r"^91$", never=r"^(?!91$)\d+$"),
        hears_in_order("Right", r"^92$"),
        hears_in_order("Left", r"^91$"),
        hears_in_order("Page_Up", r"^100$"),
        hears_in_order("Home", r"^40$"),
        hears_in_order("End", r"^100$"),
        hears_in_order("Page_Down", r"^90$"),
        tab_to(r"^quality 90 spin button$"),
        check_focus_said_once(r"^quality 90 spin button$", never=r"^90$"),
        hears_only("Down", r"^89$", never=r"^(?!89$)\d+$"),
        hears_only("7 5", r"^75$", never=r"^40$"),
        # PNG has no quality: choosing it is the last step.
        tab_to(r"^JPG$", key="shift+Tab"),
        hears_in_order("Right", r"^PNG$", r"^selected radio button"),
    ]),
    # PNG: noise takes its encoder a while, so that the batch lasts seconds.
    ("The end of a batch is heard once, and the progress paced", photos(30, (1600, 1200)), [
        tab_to(r"^JPG$"),
        hears_in_order("Right", r"^PNG$"),
        tab_to(r"^Convert 30 photos"),
        progress_paced(r"\b30 converted$", "space"),
    ]),
    # Tab while the batch runs takes the focus off the Convert button.
    ("The end of a batch is heard with the focus elsewhere", photos(30, (1600, 1200)), [
        tab_to(r"^JPG$"),
        hears_in_order("Right", r"^PNG$"),
        tab_to(r"^Convert 30 photos"),
        said_once_only(r"\b30 converted$", "space Tab"),
    ]),
    # The list is one stop whose focus is a row, read as its photo, state and place; Delete
    # removes the focused row. After a batch the focus stays on the Convert button.
    ("The list's rows, and the focus after a batch", [(n, (64, 48)) for n in
                                                     ("a.bmp", "b.bmp", "c.bmp")], [
        tab_to(r"^List with 3 items$", then=[r"^a\.bmp, Waiting$", r"^1 of 3$"]),
        hears_in_order("Down", r"^b\.bmp, Waiting$", r"^2 of 3$"),
        hears_in_order("End", r"^c\.bmp, Waiting$", r"^3 of 3$"),
        hears_in_order("Up", r"^b\.bmp, Waiting$", r"^2 of 3$"),
        hears_in_order("Delete", r"^c\.bmp, Waiting$", r"^2 of 2$"),
        hears_in_order("Home", r"^a\.bmp, Waiting$", r"^1 of 2$"),
        tab_to(r"^Convert 2 photos push button$"),
        hears_in_order("space", r"\b2 converted$"),
        check_focus_said(r"^Convert$"),
        hears_in_order("Tab", r"^Open folder push button$"),
        tab_to(r"^a\.bmp, converted to a\.jpg$"),
        hears_in_order("Delete", r"^c\.bmp, converted to c\.jpg$"),
        hears_in_order("Delete", r"^Add photos… push button$"),
    ]),
    ("The end of a batch with a failure", photos(2) + [BROKEN], [
        tab_to(r"^Convert 3 photos"),
        said_once_only(r"\b2 converted, 1 not converted$", "space"),
    ]),
    ("The dialogs are named by what opened them", photos(1), [
        tab_to(r"^Add photos…"),
        dialog_heard(r"^Add photos… file chooser"),
        tab_to(r"^Add folder…"),
        dialog_heard(r"^Add folder… file chooser"),
        # The arrows choose: Right onto "another folder…" opens its dialog.
        tab_to(r"^the same folder as the original$"),
        dialog_heard(r"^another folder… file chooser", keys="Right"),
    ]),
    ("The language menu opens and closes", photos(1), [
        tab_to(r"^Language combo box"),
        hears(r"Deutsch", keys="space Down"),
        hears(r"collapsed", keys="Escape"),
        hears(r"^Language combo box", keys="KP_Enter"),  # the focus is the menu again
    ]),
]

# What Orca's log must never say of this program's objects: a value told of what has none, a
# child told of that is gone when Orca looks, a removal from nowhere, a value or the focus told
# of an object already gone, any event from an object already gone.
BROKEN_EVENTS = [
    r"Event is from (potentially-)?defunct source",
    r"doesn't implement AtspiValue",
    r"children-changed:add.*\[DEAD\]\)",
    r"children-changed:remove for .* \(-1,",
    r"property-change:accessible-(value|description) for \[DEAD\]",
    r"state-changed:focused for \[DEAD\] in .* \(1,",
    r"locusOfFocus: \[DEAD\]|to \[DEAD\]\. Notify",
]


def play(orca, vantrell, work, title, files, steps):
    folder = os.path.join(work, re.sub(r"\W+", "-", title).strip("-").lower())
    os.makedirs(folder)
    paths = []
    for name, size in files:
        path = os.path.join(folder, name)
        if size is None:
            with open(path, "wb") as out:
                out.write(b"not a photo")
        else:
            write_bmp(path, *size)
        paths.append(path)
    log_start = orca.line_count()
    program = Program(vantrell, folder, paths)
    run = Run(orca, program)
    try:
        check(program.first_frame.wait(timeout=60), "the window shows its first frame")
        mark = orca.mark()
        windows = []
        end = time.monotonic() + HEARING
        while not windows and time.monotonic() < end:
            windows = program.windows()
            time.sleep(0.1)
        check(windows, "the window is on screen")
        run.window = windows[0]
        # No window manager: the test gives the window the focus, as a desktop would.
        xdotool("windowfocus", run.window)
        # The first control has the focus from the first frame: Orca speaks it without a key.
        at, _ = orca.hear(r"^Vantrell frame$", mark, seconds=60)
        _, text = orca.hear(r"^Add photos… push button$", at + 1)
        print(f"ok: without a key Orca said {orca.said_since(mark)}", flush=True)
        orca.silent_for(0.5)
        for step in steps:
            print(f"-- {step.__doc__}", flush=True)
            step(run)
        orca.silent_for(0.5)
    finally:
        program.end()
    log = orca.log_since(log_start)
    for pattern in BROKEN_EVENTS:
        bad = [line for line in log if re.search(pattern, line)]
        check(not bad, f"Orca's log has no /{pattern}/" + (f": {bad[:3]}" if bad else ""))


def main():
    vantrell, work = sys.argv[1:3]
    only = os.environ.get("VANTRELL_ORCA_ONLY")  # a row's title, to play it alone
    orca = Orca(work)
    failed = []
    try:
        orca.hear(r"Screen reader on", 0, seconds=60)
        for title, files, steps in SCENARIOS:
            if only and only not in title:
                continue
            print(f"== {title}", flush=True)
            try:
                play(orca, vantrell, work, title, files, steps)
            except (Failure, subprocess.SubprocessError) as failure:
                print(f"FAILED: {title}: {failure}", flush=True)
                failed.append(title)
            if time.monotonic() > DEADLINE:
                failed.append("the time ran out")
                break
    except Failure as failure:
        print(f"FAILED: {failure}", flush=True)
        failed.append("Orca")
    finally:
        orca.stop()
        keep = os.environ.get("VANTRELL_ORCA_LOG")
        if keep:
            with open(keep, "w") as out:
                out.write("\n".join(orca.lines))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
