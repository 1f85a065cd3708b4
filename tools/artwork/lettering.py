"""Geometric capital letters drawn as filled outlines.

Each letter is a set of centre lines (straight runs and sampled arcs) stroked at a chosen weight;
the strokes are turned into polygons here, so the SVG text that comes out holds plain filled
paths and needs no typeface. Letters sit on a cap height of 1 (y grows downwards) and are cut
flat at the cap line and the baseline, which gives the pointed letters (A, V, N) square ends.
"""

import math

ARC_STEPS_PER_TURN = 96
MITER_LIMIT = 3.0


def arc (cx, cy, rx, ry, start_degrees, end_degrees):
    """Points along an elliptical arc, angles in degrees (0 = right, 90 = down)."""
    turns = abs (end_degrees - start_degrees) / 360.0
    steps = max (2, int (math.ceil (turns * ARC_STEPS_PER_TURN)))
    points = []

    for i in range (steps + 1):
        a = math.radians (start_degrees + (end_degrees - start_degrees) * i / steps)
        points.append ((cx + rx * math.cos (a), cy + ry * math.sin (a)))

    return points


def _unit (dx, dy):
    length = math.hypot (dx, dy)
    return (dx / length, dy / length)


def _clean (points):
    cleaned = [points[0]]

    for p in points[1:]:
        if math.hypot (p[0] - cleaned[-1][0], p[1] - cleaned[-1][1]) > 1e-9:
            cleaned.append (p)

    return cleaned


def _offset_side (points, h, closed, side):
    """One side of a stroke: the centre line moved by h along its normals, mitred at corners."""
    n = len (points)
    segments = n if closed else n - 1
    directions = [_unit (points[(i + 1) % n][0] - points[i][0], points[(i + 1) % n][1] - points[i][1])
                  for i in range (segments)]
    normals = [(-d[1] * side, d[0] * side) for d in directions]
    result = []

    for i in range (n):
        if not closed and i == 0:
            result.append ((points[0][0] + h * normals[0][0], points[0][1] + h * normals[0][1]))
            continue

        if not closed and i == n - 1:
            result.append ((points[i][0] + h * normals[-1][0], points[i][1] + h * normals[-1][1]))
            continue

        previous = normals[(i - 1) % segments]
        following = normals[i % segments]
        dot = previous[0] * following[0] + previous[1] * following[1]
        d0 = directions[(i - 1) % segments]
        d1 = directions[i % segments]
        turn = (d0[0] * d1[1] - d0[1] * d1[0]) * side
        outer = turn < 0
        ratio = math.sqrt (2.0 / (1.0 + dot)) if dot > -0.999 else float ("inf")

        if outer and ratio > MITER_LIMIT:
            result.append ((points[i][0] + h * previous[0], points[i][1] + h * previous[1]))
            result.append ((points[i][0] + h * following[0], points[i][1] + h * following[1]))
        else:
            scale = h / (1.0 + dot) if dot > -0.999 else 0.0
            result.append ((points[i][0] + (previous[0] + following[0]) * scale,
                            points[i][1] + (previous[1] + following[1]) * scale))

    return result


def _signed_area (loop):
    area = 0.0

    for i in range (len (loop)):
        x0, y0 = loop[i]
        x1, y1 = loop[(i + 1) % len (loop)]
        area += x0 * y1 - x1 * y0

    return area / 2.0


def _clip (loop, keep, intersect):
    """Sutherland-Hodgman against one half-plane."""
    result = []

    for i in range (len (loop)):
        current = loop[i]
        previous = loop[i - 1]

        if keep (current):
            if not keep (previous):
                result.append (intersect (previous, current))
            result.append (current)
        elif keep (previous):
            result.append (intersect (previous, current))

    return result


def _clip_to_band (loop, top, bottom):
    def at_y (y):
        def intersect (p, q):
            t = (y - p[1]) / (q[1] - p[1])
            return (p[0] + (q[0] - p[0]) * t, y)
        return intersect

    loop = _clip (loop, lambda p: p[1] >= top, at_y (top))

    if loop:
        loop = _clip (loop, lambda p: p[1] <= bottom, at_y (bottom))

    return loop


def stroke_outline (points, h, closed = False, clip = (0.0, 1.0)):
    """Filled loops of a stroke of half-width h: one loop for an open line, two for a closed one.
    Loops are oriented so that all strokes of a letter add up under the non-zero fill rule."""
    points = _clean (points)

    if closed and math.hypot (points[0][0] - points[-1][0], points[0][1] - points[-1][1]) < 1e-9:
        points = points[:-1]

    if closed:
        loops = [_offset_side (points, h, True, 1), _offset_side (points, h, True, -1)]
        loops.sort (key = lambda loop: -abs (_signed_area (loop)))
        outer, inner = loops

        if _signed_area (outer) < 0:
            outer.reverse()
        if _signed_area (inner) > 0:
            inner.reverse()

        loops = [outer, inner]
    else:
        left = _offset_side (points, h, False, 1)
        right = _offset_side (points, h, False, -1)
        loop = left + right[::-1]

        if _signed_area (loop) < 0:
            loop.reverse()

        loops = [loop]

    if clip is not None:
        loops = [_clip_to_band (loop, clip[0], clip[1]) for loop in loops]

    return [loop for loop in loops if len (loop) >= 3]


def _glyph_strokes (letter, h):
    """Centre lines of one letter for stroke half-width h: a list of (points, closed)."""
    top, bottom = h, 1.0 - h
    over, under = -0.15, 1.15

    if letter == "A":
        left = (0.06, under)
        apex = (0.43, -0.1)
        right = (0.80, under)
        bar_y = 0.69
        t = (under - bar_y) / (under - apex[1])
        bar_left = left[0] + (apex[0] - left[0]) * t
        return [([left, apex, right], False),
                ([(bar_left, bar_y), (2 * apex[0] - bar_left, bar_y)], False)]

    if letter == "C":
        r = 0.5 - h
        return [(arc (0.5, 0.5, r * 0.98, r, -42.0, -318.0), False)]

    if letter == "D":
        r = 0.5 - h
        x = 0.80 - h - r
        return [([(h, top), (x, top)] + arc (x, 0.5, r, r, -90.0, 90.0) + [(h, bottom)], True)]

    if letter == "E":
        return [([(0.62, top), (h, top), (h, bottom), (0.62, bottom)], False),
                ([(h, 0.5), (0.56, 0.5)], False)]

    if letter == "I":
        return [([(h, over), (h, under)], False)]

    if letter == "K":
        return [([(h, over), (h, under)], False),
                ([(0.72, -0.06), (h + 0.03, 0.63)], False),
                ([(0.29, 0.42), (0.76, under)], False)]

    if letter == "L":
        return [([(h, over), (h, bottom), (0.58, bottom)], False)]

    if letter == "N":
        return [([(h, under), (h, -0.04), (0.80 - h, 1.04), (0.80 - h, over)], False)]

    if letter == "O":
        r = 0.5 - h
        return [(arc (0.5, 0.5, r, r, 0.0, 360.0), True)]

    if letter == "Q":
        r = 0.5 - h
        return [(arc (0.5, 0.5, r, r, 0.0, 360.0), True),
                ([(0.60, 0.66), (0.98, under)], False)]

    if letter == "R":
        bowl = 0.56
        r = (bowl - 2 * h) / 2.0
        x = 0.70 - h - r
        return [([(h, over), (h, under)], False),
                ([(h, top), (x, top)] + arc (x, top + r, r, r, -90.0, 90.0) + [(h, top + 2 * r)], False),
                ([(x - 0.02, top + 2 * r), (0.72, under)], False)]

    if letter == "S":
        span = 1.0 - 2 * h
        upper = span * 0.47 / 2.0
        lower = span * 0.53 / 2.0
        upper_centre = top + upper
        lower_centre = bottom - lower
        line = arc (0.34, upper_centre, 0.27, upper, -28.0, -250.0)
        line += arc (0.34, lower_centre, 0.29, lower, -70.0, 152.0)
        return [(line, False)]

    if letter == "U":
        r = 0.39 - h
        return [([(h, over)] + arc (0.39, bottom - r, r, r, 180.0, 0.0) + [(0.78 - h, over)], False)]

    if letter == "V":
        return [([(0.02, over), (0.41, 1.12), (0.80, over)], False)]

    if letter == "Z":
        return [([(0.05, top), (0.66, top), (0.06, bottom), (0.70, bottom)], False)]

    raise ValueError ("no drawing for letter " + repr (letter))


SPACE_WIDTH = 0.34


def letter_loops (letter, weight):
    """Outline loops of one letter with its ink starting at x = 0, and the ink width."""
    loops = []

    for points, closed in _glyph_strokes (letter, weight / 2.0):
        loops += stroke_outline (points, weight / 2.0, closed)

    left = min (x for loop in loops for x, _ in loop)
    right = max (x for loop in loops for x, _ in loop)
    return [[(x - left, y) for x, y in loop] for loop in loops], right - left


def text_loops (text, weight, tracking):
    """Outline loops of a line of capitals at cap height 1, and the line's ink width."""
    loops = []
    x = 0.0
    width = 0.0

    for letter in text:
        if letter == " ":
            x += SPACE_WIDTH
            continue

        glyph, ink = letter_loops (letter, weight)
        loops += [[(px + x, py) for px, py in loop] for loop in glyph]
        width = x + ink
        x += ink + tracking

    return loops, width


def measure (text, weight, tracking):
    return text_loops (text, weight, tracking)[1]


def path_data (loops, x, y, cap_height):
    """SVG path data of the loops placed with their cap line at (x, y)."""
    parts = []

    for loop in loops:
        coordinates = ["{:.2f} {:.2f}".format (x + px * cap_height, y + py * cap_height) for px, py in loop]
        parts.append ("M" + " ".join (coordinates) + "Z")

    return "".join (parts)


def text_path (text, x, y, cap_height, weight, tracking = 0.12):
    """Path data of a line of capitals: weight and tracking are fractions of the cap height."""
    loops, _ = text_loops (text, weight, tracking)
    return path_data (loops, x, y, cap_height)
