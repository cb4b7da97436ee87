"""The stage interface: the game panel, the lamps, the countdown clock and its warning,
the hint marker, the hint and revive items, and the application icon."""

import math

from art.cast import CATS
from art.cat_figure import head_parts
from art.decor import paw, paw_field
from art.figure import Blob, Raw, Tube, render
from art.geometry import ellipse_pts, star_pts, poly
from art.palette import CREAM, H, INK, ORANGE, RIM, W, YELLOW
from art.svg import Svg, circle, ellipse, group, path, pt, rect


def panel():
    s = Svg(960, 1300)
    s.add(rect(20, 36, 920, 1250, 70, "#d9b89a"))
    s.add(rect(20, 20, 920, 1250, 70, CREAM, INK, 10))
    s.add(path("M20 160 V90 A70 70 0 0 1 90 20 H870 A70 70 0 0 1 940 90 V160 Z", ORANGE, INK, 10))
    s.add(rect(80, 44, 260, 24, 12, "#ffffff", extra=' fill-opacity="0.45"'))
    s.add(paw(860, 1200, 1.4, "#f0dcc4", 1, 20) + paw(100, 1220, 1.0, "#f0dcc4", 1, -15))
    return s


def lamp(on):
    s = Svg(200, 320)
    if on:
        s.add(circle(100, 210, 100, s.radial([(0, ("#fff3a8", 0.85)), (1, ("#fff3a8", 0))], 100, 210, 100)))
    parts = [Tube([(100, 0), (100, 110)], 6, "#6b6070", rim=False),
             Blob([(60, 170), (74, 110), (126, 110), (140, 170)], "#8a6cc0" if on else "#5a5066", smooth=False),
             Raw(ellipse(100, 186, 30, 26, "#fff59a" if on else "#9a96a0", INK, 7)
                 + path("M%s L%s" % (pt((40, 170)), pt((160, 170))), "none", INK, 10)
                 + (ellipse(90, 180, 9, 6, "#ffffff", extra=' fill-opacity="0.8"') if on else ""))]
    s.add(render(parts))
    if on:
        s.add("".join(path("M%s L%s" % (pt((100 + 50 * math.cos(a), 196 + 50 * math.sin(a))),
                                        pt((100 + 78 * math.cos(a), 196 + 78 * math.sin(a)))), "none", "#ffd54f", 8)
                      for a in (math.radians(d) for d in (30, 60, 90, 120, 150))))
    return s


def clock():
    s = Svg(256, 256)
    parts = [Tube([(70, 200), (52, 232)], 14, "#d9536f"), Tube([(186, 200), (204, 232)], 14, "#d9536f"),
             Blob(ellipse_pts(68, 60, 34, 26, 32, -35), YELLOW), Blob(ellipse_pts(188, 60, 34, 26, 32, 35), YELLOW),
             Tube([(128, 36), (128, 58)], 12, "#d9536f"),
             Blob(ellipse_pts(128, 138, 92, 92, 48), "#ef6b7e"),
             Blob(ellipse_pts(128, 138, 70, 70, 48), "#ffffff", sw=6)]
    ticks = "".join(path("M%s L%s" % (pt((128 + 56 * math.sin(math.radians(a)), 138 - 56 * math.cos(math.radians(a)))),
                                      pt((128 + 64 * math.sin(math.radians(a)), 138 - 64 * math.cos(math.radians(a))))),
                         "none", INK, 6) for a in range(0, 360, 90))
    parts.append(Raw(ticks + path("M128 138 L128 96 M128 138 L160 154", "none", INK, 9) + circle(128, 138, 8, "#ef6b7e", INK, 4)
                     + ellipse(90, 92, 18, 10, "#ffffff", extra=' fill-opacity="0.5"')))
    s.add(render(parts))
    return s


# The countdown's digits turn pure red in the warning; on this near-black plate they keep a
# contrast of 4.6:1, and the white digits one of 18:1.
TIMER_PLATE = "#1a120e"


def timer_plate():
    s = Svg(760, 170)
    s.add(rect(8, 14, 744, 148, 74, "#d9b89a"))
    s.add(rect(8, 8, 744, 148, 74, TIMER_PLATE, INK, 10))
    s.add(rect(20, 20, 720, 124, 62, "none", RIM, 5, ' stroke-opacity="0.35"'))
    return s


# The warning comes in parts, so that its stripes can keep to the screen's edges on any shape:
# a glow stretched over the whole screen, a stripe for each edge and the signs beside them.
def warning_glow():
    s = Svg(W, H)
    s.add(rect(0, 0, W, H, 0, s.radial([(0, ("#ff3b3b", 0)), (0.62, ("#ff3b3b", 0)), (1, ("#ff3b3b", 0.55))],
                                        540, 960, 1100)))
    return s


def warning_stripe():
    s = Svg(W, 60)
    s.add(rect(0, 0, W, 60, 0, "#ffd54f"))
    s.add("".join(path("M%d 0 l40 0 l-40 60 l-40 0 Z" % x, INK) for x in range(0, W + 80, 80)))
    return s


def warning_sign():
    s = Svg(140, 124)
    x, y = 70, 64
    s.add(path("M%s L%s L%s Z" % (pt((x, y - 50)), pt((x + 56, y + 44)), pt((x - 56, y + 44))), "#ffd54f", INK, 10)
          + path("M%s L%s" % (pt((x, y - 16)), pt((x, y + 12))), "none", INK, 12) + circle(x, y + 28, 6, INK))
    return s


def hint_marker():
    s = Svg(256, 256)
    s.add(circle(128, 128, 104, "none", "#fff27a", 22, ' stroke-opacity="0.55"') + circle(128, 128, 104, "none", INK, 6)
          + circle(128, 128, 92, "none", "#ffffff", 6))
    for a in range(0, 360, 90):
        x, y = 128 + 112 * math.cos(math.radians(a + 45)), 128 + 112 * math.sin(math.radians(a + 45))
        s.add(path(poly(star_pts(x, y, 18, 0.4, -90, 4)), "#fff27a", INK, 4))
    return s


def churu():
    s = Svg(128, 128)
    parts = [Blob([(30, 104), (84, 20), (104, 32), (50, 116)], "#ff9f6b", [(ellipse_pts(66, 68, 12, 10, 20), "#ffffff")],
                  smooth=False),
             Raw(path("M82 18 L106 34", "none", INK, 8) + path(poly(star_pts(66, 68, 8, 0.45)), "#ff6f8e"))]
    s.add(render(parts))
    return s


def catnip():
    s = Svg(128, 128)
    leaf = [(64, 116), (28, 84), (22, 44), (44, 18), (64, 10), (84, 18), (106, 44), (100, 84)]
    s.add(render([Blob(leaf, "#8fd483"), Raw(path("M64 112 L64 26 M64 60 L44 44 M64 80 L86 62 M64 46 L80 34", "none", "#4f9a58", 6))]))
    return s


def icon():
    s = Svg(256, 256)
    s.add(rect(8, 8, 240, 240, 56, s.linear([(0, "#ffd79a"), (1, "#ff9f7a")]), INK, 8))
    s.add(paw_field("#ffffff", 0.25, 0.8, (64, 70), 256, 256))
    s.add(group(render(head_parts(CATS["Normal"])), -30, 112, 0.6))
    s.add(group(render(head_parts(CATS["Chaos"])), 96, 112, 0.6))
    s.add(group(render(head_parts(CATS["FlipVertical"])), 0, 44, 0.85))
    return s


def pictures():
    yield "panel", panel()
    yield "lamp_on", lamp(True)
    yield "lamp_off", lamp(False)
    yield "clock", clock()
    yield "timer_plate", timer_plate()
    yield "warning_glow", warning_glow()
    yield "warning_stripe", warning_stripe()
    yield "warning_sign", warning_sign()
    yield "hint_marker", hint_marker()
    yield "churu", churu()
    yield "catnip", catnip()
    yield "icon", icon()
