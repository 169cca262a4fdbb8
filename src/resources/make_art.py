#!/usr/bin/python3
"""Draws the setup's art: the stub's own neutral bitmaps and icons into this
folder, and the branded art of the two example products (the demo product in
examples/demo/art, the Acme-like one in examples/acme/art), which their
manifests give to mksetup under [Branding].

The generated files are committed, so a build needs none of this; run it
again only to change the art. Needs Debian's python3-pil and fonts-dejavu-core.

Palette images are written by hand (not by PIL's writers) so that every
bitmap carries a full 256-entry palette and the icons hold exactly the
images and colour depths that the resource script expects.
"""

import io
import math
import os
import struct

from PIL import Image, ImageDraw, ImageFilter, ImageFont

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.normpath(os.path.join(HERE, "..", ".."))
DEMO_ART = os.path.join(TOP, "examples", "demo", "art")
ACME_ART = os.path.join(TOP, "examples", "acme", "art")
FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
SCALE = 4  # supersampling for smooth edges

DEEP = (20, 62, 120)
MID = (46, 110, 180)
SOFT = (120, 172, 222)
MIST = (214, 230, 246)
WHITE = (255, 255, 255)
SLATE_DEEP = (60, 72, 92)
SLATE_SOFT = (142, 156, 178)

# The 16 colours of the standard VGA palette, used by 16-colour icon images.
VGA16 = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]


def mix(a, b, t):
    return tuple(round(a[i] + (b[i] - a[i]) * t) for i in range(3))


def gradient(width, height, top, bottom, tilt=0.0):
    """Vertical gradient, optionally leaning to the right by `tilt`."""
    img = Image.new("RGB", (width, height))
    px = img.load()
    for y in range(height):
        for x in range(width):
            t = (y + tilt * x) / (height - 1 + tilt * (width - 1))
            t = t * t * (3 - 2 * t)
            px[x, y] = mix(top, bottom, t)
    return img


def blade(cx, cy, radius, start, turn):
    """One tapered blade of the vortex mark, as a polygon."""
    outer, inner = [], []
    steps = 48
    for i in range(steps + 1):
        t = i / steps
        angle = start + turn * t
        r = radius * (0.34 + 0.66 * t)
        half = radius * 0.19 * math.sin(math.pi * min(1.0, t * 1.15)) + radius * 0.01
        ox = math.cos(angle) * (r + half)
        oy = math.sin(angle) * (r + half)
        ix = math.cos(angle) * (r - half)
        iy = math.sin(angle) * (r - half)
        outer.append((cx + ox, cy + oy))
        inner.append((cx + ix, cy + iy))
    return outer + inner[::-1]


def mark(size, colours, turn=2.2):
    """The Vorlix mark: three blades turning around a centre, as RGBA."""
    big = size * SCALE
    layer = Image.new("RGBA", (big, big), (0, 0, 0, 0))
    draw = ImageDraw.Draw(layer)
    c = big / 2
    for k, colour in enumerate(colours):
        draw.polygon(blade(c, c, big * 0.47, k * 2 * math.pi / 3, turn), fill=colour + (255,))
    dot = big * 0.085
    draw.ellipse((c - dot, c - dot, c + dot, c + dot), fill=colours[0] + (255,))
    return layer.resize((size, size), Image.LANCZOS)


def glow(img, cx, cy, radius, colour, strength):
    """A soft light patch that gives the flat gradient some depth."""
    w, h = img.size
    spot = Image.new("L", (w, h), 0)
    ImageDraw.Draw(spot).ellipse((cx - radius, cy - radius, cx + radius, cy + radius),
                                 fill=round(255 * strength))
    spot = spot.filter(ImageFilter.GaussianBlur(radius / 2))
    img.paste(Image.new("RGB", (w, h), colour), (0, 0), spot)


def arcs(img, cx, cy, radii, colour, alpha, width):
    """Thin concentric arcs, drawn supersampled."""
    w, h = img.size
    layer = Image.new("RGBA", (w * SCALE, h * SCALE), (0, 0, 0, 0))
    draw = ImageDraw.Draw(layer)
    for r in radii:
        box = ((cx - r) * SCALE, (cy - r) * SCALE, (cx + r) * SCALE, (cy + r) * SCALE)
        draw.arc(box, 200, 340, fill=colour + (alpha,), width=width * SCALE)
    layer = layer.resize((w, h), Image.LANCZOS)
    img.paste(layer, (0, 0), layer)


def word(img, text, x, y, size, colour):
    """Draws text supersampled, with its left edge at x and its cap line near y."""
    w, h = img.size
    layer = Image.new("RGBA", (w * SCALE, h * SCALE), (0, 0, 0, 0))
    font = ImageFont.truetype(FONT, size * SCALE)
    ImageDraw.Draw(layer).text((x * SCALE, y * SCALE), text, font=font, fill=colour + (255,))
    layer = layer.resize((w, h), Image.LANCZOS)
    img.paste(layer, (0, 0), layer)


def paste_mark(img, size, x, y, colours):
    m = mark(size, colours)
    img.paste(m, (x, y), m)


def splash():
    img = gradient(300, 215, DEEP, SOFT, tilt=0.35)
    glow(img, 70, 60, 90, SOFT, 0.45)
    arcs(img, 150, 330, (190, 205, 220), MIST, 60, 1)
    paste_mark(img, 96, 28, 58, [WHITE, MIST, SOFT])
    word(img, "Vorlix", 138, 78, 38, WHITE)
    return img


def side():
    img = gradient(165, 314, DEEP, SOFT)
    glow(img, 82, 96, 80, SOFT, 0.4)
    arcs(img, 82, 430, (170, 184, 198), MIST, 55, 1)
    paste_mark(img, 100, 32, 46, [WHITE, MIST, SOFT])
    return img


def header():
    img = Image.new("RGB", (52, 52), WHITE)
    paste_mark(img, 44, 4, 4, [MID, SOFT, DEEP])
    return img


def tile(size, top, bottom, corner):
    """Rounded square with a gradient and the mark in white, as RGBA."""
    big = size * SCALE
    shape = Image.new("L", (big, big), 0)
    inset = big * 0.03
    ImageDraw.Draw(shape).rounded_rectangle((inset, inset, big - inset, big - inset),
                                            radius=big * corner, fill=255)
    face = gradient(big, big, top, bottom, tilt=0.5).convert("RGBA")
    face.putalpha(shape)
    face = face.resize((size, size), Image.LANCZOS)
    inner = round(size * 0.78)
    m = mark(inner, [WHITE, MIST, WHITE] if size > 16 else [WHITE] * 3)
    off = (size - inner) // 2
    face.alpha_composite(m, (off, off))
    return face


def uninstall_tile(size):
    """The setup tile in muted colours with a small minus badge."""
    face = tile(size, SLATE_SOFT, SLATE_DEEP, 0.22)
    big = size * SCALE
    badge = Image.new("RGBA", (big, big), (0, 0, 0, 0))
    draw = ImageDraw.Draw(badge)
    r = big * 0.2
    cx, cy = big - r - big * 0.02, big - r - big * 0.02
    draw.ellipse((cx - r, cy - r, cx + r, cy + r), fill=(178, 48, 48, 255), outline=WHITE + (255,),
                 width=round(big * 0.035))
    bar = r * 0.55
    draw.rectangle((cx - bar, cy - big * 0.03, cx + bar, cy + big * 0.03), fill=WHITE + (255,))
    face.alpha_composite(badge.resize((size, size), Image.LANCZOS))
    return face


GREY_DEEP = (96, 104, 116)
GREY_SOFT = (196, 202, 210)
GREY_MIST = (236, 238, 242)


def neutral_splash():
    """No name and no mark: a quiet gradient, so that a setup without art of
    its own shows nobody's product."""
    return gradient(300, 215, GREY_SOFT, GREY_MIST)


def neutral_side():
    return gradient(165, 314, GREY_DEEP, GREY_SOFT)


def neutral_header():
    img = Image.new("RGB", (52, 52), WHITE)
    m = box(44, GREY_SOFT, GREY_MIST, (246, 247, 249))
    img.paste(m, (4, 4), m)
    return img


def box(size, front, side_colour, top):
    """A plain parcel, the generic sign of a setup, as RGBA."""
    big = size * SCALE
    layer = Image.new("RGBA", (big, big), (0, 0, 0, 0))
    draw = ImageDraw.Draw(layer)
    m = big * 0.1
    d = big * 0.22
    draw.polygon([(m, m + d), (big - m - d, m + d), (big - m - d, big - m), (m, big - m)], fill=front + (255,))
    draw.polygon([(big - m - d, m + d), (big - m, m), (big - m, big - m - d), (big - m - d, big - m)],
                 fill=side_colour + (255,))
    draw.polygon([(m, m + d), (m + d, m), (big - m, m), (big - m - d, m + d)], fill=top + (255,))
    return layer.resize((size, size), Image.LANCZOS)


ACME_RED = (178, 34, 52)
ACME_GOLD = (244, 178, 42)
ACME_CREAM = (252, 244, 226)
ACME_INK = (60, 24, 30)


def drop(size, colour):
    """The Acme mark: a paint drop over a brush stroke, as RGBA."""
    big = size * SCALE
    layer = Image.new("RGBA", (big, big), (0, 0, 0, 0))
    draw = ImageDraw.Draw(layer)
    cx, r = big / 2, big * 0.3
    cy = big * 0.6
    draw.ellipse((cx - r, cy - r, cx + r, cy + r), fill=colour + (255,))
    draw.polygon([(cx - r * 0.86, cy - r * 0.5), (cx, big * 0.05), (cx + r * 0.86, cy - r * 0.5)],
                 fill=colour + (255,))
    return layer.resize((size, size), Image.LANCZOS)


def acme_splash():
    img = gradient(300, 215, ACME_RED, ACME_GOLD, tilt=0.6)
    glow(img, 230, 50, 80, ACME_CREAM, 0.35)
    m = drop(92, ACME_CREAM)
    img.paste(m, (22, 62), m)
    word(img, "Acme", 126, 64, 40, ACME_CREAM)
    word(img, "Paint 3", 128, 116, 22, ACME_CREAM)
    return img


def acme_side():
    img = gradient(165, 314, ACME_GOLD, ACME_RED)
    m = drop(110, ACME_CREAM)
    img.paste(m, (28, 40), m)
    return img


def acme_header():
    img = Image.new("RGB", (52, 52), WHITE)
    m = drop(46, ACME_RED)
    img.paste(m, (3, 3), m)
    return img


def acme_tile(size):
    big = size * SCALE
    face = Image.new("RGBA", (big, big), (0, 0, 0, 0))
    ImageDraw.Draw(face).ellipse((big * 0.03, big * 0.03, big * 0.97, big * 0.97), fill=ACME_GOLD + (255,))
    face = face.resize((size, size), Image.LANCZOS)
    m = drop(round(size * 0.8), ACME_RED)
    off = (size - m.size[0]) // 2
    face.alpha_composite(m, (off, off))
    return face


# ---- writers -------------------------------------------------------------

def quantize(rgb, colours, palette=None, dither=True):
    """Returns (indices, palette of `colours` entries) for an RGB image."""
    if palette is None:
        q = rgb.quantize(colours, method=Image.Quantize.MEDIANCUT,
                         dither=Image.Dither.FLOYDSTEINBERG if dither else Image.Dither.NONE)
        pal = q.getpalette()[: 3 * colours]
    else:
        ref = Image.new("P", (1, 1))
        flat = [c for entry in palette for c in entry]
        ref.putpalette(flat + [0] * (768 - len(flat)))
        q = rgb.quantize(palette=ref, dither=Image.Dither.NONE)
        pal = flat
    pal = pal + [0] * (3 * colours - len(pal))
    entries = [tuple(pal[i:i + 3]) for i in range(0, 3 * colours, 3)]
    return q, entries


def pack_rows(width, height, bits, value_at):
    """Bottom-up rows of `bits` per pixel, each padded to 4 bytes."""
    out = bytearray()
    stride = ((width * bits + 31) // 32) * 4
    for y in range(height - 1, -1, -1):
        row = bytearray(stride)
        for x in range(width):
            v = value_at(x, y)
            if bits == 32:
                row[x * 4:x * 4 + 4] = bytes((v[2], v[1], v[0], v[3]))
            elif bits == 24:
                row[x * 3:x * 3 + 3] = bytes((v[2], v[1], v[0]))
            else:
                bit = x * bits
                row[bit // 8] |= v << (8 - bits - bit % 8)
        out += row
    return bytes(out)


def info_header(width, height, bits, image_size, colours, compression=0):
    return struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, compression, image_size, 2835, 2835,
                       colours, 0)


def palette_bytes(entries):
    return b"".join(bytes((b, g, r, 0)) for (r, g, b) in entries)


BI_RLE8 = 1


def rle8_row(row):
    """One row as RLE8: runs as (count, index); stretches without runs in
    absolute mode (0, count, indices, padded to a word), which needs three
    indices or more; each row ends with an end-of-line (0, 0)."""
    out = bytearray()
    i, n = 0, len(row)

    def run_at(j):
        r = 1
        while j + r < n and r < 255 and row[j + r] == row[j]:
            r += 1
        return r

    while i < n:
        r = run_at(i)
        if r >= 2:
            out += bytes((r, row[i]))
            i += r
            continue
        start = i
        while i < n and i - start < 255 and (i == start or run_at(i) < 3):
            i += 1
        stretch = row[start:i]
        if len(stretch) < 3:
            for v in stretch:
                out += bytes((1, v))
        else:
            out += bytes((0, len(stretch))) + bytes(stretch) + (b"\0" if len(stretch) % 2 else b"")
    return bytes(out + b"\0\0")


# Colours a bitmap uses of its 256: enough for the gradients to show no bands
# worth noticing, few enough that rows break into long runs.
BITMAP_COLOURS = 64


def write_bmp(name, img, colours=BITMAP_COLOURS):
    """8 bits per pixel with a full 256-entry palette, stored RLE8-compressed
    (the system's bitmap loading expands it; the setup is written again as
    every installation's uninstaller, so its size counts twice). Not
    dithered: even colour runs are what the compression keeps short."""
    q, entries = quantize(img.convert("RGB"), colours, dither=False)
    entries += [(0, 0, 0)] * (256 - len(entries))
    px = q.load()
    w, h = img.size
    pixels = b"".join(rle8_row([px[x, y] for x in range(w)]) for y in range(h - 1, -1, -1)) + b"\0\1"
    dib = info_header(w, h, 8, len(pixels), 256, BI_RLE8) + palette_bytes(entries)
    offset = 14 + len(dib)
    head = struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0, offset)
    with open(name, "wb") as f:
        f.write(head + dib + pixels)


def icon_image(rgba, bits):
    """One icon image: header, palette, colour bits and the AND mask."""
    w, h = rgba.size
    alpha = rgba.getchannel("A").load()
    opaque = lambda x, y: alpha[x, y] >= 128
    if bits == 32:
        px = rgba.load()
        colours = lambda x, y: px[x, y]
        pal = b""
        count = 0
    elif bits == 24:
        rgb = rgba.convert("RGB").load()
        colours = lambda x, y: rgb[x, y] if opaque(x, y) else (0, 0, 0)
        pal = b""
        count = 0
    else:
        count = 1 << bits
        flat = rgba.convert("RGB")
        if bits == 8:
            # Slot 0 stays black for the transparent pixels; the picture gets the other 255.
            q, entries = quantize(flat, count - 1, dither=False)
            entries = [(0, 0, 0)] + entries
            qp = q.load()
            colours = lambda x, y: qp[x, y] + 1 if opaque(x, y) else 0
        else:
            q, entries = quantize(flat, count, VGA16)
            qp = q.load()
            colours = lambda x, y: qp[x, y] if opaque(x, y) else 0
        pal = palette_bytes(entries)
    xor = pack_rows(w, h, bits, colours)
    mask = pack_rows(w, h, 1, lambda x, y: 0 if opaque(x, y) else 1)
    head = info_header(w, h * 2, bits, len(xor) + len(mask), count)
    return head + pal + xor + mask


def png_image(rgba):
    """A 32-bit PNG entry, as icons of 256 by 256 are stored."""
    out = io.BytesIO()
    rgba.save(out, "PNG", optimize=True)
    return out.getvalue()


def write_ico(name, images):
    """images: list of (RGBA image, bits per pixel), in directory order;
    bits "png" stores the image as a PNG entry of 32 bits."""
    blobs = [png_image(img) if bits == "png" else icon_image(img, bits) for img, bits in images]
    images = [(img, 32 if bits == "png" else bits) for img, bits in images]
    offset = 6 + 16 * len(blobs)
    directory = struct.pack("<HHH", 0, 1, len(blobs))
    for (img, bits), blob in zip(images, blobs):
        w, h = img.size
        directory += struct.pack("<BBBBHHII", w % 256, h % 256, 16 if bits == 4 else 0, 0, 1, bits,
                                 len(blob), offset)
        offset += len(blob)
    with open(name, "wb") as f:
        f.write(directory + b"".join(blobs))


def classic_icon(tile_at):
    """The four images of the stub's icon 155: 32 and 16 pixels, 256 and 16 colours."""
    return [(tile_at(32, False), 8), (tile_at(32, True), 4), (tile_at(16, False), 8), (tile_at(16, True), 4)]


def main():
    os.makedirs(DEMO_ART, exist_ok=True)
    os.makedirs(ACME_ART, exist_ok=True)
    # The stub's own art: one colour a row, so that it costs the stub little.
    write_bmp(os.path.join(HERE, "splash.bmp"), neutral_splash(), 64)
    write_bmp(os.path.join(HERE, "side.bmp"), neutral_side(), 64)
    write_bmp(os.path.join(HERE, "header.bmp"), neutral_header(), 16)
    neutral = lambda size, vga: box(size, VGA16[8] if vga else GREY_DEEP, VGA16[7] if vga else GREY_SOFT,
                                    VGA16[15] if vga else GREY_MIST)
    write_ico(os.path.join(HERE, "setup.ico"), classic_icon(neutral))
    write_ico(os.path.join(HERE, "uninstall.ico"), [(neutral(32, False), 24)])

    # The demo product's art; its icons also come in the sizes today's displays ask for.
    write_bmp(os.path.join(DEMO_ART, "splash.bmp"), splash())
    write_bmp(os.path.join(DEMO_ART, "side.bmp"), side())
    write_bmp(os.path.join(DEMO_ART, "header.bmp"), header())
    # The 16-colour images use the navy of the standard palette.
    demo = lambda size, vga: tile(size, VGA16[4], VGA16[4], 0.22) if vga else tile(size, SOFT, DEEP, 0.22)
    write_ico(os.path.join(DEMO_ART, "setup.ico"),
              [(tile(256, SOFT, DEEP, 0.22), "png"), (tile(48, SOFT, DEEP, 0.22), 32),
               (tile(32, SOFT, DEEP, 0.22), 32)] + classic_icon(demo) + [(tile(16, SOFT, DEEP, 0.22), 32)])
    write_ico(os.path.join(DEMO_ART, "uninstall.ico"),
              [(uninstall_tile(48), 32), (uninstall_tile(32), 24), (uninstall_tile(16), 32)])

    write_bmp(os.path.join(ACME_ART, "splash.bmp"), acme_splash())
    write_bmp(os.path.join(ACME_ART, "side.bmp"), acme_side())
    write_bmp(os.path.join(ACME_ART, "header.bmp"), acme_header())
    write_ico(os.path.join(ACME_ART, "acme.ico"),
              [(acme_tile(256), "png"), (acme_tile(48), 32), (acme_tile(32), 32), (acme_tile(16), 32)])


if __name__ == "__main__":
    main()
