#!/usr/bin/python3
"""Drives the real qorv_client against the sandbox like a user, through the accessibility bus.

Controls are found on AT-SPI the way a screen reader finds them: by role and accessible name (Qt 6.4
puts no objectName on the bus), with the names taken from the app's catalogue of the language it
shows (English, and German after the run switches it in the settings). The tray is read as a user
sees it: its icon (the route glyph's filled ends), its tooltip and its menu's entries. Clicks are
real pointer clicks at the control's place on the screen, made by the accessibility registry
through XTest; links arrive as deep links handed over by a second start of the program, as from
a browser. Faults are switched on the sandbox's control port. Every step leaves a screenshot
(NN-step.png, the popup; NN-step-screen.png, the whole screen) in --out.

Run by tests/e2e/session.sh inside its private X, D-Bus and network scene.
"""
import json
import os
import re
import ssl
import subprocess
import sys
import time
import urllib.parse
import urllib.request

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from a11y_common import Failure, arguments, catalogue_texts, log, run_steps  # noqa: E402,F401

# ---- what the driver looks for on the screen ------------------------------------------------
# One table, so that a rebuilt home page only changes these lines. Entries are (AT-SPI role,
# accessible name); a name written key("...") is that key's text in the catalogue of the language
# the client shows (app/l10n/l10n_<language>.cpp; English until the run switches it).


class key(str):
    """A text of the English catalogue, by its key."""


NAMES = {
    "app": "QORV Client",                     # the application on the accessibility bus
    "popup": ("filler", "QORV"),              # the popup's top-level view
    "enrolment": ("filler", key("onboardTitle")),  # the first-run page's title
    "no-access": ("push button", key("noAccess")),
    "status": "filler",                       # the status line, showing one of these
    "status-idle": key("statusIdle"),
    "status-connected": key("statusConnected"),
    "connect-toggle": "push button",          # the switch: "<status>. <what it does>" (find_switch), one stop only
    "toggle-connect": key("connect"),
    "toggle-disconnect": key("disconnect"),
    "toast": "filler",                        # a toast names its message
    "access-added": key("accessAdded"),
    # A fault of the sandbox and the start of the message that the client shows for it.
    "faults": [("revoked", key("errorRevoked")), ("profile-500", (key("errorStatus"), "500"))],
    # The traffic readings of the home screen (static texts); their value must show a number once
    # connected.
    "readings": [("label", key("speedDown")), ("label", key("speedUp"))],
    "readings-required": True,
    "tray-window": "QORV Client",             # the X window name of the tray icon
    "tray-quit": ("menu item", key("desktopQuit")),
    # The tray menu below its greyed status line, in the runner's order, and the icon's tooltip.
    "tray-menu": ["toggle", key("settings"), key("desktopQuit")],
    "tray-tooltip": ("tool tip", ("QORV \u2014 ", "status")),
    # The road to another language: the header's settings, the language row, the language.
    "settings": ("push button", key("settings")),
    "language-row": ("push button", key("settingsLanguage")),
    # The second language: its code, its row in the list and the panel's close button in it.
    "second-language": ("de", ("push button", "Deutsch"), ("push button", "Schließen")),
    # The tray's Quit must end the client (the home page's controller has the desktop bridge).
    "quit-required": True,
    # The details panel: its button, the panel's close button, and the labels it must show for the
    # sandbox's demo profile (routing through the tunnel by default, with a private network).
    "details": ("push button", key("detailsShow")),
    "panel-close": ("push button", "Close"),
    "details-rows": ("filler", [key("detailRouting"), key("routingVpnDefault"), key("detailPrivateNetworks"),
                                key("routingSeparateVpn")]),
}

STEP_SECONDS = 20
SANDBOX_CONTROL_PORT = 8449  # qorv_sandbox's default
KEY_UP = 0xFF52
KEY_DOWN = 0xFF54
KEY_ESCAPE = 0xFF1B


# ---- the catalogue

def environment_language(source_dir):
    """The catalogue the client picks from LANGUAGE, LC_ALL, LC_MESSAGES or LANG ("de_DE.UTF-8": de),
    English when there is none for it."""
    for variable in ("LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"):
        value = os.environ.get(variable, "")
        code = re.split(r"[_.:@-]", value)[0].lower() if value else ""
        if code and os.path.exists(os.path.join(source_dir, "app", "l10n", f"l10n_{code}.cpp")):
            return code
        if code:
            break
    return "en"


# ---- the accessibility tree

def walk(node, depth=0):
    if node is None or depth > 40:
        return
    yield node
    try:
        count = node.get_child_count()
    except gi.repository.GLib.Error:
        return
    for i in range(count):
        try:
            child = node.get_child_at_index(i)
        except gi.repository.GLib.Error:
            continue
        yield from walk(child, depth + 1)


def application():
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is not None and app.get_name() == NAMES["app"]:
            return app
    return None


def showing(node):
    try:
        return node.get_state_set().contains(Atspi.StateType.SHOWING)
    except gi.repository.GLib.Error:
        return False


def controls():
    """(role, name, node) of every showing control of the client, fresh from the bus."""
    app = application()
    if app is None:
        return []
    app.clear_cache()
    found = []
    for node in walk(app):
        try:
            found.append((node.get_role_name(), node.get_name() or "", node))
        except gi.repository.GLib.Error:
            continue
    return [(role, name, node) for role, name, node in found if showing(node)]


def find(role, names):
    names = [names] if isinstance(names, str) else names
    for r, n, node in controls():
        if r == role and n in names:
            return node
    return None


def find_switch(role, action):
    """The connection switch, whose name is the status followed by what it does, joined as the
    language joins two sentences ("Not connected. Connect", "未接続。接続"; a status that ends its
    own sentence, as "Connecting…" does, gets no second stop)."""
    for r, n, node in controls():
        if r == role and (n == action or n.endswith(" " + action) or n.endswith("。" + action)):
            if "…." in n or ".." in n:
                raise Failure(f"the switch reads {n!r}: its status and action doubled the stop")
            return node
    return None


def extents(node):
    r = node.get_extents(Atspi.CoordType.SCREEN)
    return r.x, r.y, r.width, r.height


class Focus:
    """The controls that took the focus, as the accessibility bus announces them (menus are
    popups, which are not among the application's children: a screen reader follows them so)."""

    def __init__(self):
        self.seen = []
        self.listener = Atspi.EventListener.new(self.on_event)
        self.listener.register("object:state-changed:focused")

    def on_event(self, event):
        if event.detail1 and event.source is not None:
            self.seen.append(event.source)

    def latest(self):
        return self.seen[-1] if self.seen else None


def pump():
    context = GLib.MainContext.default()
    while context.iteration(False):
        pass


def wait_for(what, probe, seconds=STEP_SECONDS):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        pump()
        result = probe()
        if result:
            return result
        time.sleep(0.1)
    seen = ", ".join(f"{r} {n!r}" for r, n, _ in controls() if n) or "nothing"
    raise Failure(f"{what}: not seen within {seconds} s (on the screen: {seen})")


def click(node, button=1):
    """A pointer click at the middle of the control, as a user makes it."""
    x, y, w, h = extents(node)
    if w <= 0 or h <= 0:
        raise Failure(f"{node.get_name()!r} has no place on the screen")
    Atspi.generate_mouse_event(x + w // 2, y + h // 2, f"b{button}c")


# ---- the run

class Run:
    def __init__(self, args):
        self.args = args
        # A client started by someone else (scripts/demo) speaks the language of the environment.
        self.language = environment_language(args.source) if args.attach else "en"
        self.texts = catalogue_texts(args.source, self.language)
        self.step = 0
        self.client = None
        self.client_log = os.path.join(args.out, "logs", "client.log")
        self.ca = ssl.create_default_context(cafile=os.path.join(args.build, "sandbox-state", "tls", "ca.pem"))

    def t(self, name):
        if name not in self.texts:
            raise Failure(f"the {self.language} catalogue has no text {name!r}")
        return self.texts[name]

    def text(self, name):
        """The text of a table entry: a catalogue key, a literal or a tuple of them joined."""
        if isinstance(name, tuple):
            return "".join(self.text(part) for part in name)
        return self.t(name) if isinstance(name, key) else name

    def named(self, entry):
        role, name = NAMES[entry]
        return role, self.text(name)

    def sandbox_call(self, method, path):
        request = urllib.request.Request(f"https://127.0.0.1:{SANDBOX_CONTROL_PORT}{path}", method=method)
        with urllib.request.urlopen(request, context=self.ca, timeout=10) as reply:
            return reply.read()

    def fault(self, name, on):
        self.sandbox_call("POST" if on else "DELETE", f"/control/faults/{name}")
        log(f"sandbox fault {name}: {'on' if on else 'off'}")

    def screenshot(self, name, popup=True):
        self.step += 1
        base = os.path.join(self.args.out, f"{self.step:02d}-{name}")
        subprocess.run(["import", "-window", "root", base + "-screen.png"], check=True)
        node = find(*self.named("popup")) if popup else None
        if node is not None:
            x, y, w, h = extents(node)
            subprocess.run(["convert", base + "-screen.png", "-crop", f"{w}x{h}+{x}+{y}", "+repage", base + ".png"],
                           check=True)
        log(f"screenshot {base}{'.png' if node is not None else '-screen.png'}")

    def open_link(self):
        """A deep link with the access link in it, opened as a browser would: by starting the program."""
        link = "qorv://import?url=" + urllib.parse.quote(self.args.link, safe="")
        second = subprocess.run([self.program(), link], timeout=STEP_SECONDS, capture_output=True)
        if second.returncode != 0:
            raise Failure(f"the second start that hands the link over ended with {second.returncode}")

    def program(self):
        return os.path.join(self.args.build, "bin", "qorv_client")

    def toast(self, text):
        return wait_for(f"the message {text!r}", lambda: find(NAMES["toast"], text) and text)

    def status(self, entry):
        text = self.text(NAMES[entry])
        return wait_for(f"the status {text!r}", lambda: find(NAMES["status"], text))

    def toggle(self, entry):
        text = self.text(NAMES[entry])
        return wait_for(f"the button {text!r}", lambda: find_switch(NAMES["connect-toggle"], text))

    def service_requests(self):
        """The commands the fake tunnel service logged so far. It writes a request's line only when
        that connection closes, so a check waits for its line (service_sent) rather than reading once."""
        commands = []
        try:
            with open(self.args.service_log, encoding="utf-8") as f:
                for line in f:
                    if not line.endswith("\n"):
                        break  # still being written
                    request = json.loads(line).get("request") or {}
                    commands.append(request.get("command", request.get("method", "")))
        except FileNotFoundError:
            pass
        return commands

    def service_sent(self, what, probe):
        """Waits, with the usual deadline, until the fake service's log satisfies probe."""
        return wait_for(what, lambda: probe(self.service_requests()))

    def client_logged(self, what, text):
        """Waits until the client's own log (its stdout and stderr) has a line with text."""
        def seen():
            try:
                with open(self.client_log, encoding="utf-8", errors="replace") as f:
                    return any(text in line for line in f)
            except FileNotFoundError:
                return False
        return wait_for(what, seen)

    # ---- the steps

    def start(self):
        self.client = subprocess.Popen([self.program()], stdout=open(self.client_log, "w"), stderr=subprocess.STDOUT)
        wait_for("the client on the accessibility bus", application)
        wait_for("the first-run page", lambda: find(*self.named("enrolment")))
        wait_for("the no-access button", lambda: find(*self.named("no-access")))
        self.screenshot("first-run")

    def faults_show_their_text(self):
        for fault, message in NAMES["faults"]:
            self.fault(fault, True)
            self.open_link()
            shown = self.toast(self.text(message))
            log(f"fault {fault}: the client says {shown!r}")
            # Nothing was added: the first-run page stays.
            if not find(*self.named("enrolment")):
                raise Failure(f"with the fault {fault} the first-run page went away")
            self.screenshot(f"fault-{fault}")
            self.fault(fault, False)

    def import_link(self):
        self.open_link()
        self.toast(self.text(NAMES["access-added"]))
        self.status("status-idle")
        self.toggle("toggle-connect")
        self.screenshot("access-added")

    def connect(self):
        click(self.toggle("toggle-connect"))
        self.status("status-connected")
        self.toggle("toggle-disconnect")
        self.screenshot("connected")

    def statistics(self):
        before = self.service_requests().count("trafficStats")
        self.service_sent("statistics read from the tunnel service",
                          lambda commands: commands.count("trafficStats") >= before + 2)
        readings = [find(role, self.text(name)) for role, name in NAMES["readings"]]
        if all(r is None for r in readings) and not NAMES["readings-required"]:
            log("statistics: this home page shows no traffic readings; the client read "
                f"{self.service_requests().count('trafficStats')} statistics from the tunnel service")
        else:
            def numbers():
                shown = []
                for role, name in NAMES["readings"]:
                    node = find(role, self.text(name))
                    if node is None:
                        return None
                    text = reading_text(node)
                    if not re.search(r"\d", text):
                        return None
                    shown.append(f"{self.text(name)} {text}")
                return shown
            log("statistics: " + ", ".join(wait_for("traffic readings with numbers", numbers)))
        self.screenshot("statistics")

    def details(self):
        """The details panel opened from the home screen while connected: every row shows, the
        routing summary among them; closed again with the panel's close button."""
        click(wait_for("the details button", lambda: find(*self.named("details"))))
        row_role, names = NAMES["details-rows"]
        wanted = [self.text(name) for name in names]

        def rows():
            labels = [name for role, name, _ in controls() if role == row_role and name]
            return labels if all(w in labels for w in wanted) else None
        shown = wait_for("the details with " + ", ".join(map(repr, wanted)), rows)
        log("details: " + " | ".join(shown))
        self.screenshot("details")
        click(wait_for("the panel's close button", lambda: find(*self.named("panel-close"))))
        wait_for("the home screen back", lambda: find(*self.named("details")))

    def attached_after_restart(self):
        """The client ends while the tunnel is up and starts again: it attaches to the tunnel the
        earlier process left running, and its details describe the running profile as before."""
        self.stop_client()
        self.client = subprocess.Popen([self.program()], stdout=open(self.client_log, "a"), stderr=subprocess.STDOUT)
        wait_for("the client back on the accessibility bus", application)
        self.status("status-connected")
        self.screenshot("attached")
        self.details()

    def tray(self, phase, status, toggle):
        """What the tray shows: the icon of the phase, the tooltip with the status and the menu's
        entries in the runner's order, all in the client's language."""
        icon = tray_icon(NAMES["tray-window"])
        # A click on the icon's centre hides the popup for the reading, and a second one brings it
        # back: the popup never lies over its icon.
        popup = find(*self.named("popup"))
        if popup is not None:
            clear_of(icon, extents(popup))
            Atspi.generate_mouse_event(*centre(icon), "b1c")
            wait_for("the popup hidden by a click on the tray icon", lambda: find(*self.named("popup")) is None)
            time.sleep(0.5)
        try:
            self.read_tray(icon, phase, status, toggle)
        finally:
            if popup is not None:
                Atspi.generate_mouse_event(*centre(icon), "b1c")
                popup = wait_for("the popup back after a click on the tray icon", lambda: find(*self.named("popup")))
                clear_of(icon, extents(popup))

    def read_tray(self, icon, phase, status, toggle):
        shot = os.path.join(self.args.out, f"tray-{self.language}-{phase}.png")
        subprocess.run(["import", "-window", "root", "-crop", "{2}x{3}+{0}+{1}".format(*icon), "+repage", shot],
                       check=True)
        upper, lower = glyph_dots(shot)
        # The route glyph: both ends filled while connected, both open while idle.
        want = {"connected": (True, True), "idle": (False, False)}[phase]
        if (upper, lower) != want:
            raise Failure(f"the tray icon shows ends filled {(upper, lower)}, not the {phase} icon {want}")
        log(f"tray: the {phase} icon")

        role, tip = NAMES["tray-tooltip"]
        tip = "".join(self.text(status) if part == "status" else part for part in tip)
        x, y = centre(icon)
        # Qt wakes a tooltip on a move inside the icon; a pointer that comes back to the very
        # point where it was last (the click before) brings no move. So now and then out and back
        # in at another point of the icon, until the tooltip shows.
        points = [(x, y + 2), (x, y), (x - 2, y), (x, y - 2)]
        tries = []
        def tooltip():
            if len(tries) % 8 == 0:
                Atspi.generate_mouse_event(x + 40, y - 40, "abs")
                time.sleep(0.1)
                Atspi.generate_mouse_event(*points[len(tries) // 8 % len(points)], "abs")
            tries.append(1)
            time.sleep(0.3)
            return find(role, tip)
        wait_for(f"the tray tooltip {tip!r}", tooltip)
        log(f"tray: tooltip {tip!r}")

        want_menu = [self.text(toggle if part == "toggle" else part) for part in NAMES["tray-menu"]]
        # The greyed status line on top, where the style lets the keyboard stop on it.
        seen = self.tray_menu(icon)
        if seen and seen[0] == self.text(status):
            seen = seen[1:]
        if seen != want_menu:
            raise Failure(f"the tray menu reads {seen}, not {want_menu}")
        log(f"tray: menu {seen}")

    def tray_menu(self, icon):
        """The names of the tray menu's entries as the keyboard walks them from the top, once round."""
        x, y = centre(icon)
        focus = Focus()
        Atspi.generate_mouse_event(x, y, "b3c")
        time.sleep(0.5)
        names = []
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            Atspi.generate_keyboard_event(KEY_DOWN, None, Atspi.KeySynthType.SYM)
            time.sleep(0.25)
            pump()
            current = focus.latest()
            try:
                name = current.get_name() if current is not None and current.get_role_name() == "menu item" else None
            except GLib.Error:
                name = None
            if name is None or (names and names[-1] == name):
                continue
            if name in names:
                break
            names.append(name)
        self.screenshot(f"tray-menu-{self.language}", popup=False)
        Atspi.generate_keyboard_event(KEY_ESCAPE, None, Atspi.KeySynthType.SYM)
        time.sleep(0.3)
        return names

    def tray_connected(self):
        self.tray("connected", NAMES["status-connected"], NAMES["toggle-disconnect"])

    def second_language(self):
        """Switches the client to the second language through its settings, as a user does, and
        reads the tray again."""
        language, entry, close = NAMES["second-language"]
        click(wait_for("the settings button", lambda: find(*self.named("settings"))))
        click(wait_for("the language row", lambda: find(*self.named("language-row"))))
        click(wait_for(f"the language {entry[1]!r}", lambda: find(*entry)))
        self.language = language
        self.texts = catalogue_texts(self.args.source, language)
        click(wait_for(f"the panel's {close[1]!r}", lambda: find(*close)))
        self.status("status-connected")
        self.screenshot(f"language-{language}")
        self.tray("connected", NAMES["status-connected"], NAMES["toggle-disconnect"])

    def disconnect(self):
        stops = self.service_requests().count("stop")
        click(self.toggle("toggle-disconnect"))
        self.status("status-idle")
        self.toggle("toggle-connect")
        self.service_sent("the tunnel service asked to stop", lambda commands: commands.count("stop") > stops)
        self.client_logged("the client's own word that the stop was taken", "disconnect: the tunnel service took the stop")
        self.screenshot("disconnected")

    def quit(self):
        icon = tray_icon(NAMES["tray-window"])
        popup = find(*self.named("popup"))
        if popup is not None:
            clear_of(icon, extents(popup))
        x, y = centre(icon)
        focus = Focus()
        Atspi.generate_mouse_event(x, y, "b3c")
        role, name = self.named("tray-quit")
        time.sleep(0.5)

        # Through the menu with the arrow keys until the reader says the item's name.
        def on_quit():
            current = focus.latest()
            try:
                if current is not None and current.get_role_name() == role and current.get_name() == name:
                    return current
            except GLib.Error:
                pass
            Atspi.generate_keyboard_event(KEY_UP, None, Atspi.KeySynthType.SYM)
            time.sleep(0.2)
            return None
        item = wait_for(f"the tray menu's {name!r}", on_quit, seconds=10)
        self.screenshot("tray-menu", popup=False)
        click(item)
        try:
            code = self.client.wait(timeout=STEP_SECONDS if NAMES["quit-required"] else 5)
        except subprocess.TimeoutExpired:
            if NAMES["quit-required"]:
                raise Failure("the client did not end after Quit") from None
            log("quit: the tray's Quit does not end this client yet (its home page has no desktop bridge); "
                "ended with SIGTERM")
            self.client.terminate()
            code = self.client.wait(timeout=STEP_SECONDS)
            code = 0 if code == -15 else code
        if code != 0:
            raise Failure(f"the client ended with {code} after Quit")
        self.client = None
        self.screenshot("after-quit", popup=False)

    def attached(self):
        """A client started with the access link by someone else (scripts/demo)."""
        wait_for("the client on the accessibility bus", application)
        self.status("status-idle")
        self.screenshot("access-added")

    def run(self):
        import speed_walk
        steps = [self.start, self.faults_show_their_text, self.import_link, self.connect, self.tray_connected,
                 self.statistics, speed_walk.desktop_step(self), self.details, self.attached_after_restart,
                 self.second_language, self.disconnect, self.quit]
        if self.args.attach:
            steps = [self.attached, self.connect, self.statistics, self.details]
        return run_steps(steps, lambda name: self.screenshot(name, popup=False), self.stop_client)

    def stop_client(self):
        if self.client is not None:
            self.client.terminate()
            self.client.wait()

def reading_text(node):
    """What a screen reader reads as the reading's value."""
    try:
        text = node.get_text_iface()
        if text is not None:
            return text.get_text(0, -1)
    except (AttributeError, gi.repository.GLib.Error):
        pass
    return node.get_description() or ""


def glyph_dots(png):
    """Whether the route glyph's upper and lower ends are filled in an image of the tray icon:
    the middle of each end against the panel behind the icon (a corner of the image)."""
    def pixel(x, y):
        out = subprocess.run(["convert", png, "-format", f"%[fx:int(255*p{{{x},{y}}}.r)],"
                              f"%[fx:int(255*p{{{x},{y}}}.g)],%[fx:int(255*p{{{x},{y}}}.b)]", "info:"],
                             capture_output=True, text=True, check=True).stdout
        return [int(v) for v in out.split(",")]
    size = subprocess.run(["identify", "-format", "%w %h", png], capture_output=True, text=True,
                          check=True).stdout.split()
    w, h = int(size[0]), int(size[1])
    side = min(w, h)
    x0, y0 = (w - side) / 2, (h - side) / 2
    panel = pixel(0, 0)

    def filled(fx, fy):
        p = pixel(int(x0 + fx * side), int(y0 + fy * side))
        return sum(abs(a - b) for a, b in zip(p, panel)) > 90
    return filled(0.68, 0.2), filled(0.32, 0.8)


def tray_icon(window_name):
    """The screen rectangle of the tray icon's window (the tray is an X11 system tray)."""
    tree = subprocess.run(["xwininfo", "-root", "-tree"], capture_output=True, text=True, check=True).stdout
    for line in tree.splitlines():
        m = re.search(r'"([^"]*)": \("qorv_client" [^)]*\)\s+(\d+)x(\d+)\+-?\d+\+-?\d+\s+\+(-?\d+)\+(-?\d+)', line)
        if m and m.group(1) == window_name and int(m.group(2)) < 64:
            return int(m.group(4)), int(m.group(5)), int(m.group(2)), int(m.group(3))
    raise Failure("no tray icon of the client in the tray")


def centre(rect):
    x, y, w, h = rect
    return x + w // 2, y + h // 2


def clear_of(icon, popup):
    """The popup keeps off the tray icon: a click on the icon must reach the icon."""
    ix, iy, iw, ih = icon
    px, py, pw, ph = popup
    if ix < px + pw and px < ix + iw and iy < py + ph and py < iy + ih:
        raise Failure(f"the popup {popup} lies over the tray icon {icon}")


def main():
    parser = arguments(__doc__.splitlines()[0])
    parser.add_argument("--service-log", required=True, help="the fake tunnel service's request log")
    parser.add_argument("--attach", action="store_true",
                        help="connect a client that is already running with the link, and leave it connected")
    args = parser.parse_args()
    Atspi.init()
    return Run(args).run()


if __name__ == "__main__":
    sys.exit(main())
