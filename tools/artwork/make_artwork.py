#!/usr/bin/python3
"""Draws the editor's thirteen panel and control images into resources/, each at
the three scales the editor offers: 100 % (front_128.png), 150 % (front_128@1.5x.png)
and 200 % (front_128@2x.png).

Run: /usr/bin/python3 tools/artwork/make_artwork.py [output folder | --check]
Needs Debian's python3-cairo, python3-pil, python3-numpy and the fonts of
fonts-dejavu-core and fonts-urw-base35 (script lettering). The drawing is
seeded, so a rerun gives the same pictures. With --check nothing is written:
the exit status is 1 when an image in resources/ differs from what the drawing
gives now, for instance after a change of the panel's layout table.

The panel's size and where its controls stand come from the layout table that
the editor is built from (editor/PanelLayout.h); the captions, scales and
pockets on the faces are placed relative to the controls they belong to.

Every scale is drawn directly, not filtered from another: the drawing below is
in panel pixels and cairo's device scale maps it to the image's pixels, so edges
and lettering are rendered at the resolution they are shown at. Where pixels are
handled directly (image sizes, strip offsets, masks, blur radii) px() converts.
"""
import math
import os
import re
import sys
import tempfile

import cairo
import numpy as np
from PIL import Image, ImageFilter

HERE = os.path.dirname(os.path.abspath(__file__))
RESOURCES = os.path.normpath(os.path.join(HERE, "..", "..", "resources"))
LAYOUT = os.path.normpath(os.path.join(HERE, "..", "..", "editor", "PanelLayout.h"))


def read_layout(path):
    """The panel's width and height, and each parameter's control as its row
    of the layout table: {"kGainClean": (strip, x, y), ...}."""
    with open(path) as f:
        source = f.read()
    size = dict(re.findall(r"^constexpr int (width|height) = (\d+);", source, re.M))
    rows = re.findall(r"^\s*\{(k\w+),\s*(\w+),\s*(\d+),\s*(\d+),\s*(\w+)\},", source, re.M)
    controls = {name: (strip, int(x), int(y)) for name, strip, x, y, _ in rows}
    if set(size) != {"width", "height"} or not rows or len(controls) != len(rows):
        sys.exit("%s: no panel size or no table of distinct controls found" % path)
    return int(size["width"]), int(size["height"]), controls


def read_selector(path, name="cabinet_selector"):
    """The numbers of a selector's picture: {"pictureWidth": 130, ...}."""
    with open(path) as f:
        source = f.read()
    block = re.search(r"^namespace %s\n\{(.*?)^\}" % name, source, re.M | re.S)
    if not block:
        sys.exit("%s: no %s numbers found" % (path, name))
    return {name: int(v) for name, v in re.findall(r"^constexpr int (\w+) = (\d+);", block.group(1), re.M)}


W, H, CONTROLS = read_layout(LAYOUT)
SELECTOR = read_selector(LAYOUT)
SIZE_SELECTOR = read_selector(LAYOUT, "scale_selector")
GATE_LAMP = read_selector(LAYOUT, "gate_lamp")
LEVEL_METERS = read_selector(LAYOUT, "level_meters")
GATE_COVER = read_selector(LAYOUT, "gate_cover")
LOCK_COVER = read_selector(LAYOUT, "lock_cover")


def place(name):
    """Top left corner of a parameter's control on the panel."""
    return CONTROLS[name][1:]


# The scales drawn, as (factor, file name suffix); the editor finds them under
# resource number id (100 %), 15000 + id (150 %) and 20000 + id (200 %).
SCALES = [(1.0, ""), (1.5, "@1.5x"), (2.0, "@2x")]
# Image pixels per panel pixel of the scale being drawn.
S = 1.0


def px(v):
    """A length in panel pixels as whole pixels of the current scale, rounded
    half up as the editor places its controls."""
    return int(math.floor(v * S + 0.5))


# Picture sizes of the control strips drawn below, as far as captions need them.
KNOB_CENTRE = 39.5  # of the 80 x 80 knob picture
TOGGLE_CENTRE = 11  # of the 22 pixels wide toggle
POWER_CENTRE = 18.5  # of the 37 pixels wide power switch
OVERSAMPLING_LAMPS = (10, 50, 90)  # lamp centres across the 100 pixels wide selector
# The cabinet selector's picture and lettering, as the layout's header gives them.
CABINET_SIZE = (SELECTOR["pictureWidth"], SELECTOR["pictureHeight"])
CABINET_WINDOW = (SELECTOR["windowTop"], SELECTOR["windowBottom"])
CABINET_ARROW = SELECTOR["arrowWidth"]
CELL = (SELECTOR["cellWidth"], SELECTOR["cellHeight"])
RED = (0.86, 0.12, 0.08)
SANS = "DejaVu Sans"
SCRIPT = "Z003"


# ---------------------------------------------------------------- helpers

def scaled_surface(pw, ph):
    """A surface of pw x ph image pixels on which drawing is in panel pixels."""
    s = cairo.ImageSurface(cairo.FORMAT_ARGB32, pw, ph)
    s.set_device_scale(S, S)
    return s


def new_surface(w, h):
    return scaled_surface(px(w), px(h))


def to_pil(surface):
    """Cairo premultiplied BGRA to a straight-alpha PIL RGBA image."""
    surface.flush()
    w, h = surface.get_width(), surface.get_height()
    a = np.ndarray((h, surface.get_stride() // 4, 4), np.uint8, surface.get_data())[:, :w].astype(np.float64)
    alpha = a[..., 3:4]
    rgb = np.where(alpha > 0, a[..., 2::-1] * 255.0 / np.maximum(alpha, 1), 0)
    out = np.concatenate([np.clip(rgb, 0, 255), alpha], axis=2)
    return Image.fromarray(np.round(out).astype(np.uint8), "RGBA")


def from_pil(img):
    img = img.convert("RGBA")
    a = np.asarray(img).astype(np.float64)
    alpha = a[..., 3:4] / 255.0
    bgra = np.concatenate([a[..., 2::-1] * alpha, a[..., 3:4]], axis=2)
    h, w = a.shape[:2]
    surface = scaled_surface(w, h)
    stride = surface.get_stride()
    buf = np.zeros((h, stride // 4, 4), np.uint8)
    buf[:, :w] = np.round(bgra).astype(np.uint8)
    surface.get_data()[:] = buf.tobytes()
    surface.mark_dirty()
    return surface


def blurred_shadow(w, h, draw, radius, opacity):
    """Black shadow of whatever draw(ctx) fills, blurred by radius pixels."""
    s = new_surface(w, h)
    ctx = cairo.Context(s)
    ctx.set_source_rgba(0, 0, 0, 1)
    draw(ctx)
    img = to_pil(s)
    alpha = img.split()[3].filter(ImageFilter.GaussianBlur(radius * S))
    alpha = alpha.point(lambda v: int(v * opacity))
    black = Image.new("RGBA", img.size, (0, 0, 0, 0))
    black.putalpha(alpha)
    return from_pil(black)


def text(ctx, s, x, y, size, colour=RED, face=SANS, bold=True, italic=False, align="center", emboss=True):
    ctx.select_font_face(face, cairo.FONT_SLANT_ITALIC if italic else cairo.FONT_SLANT_NORMAL,
                         cairo.FONT_WEIGHT_BOLD if bold else cairo.FONT_WEIGHT_NORMAL)
    ctx.set_font_size(size)
    ext = ctx.text_extents(s)
    if align == "center":
        x0 = x - ext.x_advance / 2
    elif align == "right":
        x0 = x - ext.x_advance
    else:
        x0 = x
    if emboss:
        ctx.set_source_rgba(0, 0, 0, 0.75)
        ctx.move_to(x0 + 0.6, y + 0.8)
        ctx.show_text(s)
        ctx.set_source_rgba(1, 1, 1, 0.10)
        ctx.move_to(x0 - 0.4, y - 0.5)
        ctx.show_text(s)
    ctx.set_source_rgb(*colour)
    ctx.move_to(x0, y)
    ctx.show_text(s)
    return x0, x0 + ext.x_advance


def brushed_metal(seed, base):
    rng = np.random.default_rng(seed)
    n = rng.normal(0, 1, (H, W + 200))
    kernel = np.ones(90) / 90
    streak = np.array([np.convolve(row, kernel, mode="same") for row in n])[:, 100:W + 100]
    streak /= streak.std()
    fine = rng.normal(0, 1, (H, W))
    y = np.linspace(0, 1, H)[:, None]
    v = base + 6.0 * streak + 2.5 * fine + 8.0 * (1 - y) ** 2 - 4.0 * y
    rgb = np.stack([v * 0.98, v * 0.99, v * 1.04], axis=2)
    img = Image.fromarray(np.clip(rgb, 0, 255).astype(np.uint8), "RGB")
    # The same grain at every scale: the texture is resampled, the drawing on
    # top of it is not.
    if S != 1.0:
        img = img.resize((px(W), px(H)), Image.BICUBIC)
    return from_pil(img)


def bevel_frame(ctx):
    # Raised edge of the face plate: light top and left, dark bottom and right.
    ctx.set_line_width(1)
    for i, (a_light, a_dark) in enumerate([(0.30, 0.75), (0.16, 0.45), (0.07, 0.2)]):
        ctx.set_source_rgba(1, 1, 1, a_light)
        ctx.move_to(i + 0.5, H - i - 0.5)
        ctx.line_to(i + 0.5, i + 0.5)
        ctx.line_to(W - i - 0.5, i + 0.5)
        ctx.stroke()
        ctx.set_source_rgba(0, 0, 0, a_dark)
        ctx.move_to(W - i - 0.5, i + 0.5)
        ctx.line_to(W - i - 0.5, H - i - 0.5)
        ctx.line_to(i + 0.5, H - i - 0.5)
        ctx.stroke()


def chrome_gradient(cx, cy, r):
    g = cairo.LinearGradient(cx - r, cy - r, cx + r, cy + r)
    g.add_color_stop_rgb(0.0, 0.95, 0.95, 0.97)
    g.add_color_stop_rgb(0.35, 0.62, 0.63, 0.66)
    g.add_color_stop_rgb(0.55, 0.88, 0.88, 0.90)
    g.add_color_stop_rgb(1.0, 0.30, 0.30, 0.33)
    return g


def screw(ctx, surface, cx, cy, angle):
    sh = blurred_shadow(W, H, lambda c: (c.arc(cx + 1.2, cy + 1.5, 5.2, 0, 2 * math.pi), c.fill()), 1.5, 0.8)
    ctx.set_source_surface(sh)
    ctx.paint()
    ctx.arc(cx, cy, 5, 0, 2 * math.pi)
    ctx.set_source(chrome_gradient(cx, cy, 5))
    ctx.fill()
    ctx.arc(cx, cy, 5, 0, 2 * math.pi)
    ctx.set_source_rgba(0, 0, 0, 0.6)
    ctx.set_line_width(0.7)
    ctx.stroke()
    for a in (angle, angle + math.pi / 2):
        dx, dy = 3.6 * math.cos(a), 3.6 * math.sin(a)
        ctx.set_line_width(1.3)
        ctx.set_source_rgba(0.1, 0.1, 0.12, 0.9)
        ctx.move_to(cx - dx, cy - dy)
        ctx.line_to(cx + dx, cy + dy)
        ctx.stroke()


def jack(ctx, cx, cy, r=7.0):
    ctx.arc(cx + 1, cy + 1.5, r + 1.5, 0, 2 * math.pi)
    ctx.set_source_rgba(0, 0, 0, 0.5)
    ctx.fill()
    ctx.arc(cx, cy, r, 0, 2 * math.pi)
    ctx.set_source(chrome_gradient(cx, cy, r))
    ctx.fill()
    ctx.arc(cx, cy, r * 0.62, 0, 2 * math.pi)
    ctx.set_source_rgb(0.55, 0.55, 0.58)
    ctx.fill()
    ctx.arc(cx, cy, r * 0.38, 0, 2 * math.pi)
    ctx.set_source_rgb(0.02, 0.02, 0.02)
    ctx.fill()


def rounded_rect(ctx, x, y, w, h, r):
    ctx.new_sub_path()
    ctx.arc(x + w - r, y + r, r, -math.pi / 2, 0)
    ctx.arc(x + w - r, y + h - r, r, 0, math.pi / 2)
    ctx.arc(x + r, y + h - r, r, math.pi / 2, math.pi)
    ctx.arc(x + r, y + r, r, math.pi, 3 * math.pi / 2)
    ctx.close_path()


def logo(ctx, cx, y, size):
    text(ctx, "Tolvane Amps", cx, y, size, face=SCRIPT, bold=False, italic=True)


def save_rgb(surface, path):
    to_pil(surface).convert("RGB").save(path, optimize=True)


def save_rgba(img, path):
    img.save(path, optimize=True)


# ---------------------------------------------------------------- faces

def front_face():
    s = brushed_metal(1, 40)
    ctx = cairo.Context(s)
    bevel_frame(ctx)
    for (x, y, a) in [(9, 9, 0.4), (W - 10, 9, 1.1), (9, H - 10, 0.8), (W - 10, H - 10, 0.2)]:
        screw(ctx, s, x, y, a)

    # Channel headings in script, with red rules to both sides.
    for name, left, right, cx in [("Clean", 132, 318, 225), ("Rhythm", 327, 512, 420), ("Lead", 522, 772, 645)]:
        x0, x1 = text(ctx, name, cx, 20, 17, face=SCRIPT, bold=False, italic=True)
        ctx.set_line_width(1.2)
        for a, b in ((left, x0 - 6), (x1 + 6, right)):
            ctx.set_source_rgba(0, 0, 0, 0.7)
            ctx.move_to(a, 14.8)
            ctx.line_to(b, 14.8)
            ctx.stroke()
            ctx.set_source_rgb(*RED)
            ctx.move_to(a, 14)
            ctx.line_to(b, 14)
            ctx.stroke()

    # Captions below the knobs and toggles; the stereo/mono toggle has one above
    # and one below, the power switch one below.
    small = 6.3
    upper = [("kGainClean", "GAIN"), ("kVolumeClean", "VOLUME"), ("kGainRhythm", "GAIN"),
             ("kVolumeRhythm", "VOLUME"), ("kGainLead", "GAIN"), ("kVolumeLead", "VOLUME")]
    for param, name in upper:
        x, y = place(param)
        text(ctx, name, x + KNOB_CENTRE, y + 73, small)
    lower = [("kLowsClean", "BASS"), ("kMidsClean", "MID"), ("kTrebleClean", "TREBLE"),
             ("kLowsRhythm", "BASS"), ("kMidsRhythm", "MID"), ("kTrebleRhythm", "TREBLE"),
             ("kLowsLead", "BASS"), ("kMidsLead", "MID"), ("kTrebleLead", "TREBLE"), ("kPresenceLead", "PRESENCE")]
    for param, name in lower:
        x, y = place(param)
        text(ctx, name, x + KNOB_CENTRE, y + 77, small)
    toggles = [("kBrightClean", "BRIGHT"), ("kBrightRhythm", "BRIGHT"), ("kModeRhythm", "BOOST"),
               ("kBrightLead", "BRIGHT"), ("kShapeLead", "SHAPE")]
    for param, name in toggles:
        x, y = place(param)
        text(ctx, name, x + TOGGLE_CENTRE, y + 30, 5.6)
    x, y = place("kPluginMode")
    text(ctx, "STEREO", x + TOGGLE_CENTRE, y - 3, 5.8)
    text(ctx, "MONO", x + TOGGLE_CENTRE, y + 28, 5.8)
    x, y = place("kBypass")
    text(ctx, "POWER", x + POWER_CENTRE, y + 71, 6.3)

    # Product name beside the input jack, logo block below.
    text(ctx, "ZRV4", 14, 47, 25, colour=(0.80, 0.80, 0.83), italic=True, align="left")
    jack(ctx, 103, 38, 8)
    text(ctx, "INPUT", 103, 58, 5.6)
    rounded_rect(ctx, 12.5, 72.5, 100, 62, 6)
    ctx.set_source_rgba(0, 0, 0, 0.35)
    ctx.fill_preserve()
    ctx.set_source_rgb(*RED)
    ctx.set_line_width(1.2)
    ctx.stroke()
    logo(ctx, 62.5, 100, 19)
    text(ctx, "HAND-BUILT TUBE TONE", 62.5, 116, 5.2)
    text(ctx, "THREE CHANNEL PREAMP", 62.5, 125, 5.2, colour=(0.7, 0.7, 0.72))

    arrow_pocket(ctx)
    return s


def arrow_pocket(ctx):
    # Recessed pocket for the panel-turn arrow, on both faces.
    x, y = place("kPanelView")
    rounded_rect(ctx, x - 1.5, y - 1.5, 20, 22, 3)
    ctx.set_source_rgba(0, 0, 0, 0.45)
    ctx.fill()


def vent_slots(ctx, x0, y0, cols, rows, w, h, gx, gy):
    for r in range(rows):
        for c in range(cols):
            x, y = x0 + c * (w + gx), y0 + r * (h + gy)
            rounded_rect(ctx, x, y, w, h, h / 2)
            g = cairo.LinearGradient(0, y, 0, y + h)
            g.add_color_stop_rgb(0, 0.0, 0.0, 0.0)
            g.add_color_stop_rgb(1, 0.08, 0.08, 0.09)
            ctx.set_source(g)
            ctx.fill()
            ctx.set_line_width(0.8)
            ctx.set_source_rgba(1, 1, 1, 0.18)
            ctx.move_to(x + h / 2, y + h + 0.6)
            ctx.line_to(x + w - h / 2, y + h + 0.6)
            ctx.stroke()


def warning_triangle(ctx, cx, cy, size):
    ctx.move_to(cx, cy - size * 0.58)
    ctx.line_to(cx + size / 2, cy + size * 0.29)
    ctx.line_to(cx - size / 2, cy + size * 0.29)
    ctx.close_path()
    ctx.set_source_rgb(*RED)
    ctx.set_line_width(1.2)
    ctx.set_line_join(cairo.LINE_JOIN_ROUND)
    ctx.stroke()
    text(ctx, "!", cx, cy + size * 0.22, size * 0.55, emboss=False)


def cable(ctx, points, width):
    for w, colour in ((width + 2.5, (0, 0, 0, 0.55)), (width, (0.05, 0.05, 0.06, 1)), (width * 0.3, (1, 1, 1, 0.12))):
        ctx.set_line_width(w)
        ctx.set_line_cap(cairo.LINE_CAP_ROUND)
        ctx.set_source_rgba(*colour)
        ctx.move_to(*points[0])
        ctx.curve_to(*points[1], *points[2], *points[3])
        ctx.stroke()


def plug(ctx, cx, cy):
    # A jack plug seen from the front, its cable running down off the panel.
    jack(ctx, cx, cy, 9)
    rounded_rect(ctx, cx - 6, cy - 3, 12, 16, 2)
    g = cairo.LinearGradient(cx - 6, 0, cx + 6, 0)
    g.add_color_stop_rgb(0, 0.1, 0.1, 0.1)
    g.add_color_stop_rgb(0.4, 0.35, 0.35, 0.37)
    g.add_color_stop_rgb(1, 0.05, 0.05, 0.05)
    ctx.set_source(g)
    ctx.fill()
    cable(ctx, [(cx, cy + 12), (cx, cy + 22), (cx + 4, cy + 30), (cx + 6, H + 4)], 5)


def back_face(bare=False):
    """The back face; bare leaves out the gate's and the cabinet lock's printing,
    the plate the covers are cut from."""
    s = brushed_metal(2, 37)
    ctx = cairo.Context(s)
    bevel_frame(ctx)
    for (x, y, a) in [(9, 9, 1.0), (W - 10, 9, 0.3), (9, H - 10, 0.6), (W - 10, H - 10, 1.4)]:
        screw(ctx, s, x, y, a)

    # Mains inlet with its cable, fuse holder beside it.
    cable(ctx, [(47, 62), (47, 95), (80, 110), (86, H + 6)], 8)
    rounded_rect(ctx, 24.5, 22.5, 45, 38, 4)
    ctx.set_source_rgb(0.07, 0.07, 0.08)
    ctx.fill_preserve()
    ctx.set_source_rgba(1, 1, 1, 0.25)
    ctx.set_line_width(1)
    ctx.stroke()
    ctx.move_to(31, 30)
    ctx.line_to(63, 30)
    ctx.line_to(63, 48)
    ctx.line_to(56, 55)
    ctx.line_to(38, 55)
    ctx.line_to(31, 48)
    ctx.close_path()
    ctx.set_source_rgb(0.01, 0.01, 0.01)
    ctx.fill()
    for px in (38, 47, 56):
        ctx.rectangle(px - 1.3, 38, 2.6, 8)
        ctx.set_source(chrome_gradient(px, 42, 3))
        ctx.fill()
    text(ctx, "AC 230V~ 50Hz", 47, 72, 5.6)
    ctx.arc(98, 40, 9, 0, 2 * math.pi)
    ctx.set_source(chrome_gradient(98, 40, 9))
    ctx.fill()
    ctx.arc(98, 40, 6, 0, 2 * math.pi)
    ctx.set_source_rgb(0.08, 0.08, 0.09)
    ctx.fill()
    ctx.set_source_rgb(0.6, 0.6, 0.62)
    ctx.set_line_width(1.6)
    ctx.move_to(94, 40)
    ctx.line_to(102, 40)
    ctx.stroke()
    text(ctx, "FUSE: 250mA", 98, 60, 5.6)

    # Safety warning.
    rounded_rect(ctx, 126.5, 26.5, 160, 104, 5)
    ctx.set_source_rgba(0, 0, 0, 0.3)
    ctx.fill_preserve()
    ctx.set_source_rgb(*RED)
    ctx.set_line_width(1.4)
    ctx.stroke()
    text(ctx, "CAUTION!", 206.5, 47, 11)
    warning_triangle(ctx, 151, 42, 15)
    warning_triangle(ctx, 262, 42, 15)
    lines = ["TO REDUCE THE RISK OF FIRE OR ELECTRIC",
             "SHOCK, DO NOT REMOVE THE COVER.",
             "NO USER-SERVICEABLE PARTS INSIDE.",
             "REFER SERVICING TO QUALIFIED PERSONNEL.",
             "UNPLUG THE AMPLIFIER BEFORE SERVICING.",
             "DO NOT EXPOSE TO RAIN OR MOISTURE."]
    for i, line in enumerate(lines):
        text(ctx, line, 206.5, 64 + i * 10.5, 5.2)

    # The meters and maker's logo, left of the noise gate.
    meter_section(ctx)
    logo(ctx, 368, 127, 20)
    text(ctx, "MADE WITH CARE", 368, 141, 5.2, colour=(0.7, 0.7, 0.72))
    if not bare:
        gate_section(ctx)

    # Oversampling selector captions; the lamps come from their own image.
    x, y = place("kOversampling")
    text(ctx, "OVERSAMPLING", x + OVERSAMPLING_LAMPS[1], y - 5, 6.5)
    for centre, name in zip(OVERSAMPLING_LAMPS, ("2X", "4X", "8X")):
        text(ctx, name, x + centre, y + 32, 6.3)

    # The cabinet lock's caption, under its switch beside the cabinet selector.
    x, y = place("kCabinetLock")
    if not bare:
        text(ctx, "CAB LOCK", x + TOGGLE_CENTRE, y + 30, 5.6)

    # Level knobs: scale dots, captions, cables in the jacks below.
    for param, name in (("kInputLevel", "INPUT"), ("kOutputLevel", "OUTPUT")):
        x, y = place(param)
        cx, cy = x + KNOB_CENTRE, y + KNOB_CENTRE
        text(ctx, "LEVEL", cx, y + 2, 6.3)
        knob_scale(ctx, cx, cy)
        text(ctx, name, cx, y + 82, 6.3)
        plug(ctx, cx, y + 105)

    text(ctx, "ZRV4 VERSION 1.0.0", 14, 152, 6.3, colour=(0.78, 0.78, 0.8), align="left")

    # Panel size selector captions; the lamps come from their own image.
    x, y = SIZE_SELECTOR["x"], SIZE_SELECTOR["y"]
    text(ctx, "PANEL SIZE", x - 10, y + 11, 5.6, align="right")
    for centre, name in zip(size_lamps(), ("100%", "150%", "200%")):
        text(ctx, name, x + centre, y - 2, 5.2)
    arrow_pocket(ctx)
    return s


def plate_cover(plate, cover):
    """The part of the bare plate under a cover, in whole pixels of the scale
    as the editor places it."""
    x, y = cover["x"], cover["y"]
    return plate.crop((px(x), px(y), px(x + cover["pictureWidth"]), px(y + cover["pictureHeight"])))


def knob_scale(ctx, cx, cy):
    # Eleven red dots around a knob's travel, the ends and the middle larger.
    for i in range(11):
        a = math.radians(-135 + 27 * i)
        r = 1.6 if i in (0, 5, 10) else 1.1
        ctx.arc(cx + 31 * math.sin(a), cy - 31 * math.cos(a), r, 0, 2 * math.pi)
        ctx.set_source_rgb(*RED)
        ctx.fill()


def lamp_bezel(ctx, x, y, w, h):
    # A lamp's chrome ring with its shadow; the lens comes from its own image.
    cx, cy = x + w / 2, y + h / 2
    ctx.arc(cx + 0.8, cy + 1.2, w / 2, 0, 2 * math.pi)
    ctx.set_source_rgba(0, 0, 0, 0.5)
    ctx.fill()
    ctx.arc(cx, cy, w / 2 - 0.5, 0, 2 * math.pi)
    ctx.set_source(chrome_gradient(cx, cy, w / 2))
    ctx.fill()


def dark_window(ctx, x, y, w, h, r):
    # A recessed dark window in a red frame, as the cabinet's.
    rounded_rect(ctx, x + 1, y + 1, w, h, r)
    ctx.set_source_rgba(1, 1, 1, 0.12)
    ctx.set_line_width(1)
    ctx.stroke()
    rounded_rect(ctx, x, y, w, h, r)
    g = cairo.LinearGradient(0, y, 0, y + h)
    g.add_color_stop_rgb(0, 0.0, 0.0, 0.0)
    g.add_color_stop_rgb(1, 0.06, 0.05, 0.05)
    ctx.set_source(g)
    ctx.fill_preserve()
    ctx.set_source_rgb(*RED)
    ctx.set_line_width(1.0)
    ctx.stroke()


def meter_section(ctx):
    # The input and output meters in dark slots under one heading, the clip
    # lamp's bezel at the input's end, a scale under the output meter and the
    # readout's window; lamps and lettering come from their own images.
    m = LEVEL_METERS
    x, w, h = m["x"], m["pictureWidth"], m["pictureHeight"]
    text(ctx, "LEVELS", x + m["readoutWidth"] / 2, 17, 6.3)
    for y, name in ((m["inputY"], "INPUT"), (m["outputY"], "OUTPUT")):
        rounded_rect(ctx, x - 2, y - 2, w + 4, h + 4, 2)
        ctx.set_source_rgb(0.02, 0.02, 0.02)
        ctx.fill()
        text(ctx, name, x, y - 5, 5.2, align="left")
    for db in (-60, -40, -20, -12, -6, 0):
        tx = x + w * (db + 60) / 60
        text(ctx, str(db), tx, m["outputY"] + h + 8, 4.6,
             align="left" if db == -60 else ("right" if db == 0 else "center"))
    lamp_bezel(ctx, m["clipX"], m["clipY"], GATE_LAMP["pictureWidth"], GATE_LAMP["pictureHeight"])
    text(ctx, "CLIP", m["clipX"] + GATE_LAMP["pictureWidth"] / 2, m["clipY"] - 3, 5.2)
    dark_window(ctx, x - 0.5, m["readoutY"] + 0.5, m["readoutWidth"], m["readoutHeight"], 3)


def meter_strip():
    # 20 lamps of 3 dB, green to -12 dBFS, amber to -3, red above; picture i
    # has the first i lit.
    m = LEVEL_METERS
    w, h, n = m["pictureWidth"], m["pictureHeight"], m["segments"]
    cell = w / n
    strip = Image.new("RGBA", (px(w), (n + 1) * px(h)))
    for i in range(n + 1):
        s = new_surface(w, h)
        ctx = cairo.Context(s)
        for k in range(n):
            colour = (0.2, 0.85, 0.3) if k < 16 else ((1.0, 0.7, 0.1) if k < 19 else (1.0, 0.2, 0.08))
            rounded_rect(ctx, k * cell + 0.5, 0.5, cell - 1.2, h - 1, 1)
            if k < i:
                g = cairo.LinearGradient(0, 0, 0, h)
                g.add_color_stop_rgb(0, *[0.5 + 0.5 * c for c in colour])
                g.add_color_stop_rgb(1, *colour)
                ctx.set_source(g)
            else:
                ctx.set_source_rgb(*[0.12 + 0.18 * c for c in colour])
            ctx.fill()
        strip.paste(to_pil(s), (0, i * px(h)))
    return strip


def gate_section(ctx):
    # The threshold and release knobs with their scales under one heading, the
    # threshold's lowest position marked OFF, and the lamp's bezel and caption
    # below them; the lamp's lens comes from its own image.
    (tx, ty), (rx, ry) = place("kGate"), place("kGateRelease")
    text(ctx, "NOISE GATE", (tx + rx) / 2 + KNOB_CENTRE, ty + 2, 6.3)
    for x, y, name in ((tx, ty, "THRESHOLD"), (rx, ry, "RELEASE")):
        knob_scale(ctx, x + KNOB_CENTRE, y + KNOB_CENTRE)
        text(ctx, name, x + KNOB_CENTRE, y + 82, 6.3)
    text(ctx, "OFF", tx + KNOB_CENTRE - 25, ty + KNOB_CENTRE + 31, 5.2, align="right")
    w, h = GATE_LAMP["pictureWidth"], GATE_LAMP["pictureHeight"]
    lamp_bezel(ctx, GATE_LAMP["x"], GATE_LAMP["y"], w, h)
    text(ctx, "CLOSED", GATE_LAMP["x"] + w / 2, GATE_LAMP["y"] + h + 8, 5.6)


# ---------------------------------------------------------------- controls

def knob_strip():
    size, n = 80, 99
    cx = cy = 39.5
    base = new_surface(size, size)
    ctx = cairo.Context(base)
    shadow = blurred_shadow(size, size, lambda c: (c.arc(cx + 3.5, cy + 4.5, 25.5, 0, 2 * math.pi), c.fill()), 3.5, 0.85)
    ctx.set_source_surface(shadow)
    ctx.paint()
    # Knurled skirt.
    ctx.arc(cx, cy, 25, 0, 2 * math.pi)
    g = cairo.LinearGradient(cx - 25, cy - 25, cx + 25, cy + 25)
    g.add_color_stop_rgb(0, 0.30, 0.30, 0.32)
    g.add_color_stop_rgb(0.5, 0.10, 0.10, 0.11)
    g.add_color_stop_rgb(1, 0.03, 0.03, 0.03)
    ctx.set_source(g)
    ctx.fill()
    for i in range(60):
        a = 2 * math.pi * i / 60
        ctx.move_to(cx + 20.5 * math.cos(a), cy + 20.5 * math.sin(a))
        ctx.line_to(cx + 24.6 * math.cos(a), cy + 24.6 * math.sin(a))
        lit = 0.5 + 0.5 * math.cos(a + math.pi * 0.75)
        ctx.set_source_rgba(1, 1, 1, 0.05 + 0.22 * lit)
        ctx.set_line_width(0.9)
        ctx.stroke()
    ctx.arc(cx, cy, 25, 0, 2 * math.pi)
    ctx.set_source_rgba(0, 0, 0, 0.9)
    ctx.set_line_width(0.8)
    ctx.stroke()
    # Cap with a soft highlight from the upper left.
    ctx.arc(cx, cy, 19.5, 0, 2 * math.pi)
    g = cairo.RadialGradient(cx - 7, cy - 8, 1, cx, cy, 20)
    g.add_color_stop_rgb(0, 0.36, 0.36, 0.38)
    g.add_color_stop_rgb(0.45, 0.12, 0.12, 0.13)
    g.add_color_stop_rgb(1, 0.02, 0.02, 0.02)
    ctx.set_source(g)
    ctx.fill()
    ctx.arc(cx, cy, 19.5, 0, 2 * math.pi)
    ctx.set_source_rgba(1, 1, 1, 0.18)
    ctx.set_line_width(0.7)
    ctx.stroke()

    strip = Image.new("RGBA", (px(size), px(size) * n))
    for i in range(n):
        frame = new_surface(size, size)
        c = cairo.Context(frame)
        c.set_source_surface(base)
        c.paint()
        a = math.radians(-135 + 270.0 * i / (n - 1))
        dx, dy = math.sin(a), -math.cos(a)
        c.set_line_cap(cairo.LINE_CAP_ROUND)
        c.set_line_width(3.2)
        c.set_source_rgba(0, 0, 0, 0.6)
        c.move_to(cx + 9 * dx + 0.5, cy + 9 * dy + 0.7)
        c.line_to(cx + 23 * dx + 0.5, cy + 23 * dy + 0.7)
        c.stroke()
        c.set_line_width(2.4)
        c.set_source_rgb(0.97, 0.97, 0.95)
        c.move_to(cx + 9 * dx, cy + 9 * dy)
        c.line_to(cx + 23 * dx, cy + 23 * dy)
        c.stroke()
        strip.paste(to_pil(frame), (0, i * px(size)))
    return strip


def hex_nut(ctx, cx, cy, r):
    ctx.new_path()
    for k in range(6):
        a = math.pi / 6 + k * math.pi / 3
        ctx.line_to(cx + r * math.cos(a), cy + r * math.sin(a))
    ctx.close_path()
    ctx.set_source(chrome_gradient(cx, cy, r))
    ctx.fill_preserve()
    ctx.set_source_rgba(0, 0, 0, 0.6)
    ctx.set_line_width(0.6)
    ctx.stroke()
    ctx.arc(cx, cy, r * 0.55, 0, 2 * math.pi)
    g = cairo.RadialGradient(cx, cy, 0, cx, cy, r * 0.55)
    g.add_color_stop_rgb(0, 0.15, 0.15, 0.16)
    g.add_color_stop_rgb(1, 0.55, 0.55, 0.58)
    ctx.set_source(g)
    ctx.fill()


def lever(ctx, cx, cy, tipy, base_w, ball_r):
    # Bat lever from the bushing to its ball tip, with a shadow below right.
    for dx, dy, colour in ((1.2, 1.5, (0, 0, 0, 0.45)),):
        ctx.move_to(cx - base_w / 2 + dx, cy + dy)
        ctx.line_to(cx - ball_r * 0.6 + dx, tipy + dy)
        ctx.line_to(cx + ball_r * 0.6 + dx, tipy + dy)
        ctx.line_to(cx + base_w / 2 + dx, cy + dy)
        ctx.close_path()
        ctx.set_source_rgba(*colour)
        ctx.fill()
        ctx.arc(cx + dx, tipy + dy, ball_r, 0, 2 * math.pi)
        ctx.fill()
    ctx.move_to(cx - base_w / 2, cy)
    ctx.line_to(cx - ball_r * 0.6, tipy)
    ctx.line_to(cx + ball_r * 0.6, tipy)
    ctx.line_to(cx + base_w / 2, cy)
    ctx.close_path()
    g = cairo.LinearGradient(cx - base_w / 2, 0, cx + base_w / 2, 0)
    g.add_color_stop_rgb(0, 0.45, 0.45, 0.48)
    g.add_color_stop_rgb(0.35, 0.98, 0.98, 1.0)
    g.add_color_stop_rgb(1, 0.35, 0.35, 0.38)
    ctx.set_source(g)
    ctx.fill()
    ctx.arc(cx, tipy, ball_r, 0, 2 * math.pi)
    g = cairo.RadialGradient(cx - ball_r * 0.4, tipy - ball_r * 0.4, 0.2, cx, tipy, ball_r)
    g.add_color_stop_rgb(0, 1, 1, 1)
    g.add_color_stop_rgb(0.6, 0.7, 0.7, 0.73)
    g.add_color_stop_rgb(1, 0.3, 0.3, 0.33)
    ctx.set_source(g)
    ctx.fill()


def small_toggle():
    strip = Image.new("RGBA", (px(28), 2 * px(28)))
    for i, up in enumerate((False, True)):
        s = new_surface(28, 28)
        ctx = cairo.Context(s)
        cx, cy = 10.5, 10.5
        sh = blurred_shadow(28, 28, lambda c: (c.arc(cx + 1, cy + 1.2, 7.2, 0, 2 * math.pi), c.fill()), 1.0, 0.7)
        ctx.set_source_surface(sh)
        ctx.paint()
        hex_nut(ctx, cx, cy, 6.5)
        lever(ctx, cx, cy, 2.6 if up else 18.4, 3.6, 2.5)
        img = to_pil(s)
        # Keep the drawing inside the upper-left 22 x 21 pixels.
        a = np.asarray(img).copy()
        a[px(21):, :, 3] = 0
        a[:, px(22):, 3] = 0
        strip.paste(Image.fromarray(a, "RGBA"), (0, i * px(28)))
    return strip


def lamp(ctx, cx, cy, r, colour, lit):
    if lit:
        glow = cairo.RadialGradient(cx, cy, r * 0.3, cx, cy, r)
        glow.add_color_stop_rgba(0, 1, 1, 1, 1)
        glow.add_color_stop_rgba(0.25, *colour, 1)
        glow.add_color_stop_rgba(0.75, *[c * 0.7 for c in colour], 1)
        glow.add_color_stop_rgba(1, *[c * 0.5 for c in colour], 0.0)
        ctx.arc(cx, cy, r, 0, 2 * math.pi)
        ctx.set_source(glow)
        ctx.fill()
        ctx.arc(cx, cy, r * 0.62, 0, 2 * math.pi)
        lens = cairo.RadialGradient(cx - r * 0.2, cy - r * 0.2, 0, cx, cy, r * 0.62)
        lens.add_color_stop_rgba(0, 1, 1, 1, 1)
        lens.add_color_stop_rgba(0.5, *[0.5 + 0.5 * c for c in colour], 1)
        lens.add_color_stop_rgba(1, *colour, 1)
        ctx.set_source(lens)
        ctx.fill()
    else:
        ctx.arc(cx, cy, r, 0, 2 * math.pi)
        ctx.set_source_rgba(0, 0, 0, 0.8)
        ctx.fill()
        ctx.arc(cx, cy, r * 0.8, 0, 2 * math.pi)
        lens = cairo.RadialGradient(cx - r * 0.3, cy - r * 0.3, 0, cx, cy, r * 0.8)
        lens.add_color_stop_rgb(0, 0.55, 0.55, 0.58)
        lens.add_color_stop_rgb(1, 0.18, 0.18, 0.2)
        ctx.set_source(lens)
        ctx.fill()


def power_switch():
    strip = Image.new("RGBA", (px(37), 2 * px(61)))
    for i, working in enumerate((True, False)):
        s = new_surface(37, 61)
        ctx = cairo.Context(s)
        cx = 18.5
        # Pilot lamp: chrome bezel, blue jewel.
        ctx.arc(cx + 0.8, 13 + 1.2, 8.5, 0, 2 * math.pi)
        ctx.set_source_rgba(0, 0, 0, 0.5)
        ctx.fill()
        ctx.arc(cx, 13, 8.5, 0, 2 * math.pi)
        ctx.set_source(chrome_gradient(cx, 13, 8.5))
        ctx.fill()
        if working:
            lamp(ctx, cx, 13, 7, (0.25, 0.55, 1.0), True)
        else:
            lamp(ctx, cx, 13, 6.2, (0.2, 0.3, 0.5), False)
            ctx.arc(cx, 13, 5, 0, 2 * math.pi)
            ctx.set_source_rgba(0.1, 0.16, 0.3, 0.6)
            ctx.fill()
        cy = 41
        sh = blurred_shadow(37, 61, lambda c: (c.arc(cx + 1.2, cy + 1.5, 9.5, 0, 2 * math.pi), c.fill()), 1.3, 0.7)
        ctx.set_source_surface(sh)
        ctx.paint()
        hex_nut(ctx, cx, cy, 10)
        lever(ctx, cx, cy, 27 if working else 56, 5, 3.6)
        strip.paste(to_pil(s), (0, i * px(61)))
    return strip


def panel_arrow():
    s = new_surface(17, 19)
    ctx = cairo.Context(s)
    ctx.set_line_width(2.6)
    ctx.set_line_cap(cairo.LINE_CAP_ROUND)
    ctx.set_line_join(cairo.LINE_JOIN_ROUND)
    for x in (3.5, 9.0):
        ctx.move_to(x, 4)
        ctx.line_to(x + 5, 9.5)
        ctx.line_to(x, 15)
    ctx.set_source_rgba(0.92, 0.13, 0.08, 0.85)
    ctx.stroke()
    img = to_pil(s)
    a = np.asarray(img).copy()
    a[..., 3] = np.minimum(a[..., 3], 220)
    one = Image.fromarray(a, "RGBA")
    strip = Image.new("RGBA", (px(17), 2 * px(19)))
    strip.paste(one, (0, 0))
    strip.paste(one, (0, px(19)))
    return strip


def cabinet_selector():
    w, h = CABINET_SIZE
    top, bottom = CABINET_WINDOW
    s = new_surface(w, h)
    ctx = cairo.Context(s)
    text(ctx, "CABINET", w / 2, 8, 6.5)
    # A recessed dark window in a red frame, the arrows at its ends.
    rounded_rect(ctx, 1.5, top + 1.5, w - 2, bottom - top - 2, 4)
    ctx.set_source_rgba(1, 1, 1, 0.12)
    ctx.set_line_width(1)
    ctx.stroke()
    rounded_rect(ctx, 0.5, top + 0.5, w - 2, bottom - top - 2, 4)
    g = cairo.LinearGradient(0, top, 0, bottom)
    g.add_color_stop_rgb(0, 0.0, 0.0, 0.0)
    g.add_color_stop_rgb(1, 0.06, 0.05, 0.05)
    ctx.set_source(g)
    ctx.fill_preserve()
    ctx.set_source_rgb(*RED)
    ctx.set_line_width(1.2)
    ctx.stroke()
    middle = (top + bottom - 1) / 2
    ctx.set_source_rgba(*RED, 0.45)
    ctx.set_line_width(0.8)
    for x in (CABINET_ARROW + 0.5, w - CABINET_ARROW - 1.5):
        ctx.move_to(x, top + 5)
        ctx.line_to(x, bottom - 6)
        ctx.stroke()
    ctx.set_source_rgb(*RED)
    for tip, base in ((4, 10), (w - 6, w - 12)):
        ctx.move_to(tip, middle)
        ctx.line_to(base, middle - 4.5)
        ctx.line_to(base, middle + 4.5)
        ctx.close_path()
        ctx.fill()
    return to_pil(s)


def lettering():
    # The characters ' ' to '_' one below the other, lit like the lamps.
    cw, ch = CELL
    s = new_surface(cw, ch * 64)
    ctx = cairo.Context(s)
    ctx.select_font_face("DejaVu Sans Mono", cairo.FONT_SLANT_NORMAL, cairo.FONT_WEIGHT_BOLD)
    ctx.set_font_size(8.6)
    ctx.set_source_rgb(1.0, 0.42, 0.26)
    for i in range(64):
        c = chr(32 + i)
        ext = ctx.text_extents(c)
        ctx.move_to((cw - ext.x_advance) / 2, i * ch + 8)
        ctx.show_text(c)
    return to_pil(s)


def size_lamps():
    """Lamp centres across the panel size selector, one a third of its width."""
    w = SIZE_SELECTOR["pictureWidth"]
    return [w * (2 * i + 1) / 6 for i in range(3)]


def size_strip():
    w, h = SIZE_SELECTOR["pictureWidth"], SIZE_SELECTOR["pictureHeight"]
    strip = Image.new("RGBA", (px(w), 3 * px(h)))
    for i in range(3):
        s = new_surface(w, h)
        ctx = cairo.Context(s)
        for k, x in enumerate(size_lamps()):
            if k == i:
                lamp(ctx, x, h / 2, h / 2, (1.0, 0.65, 0.1), True)
            else:
                lamp(ctx, x, h / 2, 3.5, None, False)
        strip.paste(to_pil(s), (0, i * px(h)))
    return strip


def gate_lamp_strip():
    # Dark while the gate passes the signal (or is off), lit red while closed.
    w, h = GATE_LAMP["pictureWidth"], GATE_LAMP["pictureHeight"]
    strip = Image.new("RGBA", (px(w), 2 * px(h)))
    for i, lit in enumerate((False, True)):
        s = new_surface(w, h)
        ctx = cairo.Context(s)
        if lit:
            lamp(ctx, w / 2, h / 2, h / 2, (1.0, 0.2, 0.08), True)
        else:
            lamp(ctx, w / 2, h / 2, h / 2 - 1.5, None, False)
        strip.paste(to_pil(s), (0, i * px(h)))
    return strip


def lamp_strip(width, centres, colours):
    strip = Image.new("RGBA", (px(width), 3 * px(20)))
    for i in range(3):
        s = new_surface(width, 20)
        ctx = cairo.Context(s)
        for k, x in enumerate(centres):
            if k == i:
                lamp(ctx, x, 10, 10, colours[k], True)
            else:
                lamp(ctx, x, 10, 5.5, None, False)
        strip.paste(to_pil(s), (0, i * px(20)))
    return strip


IMAGES = ["front_128.png", "back_129.png", "toggle_130.png", "knob_131.png", "power_133.png",
          "panel_arrow_134.png", "oversampling_135.png", "channel_136.png", "cabinet_137.png",
          "lettering_138.png", "scale_139.png", "gate_140.png", "meter_141.png",
          "gate_cover_142.png", "lock_cover_143.png"]


def scaled_name(name, suffix):
    stem, ext = os.path.splitext(name)
    return stem + suffix + ext


def draw_scale(out, suffix):
    blue = (0.25, 0.55, 1.0)

    def path(name):
        return os.path.join(out, scaled_name(name, suffix))

    save_rgb(front_face(), path("front_128.png"))
    save_rgb(back_face(), path("back_129.png"))
    save_rgba(small_toggle(), path("toggle_130.png"))
    save_rgba(knob_strip(), path("knob_131.png"))
    save_rgba(power_switch(), path("power_133.png"))
    save_rgba(panel_arrow(), path("panel_arrow_134.png"))
    save_rgba(lamp_strip(100, OVERSAMPLING_LAMPS, ((0.2, 0.9, 0.3), blue, (1.0, 0.65, 0.1))),
              path("oversampling_135.png"))
    save_rgba(lamp_strip(439, (10, 205, 429), (blue, blue, blue)), path("channel_136.png"))
    save_rgba(cabinet_selector(), path("cabinet_137.png"))
    save_rgba(lettering(), path("lettering_138.png"))
    save_rgba(size_strip(), path("scale_139.png"))
    save_rgba(gate_lamp_strip(), path("gate_140.png"))
    save_rgba(meter_strip(), path("meter_141.png"))
    plate = to_pil(back_face(bare=True)).convert("RGB")
    plate_cover(plate, GATE_COVER).save(path("gate_cover_142.png"), optimize=True)
    plate_cover(plate, LOCK_COVER).save(path("lock_cover_143.png"), optimize=True)


def draw(out):
    global S
    for factor, suffix in SCALES:
        S = factor
        draw_scale(out, suffix)
    S = 1.0


def all_files():
    return [scaled_name(name, suffix) for _, suffix in SCALES for name in IMAGES]


def main():
    if sys.argv[1:] == ["--check"]:
        with tempfile.TemporaryDirectory() as scratch:
            draw(scratch)
            stale = []
            for name in all_files():
                try:
                    with open(os.path.join(RESOURCES, name), "rb") as old:
                        current = old.read()
                except OSError:
                    current = None
                with open(os.path.join(scratch, name), "rb") as new:
                    if new.read() != current:
                        stale.append(name)
        if stale:
            print("resources/ differs from the drawing in: " + ", ".join(stale))
            print("rerun tools/artwork/make_artwork.py and tools/artwork/embed_resources.py")
            sys.exit(1)
        return
    draw(sys.argv[1] if len(sys.argv) > 1 else RESOURCES)


if __name__ == "__main__":
    main()
