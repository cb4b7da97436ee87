"""The settings screen's milestone badges, settings/level<k>, with the milestone's lowest
score written on them, and the locked badge."""

import math

from art.geometry import poly, star_pts
from art.palette import INK
from art.svg import Svg, circle, ellipse, fmt, path, rect


# digits drawn as strokes in a 10 x 16 cell
DIGITS = {
    "0": "M5 1 C0 1 0 15 5 15 C10 15 10 1 5 1 Z",
    "1": "M2.5 4 L5.5 1 L5.5 15 M2.5 15 L8.5 15",
    "2": "M1.5 4.5 C1.5 0 9 0 9 4.5 C9 8 1.5 11 1.5 15 L9 15",
    "3": "M1.5 2.5 C4 0 9 1 8.5 4.5 C8 7 5.5 7.5 4 7.5 C6 7.5 9 8 9 11.5 C9 15.5 3 16 1.2 13",
    "4": "M7 15 L7 1 L1 10.5 L9.5 10.5",
    "5": "M8.5 1 L2 1 L1.5 7 C4 5.5 9 6 9 10.5 C9 15.5 3 16 1.2 13.5",
    "6": "M8 2 C4 -0.5 1 3.5 1 9.5 C1 16 9 16 9 11 C9 6.5 2.5 6 1 10",
    "7": "M1 1 L9 1 L4 15",
    "8": "M5 7.5 C0.5 7.5 0.5 1 5 1 C9.5 1 9.5 7.5 5 7.5 C-0.5 7.5 0 15 5 15 C10 15 10.5 7.5 5 7.5 Z",
    "9": "M9 6 C7.5 10 1 9.5 1 5 C1 0 9 0 9 6 C9 12 6 16 2 14",
}


def number(text, cx, cy, height, colour, outline=None):
    k = height / 16.0
    width = len(text) * 12 * k
    x0 = cx - width / 2
    out = ""
    for layer_colour, sw in ((outline, 5.2), (colour, 2.6)) if outline else ((colour, 2.6),):
        for i, ch in enumerate(text):
            out += '<path transform="translate(%s %s) scale(%s)" d="%s" fill="none" stroke="%s" stroke-width="%s" ' \
                   'stroke-linecap="round" stroke-linejoin="round"/>' % (
                       fmt(x0 + (i * 12 + 1) * k), fmt(cy - 8 * k), fmt(k), DIGITS[ch], layer_colour, fmt(sw))
    return out


MILESTONES = list(range(0, 16)) + list(range(46, 51))


def level_badge(k):
    s = Svg(256, 256)
    if k >= 46:
        fill, rim_c = "#c9a8ff", "#8a6cc0"
    elif k >= 10:
        fill, rim_c = "#ffd96b", "#e0a93c"
    elif k >= 5:
        fill, rim_c = "#dfe6ee", "#a7b3c2"
    else:
        fill, rim_c = "#f2b48a", "#c97f52"
    s.add(path("M88 150 L60 240 L92 226 L110 252 L128 170 Z", "#ef6b7e", INK, 7)
          + path("M168 150 L196 240 L164 226 L146 252 L128 170 Z", "#6aa9f0", INK, 7))
    teeth = [(128 + (96 if i % 2 == 0 else 86) * math.cos(math.radians(i * 15)),
              112 + (96 if i % 2 == 0 else 86) * math.sin(math.radians(i * 15))) for i in range(24)]
    s.add(path(poly(teeth), rim_c, INK, 7) + circle(128, 112, 70, fill, INK, 6))
    s.add(ellipse(98, 74, 22, 12, "#ffffff", extra=' fill-opacity="0.5"'))
    value = str(k * 3 if k <= 15 else k)
    s.add(number(value, 128, 118, 56, INK))
    stars_n = 3 if k >= 46 else 1 + (k % 5 >= 2) + (k % 5 >= 4)
    for i in range(stars_n):
        x = 128 + (i - (stars_n - 1) / 2) * 30
        s.add(path(poly(star_pts(x, 166, 13, 0.45)), "#ffffff", INK, 4))
    return s


def locked_badge():
    s = Svg(256, 256)
    teeth = [(128 + (96 if i % 2 == 0 else 86) * math.cos(math.radians(i * 15)),
              112 + (96 if i % 2 == 0 else 86) * math.sin(math.radians(i * 15))) for i in range(24)]
    s.add(path(poly(teeth), "#b9b2ab", INK, 7) + circle(128, 112, 70, "#d8d2cc", INK, 6))
    s.add(path("M104 104 V86 A24 24 0 0 1 152 86 V104", "none", INK, 10) + rect(92, 102, 72, 56, 12, "#9a918a", INK, 7)
          + circle(128, 126, 8, INK))
    return s


def pictures():
    for k in MILESTONES:
        yield "settings/level%d" % k, level_badge(k)
    yield "settings/level_locked", locked_badge()
