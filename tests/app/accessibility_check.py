#!/usr/bin/python3
"""Both windows as a screen reader sees them: the program runs on a virtual X display with Qt's
accessibility bridge on, and an AT-SPI client (the one screen readers use) reads its tree over
the accessibility bus of the D-Bus session this runs in. Every control of the main window and of
the About box must have a role and a name, the search field must be named "Folder to find", and
the status line must be a status bar. The program answers from a small store made beforehand, so
it walks nothing of the machine. Then the program with a fixture mount table (TARNVALE_FIXTURE)
rebuilds the index of a small tree on Reload, and the status line must tell the screen reader
that the scan began and that it ended, as text changes of the status bar.

Usage: dbus-run-session -- accessibility_check.py TARNVALE TARNVALE_FIND TARNVALE_FIXTURE [CATALOGUE.ts]
With a catalogue (run under its language's locale) every name and the status line's text are the
catalogue's translations.
Exits 77 (skipped), with the reason, when the virtual display, the AT-SPI client or the
accessibility bus is not available.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time
import xml.etree.ElementTree as ET

SKIP = 77
TIMEOUT = 30.0


def skip(why):
    print("SKIP: " + why)
    sys.exit(SKIP)


def fail(why):
    print("FAIL: " + why)
    sys.exit(1)


try:
    import gi
    gi.require_version("Atspi", "2.0")
    from gi.repository import Atspi, GLib
except (ImportError, ValueError) as e:
    skip("no AT-SPI client for Python (python3-gi, gir1.2-atspi-2.0): %s" % e)


def start_display():
    """Xvfb on a free display; its number once it is ready to take clients."""
    if shutil.which("Xvfb") is None:
        skip("Xvfb is not installed")
    read_end, write_end = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
                              pass_fds=(write_end,), stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end) as f:
        number = f.readline().strip()  # written once the server accepts connections
    if not number:
        server.kill()
        skip("Xvfb did not start")
    return server, ":" + number


def wait_for(what, probe):
    """probe() until it gives something, for at most TIMEOUT seconds; the events that arrive
    meanwhile are handled. what: the text, or a function that gives it, of the failure."""
    deadline = time.monotonic() + TIMEOUT
    context = GLib.MainContext.default()
    while True:
        while context.iteration(False):
            pass
        found = probe()
        if found:
            return found
        if time.monotonic() > deadline:
            fail("timed out waiting for " + (what() if callable(what) else what))
        time.sleep(0.05)


def children(node):
    out = []
    for i in range(node.get_child_count()):
        child = node.get_child_at_index(i)
        if child is not None:
            out.append(child)
    return out


def find_app(pid):
    desktop = Atspi.get_desktop(0)
    for app in children(desktop):
        try:
            if app.get_process_id() == pid:
                return app
        except gi.repository.GLib.Error:
            continue
    return None


def windows(app, title):
    return [w for w in children(app) if w.get_name() == title and w.get_state_set().contains(Atspi.StateType.SHOWING)]


def controls(window):
    """Every accessible below the window, depth first."""
    out = []
    stack = children(window)
    while stack:
        node = stack.pop(0)
        out.append(node)
        stack[0:0] = children(node)
    return out


def check_window(window, expected):
    """Each control has a role and a name; expected maps names to roles that must be among them."""
    problems = []
    seen = {}
    for node in controls(window):
        role = node.get_role()
        name = node.get_name()
        seen[name] = role
        if role in (Atspi.Role.INVALID, Atspi.Role.UNKNOWN):
            problems.append("a control named %r has no role" % name)
        if not name:
            problems.append("a control of role %s has no name" % node.get_role_name())
    for name, role in expected.items():
        if seen.get(name) != role:
            problems.append("no %s named %r (the controls: %s)" % (Atspi.role_get_name(role), name,
                                                                  ", ".join("%r %s" % (n, Atspi.role_get_name(r)) for n, r in seen.items())))
    return problems


def press(window, name):
    for node in controls(window):
        if node.get_name() == name and node.get_role() == Atspi.Role.PUSH_BUTTON:
            for i in range(node.get_n_actions()):
                if node.get_action_name(i) in ("Press", "press", "click"):
                    node.do_action(i)
                    return
    fail("no button %r to press" % name)


class TextChanges:
    """The text changes of status bars a screen reader is told of: ("insert" or "delete", text)."""

    def __init__(self):
        self.seen = []
        self.listener = Atspi.EventListener.new(self.on_event)
        self.listener.register("object:text-changed")

    def on_event(self, event):
        try:
            if event.source.get_role() != Atspi.Role.STATUS_BAR:
                return
        except gi.repository.GLib.Error:
            return
        kind = event.type.split(":")[-1]
        self.seen.append((kind, event.any_data if isinstance(event.any_data, str) else ""))


def read_catalogue(path):
    """(context, source) -> translation, of the finished messages of a Qt Linguist file."""
    out = {}
    for context in ET.parse(path).getroot().iter("context"):
        for message in context.iter("message"):
            translation = message.find("translation")
            if translation is not None and not translation.get("type") and translation.text:
                out[(context.findtext("name"), message.findtext("source"))] = translation.text
    return out


CATALOGUE = {}


def main_text(text):
    return CATALOGUE.get(("CFolderSearchDlg", text), text)


def about_text(text):
    return CATALOGUE.get(("CAboutDlg", text), text)


def check_scan_is_heard(program, env, tree, changes):
    """Reload in the fixture program: the status line's "Scanning " and the root arrive as
    inserted text, then go as deleted text, once the scan is over."""
    fixture_env = dict(env, TV_TEST_MOUNTINFO="30 1 8:1 / %s rw - ext4 /dev/sda1 rw\n" % tree)
    process = subprocess.Popen([program], env=fixture_env)
    try:
        app = wait_for("the fixture program on the accessibility bus", lambda: find_app(process.pid))
        main_window = wait_for("its main window", lambda: (windows(app, "Tarnvale") or [None])[0])
        changes.seen.clear()
        press(main_window, main_text("Reload"))
        scanning = CATALOGUE.get(("CScanView", "Scanning %1"), "Scanning %1").replace("%1", tree)
        wait_for(lambda: "the status line's news of the scan's beginning and end (heard: %r)" % changes.seen,
                 lambda: ("insert", scanning) in changes.seen and ("delete", scanning) in changes.seen[
                     changes.seen.index(("insert", scanning)):])
        press(main_window, main_text("Exit"))
        if process.wait(timeout=TIMEOUT) != 0:
            return ["the fixture program ended with status %d" % process.returncode]
        return []
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()


def main():
    if len(sys.argv) not in (4, 5):
        fail("usage: accessibility_check.py TARNVALE TARNVALE_FIND TARNVALE_FIXTURE [CATALOGUE.ts]")
    program, find_tool, fixture_program = sys.argv[1], sys.argv[2], sys.argv[3]
    if len(sys.argv) == 5:
        CATALOGUE.update(read_catalogue(sys.argv[4]))
    if "DBUS_SESSION_BUS_ADDRESS" not in os.environ:
        skip("no D-Bus session (run under dbus-run-session)")
    if Atspi.init() not in (0, 1):
        skip("the AT-SPI client could not start")
    # The accessibility bus: launched on demand through the session bus.
    try:
        Atspi.get_desktop(0).get_child_count()
    except Exception as e:  # noqa: BLE001 - any failure to reach the bus is a reason to skip
        skip("the accessibility bus cannot be reached: %s" % e)
    # Listening before the programs start, so that their bridges know from the start that
    # someone hears the status line.
    changes = TextChanges()

    work = tempfile.mkdtemp(prefix="tv-a11y-")
    server = None
    app_process = None
    try:
        tree = os.path.join(work, "tree")
        os.makedirs(os.path.join(tree, "fonts"))
        runtime = os.path.join(work, "runtime")
        os.mkdir(runtime, 0o700)
        env = dict(os.environ, XDG_STATE_HOME=os.path.join(work, "state"), HOME=work, XDG_RUNTIME_DIR=runtime)
        subprocess.run([find_tool, "--reload", "--root", tree], env=env, check=True)

        server, display = start_display()
        env.update(DISPLAY=display, QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
                   QT_ACCESSIBILITY="1")
        env.pop("WAYLAND_DISPLAY", None)
        app_process = subprocess.Popen([program], env=env)

        app = wait_for("the program on the accessibility bus", lambda: find_app(app_process.pid))
        main_window = wait_for("the main window", lambda: (windows(app, "Tarnvale") or [None])[0])
        problems = check_window(main_window, {
            main_text("Folder to find"): Atspi.Role.TEXT, main_text("Find"): Atspi.Role.PUSH_BUTTON,
            main_text("Reload"): Atspi.Role.PUSH_BUTTON, main_text("Stop"): Atspi.Role.PUSH_BUTTON,
            main_text("About..."): Atspi.Role.PUSH_BUTTON, main_text("Exit"): Atspi.Role.PUSH_BUTTON,
            main_text("Status"): Atspi.Role.STATUS_BAR})

        press(main_window, main_text("About..."))
        about_title = about_text("About Tarnvale")
        about = wait_for("the About box", lambda: (windows(app, about_title) or [None])[0])
        problems += ["About box: " + p for p in check_window(about, {
            about_text("Tarnvale icon"): Atspi.Role.IMAGE, about_text("Tarnvale Version 1.0"): Atspi.Role.LABEL,
            about_text("Finds folders by name."): Atspi.Role.LABEL, about_text("OK"): Atspi.Role.PUSH_BUTTON})]
        press(about, about_text("OK"))
        wait_for("the About box to close", lambda: not windows(app, about_title))
        press(main_window, main_text("Exit"))
        try:
            status = app_process.wait(timeout=TIMEOUT)
        except subprocess.TimeoutExpired:
            fail("the program did not end after Exit")
        if status != 0:
            problems.append("the program ended with status %d" % status)
        problems += check_scan_is_heard(fixture_program, env, tree, changes)
        if problems:
            fail("\n  ".join(["what a screen reader would miss:"] + problems))
        print("every control of both windows has a role and a name, and the status line tells of a scan")
    finally:
        if app_process is not None and app_process.poll() is None:
            app_process.kill()
            app_process.wait()
        if server is not None:
            server.kill()
            server.wait()
        shutil.rmtree(work, ignore_errors=True)


main()
