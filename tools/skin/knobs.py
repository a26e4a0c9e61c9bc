"""Rotary knob film strips: 64 frames, frame 0 at the minimum (pointer at
seven o'clock), frame 63 at the maximum (five o'clock), 270 degrees apart.

A knob is a ribbed bakelite body with a satin-black top and an ivory pointer
line; around it a printed scale whose ticks are lit amber up to the pointer.
The light is fixed (upper left), so highlights stay put while the body and
the pointer turn. Proportions are relative to S = min(frame w, h) so one
drawing serves every size."""

import math

import numpy as np

from skinlib import (AMBER, AMBER_DEEP, BAKELITE, BRASS, IVORY, IVORY_DIM, LIGHT_ANGLE,
                     STEEL_HI, STEEL_LO, circle, conic_mesh, lit_linear, mix,
                     new_surface, paint_shadow, radial, scale_rgb, surface_rgba)

FRAMES = 64
SWEEP = math.radians(270.0)
START = -math.radians(135.0)   # clockwise from twelve o'clock

# Radii as fractions of S. The pointer test reads the ring POINTER_TEST_*
# (0.12 S .. 0.28 S), where only the dark top and the pointer are.
R_TICK_IN, R_TICK_OUT, R_TICK_MAJOR_IN = 0.425, 0.468, 0.405
R_ARC = 0.392
R_BODY = 0.372
R_COLLAR = 0.305
R_TOP = 0.292


class KnobStyle:
    def __init__(self, w, h, collar, ticks, major_every, ridges, top_tint=(1.0, 1.0, 1.0)):
        self.w, self.h = w, h
        self.collar = collar          # (hi, lo) colours of the ring round the top
        self.ticks = ticks
        self.major_every = major_every
        self.ridges = ridges
        self.top_tint = top_tint


BRASS_COLLAR = (mix(BRASS, (1, 0.95, 0.8), 0.35), scale_rgb(BRASS, 0.35))
STEEL_COLLAR = (STEEL_HI, STEEL_LO)

# resource file name -> style
KNOBS = {
    "Butter_Chicken_Knob": KnobStyle(399, 383, BRASS_COLLAR, 41, 4, 60),
    "Right_Output_Knob": KnobStyle(371, 381, STEEL_COLLAR, 41, 4, 56),
    "Middle_Knob": KnobStyle(371, 381, STEEL_COLLAR, 21, 2, 48),
    "Input_adj": KnobStyle(125, 117, STEEL_COLLAR, 13, 6, 24),
    "Output_adj": KnobStyle(133, 121, STEEL_COLLAR, 13, 6, 24),
    "2k_to_20k": KnobStyle(129, 141, STEEL_COLLAR, 13, 6, 24),
    "20hz_to_2k": KnobStyle(192, 178, STEEL_COLLAR, 21, 2, 32),
}


def pointer_angle(frame):
    return START + SWEEP * frame / (FRAMES - 1)


def _polar(cx, cy, r, a):
    # a: clockwise from twelve o'clock
    return cx + r * math.sin(a), cy - r * math.cos(a)


def _screen_angle(a):
    # clockwise-from-top angle to cairo's angle (from +x, clockwise on screen)
    return a - math.pi / 2


def _rim(ctx, cx, cy, r_out, r_in, colour, lit_alpha, shade_alpha):
    """A ring whose alpha follows the light: lit_alpha facing it, shade_alpha
    facing away, fading smoothly in between."""
    def col(a):
        c = math.cos(a - LIGHT_ANGLE)
        alpha = lit_alpha * max(0.0, c) ** 1.5 + shade_alpha * max(0.0, -c) ** 1.5
        return (*colour, alpha)

    circle(ctx, cx, cy, r_out)
    ctx.set_source(conic_mesh(cx, cy, r_out, col, 72, r_in))
    ctx.fill()


def draw_knob(ctx, st, frame, shadow_mask_cache):
    w, h = st.w, st.h
    S = float(min(w, h))
    cx, cy = w / 2.0, h / 2.0
    ang = pointer_angle(frame)
    lw = max(1.0, S * 0.0075)

    # --- scale: printed ticks, those up to the pointer lit by a lamp behind
    for i in range(st.ticks):
        t = i / (st.ticks - 1)
        a = START + SWEEP * t
        major = i % st.major_every == 0
        r0 = (R_TICK_MAJOR_IN if major else R_TICK_IN) * S
        r1 = R_TICK_OUT * S
        lit = a <= ang + 1e-9
        x0, y0 = _polar(cx, cy, r0, a)
        x1, y1 = _polar(cx, cy, r1, a)
        ctx.move_to(x0, y0)
        ctx.line_to(x1, y1)
        ctx.set_line_cap(1)  # round
        if lit:
            ctx.set_source_rgba(*AMBER, 0.28)
            ctx.set_line_width(lw * (4.6 if major else 3.6))
            ctx.stroke_preserve()
            ctx.set_source_rgba(*mix(AMBER, (1, 0.92, 0.75), 0.35), 1.0)
        else:
            ctx.set_source_rgba(*IVORY_DIM, 0.55)
        ctx.set_line_width(lw * (1.9 if major else 1.2))
        ctx.stroke()

    # lit arc just inside the ticks, from the minimum to the pointer
    if frame > 0:
        a0, a1 = _screen_angle(START), _screen_angle(ang)
        ctx.new_path()
        ctx.arc(cx, cy, R_ARC * S, a0, a1)
        ctx.set_source_rgba(*AMBER, 0.22)
        ctx.set_line_width(lw * 4.0)
        ctx.stroke_preserve()
        ctx.set_source_rgba(*AMBER, 0.95)
        ctx.set_line_width(lw * 1.4)
        ctx.stroke()

    # --- shadow of the body on the panel (same every frame)
    key = (w, h)
    if key not in shadow_mask_cache:
        shadow_mask_cache[key] = True
    paint_shadow(ctx, w, h, lambda c: circle(c, cx, cy, R_BODY * S), S * 0.045, S * 0.03, 0.75)

    # --- body: dark ribbed bakelite, ribs turn with the knob
    circle(ctx, cx, cy, R_BODY * S)
    ctx.set_source(lit_linear(cx, cy, R_BODY * S, scale_rgb(BAKELITE, 2.4), scale_rgb(BAKELITE, 0.5)))
    ctx.fill()
    n = st.ridges
    for i in range(n):
        a = ang + 2 * math.pi * i / n
        sa = _screen_angle(a)
        # ridge faces catch the light by how they face it
        facing = math.cos(sa - LIGHT_ANGLE)
        ctx.new_path()
        half = math.pi / n * 0.45
        ctx.arc(cx, cy, R_BODY * S - 0.3, sa - half, sa + half)
        ctx.arc_negative(cx, cy, R_COLLAR * S, sa + half, sa - half)
        ctx.close_path()
        b = 0.10 + 0.20 * max(0.0, facing)
        ctx.set_source_rgba(b, b * 0.96, b * 0.9, 0.55)
        ctx.fill()
    # rim highlight on the lit side of the body, fading round the sides
    _rim(ctx, cx, cy, R_BODY * S, R_BODY * S - lw * 1.6, (1, 0.97, 0.9), 0.28, 0.0)

    # --- collar ring round the top: polished metal, spun highlights fixed to the light
    hi, lo = st.collar

    def collar_colour(a):
        f = 0.5 + 0.5 * math.cos(2 * (a - LIGHT_ANGLE))
        f = f ** 3 * 0.8 + 0.2 * (0.5 + 0.5 * math.cos(a - LIGHT_ANGLE))
        return (*mix(lo, hi, f), 1.0)

    circle(ctx, cx, cy, R_COLLAR * S)
    ctx.set_source(conic_mesh(cx, cy, R_COLLAR * S, collar_colour, 72, R_TOP * S - 1))
    ctx.fill()

    # --- top face: satin black with a soft spun sheen (kept dark so the pointer reads)
    def top_colour(a):
        f = 0.5 + 0.5 * math.cos(2 * (a - LIGHT_ANGLE))
        v = 0.055 + 0.11 * f ** 4
        return (v * st.top_tint[0], v * 0.97 * st.top_tint[1], v * 0.92 * st.top_tint[2], 1.0)

    circle(ctx, cx, cy, R_TOP * S)
    ctx.set_source(conic_mesh(cx, cy, R_TOP * S, top_colour, 96))
    ctx.fill()
    # slight dish: darker towards the lit rim, a glint away from it
    circle(ctx, cx, cy, R_TOP * S)
    ctx.set_source(radial(cx, cy, 0, cx, cy, R_TOP * S,
                          [(0, 0, 0, 0, 0.0), (0.85, 0, 0, 0, 0.0), (1.0, 0, 0, 0, 0.45)]))
    ctx.fill()

    # raised edge of the top: lit rim towards the light, shade away from it
    _rim(ctx, cx, cy, R_TOP * S, R_TOP * S - lw * 1.3, (1, 0.96, 0.88), 0.30, 0.0)
    _rim(ctx, cx, cy, R_TOP * S, R_TOP * S - lw * 1.8, (0, 0, 0), 0.0, 0.5)
    # broad soft reflection of the light on the satin top
    hx, hy = cx + math.cos(LIGHT_ANGLE) * R_TOP * S * 0.45, cy + math.sin(LIGHT_ANGLE) * R_TOP * S * 0.45
    circle(ctx, cx, cy, R_TOP * S)
    ctx.set_source(radial(hx, hy, 0, hx, hy, R_TOP * S * 0.9,
                          [(0, 1, 0.97, 0.9, 0.10), (1, 1, 0.97, 0.9, 0.0)]))
    ctx.fill()

    # --- pointer: ivory inlay from near the centre across the collar
    px0, py0 = _polar(cx, cy, 0.075 * S, ang)
    px1, py1 = _polar(cx, cy, (R_BODY - 0.012) * S, ang)
    pw = S * 0.030
    ctx.set_line_cap(1)
    ctx.move_to(px0, py0)
    ctx.line_to(px1, py1)
    ctx.set_source_rgba(0, 0, 0, 0.7)      # engraved groove
    ctx.set_line_width(pw + lw * 1.6)
    ctx.stroke()
    ctx.move_to(px0, py0)
    ctx.line_to(px1, py1)
    ctx.set_source_rgba(*IVORY, 1.0)
    ctx.set_line_width(pw)
    ctx.stroke()
    # a brighter core keeps the pointer the brightest thing on the knob
    ctx.move_to(px0, py0)
    ctx.line_to(px1, py1)
    ctx.set_source_rgba(1.0, 0.98, 0.93, 1.0)
    ctx.set_line_width(pw * 0.45)
    ctx.stroke()

    # centre boss
    circle(ctx, cx, cy, 0.035 * S)
    ctx.set_source(lit_linear(cx, cy, 0.035 * S, (0.32, 0.31, 0.29), (0.04, 0.04, 0.04)))
    ctx.fill()


def render_strip(name):
    st = KNOBS[name]
    frames = []
    cache = {}
    for k in range(FRAMES):
        surf, ctx = new_surface(st.w, st.h)
        draw_knob(ctx, st, k, cache)
        frames.append(surface_rgba(surf))
    return np.vstack(frames)


def render_frame(name, k):
    st = KNOBS[name]
    surf, ctx = new_surface(st.w, st.h)
    draw_knob(ctx, st, k, {})
    return surface_rgba(surf)
