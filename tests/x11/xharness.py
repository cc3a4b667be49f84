"""Drive the real tslink window on a private virtual X server.

A Desktop is one Xvfb server on a display it picks itself, with a private
HOME and XDG folders, so a test never touches the user's settings or their
X session. On it the test starts programs (the built tslink, tslink-sim),
finds windows by caption, clicks, types and presses keys with xdotool,
answers message boxes and Qt's file dialogs by typing, and takes PNG
screenshots. Leaving the `with` block ends every process the Desktop
started (by its process group) and removes its folders.

    with Desktop() as d:
        app = d.start_tslink(["/tmp/x/job.BDT"])
        win = d.wait_window(r"job\\.BDT--TS Coord\\. data file")
        d.key("ctrl+s", window=win)

Paths of the programs come from the environment CTest sets (TSLINK_EXE,
TSLINK_CLI, TSLINK_SIM, TSLINK_TEST_DATA). Without Xvfb or xdotool a test
calls require_tools(), which exits with 77 (skipped) and says what is
missing.
"""

import os
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time

SKIP = 77

TSLINK_EXE = os.environ.get("TSLINK_EXE", "")
TSLINK_CLI = os.environ.get("TSLINK_CLI", "")
TSLINK_SIM = os.environ.get("TSLINK_SIM", "")
TEST_DATA = os.environ.get("TSLINK_TEST_DATA", "")


def require_tools(*extra):
    """Exits 77 (CTest: skipped) when a tool the tests need is missing."""
    missing = [t for t in ("Xvfb", "xdotool") + extra if shutil.which(t) is None]
    if missing:
        print("SKIPPED: not installed: " + ", ".join(missing) +
              " (scripts/deps.sh installs them)")
        sys.exit(SKIP)


class HarnessError(AssertionError):
    pass


class Desktop:
    def __init__(self, size="1280x800x24", keep_on_failure=False):
        self.root = tempfile.mkdtemp(prefix="tslink-x11-")
        self.home = os.path.join(self.root, "home")
        self.config = os.path.join(self.home, ".config")
        self.data = os.path.join(self.home, ".local", "share")
        self.cache = os.path.join(self.home, ".cache")
        self.runtime = os.path.join(self.root, "runtime")
        for d in (self.config, self.data, self.cache, self.runtime):
            os.makedirs(d, mode=0o700, exist_ok=True)
        self.work = os.path.join(self.root, "work")
        os.makedirs(self.work)
        self.keep_on_failure = keep_on_failure
        self._procs = []
        self._logs = []
        self._xvfb = None
        self.display = self._start_xvfb(size)
        self.env = dict(os.environ)
        for var in ("WAYLAND_DISPLAY", "SESSION_MANAGER", "DBUS_SESSION_BUS_ADDRESS", "XAUTHORITY"):
            self.env.pop(var, None)
        self.env.update({
            "DISPLAY": self.display,
            "HOME": self.home,
            "XDG_CONFIG_HOME": self.config,
            "XDG_DATA_HOME": self.data,
            "XDG_CACHE_HOME": self.cache,
            "XDG_RUNTIME_DIR": self.runtime,
            "QT_QPA_PLATFORM": "xcb",
            "LC_ALL": "C.UTF-8",
        })
        # Under the sanitizer suite: Qt's xcb plugin hands strndup() strings
        # that are not NUL-terminated inside their bound, which ASan's strict
        # string checks report although the call reads no further than the
        # bound. Those checks stay on for the offscreen tests.
        asan = self.env.get("ASAN_OPTIONS")
        if asan:
            self.env["ASAN_OPTIONS"] = asan.replace("strict_string_checks=1", "strict_string_checks=0")

    # ---- life cycle ---------------------------------------------------
    def _start_xvfb(self, size):
        # -displayfd: the server takes the first free display and writes its
        # number to the pipe once it accepts connections.
        r, w = os.pipe()
        log = self._log("xvfb.log")
        self._xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(w), "-screen", "0", size, "-nolisten", "tcp", "-noreset"],
            pass_fds=(w,), stdout=log, stderr=log, start_new_session=True)
        os.close(w)
        number = b""
        deadline = time.monotonic() + 20
        while not number.endswith(b"\n"):
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([r], [], [], left)[0]:
                os.close(r)
                self.close()
                raise HarnessError("Xvfb did not start (see %s/xvfb.log)" % self.root)
            chunk = os.read(r, 16)
            if not chunk:
                os.close(r)
                self.close()
                raise HarnessError("Xvfb ended at start")
            number += chunk
        os.close(r)
        return ":" + number.decode().strip()

    def close(self):
        """Ends every process started here, then the server; removes the folders."""
        for p in reversed(self._procs):
            _end(p)
        self._procs = []
        if self._xvfb is not None:
            _end(self._xvfb)
            self._xvfb = None
        for f in self._logs:
            f.close()
        self._logs = []
        shutil.rmtree(self.root, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, exc_type, exc, tb):
        if exc_type is not None:
            log = self.log_text()
            if log:
                print("tslink's output:\n" + log[-4000:], file=sys.stderr)
            try:
                # Named after the test and its part: tests run side by side.
                name = os.path.splitext(os.path.basename(sys.argv[0]))[0]
                part = os.environ.get("TSLINK_X11_PART", "")
                shot = os.path.join(tempfile.gettempdir(),
                                    "tslink-x11-failure-%s%s-%d.png" % (name, "-" + part if part else "", os.getpid()))
                self.screenshot(shot)
                print("screen at the failure: " + shot, file=sys.stderr)
            except Exception:  # the server may be gone already
                pass
        self.close()
        return False

    # ---- programs -----------------------------------------------------
    def _log(self, name):
        f = open(os.path.join(self.root, name), "ab")
        self._logs.append(f)
        return f

    def log_text(self, name="tslink.log"):
        """What the programs wrote to a log of the Desktop (for messages)."""
        try:
            with open(os.path.join(self.root, name), "rb") as f:
                return f.read().decode(errors="replace")
        except FileNotFoundError:
            return ""

    def start(self, args, cwd=None, stdout=None, stderr=None, env=None):
        """Starts a program on this display in a process group of its own."""
        e = dict(self.env)
        if env:
            e.update(env)
        p = subprocess.Popen(args, cwd=cwd or self.work, env=e, stdin=subprocess.DEVNULL,
                             stdout=stdout or subprocess.DEVNULL, stderr=stderr or subprocess.DEVNULL,
                             start_new_session=True)
        self._procs.append(p)
        return p

    def start_tslink(self, args=(), exe=None, copy_to=None, env=None):
        """Starts tslink. `copy_to`: run a copy of the program from that
        folder (the settings file Commpara lives beside the program);
        `env`: variables set for it (a locale, say)."""
        exe = exe or TSLINK_EXE
        if not exe:
            raise HarnessError("TSLINK_EXE is not set")
        if copy_to:
            os.makedirs(copy_to, exist_ok=True)
            copy = os.path.join(copy_to, os.path.basename(exe))
            shutil.copy2(exe, copy)
            exe = copy
        log = self._log("tslink.log")
        return self.start([exe] + list(args), stdout=log, stderr=log, env=env)

    def chinese_locale(self):
        """The variables of a zh_CN.UTF-8 locale for a program started here.
        The locale is compiled into the Desktop's own folder (LOCPATH) when
        the system has not generated it; Qt reads the language from LC_ALL
        either way."""
        env = {"LC_ALL": "zh_CN.UTF-8", "LANG": "zh_CN.UTF-8", "LANGUAGE": "zh_CN"}
        have = subprocess.run(["locale", "-a"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                              env=self.env).stdout.decode(errors="replace").lower()
        if "zh_cn.utf8" in have.split():
            return env
        path = os.path.join(self.root, "locale")
        if shutil.which("localedef") and not os.path.isdir(os.path.join(path, "zh_CN.UTF-8")):
            os.makedirs(path, exist_ok=True)
            subprocess.run(["localedef", "-i", "zh_CN", "-f", "UTF-8", os.path.join(path, "zh_CN.UTF-8")],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)
        if os.path.isdir(os.path.join(path, "zh_CN.UTF-8")):
            env["LOCPATH"] = path
        return env

    def clipboard(self):
        """The CLIPBOARD selection's text as bytes (UTF-8), through xclip."""
        r = subprocess.run(["xclip", "-o", "-selection", "clipboard", "-target", "UTF8_STRING"], env=self.env,
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=10)
        if r.returncode != 0:
            raise HarnessError("xclip: " + r.stderr.decode(errors="replace").strip())
        return r.stdout

    def wait_exit(self, proc, timeout=10):
        try:
            return proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise HarnessError("process %d still running after %ss" % (proc.pid, timeout))

    # ---- windows ------------------------------------------------------
    def xdotool(self, *args, check=True):
        r = subprocess.run(["xdotool"] + [str(a) for a in args], env=self.env,
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=30)
        if check and r.returncode != 0:
            raise HarnessError("xdotool %s: %s" % (" ".join(map(str, args)), r.stderr.decode().strip()))
        return r.stdout.decode()

    def windows(self, caption):
        """Visible windows whose caption matches the regular expression."""
        out = self.xdotool("search", "--onlyvisible", "--name", caption, check=False)
        return [int(w) for w in out.split()]

    def title(self, window):
        return self.xdotool("getwindowname", window).rstrip("\n")

    def wait_window(self, caption, timeout=15):
        deadline = time.monotonic() + timeout
        while True:
            found = self.windows(caption)
            if found:
                return found[-1]
            if time.monotonic() > deadline:
                raise HarnessError("no window /%s/ after %ss; shown: %s" % (caption, timeout, self.shown()))
            time.sleep(0.05)

    def wait_gone(self, window, timeout=15):
        deadline = time.monotonic() + timeout
        while True:
            out = self.xdotool("search", "--onlyvisible", "--name", ".", check=False).split()
            if str(window) not in out:
                return
            if time.monotonic() > deadline:
                raise HarnessError("window %s still shown after %ss" % (window, timeout))
            time.sleep(0.05)

    def wait_title(self, window, caption, timeout=15):
        """Waits until `window`'s caption matches the regular expression."""
        deadline = time.monotonic() + timeout
        while True:
            t = self.title(window)
            if re.search(caption, t):
                return t
            if time.monotonic() > deadline:
                raise HarnessError("caption %r never matched /%s/" % (t, caption))
            time.sleep(0.05)

    def shown(self):
        names = []
        for w in self.xdotool("search", "--onlyvisible", "--name", ".", check=False).split():
            try:
                names.append(self.title(w))
            except HarnessError:
                pass
        return names

    # ---- input --------------------------------------------------------
    def focus(self, window):
        # There is no window manager: give the window the input focus
        # directly and wait until the server has done it.
        self.xdotool("windowfocus", "--sync", window)

    def key(self, *keys, window=None, delay=30):
        """Presses keys or chords in xdotool's names ("ctrl+s", "Escape")."""
        if window is not None:
            self.focus(window)
        self.xdotool("key", "--delay", delay, *keys)

    def type(self, text, window=None, delay=3):
        if window is not None:
            self.focus(window)
        self.xdotool("type", "--delay", delay, text)

    def click(self, window, x, y, button=1):
        """Clicks at (x, y) inside `window` (its own coordinates)."""
        self.focus(window)
        self.xdotool("mousemove", "--window", window, x, y, "click", button)

    def menu(self, window, place, x=18, y=10, timeout=5):
        """Clicks the menu bar of `window` at (x, y) (the File menu by
        default) and takes the menu's `place`-th command (from 1). The keys
        wait for the menu's own window: sent before it is shown (a slow
        machine, a sanitizer build) they reach the main window and are
        lost."""
        for attempt in range(3):
            before = set(self.xdotool("search", "--onlyvisible", "--class", "", check=False).split())
            self.click(window, x, y)
            deadline = time.monotonic() + timeout
            while time.monotonic() < deadline:
                # A menu's window has no caption to search for: any new
                # window of the program is taken as it.
                now = set(self.xdotool("search", "--onlyvisible", "--class", "", check=False).split())
                if now - before:
                    self.key(*(["Down"] * place), "Return")
                    return
                time.sleep(0.05)
        raise HarnessError("no menu opened at (%s, %s) of window %s; shown: %s" % (x, y, window, self.shown()))

    def answer(self, caption, *keys, timeout=15):
        """Waits for a message box with this caption (regular expression)
        and presses `keys` in it (default Return: the default button)."""
        w = self.wait_window(caption, timeout)
        self.key(*(keys or ("Return",)), window=w)
        self.wait_gone(w, timeout)

    def message(self, caption, *keys, timeout=15):
        """Waits for a message box with this caption (regular expression),
        copies its text with Ctrl+C (as on Windows: caption, text and
        buttons between dashed lines), presses `keys` in it (default
        Return) and returns the text, with the message's own line breaks."""
        self.xdotool("mousemove", 0, 0)
        text = None
        deadline = time.monotonic() + timeout
        attempt = 0
        while text is None:
            # Another window of the caption (a progress dialog, a file
            # dialog on its way out) may be shown first, or go as it is
            # found: the window is looked for again each time.
            w = self.wait_window(caption, max(1, deadline - time.monotonic()))
            # A fresh mark each time: the clipboard may still hold the last
            # message's text.
            subprocess.run(["xclip", "-i", "-selection", "clipboard"], input=b"-", env=self.env, timeout=10)
            try:
                self.key("ctrl+c", window=w)
            except HarnessError:
                continue
            attempt += 1
            time.sleep(min(0.05 * attempt, 0.5))
            try:
                copied = self.clipboard().decode("utf-8")
            except HarnessError:
                copied = ""
            parts = copied.split("---------------------------\n")
            if len(parts) >= 4 and parts[1] and re.search(caption, parts[1].rstrip("\n")):
                text = parts[2][:-1] if parts[2].endswith("\n") else parts[2]
            elif time.monotonic() > deadline:
                raise HarnessError("the message /%s/ gave no text to Ctrl+C; shown: %s" % (caption, self.shown()))
        self.key(*(keys or ("Return",)), window=w)
        self.wait_gone(w, timeout)
        return text

    def choose_file(self, caption, path, file_type=1, timeout=15):
        """Waits for Qt's file dialog with this caption, picks the file type
        (its place in "Files of type", from 1), types `path` into the file
        name box and presses Enter."""
        w = self.wait_window(caption, timeout)
        # The pointer goes out of the way: resting over the completer's list
        # it would pick an entry when Enter is pressed.
        self.xdotool("mousemove", 0, 0)
        # The file name box has the focus when the dialog opens; the type
        # list is the next field.
        if file_type > 1:
            self.key("Tab", *(["Down"] * (file_type - 1)), "shift+Tab", window=w)
        folder, name = os.path.split(path)
        for attempt in range(3):
            # The name box completes as it is typed, from a folder listing
            # read in the background: the folder is typed first and given
            # time to load, so Enter never takes a stale suggestion (which
            # would open a folder instead of choosing the file).
            self.key("ctrl+a", window=w)
            # A bare name is taken in the folder the dialog shows.
            if folder:
                self.type(folder + "/")
                time.sleep(0.3)
            self.type(name)
            time.sleep(0.2)
            self.key("Return")
            try:
                self.wait_gone(w, timeout=5 if attempt < 2 else timeout)
                return
            except HarnessError:
                if attempt == 2:
                    raise
                # A name the dialog could not take ("File not found", say)
                # leaves a message box of the same caption over it, which
                # would take the next attempt's keys: close it first.
                for box in self.windows(caption):
                    if box != w:
                        self.key("Return", window=box)
                        self.wait_gone(box)

    def cancel_dialog(self, caption, timeout=15):
        w = self.wait_window(caption, timeout)
        self.key("Escape", window=w)
        self.wait_gone(w, timeout)

    # ---- pictures -----------------------------------------------------
    def screenshot(self, path, window=None):
        """Writes a PNG of the whole screen, or of one window."""
        if shutil.which("import") is None:
            raise HarnessError("ImageMagick's import is not installed")
        target = "root" if window is None else str(window)
        subprocess.run(["import", "-window", target, path], env=self.env, check=True, timeout=30,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return path


def _end(proc):
    """SIGTERM to the process group the harness made, SIGKILL if it stays."""
    if proc.poll() is not None:
        return
    try:
        os.killpg(proc.pid, signal.SIGTERM)
    except ProcessLookupError:
        return
    try:
        proc.wait(timeout=3)
    except subprocess.TimeoutExpired:
        try:
            os.killpg(proc.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        proc.wait(timeout=5)


def coord_line(pt, code, n, e, z):
    """A job file's line without its end: PT and CODE 9 bytes, N, E and Z 12."""
    return (pt.ljust(9) + code.ljust(9) + n.ljust(12) + e.ljust(12) + z.ljust(12)).encode()


def numbered_job(count):
    """A job of `count` points P1, P2, ... with CR LF line ends."""
    return b"".join(coord_line("P%d" % i, "", "%d.250" % i, "5.000", "1.000") + b"\r\n"
                    for i in range(1, count + 1))


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def wait_file(path, timeout=15, older_than=None):
    """Waits until `path` exists (and, given `older_than`, has a newer
    modification time), then returns its bytes."""
    deadline = time.monotonic() + timeout
    while True:
        try:
            st = os.stat(path)
            if older_than is None or st.st_mtime_ns > older_than:
                time.sleep(0.05)  # the rename is atomic; nothing more to wait for
                return read_bytes(path)
        except FileNotFoundError:
            pass
        if time.monotonic() > deadline:
            raise HarnessError("%s was not written within %ss" % (path, timeout))
        time.sleep(0.05)
