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
PRESET_WINDOW = (525, 82, 390, 388)
SAVE = (878, 44, 30, 38)
LOGO = (72, 38, 300, 50)
RESET = (1136, 42, 40, 37)
SAVE_DIALOG_FILE_NAME = (730, 697)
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
        self.measure()
        self.wait_until_drawn()

    def measure(self):
        """Finds where the editor sits on the screen and at which scale."""
        geometry = dict(line.split("=", 1) for line in
                        run("xdotool", "getwindowgeometry", "--shell", self.window).split())
        x, y = int(geometry["X"]), int(geometry["Y"])
        width, height = int(geometry["WIDTH"]), int(geometry["HEIGHT"])
        self.window_size = (width, height)
        # The standalone's window draws its own title bar and a 4-pixel resizable border; the
        # editor fills the rest of its width and sits at the bottom, under the title bar.
        border = 4
        self.scale = (width - 2 * border) / LAYOUT_WIDTH
        editor_height = int(LAYOUT_HEIGHT * self.scale)
        self.origin = (x + border, y + height - border - editor_height)
        self.editor_size = (width - 2 * border, editor_height)

    def wait_until_drawn(self, seconds=30):
        """Waits until the editor has painted: its frame shows where the layout puts it."""
        probe = os.path.join(self.home, "probe.png")
        deadline = time.time() + seconds
        while time.time() < deadline:
            run("import", "-window", "root", probe)
            shot = Screenshot(probe, self)
            if colour_distance(shot.pixel((LAYOUT_WIDTH / 2, 12)), (0, 0, 0)) > 20:
                self.settle(1.0)
                return
            time.sleep(0.5)
        raise StepFailed(f"the editor did not paint within {seconds} s")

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

    def click_in_dialog(self, title, point, seconds=10):
        """Clicks a point of a dialog window of the program's, given where it lies when the dialog
        opens centred over the editor's window. The window manager may place a new window
        elsewhere (on a loaded machine JUCE's own dialogs sometimes open at the screen's corner):
        the point is found from where the dialog really is. Returns where the dialog opened."""
        deadline = time.time() + seconds
        while True:
            found = run("xdotool", "search", "--onlyvisible", "--name", f"^{title}$", check=False).split()
            if found:
                break
            if time.time() >= deadline:
                raise StepFailed(f"no window \"{title}\" within {seconds} s")
            time.sleep(0.2)
        dialog = dict(line.split("=", 1) for line in
                      run("xdotool", "getwindowgeometry", "--shell", found[-1]).split())
        main = dict(line.split("=", 1) for line in
                    run("xdotool", "getwindowgeometry", "--shell", self.window).split())
        def centre_of(geometry):
            return (int(geometry["X"]) + int(geometry["WIDTH"]) / 2.0, int(geometry["Y"]) + int(geometry["HEIGHT"]) / 2.0)
        expected = self.to_screen(point)
        main_centre, dialog_centre = centre_of(main), centre_of(dialog)
        sx = int(round(dialog_centre[0] + expected[0] - main_centre[0]))
        sy = int(round(dialog_centre[1] + expected[1] - main_centre[1]))
        run("xdotool", "mousemove", "--sync", str(sx), str(sy))
        run("xdotool", "click", "1")
        self.settle()
        return int(dialog["X"]), int(dialog["Y"])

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
        # The window manager's close (Alt+F4) reaches the window as its close button does; the
        # program saves its state and quits.
        run("xdotool", "windowactivate", "--sync", self.window, check=False)
        run("xdotool", "key", "--clearmodifiers", "alt+F4", check=False)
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

    def count_colour(self, bounds, colour, tolerance=40):
        """How many screen pixels inside a layout rectangle are within tolerance of a colour."""
        x, y, w, h = bounds
        sx, sy = self.session.to_screen((x, y))
        ex, ey = self.session.to_screen((x + w, y + h))
        count = 0
        for py in range(sy, ey):
            for px in range(sx, ex):
                if colour_distance(self.screen_pixel(px, py), colour) <= tolerance:
                    count += 1
        return count

    def box_fill(self, bounds, margin=5):
        """The fill colour of a button's box, read beside its content, at both side edges."""
        x, y, w, h = bounds
        return [self.pixel((x + margin, y + h / 2.0)), self.pixel((x + w - margin, y + h / 2.0))]

    def is_lit(self, bounds, colour=ACCENT, tolerance=30):
        return all(colour_distance(c, colour) <= tolerance for c in self.box_fill(bounds))

    def crop(self, bounds, path, zoom=5):
        """A layout rectangle of the screenshot, enlarged and turned into dark text on light for OCR."""
        x, y, w, h = bounds
        sx, sy = self.session.to_screen((x, y))
        ex, ey = self.session.to_screen((x + w, y + h))
        run("convert", self.path, "-crop", f"{ex - sx}x{ey - sy}+{sx}+{sy}", "+repage",
            "-colorspace", "Gray", "-resize", f"{zoom * 100}%", "-negate", path)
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

    def retake(self):
        """The screen a moment later, under the latest screenshot's name."""
        run("import", "-window", "root", self.shot.path)
        self.shot = Screenshot(self.shot.path, self.session)

    def expect_soon(self, check, message, seconds=3.0):
        """Checks the latest screenshot, then new ones until the check holds or the time is up: on
        a loaded machine a change can take longer to be drawn than a step's pause."""
        deadline = time.time() + seconds
        while not check():
            if time.time() >= deadline:
                raise StepFailed(message() if callable(message) else message)
            time.sleep(0.3)
            self.retake()

    # -- steps ----------------------------------------------------------------------------------

    def step_start(self):
        self.session.start()
        shot = self.screenshot("start")
        width, height = self.session.editor_size
        # No stored scale and no preference: 0.8 of the display's height.
        expected_scale = 0.8 * 1080 / LAYOUT_HEIGHT
        self.expect(abs(self.session.scale - expected_scale) < 0.01,
                    f"the editor opened at scale {self.session.scale:.3f}, expected {expected_scale:.3f}")
        self.expect(shot.is_lit(BAND_BUTTON[3]), "band button 4 is not lit")
        for band in (0, 1, 2, 4, 5):
            self.expect(not shot.is_lit(BAND_BUTTON[band]), f"band button {band + 1} is lit")
        self.expect(self.caption_lit(GLOBAL), "\"Global\" is not lit")
        self.expect_text(SCALE_BOX, "A Min / C Maj", "scale box")
        lit = self.lit_notes()
        in_c_major = [True, False, True, False, True, True, False, True, False, True, False, True]
        self.expect(lit == in_c_major, f"the lit notes are {lit}, expected a b c d e f g")
        for band in range(6):
            self.expect(self.node_on_zero_line(band), f"node {band + 1} is not on the 0 dB line")


    # -- helpers over the layout -----------------------------------------------------------------

    def read_text(self, bounds, name, zoom=5):
        """What the user reads in a layout rectangle (OCR of the latest screenshot)."""
        crop = os.path.join(self.folder, f"{self.step_number:02d}-text-{re.sub(r'[^A-Za-z0-9]+', '_', name)}.png")
        self.shot.crop(bounds, crop, zoom)
        single_line = bounds[3] <= 30
        text = run("tesseract", crop, "stdout", "--psm", "7" if single_line else "6", check=False)
        return " ".join(text.split())

    def expect_text(self, bounds, expected, name):
        squeeze = lambda value: re.sub(r"[^a-z0-9#/*+.-]", "", value.lower())
        read = {}

        def reads_expected():
            read["text"] = self.read_text(bounds, name)
            return squeeze(expected) in squeeze(read["text"])

        self.expect_soon(reads_expected, lambda: f"{name} reads \"{read['text']}\", expected \"{expected}\"")
        return read["text"]

    def note_button(self, index):
        """Button 0 is "-", 1..12 the notes C..B, 13 is "+"; 87 px wide, 93 px apart from x = 3."""
        x, y, w, h = NOTES_PANEL
        return (x + 3 + 93 * index, y, 87, h)

    def lit_notes(self):
        # A note that is on draws its name in near-white; one that is off in a dark grey.
        return [self.shot.count_colour(self.note_button(1 + n), (0xFF, 0xFB, 0xF8), tolerance=60) >= 6
                for n in range(12)]

    def node_centre(self, band, gain_db=0.0):
        px, py, pw, ph = PLOT
        frequency_position = (band + 1) / 7.0
        return (px + pw * frequency_position, py + ph * (1 - (gain_db + 24) / 48.0))

    def caption_lit(self, bounds):
        """A caption button that is on draws its caption in the accent colour."""
        return self.shot.has_colour(bounds, ACCENT, tolerance=40, inset=0.3)

    def node_on_zero_line(self, band):
        """A node is a small numbered box: its fill shows at its centre row, left of the number."""
        x, y = self.node_centre(band)
        colours = [self.shot.pixel((x + dx, y)) for dx in (-9, -8, 8, 9)]
        return all(colour_distance(c, BACKGROUND) > 20 for c in colours)

    def read_gain(self):
        text = self.read_text(self.gain_box(), "gain box")
        number = re.search(r"[-+]?[0-9]+(\.[0-9]+)?", text.replace(" ", ""))
        self.expect(number is not None, f"the gain box reads \"{text}\"")
        return float(number.group(0))

    def band_panel_point(self, x, y):
        return (BAND_PANEL[0] + x, BAND_PANEL[1] + y)

    def frequency_box(self):
        return (BAND_PANEL[0] + 79, BAND_PANEL[1] + 118, 78, 20)

    def gain_box(self):
        return (BAND_PANEL[0] + 182, BAND_PANEL[1] + 118, 78, 20)

    def curve_pixels_above_zero(self, x_from, x_to):
        """How many columns between two layout x positions show the response curve above 0 dB."""
        y_zero = self.node_centre(0)[1]
        count = 0
        for x in range(int(x_from), int(x_to), 2):
            for y in range(int(y_zero - 120), int(y_zero - 8), 3):
                if colour_distance(self.shot.pixel((x, y)), ACCENT) < 90:
                    count += 1
                    break
        return count

    # -- the walk-through -----------------------------------------------------------------------

    def step_hover_detect_key(self):
        self.session.move(centre(DETECT_KEY))
        self.session.settle(0.6)
        self.screenshot("hover_detect_key")
        self.expect_text(HELP_LINE, "Detect - Detect the scale", "help line")

    def step_preset_window_closes_on_a_graph_click(self):
        self.screenshot("before_preset_window")
        closed = self.shot.region_colours(PRESET_WINDOW)
        changed = lambda colours: sum(colour_distance(a, b) > 30 for a, b in zip(colours, closed))
        self.session.click(centre(PRESET_DISPLAY))
        self.session.settle(0.5)
        self.screenshot("preset_window_open")
        self.expect_soon(lambda: changed(self.shot.region_colours(PRESET_WINDOW)) >= 5, "the preset display did not open the preset window")
        # On the graph right of the window, where the window does not reach; the click also fades
        # the panels, and a second one brings them back.
        graph_point = (GRAPH[0] + GRAPH[2] * 0.8, GRAPH[1] + GRAPH[3] * 0.3)
        self.session.click(graph_point)
        self.screenshot("preset_window_closed")
        self.expect_soon(lambda: changed(self.shot.region_colours(PRESET_WINDOW)) <= 2, "the preset window stayed open after a click on the graph")
        self.session.click(graph_point)

    def step_select_band_2(self):
        self.session.click(centre(BAND_BUTTON[1]))
        self.screenshot("select_band_2")
        self.expect(self.shot.is_lit(BAND_BUTTON[1]), "band button 2 is not lit")
        self.expect_text(self.frequency_box(), "143 Hz", "frequency box")

    def step_drag_node_2_up(self):
        start = self.node_centre(1)
        self.session.drag(start, (start[0], start[1] - GRAPH[3] / 4.0))
        self.screenshot("drag_node_2_up")
        text = self.read_text(self.gain_box(), "gain box")
        digits = re.sub(r"[^0-9.+-]", "", text)
        self.expect(re.match(r"^\+?[0-9]+(\.[0-9])?$", digits) is not None and float(digits) > 6,
                    f"the gain box reads \"{text}\", expected a positive gain")
        self.expect(self.curve_pixels_above_zero(start[0] - 200, start[0] + 200) > 20,
                    "the curve does not rise around node 2")

    def step_pick_shapes(self):
        shape_button = self.band_panel_point(931 + 19, 19 + 19)
        self.session.click(shape_button)
        self.session.settle(0.5)
        self.screenshot("shape_list_open")
        row = lambda index: (1067 + 78, 542 + 26 * index + 11.5)
        self.session.click(row(6))
        self.session.click(row(0))
        self.session.click(shape_button)
        self.session.settle(0.5)
        self.screenshot("low_cut")
        self.expect_text(self.gain_box(), "12dB", "slope box")

    def step_mute_node_3(self):
        self.session.click(self.node_centre(2), modifiers=("ctrl",))
        self.screenshot("mute_node_3")
        # A muted band's button is drawn at 0.3 alpha: its brightest pixel stays dark.
        brightest = max(sum(c) for c in self.shot.region_colours(BAND_BUTTON[2], inset=0.05))
        self.expect(brightest < 3 * 150, "band button 3 did not dim")

    def step_scale_popup(self):
        self.session.click(centre(BAND_BUTTON[1]))
        self.session.click(centre(GLOBAL))
        self.session.click(centre(SCALE_BOX))
        self.session.settle(0.5)
        self.screenshot("scale_popup")
        self.session.click((630, 180 + 22 * 4 + 11))
        self.session.click((780, 180 + 11))
        self.screenshot("e_major")
        self.expect(not self.caption_lit(GLOBAL), "\"Global\" is still lit")
        self.expect_text(SCALE_BOX, "E Maj / C# Min", "scale box")
        self.session.click(centre(self.note_button(1)))
        self.screenshot("note_c")
        self.expect_text(SCALE_BOX, "*", "scale box")
        self.session.click(centre(self.note_button(13)))
        self.screenshot("transpose_up")
        self.expect_text(SCALE_BOX, "F Maj / D Min", "scale box")

    def step_copy_and_paste_scale(self):
        self.session.click(centre(BAND_BUTTON[1]))
        self.screenshot("band_2_notes")
        band_2_notes = self.lit_notes()
        self.session.key("ctrl+c")
        self.session.click(centre(BAND_BUTTON[4]))
        self.screenshot("band_5_before_paste")
        before = self.lit_notes()
        self.session.key("ctrl+v")
        self.screenshot("band_5_pasted")
        self.expect(before != band_2_notes, "band 5 already had band 2's notes before the paste")
        self.expect(self.lit_notes() == band_2_notes, "band 5's notes are not band 2's after the paste")

    def step_panels(self):
        panel_point = self.band_panel_point(600, 20)
        solid = self.shot.pixel(panel_point)
        self.session.click(self.band_panel_point(15 + 8.5, 151 - 35 + 8.5))
        self.session.settle(0.6)
        self.screenshot("panel_compact")
        self.expect_soon(lambda: self.shot.pixel(panel_point) != solid, "the band panel did not compact")
        self.session.click(self.band_panel_point(15 + 8.5, 151 - 35 + 8.5))
        self.session.settle(0.8)
        self.screenshot("panel_expanded")
        self.expect(colour_distance(self.shot.pixel(panel_point), solid) < 12, "the band panel did not expand")
        graph_background = (GRAPH[0] + GRAPH[2] * 0.62, GRAPH[1] + GRAPH[3] * 0.2)
        self.session.click(graph_background)
        self.screenshot("panels_faded")
        faded = self.shot.pixel(panel_point)
        self.expect(colour_distance(faded, solid) > 6, "the panels did not fade")
        self.session.click(graph_background)
        self.screenshot("panels_back")
        self.expect(colour_distance(self.shot.pixel(panel_point), solid) < 12, "the panels did not come back")

    def step_settings_and_about(self):
        self.session.click(centre(SETTINGS))
        self.session.settle(0.5)
        self.screenshot("settings")
        self.session.click((1233 + 68, 104 + 22 + 11))
        self.session.click(centre(SETTINGS))
        self.screenshot("flats")
        self.expect_text(self.note_button(2), "db", "note button c#/db")
        self.session.click(centre(LOGO))
        self.session.settle(0.6)
        self.screenshot("about")
        about = (273, 174, 892, 675)
        shown = self.shot.pixel(centre(about))
        self.session.key("Escape")
        self.screenshot("about_closed")
        self.expect(self.shot.pixel(centre(about)) != shown, "the about popup did not close on Escape")

    def step_save_and_load_presets(self):
        self.session.click(centre(BAND_BUTTON[1]))
        self.screenshot("band_2_before_saving")
        band_2_before = self.read_text(self.gain_box(), "band 2 gain or slope")
        self.session.click(centre(SAVE))
        self.session.settle(1.0)
        self.screenshot("save_dialog")
        # JUCE's own save dialog opens over the editor, starting in the user preset folder.
        where = self.session.click_in_dialog("Save preset", SAVE_DIALOG_FILE_NAME)
        print(f"the save dialog opened at {where}", flush=True)
        self.session.key("ctrl+a")
        self.session.type_text("Walk")
        self.session.key("Return")
        self.session.settle(1.0)
        self.screenshot("saved_walk")
        self.expect_text(PRESET_DISPLAY, "Walk", "preset display")
        self.expect(os.path.isfile(os.path.join(self.home, ".config", "Orvane Audio", "Zelvar EQ", "Presets", "User", "Walk.zeq")),
                    "Walk.zeq is not in the user preset folder")

        # The reset button loads the default preset: band 2 is flat again.
        self.session.click(centre(RESET))
        self.session.settle(0.8)
        self.session.click(centre(BAND_BUTTON[1]))
        self.screenshot("default_preset")
        self.expect_text(PRESET_DISPLAY, "Default Preset", "preset display")
        self.expect_text(self.gain_box(), "0.0dB", "band 2 gain after the default preset")

        # "Walk" from the browser: the display opens it; the first preset row under "All".
        self.session.click(centre(PRESET_DISPLAY))
        self.session.settle(0.6)
        self.screenshot("preset_browser")
        self.session.click((525 + 132.6 + 120, 82 + 15.2 + 13.5))
        self.session.settle(0.8)
        self.session.click(centre(HELP_LINE))     # a click outside closes the browser
        self.session.click(centre(BAND_BUTTON[1]))
        self.screenshot("walk_loaded")
        self.expect_text(PRESET_DISPLAY, "Walk", "preset display")
        self.expect_text(self.gain_box(), band_2_before, "band 2 gain or slope after loading Walk")

    def step_power(self):
        self.session.click(centre(POWER))
        self.session.settle(0.5)
        self.screenshot("bypassed")
        self.expect_soon(lambda: self.shot.has_colour((444, 440, 550, 140), ACCENT, inset=0.05), "the bypass overlay is not shown")
        self.session.click(centre(GRAPH))
        self.screenshot("on_again")
        self.expect(not self.shot.has_colour((444, 440, 550, 140), ACCENT, tolerance=10, inset=0.3),
                    "the bypass overlay is still shown")

    def step_resize_and_restart(self):
        width, height = self.session.window_size
        corner = (LAYOUT_WIDTH - 4, LAYOUT_HEIGHT - 4)
        target_scale = 0.7
        self.session.drag(corner, (LAYOUT_WIDTH * target_scale / self.session.scale - 4,
                                   LAYOUT_HEIGHT * target_scale / self.session.scale - 4))
        self.session.settle(1.0)
        self.session.measure()
        self.screenshot("resized")
        resized_scale = self.session.scale
        self.expect(abs(resized_scale - target_scale) < 0.05, f"the window is at scale {resized_scale:.3f}, expected about 0.7")
        size = self.session.editor_size
        self.session.quit()
        state = self.saved_state()
        self.expect(abs(float(state.get("scale_fac_id", "0")) - resized_scale) < 0.01,
                    f"the saved scale is {state.get('scale_fac_id')}, the window's {resized_scale:.3f}")
        self.session.start()
        self.screenshot("restarted")
        self.expect(self.session.editor_size == size, f"the editor reopened at {self.session.editor_size}, closed at {size}")
        self.expect(state.get("selected_bank_index") == "1", f"the saved selected band is {state.get('selected_bank_index')}, expected band 2")
        self.expect(float(state.get("param:filter_mode_1", "-1")) == 0, "band 2 is not saved as a Low Cut")
        self.expect(self.shot.is_lit(BAND_BUTTON[1]), "band 2 is not selected after the restart")
        self.expect_text(PRESET_DISPLAY, "Walk", "preset display after the restart")
        self.expect_text(self.gain_box(), "12dB", "band 2 slope after the restart")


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
