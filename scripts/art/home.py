"""The home screen's own pieces: the play menu's card, the battle view's title plaque, the arrow
of ZiDa's first-run guide."""

from art.decor import paw
from art.palette import CREAM, INK, ORANGE, YELLOW, darker
from art.svg import Svg, path, rect


def menu_card():
    s = Svg(900, 460)
    s.add(rect(16, 30, 868, 420, 60, "#d9b89a"))
    s.add(rect(16, 14, 868, 420, 60, CREAM, INK, 10))
    s.add(path("M16 150 V74 A60 60 0 0 1 76 14 H824 A60 60 0 0 1 884 74 V150 Z", ORANGE, INK, 10))
    s.add(rect(70, 34, 240, 20, 10, "#ffffff", extra=' fill-opacity="0.45"'))
    s.add(paw(800, 380, 1.3, "#f0dcc4", 1, 18) + paw(96, 392, 1.0, "#f0dcc4", 1, -12))
    return s


def title_plaque():
    s = Svg(900, 200)
    ribbon = darker(ORANGE, 0.85)
    s.add(path("M40 64 L140 64 L140 176 L40 176 L80 120 Z", ribbon, INK, 8)
          + path("M860 64 L760 64 L760 176 L860 176 L820 120 Z", ribbon, INK, 8))
    s.add(rect(110, 26, 680, 162, 44, "#d9b89a"))
    s.add(rect(110, 14, 680, 162, 44, CREAM, INK, 10))
    s.add(rect(130, 30, 640, 18, 9, YELLOW, extra=' fill-opacity="0.6"'))
    return s


def guide_pointer():
    """A fat arrow pointing right, a paw print on its shaft; it nudges towards the control that
    ZiDa's guide names."""
    s = Svg(180, 130)
    arrow = "M32 44 H104 V16 L168 65 L104 114 V86 H32 A21 21 0 0 1 32 44 Z"
    s.add(path(arrow, "#d9b89a", extra=' transform="translate(0 8)"'))
    s.add(path(arrow, YELLOW, INK, 8))
    s.add(path("M34 52 H98", "none", "#ffffff", 8, extra=' stroke-opacity="0.55"'))
    s.add(paw(68, 65, 0.95, darker(ORANGE, 0.9), 1, -90))
    return s


def pictures():
    yield "menu_card", menu_card()
    yield "title_plaque", title_plaque()
    yield "guide_pointer", guide_pointer()
