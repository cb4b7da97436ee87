"""The level banner and the cats that stand on it, one per stage."""

from art.cast import CATS, STAGES
from art.cat_figure import cat_parts, sleep_parts
from art.decor import paw_field
from art.figure import render
from art.geometry import poly
from art.palette import H, INK, W
from art.svg import Svg, circle, group, path, rect


# The card's box on the banner (banner units, y down): the light disc where the banner's cat
# stands, and the label with its ribbon ends.
CARD_BOX = (40, 290, 1000, 740)


def level_banner():
    s = Svg(W, H)
    s.add(rect(0, 0, W, H, 0, s.linear([(0, "#ffd79a"), (1, "#ffb98a")])))
    s.add(paw_field("#ffffff", 0.22, 1.6, (240, 260)))
    s.add(rect(0, 1850, W, 70, 0, "#f59b6b") + path("M0 1850 Q135 1800 270 1850 T540 1850 T810 1850 T1080 1850",
                                                   "none", INK, 10))
    return s


def level_card():
    x, y, w, h = CARD_BOX
    s = Svg(w, h, x, y)
    s.add(circle(540, 560, 260, "#ffffff", extra=' fill-opacity="0.3"'))
    for tail in ([(60, 880), (180, 880), (180, 1020), (60, 1020), (96, 950)],
                 [(1020, 880), (900, 880), (900, 1020), (1020, 1020), (984, 950)]):
        s.add(path(poly(tail), "#e8776a", INK, 10))
    s.add(rect(140, 820, 800, 200, 40, "#ffffff", INK, 10))
    s.add(rect(164, 844, 752, 152, 28, "none", "#ffd7b0", 6))
    return s


def transition(stage):
    s = Svg(256, 256)
    if stage == "Twins":
        s.add(group(render(cat_parts(CATS["Twins_A"], "wave")), -6, 40, 0.66))
        s.add(group(render(cat_parts(CATS["Twins_B"], "cat_sit")), 86, 40, 0.66))
    else:
        s.add(render(cat_parts(CATS[stage], "wave")))
    return s


def pictures():
    yield "level_banner", level_banner()
    yield "level_card", level_card()
    for stage in STAGES:
        yield "%s_transition" % stage, transition(stage)
    s = Svg(256, 256)
    s.add(render(sleep_parts(CATS["Double"])))
    yield "Double_transition_sleep", s
