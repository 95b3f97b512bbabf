#!/usr/bin/env python3
"""Draws the tray program's icons and About picture at build time.

Usage: gen_images.py OUTDIR NAME...

Writes each named image (see PICTURES) into OUTDIR; an unknown name is an
error, so the build's list of outputs and this script cannot drift apart. Each
icon carries an image for every size it is asked for (ICON_SIZES: the small or
the large icon size at 100 to 300 % scaling), each drawn for its own size rather
than scaled from another, 32 bits per pixel with an AND mask. The tray pictures come in
three sets: classic, for a light taskbar and for a dark one. The About picture
is a 443x277 PNG of 24 bits per pixel, with copies for 150 and 200 %. Every
image is stored as PNG.
Only the standard library is used, so the build needs nothing beyond python3.

Shapes are signed distance functions in picture units (negative inside); a
pixel's coverage is taken from the distance at its centre, which gives
one-pixel anti-aliasing without supersampling.
"""

import math
import os
import struct
import sys
import zlib

# ---------------------------------------------------------------- shapes


def circle(cx, cy, r):
    return lambda x, y: math.hypot(x - cx, y - cy) - r


def box(x0, y0, x1, y1, r=0.0):
    """Rectangle with optional rounded corners of radius r."""
    cx, cy = (x0 + x1) / 2, (y0 + y1) / 2
    hx, hy = (x1 - x0) / 2 - r, (y1 - y0) / 2 - r

    def sdf(x, y):
        qx, qy = abs(x - cx) - hx, abs(y - cy) - hy
        outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
        return outside + min(max(qx, qy), 0.0) - r

    return sdf


def stroke(points, half_width):
    """A polyline with round joins and caps."""
    segs = list(zip(points, points[1:]))

    def sdf(x, y):
        best = float("inf")
        for (ax, ay), (bx, by) in segs:
            dx, dy = bx - ax, by - ay
            t = ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)
            t = min(max(t, 0.0), 1.0)
            best = min(best, math.hypot(x - ax - t * dx, y - ay - t * dy))
        return best - half_width

    return sdf


def below(y0):
    return lambda x, y: y0 - y


def above(y0):
    return lambda x, y: y - y0


def union(*shapes):
    return lambda x, y: min(s(x, y) for s in shapes)


def intersect(*shapes):
    return lambda x, y: max(s(x, y) for s in shapes)


def shrink(shape, amount):
    return lambda x, y: shape(x, y) + amount


def shield(x0, y0, x1, y1):
    """Flat top with rounded corners, sides curving to a point at the bottom.

    Built as one intersection, with no cut inside the outline, so that an
    inset copy (shrink) keeps a rim of even width all round."""
    w, h = x1 - x0, y1 - y0
    shoulder = y0 + 0.40 * h
    # Two circles through the shoulders meet in a point on the centre line.
    r = 0.95 * w
    lens = intersect(circle(x1 - r, shoulder, r), circle(x0 + r, shoulder, r))
    tip_drop = math.sqrt(r * r - (r - w / 2) ** 2)
    scale = (y1 - shoulder) / tip_drop

    def sides(x, y):
        # Above the shoulder a straight band of the shoulder's width; below,
        # the lens stretched vertically so that its tip lands on y1.
        return lens(x, shoulder + max(y - shoulder, 0.0) / scale)

    return intersect(sides, box(x0, y0, x1, y1, 0.08 * w))


def cloud(cx, cy, w):
    """A cloud of three puffs on a flat base, w wide."""
    u = w / 10
    return union(
        circle(cx - 2.6 * u, cy + 0.6 * u, 2.0 * u),
        circle(cx + 0.2 * u, cy - 0.8 * u, 3.0 * u),
        circle(cx + 2.9 * u, cy + 0.9 * u, 1.9 * u),
        box(cx - 4.6 * u, cy + 0.4 * u, cx + 4.8 * u, cy + 2.8 * u, 1.2 * u),
    )


def rgb(hexcode, alpha=255):
    v = int(hexcode.lstrip("#"), 16)
    return (v >> 16 & 255, v >> 8 & 255, v & 255, alpha)


# ---------------------------------------------------------------- raster


def render(width, height, scale, layers):
    """Paints layers back to front; returns rows of straight-alpha RGBA tuples.

    A layer is (shape, colour): shape is a distance function in picture units
    (pixel coordinates divided by scale) and colour an RGBA tuple or a function
    of the picture coordinates giving one.
    """
    rows = []
    for py in range(height):
        row = []
        y = (py + 0.5) / scale
        for px in range(width):
            x = (px + 0.5) / scale
            r = g = b = a = 0.0  # premultiplied, 0..1
            for shape, colour in layers:
                cov = min(max(0.5 - shape(x, y) * scale, 0.0), 1.0)
                if cov <= 0.0:
                    continue
                c = colour(x, y) if callable(colour) else colour
                sa = cov * c[3] / 255
                r = c[0] / 255 * sa + r * (1 - sa)
                g = c[1] / 255 * sa + g * (1 - sa)
                b = c[2] / 255 * sa + b * (1 - sa)
                a = sa + a * (1 - sa)
            if a > 0:
                row.append((round(r / a * 255), round(g / a * 255), round(b / a * 255), round(a * 255)))
            else:
                row.append((0, 0, 0, 0))
        rows.append(row)
    return rows


# ---------------------------------------------------------------- file formats


def png_file(rows, alpha):
    """PNG, 8 bits a channel, RGBA or RGB; each row with the filter that
    leaves the smallest sum of magnitudes (the usual heuristic)."""
    height, width = len(rows), len(rows[0])
    channels = 4 if alpha else 3
    raw = bytearray()
    prev = bytes(width * channels)
    for row in rows:
        line = bytearray()
        for px in row:
            line += bytes(px[:channels])
        line = bytes(line)
        candidates = []
        for ftype in range(5):
            out = bytearray(len(line))
            for i, x in enumerate(line):
                a = line[i - channels] if i >= channels else 0
                b = prev[i]
                c = prev[i - channels] if i >= channels else 0
                if ftype == 0:
                    pred = 0
                elif ftype == 1:
                    pred = a
                elif ftype == 2:
                    pred = b
                elif ftype == 3:
                    pred = (a + b) // 2
                else:
                    p = a + b - c
                    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                    pred = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
                out[i] = (x - pred) & 255
            cost = sum(v if v < 128 else 256 - v for v in out)
            candidates.append((cost, ftype, out))
        _, ftype, out = min(candidates, key=lambda t: t[:2])
        raw += bytes((ftype,)) + out
        prev = line

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6 if alpha else 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(raw), 9))
            + chunk(b"IEND", b""))


def ico_image(rows):
    """One icon image, stored as a PNG: every system the program runs on
    (Vista and later) reads PNG images in icons at any size, and a flat
    picture takes a fraction of the bitmap's bytes."""
    return png_file(rows, alpha=True)


def ico_file(images):
    """ICONDIR, one ICONDIRENTRY per image, then the images."""
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    blobs = []
    for size, rows in images:
        blob = ico_image(rows)
        # A width or height of 256 would be written as 0; ours are far smaller.
        out += struct.pack("<BBBBHHII", size, size, 0, 0, 1, 32, len(blob), offset)
        offset += len(blob)
        blobs.append(blob)
    return out + b"".join(blobs)


# ---------------------------------------------------------------- pictures
# Icons are drawn in a unit square; each picture is a list of layers.

WHITE = rgb("#FFFFFF")


def status_disc(fill, rim, mark, cs, size, taskbar="classic"):
    """Tray picture: a coloured disc with a white mark, and the server badge
    when the client runs on a server. The disc moves up and left for the badge
    so that the mark stays readable at 16 pixels.

    On a light taskbar the rim is darker and wider, on a dark one the disc
    sits in a light halo, so its edge stands out from either."""
    if cs:
        cx, cy, r = 0.41, 0.41, 0.40
    else:
        cx, cy, r = 0.5, 0.5, 0.47
    # At least one whole pixel of rim, whatever the size.
    rim_width = max(0.075, 1.0 / size)
    layers = []
    if taskbar == "dark":
        halo = max(0.06, 1.0 / size)
        layers.append((circle(cx, cy, r), rgb("#F5F5F5")))
        r -= halo
    elif taskbar == "light":
        rim_width = max(0.11, 1.5 / size)
    layers += [(circle(cx, cy, r), rim), (circle(cx, cy, r - rim_width), fill)]
    k = r / 0.47
    if mark == "check":
        pts = [(-0.24, 0.02), (-0.08, 0.18), (0.24, -0.17)]
        layers.append((stroke([(cx + k * px, cy + k * py) for px, py in pts], max(0.075 * k, 0.8 / size)), WHITE))
    else:
        layers.append((box(cx - 0.25 * k, cy - max(0.075 * k, 0.8 / size), cx + 0.25 * k,
                           cy + max(0.075 * k, 0.8 / size), 0.02), WHITE))
    if cs:
        layers += server_badge(size, "#37474F" if taskbar == "light" else "#ECEFF1")
    return layers


def server_badge(size, edge="#ECEFF1"):
    """A small dark server box with two drive slots in the lower right corner,
    edged so it stands out on the disc and on the taskbar. Every edge falls on
    the pixel grid of the size being drawn, so the slots stay crisp at each."""
    u = max(1, size // 16) / size  # one grid line: a whole number of pixels
    x0 = 1 - 9 * u  # nine grid lines wide, in the corner
    return [
        (box(x0, x0, 1, 1), rgb(edge)),
        (box(x0 + u, x0 + u, 1 - u, 1 - u), rgb("#263238")),
        (box(x0 + 2 * u, x0 + 2 * u, 1 - 2 * u, x0 + 3 * u), rgb("#B0BEC5")),
        (box(x0 + 2 * u, x0 + 4 * u, 1 - 2 * u, x0 + 5 * u), rgb("#B0BEC5")),
        (box(x0 + 5 * u, x0 + 6 * u, 1 - 2 * u, x0 + 7 * u), rgb("#69F0AE")),
    ]


def window_shield(fill, rim, size, cs=False):
    outline = shield(0.14, 0.06, 0.86, 0.96)
    layers = [
        (outline, rim),
        (shrink(outline, max(0.07, 1.0 / size)), fill),
        (cloud(0.5, 0.40, 0.48), WHITE),
    ]
    if cs:
        layers += server_badge(size)
    return layers


def main_icon():
    outline = shield(0.10, 0.04, 0.90, 0.98)

    def pale(x, y):
        t = min(max(y, 0.0), 1.0)
        return (int(255 - 70 * t), int(255 - 40 * t), 255, 255)

    return [
        (outline, rgb("#0B2545")),
        (shrink(outline, 0.07), pale),
        (cloud(0.5, 0.42, 0.56), rgb("#1E5AA8")),
    ]


def frame_icon():
    return [
        (box(0.06, 0.06, 0.94, 0.94, 0.18), rgb("#0E6E6E")),
        (box(0.14, 0.14, 0.86, 0.86, 0.12), rgb("#17A2A2")),
        (cloud(0.5, 0.44, 0.62), WHITE),
    ]


def unused_square():
    return [(box(0.1, 0.1, 0.9, 0.9, 0.2), rgb("#E67E22")), (circle(0.5, 0.5, 0.18), WHITE)]


def unused_diamond():
    return [(lambda x, y: (abs(x - 0.5) + abs(y - 0.5) - 0.44) / math.sqrt(2), rgb("#7B1FA2"))]


def unused_triangle():
    def tri(x, y):
        # Upward triangle as three half-planes.
        n = math.hypot(0.8, 0.4)
        left = ((0.5 - x) * 0.8 - (y - 0.1) * 0.4) / n
        right = ((x - 0.5) * 0.8 - (y - 0.1) * 0.4) / n
        return max(left, right, y - 0.9)

    return [(tri, rgb("#5D4037")), (shrink(tri, 0.07), rgb("#FBC02D"))]


def unused_ring():
    return [(lambda x, y: abs(math.hypot(x - 0.5, y - 0.5) - 0.34) - 0.1, rgb("#0097A7"))]


# The About picture, in pixels.
ABOUT_W, ABOUT_H = 443, 277

# 5x7 block letters for the product name.
GLYPHS = {
    "C": [".###.", "#...#", "#....", "#....", "#....", "#...#", ".###."],
    "O": [".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."],
    "R": ["####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"],
    "I": [".###.", "..#..", "..#..", "..#..", "..#..", "..#..", ".###."],
    "M": ["#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"],
}


def block_text(text, left, top, cell):
    """Block letters as a distance function: boxes on whole pixels, so the
    letters come out crisp."""
    lit = set()
    for i, ch in enumerate(text):
        for row, line in enumerate(GLYPHS[ch]):
            for col, mark in enumerate(line):
                if mark == "#":
                    lit.add((i * 6 + col, row))
    right, bottom = left + (len(text) * 6 - 1) * cell, top + 7 * cell

    def sdf(x, y):
        if not (left <= x < right and top <= y < bottom):
            return 1.0
        return -1.0 if (int((x - left) // cell), int((y - top) // cell)) in lit else 1.0

    return sdf


def about_picture():
    def sky(x, y):
        t = y / ABOUT_H
        s = max(0.0, 1 - math.hypot(x - 330, y - 60) / 260)  # soft light behind the cloud
        return (
            int(11 + 20 * t + 40 * s),
            int(37 + 50 * t + 60 * s),
            int(69 + 60 * t + 70 * s),
            255,
        )

    everything = lambda x, y: -1.0
    outline = shield(48, 44, 172, 236)

    def shield_fill(x, y):
        t = (y - 44) / 192
        return (int(46 + 20 * (1 - t)), int(120 + 50 * (1 - t)), int(206 + 30 * (1 - t)), 255)

    return [
        (everything, sky),
        (box(0, 250, ABOUT_W, ABOUT_H), rgb("#0B2545")),
        (box(0, 248, ABOUT_W, 250), rgb("#4FC3F7")),
        (outline, rgb("#E3F2FD")),
        (shrink(outline, 7), shield_fill),
        (cloud(110, 122, 84), WHITE),
        (cloud(318, 104, 170), rgb("#FFFFFF", 235)),
        # An upward arrow into the cloud: a backup on its way.
        (stroke([(318, 142), (318, 86)], 6), rgb("#1E88E5")),
        (stroke([(296, 106), (318, 84), (340, 106)], 6), rgb("#1E88E5")),
        (block_text("CORRIMOOR", 210, 188, 4), WHITE),
    ]


GREEN, GREEN_RIM = rgb("#2EA043"), rgb("#145A24")
RED, RED_RIM = rgb("#D32F2F"), rgb("#7F1515")

# Each icon is a function of the size it is drawn at.
ICONS = {
    "mainicon.ico": lambda size: main_icon(),
    "frame.ico": lambda size: frame_icon(),
    "unused_129.ico": lambda size: unused_square(),
    "window.ico": lambda size: window_shield(rgb("#1E5AA8"), rgb("#0B2545"), size),
    "unused_133.ico": lambda size: unused_diamond(),
    "unused_134.ico": lambda size: unused_triangle(),
    "window_cs.ico": lambda size: window_shield(rgb("#1E5AA8"), rgb("#0B2545"), size, cs=True),
    "unused_146.ico": lambda size: unused_ring(),
}

# The four tray pictures, for the classic, a light and a dark taskbar:
# tray_running.ico, tray_running_light.ico, tray_running_dark.ico, ...
for _name, _fill, _rim, _mark, _cs in [
    ("tray_running", GREEN, GREEN_RIM, "check", False),
    ("tray_stopped", RED, RED_RIM, "bar", False),
    ("tray_cs_running", GREEN, GREEN_RIM, "check", True),
    ("tray_cs_stopped", RED, RED_RIM, "bar", True),
]:
    for _taskbar, _suffix in [("classic", ""), ("light", "_light"), ("dark", "_dark")]:
        ICONS[_name + _suffix + ".ico"] = (
            lambda f, r, m, c, t: lambda size: status_disc(f, r, m, c, size, t)
        )(_fill, _rim, _mark, _cs, _taskbar)

# The sizes each icon is asked for, every one drawn for itself. The program
# asks for the small-icon size (tray pictures) or the large-icon size (window
# and title icon, the frame's class icon) of the screen's density, at 100, 125,
# 150, 175, 200, 225, 250 and 300 %; the file icon at the sizes Explorer shows.
SMALL_SIZES = (16, 20, 24, 28, 32, 36, 40, 48)
LARGE_SIZES = (32, 40, 48, 56, 64, 72, 80, 96)
FILE_ICON_SIZES = (16, 20, 24, 32, 40, 48)
# Kept for their IDs only; nothing of the program loads them.
CLASSIC_SIZES = (16, 32)

ICON_SIZES = {
    "mainicon.ico": FILE_ICON_SIZES,
    "frame.ico": LARGE_SIZES,
    "window.ico": LARGE_SIZES,
    "window_cs.ico": LARGE_SIZES,
    "unused_129.ico": CLASSIC_SIZES,
    "unused_133.ico": CLASSIC_SIZES,
    "unused_134.ico": CLASSIC_SIZES,
    "unused_146.ico": CLASSIC_SIZES,
}
for _name in ICONS:
    ICON_SIZES.setdefault(_name, SMALL_SIZES)  # the tray pictures


def icon_image(name, size):
    """One picture of one icon at one size: rows of RGBA."""
    return render(size, size, size, ICONS[name](size))


def icon(name):
    return lambda: ico_file([(size, icon_image(name, size)) for size in ICON_SIZES[name]])


# Every file this script can write, by name.
PICTURES = {name: icon(name) for name in ICONS}
# Stored as PNG (lossless: decoded, every pixel is the one drawn), a tenth of
# the bytes of the bitmap.
PICTURES["about.png"] = lambda: png_file(render(ABOUT_W, ABOUT_H, 1, about_picture()), alpha=False)
# The same picture drawn for 150 and 200 % scaling, which the About box shows
# when the screen is that dense.
PICTURES["about_150.png"] = lambda: png_file(render(665, 416, 1.5, about_picture()), alpha=False)
PICTURES["about_200.png"] = lambda: png_file(render(886, 554, 2, about_picture()), alpha=False)


def main(argv):
    if len(argv) < 3:
        sys.stderr.write("usage: gen_images.py OUTDIR NAME...\n")
        return 2
    outdir, names = argv[1], argv[2:]
    unknown = [n for n in names if n not in PICTURES]
    if unknown:
        sys.stderr.write("gen_images.py: no picture named %s\n" % ", ".join(unknown))
        return 2
    os.makedirs(outdir, exist_ok=True)
    for name in names:
        data = PICTURES[name]()
        # Write beside the target and rename, so an interrupted build never
        # leaves a half-written image that looks up to date.
        path = os.path.join(outdir, name)
        with open(path + ".tmp", "wb") as f:
            f.write(data)
        os.replace(path + ".tmp", path)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
