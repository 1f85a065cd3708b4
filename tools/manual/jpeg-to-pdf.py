#!/usr/bin/env python3
"""Puts one baseline or progressive JPEG on a PDF page of exactly its size at 150 dpi.

groff's PDF output places PDF pages only, and this machine has no PDF writer that takes a JPEG
(ImageMagick's policy refuses PDF): the page is five objects around the JPEG's own bytes.

Usage: jpeg-to-pdf.py PICTURE.jpg PAGE.pdf
"""

import struct
import sys

DOTS_PER_INCH = 150


def jpeg_geometry(data):
    """Width, height and number of colour components from the JPEG's frame header."""
    if data[:2] != b"\xff\xd8":
        raise ValueError("not a JPEG file")
    offset = 2
    while offset + 4 <= len(data):
        if data[offset] != 0xFF:
            raise ValueError("damaged JPEG marker")
        marker = data[offset + 1]
        length = struct.unpack(">H", data[offset + 2:offset + 4])[0]
        if marker in (0xC0, 0xC1, 0xC2):
            height, width = struct.unpack(">HH", data[offset + 5:offset + 9])
            return width, height, data[offset + 9]
        offset += 2 + length
    raise ValueError("no frame header in the JPEG file")


def pdf_page(data):
    width, height, components = jpeg_geometry(data)
    page_width, page_height = width * 72 / DOTS_PER_INCH, height * 72 / DOTS_PER_INCH
    colour_space = "DeviceRGB" if components == 3 else "DeviceGray"
    drawing = f"q {page_width:.2f} 0 0 {page_height:.2f} 0 0 cm /Picture Do Q".encode()
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        f"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 {page_width:.2f} {page_height:.2f}] "
        f"/Resources << /XObject << /Picture 4 0 R >> >> /Contents 5 0 R >>".encode(),
        f"<< /Type /XObject /Subtype /Image /Width {width} /Height {height} /ColorSpace /{colour_space} "
        f"/BitsPerComponent 8 /Filter /DCTDecode /Length {len(data)} >>\nstream\n".encode() + data + b"\nendstream",
        f"<< /Length {len(drawing)} >>\nstream\n".encode() + drawing + b"\nendstream",
    ]
    pdf = bytearray(b"%PDF-1.4\n")
    offsets = []
    for number, body in enumerate(objects, 1):
        offsets.append(len(pdf))
        pdf += f"{number} 0 obj\n".encode() + body + b"\nendobj\n"
    table = len(pdf)
    pdf += f"xref\n0 {len(objects) + 1}\n0000000000 65535 f \n".encode()
    for offset in offsets:
        pdf += f"{offset:010d} 00000 n \n".encode()
    pdf += f"trailer\n<< /Size {len(objects) + 1} /Root 1 0 R >>\nstartxref\n{table}\n%%EOF\n".encode()
    return bytes(pdf)


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    with open(sys.argv[1], "rb") as picture:
        page = pdf_page(picture.read())
    with open(sys.argv[2], "wb") as output:
        output.write(page)
    return 0


if __name__ == "__main__":
    sys.exit(main())
