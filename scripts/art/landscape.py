"""Landscape pieces set on the home screen and in the battle view: trees, ponds, clouds,
the stage's curtain and floor, the street lamp."""

from art.figure import Blob, Raw, Tube, render
from art.geometry import poly, star_pts, superellipse
from art.palette import H, INK, RIM, W
from art.scenery import cloud, soft_cloud
from art.svg import Svg, circle, ellipse, path, rect


def tree(night):
    s = Svg(256, 320)
    leaf = "#2f5a5a" if night else "#8fd07a"
    leaf2 = "#3c6b69" if night else "#a9de8f"
    trunk = "#5a4236" if night else "#b07a52"
    parts = [Raw(ellipse(128, 306, 70, 9, INK, extra=' fill-opacity="0.16"')),
             Tube([(128, 300), (128, 200)], 34, trunk), Tube([(128, 240), (160, 206)], 16, trunk)]
    crown = []
    for x, y, r in ((80, 150, 56), (176, 150, 56), (128, 96, 70), (128, 170, 60)):
        crown += superellipse(x, y, r, r * 0.92, 2.0, 32)
    parts.append(Raw("".join(circle(x, y, r + 4, INK) for x, y, r in ((80, 150, 56), (176, 150, 56), (128, 96, 70), (128, 170, 60)))
                     + "".join(circle(x, y, r - 4, leaf) for x, y, r in ((80, 150, 56), (176, 150, 56), (128, 96, 70), (128, 170, 60))),
                     "".join(circle(x, y, r + 12, RIM) for x, y, r in ((80, 150, 56), (176, 150, 56), (128, 96, 70), (128, 170, 60)))))
    parts.append(Raw(ellipse(100, 76, 26, 16, leaf2) + ellipse(62, 134, 16, 10, leaf2) + ellipse(158, 120, 18, 11, leaf2)))
    if night:
        parts.append(Raw(circle(96, 150, 6, "#fff3c0", extra=' fill-opacity="0.8"') + circle(164, 110, 5, "#fff3c0", extra=' fill-opacity="0.8"')))
    else:
        parts.append(Raw("".join(circle(x, y, 9, "#ff7b7b", INK, 4) for x, y in ((84, 168), (150, 86), (176, 168)))))
    s.add(render(parts))
    return s


def pond(night):
    s = Svg(400, 200)
    water = "#3d5f8a" if night else "#8fd3f0"
    s.add(ellipse(200, 108, 188, 82, "#b8a58a" if not night else "#3b4a52", INK, 8))
    s.add(ellipse(200, 112, 166, 66, water))
    s.add(ellipse(150, 96, 60, 14, "#ffffff", extra=' fill-opacity="0.35"'))
    if night:
        s.add(ellipse(260, 118, 28, 9, "#fff3c0", extra=' fill-opacity="0.6"'))
    s.add(path("M280 80 a26 18 0 1 0 30 -6 l-22 12 Z", "#7cc46e", INK, 4) + circle(104, 130, 10, "#ffb3c6", INK, 3))
    return s


def cloud_sprite(kind):
    s = Svg(320, 160)
    if kind == "0":
        s.add(cloud(160, 84, 1.05, "#ffffff"))
    elif kind == "6":
        s.add(cloud(160, 84, 1.05, "#7f88b8"))
        s.add(soft_cloud(150, 80, 0.7, "#9aa3cf", 0.8))
    else:
        s.add(cloud(160, 84, 1.05, "#f6b8e0"))
        s.add(path(poly(star_pts(110, 76, 16, 0.4, -90, 4)), "#ffffff") + path(poly(star_pts(214, 98, 12, 0.4, -90, 4)), "#fff3a8")
              + circle(170, 60, 5, "#ffffff"))
    return s


def stage_curtain():
    s = Svg(W, H)
    s.add(path("M0 0 L230 0 Q170 900 260 1920 L0 1920 Z", "#d9536f", INK, 10)
          + path("M1080 0 L850 0 Q910 900 820 1920 L1080 1920 Z", "#d9536f", INK, 10)
          + path("M80 0 Q50 900 100 1920 M160 0 Q120 900 180 1920 M1000 0 Q1030 900 980 1920 M920 0 Q960 900 900 1920",
                 "none", "#b63e5a", 14))
    s.add(path("M0 0 H1080 V150 Q980 220 880 150 Q780 220 680 150 Q580 220 540 150 Q480 220 400 150 "
               "Q300 220 200 150 Q100 220 0 150 Z", "#c7455f", INK, 10)
          + path("M0 120 Q100 190 200 120 Q300 190 400 120 Q480 190 540 120 Q580 190 680 120 Q780 190 880 120 "
                 "Q980 190 1080 120", "none", "#ffd36b", 10))
    return s


def stage_bottom():
    s = Svg(W, 260)
    s.add(rect(-10, 40, W + 20, 230, 0, "#b57a4f", INK, 10))
    s.add(rect(-10, 20, W + 20, 40, 10, "#ffd36b", INK, 8))
    s.add("".join(path("M%d 60 L%d 260" % (x, x - 30), "none", "#94603c", 6) for x in range(90, W, 150)))
    return s


def street_lamp():
    s = Svg(200, 520)
    s.add(circle(100, 96, 90, s.radial([(0, ("#fff3a8", 0.7)), (1, ("#fff3a8", 0))], 100, 96, 90)))
    parts = [Tube([(100, 500), (100, 130)], 20, "#5a6b8a"), Raw(rect(60, 490, 80, 20, 8, "#5a6b8a", INK, 6)),
             Blob([(64, 70), (136, 70), (124, 130), (76, 130)], "#fff3a8", smooth=False),
             Blob([(56, 72), (100, 38), (144, 72)], "#5a6b8a", smooth=False)]
    s.add(render(parts))
    return s


def pictures():
    yield "tree_0", tree(False)
    yield "tree_6", tree(True)
    yield "pond_0", pond(False)
    yield "pond_6", pond(True)
    for k in ("0", "6", "9"):
        yield "cloud_%s" % k, cloud_sprite(k)
    yield "stage_curtain", stage_curtain()
    yield "stage_bottom", stage_bottom()
    yield "street_lamp", street_lamp()
