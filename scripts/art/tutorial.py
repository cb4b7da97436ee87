"""The tutorial's own pictures: the pointer put over the cat to tap, the skip button, the
figures of the rule pages (a mouse and a paw print) and the shade behind its panels."""

from art.buttons import round_button
from art.decor import paw
from art.figure import Blob, Raw, Tube, render
from art.geometry import ellipse_pts
from art.palette import BLUE, CREAM, INK, ORANGE, PINK, RIM, YELLOW
from art.svg import Svg, circle, ellipse, path, pt, rect


def tutorial_hint():
    """A dashed ring round the cat and a pointing paw above it, in the same box as a cat."""
    s = Svg(256, 256)
    s.add(circle(128, 140, 92, "none", RIM, 22))
    s.add(circle(128, 140, 92, "none", ORANGE, 10, extra=' stroke-dasharray="26 16" stroke-linecap="round"'))
    arrow = "M%s L%s L%s L%s L%s L%s L%s Z" % (
        pt((108, 6)), pt((148, 6)), pt((148, 34)), pt((170, 34)), pt((128, 70)), pt((86, 34)), pt((108, 34)))
    s.add(path(arrow, "none", RIM, 20))
    s.add(path(arrow, YELLOW, INK, 7))
    s.add(ellipse(120, 18, 8, 5, "#ffffff", extra=' fill-opacity="0.7"'))
    return s


def glyph_skip(c, line, light):
    first = "M%s L%s L%s Z" % (pt((c - 38, c - 30)), pt((c - 2, c)), pt((c - 38, c + 30)))
    second = "M%s L%s L%s Z" % (pt((c - 2, c - 30)), pt((c + 34, c)), pt((c - 2, c + 30)))
    return path(first, light, line, 7) + path(second, light, line, 7) + \
        path("M%s L%s" % (pt((c + 40, c - 30)), pt((c + 40, c + 30))), "none", line, 9)


def mouse():
    """A little grey mouse facing right, for the mirror stage's rule page."""
    s = Svg(256, 256)
    parts = [Tube([(58, 170), (30, 150), (22, 118), (40, 96)], 9, "#f2a6b5"),
             Blob(ellipse_pts(118, 160, 74, 50, 40), "#b8b4c4"),
             Blob(ellipse_pts(106, 176, 46, 22, 32), "#dcd8e6", rim=False, sw=0),
             Blob(ellipse_pts(182, 138, 44, 36, 36, -10), "#b8b4c4"),
             Blob(ellipse_pts(170, 94, 26, 26, 32), "#b8b4c4"),
             Raw(ellipse(170, 94, 14, 14, PINK)
                 + circle(196, 130, 7, INK) + circle(198, 127, 2.5, "#ffffff")
                 + circle(224, 146, 8, "#f28aa0", INK, 5)
                 + path("M214 154 L244 150 M214 158 L242 164", "none", INK, 3)
                 + ellipse(186, 152, 9, 5, "#f7a0bd", extra=' fill-opacity="0.6"')
                 + ellipse(96, 208, 16, 8, "#9a96a8") + ellipse(146, 208, 16, 8, "#9a96a8"))]
    s.add(ellipse(122, 226, 80, 12, INK, extra=' fill-opacity="0.15"'))
    s.add(render(parts))
    return s


def footprint():
    """A warm paw print, for the order stage's rule page."""
    s = Svg(128, 128)
    s.add(paw(64, 70, 2.6, RIM, 1))
    s.add(paw(64, 70, 2.2, ORANGE, 1))
    s.add(ellipse(58, 78, 10, 6, CREAM, extra=' fill-opacity="0.6"'))
    return s


def shade():
    """A plain white square, tinted and stretched behind the tutorial's panels."""
    s = Svg(64, 64)
    s.add(rect(0, 0, 64, 64, 0, "#ffffff"))
    return s


def pictures():
    yield "tutorial_hint", tutorial_hint()
    yield "btn_skip", round_button(BLUE, glyph_skip)
    yield "tuto_mouse", mouse()
    yield "tuto_foot", footprint()
    yield "tuto_shade", shade()
