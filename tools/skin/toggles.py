"""Two-frame toggle images: each is the ON and the OFF picture stacked.

Which half is which follows the toggle classes of the editor: for the
Retro toggles (overdrive, link, ultra, power) the top half shows the toggle
switched on; for the type buttons the bottom half does. The power toggle
is the bypass switch, so its lamp is dark while it is on and lit while
the unit processes."""

import math

import numpy as np

from skinlib import (AMBER, AMBER_DEEP, BAKELITE, GLOW_RED, IVORY, IVORY_DIM, LIGHT, LIGHT_ANGLE,
                     STEEL_HI, STEEL_LO, circle, conic_mesh, linear, lit_linear, mix, new_surface,
                     paint_shadow, radial, rounded_rect, scale_rgb, set_font, surface_rgba, SMALL_TYPE,
                     text_path)


def _stack(top, bottom):
    return np.vstack([top, bottom])


def _render(w, h, draw, on):
    surf, ctx = new_surface(w, h)
    draw(ctx, w, h, on)
    return surface_rgba(surf)


def chrome_ring(ctx, cx, cy, r_out, r_in):
    def col(a):
        f = 0.5 + 0.5 * math.cos(2 * (a - LIGHT_ANGLE))
        f = f ** 2.5 * 0.85 + 0.15 * (0.5 + 0.5 * math.cos(a - LIGHT_ANGLE))
        return (*mix(STEEL_LO, STEEL_HI, f), 1.0)

    circle(ctx, cx, cy, r_out)
    ctx.set_source(conic_mesh(cx, cy, r_out, col, 72, r_in - 0.5))
    ctx.fill()
    # edge lines
    circle(ctx, cx, cy, r_out - 0.5)
    ctx.set_source_rgba(0, 0, 0, 0.6)
    ctx.set_line_width(1)
    ctx.stroke()


def glow(ctx, w, h, cx, cy, r, colour, alpha):
    ctx.rectangle(0, 0, w, h)
    ctx.set_source(radial(cx, cy, 0, cx, cy, r, [(0, *colour, alpha), (0.4, *colour, alpha * 0.4),
                                                 (1, *colour, 0.0)]))
    ctx.fill()


# ------------------------------------------------------- overdrive switch --
# the switch's mounting plate inside its 220 x 279 frame (x, y, w, h)
OD_PLATE = (24, 12, 172, 255)


def draw_overdrive(ctx, w, h, on):
    # mounting plate
    px, py, pw, ph = OD_PLATE
    plate = lambda c: rounded_rect(c, px, py, pw, ph, 18)
    paint_shadow(ctx, w, h, plate, 6, 6, 0.7)
    plate(ctx)
    ctx.set_source(linear(px, py, px + pw * 0.4, py + ph, [(0, 0.24, 0.225, 0.21, 1), (1, 0.08, 0.075, 0.07, 1)]))
    ctx.fill()
    rounded_rect(ctx, px + 1, py + 1, pw - 2, ph - 2, 17)
    ctx.set_source(linear(px, py, px + pw, py + ph, [(0, 1, 0.97, 0.9, 0.35), (0.5, 1, 1, 1, 0.04),
                                                     (1, 0, 0, 0, 0.6)]))
    ctx.set_line_width(2)
    ctx.stroke()
    # screws in the corners
    for sx, sy in ((px + 16, py + 16), (px + pw - 16, py + 16), (px + 16, py + ph - 16), (px + pw - 16, py + ph - 16)):
        circle(ctx, sx, sy, 6)
        ctx.set_source(lit_linear(sx, sy, 6, (0.7, 0.68, 0.64), (0.15, 0.15, 0.15)))
        ctx.fill()
        ctx.move_to(sx - 4, sy + 1.5)
        ctx.line_to(sx + 4, sy - 1.5)
        ctx.set_source_rgba(0, 0, 0, 0.7)
        ctx.set_line_width(1.4)
        ctx.stroke()

    # pilot lamp above the switch
    lx, ly = w / 2, py + 34
    chrome_ring(ctx, lx, ly, 17, 11)
    circle(ctx, lx, ly, 11)
    if on:
        ctx.set_source(radial(lx - 3, ly - 3, 0, lx, ly, 11, [(0, 1, 0.9, 0.6, 1), (0.5, *AMBER, 1),
                                                              (1, *AMBER_DEEP, 1)]))
        ctx.fill()
        glow(ctx, w, h, lx, ly, 46, AMBER, 0.55)
    else:
        ctx.set_source(radial(lx - 3, ly - 3, 0, lx, ly, 11, [(0, 0.45, 0.25, 0.12, 1), (1, 0.12, 0.05, 0.02, 1)]))
        ctx.fill()
        circle(ctx, lx - 4, ly - 4, 3)
        ctx.set_source_rgba(1, 1, 1, 0.35)
        ctx.fill()

    # ON / OFF marks beside the lever's two positions
    for txt, ty, lit in (("ON", py + 104, on), ("OFF", py + ph - 40, not on)):
        text_path(ctx, txt, w / 2 + 52, ty, SMALL_TYPE, "centre", 1.5)
        colour = (AMBER if txt == "ON" else IVORY) if lit else IVORY_DIM
        ctx.set_source_rgba(*colour, 1.0 if lit else 0.6)
        ctx.fill()

    # hex nut and bushing
    cx, cy = w / 2, py + ph * 0.57
    ctx.new_path()
    for i in range(6):
        a = math.pi / 6 + i * math.pi / 3
        ctx.line_to(cx + 36 * math.cos(a), cy + 36 * math.sin(a))
    ctx.close_path()
    ctx.set_source(lit_linear(cx, cy, 36, (0.82, 0.80, 0.76), (0.18, 0.18, 0.18)))
    ctx.fill()
    chrome_ring(ctx, cx, cy, 23, 12)
    circle(ctx, cx, cy, 12)
    ctx.set_source_rgba(0.02, 0.02, 0.02, 1)
    ctx.fill()

    # bat lever: tapered, with a ball end, leaning up (on) or down (off)
    length = 76
    bw, tw, ball = 10.0, 6.5, 14.0
    d = -1 if on else 1
    tip = (cx, cy + d * length)
    lever = lambda c: (c.move_to(cx - bw, cy), c.line_to(tip[0] - tw, tip[1]), c.line_to(tip[0] + tw, tip[1]),
                       c.line_to(cx + bw, cy), c.close_path(), circle(c, tip[0], tip[1], ball))
    paint_shadow(ctx, w, h, lever, 14 if on else 10, 5, 0.6)
    ctx.new_path()
    ctx.move_to(cx - bw, cy)
    ctx.line_to(tip[0] - tw, tip[1])
    ctx.line_to(tip[0] + tw, tip[1])
    ctx.line_to(cx + bw, cy)
    ctx.close_path()
    ctx.set_source(linear(cx - bw, 0, cx + bw, 0, [(0, 0.35, 0.35, 0.35, 1), (0.3, 0.95, 0.94, 0.92, 1),
                                                 (1, 0.22, 0.22, 0.22, 1)]))
    ctx.fill()
    circle(ctx, tip[0], tip[1], ball)
    ctx.set_source(radial(tip[0] - 5, tip[1] - 5, 0, tip[0], tip[1], ball,
                          [(0, 1, 1, 1, 1), (0.35, 0.75, 0.74, 0.72, 1), (1, 0.18, 0.18, 0.18, 1)]))
    ctx.fill()


# --------------------------------------------------- round push buttons ---
def _push_button(ctx, w, h, on, glyph):
    cx, cy = w / 2.0, h / 2.0
    R = min(w, h) * 0.40
    # bezel on the panel
    paint_shadow(ctx, w, h, lambda c: circle(c, cx, cy, R), 4, 4, 0.7)
    chrome_ring(ctx, cx, cy, R, R * 0.78)
    # lamp ring inside the bezel
    circle(ctx, cx, cy, R * 0.78)
    ctx.set_source_rgba(0.02, 0.02, 0.02, 1)
    ctx.fill()
    if on:
        ctx.new_path()
        ctx.arc(cx, cy, R * 0.72, 0, 2 * math.pi)
        ctx.set_source_rgba(*AMBER, 0.35)
        ctx.set_line_width(R * 0.16)
        ctx.stroke()
        ctx.new_path()
        ctx.arc(cx, cy, R * 0.72, 0, 2 * math.pi)
        ctx.set_source_rgba(*mix(AMBER, (1, 0.9, 0.7), 0.3), 1)
        ctx.set_line_width(R * 0.05)
        ctx.stroke()
        glow(ctx, w, h, cx, cy, R * 1.25, AMBER, 0.25)
    # cap: raised when off, pressed in when on
    depth = 1.5 if on else 5.0
    rc = R * 0.62
    sx, sy = LIGHT[0] * depth, LIGHT[1] * depth
    circle(ctx, cx + sx, cy + sy, rc)
    ctx.set_source_rgba(0, 0, 0, 0.65)
    ctx.fill()
    circle(ctx, cx, cy, rc)
    ctx.set_source(lit_linear(cx, cy, rc, (0.24, 0.23, 0.22), (0.05, 0.05, 0.05)))
    ctx.fill()
    circle(ctx, cx, cy, rc * 0.86)
    ctx.set_source(lit_linear(cx, cy, rc, (0.07, 0.07, 0.07), (0.16, 0.155, 0.15)))
    ctx.fill()
    colour = mix(AMBER, (1, 0.92, 0.75), 0.25) if on else IVORY_DIM
    glyph(ctx, cx, cy, rc, colour, on)


def _glyph_link(ctx, cx, cy, rc, colour, on):
    ctx.save()
    ctx.translate(cx, cy)
    ctx.rotate(-math.pi / 4)
    lw = rc * 0.13
    for dx in (-rc * 0.24, rc * 0.24):
        rounded_rect(ctx, dx - rc * 0.36, -rc * 0.19, rc * 0.72, rc * 0.38, rc * 0.19)
    ctx.restore()
    if on:
        ctx.set_source_rgba(*AMBER, 0.35)
        ctx.set_line_width(lw * 2.6)
        ctx.stroke_preserve()
    ctx.set_source_rgba(*colour, 1)
    ctx.set_line_width(lw)
    ctx.stroke()


def _glyph_text(text, size_f):
    def g(ctx, cx, cy, rc, colour, on):
        size = max(rc * size_f, SMALL_TYPE)
        text_path(ctx, text, cx, cy + size * 0.36, size, "centre", size * 0.04)
        if on:
            ctx.set_source_rgba(*AMBER, 0.35)
            ctx.set_line_width(size * 0.14)
            ctx.stroke_preserve()
        ctx.set_source_rgba(*colour, 1)
        ctx.fill()
    return g


def draw_link(ctx, w, h, on):
    _push_button(ctx, w, h, on, _glyph_link)


def draw_ultra(ctx, w, h, on):
    _push_button(ctx, w, h, on, _glyph_text("HQ", 0.62))


# ------------------------------------------------------------ power lamp --
def draw_power(ctx, w, h, lit):
    cx, cy = w / 2.0, h / 2.0
    R = 74.0
    paint_shadow(ctx, w, h, lambda c: circle(c, cx, cy, R), 6, 6, 0.75)
    if lit:
        glow(ctx, w, h, cx, cy, 103, GLOW_RED, 0.45)
    # knurled chrome bezel
    chrome_ring(ctx, cx, cy, R, R * 0.74)
    for i in range(48):
        a = 2 * math.pi * i / 48
        ctx.move_to(cx + R * 0.80 * math.cos(a), cy + R * 0.80 * math.sin(a))
        ctx.line_to(cx + R * 0.97 * math.cos(a), cy + R * 0.97 * math.sin(a))
        ctx.set_source_rgba(0, 0, 0, 0.25)
        ctx.set_line_width(1.2)
        ctx.stroke()
    rj = R * 0.72
    circle(ctx, cx, cy, rj)
    ctx.set_source_rgba(0.01, 0.0, 0.0, 1)
    ctx.fill()
    # faceted jewel: each facet a triangle shaded by where it faces
    n = 12
    if lit:
        base_hi, base_lo = (1.0, 0.58, 0.22), (0.75, 0.12, 0.02)
    else:
        base_hi, base_lo = (0.42, 0.10, 0.07), (0.10, 0.015, 0.01)
    # a fan of facets in the middle and a ring of facets round it
    ctx.save()
    circle(ctx, cx, cy, rj)
    ctx.clip()
    for ring in (0, 1):
        for i in range(n):
            a0 = 2 * math.pi * i / n
            a1 = 2 * math.pi * (i + 1) / n
            am = (a0 + a1) / 2
            facing = 0.5 + 0.5 * math.cos(am - LIGHT_ANGLE)
            ctx.new_path()
            if ring == 0:
                pts = [(0.0, 0.0), (0.55, a0), (0.55, a1)]
            else:
                pts = [(0.55, a0), (1.08, a0), (1.08, a1), (0.55, a1)]
            for r, ang in pts:
                ctx.line_to(cx + rj * r * math.cos(ang), cy + rj * r * math.sin(ang))
            ctx.close_path()
            if lit:
                f = 0.72 + 0.28 * (0.5 + 0.5 * facing) * (1.0 if ring == 0 else 0.6)
            else:
                f = 0.12 + 0.7 * facing ** 2 * (0.6 + 0.4 * ring) + (0.08 if i % 2 else 0.0)
            ctx.set_source_rgba(*mix(base_lo, base_hi, f), 1)
            ctx.fill_preserve()
            if lit:
                ctx.set_source_rgba(0.5, 0.05, 0.0, 0.25)
            else:
                ctx.set_source_rgba(0, 0, 0, 0.35)
            ctx.set_line_width(1)
            ctx.stroke()
    ctx.restore()
    if lit:
        circle(ctx, cx, cy, rj)
        ctx.set_source(radial(cx, cy, 0, cx, cy, rj, [(0, 1, 0.95, 0.8, 0.95), (0.45, 1, 0.55, 0.3, 0.5),
                                                       (1, 1, 0.3, 0.1, 0.0)]))
        ctx.fill()
    # specular glint of the one light
    gx, gy = cx + math.cos(LIGHT_ANGLE) * rj * 0.5, cy + math.sin(LIGHT_ANGLE) * rj * 0.5
    circle(ctx, gx, gy, rj * 0.22)
    ctx.set_source(radial(gx, gy, 0, gx, gy, rj * 0.22, [(0, 1, 1, 1, 0.75), (1, 1, 1, 1, 0)]))
    ctx.fill()


# ----------------------------------------------------- valve type keys ---
def _type_key(text):
    def draw(ctx, w, h, on):
        kx, ky, kw, kh = 26, 22, w - 52, h - 44
        # recess in the panel around the key
        rounded_rect(ctx, kx - 8, ky - 8, kw + 16, kh + 16, 16)
        ctx.set_source_rgba(0.0, 0.0, 0.0, 0.55)
        ctx.fill()
        depth = 2.0 if on else 8.0
        key = lambda c: rounded_rect(c, kx, ky, kw, kh, 12)
        paint_shadow(ctx, w, h, key, depth, 4 if on else 6, 0.8)
        off_x, off_y = (LIGHT[0] * 2, LIGHT[1] * 2) if on else (0, 0)
        ctx.save()
        ctx.translate(off_x, off_y)
        # key sides and face
        key(ctx)
        if on:
            ctx.set_source(linear(0, ky, 0, ky + kh, [(0, 1.0, 0.72, 0.36, 1), (0.5, *AMBER, 1),
                                                      (1, *AMBER_DEEP, 1)]))
        else:
            ctx.set_source(linear(0, ky, 0, ky + kh, [(0, 0.22, 0.21, 0.2, 1), (1, 0.07, 0.068, 0.065, 1)]))
        ctx.fill()
        rounded_rect(ctx, kx + 6, ky + 6, kw - 12, kh - 12, 9)
        if on:
            ctx.set_source(radial(kx + kw / 2, ky + kh / 2, 0, kx + kw / 2, ky + kh / 2, kw * 0.6,
                                  [(0, 1, 0.86, 0.6, 1), (1, 0.95, 0.52, 0.16, 1)]))
        else:
            ctx.set_source(linear(0, ky, 0, ky + kh, [(0, 0.10, 0.098, 0.095, 1), (1, 0.16, 0.155, 0.15, 1)]))
        ctx.fill()
        # bevel: lit upper-left edge, dark lower-right
        rounded_rect(ctx, kx + 1, ky + 1, kw - 2, kh - 2, 11)
        ctx.set_source(linear(kx, ky, kx + kw, ky + kh, [(0, 1, 1, 1, 0.45 if on else 0.25), (0.5, 1, 1, 1, 0.0),
                                                         (1, 0, 0, 0, 0.5)]))
        ctx.set_line_width(2)
        ctx.stroke()
        # legend
        size = 64 if len(text) == 1 else 58
        text_path(ctx, text, kx + kw / 2, ky + kh / 2 + size * 0.36, size, "centre", 2)
        if on:
            ctx.set_source_rgba(0.35, 0.12, 0.02, 0.9)
        else:
            ctx.set_source_rgba(*IVORY_DIM, 1)
        ctx.fill()
        ctx.restore()
        if on:
            glow(ctx, w, h, kx + kw / 2, ky + kh / 2, kw * 0.75, AMBER, 0.22)
    return draw


# resource file name -> (w, h of one half, draw, on-half is top)
TOGGLES = {
    "switch_Off_On": (220, 279, draw_overdrive, True),
    "link_button": (145, 141, draw_link, True),
    "UltraX": (145, 141, draw_ultra, True),
    "6_T_Off7_T_On": (203, 192, _type_key("T"), False),
    "1_P1_Off2_P1_On": (203, 192, _type_key("P1"), False),
    "3_P2_Off4_P2_On": (203, 192, _type_key("P2"), False),
}


def render_toggle(name):
    if name == "Light_Bulb_Off_On":
        # top half: bypass on, lamp dark; bottom half: processing, lamp lit
        return _stack(_render(206, 206, draw_power, False), _render(206, 206, draw_power, True))
    w, h, draw, on_top = TOGGLES[name]
    on, off = _render(w, h, draw, True), _render(w, h, draw, False)
    return _stack(on, off) if on_top else _stack(off, on)


ALL_TOGGLES = list(TOGGLES) + ["Light_Bulb_Off_On"]
