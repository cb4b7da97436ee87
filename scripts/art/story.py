"""The intro story's pages and the unlock panel's backdrop. The story of ZiDa and the cats:
ZiDa walks down a quiet street and a poster drops in front of her; the Cat God, high above
the clouds, calls her; she meets the cats who wait for a friend; and the way leads to
Mewbrook, the town of cats."""

import math

from art.decor import paw, paw_field
from art.palette import CREAM, H, INK, ORANGE, W, YELLOW, darker
from art.scenery import cloud, hills, sky, soft_cloud, stars
from art.settings import plain_square
from art.svg import Svg, circle, ellipse, fmt, path, pt, rect


def rays(cx, cy, count, length, colour, alpha, width_deg):
    out = ""
    for i in range(count):
        a0 = math.radians(i * 360.0 / count)
        a1 = math.radians(i * 360.0 / count + width_deg)
        out += path("M%s L%s L%s Z" % (pt((cx, cy)),
                                        pt((cx + length * math.cos(a0), cy + length * math.sin(a0))),
                                        pt((cx + length * math.cos(a1), cy + length * math.sin(a1)))),
                    colour, extra=' fill-opacity="%s"' % fmt(alpha))
    return out


def unlock_backdrop():
    """Warm light bursting from behind the unlock panel's card."""
    s = Svg(W, H)
    s.add(rect(0, 0, W, H, 0, s.linear([(0, "#ffcf8a"), (1, "#ff9f7a")])))
    s.add(rays(540, 800, 18, 1500, "#ffffff", 0.16, 10))
    s.add(paw_field("#ffffff", 0.14, 1.4, (260, 260), seed=4))
    return s


def house(x, base, w, h, wall, roof, window="#fff0b8"):
    """A small house standing on `base`: wall, pointed roof with cat ears, a door and a window."""
    top = base - h
    out = rect(x, top, w, h, 10, wall, INK, 8)
    out += path("M%s L%s L%s Z" % (pt((x - 24, top + 4)), pt((x + w / 2, top - w * 0.55)), pt((x + w + 24, top + 4))),
                roof, INK, 8)
    for ex in (x + w * 0.22, x + w * 0.78):
        out += path("M%s L%s L%s Z" % (pt((ex - 20, top - w * 0.28 + 18)), pt((ex, top - w * 0.28 - 30)),
                                        pt((ex + 20, top - w * 0.28 + 18))), roof, INK, 6)
    out += rect(x + w * 0.18, top + h * 0.2, w * 0.28, w * 0.24, 8, window, INK, 6)
    out += rect(x + w * 0.58, base - h * 0.45, w * 0.26, h * 0.45, 14, darker(wall, 0.7), INK, 6)
    return out


def street():
    """Evening street: a row of houses, the pavement and a lamp post."""
    s = Svg(W, H)
    sky(s, "#ffc9a8", "#ffe9d2")
    s.add(soft_cloud(260, 300, 2.0, alpha=0.6) + soft_cloud(820, 460, 1.6, alpha=0.5))
    s.add(circle(820, 640, 110, "#ffe39a", extra=' fill-opacity="0.8"'))
    s.add(house(40, 1260, 260, 300, "#f6d7b8", "#d9826a")
          + house(390, 1260, 300, 360, "#d8e6f2", "#7a9cc6")
          + house(780, 1260, 260, 280, "#e8dcf4", "#a98cc9"))
    s.add(rect(0, 1260, W, 660, 0, "#b9a796") + rect(0, 1260, W, 30, 0, "#8f7c6b"))
    s.add("".join(rect(x, 1560, 120, 18, 9, "#ffffff", extra=' fill-opacity="0.55"') for x in range(40, W, 220)))
    s.add(rect(960, 860, 18, 400, 6, "#5d5a66", INK, 6) + circle(969, 850, 38, "#fff3b0", INK, 6))
    return s


def poster():
    """The poster that drops in: a cat's face under a bunting of pennants, and paw prints."""
    s = Svg(640, 820)
    s.add(rect(18, 30, 604, 776, 30, "#d9b89a"))
    s.add(rect(18, 14, 604, 776, 30, CREAM, INK, 10))
    colours = ("#ff6f8e", "#ffd23f", "#5ec8f2", "#8fd45e", "#b98cf2")
    for i in range(8):
        x = 60 + i * 66
        s.add(path("M%d 60 L%d 60 L%d 120 Z" % (x, x + 56, x + 28), colours[i % len(colours)], INK, 5))
    s.add(path("M40 60 Q320 90 600 60", "none", INK, 5))
    s.add(circle(320, 370, 170, "#ffe7c2", INK, 10))
    for ex in (200, 440):
        s.add(path("M%d 250 L%d 150 L%d 260 Z" % (ex - 50, ex, ex + 50), "#ffb86b", INK, 10))
    s.add(ellipse(260, 360, 22, 30, INK) + ellipse(380, 360, 22, 30, INK))
    s.add(circle(266, 350, 8, "#ffffff") + circle(386, 350, 8, "#ffffff"))
    s.add(path("M305 420 L335 420 L320 440 Z", "#ff8fa3", INK, 5))
    s.add(path("M320 440 Q300 470 280 455 M320 440 Q340 470 360 455", "none", INK, 6))
    s.add(ellipse(220, 430, 26, 14, "#ffb3b3", extra=' fill-opacity="0.7"')
          + ellipse(420, 430, 26, 14, "#ffb3b3", extra=' fill-opacity="0.7"'))
    s.add(paw(150, 680, 2.6, ORANGE, 1, -15) + paw(320, 700, 2.6, "#8cc4f2", 1, 0) + paw(490, 680, 2.6, "#f7a0bd", 1, 15))
    return s


def heaven():
    """High above the clouds: golden light where the Cat God sits. The clouds are pictures of
    their own, kept at the screen's bottom edge with the caption on their flat white floor."""
    s = Svg(W, H)
    sky(s, "#8fc8f5", "#fff4d6")
    s.add(rays(540, 820, 20, 1600, "#fff8d8", 0.25, 8))
    s.add(circle(540, 820, 330, "#fff1b0", extra=' fill-opacity="0.55"'))
    s.add(stars(30, W, 700, "#ffffff", 11, 5, 0.8))
    return s


CLOUDS_H = 480


def heaven_clouds():
    """The bank of clouds under the Cat God; its lower edge is plain white, the floor's colour."""
    s = Svg(W, CLOUDS_H)
    for x, y, k in ((160, 200, 2.4), (540, 280, 3.0), (930, 190, 2.4), (330, 420, 2.2), (760, 440, 2.4)):
        s.add(cloud(x, y, k))
    s.add(rect(0, CLOUDS_H - 20, W, 20, 0, "#ffffff"))
    return s


def caption():
    """The card of the story's words: opaque, so nothing of the page behind shows through."""
    s = Svg(960, 300)
    s.add(rect(8, 16, 944, 276, 56, "#e2c7a4"))
    s.add(rect(8, 8, 944, 276, 56, CREAM, INK, 7))
    return s


def meadow():
    """A meadow at the edge of the woods, where the cats wait for a friend."""
    s = Svg(W, H)
    sky(s, "#bfe8fb", "#eefaff")
    s.add(soft_cloud(200, 260, 2.0) + soft_cloud(860, 420, 1.7))
    for x in (80, 260, 860, 1010):
        s.add(rect(x - 16, 760, 32, 260, 8, "#8a5a3c", INK, 6) + circle(x, 740, 110, "#7fc46a", INK, 8))
    hills(s, ["#cdebb5", "#b8e09c", "#a6d68a"], 1050)
    return s


def mewbrook():
    """Mewbrook, the town of cats: houses with cat-eared roofs along a brook and its bridge."""
    s = Svg(W, H)
    sky(s, "#ffe1b8", "#fff6e6")
    s.add(soft_cloud(240, 280, 2.2, alpha=0.7) + soft_cloud(820, 380, 1.8, alpha=0.6))
    hills(s, ["#d7efc0", "#c3e5a6"], 900)
    s.add(house(60, 1180, 220, 260, "#ffe3c4", "#e58a6a")
          + house(420, 1120, 240, 300, "#e3f0d8", "#6fae6a")
          + house(800, 1180, 220, 250, "#e6e0f6", "#9c84cc"))
    s.add(rect(0, 1180, W, 740, 0, "#b8e09c"))
    s.add(path("M0 1420 Q270 1360 540 1420 T1080 1420 L1080 1560 Q810 1500 540 1560 T0 1560 Z", "#8cc4f2", INK, 8))
    s.add(path("M380 1470 Q540 1330 700 1470", "none", "#a8744c", 40) + path("M380 1470 Q540 1330 700 1470", "none", INK, 6))
    s.add(path("M0 1760 Q540 1700 1080 1760 L1080 1920 L0 1920 Z", "#e8d3a8"))
    return s


def pictures():
    yield "unlock_backdrop", unlock_backdrop()
    yield "story_street", street()
    yield "story_poster", poster()
    yield "story_heaven", heaven()
    yield "story_clouds", heaven_clouds()
    # Plain white, stretched under the clouds down past the screen's edge.
    yield "story_cloud_floor", plain_square()
    yield "story_caption", caption()
    yield "story_meadow", meadow()
    yield "story_mewbrook", mewbrook()
