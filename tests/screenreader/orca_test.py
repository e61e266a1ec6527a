#!/usr/bin/python3
"""Works the window by keyboard with the real screen reader Orca and checks
what Orca says.  Everything runs private to the test: its own X display
(Xvfb), window manager, session bus, accessibility bus, speech-dispatcher,
home and XDG folders, and a German locale of its own.  speech-dispatcher's
generic output module writes each utterance as a line into a file instead of
speaking it.

Usage: orca_test.py PROGRAM EXAMPLE_FILE [--keep]
--keep leaves the folder with the spoken lines (spoken.txt) and the logs;
with ORCA_DEBUG=1 in the environment Orca writes its debug log there too.
It exits with 77 (skipped) when a tool is missing; scripts/setup installs
them."""

import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

SKIP = 77
TOOLS = ["Xvfb", "openbox", "dbus-run-session", "speech-dispatcher", "orca", "xdotool", "localedef"]
LAUNCHER = "/usr/libexec/at-spi-bus-launcher"


def orca_launcher(folder):
    """Orca's own start script, run without its check for other Orcas of
    the user: that check looks at every process of the user, also those of
    other sessions, and this Orca lives in a session of its own."""
    path = os.path.join(folder, "orca-private.py")
    with open(path, "w") as f:
        f.write("import sys\n"
                "source = open('/usr/bin/orca').read()\n"
                "scope = {'__name__': 'orca_private', '__file__': '/usr/bin/orca'}\n"
                "exec(compile(source, '/usr/bin/orca', 'exec'), scope)\n"
                "scope['otherOrcas'] = lambda: []\n"
                "scope['setProcessName'] = lambda name: None\n"
                "sys.exit(scope['main']())\n")
    return path


def write_speech_config(folder, spoken):
    conf = os.path.join(folder, "speechd")
    os.makedirs(os.path.join(conf, "modules"))
    with open(os.path.join(conf, "speechd.conf"), "w") as f:
        f.write('LogLevel 3\n'
                'AddModule "capture" "sd_generic" "capture.conf"\n'
                'DefaultModule capture\n'
                # The output module wants a sound device: ALSA's null device.
                'AudioOutputMethod "alsa"\n'
                'DefaultLanguage "de"\n'
                'LanguageDefaultModule "de" "capture"\n'
                'SymbolsPreproc "char"\n'
                'SymbolsPreprocFile "symbols.dic"\n'
                'SymbolsPreprocFile "orca.dic"\n'
                'SymbolsPreprocFile "orca-chars.dic"\n')
    with open(os.path.join(conf, "modules", "capture.conf"), "w") as f:
        # One line per utterance; no splitting at punctuation.
        f.write('GenericExecuteSynth "printf \'%%s\\\\n\' \'$DATA\' >> %s"\n' % spoken)
        f.write('GenericMaxChunkLength 10000\n'
                'GenericDelimiters "~"\n'
                'GenericLanguage "de" "de" "utf-8"\n'
                'GenericLanguage "en" "en" "utf-8"\n'
                'AddVoice "de" "MALE1" "de"\n'
                'AddVoice "en" "MALE1" "en"\n')
    return conf


class Session:
    def __init__(self, folder, env, spoken):
        self.folder, self.env, self.spoken = folder, env, spoken
        self.procs = []
        self.offset = 0
        self.failures = []

    def start(self, name, args, **kw):
        log = open(os.path.join(self.folder, name + ".log"), "w")
        p = subprocess.Popen(args, env=self.env, stdout=log, stderr=subprocess.STDOUT,
                             start_new_session=True, **kw)
        self.procs.append((name, p))
        return p

    def stop_all(self):
        for name, p in reversed(self.procs):
            if p.poll() is None:
                os.killpg(p.pid, signal.SIGTERM)
                try:
                    p.wait(5)
                except subprocess.TimeoutExpired:
                    os.killpg(p.pid, signal.SIGKILL)
                    p.wait()

    def lines(self):
        try:
            with open(self.spoken, encoding="utf-8", errors="replace") as f:
                return f.read().splitlines()
        except FileNotFoundError:
            return []

    def heard(self, pattern, timeout=6):
        """Waits until something spoken since the last step matches."""
        rx = re.compile(pattern)
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if rx.search(self.since()):
                return
            time.sleep(0.1)
        raise AssertionError("not heard: %r; heard: %r" % (pattern, self.since()))

    def since(self):
        return "\n".join(self.lines()[self.offset:])

    def quiet(self, seconds=0.5):
        """Waits until Orca has said nothing for a while."""
        count = len(self.lines())
        calm = time.monotonic()
        while time.monotonic() - calm < seconds:
            time.sleep(0.1)
            if len(self.lines()) != count:
                count, calm = len(self.lines()), time.monotonic()

    def step(self, name, keys, expect=(), refuse=(), timeout=6):
        """Presses keys, waits up to timeout seconds for everything expected,
        lets Orca finish and checks that nothing refused was said.  A failed
        step is noted and the test goes on, so one run tells every fault."""
        self.offset = len(self.lines())
        self.key(*keys)
        missing = []
        for pattern in expect:
            try:
                self.heard(pattern, timeout)
            except AssertionError:
                missing.append(pattern)
        self.quiet()
        said = self.since()
        print("%s: %s" % (name, said.replace("\n", " | ")), flush=True)
        heard_wrong = [p for p in refuse if re.search(p, said)]
        if missing or heard_wrong:
            self.failures.append("%s: not heard %r, heard %r" % (name, missing, heard_wrong))

    def try_step(self, name, keys, pattern):
        """Presses keys and tells whether the pattern was heard."""
        self.offset = len(self.lines())
        self.key(*keys)
        try:
            self.heard(pattern, 3)
            return True
        except AssertionError:
            return False

    def key(self, *keys):
        subprocess.run(["xdotool", "key", "--delay", "80"] + list(keys), env=self.env, check=True)

    def type(self, text):
        subprocess.run(["xdotool", "type", "--delay", "20", text], env=self.env, check=True)


def inside(program, example, folder):
    """Runs on the test's own session bus."""
    env = dict(os.environ)
    spoken = os.path.join(folder, "spoken.txt")
    s = Session(folder, env, spoken)
    passed = False
    try:
        s.start("openbox", ["openbox", "--sm-disable"])
        s.start("at-spi-bus-launcher", [LAUNCHER, "--launch-immediately"])
        sock = os.path.join(env["XDG_RUNTIME_DIR"], "speechd.sock")
        conf = write_speech_config(folder, spoken)
        s.start("speech-dispatcher", ["speech-dispatcher", "-s", "-t", "0", "-C", conf,
                                      "-c", "unix_socket", "-S", sock, "-L", folder])
        env["SPEECHD_ADDRESS"] = "unix_socket:" + sock
        for _ in range(100):
            if os.path.exists(sock):
                break
            time.sleep(0.1)
        # The program comes first, while the session's accessibility is still
        # off, as when a user turns Orca on with the program already open.
        env["QT_QPA_PLATFORM"] = "xcb"
        s.start("program", [program], cwd=folder)
        subprocess.run(["xdotool", "search", "--sync", "--name", "^Form1$"], env=env, check=True,
                       stdout=subprocess.DEVNULL, timeout=60)
        debug = ["--debug", "--debug-file", os.path.join(folder, "orca-debug.txt")] if os.environ.get("ORCA_DEBUG") else []
        s.start("orca", ["/usr/bin/python3", orca_launcher(folder)] + debug)
        s.heard(r"Bildschirmleser", 30)
        script(s, example)
        for failure in s.failures:
            print("FAILED " + failure, flush=True)
        passed = not s.failures
        return 0 if passed else 1
    finally:
        s.stop_all()
        if not passed:
            print_log(folder, "program")


def print_log(folder, name):
    """Prints a log's distinct lines, for a failure on a machine that is gone."""
    path = os.path.join(folder, name + ".log")
    if not os.path.exists(path):
        return  # it failed before the log began
    with open(path, errors="replace") as f:
        lines = list(dict.fromkeys(f.read().splitlines()))
    print("%s.log:\n%s" % (name, "\n".join(lines[:40])), flush=True)


def script(s, example):
    # The first keys xdotool sends to a new X server change its key map, and
    # Qt may take the first key pressed with it for the old map.
    s.step("warm-up", ["shift"])
    # Load the example: menu "Datei", "Laden", type the name into the dialog.
    # Right after start Qt may miss the menu's shortcut; then again.
    for attempt in range(3):
        if s.try_step("menu", ["alt+d"], r"Laden"):
            break
        s.step("menu closed", ["Escape"])
    else:
        raise AssertionError("Orca hears nothing of the window's menu")
    s.step("dialog", ["Return"], [r"Dateiname"])
    s.type(example)
    s.quiet()
    # 1. Every text field is read whole.  Orca first echoes each typed key,
    # which on a busy machine can take longer than a step's usual wait.
    s.step("Haltestelle", ["Return"], [r"Form1", r"Haltestelle", r"Hauptbahnhof"], [r"Hauptbahnho\b"], timeout=30)
    s.step("Stadtteil", ["Tab"], [r"Stadtteil", r"Altstadt"], [r"Altstad\b"])
    s.step("Werbung", ["Tab"], [r"Werbung", r"ab 6 Uhr"], [r"ab 6 Uh\b"])
    # 3. The navigation slider says record, total and stop.
    s.step("Navigator", ["Tab"], [r"Navigator", r"Datensatz 1 von 20, Hauptbahnhof"])
    s.step("Navigator right", ["Right"], [r"Datensatz 2 von 20, Rathausplatz"])
    s.step("Navigator left", ["Left"], [r"Datensatz 1 von 20, Hauptbahnhof"])
    # 4. The buttons say what they did.
    s.step("to Ändern", ["Tab"], [r"Ändern"])
    s.step("Ändern", ["space"], [r"Datensatz 1 geändert"])
    s.step("to Neuer Datensatz", ["Tab"], [r"Neuer Datensatz"])
    s.step("Neuer Datensatz", ["space"], [r"Datensatz 21 angelegt"])
    s.step("back to Navigator", ["shift+Tab", "shift+Tab"], [r"Datensatz 1 von 21, Hauptbahnhof"])
    s.step("Navigator end", ["End"], [r"Datensatz 21 von 21\b"])
    s.step("to Löschen", ["Tab", "Tab", "Tab"], [r"Löschen"])
    s.step("Löschen", ["space"], [r"Datensatz gelöscht, 20 Datensätze"])
    # 2. "Suchen" says the count; 3. the hit slider says hit and stop.
    s.step("to Suchen", ["Tab"], [r"Suchen"])
    # Orca speaks the colon as a word, and docs/screenreader.md quotes it so.
    s.step("Suchen", ["space"], [r"Benachrichtigung Treffer Doppelpunkt: \d+\."])
    s.step("hit slider", ["Tab"], [r"Trefferauswahl", r"Treffer 1 von \d+, Dorfplatz Grünau"])
    s.step("hit slider end", ["End"], [r"Kein Treffer gewählt"])
    s.step("hit slider home", ["Home"], [r"Treffer 1 von \d+, Dorfplatz Grünau"])
    # 1. A line editor's number is read whole too.
    s.step("Linie 1", ["Tab", "Tab"], [r"Linie 1 99\b"])
    s.step("Sortieren", ["shift+Tab", "space"], [r"Nach Namen sortiert"])
    # 4. Entering the vehicle-type buttons names their group.
    s.step("Fahrzeugtyp", ["Tab"] * 11, [r"Fahrzeugtyp"])


def start_xvfb(folder, env):
    """Starts Xvfb on a display that no one uses and sets DISPLAY."""
    for number in range(70 + os.getpid() % 100, 400):
        if os.path.exists("/tmp/.X%d-lock" % number) or os.path.exists("/tmp/.X11-unix/X%d" % number):
            continue
        xvfb = subprocess.Popen(["Xvfb", ":%d" % number, "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
                                env=env, start_new_session=True, stdout=subprocess.DEVNULL,
                                stderr=open(os.path.join(folder, "xvfb.log"), "w"))
        for _ in range(100):
            if xvfb.poll() is not None:
                break
            if os.path.exists("/tmp/.X11-unix/X%d" % number):
                env["DISPLAY"] = ":%d" % number
                return xvfb
            time.sleep(0.05)
        if xvfb.poll() is None:
            os.killpg(xvfb.pid, signal.SIGTERM)
            xvfb.wait()
    raise RuntimeError("no free X display")


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    if "--inside" in sys.argv:
        return inside(args[0], args[1], args[2])
    program, example = (os.path.abspath(a) for a in args[:2])
    missing = [t for t in TOOLS if not shutil.which(t)] + ([] if os.path.exists(LAUNCHER) else [LAUNCHER])
    if missing:
        print("screen-reader test skipped, missing: " + " ".join(missing))
        return SKIP
    # Under /tmp, not $TMPDIR: the sockets of the buses and of
    # speech-dispatcher lie in it, and a socket's path is short.
    folder = tempfile.mkdtemp(prefix="hs.", dir="/tmp")
    started = time.monotonic()
    env = {k: v for k, v in os.environ.items()
           if not k.startswith(("DBUS_", "AT_SPI", "XDG_", "LC_", "SPEECHD", "QT_", "DISPLAY", "WAYLAND"))}
    for d in ("home", "config", "data", "cache", "runtime", "locale"):
        os.makedirs(os.path.join(folder, d), mode=0o700)
    with open(os.path.join(folder, "home", ".asoundrc"), "w") as f:
        f.write("pcm.!default { type null }\n")
    env.update(HOME=os.path.join(folder, "home"), XDG_CONFIG_HOME=os.path.join(folder, "config"),
               XDG_DATA_HOME=os.path.join(folder, "data"), XDG_CACHE_HOME=os.path.join(folder, "cache"),
               XDG_RUNTIME_DIR=os.path.join(folder, "runtime"), LOCPATH=os.path.join(folder, "locale"),
               LANG="de_DE.UTF-8", LANGUAGE="de")
    subprocess.run(["localedef", "-i", "de_DE", "-f", "UTF-8", os.path.join(folder, "locale", "de_DE.UTF-8")],
                   check=True, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    xvfb = start_xvfb(folder, env)
    try:
        result = subprocess.run(["dbus-run-session", "--", sys.executable, os.path.abspath(__file__), "--inside",
                                 program, example, folder], env=env, timeout=200)
        code = result.returncode
    finally:
        os.killpg(xvfb.pid, signal.SIGTERM)
        xvfb.wait()
    print("took %.1f s" % (time.monotonic() - started))
    if "--keep" in sys.argv or code != 0:
        print("spoken lines and logs kept in " + folder)
    else:
        shutil.rmtree(folder)
    return code


if __name__ == "__main__":
    sys.exit(main())
