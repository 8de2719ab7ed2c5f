#!/usr/bin/python3
"""The main road as a new user walks it, on the program itself on a real X server: vorlano
started, File > New, a text typed with accented letters, Backspace and Undo, File > Save As in
the native dialog, File > Quit and Ctrl+Q, the saved document opened from the command line and
through File > Open, and File > Export as plain text.

    main_road_test.py PROGRAM OUTPUT-FOLDER [--pending NAME,...]

PROGRAM is the vorlano executable; every screenshot (PNG) and the program's output go into
OUTPUT-FOLDER. Each step has a bound: when it is passed the test fails with the step's name,
what it looked for and the last screenshot. Steps named in --pending need work not yet in the
program (glyphs: the typed text drawn; reopened_caret: the caret of a reopened text); they are
reported and not run. Needs Xvfb, xdotool, xwd (x11-apps) and xclip; without them it fails
and says so."""

import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time

from PIL import Image, ImageChops

# Bounds of the waits (seconds): generous for a loaded two-core machine; a wait that is done
# stops at once.
START_BOUND = 60
STEP_BOUND = 30
POLL = 0.1
# How long the caret must stand still to count as settled (more than one blink).
SETTLED = 1.2
# A path typed into a file dialog: how often it is typed before the walk gives up, how long the
# entry's read-back may take, and how long the dialog may stay after Return before it gets
# Return again; the height of the dialog's location (or name) entry from its top edge, whose
# middle it spans.
PATH_ATTEMPTS = 4
PATH_ENTRY_Y = 24
READ_BOUND = 15
RETURN_AGAIN = 4
# Keys typed by one call of the tool: a long text goes in pieces, each ended when its keys are
# sent and bounded as a step is.
TYPED_PIECE = 200

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SCREEN = (1280, 1024)

# What is typed: letters, digits, punctuation and accented letters, Return, a second paragraph.
FIRST = "Main road 42, typed: caf\u00e9 \u00fcber Stra\u00dfe!"
# Keys that the X server's own keymap leaves empty, and the letters beyond ASCII that walks type.
LETTER_KEYS = ((93, "eacute"), (97, "udiaeresis"), (103, "ssharp"), (120, "adiaeresis"),
               (132, "odiaeresis"))
SECOND = "Second (2)."
# The paragraph end as the plain-text export writes it.
EXPORTED_END = b"\r\n"
UTF8_MARK = b"\xef\xbb\xbf"

# Colours of the desktop's own drawing.
ACTIVE_TITLE = ((0, 0, 60), (60, 80, 140))  # the front document window's title bar (dark blue)
PAGE_WHITE = (255, 255, 255)
# The File menu's items, by their row in the pull-down (pixels from its top edge).
FILE_ITEMS = {"New": 13, "Open": 36, "Save As": 110, "Export": 133, "Export as PDF": 156,
              "Export as Web Page": 179, "Acquire Picture": 210, "Scanner": 232,
              "Page Setup": 260, "Print": 283, "Start Slide Show": 313,
              "Slide Show Settings": 336, "Statistics Settings": 358, "Quit": 389}
# The menu bar's File title, from the frame's top-left corner.
FILE_TITLE = (20, 37)


class StepFailed(Exception):
    pass


class Road:
    def __init__(self, program, output, pending):
        self.program = program
        self.output = output
        self.pending = pending
        self.step = "set-up"
        self.shots = 0
        self.last_shot = None
        self.display = None
        self.server = None
        self.restore = None
        self.child = None
        self.runs = 0
        self.folder = tempfile.mkdtemp(prefix="vroad")
        self.home = os.path.join(self.folder, "home")
        # The documents whose paths are typed into file dialogs lie in the walk's own output
        # folder, not in the shared temporary folder: there the dialog's completion pop-up lists
        # every other run's folders and, on a loaded machine, takes the keys typed.
        self.documents = os.path.join(output, "documents")
        self.runtime = os.path.join(self.folder, "run")
        self.sane = os.path.join(self.folder, "sane")
        for d in (self.home, self.documents, self.runtime, self.sane):
            os.makedirs(d, mode=0o700)
        open(os.path.join(self.sane, "dll.conf"), "w").close()
        self.keep_start_document()

    # The walks begin with the start's new document: the file browser's settings in the walk's
    # home turn off its showing at a start without documents (the program's default).
    def keep_start_document(self):
        with open(os.path.join(ROOT, "resources", "Vorlano", "Vestrel.xml")) as f:
            text = f.read()
        key = "<key>OpenVestrelForNew</key>"
        at = text.index(key) + len(key)
        text = text[:at] + text[at:].replace("<true/>", "<false/>", 1)
        folder = os.path.join(self.home, ".config", "Vorlano 6")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "Vorlano 6 File Browser.xml"), "w") as f:
            f.write(text)

    # ---- steps and failures ----

    def begin(self, name):
        self.step = name
        print(f"main road: {name}", flush=True)

    def fail(self, looked_for):
        raise StepFailed(f"step '{self.step}' failed: {looked_for}"
                         f" (last screenshot: {self.last_shot or 'none'})")

    def wait(self, done, looked_for, bound=STEP_BOUND):
        end = time.monotonic() + bound
        while True:
            answer = done()
            if answer:
                return answer
            if time.monotonic() > end:
                self.shot("timeout")
                self.fail(f"{looked_for}, not seen within {bound} s")
            time.sleep(POLL)

    def check(self, condition, looked_for):
        if not condition:
            self.fail(looked_for)

    # ---- the X server and the tools ----

    def env(self):
        e = dict(os.environ)
        e.update(DISPLAY=self.display, HOME=self.home,
                 XDG_CONFIG_HOME=os.path.join(self.home, ".config"),
                 XDG_DATA_HOME=os.path.join(self.home, ".local/share"),
                 XDG_CACHE_HOME=os.path.join(self.home, ".cache"),
                 XDG_RUNTIME_DIR=self.runtime, NO_AT_BRIDGE="1",
                 # no scanner backend: a listing would probe the network for seconds
                 SANE_CONFIG_DIR=self.sane,
                 # the program's leaks are the sanitizer tests' business
                 ASAN_OPTIONS="detect_leaks=0")
        return e

    def tool(self, *arguments, check=True):
        result = subprocess.run(list(arguments), env=self.env(), capture_output=True, text=True,
                                timeout=STEP_BOUND)
        if check and result.returncode != 0:
            self.fail(f"{arguments[0]} failed: {result.stderr.strip()}")
        return result.stdout

    def start_server(self):
        for tool in ("Xvfb", "xdotool", "xwd", "xwininfo", "xclip"):
            if not shutil.which(tool):
                raise StepFailed(f"{tool} is missing: the main road needs Xvfb (package xvfb), "
                                 "xdotool, xwd (x11-apps), xwininfo (x11-utils) and xclip; "
                                 "tools/setup installs them")
        # A display of the caller's own (VORLANO_WALK_DISPLAY, a running X server) is used as
        # it is; otherwise the walk starts a server of its own on a free display.
        given = os.environ.get("VORLANO_WALK_DISPLAY")
        if given:
            self.display = given
            # The display is the caller's: its key repeat and the bindings the walk changes
            # are put back when the walk ends (as they were before its first start).
            if not self.restore:
                self.restore = self.display_settings()
            self.tool("xset", "r", "off", check=False)
            self.bind_letter_keys()
            return
        read, write = os.pipe()
        self.server = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-screen", "0", f"{SCREEN[0]}x{SCREEN[1]}x24",
             "-nolisten", "tcp", "-noreset"], pass_fds=(write,), stdout=subprocess.DEVNULL,
            stderr=open(os.path.join(self.output, "xvfb.txt"), "w"))
        os.close(write)
        number = b""
        end = time.monotonic() + START_BOUND
        while not number.endswith(b"\n"):
            if time.monotonic() > end:
                self.fail("the X server's display number")
            chunk = os.read(read, 16)
            if not chunk:
                self.fail("the X server's display number (Xvfb ended)")
            number += chunk
        os.close(read)
        self.display = ":" + number.decode().strip()
        # A key that a loaded machine holds down must not repeat.
        self.tool("xset", "r", "off", check=False)
        self.bind_letter_keys()

    # What the walk changes on a display of the caller's: the key repeat (on or off) and the
    # bindings of the letter keys, as xmodmap expressions.
    def display_settings(self):
        repeat = "on" if "auto repeat:  on" in self.tool("xset", "q", check=False) else "off"
        codes = {str(k) for k, _ in LETTER_KEYS}
        bindings = []
        for line in self.tool("xmodmap", "-pke", check=False).splitlines():
            code, _, symbols = line.partition("=")
            fields = code.split()
            if len(fields) == 2 and fields[0] == "keycode" and fields[1] in codes:
                bindings += ["-e", f"keycode {fields[1]} = {symbols.strip()}".rstrip()]
        return repeat, bindings

    def restore_display(self):
        if not self.restore:
            return
        repeat, bindings = self.restore
        self.restore = None
        self.tool("xset", "r", repeat, check=False)
        if bindings:
            self.tool("xmodmap", *bindings, check=False)

    def bind_letter_keys(self):
        # The letters beyond ASCII that the walks type get keys of their own: xdotool would
        # otherwise bind each to a spare key just before pressing it, and a loaded program may
        # read the press before it hears of the new binding, which loses the letter.
        bindings = []
        for keycode, keysym in LETTER_KEYS:
            bindings += ["-e", f"keycode {keycode} = {keysym}"]
        self.tool("xmodmap", *bindings, check=False)

    # ---- screenshots ----

    def shot(self, name):
        self.shots += 1
        raw = subprocess.run(["xwd", "-root", "-silent"], env=self.env(), capture_output=True,
                             timeout=STEP_BOUND).stdout
        picture = read_xwd(raw)
        self.last_shot = os.path.join(self.output, f"{self.shots:02d}-{name}.png")
        picture.save(self.last_shot)
        return picture

    # ---- the program ----

    def start(self, *arguments):
        self.runs += 1
        log = open(os.path.join(self.output, f"program-{self.runs}.txt"), "w")
        self.child = subprocess.Popen([self.program, *arguments], env=self.env(), stdout=log,
                                      stderr=subprocess.STDOUT, cwd=self.documents)
        self.frame = self.wait(self.find_frame, "the frame window titled 'Vorlano' mapped",
                               START_BOUND)

    def find_frame(self):
        found = self.tool("xdotool", "search", "--onlyvisible", "--name", "^Vorlano$",
                          check=False).split()
        if self.child.poll() is not None:
            self.fail(f"the program running (it ended with {self.child.returncode})")
        return found[0] if found else None

    def geometry(self, window):
        info = self.tool("xwininfo", "-id", window)
        number = lambda label: int(info.split(label)[1].split()[0])
        return (number("Absolute upper-left X:"), number("Absolute upper-left Y:"),
                number("Width:"), number("Height:"))

    def click(self, x, y):
        self.tool("xdotool", "mousemove", str(x), str(y), "click", "1")

    def keys(self, *names):
        self.tool("xdotool", "key", "--delay", "40", *names)

    # Types the text key by key, `delay` ms apart. A text typed whole in one call would have to
    # be sent within one step's bound however loaded the machine is (thousands of keys are
    # most of it unloaded); each piece waits for its own keys to be sent.
    def type(self, text, delay=40):
        for at in range(0, len(text), TYPED_PIECE):
            self.tool("xdotool", "type", "--delay", str(delay), text[at:at + TYPED_PIECE])

    # Puts `text` where the keyboard is in one paste, through the CLIPBOARD (xclip serves it
    # until another owner comes or the display ends). A path typed key by key raises the file
    # dialog's completion pop-up at each part of it that begins several names (the shared
    # temporary folder holds every other run's folders), and on a loaded machine the pop-up
    # takes the keys typed after it; pasted, only the path's last part is completed, and it
    # names one file or none.
    def paste(self, text):
        subprocess.run(["xclip", "-selection", "clipboard", "-i"], input=text.encode("utf-8"),
                       env=self.env(), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       timeout=STEP_BOUND, check=True)
        self.keys("ctrl+v")

    # The pull-down open under the menu bar of the menu whose title is title_x from the frame's
    # left edge: (x, y, w, h) of our top-level, which opens at or a little left of its title.
    def pull_down(self, title_x=FILE_TITLE[0]):
        fx, fy, _, _ = self.geometry(self.frame)
        for line in self.tool("xwininfo", "-root", "-children").splitlines():
            if '"vorlano"' not in line or ")" not in line:
                continue
            try:
                size, x, y = line.rsplit(")", 1)[1].split()[0].split("+")[:3]
                w, h = map(int, size.split("x"))
                x, y = int(x), int(y)
            except ValueError:
                continue
            if fy + 30 < y < fy + 80 and fx + title_x - 80 <= x <= fx + title_x + 10 and h > 20:
                return (x, y, w, h)
        return None

    # The menu whose title is at `title` (from the frame's top-left corner) pulled down, the
    # item at `row` of its pull-down chosen, and the pull-down gone again (`closes`: after Quit
    # the frame is gone with its menu).
    def menu_item(self, title, row, name, closes=True):
        fx, fy, _, _ = self.geometry(self.frame)
        self.click(fx + title[0], fy + title[1])
        x, y, _, _ = self.wait(lambda: self.pull_down(title[0]),
                               f"the {name} menu's pull-down mapped")
        self.shot(f"{name.lower()}-menu")
        self.click(x + 30, y + row)
        if closes:
            self.wait(lambda: self.pull_down(title[0]) is None, f"the {name} menu closed")

    def file_menu(self, item):
        self.menu_item(FILE_TITLE, FILE_ITEMS[item], "File", closes=item != "Quit")

    def dialog(self, title):
        found = self.tool("xdotool", "search", "--onlyvisible", "--name", f"^{title}$",
                          check=False).split()
        return found[0] if found else None

    # What the dialog's focused entry holds, read through the PRIMARY selection: Ctrl+A (when
    # `select`) selects the whole entry, which makes the program the selection's owner, and
    # xclip asks for its text. The program answers once it has handled every key sent before the
    # question, so the answer is the entry after them all. None while no window owns the
    # selection (the keys not handled yet, or the entry gone) or the program does not answer.
    def entry_text(self, select=True):
        if select:
            self.keys("ctrl+a")
        end = time.monotonic() + READ_BOUND
        while True:
            try:
                read = subprocess.run(["xclip", "-o", "-selection", "primary"], env=self.env(),
                                      capture_output=True, timeout=READ_BOUND)
                if read.returncode == 0:
                    return read.stdout.decode("utf-8", "replace")
            except subprocess.TimeoutExpired:
                return None
            if time.monotonic() > end:
                return None
            time.sleep(POLL)

    # Pastes `path` into the file dialog's entry and reads the entry back, pasting again until
    # it holds exactly the path: a loaded machine loses keys (sent before the entry has the
    # focus, or taken by a completion pop-up, which may then keep every key until a click
    # closes it). Ctrl+L gives the location entry the keys (a
    # save dialog's name entry), Ctrl+A makes the typed path replace the whole field (a save
    # dialog selects only the name before its extension). After a press in the dialog's
    # options area the keys go to that area: `field` (from the dialog's top-left corner) is
    # clicked first to give them back to the name field.
    def type_path(self, window, title, path, field=None):
        read = None
        for attempt in range(PATH_ATTEMPTS):
            self.tool("xdotool", "windowfocus", "--sync", window, check=False)
            x, y, w, _ = self.geometry(window)
            if field:
                self.click(x + field[0], y + field[1])
            elif attempt:
                # A completion pop-up left open holds every key: a click on the entry closes it.
                self.click(x + w // 2, y + PATH_ENTRY_Y)
            self.keys("ctrl+l", "ctrl+a")
            self.paste(path)
            read = self.entry_text()
            if read == path:
                return
            if self.dialog(title) is None:
                ended = self.child.poll() if self.child else None
                self.fail(f"the dialog '{title}' open while its path was pasted" +
                          (f" (the program ended with {ended})" if ended is not None else ""))
            print(f"main road: the dialog's entry held {read!r} after {path!r} was pasted; "
                  "pasted again", flush=True)
        self.shot("path-typed")
        self.fail(f"the path {path!r} in the dialog's entry after {PATH_ATTEMPTS} attempts "
                  f"(it held {read!r})")

    # Return in the dialog whose entry holds `path`, until the dialog goes within `bound`. A
    # dialog still there a while after Return, holding the path once the program has handled
    # the keys so far (the selection's read says so), lost the Return (the completion pop-up
    # takes it to close itself): it gets it again.
    def accept_path(self, title, path, bound):
        self.keys("Return")
        end = time.monotonic() + bound
        pressed = time.monotonic()
        while self.dialog(title) is not None:
            if time.monotonic() > end:
                self.shot("timeout")
                self.fail(f"the dialog '{title}' closed, not seen within {bound} s")
            if time.monotonic() - pressed > RETURN_AGAIN and \
                    self.entry_text(select=False) == path and \
                    self.entry_text(select=False) == path and self.dialog(title) is not None:
                print(f"main road: the dialog '{title}' still open after Return; Return again",
                      flush=True)
                self.keys("Return")
                pressed = time.monotonic()
            time.sleep(POLL)

    # Chooses `path` in the native file dialog titled `title`: the dialog over the frame, the
    # path typed and read back, Return. `bound`: how long the dialog may take to close (a
    # program that writes the file before the dialog goes needs longer under load).
    def choose_file(self, title, path, field=None, bound=STEP_BOUND):
        window = self.wait(lambda: self.dialog(title), f"the file dialog '{title}' mapped")
        x, y, w, h = self.geometry(window)
        fx, fy, fw, fh = self.geometry(self.frame)
        self.shot("file-dialog")
        self.check(fx <= x and fy <= y and x + w <= fx + fw and y + h <= fy + fh,
                   f"the dialog '{title}' over the frame ({x},{y} {w}x{h})")
        self.type_path(window, title, path, field)
        self.accept_path(title, path, bound)

    def ended(self, how):
        try:
            code = self.child.wait(timeout=STEP_BOUND)
        except subprocess.TimeoutExpired:
            self.shot("not-ended")
            self.fail(f"the program ended after {how}")
        self.check(code == 0, f"exit status 0 after {how}, not {code}")
        self.check(not os.path.exists(f"/proc/{self.child.pid}"), "no vorlano process left")
        left = [n for n in os.listdir(self.runtime) if n.endswith(".channel")]
        self.check(not left, f"no single-instance socket left (found {left})")
        left = [n for n in os.listdir(self.runtime) if n.endswith(".lock")]
        self.check(not left, f"no single-instance lock file left (found {left})")
        self.child = None

    # Ends what the walk left running (the program, then the display) and removes its folder.
    def shut_down(self):
        if self.child and self.child.poll() is None:
            # A walk that left a changed document gets the save question on SIGTERM, as a
            # session's end asks: no one answers it here, so it is not waited for long.
            self.child.send_signal(signal.SIGTERM)
            try:
                self.child.wait(timeout=3)
            except subprocess.TimeoutExpired:
                self.child.kill()
        try:
            self.restore_display()
        except (OSError, subprocess.SubprocessError, StepFailed):
            pass
        if self.server:
            self.server.terminate()
            self.server.wait(timeout=10)
        shutil.rmtree(self.folder, ignore_errors=True)

    # ---- what the screenshots show ----

    # The front document window: the box of its dark title bar (x0, y0, x1) under the menu bar.
    def front_window(self, picture):
        fx, fy, fw, fh = self.geometry(self.frame)
        rows = {}
        for y in range(fy + 50, fy + fh - 40, 2):
            run_start, best = None, (0, 0)
            for x in range(fx + 2, fx + fw - 2, 2):
                if is_active_title(picture.getpixel((x, y))):
                    run_start = x if run_start is None else run_start
                    best = max(best, (x - run_start, run_start))
                else:
                    run_start = None
            if best[0] > 200:
                rows[y] = (best[1], best[1] + best[0])
        if not rows:
            return None
        top = min(rows)
        x0, x1 = rows[top]
        return (x0, top, x1)

    # The page's white sheet in the window whose title bar starts at (x0, top).
    def page_corner(self, picture, window):
        x0, top, x1 = window
        for y in range(top + 20, min(top + 200, SCREEN[1])):
            for x in range(x0 + 10, min(x0 + 120, x1)):
                if picture.getpixel((x, y)) == PAGE_WHITE and \
                        all(picture.getpixel((x + d, y)) == PAGE_WHITE for d in range(1, 60)) and \
                        all(picture.getpixel((x, y + d)) == PAGE_WHITE for d in range(1, 60)):
                    return (x, y)
        return None

    # The caret: a one-pixel dark vertical line in the text frame, as (x, top, bottom), or None
    # while it blinks off.
    def caret(self, picture, area):
        x0, y0, x1, y1 = area
        grey = picture.convert("L")
        for x in range(x0, x1):
            run = 0
            for y in range(y0, y1):
                dark = grey.getpixel((x, y)) < 100
                run = run + 1 if dark else 0
                if run >= 8 and grey.getpixel((x - 1, y)) > 160 and \
                        grey.getpixel((x + 1, y)) > 160:
                    top = y - run + 1
                    bottom = y
                    while bottom + 1 < y1 and grey.getpixel((x, bottom + 1)) < 100:
                        bottom += 1
                    return (x, top, bottom)
        return None

    # The caret once it has settled: seen at one place (other than `moved_from`) in every
    # sighting over SETTLED seconds, so that keys the program is still working through do not
    # count as their end.
    # The caret is told from the letters by its blinking: between two pictures of the settled
    # text only a line one or two pixels wide changes.
    def wait_caret(self, area, name, moved_from=None):
        sightings = []
        last = []

        def blinked(picture):
            now = picture.crop(area)
            before = last[0] if last else None
            last[:] = [now]
            if before is None:
                return None
            box = ImageChops.difference(now.convert("L"), before.convert("L")).getbbox()
            if not box:
                return None
            if box[2] - box[0] > 2 or box[3] - box[1] < 8:
                sightings.clear()  # more than the caret changed: keys still being worked through
                return None
            return (area[0] + box[0], area[1] + box[1], area[1] + box[3] - 1)

        def seen():
            found = blinked(self.shot(name))
            if not found:
                return None
            if moved_from is not None and found == moved_from:
                sightings.clear()
                return None
            now = time.monotonic()
            if sightings and sightings[-1][1] != found:
                sightings.clear()
            sightings.append((now, found))
            return found if now - sightings[0][0] >= SETTLED else None
        found = self.wait(seen, f"the caret settled in the text frame ({name})")
        print(f"main road: the caret settled at {found} ({name})")
        return found

    def text_area(self, page):
        px, py = page
        return (px + 20, py + 20, min(px + 400, SCREEN[0] - 2), py + 140)


# Seconds after which an act whose answer is not seen is done again: a loaded machine has left
# a key or a double-click unanswered.
AGAIN_AFTER = 10
# The File Browser's tiles from the left end and top of its title bar.
BROWSER_TILES = {"Button": (50, 96), "Chart": (134, 96), "Sound": (302, 96),
                 "Spreadsheet": (50, 197)}


def until_seen(road, act, seen, looked_for, again=None):
    """Does `act`, then waits for `seen()`; while it is not seen AGAIN_AFTER seconds after the
    act, `again` (or the act itself) is done again, as a user would, until STEP_BOUND."""
    act()
    end = time.monotonic() + STEP_BOUND
    acted = time.monotonic()
    while True:
        answer = seen()
        if answer:
            return answer
        now = time.monotonic()
        if now > end:
            road.shot("timeout")
            road.fail(f"{looked_for}, not seen within {STEP_BOUND} s")
        if now - acted > AGAIN_AFTER:
            print(f"main road: {looked_for} not seen after {AGAIN_AFTER} s; once more",
                  flush=True)
            (again or act)()
            acted = time.monotonic()
        time.sleep(POLL)


def steady(look):
    """A check for `road.wait`: what `look()` answers once it answered the same the time
    before, so that a picture taken while the program is still drawing does not count."""
    last = []

    def seen():
        now = look()
        answer = now if now and last and last[0] == now else None
        last[:] = [now]
        return answer
    return seen


def other_front_window(road, name, known):
    """A check for `road.wait`: the box of the title bar in front once it is none of `known`
    and steady. While windows come and go, one picture may show a title bar half redrawn, or
    the window that was in front before the one that left come back in front for a moment:
    neither is the window waited for."""
    def look():
        found = road.front_window(road.shot(name))
        return found if found and found not in known else None
    return steady(look)


def show_browser(road, before):
    """Ctrl+Shift+N until the File Browser is in front of the window `before` (the box of the
    title bar in front until then): the box of the File Browser's title bar. The File Browser
    comes up at a new place beside the windows open; until it is up, the window in front before
    must not be taken for it."""
    return until_seen(road, lambda: road.keys("ctrl+shift+n"),
                      other_front_window(road, "browser", (before,)), "the File Browser in front")


def new_from_browser(road, kind, before, browser=None):
    """A new document of the kind from the File Browser's tile: its window's (x0, top, x1).
    `before`: the box of the title bar in front now; `browser`: the File Browser's, when it is
    the one in front."""
    if browser is None:
        browser = show_browser(road, before)
    x0, top, _ = browser
    tile = BROWSER_TILES[kind]

    # A tile opens when the button goes up over it: a second click would land on the window
    # under the pointer once the File Browser has gone, and bring that one to the front.
    def click():
        road.click(x0 + tile[0], top + tile[1])

    def click_again():
        # Only on the tile while the File Browser is still in front: a new window come up in
        # the meantime takes no click meant for the tile.
        if road.front_window(road.shot("browser-still")) == browser:
            click()

    # Once the File Browser goes, the window that was in front before it comes back to the
    # front until the new document's window is up: neither is the new one.
    return until_seen(road, click,
                      other_front_window(road, f"{kind.lower()}-window", (browser, before)),
                      f"the new {kind.lower()}'s window in front", click_again)


def is_active_title(rgb):
    low, high = ACTIVE_TITLE
    return all(low[i] <= rgb[i] <= high[i] for i in range(3))


def read_xwd(raw):
    """An X window dump (ZPixmap, 24 or 32 bits a pixel) as an RGB picture."""
    if len(raw) < 100:
        raise StepFailed("xwd gave no picture")
    f = struct.unpack(">25I", raw[:100])
    header, width, height, order, bpp, line, colours = f[0], f[4], f[5], f[7], f[11], f[12], f[19]
    if bpp != 32:
        raise StepFailed(f"xwd picture of {bpp} bits a pixel")
    start = header + colours * 12
    mode = "BGRX" if order == 0 else "XRGB"
    return Image.frombytes("RGB", (width, height), raw[start:start + line * height], "raw", mode,
                           line)


def masked(picture, box, caret_boxes):
    """The region `box` of the picture with the caret's places painted white."""
    part = picture.crop(box)
    for cx, top, bottom in caret_boxes:
        for x in range(cx - 1, cx + 2):
            for y in range(top, bottom + 1):
                if box[0] <= x < box[2] and box[1] <= y < box[3]:
                    part.putpixel((x - box[0], y - box[1]), PAGE_WHITE)
    return part


def walk(road):
    typed = FIRST + "\r" + SECOND
    saved = os.path.join(road.documents, "road.vld")
    exported = os.path.join(road.documents, "road.txt")

    road.begin("start")
    road.start_server()
    road.start()
    picture = road.shot("started")
    fx, fy, fw, _ = road.geometry(road.frame)
    bar = picture.crop((fx + 4, fy + 28, fx + 200, fy + 46)).convert("L")
    road.check(bar.getextrema()[0] < 80, "the menu bar's titles drawn (dark pixels under the title)")
    road.wait(lambda: road.front_window(road.shot("start-document")),
              "the start's untitled document window")

    road.begin("file_new")
    before = road.front_window(road.shot("before-new"))
    road.file_menu("New")
    window = road.wait(other_front_window(road, "new", (before,)),
                       "a new document window in front, a step across from the first")
    picture = road.shot("new-window")
    page = road.page_corner(picture, window)
    road.check(page, "the new window's white page")
    area = road.text_area(page)
    title_untitled = picture.crop((window[0], window[1], window[2] - 30, window[1] + 14))
    road.check(any(p > 200 for p in title_untitled.convert("L").getdata()),
               "the window title's text (light letters on the title bar)")
    # Into the page's text frame: the caret stands at its start.
    road.click(page[0] + 100, page[1] + 60)
    start_caret = road.wait_caret(area, "empty-text")
    road.check(abs(start_caret[0] - page[0] - 40) <= 4,
               f"the caret at the text frame's left edge (x {start_caret[0]}, page {page[0]})")

    road.begin("typing")
    road.type(FIRST)
    first_end = road.wait_caret(area, "first-paragraph", moved_from=start_caret)
    road.keys("Return")
    road.type(SECOND)
    end_caret = road.wait_caret(area, "typed", moved_from=start_caret)
    road.check(end_caret[1] > start_caret[2] - 2 and end_caret[0] > start_caret[0] + 20,
               f"the caret on the second line after its characters ({end_caret})")
    typed_picture = road.shot("typed")

    if "glyphs" in road.pending:
        print("main road: glyphs_drawn pending (the typed text is not drawn yet)")
    else:
        road.begin("glyphs_drawn")
        text = masked(typed_picture, area, [end_caret]).convert("L")
        road.check(text.getextrema()[0] < 128, "the text area no longer blank (the typed glyphs)")

    road.begin("backspace_and_undo")
    # The keys typed and a Backspace right after them are one typing step, which Undo takes
    # back whole; a click at the end of the text closes the step, as a user placing the caret
    # there does, so that Undo brings back just the character Backspace removed.
    road.click(end_caret[0] + 150, (end_caret[1] + end_caret[2]) // 2)
    road.check(road.wait_caret(area, "clicked-at-end") == end_caret,
               "the caret at the end of the text after a click right of the last line")
    road.keys("BackSpace")
    back_caret = road.wait_caret(area, "backspace", moved_from=end_caret)
    road.check(back_caret[0] < end_caret[0] and back_caret[1] == end_caret[1],
               f"Backspace moved the caret back one character ({back_caret} from {end_caret})")
    road.keys("ctrl+z")
    undo_caret = road.wait_caret(area, "undo", moved_from=back_caret)
    road.check(undo_caret == end_caret,
               f"Ctrl+Z put the character back, the caret where it was ({undo_caret})")
    before_save = road.shot("before-save")
    # The caret's place as its blinking showed it: a search for a dark line would take a letter's
    # stem for it (and mask that instead), whether the caret is on or off in this picture.
    before_caret = undo_caret

    road.begin("save_as")
    road.file_menu("Save As")
    road.choose_file("Save As", saved)
    road.wait(lambda: os.path.exists(saved) and os.path.getsize(saved) > 0,
              f"the saved file {saved}")

    def title_changed():
        now = road.shot("saved")
        return now.crop((window[0], window[1], window[2] - 30, window[1] + 14)) \
            .tobytes() != title_untitled.tobytes() and now
    saved_picture = road.wait(title_changed, "the window title changed after saving")
    road.check(light_extent(saved_picture.crop((window[0], window[1], window[2] - 30,
                                                window[1] + 14))) <
               light_extent(title_untitled),
               "the title 'road: Layout 1' shorter than 'Untitled 2: Layout 1'")
    dump = subprocess.run([sys.executable, os.path.join(ROOT, "tools", "cfdump"), "--json",
                           "--data-limit", "1000000", saved], capture_output=True, text=True)
    road.check(dump.returncode == 0, f"tools/cfdump reads the file ({dump.stderr.strip()})")
    road.check(typed.encode("utf-16-le").hex() in dump.stdout,
               "tools/cfdump lists the text component's characters (UTF-16)")

    road.begin("export_plain_text")
    road.click(page[0] + 100, page[1] + 60)
    road.wait_caret(area, "export-caret")
    road.file_menu("Export")
    road.choose_file("Save As", exported)
    expected = UTF8_MARK + typed.replace("\r", "\n").encode().replace(b"\n", EXPORTED_END)
    road.wait(lambda: os.path.exists(exported) and os.path.getsize(exported) >= len(expected),
              f"the exported file {exported}")
    with open(os.path.join(road.output, "expected-utf8.txt"), "wb") as out:
        out.write(expected)
    same = subprocess.run(["cmp", exported, os.path.join(road.output, "expected-utf8.txt")],
                          capture_output=True, text=True)
    road.check(same.returncode == 0, f"the exported bytes equal the typed text in UTF-8 with "
               f"its mark and CR LF ({same.stdout.strip()})")

    if "export_options" in road.pending:
        print("main road: export_utf8_option, export_utf16_bom pending (the export dialog's "
              "options)")
    else:
        export_with_option(road, typed, "UTF-8", os.path.join(road.documents, "utf8-road.txt"),
                           typed.replace("\r", "\n").encode().replace(b"\n", EXPORTED_END))
        export_with_option(road, typed, "UTF-16-BOM", os.path.join(road.documents, "utf16-road.txt"),
                           None)

    road.begin("quit_from_the_menu")
    road.file_menu("Quit")
    road.ended("File > Quit")

    road.begin("reopen_from_the_command_line")
    road.start(saved)
    window = road.wait(lambda: road.front_window(road.shot("reopened")),
                       "the saved document's window")
    reopened = road.shot("reopened-window")
    page_now = road.page_corner(reopened, window)
    road.check(page_now, "the reopened window's white page")
    compare_text(road, before_save, page, before_caret, reopened, page_now, "reopened")

    if "reopened_caret" in road.pending:
        print("main road: reopened_text_laid_out pending (a click in the reopened text shows no "
              "caret)")
    else:
        reopened_text_laid_out(road, page, page_now, first_end, "reopened")

    road.begin("quit_with_ctrl_q")
    fx, fy, fw, fh = road.geometry(road.frame)
    road.click(fx + fw - 100, fy + fh - 100)
    road.keys("ctrl+q")
    road.ended("Ctrl+Q")

    road.begin("open_through_the_dialog")
    road.start()
    first = road.wait(lambda: road.front_window(road.shot("start-again")),
                      "the start's untitled document window")
    fx, fy, fw, fh = road.geometry(road.frame)
    road.file_menu("Open")
    road.choose_file("Open", saved)
    window = road.wait(other_front_window(road, "opened", (first,)),
                       "the opened document's window in front")
    opened = road.shot("opened-window")
    page_open = road.page_corner(opened, window)
    road.check(page_open, "the opened window's white page")
    compare_text(road, before_save, page, before_caret, opened, page_open, "opened")
    if "reopened_caret" not in road.pending:
        reopened_text_laid_out(road, page, page_open, first_end, "opened")
    road.keys("ctrl+q")
    road.ended("Ctrl+Q after File > Open")



def reopened_text_laid_out(road, page, page_now, first_end, name):
    road.begin(f"{name}_text_laid_out")
    # A click right of the first line puts the caret after the first paragraph, where it stood
    # when that paragraph was typed: the text read back is laid out as it was.
    dx, dy = page_now[0] - page[0], page_now[1] - page[1]
    expected = (first_end[0] + dx, first_end[1] + dy, first_end[2] + dy)
    # Halfway between the line's end and the text area's right edge: far enough right of the
    # line to be no hit on a character, and short of the window's scroll bar.
    area = road.text_area(page_now)
    road.click((expected[0] + area[2]) // 2, (expected[1] + expected[2]) // 2)
    found = road.wait_caret(area, f"{name}-click")
    road.check(found == expected, f"the caret after the first paragraph in the reopened text at "
               f"{expected} (found at {found})")


# The plain-text options dialog: its title, the places (from its top-left corner) of the encoding
# rows the road picks, each with the name the list shows, and of its OK button; the Options…
# button of the export dialog, from the dialog's bottom-left corner.
OPTIONS_TITLE = "Plain Text Options"
OPTION_ROWS = {"UTF-8": ("Unicode (UTF-8)", 60, 84),
               "UTF-16-BOM": ("Unicode (UTF-16) with byte-order mark", 60, 97)}
OPTIONS_OK = (166, 237)
OPTIONS_BUTTON = (68, -69)
# The export dialog's name field, from its top-left corner.
NAME_FIELD = (520, 26)


def export_with_option(road, typed, option, path, expected):
    """File > Export…, Options… in the export dialog, the encoding `option` chosen and OK, then
    the path: the bytes written equal `expected` (UTF-16 with its mark: FF FE, and iconv decodes
    it to the text in UTF-8)."""
    road.begin(f"export_{option.lower().replace('-', '_')}")
    name, row_x, row_y = OPTION_ROWS[option]
    text = typed.replace("\r", "\n").encode().replace(b"\n", EXPORTED_END)
    road.file_menu("Export")
    chooser = road.wait(lambda: road.dialog("Save As"), "the export dialog 'Save As' mapped")
    cx, cy, cw, ch = road.geometry(chooser)
    road.tool("xdotool", "windowfocus", "--sync", chooser, check=False)
    road.click(cx + OPTIONS_BUTTON[0], cy + ch + OPTIONS_BUTTON[1])
    options = road.wait(lambda: road.dialog(OPTIONS_TITLE),
                        f"the options dialog '{OPTIONS_TITLE}' mapped after Options…")
    ox, oy, ow, oh = road.geometry(options)
    row = (ox + 4, oy + row_y - 6, ox + ow - 4, oy + row_y + 6)
    before = road.shot("options").crop(row)
    road.click(ox + row_x, oy + row_y)
    road.wait(lambda: ImageChops.difference(road.shot("option-chosen").crop(row), before)
              .getbbox(),
              f"the row '{name}' hilited after a click")
    road.click(ox + OPTIONS_OK[0], oy + OPTIONS_OK[1])
    road.wait(lambda: road.dialog(OPTIONS_TITLE) is None, "the options dialog closed by OK")
    road.choose_file("Save As", path, field=NAME_FIELD)
    with open(os.path.join(road.output, f"expected-{option}.txt"), "wb") as out:
        out.write(expected if expected is not None else b"\xff\xfe" + typed.replace("\r", "\n")
                  .replace("\n", "\r\n").encode("utf-16-le"))
    wanted = os.path.getsize(out.name)
    road.wait(lambda: os.path.exists(path) and os.path.getsize(path) >= wanted,
              f"the exported file {path}")
    same = subprocess.run(["cmp", path, out.name], capture_output=True, text=True)
    road.check(same.returncode == 0, f"the bytes exported as '{name}' equal the typed text in "
               f"that encoding with CR LF ({same.stdout.strip()})")
    if expected is None:
        with open(path, "rb") as written:
            road.check(written.read(2) == b"\xff\xfe", "the UTF-16 export starts FF FE")
        decoded = subprocess.run(["iconv", "-f", "UTF-16", "-t", "UTF-8", path],
                                 capture_output=True)
        road.check(decoded.returncode == 0 and decoded.stdout == text,
                   f"iconv -f UTF-16 decodes the export to the typed text "
                   f"({decoded.stderr.decode().strip()})")


def light_extent(picture):
    """The width from the first to the last column holding light (letter) pixels."""
    grey = picture.convert("L")
    columns = [x for x in range(grey.width) if any(grey.getpixel((x, y)) > 200
                                                   for y in range(grey.height))]
    return columns[-1] - columns[0] if columns else 0


def compare_text(road, before, page_before, caret, after, page_after, name):
    """The text frame's region relative to the page, equal in both pictures apart from the
    caret line."""
    dx, dy = page_after[0] - page_before[0], page_after[1] - page_before[1]
    box = road.text_area(page_before)
    box_after = (box[0] + dx, box[1] + dy, box[2] + dx, box[3] + dy)
    caret_after = road.caret(after, box_after)
    carets_before = [caret] + ([(caret_after[0] - dx, caret_after[1] - dy, caret_after[2] - dy)]
                               if caret_after else [])
    carets_after = [(c[0] + dx, c[1] + dy, c[2] + dy) for c in carets_before]
    one = masked(before, box, carets_before)
    two = masked(after, box_after, carets_after)
    one.save(os.path.join(road.output, f"{name}-text-before.png"))
    two.save(os.path.join(road.output, f"{name}-text-after.png"))
    difference = ImageChops.difference(one, two).getbbox()
    if difference is not None and "glyphs" in road.pending:
        # Drawn glyphs are still being finished; until then the comparison only reports.
        print(f"main road: pending (glyphs): the text area {name} differs in {difference}")
        return
    road.check(difference is None, f"the text area {name} pixel-equal to the one before saving "
               f"apart from the caret (differs in {difference})")


def run_walk(usage, label, walk_on):
    """The command line of a walk beside the main road: the program and the output folder,
    then --make-reference to make the walk's reference picture anew. `walk_on(road, make)`
    walks; the answer is the exit status. A walk that failed only by waiting too long is walked
    once more from the start (WALK_ATTEMPTS), its first failure printed."""
    if len(sys.argv) < 3:
        print(usage, file=sys.stderr)
        return 2
    output = sys.argv[2]
    shutil.rmtree(output, ignore_errors=True)
    os.makedirs(output)
    make = "--make-reference" in sys.argv[3:]
    folder = output
    for attempt in range(1, WALK_ATTEMPTS + 1):
        road = Road(os.path.abspath(sys.argv[1]), folder, set())
        again = False
        try:
            walk_on(road, make)
            print(f"{label}: passed" + (f" (walk {attempt})" if attempt > 1 else ""))
            return 0
        except StepFailed as failure:
            print(f"{label}: {failure}", file=sys.stderr)
            again = not make and waited_too_long(road, failure)
        finally:
            road.shut_down()
        if not again or attempt == WALK_ATTEMPTS:
            return 1
        folder = os.path.join(output, f"walk-{attempt + 1}")
        os.makedirs(folder)
        print(f"{label}: walk {attempt} timed out with the program still running and sound; "
              f"walking again from the start (screenshots in {folder})", flush=True)
    return 1


# How often a walk beside the main road is walked when it only waited too long: a loaded
# machine now and then takes longer than a step's bound; a failure of any other kind (a check
# that did not hold, the program ended, a sanitizer's report) fails at once.
WALK_ATTEMPTS = 2


def waited_too_long(road, failure):
    if "not seen within" not in str(failure):
        return False
    if not road.child or road.child.poll() is not None:
        return False
    for name in os.listdir(road.output):
        if name.startswith("program-") and name.endswith(".txt"):
            with open(os.path.join(road.output, name), errors="replace") as log:
                text = log.read()
            if "runtime error:" in text or "Sanitizer" in text:
                return False
    return True


def main():
    if len(sys.argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    pending = set()
    if len(sys.argv) > 4 and sys.argv[3] == "--pending":
        pending = {p for p in sys.argv[4].split(",") if p}
    output = sys.argv[2]
    shutil.rmtree(output, ignore_errors=True)
    os.makedirs(output)
    road = Road(os.path.abspath(sys.argv[1]), output, pending)
    status = 0
    try:
        walk(road)
        print("main road: passed")
    except StepFailed as failure:
        print(f"main road: {failure}", file=sys.stderr)
        print(f"main road: the document folder holds {sorted(os.listdir(road.documents))}",
              file=sys.stderr)
        status = 1
    finally:
        road.shut_down()
    if status:
        for name in sorted(os.listdir(output)):
            if name.startswith("program-"):
                with open(os.path.join(output, name)) as log:
                    print(f"---- {name}\n{log.read()[-4000:]}", file=sys.stderr)
    return status


if __name__ == "__main__":
    sys.exit(main())
