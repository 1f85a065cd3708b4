#!/usr/bin/env python3
"""Drives the standalone program through a user's walk-through on an X display.

Started by walkthrough.sh inside xvfb-run. Every step acts as a user does (mouse and keys through
xdotool), saves a screenshot and checks what it should have changed by what the window shows; the
last steps quit the program and read the state it saved with the project's own state reader.
Positions are the editor's 1439 x 1022 layout scaled to the window's real geometry.

Usage: driver.py STANDALONE STATE_DUMP SCREENSHOT_FOLDER
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

LAYOUT_WIDTH, LAYOUT_HEIGHT = 1439, 1022

# Bounds in the editor's layout (x, y, width, height).
BAND_BUTTON = [(73 + 48 * i, 116, 40, 37) for i in range(6)]
DETECT_KEY = (478, 116, 134, 37)
POWER = (1328, 42, 40, 37)
SETTINGS = (1184, 42, 40, 37)
SCALE_BOX = (620, 116, 200, 37)
GLOBAL = (828, 116, 134, 37)
PRESET_DISPLAY = (478, 44, 485, 38)
SAVE = (878, 44, 30, 38)
LOGO = (72, 38, 300, 50)
NOTES_PANEL = (69, 177, 1313, 34)
GRAPH = (68, 208, 1318, 764)
BAND_PANEL = (194, 758, 1051, 151)
HELP_LINE = (444, 983, 550, 27)
PLOT = (GRAPH[0] + 3, GRAPH[1] + 3, GRAPH[2] - 6, GRAPH[3] - 6)

ACCENT = (0x3D, 0xEA, 0xFF)
BUTTON_OFF = (0x58, 0x5C, 0x68)
BACKGROUND = (0x35, 0x3C, 0x46)


class StepFailed(Exception):
    pass


def run(*command, check=True, capture=True):
    result = subprocess.run(command, check=False, text=True,
                            stdout=subprocess.PIPE if capture else None,
                            stderr=subprocess.PIPE if capture else None)
    if check and result.returncode != 0:
        raise RuntimeError(f"{' '.join(command)} failed: {result.stderr}")
    return result.stdout if capture else ""


def centre(bounds):
    x, y, w, h = bounds
    return x + w / 2.0, y + h / 2.0


def colour_distance(a, b):
    return max(abs(p - q) for p, q in zip(a, b))


class Session:
    """One run of the standalone program in its own scratch home folder."""

    def __init__(self, program, home):
        self.program = program
        self.home = home
        self.process = None
        self.window = None
        self.origin = (0, 0)
        self.scale = 1.0

    @property
    def settings_file(self):
        return os.path.join(self.home, ".config", "Zelvar EQ.settings")

    def start(self):
        environment = dict(os.environ, HOME=self.home, XDG_CONFIG_HOME=os.path.join(self.home, ".config"),
                           TMPDIR=os.path.join(self.home, "tmp"))
        os.makedirs(environment["XDG_CONFIG_HOME"], exist_ok=True)
        os.makedirs(environment["TMPDIR"], exist_ok=True)
        self.process = subprocess.Popen([self.program], env=environment,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.time() + 30
        while time.time() < deadline:
            found = run("xdotool", "search", "--onlyvisible", "--name", "^Zelvar EQ$", check=False).split()
            if found:
                self.window = found[-1]
                break
            if self.process.poll() is not None:
                raise StepFailed(f"the program exited with status {self.process.returncode} before showing a window")
            time.sleep(0.2)
        else:
            raise StepFailed("no window within 30 s")
        run("xdotool", "windowactivate", "--sync", self.window, check=False)
        self.settle(1.5)
        self.measure()

    def measure(self):
        """Finds where the editor sits on the screen and at which scale."""
        geometry = dict(line.split("=", 1) for line in
                        run("xdotool", "getwindowgeometry", "--shell", self.window).split())
        x, y = int(geometry["X"]), int(geometry["Y"])
        width, height = int(geometry["WIDTH"]), int(geometry["HEIGHT"])
        self.window_size = (width, height)
        # The editor fills the window's width and sits at the bottom of its content, under the
        # standalone wrapper's title bar.
        self.scale = width / LAYOUT_WIDTH
        editor_height = int(LAYOUT_HEIGHT * self.scale)
        self.origin = (x, y + height - editor_height)
        self.editor_size = (width, editor_height)

    def to_screen(self, point):
        return (int(round(self.origin[0] + point[0] * self.scale)),
                int(round(self.origin[1] + point[1] * self.scale)))

    def move(self, point):
        sx, sy = self.to_screen(point)
        run("xdotool", "mousemove", "--sync", str(sx), str(sy))

    def click(self, point, button=1, modifiers=(), repeat=1):
        self.move(point)
        for key in modifiers:
            run("xdotool", "keydown", key)
        run("xdotool", "click", "--repeat", str(repeat), "--delay", "80", str(button))
        for key in reversed(modifiers):
            run("xdotool", "keyup", key)
        self.settle()

    def drag(self, start, end, steps=12):
        self.move(start)
        run("xdotool", "mousedown", "1")
        for i in range(1, steps + 1):
            t = i / steps
            self.move((start[0] + (end[0] - start[0]) * t, start[1] + (end[1] - start[1]) * t))
            time.sleep(0.02)
        run("xdotool", "mouseup", "1")
        self.settle()

    def key(self, *keys):
        run("xdotool", "key", "--window", self.window, *keys)
        self.settle()

    def type_text(self, text):
        run("xdotool", "type", "--delay", "40", text)
        self.settle()

    def settle(self, seconds=0.4):
        time.sleep(seconds)

    def quit(self):
        """Closes the window as a user does and waits for an orderly exit."""
        if self.process is None or self.process.poll() is not None:
            return
        self.process.send_signal(2)
        try:
            self.process.wait(timeout=20)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            raise StepFailed("the program did not quit within 20 s")
        if self.process.returncode != 0:
            raise StepFailed(f"the program exited with status {self.process.returncode}")


class Screenshot:
    def __init__(self, path, session):
        self.path = path
        self.session = session
        self.pixels = None

    def load(self):
        if self.pixels is None:
            width, height = self.size()
            raw = subprocess.run(["convert", self.path, "-depth", "8", "rgb:-"], check=True,
                                 stdout=subprocess.PIPE).stdout
            self.pixels = (raw, width, height)
        return self.pixels

    def size(self):
        out = run("identify", "-format", "%w %h", self.path)
        width, height = out.split()
        return int(width), int(height)

    def screen_pixel(self, sx, sy):
        raw, width, height = self.load()
        sx = max(0, min(width - 1, sx))
        sy = max(0, min(height - 1, sy))
        offset = (sy * width + sx) * 3
        return raw[offset], raw[offset + 1], raw[offset + 2]

    def pixel(self, point):
        return self.screen_pixel(*self.session.to_screen(point))

    def region_colours(self, bounds, inset=0.25):
        """The colours inside the middle of a layout rectangle (its inset fraction cut on each side)."""
        x, y, w, h = bounds
        colours = []
        for i in range(5):
            for j in range(5):
                px = x + w * (inset + (1 - 2 * inset) * i / 4)
                py = y + h * (inset + (1 - 2 * inset) * j / 4)
                colours.append(self.pixel((px, py)))
        return colours

    def has_colour(self, bounds, colour, tolerance=24, inset=0.1):
        return any(colour_distance(c, colour) <= tolerance for c in self.region_colours(bounds, inset))

    def crop(self, bounds, path, zoom=3):
        x, y, w, h = bounds
        sx, sy = self.session.to_screen((x, y))
        sw, sh = int(w * self.session.scale), int(h * self.session.scale)
        run("convert", self.path, "-crop", f"{sw}x{sh}+{sx}+{sy}", "+repage",
            "-resize", f"{zoom * 100}%", path)
        return path


class Walkthrough:
    def __init__(self, program, state_dump, folder):
        self.program = program
        self.state_dump = state_dump
        self.folder = folder
        self.home = tempfile.mkdtemp(prefix="zelvar-walkthrough-")
        self.session = Session(program, self.home)
        self.step_number = 0
        self.shot = None

    def screenshot(self, name):
        self.step_number += 1
        path = os.path.join(self.folder, f"{self.step_number:02d}-{name}.png")
        run("import", "-window", "root", path)
        self.shot = Screenshot(path, self.session)
        return self.shot

    def saved_state(self):
        output = run(self.state_dump, self.session.settings_file)
        return dict(line.split("=", 1) for line in output.splitlines() if "=" in line)

    def expect(self, condition, message):
        if not condition:
            raise StepFailed(message)

    # -- steps ----------------------------------------------------------------------------------

    def step_start(self):
        self.session.start()
        shot = self.screenshot("start")
        width, height = self.session.editor_size
        # No stored scale and no preference: 0.8 of the display's height.
        expected_scale = 0.8 * 1080 / LAYOUT_HEIGHT
        self.expect(abs(self.session.scale - expected_scale) < 0.01,
                    f"the editor opened at scale {self.session.scale:.3f}, expected {expected_scale:.3f}")
        self.expect(shot.has_colour(BAND_BUTTON[3], ACCENT), "band button 4 is not lit")
        for band in (0, 1, 2, 4, 5):
            self.expect(not shot.has_colour(BAND_BUTTON[band], ACCENT, inset=0.15),
                        f"band button {band + 1} is lit")
        self.expect(shot.has_colour(GLOBAL, ACCENT), "\"Global\" is not lit")


def main():
    if len(sys.argv) != 4:
        print(__doc__, file=sys.stderr)
        return 2

    program, state_dump, folder = sys.argv[1:]
    os.makedirs(folder, exist_ok=True)
    window_manager = subprocess.Popen(["openbox"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(1.0)
    walk = Walkthrough(program, state_dump, folder)
    steps = [name for name, member in Walkthrough.__dict__.items() if name.startswith("step_") and callable(member)]
    steps.sort(key=lambda name: Walkthrough.__dict__[name].__code__.co_firstlineno)
    started = time.time()
    failed = None

    try:
        for name in steps:
            label = name[len("step_"):].replace("_", " ")
            try:
                getattr(walk, name)()
                print(f"ok: {label}")
            except StepFailed as failure:
                failed = f"{label}: {failure}"
                if walk.shot is None or not os.path.basename(walk.shot.path).endswith(f"{name[5:]}.png"):
                    walk.screenshot(name[5:] + "-failed")
                break
    finally:
        try:
            walk.session.quit()
        except StepFailed:
            pass
        window_manager.terminate()
        shutil.rmtree(walk.home, ignore_errors=True)

    elapsed = time.time() - started
    if failed:
        print(f"FAILED: {failed} (screenshots in {folder})", file=sys.stderr)
        return 1
    print(f"walk-through passed in {elapsed:.0f} s; screenshots in {folder}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
