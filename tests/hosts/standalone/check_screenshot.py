#!/usr/bin/env python3
"""Checks a screenshot of the standalone program: the editor is on screen at its aspect ratio,
the frame artwork surrounds it with the logo at its place, and the EQ graph shows its grid
through the frame's window. Reads a binary PPM (ImageMagick: convert shot.png ppm:shot.ppm).

Usage: check_screenshot.py SHOT.ppm
"""

import sys

LAYOUT_WIDTH, LAYOUT_HEIGHT = 1439, 1022
FRAME = (0x2E, 0x31, 0x3B)
GRAPH_BACKGROUND = (0x35, 0x3C, 0x46)
# The grid lines: #627186 at alpha 0.6 over the graph background.
GRID = tuple(round(0.6 * g + 0.4 * b) for g, b in zip((0x62, 0x71, 0x86), GRAPH_BACKGROUND))


def read_ppm(path):
    with open(path, "rb") as stream:
        data = stream.read()
    fields, position = [], 0
    while len(fields) < 4:
        while data[position:position + 1].isspace():
            position += 1
        if data[position:position + 1] == b"#":
            position = data.index(b"\n", position)
            continue
        end = position
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[position:end])
        position = end
    if fields[0] != b"P6" or int(fields[3]) != 255:
        raise SystemExit("not an 8-bit binary PPM")
    width, height = int(fields[1]), int(fields[2])
    return width, height, data[position + 1:]


def near(colour, target, tolerance):
    return all(abs(c - t) <= tolerance for c, t in zip(colour, target))


def main():
    width, height, pixels = read_ppm(sys.argv[1])

    def pixel(x, y):
        offset = 3 * (y * width + x)
        return pixels[offset], pixels[offset + 1], pixels[offset + 2]

    failures = []

    # The frame's colour bounds the editor's view.
    left, top, right, bottom = width, height, -1, -1
    frame_count = 0
    for y in range(0, height, 2):
        for x in range(0, width, 2):
            if near(pixel(x, y), FRAME, 3):
                frame_count += 1
                left, top, right, bottom = min(left, x), min(top, y), max(right, x), max(bottom, y)

    if right < 0:
        raise SystemExit("FAILED: no frame artwork on the screen")

    view_width, view_height = right - left + 1, bottom - top + 1
    scale = view_width / LAYOUT_WIDTH
    print(f"view at ({left}, {top}), {view_width} x {view_height}, scale {scale:.3f}")

    if view_width < LAYOUT_WIDTH * 0.45:
        failures.append(f"the view is only {view_width} pixels wide")
    if abs(view_width / view_height - LAYOUT_WIDTH / LAYOUT_HEIGHT) > 0.03:
        failures.append(f"the view is {view_width} x {view_height}, not at the layout's aspect ratio")
    if frame_count * 4 < 0.05 * view_width * view_height:
        failures.append("too little of the view shows the frame")

    def region(x, y, w, h):
        x0, y0 = left + int(x * scale), top + int(y * scale)
        return [(px, py) for py in range(y0, min(height, y0 + int(h * scale)))
                         for px in range(x0, min(width, x0 + int(w * scale)))]

    graph = region(120, 300, 1200, 400)
    grid = sum(1 for x, y in graph if near(pixel(x, y), GRID, 10))
    background = sum(1 for x, y in graph if near(pixel(x, y), GRAPH_BACKGROUND, 4))
    print(f"graph window: {grid} grid pixels, {background} background pixels of {len(graph)}")
    if background < 0.3 * len(graph):
        failures.append("the graph's background does not show through the frame's window")
    if grid < 200 * scale:
        failures.append("no grid lines in the graph window")

    logo = region(72, 38, 300, 50)
    ink = sum(1 for x, y in logo if not near(pixel(x, y), FRAME, 40))
    print(f"logo: {ink} pixels of ink")
    if ink < 300 * scale * scale:
        failures.append("no logo at the logo's place")

    colours = {pixel(x, y) for x, y in region(0, 0, LAYOUT_WIDTH, LAYOUT_HEIGHT)[::7]}
    print(f"{len(colours)} distinct colours")
    if len(colours) < 64:
        failures.append("the view is nearly flat")

    for failure in failures:
        print("FAILED:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
