"""Writes the editor's raster artwork and its lettered title from vector descriptions.

Every image is described here as SVG text, rendered with rsvg-convert and stored as a lean PNG
(only the header, the pixel data and the end chunk, its rows unfiltered and compressed at the
highest zlib level). The
scale-lock title is written as SVG directly, its letters drawn by lettering.py.

Usage: python3 generate.py <assets folder>
"""

import os
import struct
import subprocess
import sys
import tempfile
import zlib

sys.dont_write_bytecode = True

import lettering  # noqa: E402  (after the bytecode switch, so no cache lands in the source tree)

LAYOUT_WIDTH, LAYOUT_HEIGHT = 1439, 1022
GRAPH = (68, 208, 1318, 764)
LOGO_PLACE = (72, 38, 300, 50)

FRAME = "#2E313B"
PANEL = "#353C46"
PANEL_EDGE = "#3E4552"
RECESS = "#292C35"
ACCENT = "#3DEAFF"

# The logo is drawn on the dark frame and, as logo.png, on the light about page.
DARK_LOGO = { "mark": ACCENT, "curve": "#F4F6F8", "name": "#F4F6F8", "suffix": ACCENT, "maker": "#9CA3AB" }
LIGHT_LOGO = { "mark": "#02A3DA", "curve": "#353845", "name": "#353845", "suffix": "#02A3DA", "maker": "#8C8C8C" }
LOGO_WIDTH, LOGO_HEIGHT = 241, 46


def svg_document (width, height, view_width, view_height, body):
    return ('<svg xmlns="http://www.w3.org/2000/svg" width="{}" height="{}" viewBox="0 0 {} {}">\n{}\n</svg>\n'
            .format (width, height, view_width, view_height, body))


def logo_group (colours, x, y, scale, centred):
    """The mark and word mark in a 241 x 46 box at (x, y), centred in it or from its left edge."""
    name_cap, name_weight = 20.0, 0.15
    maker_cap, maker_weight = 6.4, 0.13
    text_x, name_y, maker_y = 57.0, 6.0, 33.6

    name_width = lettering.measure ("ZELVAR", name_weight, 0.10) * name_cap
    suffix_x = text_x + name_width + 0.42 * name_cap
    suffix_width = lettering.measure ("EQ", name_weight, 0.10) * name_cap
    line_width = suffix_x + suffix_width - text_x

    # The maker's name is spaced out to the width of the word mark above it.
    maker = "ORVANE AUDIO"
    tight = lettering.measure (maker, maker_weight, 0.0)
    gaps = len (maker) - 1 - maker.count (" ")
    tracking = max (0.0, (line_width / maker_cap - tight) / gaps)

    if centred:
        x += (LOGO_WIDTH - (suffix_x + suffix_width)) / 2.0 * scale

    parts = [
        '<g transform="translate({:.3f} {:.3f}) scale({:.4f})">'.format (x, y, scale),
        '<circle cx="23" cy="23" r="20.6" fill="none" stroke="{}" stroke-width="3"/>'.format (colours["mark"]),
        '<path d="M10.5 16.2H15.2C20.6 16.2 25.4 29.8 30.8 29.8H35.5" fill="none" stroke="{}" stroke-width="3" '
        'stroke-linecap="round" stroke-linejoin="round"/>'.format (colours["curve"]),
        '<circle cx="23" cy="23" r="3.6" fill="{}"/>'.format (colours["mark"]),
        '<path d="{}" fill="{}"/>'.format (lettering.text_path ("ZELVAR", text_x, name_y, name_cap, name_weight, 0.10),
                                          colours["name"]),
        '<path d="{}" fill="{}"/>'.format (lettering.text_path ("EQ", suffix_x, name_y, name_cap, name_weight, 0.10),
                                          colours["suffix"]),
        '<path d="{}" fill="{}"/>'.format (lettering.text_path (maker, text_x, maker_y, maker_cap, maker_weight, tracking),
                                          colours["maker"]),
        '</g>',
    ]
    return "\n".join (parts)


def logo_svg():
    return svg_document (LOGO_WIDTH * 2, LOGO_HEIGHT * 2, LOGO_WIDTH, LOGO_HEIGHT, logo_group (LIGHT_LOGO, 0, 0, 1.0, True))


def limiter_svg (on):
    """A 31 x 59 housing (drawn at twice that) with a socket for the lamp above a slide switch."""
    track = ACCENT if on else "#23262E"
    track_edge = ACCENT if on else "#4A505C"
    knob = "#F4F6F8" if on else "#8A909B"
    knob_y = 75.0 if on else 99.0
    body = "\n".join ([
        '<rect x="1" y="1" width="60" height="116" rx="12" fill="{}" stroke="{}" stroke-width="2"/>'.format (PANEL, PANEL_EDGE),
        '<circle cx="31" cy="36" r="22.5" fill="#23262E"/>',
        '<circle cx="31" cy="36" r="22.5" fill="none" stroke="#4A505C" stroke-width="1.5"/>',
        '<rect x="21" y="65" width="20" height="44" rx="10" fill="{}" stroke="{}" stroke-width="1.5"/>'.format (track, track_edge),
        '<circle cx="31" cy="{:.1f}" r="7.2" fill="{}"/>'.format (knob_y, knob),
    ])
    return svg_document (62, 118, 62, 118, body)


def rounded (x, y, w, h, r, fill, stroke = None, stroke_width = 1.0):
    outline = ' stroke="{}" stroke-width="{}"'.format (stroke, stroke_width) if stroke else ""
    inset = stroke_width / 2.0 if stroke else 0.0
    return '<rect x="{:g}" y="{:g}" width="{:g}" height="{:g}" rx="{:g}" fill="{}"{}/>'.format (
        x + inset, y + inset, w - 2 * inset, h - 2 * inset, r, fill, outline)


def frame_svg():
    """The editor's frame at twice the layout size, open over the graph."""
    gx, gy, gw, gh = GRAPH
    soft_inset = 2.0
    lx, ly, lw, lh = LOGO_PLACE
    logo_scale = 46.0 / LOGO_HEIGHT

    body = "\n".join ([
        '<defs>',
        '<filter id="soft" x="-2%" y="-2%" width="104%" height="104%"><feGaussianBlur stdDeviation="0.8"/></filter>',
        '<mask id="window" maskUnits="userSpaceOnUse" x="0" y="0" width="{}" height="{}">'.format (LAYOUT_WIDTH, LAYOUT_HEIGHT),
        '<rect width="{}" height="{}" fill="#FFFFFF"/>'.format (LAYOUT_WIDTH, LAYOUT_HEIGHT),
        '<rect x="{:g}" y="{:g}" width="{:g}" height="{:g}" rx="7" fill="#000000" filter="url(#soft)"/>'.format (
            gx + soft_inset, gy + soft_inset, gw - 2 * soft_inset, gh - 2 * soft_inset),
        '</mask>',
        '</defs>',
        '<g mask="url(#window)">',
        '<rect width="{}" height="{}" fill="{}"/>'.format (LAYOUT_WIDTH, LAYOUT_HEIGHT, FRAME),
        rounded (0, 0, LAYOUT_WIDTH, LAYOUT_HEIGHT, 12, "none", "#383C47", 1.0),
        # Panels in the controls' own background colour, so the square corners of the buttons
        # vanish into them: the top-right buttons, the row of global controls, and the deck that
        # holds the notes strip and the graph.
        rounded (1128, 34, 248, 53, 9, PANEL, PANEL_EDGE),
        rounded (65, 101, 1311, 61, 9, PANEL, PANEL_EDGE),
        rounded (65, 173, 1323, 802, 10, PANEL, PANEL_EDGE),
        # The help line's tray.
        rounded (444, 983, 550, 27, 13.5, RECESS),
        '<path d="M457.5 1009.5H980.5" stroke="#343843" stroke-width="1"/>',
        logo_group (DARK_LOGO, lx, ly + (lh - 46.0) / 2.0, logo_scale, False),
        '</g>',
    ])
    return svg_document (LAYOUT_WIDTH * 2, LAYOUT_HEIGHT * 2, LAYOUT_WIDTH, LAYOUT_HEIGHT, body)


def title_svg():
    """155 x 24: a padlock and the lettering, filled in one colour."""
    colour = "#20EEEF"
    cap, weight, tracking = 13.6, 0.19, 0.13
    text = "SCALE LOCK"
    lock_width, gap = 15.0, 8.0
    text_width = lettering.measure (text, weight, tracking) * cap
    left = (155.0 - (lock_width + gap + text_width)) / 2.0
    text_top = (24.0 - cap) / 2.0 + 0.6

    def lock (x):
        body = ("M{a:.2f} 10.2H{b:.2f}A2.6 2.6 0 0 1 {c:.2f} 12.8V20.6A2.6 2.6 0 0 1 {b:.2f} 23.2H{a:.2f}"
                "A2.6 2.6 0 0 1 {d:.2f} 20.6V12.8A2.6 2.6 0 0 1 {a:.2f} 10.2Z").format (
                    a = x + 2.6, b = x + lock_width - 2.6, c = x + lock_width, d = x)
        centre = x + lock_width / 2.0
        keyhole = ("M{l:.2f} 15.6A1.75 1.75 0 1 1 {r:.2f} 15.6L{sr:.2f} 19.6H{sl:.2f}Z").format (
            l = centre - 1.75, r = centre + 1.75, sr = centre + 0.9, sl = centre - 0.9)
        shackle = ("M{ol:.2f} 10.4V6.9A5.4 5.4 0 0 1 {orr:.2f} 6.9V10.4H{ir:.2f}V6.9A3.2 3.2 0 0 0 {il:.2f} 6.9V10.4Z").format (
            ol = centre - 5.4, orr = centre + 5.4, ir = centre + 3.2, il = centre - 3.2)
        return ['<path d="{}{}" fill="{}" fill-rule="evenodd"/>'.format (body, keyhole, colour),
                '<path d="{}" fill="{}"/>'.format (shackle, colour)]

    parts = ['<rect width="155" height="24" fill="none"/>']
    parts += lock (left)
    parts.append ('<path d="{}" fill="{}"/>'.format (
        lettering.text_path (text, left + lock_width + gap, text_top, cap, weight, tracking), colour))
    return svg_document (155, 24, 155, 24, "\n".join ("  " + p for p in parts))


def read_chunks (data):
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError ("not a PNG file")

    position = 8

    while position < len (data):
        length, kind = struct.unpack (">I4s", data[position:position + 8])
        yield kind, data[position + 8:position + 8 + length]
        position += 12 + length


def chunk (kind, payload):
    return struct.pack (">I", len (payload)) + kind + payload + struct.pack (">I", zlib.crc32 (kind + payload) & 0xffffffff)


def paeth (left, up, up_left):
    estimate = left + up - up_left
    to_left, to_up, to_up_left = abs (estimate - left), abs (estimate - up), abs (estimate - up_left)

    if to_left <= to_up and to_left <= to_up_left:
        return left

    return up if to_up <= to_up_left else up_left


def unfiltered (header, filtered):
    """The rows of 8-bit RGBA pixel data with their filters undone, each marked as unfiltered."""
    width, height, bit_depth, colour_type = struct.unpack (">IIBB", header[:10])

    if bit_depth != 8 or colour_type != 6 or header[12] != 0:
        raise ValueError ("not an 8-bit RGBA PNG without interlacing")

    stride, step = width * 4, 4
    above = bytearray (stride)
    rows = []

    for y in range (height):
        start = y * (stride + 1)
        kind, row = filtered[start], bytearray (filtered[start + 1:start + 1 + stride])

        if kind == 1:
            for i in range (step, stride):
                row[i] = (row[i] + row[i - step]) & 0xff
        elif kind == 2:
            row = bytearray ((a + b) & 0xff for a, b in zip (row, above))
        elif kind == 3:
            for i in range (stride):
                row[i] = (row[i] + (((row[i - step] if i >= step else 0) + above[i]) >> 1)) & 0xff
        elif kind == 4:
            for i in range (stride):
                left, up_left = (row[i - step], above[i - step]) if i >= step else (0, 0)
                row[i] = (row[i] + paeth (left, above[i], up_left)) & 0xff
        elif kind != 0:
            raise ValueError ("unknown row filter {}".format (kind))

        rows.append (b"\x00" + bytes (row))
        above = row

    return b"".join (rows)


def lean_png (data):
    """The same image with only IHDR, IDAT and IEND, the pixel data recompressed at level 9.

    The rows are stored unfiltered: libpng undoes a row filter byte by byte, which made decoding
    the frame artwork, which the editor's first frame waits for, a third slower. (The frame's file
    is 2 KB larger for it; the smaller images come out smaller.)"""
    header = None
    pixels = b""

    for kind, payload in read_chunks (data):
        if kind == b"IHDR":
            header = payload
        elif kind == b"IDAT":
            pixels += payload

    compressor = zlib.compressobj (9, zlib.DEFLATED, 15, 9)
    packed = compressor.compress (unfiltered (header, zlib.decompress (pixels))) + compressor.flush()
    return b"\x89PNG\r\n\x1a\n" + chunk (b"IHDR", header) + chunk (b"IDAT", packed) + chunk (b"IEND", b"")


def render (svg_text, width, height, target, scratch):
    source = os.path.join (scratch, os.path.basename (target) + ".svg")
    rendered = os.path.join (scratch, os.path.basename (target))

    with open (source, "w", encoding = "utf-8") as stream:
        stream.write (svg_text)

    subprocess.run (["rsvg-convert", "--width", str (width), "--height", str (height), "--format", "png",
                     "--output", rendered, source], check = True)

    with open (rendered, "rb") as stream:
        data = lean_png (stream.read())

    with open (target, "wb") as stream:
        stream.write (data)

    print ("{}: {} x {}, {} bytes".format (os.path.basename (target), width, height, len (data)))


def main (arguments):
    if len (arguments) != 2:
        print (__doc__.strip())
        return 2

    assets = arguments[1]
    images = os.path.join (assets, "images")
    icons = os.path.join (assets, "icons")
    os.makedirs (images, exist_ok = True)

    with open (os.path.join (icons, "scale_lock_title.svg"), "w", encoding = "utf-8") as stream:
        stream.write (title_svg())

    with tempfile.TemporaryDirectory (prefix = "zelvar-artwork-") as scratch:
        render (limiter_svg (True), 62, 118, os.path.join (images, "limiter_on.png"), scratch)
        render (limiter_svg (False), 62, 118, os.path.join (images, "limiter_off.png"), scratch)
        render (logo_svg(), LOGO_WIDTH * 2, LOGO_HEIGHT * 2, os.path.join (images, "logo.png"), scratch)
        render (frame_svg(), LAYOUT_WIDTH * 2, LAYOUT_HEIGHT * 2, os.path.join (images, "frame.png"), scratch)

    return 0


if __name__ == "__main__":
    sys.exit (main (sys.argv))
