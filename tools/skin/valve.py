"""The valve film strip (64 frames of 302 x 438, frame 0 cold, frame 63 fully
lit) and the hidden level meter strip (64 frames of 71 x 364).

The valve is a glass envelope on a bakelite base: two grey plate boxes with
mica spacers, a silvered getter at the crown. With the level the heater and
the cathodes glow from dull red to bright orange, the plates take the warm
light, and a halo spreads round the glass."""

import math

import numpy as np

from skinlib import (AMBER, IVORY_DIM, circle, linear, mix, new_surface, paint_shadow, radial,
                     rounded_rect, scale_rgb, surface_rgba)

FRAMES = 64
W, H = 302, 438
VU_W, VU_H = 71, 364

# glass envelope
GX0, GX1 = 62.0, 240.0
GTOP, GBOT = 26.0, 352.0
CX = (GX0 + GX1) / 2.0


def glow_colour(t):
    """Heater colour from dull red (cold-ish) to bright orange-yellow."""
    c0 = (0.55, 0.08, 0.02)
    c1 = (1.0, 0.45, 0.08)
    c2 = (1.0, 0.72, 0.36)
    if t < 0.6:
        return mix(c0, c1, t / 0.6)
    return mix(c1, c2, (t - 0.6) / 0.4)


# The editor shows frame (level x 64) of the strip, where the level is the
# peak envelope of the processed signal, at twice its size with OverDrive on
# (three times with it off). At the default settings a guitar at -18 dBFS RMS
# reads 0.05 to 0.09 (frames 3 to 5) and even a hot 0 dBFS input stays below
# frame 13, while turning the drive up reaches the top. So the glow follows
# the level logarithmically: half heat at frame 4, about 70 % at frame 12,
# and the full glow only at the last frames.
HEAT_CURVE = 216.0


def heat_for_frame(k):
    """Glow of frame k, 0 (cold, frame 0) to 1 (frame 63), rising with every frame."""
    x = k / (FRAMES - 1.0)
    return math.log1p(HEAT_CURVE * x) / math.log1p(HEAT_CURVE)


def envelope(ctx):
    r = (GX1 - GX0) / 2.0
    ctx.new_path()
    ctx.move_to(GX0, GBOT)
    ctx.line_to(GX0, GTOP + r)
    ctx.arc(CX, GTOP + r, r, math.pi, 2 * math.pi)
    ctx.line_to(GX1, GBOT)
    ctx.close_path()


def draw_valve(ctx, k):
    t = heat_for_frame(k)
    g = glow_colour(t)
    heat = t ** 0.9   # 0 .. 1

    # halo round the whole valve, growing with the level
    # (an ellipse that fades out before the frame's edges, so no seam shows)
    if k > 0:
        ctx.save()
        ctx.translate(CX, 225)
        ctx.scale((W / 2.0 - 2) / 210.0, 1.0)
        ctx.arc(0, 0, 210, 0, 2 * math.pi)
        ctx.set_source(radial(0, 0, 10, 0, 0, 210,
                              [(0, *g, 0.55 * heat), (0.5, *g, 0.2 * heat), (1, *g, 0.0)]))
        ctx.fill()
        ctx.restore()

    # shadow of the valve on the back of the window
    paint_shadow(ctx, W, H, envelope, 8, 7, 0.55)

    # base: black bakelite with a brass ring
    rounded_rect(ctx, GX0 - 14, GBOT - 6, GX1 - GX0 + 28, 78, 10)
    ctx.set_source(linear(GX0 - 14, 0, GX1 + 14, 0,
                          [(0, 0.20, 0.19, 0.18, 1), (0.3, 0.09, 0.085, 0.08, 1), (1, 0.02, 0.02, 0.02, 1)]))
    ctx.fill()
    rounded_rect(ctx, GX0 - 14, GBOT - 6, GX1 - GX0 + 28, 12, 4)
    ctx.set_source(linear(GX0 - 14, 0, GX1 + 14, 0,
                          [(0, 0.85, 0.72, 0.48, 1), (0.35, 0.55, 0.42, 0.24, 1), (1, 0.16, 0.12, 0.07, 1)]))
    ctx.fill()
    for i in range(5):
        y = GBOT + 20 + i * 10
        ctx.move_to(GX0 - 6, y)
        ctx.line_to(GX1 + 6, y)
        ctx.set_source_rgba(1, 1, 1, 0.05)
        ctx.set_line_width(1.2)
        ctx.stroke()

    # inside of the glass: dark, then lit by the heater from within
    envelope(ctx)
    ctx.set_source(linear(GX0, 0, GX1, 0, [(0, 0.05, 0.05, 0.055, 0.72), (0.5, 0.02, 0.02, 0.02, 0.62),
                                           (1, 0.0, 0.0, 0.0, 0.78)]))
    ctx.fill()
    if k > 0:
        envelope(ctx)
        ctx.set_source(radial(CX, 215, 5, CX, 215, 150,
                              [(0, *g, 0.65 * heat), (1, *g, 0.0)]))
        ctx.fill()

    # getter flash: silvered crown
    ctx.save()
    envelope(ctx)
    ctx.clip()
    ctx.rectangle(GX0, GTOP, GX1 - GX0, 62)
    ctx.set_source(linear(0, GTOP, 0, GTOP + 62, [(0, 0.55, 0.56, 0.6, 0.95), (0.55, 0.35, 0.34, 0.36, 0.8),
                                                   (1, 0.2, 0.2, 0.22, 0.0)]))
    ctx.fill()
    ctx.restore()

    # structure: two mica discs, two plate boxes with a heater slot between
    def mica(y):
        rounded_rect(ctx, GX0 + 10, y, GX1 - GX0 - 20, 7, 3)
        ctx.set_source_rgba(0.62, 0.60, 0.55, 0.55)
        ctx.fill()
        rounded_rect(ctx, GX0 + 10, y, GX1 - GX0 - 20, 2, 1)
        ctx.set_source_rgba(1, 1, 1, 0.18)
        ctx.fill()

    plate_top, plate_bot = 120, 300
    # support rods and pins down to the base
    for x in (GX0 + 20, CX - 30, CX + 30, GX1 - 20):
        ctx.move_to(x, plate_top - 22)
        ctx.line_to(x, GBOT)
        ctx.set_source_rgba(0.55, 0.55, 0.55, 0.75)
        ctx.set_line_width(1.6)
        ctx.stroke()
        if k > 0:
            ctx.move_to(x, plate_top - 22)
            ctx.line_to(x, GBOT)
            ctx.set_source_rgba(*g, 0.35 * heat)
            ctx.set_line_width(1.6)
            ctx.stroke()

    for px in (CX - 62, CX + 8):
        pw = 54
        rounded_rect(ctx, px, plate_top, pw, plate_bot - plate_top, 4)
        cold = linear(px, 0, px + pw, 0, [(0, 0.16, 0.16, 0.165, 1), (0.3, 0.26, 0.26, 0.27, 1),
                                          (1, 0.07, 0.07, 0.075, 1)])
        ctx.set_source(cold)
        ctx.fill()
        # ribs pressed into the plates
        for yy in range(plate_top + 14, plate_bot - 8, 22):
            ctx.move_to(px + 6, yy)
            ctx.line_to(px + pw - 6, yy)
            ctx.set_source_rgba(0, 0, 0, 0.30)
            ctx.set_line_width(2.5)
            ctx.stroke()
            ctx.move_to(px + 6, yy + 2)
            ctx.line_to(px + pw - 6, yy + 2)
            ctx.set_source_rgba(1, 1, 1, 0.10)
            ctx.set_line_width(1.0)
            ctx.stroke()
        if k > 0:
            # warm light on the inner edges of the plates
            inner = px + pw if px < CX else px
            rounded_rect(ctx, px, plate_top, pw, plate_bot - plate_top, 4)
            ctx.set_source(linear(inner, 0, px + pw - inner + px, 0,
                                  [(0, *g, 0.55 * heat), (1, *g, 0.08 * heat)]))
            ctx.fill()

    # heater / cathode slot between the plates
    slot_x0, slot_x1 = CX - 8, CX + 8
    ctx.rectangle(slot_x0, plate_top - 6, slot_x1 - slot_x0, plate_bot - plate_top + 12)
    ctx.set_source_rgba(0.03, 0.03, 0.03, 1)
    ctx.fill()
    if k > 0:
        # glowing cathode sleeve and filament
        ctx.rectangle(slot_x0 - 10, plate_top - 20, slot_x1 - slot_x0 + 20, plate_bot - plate_top + 40)
        ctx.set_source(radial(CX, (plate_top + plate_bot) / 2, 2, CX, (plate_top + plate_bot) / 2, 110,
                              [(0, *g, 0.9 * heat), (1, *g, 0.0)]))
        ctx.fill()
        core = mix(g, (1, 0.9, 0.7), 0.5 * heat)
        rounded_rect(ctx, CX - 4, plate_top - 4, 8, plate_bot - plate_top + 8, 4)
        ctx.set_source_rgba(*core, min(1.0, 0.25 + 0.9 * heat))
        ctx.fill()
        for x in (CX - 2.0, CX + 2.0):
            ctx.move_to(x, plate_top - 4)
            ctx.line_to(x, plate_bot + 4)
            ctx.set_source_rgba(1, 0.85, 0.6, 0.8 * heat)
            ctx.set_line_width(1.2)
            ctx.stroke()
    mica(plate_top - 16)
    mica(plate_bot + 8)
    # the heater's hairpin loop above the top mica shows the hottest glow
    ctx.new_path()
    ctx.move_to(CX - 5, plate_top - 16)
    ctx.line_to(CX - 5, plate_top - 30)
    ctx.arc(CX, plate_top - 30, 5, math.pi, 2 * math.pi)
    ctx.line_to(CX + 5, plate_top - 16)
    ctx.set_line_width(2.2)
    if k > 0:
        ctx.set_source_rgba(*mix(g, (1, 0.9, 0.7), 0.4 * heat), min(1.0, 0.3 + heat))
        ctx.stroke_preserve()
        ctx.set_source_rgba(*g, 0.3 * heat)
        ctx.set_line_width(7)
    else:
        ctx.set_source_rgba(0.5, 0.5, 0.5, 0.7)
    ctx.stroke()

    # glass: edge tint, reflections of the one light (upper left), rim shade
    envelope(ctx)
    ctx.set_source(linear(GX0, 0, GX1, 0, [(0, 0.8, 0.85, 0.9, 0.22), (0.12, 0.8, 0.85, 0.9, 0.02),
                                           (0.85, 0.8, 0.85, 0.9, 0.0), (1, 0.8, 0.85, 0.9, 0.16)]))
    ctx.fill()
    # long highlight stripe
    rounded_rect(ctx, GX0 + 16, GTOP + 70, 14, 230, 7)
    ctx.set_source(linear(0, GTOP + 70, 0, GTOP + 300, [(0, 1, 1, 1, 0.0), (0.2, 1, 1, 1, 0.45),
                                                         (0.7, 1, 1, 1, 0.25), (1, 1, 1, 1, 0.0)]))
    ctx.fill()
    # dome glint
    ctx.save()
    ctx.translate(CX - 38, GTOP + 40)
    ctx.rotate(-0.7)
    ctx.scale(1.0, 0.45)
    circle(ctx, 0, 0, 26)
    ctx.restore()
    ctx.set_source(radial(CX - 38, GTOP + 40, 0, CX - 38, GTOP + 40, 26,
                          [(0, 1, 1, 1, 0.7), (1, 1, 1, 1, 0.0)]))
    ctx.fill()
    # faint right-hand reflection
    rounded_rect(ctx, GX1 - 26, GTOP + 110, 6, 170, 3)
    ctx.set_source_rgba(1, 1, 1, 0.10)
    ctx.fill()
    # outline of the glass
    envelope(ctx)
    ctx.set_source_rgba(0.85, 0.9, 0.95, 0.28)
    ctx.set_line_width(1.6)
    ctx.stroke()
    # warm reflection of the glow on the glass rim
    if k > 0:
        envelope(ctx)
        ctx.set_source_rgba(*g, 0.35 * heat)
        ctx.set_line_width(2.5)
        ctx.stroke()


def render_valve_frame(k):
    surf, ctx = new_surface(W, H)
    draw_valve(ctx, k)
    return surface_rgba(surf)


def render_valve_strip():
    return np.vstack([render_valve_frame(k) for k in range(FRAMES)])


# ---------------------------------------------------------------- meter ---
SEGMENTS = 16


def draw_vu(ctx, k):
    level = k / (FRAMES - 1.0)
    rounded_rect(ctx, 0.5, 0.5, VU_W - 1, VU_H - 1, 8)
    ctx.set_source(linear(0, 0, VU_W, 0, [(0, 0.10, 0.095, 0.09, 1), (1, 0.03, 0.03, 0.03, 1)]))
    ctx.fill_preserve()
    ctx.set_source_rgba(*IVORY_DIM, 0.35)
    ctx.set_line_width(1)
    ctx.stroke()
    seg_h = (VU_H - 24) / SEGMENTS
    for i in range(SEGMENTS):
        y = VU_H - 12 - (i + 1) * seg_h + 2
        fill = min(1.0, max(0.0, level * SEGMENTS - i))
        base = AMBER if i < SEGMENTS - 3 else (1.0, 0.25, 0.12)
        rounded_rect(ctx, 14, y, VU_W - 28, seg_h - 4, 3)
        ctx.set_source_rgba(*scale_rgb(base, 0.18), 1)
        ctx.fill()
        if fill > 0:
            rounded_rect(ctx, 14, y, VU_W - 28, seg_h - 4, 3)
            ctx.set_source_rgba(*base, fill)
            ctx.fill()


def render_vu_strip():
    frames = []
    for k in range(FRAMES):
        surf, ctx = new_surface(VU_W, VU_H)
        draw_vu(ctx, k)
        frames.append(surface_rgba(surf))
    return np.vstack(frames)
