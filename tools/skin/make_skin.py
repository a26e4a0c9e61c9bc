#!/usr/bin/python3
"""Draws the whole skin of Dromlith3 into resources/skin/.

    python3 tools/skin/make_skin.py            regenerate every image
    python3 tools/skin/make_skin.py --preview  also compose docs/skin-preview.png
    python3 tools/skin/make_skin.py --only NAME[,NAME]   regenerate some images

Needs Debian's python3-cairo and python3-numpy. The output is deterministic:
the same source and libraries give the same bytes."""

import os
import sys

try:
    import cairo  # noqa: F401
except ImportError:
    # A python3 of its own (pyenv, venv) on PATH may lack Debian's pycairo.
    if os.path.exists("/usr/bin/python3") and os.path.realpath(sys.executable) != os.path.realpath("/usr/bin/python3"):
        os.execv("/usr/bin/python3", ["/usr/bin/python3"] + sys.argv)
    raise

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import math  # noqa: E402

import numpy as np  # noqa: E402

import knobs  # noqa: E402
import panel  # noqa: E402
import toggles  # noqa: E402
import valve  # noqa: E402
from skinlib import ROOT, SKIN_DIR, opaque_rgb, rgba_surface, set_font, surface_rgba, write_png  # noqa: E402

# file name (without .png) -> (width, height, frames) the editor relies on
RESOURCES = {
    "Base_IMAGE": (2551, 1028, 1),
    "Butter_Chicken_Knob": (399, 24512, 64),
    "Middle_Knob": (371, 24384, 64),
    "Right_Output_Knob": (371, 24384, 64),
    "Input_adj": (125, 7488, 64),
    "Output_adj": (133, 7744, 64),
    "2k_to_20k": (129, 9024, 64),
    "20hz_to_2k": (192, 11392, 64),
    "switch_Off_On": (220, 558, 2),
    "link_button": (145, 282, 2),
    "UltraX": (145, 282, 2),
    "Light_Bulb_Off_On": (206, 412, 2),
    "6_T_Off7_T_On": (203, 384, 2),
    "1_P1_Off2_P1_On": (203, 384, 2),
    "3_P2_Off4_P2_On": (203, 384, 2),
    "valve_ani": (302, 28032, 64),
    "VU_right": (71, 23296, 64),
    "Website_Logo": (92, 86, 1),
}


def render(name):
    if name == "Base_IMAGE":
        return opaque_rgb(panel.render_background())
    if name == "Website_Logo":
        return panel.render_logo()
    if name in knobs.KNOBS:
        return knobs.render_strip(name)
    if name in toggles.ALL_TOGGLES:
        return toggles.render_toggle(name)
    if name == "valve_ani":
        return valve.render_valve_strip()
    if name == "VU_right":
        return valve.render_vu_strip()
    raise KeyError(name)


def generate(names):
    total = 0
    for name in names:
        img = render(name)
        w, h, _ = RESOURCES[name]
        assert img.shape[1] == w and img.shape[0] == h, (name, img.shape)
        size = write_png(os.path.join(SKIN_DIR, name + ".png"), img)
        total += size
        print("%-22s %5d x %-6d %9d bytes" % (name, w, h, size))
    return total


# -------------------------------------------------------------- preview ---
def _frame(strip, index, frames):
    fh = strip.shape[0] // frames
    return strip[index * fh:(index + 1) * fh]


def preview(path, frames=None):
    """Background with every control at its design rectangle, at a chosen
    frame, plus stand-ins for what the editor draws itself."""
    import cairo
    cache = {}

    def strip(name):
        if name not in cache:
            cache[name] = render(name)
        return cache[name]

    frames = frames or {
        "driveKnob": 40, "outputKnob": 35, "mixKnob": 63, "inputTrimKnob": 32, "outputTrimKnob": 38,
        "lowPassKnob": 63, "highPassKnob": 9,
        "overDriveToggle": 0, "typeTToggle": 1, "typeP1Toggle": 0, "typeP2Toggle": 0, "linkToggle": 0,
        "ultraToggle": 1, "powerToggle": 1, "valveFilmStrip": 46, "infoButton": 0,
    }
    bg = opaque_rgb(panel.render_background())
    bg4 = np.dstack([bg, np.full(bg.shape[:2], 255, np.uint8)])
    surf = rgba_surface(bg4)
    ctx = cairo.Context(surf)
    for control, (rect, name) in panel.LAYOUT.items():
        _, _, n = RESOURCES[name]
        img = _frame(strip(name), frames[control], n)
        fs = rgba_surface(np.ascontiguousarray(img))
        x, y, w, h = rect
        ctx.save()
        if control == "infoButton":
            # the logo is drawn at its own size, centred, at opacity 0.7
            ctx.translate(x + (w - img.shape[1]) // 2, y + (h - img.shape[0]) // 2)
            ctx.set_source_surface(fs, 0, 0)
            ctx.paint_with_alpha(0.7)
        else:
            ctx.translate(x, y)
            ctx.scale(w / img.shape[1], h / img.shape[0])
            ctx.set_source_surface(fs, 0, 0)
            ctx.get_source().set_filter(cairo.FILTER_BEST)
            ctx.paint()
        ctx.restore()

    # what the editor paints by code: preset bar, preset buttons, knob letters
    bx, by, bw, bh = panel.PRESET_BAR
    ctx.rectangle(bx, by, bw, bh)
    ctx.set_source_rgb(31 / 255, 31 / 255, 31 / 255)
    ctx.fill()
    ctx.rectangle(bx + 0.5, by + 0.5, bw - 1, bh - 1)
    ctx.set_source_rgba(1, 1, 1, 0.2)
    ctx.set_line_width(1)
    ctx.stroke()
    set_font(ctx, 50)
    ctx.move_to(bx + 20, by + bh / 2 + 18)
    ctx.set_source_rgba(1, 1, 1, 0.9)
    ctx.show_text("Default")
    ctx.move_to(bx + 826.5, by + 38.5)
    ctx.line_to(bx + 846.5, by + 38.5)
    ctx.line_to(bx + 836.5, by + 53.5)
    ctx.close_path()
    ctx.set_source_rgba(1, 1, 1, 0.6)
    ctx.fill()
    for i, (x, y, w, h) in enumerate(panel.PRESET_BUTTONS):
        ctx.new_path()
        panel.rounded_rect(ctx, x, y + 2, w, h, 8)
        ctx.set_source_rgba(0, 0, 0, 0.2)
        ctx.fill()
        panel.rounded_rect(ctx, x, y, w, h, 8)
        ctx.set_source_rgb(0x2a / 255, 0x2a / 255, 0x2a / 255)
        ctx.fill()
        panel.rounded_rect(ctx, x + 0.5, y + 0.5, w - 1, h - 1, 8)
        ctx.set_source_rgba(1, 1, 1, 0.1)
        ctx.set_line_width(0.5)
        ctx.stroke()
        cx, cy, a, b = x + w / 2, y + h / 2, 0.225 * w / 2, 0.4 * w / 2
        ctx.set_source_rgba(1, 1, 1, 0.9)
        if i < 2:
            d = 1 if i == 0 else -1
            ctx.move_to(cx + d * a, cy - b)
            ctx.line_to(cx - d * a, cy)
            ctx.line_to(cx + d * a, cy + b)
            ctx.set_line_width(2.5)
            ctx.set_line_cap(cairo.LINE_CAP_ROUND)
            ctx.stroke()
        else:
            L = 0.8 * w / 2
            ctx.rectangle(cx - L / 2, cy - 1.25, L, 2.5)
            if i == 2:
                ctx.rectangle(cx - 1.25, cy - L / 2, 2.5, L)
            ctx.fill()
    for letter, (x, y, w, h) in panel.CODE_LABELS.items():
        set_font(ctx, 40)
        e = ctx.text_extents(letter)
        ctx.move_to(x + (w - e.x_advance) / 2, y + h / 2 + 14)
        ctx.set_source_rgb(1, 1, 1)
        ctx.show_text(letter)
    out = opaque_rgb(surface_rgba(surf))
    size = write_png(path, out)
    print("preview %s %d bytes" % (path, size))


def main(argv):
    names = list(RESOURCES)
    if "--only" in argv:
        names = argv[argv.index("--only") + 1].split(",")
    if "--preview-only" not in argv:
        total = generate(names)
        print("total %d bytes" % total)
    if "--preview" in argv or "--preview-only" in argv:
        preview(os.path.join(ROOT, "docs", "skin-preview.png"))


if __name__ == "__main__":
    main(sys.argv[1:])
