#!/usr/bin/env python3
"""Draws the program's pictures: the title picture, the program icon and the
16 x 16 pencil of the topic trees.

The SVG sources are written with the standard library only; turning them into
PNG and JPEG needs the Debian packages librsvg2-bin (rsvg-convert) and
imagemagick (convert). The pencil is rasterised here, pixel by pixel, so that
it stays sharp at 16 x 16. The build does not run this script: its output is
committed under assets/images/.

    python3 scripts/art/make_art.py [ASSETS_DIR]
"""
import math
import os
import struct
import subprocess
import sys
import tempfile
import zlib

BLUE_DARK = "#0d3b7a"
BLUE = "#1a5fb4"
BLUE_LIGHT = "#3d85d8"
GOLD = "#e8b923"
GOLD_LIGHT = "#f6d365"
GOLD_DARK = "#a67c00"
CREAM = "#fff8e6"

TITLE_W, TITLE_H = 800, 733
FONT = "DejaVu Serif"


def fmt(v):
    return f"{v:.2f}".rstrip("0").rstrip(".")


# ---------------------------------------------------------------- ornament

def horn_points(side, steps=60):
    """One ram's horn in unit coordinates: it leaves the stem top (0, -1),
    rises outwards and curls down into a spiral. side is +1 (right) or -1."""
    cx, cy = 0.55, -1.25
    x0, y0 = 0.0 - cx, -1.0 - cy
    r0 = math.hypot(x0, y0)
    t0 = math.atan2(y0, x0)
    sweep = 1.75 * math.pi
    k = math.log(4.5) / sweep  # the curl ends at r0 / 4.5
    pts = []
    for i in range(steps + 1):
        t = t0 + sweep * i / steps
        r = r0 * math.exp(-k * (t - t0))
        pts.append((side * (cx + r * math.cos(t)), cy + r * math.sin(t)))
    return pts


def horn_pair_path(stem=0.55):
    """Stem from (0, stem - 1) up to (0, -1), then two horns: the qoshqar
    muiz (ram's horn) motif, about 2.1 wide and 1.9 high."""
    parts = [f"M0,{fmt(stem - 1)} L0,-1"]
    for side in (1, -1):
        pts = horn_points(side)
        parts.append("M" + " L".join(f"{fmt(x)},{fmt(y)}" for x, y in pts))
    return " ".join(parts)


HORN = horn_pair_path()


def motif(x, y, scale, rot=0, color=GOLD, width=0.16, shadow=None):
    """A horn pair placed at (x, y) with its base at the given point."""
    g = [f'<g transform="translate({fmt(x)},{fmt(y)}) rotate({fmt(rot)}) '
         f'scale({fmt(scale)})" fill="none" stroke-linecap="round" '
         f'stroke-linejoin="round">']
    if shadow:
        g.append(f'<path d="{HORN}" stroke="{shadow}" '
                 f'stroke-width="{fmt(width * 1.9)}"/>')
    g.append(f'<path d="{HORN}" stroke="{color}" stroke-width="{fmt(width)}"/>')
    g.append("</g>")
    return "".join(g)


def rosette(x, y, scale, color=GOLD, shadow=None, width=0.16, n=4, rot=0):
    """Horn pairs turned around a centre: the four-eared rosette."""
    out = []
    for i in range(n):
        out.append(motif(x, y, scale, rot + i * 360 / n, color, width, shadow))
    out.append(f'<circle cx="{fmt(x)}" cy="{fmt(y)}" r="{fmt(scale * 0.22)}" '
               f'fill="{color}"/>')
    return "".join(out)


def band(x0, y0, length, scale, horizontal=True, color=GOLD, shadow=None):
    """A run of horn pairs, upright and inverted in turn, along a line."""
    step = scale * 2.3
    count = max(1, int(length // step))
    pad = (length - count * step) / 2 + step / 2
    out = []
    for i in range(count):
        pos = pad + i * step
        up = i % 2 == 0
        off = scale * 0.95 * (1 if up else -1)
        if horizontal:
            out.append(motif(x0 + pos, y0 + off, scale, 0 if up else 180,
                             color, shadow=shadow))
        else:
            out.append(motif(x0 + off, y0 + pos, scale, 270 if up else 90,
                             color, shadow=shadow))
    return "".join(out)


# ---------------------------------------------------------------- title

def title_svg():
    w, h = TITLE_W, TITLE_H
    s = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{w}" height="{h}" '
         f'viewBox="0 0 {w} {h}">']
    s.append(
        '<defs>'
        f'<linearGradient id="bg" x1="0" y1="0" x2="0" y2="1">'
        f'<stop offset="0" stop-color="{BLUE}"/>'
        f'<stop offset="1" stop-color="{BLUE_DARK}"/></linearGradient>'
        f'<radialGradient id="paper" cx="0.5" cy="0.45" r="0.7">'
        f'<stop offset="0" stop-color="#ffffff"/>'
        f'<stop offset="1" stop-color="{CREAM}"/></radialGradient>'
        '</defs>')
    s.append(f'<rect width="{w}" height="{h}" fill="url(#bg)"/>')

    # outer gold frame and the ornament band inside it
    s.append(f'<rect x="10" y="10" width="{w - 20}" height="{h - 20}" '
             f'fill="none" stroke="{GOLD}" stroke-width="3"/>')
    s.append(f'<rect x="17" y="17" width="{w - 34}" height="{h - 34}" '
             f'fill="none" stroke="{GOLD}" stroke-width="1"/>')
    band_mid, corner = 46, 92
    sc = 13
    s.append(band(corner, band_mid, w - 2 * corner, sc, True, GOLD, BLUE_DARK))
    s.append(band(corner, h - band_mid, w - 2 * corner, sc, True, GOLD, BLUE_DARK))
    s.append(band(band_mid, corner, h - 2 * corner, sc, False, GOLD, BLUE_DARK))
    s.append(band(w - band_mid, corner, h - 2 * corner, sc, False, GOLD, BLUE_DARK))
    for cx, cy in ((band_mid, band_mid), (w - band_mid, band_mid),
                   (band_mid, h - band_mid), (w - band_mid, h - band_mid)):
        s.append(f'<rect x="{cx - 30}" y="{cy - 30}" width="60" height="60" '
                 f'rx="6" fill="{BLUE_DARK}" stroke="{GOLD}" stroke-width="2"/>')
        s.append(rosette(cx, cy, 12, GOLD, rot=45))

    # the paper panel with its frame
    px, py = 78, 78
    pw, ph = w - 2 * px, h - 2 * py
    s.append(f'<rect x="{px}" y="{py}" width="{pw}" height="{ph}" rx="14" '
             f'fill="url(#paper)" stroke="{GOLD}" stroke-width="4"/>')
    s.append(f'<rect x="{px + 9}" y="{py + 9}" width="{pw - 18}" '
             f'height="{ph - 18}" rx="9" fill="none" stroke="{BLUE}" '
             f'stroke-width="1.5"/>')

    # central rosette: blue horns with a gold ring
    mx, my = w / 2, 235
    s.append(f'<circle cx="{mx}" cy="{my}" r="112" fill="none" '
             f'stroke="{GOLD}" stroke-width="3"/>')
    s.append(f'<circle cx="{mx}" cy="{my}" r="104" fill="none" '
             f'stroke="{BLUE}" stroke-width="1.2"/>')
    s.append(rosette(mx, my, 44, BLUE, shadow=GOLD_LIGHT, width=0.12, n=4))
    s.append(rosette(mx, my, 20, GOLD_DARK, width=0.14, n=4, rot=45))
    for i in range(16):
        a = math.radians(i * 22.5)
        s.append(f'<circle cx="{fmt(mx + 118 * math.cos(a))}" '
                 f'cy="{fmt(my + 118 * math.sin(a))}" r="3.2" fill="{GOLD}"/>')

    # caption
    def text(y, size, content, color=BLUE_DARK, weight="bold", style="normal"):
        s.append(f'<text x="{w / 2}" y="{y}" text-anchor="middle" '
                 f'font-family="{FONT}" font-size="{size}" font-weight="{weight}" '
                 f'font-style="{style}" fill="{color}">{content}</text>')

    text(430, 40, "Практические материалы")
    text(478, 40, "по казахскому языку")
    s.append(band(190, 516, w - 380, 9, True, GOLD_DARK))
    text(578, 26, "Қазақ тілі", BLUE, "bold")
    text(614, 19, "Әә · Ғғ · Ққ · Ңң · Өө · Ұұ · Үү · Һһ · Іі", GOLD_DARK,
         "normal")
    s.append("</svg>")
    return "\n".join(s)


# ---------------------------------------------------------------- icon

def icon_svg():
    n = 256
    s = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{n}" height="{n}" '
         f'viewBox="0 0 {n} {n}">']
    s.append(
        '<defs><linearGradient id="g" x1="0" y1="0" x2="0" y2="1">'
        f'<stop offset="0" stop-color="{BLUE_LIGHT}"/>'
        f'<stop offset="1" stop-color="{BLUE_DARK}"/></linearGradient></defs>')
    s.append(f'<rect x="8" y="8" width="240" height="240" rx="44" '
             f'fill="url(#g)" stroke="{GOLD}" stroke-width="6"/>')
    s.append(f'<rect x="22" y="22" width="212" height="212" rx="32" '
             f'fill="none" stroke="{GOLD_LIGHT}" stroke-width="2"/>')
    for x, y, r in ((52, 52, 135), (204, 52, 225), (52, 204, 45),
                    (204, 204, 315)):
        s.append(motif(x, y, 16, r, GOLD, width=0.2))
    s.append(f'<text x="122" y="166" text-anchor="middle" font-family="{FONT}" '
             f'font-size="132" font-weight="bold" fill="#ffffff" '
             f'stroke="{BLUE_DARK}" stroke-width="3">Қ</text>')
    s.append(motif(128, 230, 13, 0, GOLD, width=0.22))
    s.append("</svg>")
    return "\n".join(s)


# ---------------------------------------------------------------- pencil

def pencil_pixels(size=16, sub=4):
    """RGBA rows of a pencil lying from the lower left (tip) to the upper
    right (eraser), drawn by supersampling each pixel sub x sub times."""
    tip = (1.2, size - 1.2)
    end = (size - 1.6, 1.6)
    dx, dy = end[0] - tip[0], end[1] - tip[1]
    length = math.hypot(dx, dy)
    ux, uy = dx / length, dy / length
    nx, ny = -uy, ux
    half = 2.35
    cone = 4.6

    def colour(px, py):
        u = (px - tip[0]) * ux + (py - tip[1]) * uy
        v = (px - tip[0]) * nx + (py - tip[1]) * ny
        if u < 0 or u > length:
            return None
        if u < cone:
            wdt = half * u / cone
            if abs(v) > wdt:
                return None
            if u < 1.7:
                return (40, 40, 48)
            if abs(v) > wdt - 0.55:
                return (120, 80, 40)
            return (236, 196, 140)
        if abs(v) > half:
            return None
        if abs(v) > half - 0.6 or u > length - 0.6:
            return (70, 50, 30)
        if u > length - 3.0:
            return (236, 110, 120)
        if u > length - 4.6:
            return (170, 175, 185) if v < 0.5 else (120, 125, 135)
        if v < -0.6:
            return (255, 214, 80)
        if v > 0.6:
            return (214, 150, 20)
        return (246, 186, 40)

    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            acc = [0, 0, 0]
            hits = 0
            for j in range(sub):
                for i in range(sub):
                    c = colour(x + (i + 0.5) / sub, y + (j + 0.5) / sub)
                    if c:
                        hits += 1
                        for k in range(3):
                            acc[k] += c[k]
            if hits:
                row.append(tuple(round(a / hits) for a in acc)
                           + (round(255 * hits / (sub * sub)),))
            else:
                row.append((0, 0, 0, 0))
        rows.append(row)
    return rows


def write_png(path, rows):
    h, w = len(rows), len(rows[0])
    raw = b"".join(b"\x00" + bytes(c for px in row for c in px) for row in rows)

    def chunk(tag, data):
        return (struct.pack(">I", len(data)) + tag + data
                + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF))

    png = (b"\x89PNG\r\n\x1a\n"
           + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0))
           + chunk(b"IDAT", zlib.compress(raw, 9))
           + chunk(b"IEND", b""))
    with open(path, "wb") as f:
        f.write(png)


# ---------------------------------------------------------------- main

def run(*cmd):
    subprocess.run(cmd, check=True)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    assets = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "..", "assets")
    images = os.path.join(assets, "images")
    os.makedirs(images, exist_ok=True)

    icon_path = os.path.join(images, "praktika.svg")
    with open(icon_path, "w", encoding="utf-8") as f:
        f.write(icon_svg())
    run("rsvg-convert", "-w", "256", "-h", "256", "-o",
        os.path.join(images, "praktika.png"), icon_path)
    # The window's own icon: small, so that start-up decodes little.
    run("rsvg-convert", "-w", "48", "-h", "48", "-o",
        os.path.join(images, "praktika-48.png"), icon_path)

    with tempfile.TemporaryDirectory() as tmp:
        svg = os.path.join(tmp, "title.svg")
        png = os.path.join(tmp, "title.png")
        with open(svg, "w", encoding="utf-8") as f:
            f.write(title_svg())
        run("rsvg-convert", "-w", str(TITLE_W), "-h", str(TITLE_H), "-o", png, svg)
        run("convert", png, "-background", "white", "-flatten", "-strip",
            "-quality", "92", "-sampling-factor", "4:4:4",
            os.path.join(images, "title.jpg"))

    write_png(os.path.join(images, "pencil.png"), pencil_pixels())


if __name__ == "__main__":
    main()
