"""The loading screen: its backdrop, the progress bar's frame with the paw cap that its fill
runs under at the end, and the fill."""

from art.decor import paw, paw_field
from art.palette import CREAM, H, INK, ORANGE, W
from art.scenery import hills, sky, soft_cloud
from art.svg import Svg, circle, rect

# The bar's frame: a tube from x 70 to 770 of the picture (700 units, the fill's full width)
# and a round cap at its right end that hides the fill's last tenth.
BAR_W, BAR_H = 840, 124
TUBE_LEFT, TUBE_RIGHT, TUBE_H = 70, 770, 60


def backdrop():
    s = Svg(W, H)
    sky(s, "#ffe0b0", "#fff4e2")
    s.add(soft_cloud(240, 420, 2.2, alpha=0.8) + soft_cloud(850, 640, 1.9, alpha=0.7))
    s.add(circle(540, 560, 300, "#ffffff", extra=' fill-opacity="0.45"'))
    hills(s, ["#cdebb5", "#b8e09c", "#a6d68a"], 1300)
    s.add(paw_field("#ffffff", 0.18, 1.5, (240, 240), seed=9))
    return s


def bar_frame():
    s = Svg(BAR_W, BAR_H)
    top = (BAR_H - TUBE_H) / 2
    s.add(rect(TUBE_LEFT - 6, top - 6, TUBE_RIGHT - TUBE_LEFT + 12, TUBE_H + 12, (TUBE_H + 12) / 2,
               "none", INK, 8))
    s.add(rect(TUBE_LEFT, top, TUBE_RIGHT - TUBE_LEFT, TUBE_H, TUBE_H / 2, "none", CREAM, 4))
    s.add(circle(TUBE_RIGHT + 15, BAR_H / 2, 56, ORANGE, INK, 8))
    s.add(paw(TUBE_RIGHT + 15, BAR_H / 2 + 2, 1.6, CREAM, 1))
    return s


def bar_track():
    """The empty tube behind the fill."""
    s = Svg(TUBE_RIGHT - TUBE_LEFT, TUBE_H)
    s.add(rect(0, 0, TUBE_RIGHT - TUBE_LEFT, TUBE_H, TUBE_H / 2, "#f3e2cc"))
    return s


def bar_fill():
    s = Svg(200, TUBE_H)
    s.add(rect(0, 0, 200, TUBE_H, TUBE_H / 2, ORANGE))
    s.add(rect(16, 10, 168, 12, 6, "#ffffff", extra=' fill-opacity="0.5"'))
    return s


def pictures():
    yield "loading_background", backdrop()
    yield "loading_bar", bar_frame()
    yield "loading_track", bar_track()
    yield "loading_fill", bar_fill()
