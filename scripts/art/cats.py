"""Stage cats: every pose and frame of each cat key, its eye layer and sleeping picture,
the twins together and the flying cat."""

from art.cast import CATS, FLYING, FRAMES, POSES
from art.cat_figure import cat_parts, cat_svg, eye_svg, sleep_parts
from art.figure import render
from art.svg import Svg, group


def twins_together():
    s = Svg(256, 256)
    s.add(group(render(cat_parts(CATS["Twins_A"], "cat_sit")), -10, 40, 0.66))
    s.add(group(render(cat_parts(CATS["Twins_B"], "cat_sit")), 90, 40, 0.66))
    return s


def twins_together_eye():
    s = Svg(256, 256)
    s.add(group(eye_svg(CATS["Twins_A"]), -10, 40, 0.66) + group(eye_svg(CATS["Twins_B"]), 90, 40, 0.66))
    return s


def sleeping_cat(cat):
    s = Svg(256, 256)
    s.add(render(sleep_parts(cat)))
    return s


def pictures():
    for key, cat in CATS.items():
        for pose in POSES + FRAMES:
            yield "cat_%s_%s" % (key, pose), cat_svg(cat, pose)
        s = Svg(256, 256)
        s.add(eye_svg(cat))
        yield "cat_%s_eye" % key, s
        yield "cat_%s_sleep" % key, sleeping_cat(cat)
    yield "flying_cat", cat_svg(FLYING, "jump")
    yield "cat_Twins_together", twins_together()
    yield "cat_Twins_together_eye", twins_together_eye()
