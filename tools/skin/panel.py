"""The faceplate (Base_IMAGE, 2551 x 1028, opaque) and the maker's logo
(Website_Logo, 92 x 86 with alpha).

The faceplate carries everything that does not move: names, legends, the
scales' numerals, the valve window and a socket under every control at its
place on the editor's design grid (LAYOUT)."""

import math

import numpy as np

import knobs
import toggles
from skinlib import (AMBER, BRASS, IVORY, IVORY_DIM, LIGHT, LIGHT_ANGLE, PANEL_BOTTOM, PANEL_DEEP,
                     PANEL_TOP, STEEL_HI, STEEL_LO, circle, inner_shadow, linear, lit_linear, mix,
                     new_surface, paint_shadow, print_legend, radial, rgba_surface, rounded_rect,
                     scale_rgb, set_font, surface_rgba, text_path, SMALL_TYPE)

W, H = 2551, 1028

# Design rectangles of the editor's controls (x, y, w, h) on the 2551 x 1028
# grid, and the strip each one shows. Small knobs and type keys are shown
# at 0.615216 of their frame size, truncated, as the editor lays them out.
LAYOUT = {
    "driveKnob": ((548, 312, 399, 383), "Butter_Chicken_Knob"),
    "outputKnob": ((1626, 306, 371, 381), "Right_Output_Knob"),
    "inputTrimKnob": ((1551, 822, 118, 109), "20hz_to_2k"),
    "outputTrimKnob": ((1731, 822, 118, 109), "20hz_to_2k"),
    "mixKnob": ((1157, 650, 247, 254), "Middle_Knob"),
    "lowPassKnob": ((2105, 822, 118, 109), "20hz_to_2k"),
    "highPassKnob": ((1926, 822, 118, 109), "20hz_to_2k"),
    "overDriveToggle": ((206, 490, 220, 279), "switch_Off_On"),
    "typeTToggle": ((525, 790, 124, 118), "6_T_Off7_T_On"),
    "typeP1Toggle": ((678, 790, 124, 118), "1_P1_Off2_P1_On"),
    "typeP2Toggle": ((830, 790, 124, 118), "3_P2_Off4_P2_On"),
    "infoButton": ((36, 17, 130, 130), "Website_Logo"),
    "linkToggle": ((1576, 197, 96, 94), "link_button"),
    "powerToggle": ((2093, 538, 206, 206), "Light_Bulb_Off_On"),
    "ultraToggle": ((2116, 260, 145, 141), "UltraX"),
    "valveFilmStrip": ((1130, 186, 302, 438), "valve_ani"),
}
PRESET_BAR = (614, 27, 864, 100)
PRESET_BUTTONS = [(1552, 34, 81, 81), (1646, 34, 81, 81), (1765, 34, 81, 81), (1857, 34, 81, 81)]
# letters the editor draws itself beside the small knobs (x, y, w, h)
CODE_LABELS = {"I": (1491, 850, 60, 60), "O": (1671, 850, 60, 60), "M": (1025, 850, 56, 60),
               "L": (2040, 850, 56, 60), "H": (1862, 850, 56, 60)}


def rect_centre(r):
    x, y, w, h = r
    return x + w / 2.0, y + h / 2.0


def knob_geometry(name):
    """Centre and S (the knob's size unit) of a knob control on the grid."""
    rect, strip = LAYOUT[name]
    st = knobs.KNOBS[strip]
    sx = rect[2] / float(st.w)
    sy = rect[3] / float(st.h)
    return rect_centre(rect), min(st.w * sx, st.h * sy)


# ----------------------------------------------------------------- base ---
def base_layer():
    """Gradient, broad light falloff and a faint horizontal brush grain."""
    rng = np.random.RandomState(20261212)
    y = np.linspace(0, 1, H)[:, None]
    x = np.linspace(0, 1, W)[None, :]
    top, bot = np.array(PANEL_TOP), np.array(PANEL_BOTTOM)
    t = np.clip(y * 0.85 + x * 0.15, 0, 1)[..., None]
    col = top * (1 - t) + bot * t
    # light pool from the upper left, darker far corner
    d = np.sqrt(((x - 0.25) * 2.2) ** 2 + ((y - 0.1) * 1.1) ** 2)
    col *= (1.10 - 0.22 * np.clip(d, 0, 1.6) / 1.6)[..., None]
    # brushed grain: per-row streaks, slowly varying along x
    rows = rng.normal(0, 1, (H, 1))
    rows = np.convolve(rows[:, 0], np.ones(3) / 3, "same")[:, None]
    along = 0.6 + 0.4 * np.sin(x * 7.0 + rng.uniform(0, 6.28, (H, 1)))
    grain = rows * along * (1.2 / 255.0)
    col = col + grain[..., None]
    img = np.empty((H, W, 4), np.uint8)
    img[..., :3] = np.clip(np.rint(col * 255), 0, 255).astype(np.uint8)
    img[..., 3] = 255
    return img


# --------------------------------------------------------------- pieces ---
def groove(ctx, x0, y0, x1, y1):
    """An engraved line: dark cut with a lit lower/right lip."""
    ctx.move_to(x0, y0)
    ctx.line_to(x1, y1)
    ctx.set_source_rgba(0, 0, 0, 0.55)
    ctx.set_line_width(2)
    ctx.stroke()
    ctx.move_to(x0 + 0.5, y0 + 1.8)
    ctx.line_to(x1 + 0.5, y1 + 1.8)
    ctx.set_source_rgba(1, 0.95, 0.85, 0.07)
    ctx.set_line_width(1.2)
    ctx.stroke()


def screw(ctx, cx, cy, r=10, turn=0.4):
    paint_shadow(ctx, W, H, lambda c: circle(c, cx, cy, r), 2, 2, 0.6)
    circle(ctx, cx, cy, r)
    ctx.set_source(lit_linear(cx, cy, r, (0.62, 0.60, 0.56), (0.12, 0.12, 0.12)))
    ctx.fill()
    circle(ctx, cx, cy, r * 0.8)
    ctx.set_source(lit_linear(cx, cy, r, (0.22, 0.21, 0.2), (0.5, 0.48, 0.45)))
    ctx.fill()
    # hex socket
    ctx.new_path()
    for i in range(6):
        a = turn + i * math.pi / 3
        ctx.line_to(cx + r * 0.42 * math.cos(a), cy + r * 0.42 * math.sin(a))
    ctx.close_path()
    ctx.set_source_rgba(0.03, 0.03, 0.03, 1)
    ctx.fill()


def recess(ctx, shape, depth=6, sigma=5, fill=PANEL_DEEP, alpha=1.0, rim=True):
    shape(ctx)
    ctx.set_source_rgba(*fill, alpha)
    ctx.fill()
    inner_shadow(ctx, W, H, shape, depth, sigma, 0.85)
    if rim:
        # lit lower-right lip, dark upper-left edge
        shape(ctx)
        ctx.set_source(linear(0, 0, LIGHT[0] * 40, LIGHT[1] * 40,
                              [(0, 0, 0, 0, 0.5), (1, 1, 0.95, 0.85, 0.10)]))
        ctx.set_line_width(1.5)
        ctx.stroke()


def knob_socket(ctx, name, numerals=None, ends=None):
    (cx, cy), S = knob_geometry(name)
    r = (knobs.R_BODY + 0.016) * S
    recess(ctx, lambda c: circle(c, cx, cy, r), depth=S * 0.02, sigma=S * 0.012)
    # faint lit lip round the socket
    ctx.new_path()
    ctx.arc(cx, cy, r + 1.5, LIGHT_ANGLE + math.pi - 1.4, LIGHT_ANGLE + math.pi + 1.4)
    ctx.set_source_rgba(1, 0.95, 0.85, 0.10)
    ctx.set_line_width(2)
    ctx.stroke()
    if numerals:
        n = len(numerals)
        size = SMALL_TYPE
        for i, txt in enumerate(numerals):
            a = knobs.START + knobs.SWEEP * i / (n - 1)
            rr = S * 0.555
            x, y = cx + rr * math.sin(a), cy - rr * math.cos(a)
            print_legend(ctx, txt, x, y + size * 0.36, size, IVORY_DIM, tracking=0)
    if ends:
        size = SMALL_TYPE
        for txt, a in zip(ends, (knobs.START, knobs.START + knobs.SWEEP)):
            rr = S * 0.56
            x, y = cx + rr * math.sin(a), cy - rr * math.cos(a)
            print_legend(ctx, txt, x, y + size * 0.9, size, IVORY_DIM, tracking=size * 0.1)


def plate_outline(ctx, x, y, w, h, r):
    rounded_rect(ctx, x, y, w, h, r)
    ctx.set_source_rgba(0, 0, 0, 0.5)
    ctx.set_line_width(2)
    ctx.stroke()
    rounded_rect(ctx, x + 1.5, y + 1.5, w - 3, h - 3, r)
    ctx.set_source_rgba(1, 0.95, 0.85, 0.05)
    ctx.set_line_width(1)
    ctx.stroke()


def valve_window(ctx):
    x, y, w, h = LAYOUT["valveFilmStrip"][0]
    m = 14
    wx, wy, ww, wh = x - m, y - m + 4, w + 2 * m, h + 2 * m - 10
    # brass bezel standing proud of the panel
    bezel = lambda c: rounded_rect(c, wx - 12, wy - 12, ww + 24, wh + 24, 30)
    paint_shadow(ctx, W, H, bezel, 5, 5, 0.7)
    bezel(ctx)
    ctx.set_source(lit_linear(wx + ww / 2, wy + wh / 2, wh * 0.6, mix(BRASS, (1, 0.95, 0.8), 0.2),
                              scale_rgb(BRASS, 0.25)))
    ctx.fill()
    rounded_rect(ctx, wx - 11, wy - 11, ww + 22, wh + 22, 29)
    ctx.set_source_rgba(1, 0.95, 0.8, 0.25)
    ctx.set_line_width(1.2)
    ctx.stroke()
    # deep window, warm-black back wall with a perforated screen
    win = lambda c: rounded_rect(c, wx, wy, ww, wh, 20)
    win(ctx)
    ctx.set_source(linear(0, wy, 0, wy + wh, [(0, 0.045, 0.04, 0.035, 1), (1, 0.02, 0.018, 0.016, 1)]))
    ctx.fill()
    ctx.save()
    win(ctx)
    ctx.clip()
    step = 14
    for j in range(int(wh / step) + 1):
        for i in range(int(ww / step) + 1):
            px = wx + 7 + i * step + (step / 2 if j % 2 else 0)
            py = wy + 7 + j * step
            circle(ctx, px, py, 3.2)
    ctx.set_source_rgba(0, 0, 0, 0.8)
    ctx.fill()
    ctx.restore()
    inner_shadow(ctx, W, H, win, 10, 8, 0.95)
    # glass pane over the window: one soft diagonal reflection
    ctx.save()
    win(ctx)
    ctx.clip()
    ctx.move_to(wx, wy + wh * 0.35)
    ctx.line_to(wx + ww * 0.55, wy)
    ctx.line_to(wx + ww * 0.75, wy)
    ctx.line_to(wx, wy + wh * 0.5)
    ctx.close_path()
    ctx.set_source_rgba(1, 1, 1, 0.025)
    ctx.fill()
    ctx.restore()
    # bezel screws
    for sx, sy in ((wx - 1, wy - 1), (wx + ww + 1, wy - 1), (wx - 1, wy + wh + 1), (wx + ww + 1, wy + wh + 1)):
        screw(ctx, sx, sy, 7, 0.9)


def vent(ctx, x, y, w, h, slots, slot_h=12):
    gap = (h - slots * slot_h) / (slots - 1)
    for i in range(slots):
        sy = y + i * (slot_h + gap)
        recess(ctx, lambda c, sy=sy: rounded_rect(c, x, sy, w, slot_h, slot_h / 2), depth=4, sigma=2.5,
               fill=(0.01, 0.01, 0.01))


def header(ctx):
    # header rail, a separate darker strip screwed on above the faceplate
    rail = lambda c: rounded_rect(c, 8, 8, W - 16, 150, 14)
    paint_shadow(ctx, W, H, rail, 4, 6, 0.75)
    rail(ctx)
    ctx.set_source(linear(0, 8, 0, 158, [(0, 0.13, 0.125, 0.118, 1), (1, 0.075, 0.072, 0.068, 1)]))
    ctx.fill()
    rounded_rect(ctx, 9, 9, W - 18, 148, 13)
    ctx.set_source(linear(0, 8, 0, 158, [(0, 1, 0.95, 0.85, 0.16), (0.3, 1, 1, 1, 0.0), (1, 0, 0, 0, 0.6)]))
    ctx.set_line_width(2)
    ctx.stroke()
    # well for the preset bar and its buttons (drawn by the editor)
    bx, by, bw, bh = PRESET_BAR
    wx0, wy0 = bx - 14, by - 12
    wx1, wy1 = PRESET_BUTTONS[-1][0] + 81 + 14, by + bh + 12
    recess(ctx, lambda c: rounded_rect(c, wx0, wy0, wx1 - wx0, wy1 - wy0, 12), depth=5, sigma=4,
           fill=(0.047, 0.045, 0.043))
    # thin divider between the name display and the buttons
    groove(ctx, 1515, wy0 + 16, 1515, wy1 - 16)
    # product name and maker
    print_legend(ctx, "Dromlith3", 196, 98, 62, IVORY, "left", tracking=2.5)
    print_legend(ctx, "BRENVIK", 200, 138, SMALL_TYPE, AMBER, "left", tracking=9)
    # vents at the right end of the rail
    vent(ctx, 2000, 40, 470, 86, 5, 10)
    for sx, sy in ((26, 26), (26, 140), (W - 26, 26), (W - 26, 140)):
        screw(ctx, sx, sy, 8, 0.3 + sx * 0.001)


def nameplate(ctx):
    # engraved maker's plate above the overdrive switch
    x, y, w, h = 60, 205, 400, 185
    plate = lambda c: rounded_rect(c, x, y, w, h, 12)
    paint_shadow(ctx, W, H, plate, 3, 3, 0.6)
    plate(ctx)
    ctx.set_source(linear(x, y, x + w * 0.3, y + h, [(0, *mix(BRASS, (1, 0.95, 0.85), 0.15), 1),
                                                      (1, *scale_rgb(BRASS, 0.55), 1)]))
    ctx.fill()
    # fine brushing on the brass
    for i in range(0, h, 3):
        ctx.move_to(x + 4, y + i + 0.5)
        ctx.line_to(x + w - 4, y + i + 0.5)
        ctx.set_source_rgba(1, 1, 1, 0.03 if i % 2 else 0.0)
        ctx.set_line_width(1)
        ctx.stroke()
    rounded_rect(ctx, x + 1, y + 1, w - 2, h - 2, 11)
    ctx.set_source(linear(x, y, x + w, y + h, [(0, 1, 1, 0.9, 0.45), (0.5, 1, 1, 1, 0.0), (1, 0, 0, 0, 0.5)]))
    ctx.set_line_width(2)
    ctx.stroke()
    rounded_rect(ctx, x + 14, y + 14, w - 28, h - 28, 6)
    ctx.set_source_rgba(0.12, 0.08, 0.03, 0.8)
    ctx.set_line_width(2)
    ctx.stroke()
    # engraved (dark-filled) lettering
    ink = (0.10, 0.07, 0.035)

    def engrave(text, cx, base, size, tracking):
        text_path(ctx, text, cx + 0.8, base + 1.2, size, "centre", tracking)
        ctx.set_source_rgba(1, 0.95, 0.8, 0.35)
        ctx.fill()
        text_path(ctx, text, cx, base, size, "centre", tracking)
        ctx.set_source_rgba(*ink, 0.95)
        ctx.fill()

    engrave("BRENVIK", x + w / 2, y + 72, 40, 12)
    engrave("VALVE PROCESSOR", x + w / 2, y + 116, SMALL_TYPE, 2)
    engrave("MODEL  D-3", x + w / 2, y + 155, SMALL_TYPE, 4)
    for sx, sy in ((x + 16, y + h / 2), (x + w - 16, y + h / 2)):
        screw(ctx, sx, sy, 6, 1.1)


def legends(ctx):
    L = 34  # main legend size
    s = SMALL_TYPE  # the rest
    # drive
    (dcx, dcy), dS = knob_geometry("driveKnob")
    print_legend(ctx, "DRIVE", dcx, 262, L)
    # output and link
    (ocx, ocy), oS = knob_geometry("outputKnob")
    print_legend(ctx, "OUTPUT", ocx, 262, L)
    lx, ly, lw, lh = LAYOUT["linkToggle"][0]
    print_legend(ctx, "LINK", lx - 10, ly + lh / 2 + 8, s, IVORY, "right")
    # valve type row
    tx0 = LAYOUT["typeTToggle"][0][0]
    tx1 = LAYOUT["typeP2Toggle"][0][0] + LAYOUT["typeP2Toggle"][0][2]
    print_legend(ctx, "VALVE TYPE", (tx0 + tx1) / 2, 955, s)
    # mix
    (mcx, mcy), mS = knob_geometry("mixKnob")
    print_legend(ctx, "MIX", mcx, 955, L)
    # overdrive
    ox, oy, ow, oh = LAYOUT["overDriveToggle"][0]
    print_legend(ctx, "OVERDRIVE", ox + ow / 2, oy - 16, L * 0.85)
    # ultra and power
    ux, uy, uw, uh = LAYOUT["ultraToggle"][0]
    print_legend(ctx, "HIGH QUALITY", ux + uw / 2, uy + uh + 32, s)
    px, py, pw, ph = LAYOUT["powerToggle"][0]
    print_legend(ctx, "POWER", px + pw / 2, py + ph + 34, s)
    # small knobs: name and range under each
    for name, title, rng in (("inputTrimKnob", "INPUT", "\u00b112 dB"), ("outputTrimKnob", "OUTPUT", "\u00b112 dB"),
                             ("highPassKnob", "HIGH PASS", "20\u2013200 Hz"),
                             ("lowPassKnob", "LOW PASS", "8\u201320 kHz")):
        (cx, cy), S = knob_geometry(name)
        # tighter tracking keeps neighbouring names apart (the knobs are 180 units apart)
        print_legend(ctx, title, cx, 958, s, tracking=s * 0.06)
        print_legend(ctx, rng, cx, 996, s, IVORY_DIM, tracking=1)


def sections(ctx):
    # engraved lines grouping the controls
    groove(ctx, 500, 190, 500, 1000)
    groove(ctx, 1500, 800, 2290, 800)
    plate_outline(ctx, 506, 776, 467, 146, 14)


def draw_panel(ctx):
    sections(ctx)
    header(ctx)
    nameplate(ctx)
    valve_window(ctx)
    # sockets under the controls
    knob_socket(ctx, "driveKnob", [str(i) for i in range(11)])
    knob_socket(ctx, "outputKnob", [str(i) for i in range(11)])
    knob_socket(ctx, "mixKnob", ends=("DRY", "WET"))
    for name in ("inputTrimKnob", "outputTrimKnob", "lowPassKnob", "highPassKnob"):
        knob_socket(ctx, name)
    # overdrive: a recessed seat for its plate
    ox, oy, ow, oh = LAYOUT["overDriveToggle"][0]
    qx, qy, qw, qh = toggles.OD_PLATE
    recess(ctx, lambda c: rounded_rect(c, ox + qx - 8, oy + qy - 7, qw + 16, qh + 14, 22), depth=4, sigma=3,
           fill=(0.05, 0.048, 0.045))
    # round seats for the push buttons and the lamp
    for name, f in (("linkToggle", 0.43), ("ultraToggle", 0.43), ("powerToggle", 0.385)):
        (cx, cy) = rect_centre(LAYOUT[name][0])
        r = min(LAYOUT[name][0][2], LAYOUT[name][0][3]) * f
        recess(ctx, lambda c, cx=cx, cy=cy, r=r: circle(c, cx, cy, r), depth=4, sigma=3)
    legends(ctx)
    # cooling slots in the free corners
    vent(ctx, 80, 860, 360, 92, 5, 10)
    groove(ctx, 2330, 190, 2330, 1000)
    vent(ctx, 2375, 300, 120, 560, 18, 12)
    # faceplate screws
    for sx, sy in ((26, H - 26), (W - 26, H - 26), (26, 190), (W - 26, 190)):
        screw(ctx, sx, sy, 10, 0.2 + sy * 0.003)


def faceplate_edge(ctx):
    rounded_rect(ctx, 1, 1, W - 2, H - 2, 4)
    ctx.set_source(linear(0, 0, W * 0.05, H, [(0, 1, 0.95, 0.85, 0.18), (1, 0, 0, 0, 0.8)]))
    ctx.set_line_width(2)
    ctx.stroke()


def render_background():
    base = base_layer()
    surf = rgba_surface(base)
    import cairo
    ctx = cairo.Context(surf)
    ctx.set_antialias(cairo.ANTIALIAS_BEST)
    draw_panel(ctx)
    faceplate_edge(ctx)
    return surface_rgba(surf)


# ----------------------------------------------------------------- logo ---
def render_logo():
    w, h = 92, 86
    surf, ctx = new_surface(w, h)
    cx, cy = w / 2.0, h / 2.0 - 1
    R = 38.0

    def hexagon(c, r):
        c.new_path()
        for i in range(6):
            a = math.pi / 6 + i * math.pi / 3
            c.line_to(cx + r * math.cos(a), cy + r * math.sin(a))
        c.close_path()

    paint_shadow(ctx, w, h, lambda c: hexagon(c, R), 2, 2, 0.6)
    hexagon(ctx, R)
    ctx.set_source(lit_linear(cx, cy, R, mix(BRASS, (1, 0.95, 0.8), 0.4), scale_rgb(BRASS, 0.4)))
    ctx.fill()
    hexagon(ctx, R - 5)
    ctx.set_source(lit_linear(cx, cy, R, (0.06, 0.055, 0.05), (0.16, 0.15, 0.14)))
    ctx.fill()
    # a small valve glyph glowing behind the letter
    ctx.rectangle(0, 0, w, h)
    ctx.set_source(radial(cx, cy + 4, 0, cx, cy + 4, 26, [(0, *AMBER, 0.55), (1, *AMBER, 0.0)]))
    ctx.fill()
    text_path(ctx, "B", cx + 1, cy + 16, 44, "centre", 0)
    ctx.set_source_rgba(0, 0, 0, 0.5)
    ctx.fill()
    text_path(ctx, "B", cx, cy + 15, 44, "centre", 0)
    ctx.set_source(linear(0, cy - 16, 0, cy + 16, [(0, 1, 0.9, 0.7, 1), (1, *AMBER, 1)]))
    ctx.fill()
    return surface_rgba(surf)
