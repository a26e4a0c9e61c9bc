"""Shared helpers of the skin generator: palette, light, fonts, shadows and a
deterministic PNG writer.

Everything here is pure: the same inputs give the same pixels and the same
PNG bytes (no timestamps, no text chunks, fixed zlib settings)."""

import atexit
import math
import os
import shutil
import struct
import tempfile
import zlib

import cairo
import numpy as np

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
SKIN_DIR = os.path.join(ROOT, "resources", "skin")
FONT_DIR = os.path.join(ROOT, "resources", "fonts")
FONT_FILE = os.path.join(FONT_DIR, "VogieSemiBoldExpanded.ttf")
FONT_FAMILY = "Manrope"

# ---------------------------------------------------------------- palette --
# Colours as (r, g, b) floats 0..1. See DESIGN.md.


def hexrgb(h):
    h = h.lstrip("#")
    return tuple(int(h[i:i + 2], 16) / 255.0 for i in (0, 2, 4))


PANEL_TOP = hexrgb("#2b2824")      # warm charcoal, lit edge of the faceplate
PANEL_BOTTOM = hexrgb("#1a1816")   # same, away from the light
PANEL_DEEP = hexrgb("#0d0c0b")     # recesses, wells, the valve window
IVORY = hexrgb("#e9dcbc")          # silkscreen legends and knob pointers
IVORY_DIM = hexrgb("#a89d85")      # secondary legends, unlit scale ticks
AMBER = hexrgb("#ffa63d")          # lamp light: lit scales, lit buttons
AMBER_DEEP = hexrgb("#c8641a")     # amber in shadow
BRASS = hexrgb("#b08d57")          # trim lines and bezels
STEEL_HI = hexrgb("#d8d4cc")       # polished metal, highlight side
STEEL_LO = hexrgb("#3a3835")       # polished metal, shadow side
BAKELITE = hexrgb("#151312")       # knob bodies
GLOW_RED = hexrgb("#ff3b1f")       # power lamp

# One light for everything: from the upper left. LIGHT points from the
# light towards the panel (screen coordinates, y down); shadows fall along it.
LIGHT = (0.42, 0.91)
LIGHT_ANGLE = math.atan2(-LIGHT[1], -LIGHT[0])   # direction the light comes from


def shadow_offset(depth):
    """Offset of a drop shadow for an object standing `depth` px above the panel."""
    return LIGHT[0] * depth, LIGHT[1] * depth


def mix(a, b, t):
    return tuple(x + (y - x) * t for x, y in zip(a, b))


def scale_rgb(c, f):
    return tuple(max(0.0, min(1.0, x * f)) for x in c)


# ------------------------------------------------------------------ fonts --

_font_ready = False


def use_embedded_font():
    """Point fontconfig at resources/fonts only, so text never depends on the
    fonts installed on the machine that runs the generator."""
    global _font_ready
    if _font_ready:
        return
    cache = tempfile.mkdtemp(prefix="skinfc")
    atexit.register(shutil.rmtree, cache, True)
    conf = os.path.join(cache, "fonts.conf")
    with open(conf, "w") as f:
        f.write('<?xml version="1.0"?><!DOCTYPE fontconfig SYSTEM "fonts.dtd">'
                "<fontconfig><dir>%s</dir><cachedir>%s</cachedir></fontconfig>"
                % (FONT_DIR, cache))
    os.environ["FONTCONFIG_FILE"] = conf
    _font_ready = True


def set_font(ctx, size):
    use_embedded_font()
    ctx.select_font_face(FONT_FAMILY, cairo.FONT_SLANT_NORMAL, cairo.FONT_WEIGHT_NORMAL)
    ctx.set_font_size(size)
    fo = cairo.FontOptions()
    fo.set_antialias(cairo.ANTIALIAS_GRAY)
    fo.set_hint_style(cairo.HINT_STYLE_NONE)
    fo.set_hint_metrics(cairo.HINT_METRICS_OFF)
    ctx.set_font_options(fo)


def text_width(ctx, text, tracking=0.0):
    w = 0.0
    for i, ch in enumerate(text):
        w += ctx.text_extents(ch).x_advance
        if i + 1 < len(text):
            w += tracking
    return w


def text_path(ctx, text, x, y, size, align="centre", tracking=0.0):
    """Adds `text` as a path with its baseline at y; align is left, centre or
    right about x; tracking is extra space between letters in px."""
    set_font(ctx, size)
    w = text_width(ctx, text, tracking)
    if align == "centre":
        x -= w / 2.0
    elif align == "right":
        x -= w
    for ch in text:
        ctx.move_to(x, y)
        ctx.text_path(ch)
        x += ctx.text_extents(ch).x_advance + tracking
    return w


def cap_height(size):
    return size * 0.72


# The smallest type on the skin. The editor opens at 35 % of the design grid;
# 29 px type has capitals of 20.9 px there, 7.3 screen pixels, the least
# that reads cleanly once the image is reduced.
SMALL_TYPE = 29


def print_legend(ctx, text, x, y, size, colour=IVORY, align="centre", tracking=None, alpha=1.0):
    """Silkscreen print: ivory ink with a faint dark edge below-right, as ink
    on a lit panel casts none but reads crisper with it."""
    if tracking is None:
        tracking = size * 0.12
    dx, dy = shadow_offset(1.2)
    ctx.new_path()
    text_path(ctx, text, x + dx, y + dy, size, align, tracking)
    ctx.set_source_rgba(0, 0, 0, 0.55 * alpha)
    ctx.fill()
    text_path(ctx, text, x, y, size, align, tracking)
    ctx.set_source_rgba(*colour, alpha)
    ctx.fill()


# ---------------------------------------------------------------- shapes ---


def rounded_rect(ctx, x, y, w, h, r):
    r = min(r, w / 2.0, h / 2.0)
    ctx.new_sub_path()
    ctx.arc(x + w - r, y + r, r, -math.pi / 2, 0)
    ctx.arc(x + w - r, y + h - r, r, 0, math.pi / 2)
    ctx.arc(x + r, y + h - r, r, math.pi / 2, math.pi)
    ctx.arc(x + r, y + r, r, math.pi, 3 * math.pi / 2)
    ctx.close_path()


def circle(ctx, cx, cy, r):
    ctx.new_sub_path()
    ctx.arc(cx, cy, r, 0, 2 * math.pi)
    ctx.close_path()


def linear(x0, y0, x1, y1, stops):
    p = cairo.LinearGradient(x0, y0, x1, y1)
    for s in stops:
        p.add_color_stop_rgba(*s)
    return p


def radial(cx0, cy0, r0, cx1, cy1, r1, stops):
    p = cairo.RadialGradient(cx0, cy0, r0, cx1, cy1, r1)
    for s in stops:
        p.add_color_stop_rgba(*s)
    return p


def lit_linear(cx, cy, r, hi, lo, hi_a=1.0, lo_a=1.0):
    """Linear gradient across a shape of radius r, bright towards the light."""
    ux, uy = -LIGHT[0], -LIGHT[1]
    return linear(cx + ux * r, cy + uy * r, cx - ux * r, cy - uy * r,
                  [(0, *hi, hi_a), (1, *lo, lo_a)])


def conic_mesh(cx, cy, r, colour_at, segments=96, r_inner=0.0):
    """A conic (angular) gradient as a mesh pattern: colour_at(angle) gives the
    (r, g, b, a) at each angle (radians, screen coordinates). Cairo has no
    conic gradient; spun metal needs one."""
    m = cairo.MeshPattern()
    for i in range(segments):
        a0 = 2 * math.pi * i / segments
        a1 = 2 * math.pi * (i + 1) / segments
        c0, c1 = colour_at(a0), colour_at(a1)
        m.begin_patch()
        if r_inner <= 0:
            m.move_to(cx, cy)
        else:
            m.move_to(cx + r_inner * math.cos(a0), cy + r_inner * math.sin(a0))
        m.line_to(cx + r * math.cos(a0), cy + r * math.sin(a0))
        m.line_to(cx + r * math.cos(a1), cy + r * math.sin(a1))
        if r_inner <= 0:
            m.line_to(cx, cy)
        else:
            m.line_to(cx + r_inner * math.cos(a1), cy + r_inner * math.sin(a1))
        m.set_corner_color_rgba(0, *c0)
        m.set_corner_color_rgba(1, *c0)
        m.set_corner_color_rgba(2, *c1)
        m.set_corner_color_rgba(3, *c1)
        m.end_patch()
    return m


# --------------------------------------------------------------- shadows ---


def _box_blur(a, radius, axis):
    if radius < 1:
        return a
    n = a.shape[axis]
    pad = [(0, 0)] * a.ndim
    pad[axis] = (radius + 1, radius)
    c = np.cumsum(np.pad(a, pad), axis=axis, dtype=np.float64)
    hi = np.take(c, np.arange(2 * radius + 1, 2 * radius + 1 + n), axis=axis)
    lo = np.take(c, np.arange(0, n), axis=axis)
    return (hi - lo) / (2 * radius + 1)


def gaussian_blur(a, sigma):
    """Three box blurs approximate a gaussian of the given sigma."""
    r = max(1, int(round(math.sqrt(12 * sigma * sigma / 3 + 1) - 1) // 2))
    for _ in range(3):
        a = _box_blur(a, r, 0)
        a = _box_blur(a, r, 1)
    return a


def soft_mask(w, h, draw, sigma):
    """Renders `draw(ctx)` (which fills paths) as an alpha mask of w x h and
    blurs it. Returns an A8 surface to use with ctx.mask_surface."""
    surf = cairo.ImageSurface(cairo.FORMAT_A8, w, h)
    ctx = cairo.Context(surf)
    ctx.set_source_rgba(0, 0, 0, 1)
    draw(ctx)
    surf.flush()
    stride = surf.get_stride()
    a = np.frombuffer(surf.get_data(), np.uint8).reshape(h, stride)[:, :w].astype(np.float64)
    a = gaussian_blur(a, sigma)
    out = cairo.ImageSurface(cairo.FORMAT_A8, w, h)
    ostride = out.get_stride()
    buf = np.zeros((h, ostride), np.uint8)
    buf[:, :w] = np.clip(np.rint(a), 0, 255).astype(np.uint8)
    data = out.get_data()
    data[:] = buf.tobytes()
    out.mark_dirty()
    return out


def paint_shadow(ctx, w, h, shape, depth, sigma, alpha, colour=(0, 0, 0)):
    """Drop shadow of `shape(ctx)` for an object `depth` px above the surface."""
    dx, dy = shadow_offset(depth)

    def draw(c):
        c.translate(dx, dy)
        shape(c)
        c.fill()

    m = soft_mask(w, h, draw, sigma)
    ctx.save()
    ctx.set_source_rgba(*colour, alpha)
    ctx.mask_surface(m, 0, 0)
    ctx.restore()


def inner_shadow(ctx, w, h, shape, depth, sigma, alpha):
    """Shadow cast into a recess by its upper-left rim."""
    dx, dy = shadow_offset(depth)

    def draw(c):
        c.rectangle(-10, -10, w + 20, h + 20)
        c.translate(dx, dy)
        shape(c)
        c.set_fill_rule(cairo.FILL_RULE_EVEN_ODD)
        c.fill()

    m = soft_mask(w, h, draw, sigma)
    ctx.save()
    shape(ctx)
    ctx.clip()
    ctx.set_source_rgba(0, 0, 0, alpha)
    ctx.mask_surface(m, 0, 0)
    ctx.restore()


# ------------------------------------------------------------ surfaces ---


def new_surface(w, h):
    s = cairo.ImageSurface(cairo.FORMAT_ARGB32, w, h)
    c = cairo.Context(s)
    c.set_antialias(cairo.ANTIALIAS_BEST)
    return s, c


def surface_rgba(surf):
    """Straight (not premultiplied) RGBA uint8 array of a cairo ARGB32 surface."""
    surf.flush()
    w, h, stride = surf.get_width(), surf.get_height(), surf.get_stride()
    raw = np.frombuffer(surf.get_data(), np.uint8).reshape(h, stride)[:, :w * 4]
    px = raw.reshape(h, w, 4)
    b, g, r, a = (px[..., i].astype(np.uint32) for i in range(4))  # little-endian BGRA
    out = np.zeros((h, w, 4), np.uint8)
    nz = a > 0
    for i, ch in enumerate((r, g, b)):
        v = np.zeros_like(ch)
        v[nz] = np.minimum(255, (ch[nz] * 255 + a[nz] // 2) // a[nz])
        out[..., i] = v.astype(np.uint8)
    out[..., 3] = a.astype(np.uint8)
    return out


def rgba_surface(arr):
    """Cairo ARGB32 surface (premultiplied) from a straight RGBA uint8 array."""
    h, w, _ = arr.shape
    s = cairo.ImageSurface(cairo.FORMAT_ARGB32, w, h)
    stride = s.get_stride()
    a = arr[..., 3].astype(np.uint32)
    buf = np.zeros((h, stride), np.uint8)
    px = buf[:, :w * 4].reshape(h, w, 4)
    for i, src in ((2, 0), (1, 1), (0, 2)):
        px[..., i] = ((arr[..., src].astype(np.uint32) * a + 127) // 255).astype(np.uint8)
    px[..., 3] = arr[..., 3]
    s.get_data()[:] = buf.tobytes()
    s.mark_dirty()
    return s


# ------------------------------------------------------------ PNG writer --


def _filter_rows(img, bpp):
    """Adaptive PNG row filtering (the usual minimum-sum-of-absolute-values
    heuristic), vectorised. img: H x (W*bpp) uint8. Returns filtered bytes."""
    x = img.astype(np.int16)
    up = np.vstack([np.zeros((1, x.shape[1]), np.int16), x[:-1]])
    left = np.hstack([np.zeros((x.shape[0], bpp), np.int16), x[:, :-bpp]])
    upleft = np.hstack([np.zeros((x.shape[0], bpp), np.int16), up[:, :-bpp]])
    p = left + up - upleft
    pa, pb, pc = np.abs(p - left), np.abs(p - up), np.abs(p - upleft)
    paeth = np.where((pa <= pb) & (pa <= pc), left, np.where(pb <= pc, up, upleft))
    cands = [x, x - left, x - up, x - ((left + up) >> 1), x - paeth]
    cands = [(c & 0xFF).astype(np.uint8) for c in cands]
    scores = np.stack([np.abs(c.astype(np.int8).astype(np.int32)).sum(axis=1) for c in cands])
    best = scores.argmin(axis=0)
    out = np.empty((x.shape[0], x.shape[1] + 1), np.uint8)
    out[:, 0] = best
    for f in range(5):
        rows = best == f
        out[rows, 1:] = cands[f][rows]
    return out


def _chunk(tag, data):
    c = struct.pack(">I", len(data)) + tag + data
    return c + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF)


def png_bytes(arr):
    """PNG of a H x W x 3 (RGB) or H x W x 4 (RGBA) uint8 array: IHDR, IDAT,
    IEND only."""
    h, w, ch = arr.shape
    colour_type = {3: 2, 4: 6}[ch]
    flat = arr.reshape(h, w * ch)
    parts = []
    block = 2048
    for y0 in range(0, h, block):
        # Each block is filtered with its row above, as in one pass.
        y1 = min(h, y0 + block)
        if y0 == 0:
            parts.append(_filter_rows(flat[y0:y1], ch))
        else:
            parts.append(_filter_rows(flat[y0 - 1:y1], ch)[1:])
    raw = np.vstack(parts).tobytes()
    comp = zlib.compressobj(9, zlib.DEFLATED, 15, 9, zlib.Z_DEFAULT_STRATEGY)
    idat = comp.compress(raw) + comp.flush()
    ihdr = struct.pack(">IIBBBBB", w, h, 8, colour_type, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + _chunk(b"IHDR", ihdr) + _chunk(b"IDAT", idat) + _chunk(b"IEND", b"")


def write_png(path, arr):
    data = png_bytes(arr)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)
    return len(data)


def opaque_rgb(arr):
    """Drop the alpha channel of an image known to be fully opaque."""
    assert (arr[..., 3] == 255).all()
    return np.ascontiguousarray(arr[..., :3])
