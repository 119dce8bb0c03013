"""Drives the real Trellisbay program through the accessibility tree, as an assistive technology would.

The program runs with a configuration prepared in a scratch home, on the display, session bus and keyring of
tests/env/run-with-peers. Nodes are found by role and accessible name, pressed through their Action
interface, and keys are typed with XTest (xdotool). Every wait polls for a state that must come, with a
deadline; the program is always killed when the journey ends.
"""

import argparse
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import uuid

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import GLib  # noqa: E402
import pyatspi  # noqa: E402

SKIP = 77  # ctest's SKIP_RETURN_CODE for the journeys


class JourneyFailed(Exception):
    pass


class Skipped(Exception):
    pass


def log(message):
    print(f"journey: {message}", flush=True)


def wait_for(what, probe, timeout=30.0, interval=0.05):
    """Polls probe until it answers something true, and returns that; fails at the deadline."""
    deadline = time.monotonic() + timeout
    while True:
        try:
            answer = probe()
        except (GLib.Error, RuntimeError, LookupError):
            answer = None  # a node that went away while being read
        if answer:
            return answer
        if time.monotonic() > deadline:
            raise JourneyFailed(f"timed out after {timeout:.0f} s waiting for {what}")
        time.sleep(interval)


# --- the tree ---------------------------------------------------------------------------------------


def children(node):
    try:
        count = node.childCount
    except Exception:
        return []
    found = []
    for index in range(count):
        try:
            child = node.getChildAtIndex(index)
        except Exception:
            child = None
        if child is not None:
            found.append(child)
    return found


def is_shown(node):
    """On the screen. GTK 4.8 reports no "showing" below the window and calls the pages of a stack that
    are not shown "visible": those have no size on the screen."""
    if has_state(node, pyatspi.STATE_SHOWING):
        return True
    if not has_state(node, pyatspi.STATE_VISIBLE):
        return False
    try:
        extents = node.queryComponent().getExtents(pyatspi.WINDOW_COORDS)
    except Exception:
        return False
    return extents.width > 0 and extents.height > 0


def walk(node, only_shown=True):
    """The node and everything below it; with only_shown, what is not on the screen is left out. A node
    without a size of its own (a stack's page) is looked through, not at."""
    stack = [node]
    while stack:
        current = stack.pop()
        if only_shown and current is not node:
            if not has_state(current, pyatspi.STATE_VISIBLE) and not has_state(current, pyatspi.STATE_SHOWING):
                continue
            if is_shown(current):
                yield current
        else:
            yield current
        stack.extend(reversed(children(current)))


def has_state(node, state):
    try:
        return node.getState().contains(state)
    except Exception:
        return False


def name_of(node):
    try:
        return node.name or ""
    except Exception:
        return ""


def role_of(node):
    try:
        return node.getRole()
    except Exception:
        return None


def describe(node):
    try:
        return f"{node.getRoleName()} {name_of(node)!r}"
    except Exception:
        return "<gone>"


def actions_of(node):
    """The node's own actions. GTK also lists the actions of its widget's action groups ("clipboard.copy",
    "window.close") on every node; those say nothing about the node and are left out."""
    try:
        action = node.queryAction()
        names = [action.getName(i) for i in range(action.nActions)]
    except (NotImplementedError, Exception):
        return None, []
    return action, [name if "." not in name else None for name in names]


def own_actions(node):
    return [name for name in actions_of(node)[1] if name]


def is_reachable(node):
    """What a user could reach: shown, sensitive, and taking the focus or an action."""
    if not is_shown(node) or not has_state(node, pyatspi.STATE_SENSITIVE):
        return False
    if has_state(node, pyatspi.STATE_FOCUSABLE):
        return True
    return bool(own_actions(node))


def find_all(root, roles, name=None, name_prefix=None):
    """Shown nodes of one of the roles whose name is name, or starts with name_prefix and a comma."""
    found = []
    for node in walk(root):
        if roles and role_of(node) not in roles:
            continue
        node_name = name_of(node)
        if name is not None and node_name != name:
            continue
        if name_prefix is not None and node_name != name_prefix and not node_name.startswith(name_prefix + ","):
            continue
        found.append(node)
    return found


def find(root, roles, name=None, name_prefix=None):
    found = find_all(root, roles, name, name_prefix)
    return found[0] if found else None


def focused(root):
    for node in walk(root):
        if has_state(node, pyatspi.STATE_FOCUSED):
            return node
    return None


def path_of(node):
    """Indices from the application down to the node: a key that stays the same across reads."""
    path = []
    current = node
    while current is not None and role_of(current) != pyatspi.ROLE_APPLICATION:
        try:
            path.append(current.getIndexInParent())
            current = current.parent
        except Exception:
            break
    return tuple(reversed(path))


BUTTONS = {pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_TOGGLE_BUTTON}
ROWS = {pyatspi.ROLE_LIST_ITEM, pyatspi.ROLE_TABLE_ROW, pyatspi.ROLE_TREE_ITEM, pyatspi.ROLE_TABLE_CELL}
MENU_ITEMS = {pyatspi.ROLE_MENU_ITEM, pyatspi.ROLE_CHECK_MENU_ITEM, pyatspi.ROLE_RADIO_MENU_ITEM}
FIELDS = {pyatspi.ROLE_PASSWORD_TEXT, pyatspi.ROLE_ENTRY, pyatspi.ROLE_TEXT}
DUMPED_STATES = (pyatspi.STATE_SHOWING, pyatspi.STATE_FOCUSABLE, pyatspi.STATE_FOCUSED, pyatspi.STATE_SENSITIVE,
                 pyatspi.STATE_SELECTED, pyatspi.STATE_EXPANDED, pyatspi.STATE_PRESSED, pyatspi.STATE_CHECKED)


# --- the program ------------------------------------------------------------------------------------


class Program:
    """One run of the real program over a scratch home that outlives restarts within the journey."""

    def __init__(self, executable, password_tool=None):
        self.executable = executable
        self.password_tool = password_tool
        self.home = tempfile.mkdtemp(prefix="trellisbay-journey-")
        self.config_home = os.path.join(self.home, "config")
        self.data_home = os.path.join(self.home, "data")
        self.process = None
        self.log_path = os.path.join(self.home, "program.log")
        self.window_id = None
        self.app = None
        # Past the first run: the one-time offer of the app lock has been made.
        self.settings = {"check-for-updates": "false", "keep-running": "false", "offered-app-lock": "true"}
        self.has_app_password = False
        for folder in (self.config_home, self.data_home):
            os.makedirs(folder)

    # Preparing, before start.

    def write_config(self, config):
        folder = os.path.join(self.config_home, "trellisbay")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "config.json"), "w", encoding="utf-8") as out:
            json.dump(config, out, indent=2)
        os.chmod(os.path.join(folder, "config.json"), 0o600)

    def config(self):
        with open(os.path.join(self.config_home, "trellisbay", "config.json"), encoding="utf-8") as stored:
            return json.load(stored)

    def stored_settings(self):
        """The settings as the program stored them in the scratch home's key file."""
        path = os.path.join(self.config_home, "glib-2.0", "settings", "keyfile")
        values = {}
        with open(path, encoding="utf-8") as stored:
            for line in stored:
                if "=" in line and not line.startswith("["):
                    key, value = line.rstrip("\n").split("=", 1)
                    values[key.strip()] = value.strip()
        return values

    def set_app_password(self, password):
        """The keyring's application password and the settings that lock with it."""
        self._password_tool("set", password + "\n")
        self.has_app_password = True
        self.settings.update({"app-lock": "true", "lock-method": "'appPassword'"})

    def set_mail_password(self, service_id, password):
        """The keyring's password of a mail service, as its settings sheet stores it."""
        self._password_tool("mail-password", password + "\n", service_id)

    def _password_tool(self, command, stdin="", *arguments):
        result = subprocess.run([self.password_tool, command, *arguments], input=stdin, text=True,
                                env=self._env(), capture_output=True, timeout=120)
        if result.returncode != 0:
            raise JourneyFailed(f"app_password_tool {command} failed: {result.stderr.strip()}")

    def _env(self):
        env = dict(os.environ)
        # The settings live in a key file in the scratch home, so that the journey can prepare them.
        env.update({
            "XDG_CONFIG_HOME": self.config_home,
            "XDG_DATA_HOME": self.data_home,
            "XDG_CACHE_HOME": os.path.join(self.home, "cache"),
            "XDG_STATE_HOME": os.path.join(self.home, "state"),
            "GSETTINGS_BACKEND": "keyfile",
            "GTK_A11Y": "atspi",
        })
        # The real program with its stored configuration, not the test mode's defaults.
        for key in ("NO_AT_BRIDGE", "TRELLISBAY_TEST_MODE", "GTK_DEBUG"):
            env.pop(key, None)
        return env

    def _write_settings(self):
        folder = os.path.join(self.config_home, "glib-2.0", "settings")
        os.makedirs(folder, exist_ok=True)
        path = os.path.join(folder, "keyfile")
        if os.path.exists(path):
            return  # the program's own writes stand across a restart
        with open(path, "w", encoding="utf-8") as out:
            out.write("[de/pellworth/trellisbay]\n")
            for key, value in self.settings.items():
                out.write(f"{key}={value}\n")

    # Running.

    def start(self):
        self._write_settings()
        log_file = open(self.log_path, "a", encoding="utf-8")
        log_file.write(f"--- start {time.strftime('%H:%M:%S')}\n")
        log_file.flush()
        self.process = subprocess.Popen([self.executable], env=self._env(), stdout=log_file,
                                        stderr=subprocess.STDOUT, start_new_session=True)
        log_file.close()
        log(f"started {self.executable} as {self.process.pid}")
        self.app = wait_for("the program in the desktop's accessibility tree", self._find_app, timeout=90)
        self.window = wait_for("the main window to show", self._find_window, timeout=90)
        self.window_id = None
        return self.window

    def _find_app(self):
        if self.process.poll() is not None:
            raise JourneyFailed(f"the program ended with {self.process.returncode}:\n{self.log_tail()}")
        desktop = pyatspi.Registry.getDesktop(0)
        for app in children(desktop):
            try:
                if app.get_process_id() == self.process.pid:
                    return app
            except Exception:
                continue
        return None

    def _find_window(self):
        if self.process.poll() is not None:
            raise JourneyFailed(f"the program ended with {self.process.returncode}:\n{self.log_tail()}")
        for window in children(self.app):
            if name_of(window) == "Trellisbay" and is_shown(window):
                return window
        return None

    def windows(self):
        return [w for w in children(self.app) if is_shown(w)]

    def stop(self):
        """Quits as the desktop asks a program to (SIGTERM), which writes the pending save first."""
        if self.process is None or self.process.poll() is not None:
            return
        self.process.send_signal(signal.SIGTERM)
        try:
            self.process.wait(timeout=60)
        except subprocess.TimeoutExpired:
            self.kill()
            raise JourneyFailed("the program did not quit on SIGTERM")
        self._check_sanitizers()
        self.process = None

    def kill(self):
        if self.process is not None and self.process.poll() is None:
            os.killpg(self.process.pid, signal.SIGKILL)
            self.process.wait()
        self.process = None

    def _check_sanitizers(self):
        text = self.log_tail(None)
        for mark in ("ERROR: AddressSanitizer", "runtime error:"):
            if mark in text:
                raise JourneyFailed(f"the program reported {mark!r}:\n{self.log_tail()}")
        # A whole program's exit also reports what libraries and unloaded modules keep; only a leak that
        # passes through our own code fails the journey.
        if "ERROR: LeakSanitizer" in text:
            leaks = text[text.index("ERROR: LeakSanitizer"):]
            if "trellisbay::" in leaks:
                raise JourneyFailed(f"the program leaked:\n{self.log_tail()}")
            log("LeakSanitizer reported leaks outside the program's code (left to the unit tests)")

    def dump(self):
        """The shown part of the program's tree, for the log of a failed journey."""
        lines = []
        for window in self.windows() if self.app is not None else []:
            for node in walk(window):
                depth = len(path_of(node)) - len(path_of(window))
                states = [pyatspi.stateToString(s) for s in node.getState().getStates() if s in DUMPED_STATES]
                lines.append(f"{'  ' * depth}{describe(node)} [{' '.join(states)}] {own_actions(node)}")
        return "\n".join(lines)

    def log_tail(self, lines=60):
        try:
            with open(self.log_path, encoding="utf-8", errors="replace") as stored:
                text = stored.read().splitlines()
        except OSError:
            return ""
        return "\n".join(text if lines is None else text[-lines:])

    def close(self):
        self.kill()
        if self.has_app_password:
            try:
                self._password_tool("remove")
            except Exception as error:  # the journey's own verdict matters more
                log(f"removing the application password: {error}")
        shutil.rmtree(self.home, ignore_errors=True)

    # Keys, through XTest to the program's window.

    def _focus_window(self, title=None):
        if title is not None:
            # A sheet or dialog of the program, by its title: keys meant for it go to it alone.
            ids = wait_for(f"the program's X window {title!r}", lambda: subprocess.run(
                ["xdotool", "search", "--onlyvisible", "--pid", str(self.process.pid), "--name", f"^{title}$"],
                capture_output=True, text=True).stdout.split(), timeout=30)
            subprocess.run(["xdotool", "windowfocus", "--sync", ids[-1]], check=True, timeout=10)
            return
        if self.window_id is None:
            ids = wait_for("the program's X window", lambda: subprocess.run(
                ["xdotool", "search", "--onlyvisible", "--pid", str(self.process.pid)],
                capture_output=True, text=True).stdout.split(), timeout=30)
            # The main window is the largest of them; popovers come and go.
            self.window_id = max(ids, key=self._window_area)
        # No window manager runs on the harness's display: the window takes the keyboard itself.
        subprocess.run(["xdotool", "windowfocus", "--sync", self.window_id], check=True, timeout=10)

    @staticmethod
    def _window_area(window_id):
        out = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window_id], capture_output=True,
                             text=True).stdout
        values = dict(line.split("=", 1) for line in out.split() if "=" in line)
        return int(values.get("WIDTH", 0)) * int(values.get("HEIGHT", 0))

    def key(self, *keys, window=None):
        """Keys to the main window, or to the program's window titled window."""
        self._focus_window(window)
        subprocess.run(["xdotool", "key", "--clearmodifiers", *keys], check=True, timeout=10)

    def type_text(self, text, window=None):
        self._focus_window(window)
        subprocess.run(["xdotool", "type", "--clearmodifiers", "--delay", "20", text], check=True, timeout=60)

    def click(self, node):
        """A pointer click in the middle of the node, where it is on the screen."""
        extents = node.queryComponent().getExtents(pyatspi.WINDOW_COORDS)
        if extents.width <= 0 or extents.height <= 0:
            raise JourneyFailed(f"{describe(node)} has no place on the screen")
        self._focus_window()
        out = subprocess.run(["xdotool", "getwindowgeometry", "--shell", self.window_id], capture_output=True,
                             text=True, check=True).stdout
        origin = dict(line.split("=", 1) for line in out.split() if "=" in line)
        x = int(origin["X"]) + extents.x + extents.width // 2
        y = int(origin["Y"]) + extents.y + extents.height // 2
        subprocess.run(["xdotool", "mousemove", "--sync", str(x), str(y), "click", "1"], check=True, timeout=10)

    def press(self, node):
        """Presses the node through its Action interface, as a screen reader does; a widget made of an
        inner button (a menu button) is pressed through that one. A click where neither has an action."""
        inner = [n for n in walk(node) if n is not node and name_of(n) == name_of(node)] if name_of(node) else []
        for target in [node] + inner:
            action, names = actions_of(target)
            for wanted in ("click", "press", "activate", "toggle"):
                if wanted in names:
                    log(f"{wanted} {describe(target)}")
                    action.doAction(names.index(wanted))
                    return
        log(f"clicking {describe(node)} (no action)")
        self.click(node)


def new_id():
    return str(uuid.uuid4()).upper()


def run(journeys):
    """Runs the journey named by the first argument: exit 0 when it passes, 77 when it must skip."""
    parser = argparse.ArgumentParser()
    parser.add_argument("journey", choices=sorted(journeys))
    parser.add_argument("--program", required=True)
    parser.add_argument("--password-tool")
    args = parser.parse_args()
    if not os.environ.get("DISPLAY") or not os.environ.get("DBUS_SESSION_BUS_ADDRESS"):
        print("journey: needs the display and session bus of tests/env/run-with-peers", file=sys.stderr)
        return 1
    program = Program(args.program, args.password_tool)
    try:
        journeys[args.journey](program)
        program.stop()
    except Skipped as why:
        log(f"skipped: {why}")
        return SKIP
    except JourneyFailed as why:
        log(f"FAILED: {why}")
        try:
            log("the tree:\n" + program.dump())
        except Exception as error:
            log(f"the tree could not be read: {error}")
        log("program output:\n" + program.log_tail())
        return 1
    finally:
        program.close()
    log("passed")
    return 0
