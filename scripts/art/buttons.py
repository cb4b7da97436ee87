"""Round buttons with their glyphs, in the light theme and the dark theme of the Chaos
stage, and the wide pill buttons for labelled controls."""

import math

from art.decor import heart_d, paw
from art.geometry import poly
from art.palette import BLUE, CREAM, DARK_FILL, DARK_LINE, GREEN, INK, ORANGE, PINK, YELLOW, darker
from art.svg import Svg, circle, ellipse, path, pt, rect


def round_button(fill, glyph, dark=False, size=160):
    s = Svg(size, size)
    c = size / 2
    line = DARK_LINE if dark else INK
    base = DARK_FILL if dark else fill
    s.add(circle(c, c + 6, c - 8, darker(base, 0.7) if not dark else "#15121f"))
    s.add(circle(c, c, c - 8, base, line, 8))
    s.add(ellipse(c - 22, c - 36, 26, 12, "#ffffff", extra=' fill-opacity="%s"' % ("0.12" if dark else "0.45")))
    s.add(glyph(c, line, "#ffffff" if not dark else DARK_LINE))
    return s


def glyph_pause(c, line, light):
    return rect(c - 30, c - 34, 20, 68, 8, light, line, 7) + rect(c + 10, c - 34, 20, 68, 8, light, line, 7)


def glyph_play(c, line, light):
    return path("M%s L%s L%s Z" % (pt((c - 20, c - 36)), pt((c + 36, c)), pt((c - 20, c + 36))), light, line, 8)


def glyph_restart(c, line, light):
    arc = "M%s A34 34 0 1 0 %s" % (pt((c + 30, c - 16)), pt((c + 32, c + 14)))
    head = "M%s L%s L%s Z" % (pt((c + 40, c - 40)), pt((c + 42, c - 6)), pt((c + 10, c - 14)))
    return path(arc, "none", line, 26) + path(arc, "none", light, 12) + path(head, light, line, 6)


def glyph_home(c, line, light):
    return path("M%s L%s L%s L%s L%s Z" % (pt((c - 34, c - 2)), pt((c, c - 36)), pt((c + 34, c - 2)),
                                            pt((c + 26, c + 34)), pt((c - 26, c + 34))), light, line, 8) + \
        rect(c - 10, c + 8, 20, 26, 5, line)


def glyph_revive(c, line, light):
    return path(heart_d(c, c + 2, 0.95), "#ff6f8e", line, 7) + \
        path("M%s L%s M%s L%s" % (pt((c, c - 12)), pt((c, c + 12)), pt((c - 12, c)), pt((c + 12, c))), "none", "#ffffff", 7)


def glyph_hint(c, line, light):
    lens = circle(c - 8, c - 8, 28, "#dff4ff", line, 8)
    pawprint = paw(c - 8, c - 6, 0.8, INK, 1)
    return path("M%s L%s" % (pt((c + 12, c + 12)), pt((c + 34, c + 34))), "none", line, 18) + lens + pawprint


def glyph_question(c, line, light):
    q = "M%s C%s %s %s C%s %s %s L%s" % (pt((c - 20, c - 14)), pt((c - 20, c - 44)), pt((c + 22, c - 44)),
                                          pt((c + 20, c - 14)), pt((c + 18, c - 2)), pt((c, c - 2)), pt((c, c + 8)),
                                          pt((c, c + 10)))
    return path(q, "none", line, 24) + path(q, "none", light, 10) + circle(c, c + 30, 10, light, line, 6)


def glyph_gear(c, line, light):
    teeth = []
    for i in range(16):
        r = 40 if i % 2 == 0 else 30
        a = math.radians(i * 22.5)
        teeth.append((c + r * math.cos(a), c + r * math.sin(a)))
    return path(poly(teeth), light, line, 7) + circle(c, c, 12, line)


def glyph_close(c, line, light):
    d = "M%s L%s M%s L%s" % (pt((c - 24, c - 24)), pt((c + 24, c + 24)), pt((c + 24, c - 24)), pt((c - 24, c + 24)))
    return path(d, "none", line, 26) + path(d, "none", light, 12)


def glyph_back(c, line, light):
    d = "M%s L%s L%s M%s L%s" % (pt((c + 4, c - 28)), pt((c - 26, c)), pt((c + 4, c + 28)), pt((c - 24, c)), pt((c + 28, c)))
    return path(d, "none", line, 26) + path(d, "none", light, 12)


def glyph_ad(c, line, light):
    return rect(c - 40, c - 28, 80, 56, 12, light, line, 7) + \
        path("M%s L%s L%s Z" % (pt((c - 10, c - 14)), pt((c + 16, c)), pt((c - 10, c + 14))), line)


def glyph_translate(c, line, light):
    return path("M%s h44 a8 8 0 0 1 8 8 v24 a8 8 0 0 1 -8 8 h-26 l-14 12 v-12 h-4 a8 8 0 0 1 -8 -8 v-24 a8 8 0 0 1 8 -8 Z"
                % pt((c - 40, c - 38)), light, line, 6) + \
        path("M%s h-40 a8 8 0 0 0 -8 8 v22 a8 8 0 0 0 8 8 h4 v12 l14 -12 h22 a8 8 0 0 0 8 -8 v-22 a8 8 0 0 0 -8 -8 Z"
             % pt((c + 40, c - 4)), YELLOW, line, 6) + \
        "".join(circle(c + dx, c + 16, 4, line) for dx in (6, 18, 30))


def wide_button(fill):
    s = Svg(480, 170)
    s.add(rect(8, 18, 464, 144, 72, darker(fill, 0.7)))
    s.add(rect(8, 8, 464, 144, 72, fill, INK, 8))
    s.add(rect(50, 22, 200, 26, 13, "#ffffff", extra=' fill-opacity="0.45"'))
    return s


BUTTONS = {"btn_resume": (GREEN, glyph_play), "btn_play": (GREEN, glyph_play), "btn_restart": (ORANGE, glyph_restart),
           "btn_menu": (BLUE, glyph_home), "btn_revive": (PINK, glyph_revive), "btn_tutorial": (YELLOW, glyph_question),
           "btn_settings": (CREAM, glyph_gear), "btn_close": ("#ef6b7e", glyph_close), "btn_back": (CREAM, glyph_back),
           "btn_ad": (YELLOW, glyph_ad), "btn_translate": ("#c9a8ff", glyph_translate)}


def pictures():
    for suffix, dark in (("0", False), ("8", True)):
        yield "btn_pause_" + suffix, round_button(CREAM, glyph_pause, dark)
        yield "btn_hint_" + suffix, round_button(YELLOW, glyph_hint, dark)
    for name, (fill, glyph) in BUTTONS.items():
        yield name, round_button(fill, glyph)
    yield "button_wide", wide_button(ORANGE)
    yield "button_wide_green", wide_button(GREEN)
