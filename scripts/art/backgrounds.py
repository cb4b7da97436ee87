"""Full-screen backgrounds: one per stage, and the home screen's and battle view's
scenery by scene number."""

import math

from art.geometry import poly, star_pts
from art.palette import H, INK, W
from art.scenery import flowers, hills, sky, soft_cloud, staggered, stars
from art.svg import Svg, circle, ellipse, fmt, path, pt, rect


def bg_normal():
    s = Svg(W, H)
    sky(s, "#bfe8fb", "#eaf8ff")
    s.add(soft_cloud(220, 300, 2.2) + soft_cloud(860, 520, 1.8) + soft_cloud(420, 760, 1.4, alpha=0.55))
    hills(s, ["#cdebb5", "#b8e09c", "#a6d68a"], 1150)
    s.add(flowers(26, 1300, 1900))
    return s


def bg_flip_vertical():
    s = Svg(W, H)
    s.add(rect(0, 0, W, H, 0, s.linear([(0, "#a9dcf7"), (0.48, "#f2fbff"), (0.52, "#f2fbff"), (1, "#a9dcf7")])))
    mid = 918
    for x, y, k in ((200, 300, 2.0), (820, 470, 1.6), (520, 660, 1.2)):
        s.add(soft_cloud(x, y, k, alpha=0.8) + soft_cloud(x, 2 * mid - y, k, alpha=0.8))
    s.add('<path d="M40 %d L1040 %d" stroke="#7fbfe0" stroke-width="6" stroke-dasharray="24 22" '
          'stroke-linecap="round" stroke-opacity="0.6"/>' % (mid, mid))
    for x in (120, 540, 960):
        s.add(path("M%d %d l-22 30 h44 Z M%d %d l-22 -30 h44 Z" % (x, mid - 70, x, mid + 70), "#7fbfe0",
                   extra=' fill-opacity="0.5"'))
    return s


def bg_flip_horizon():
    s = Svg(W, H)
    s.add(rect(0, 0, 540, H, 0, "#d6f1e4") + rect(540, 0, 540, H, 0, "#fde2d2"))
    dots = ""
    for x, y in staggered(12, 3, 90, 80, 160, 160):
        if x < 520:
            dots += circle(x, y, 26, "#bfe6d3") + circle(1080 - x, y, 26, "#fbcdb5")
    s.add(dots)
    s.add('<path d="M540 30 L540 1890" stroke="#ffffff" stroke-width="14" stroke-dasharray="40 30" '
          'stroke-linecap="round"/>')
    for y in (300, 960, 1620):
        s.add(path("M500 %d l-40 -34 v68 Z" % y, "#9fd9bf") + path("M580 %d l40 -34 v68 Z" % y, "#f7b79a"))
    return s


CHAOS_SIZE = 2240


def bg_chaos():
    n = CHAOS_SIZE
    c = n / 2
    s = Svg(n, n)
    s.add(rect(0, 0, n, n, 0, s.radial([(0, "#4a3a7a"), (0.55, "#2a2150"), (1, "#15112b")], c, c, c * 1.1)))
    arms = ""
    for i in range(6):
        a = i * 60
        arms += ('<path d="M%s %s Q%s %s %s %s Q%s %s %s %s Z" fill="#8d6fe0" fill-opacity="0.13" '
                 'transform="rotate(%d %s %s)"/>' % (
                     fmt(c), fmt(c), fmt(c + 500), fmt(c - 200), fmt(c + 1100), fmt(c + 300),
                     fmt(c + 400), fmt(c + 150), fmt(c), fmt(c), a, fmt(c), fmt(c)))
    s.add(arms)
    for r, alpha in ((260, 0.10), (520, 0.08), (820, 0.06)):
        s.add(circle(c, c, r, "none", "#b9a4ff", 10, ' stroke-opacity="%s"' % fmt(alpha)))
    s.add(stars(140, n, n, "#fff6c8", 11, 5, 0.8))
    return s


def bg_dance():
    s = Svg(W, H)
    sky(s, "#3d2f6b", "#6a4a92")
    for x in (270, 540, 810):
        s.add(path("M%d 160 L%d 1700 L%d 1700 Z" % (x, x - 260, x + 260), "#fff2b0", extra=' fill-opacity="0.09"'))
    floor = ""
    for r in range(4):
        for c in range(9):
            colour = "#5b4290" if (r + c) % 2 else "#7b5fb4"
            floor += rect(c * 120, 1600 + r * 80, 120, 80, 0, colour)
    s.add(floor + rect(0, 1592, W, 12, 0, "#ffd36b"))
    s.add(stars(40, W, 1500, "#ffe7a3", 4, 4, 0.6))
    s.add(path("M0 0 L170 0 Q120 700 180 1600 L0 1600 Z", "#d9536f")
          + path("M1080 0 L910 0 Q960 700 900 1600 L1080 1600 Z", "#d9536f")
          + path("M60 0 Q40 800 80 1600 M1020 0 Q1040 800 1000 1600", "none", "#b63e5a", 14))
    s.add(path("M0 0 H1080 V110 Q980 170 880 110 Q780 170 680 110 Q580 170 540 110 Q480 170 400 110 "
               "Q300 170 200 110 Q100 170 0 110 Z", "#c7455f", INK, 8))
    return s


def bg_twins():
    s = Svg(W, H)
    sky(s, "#f3ebfc", "#e6dbf8")
    s.add("".join(circle(x - 22, y, 26, "#dccdf4") + circle(x + 22, y, 26, "#f4d3e6")
                  for x, y in staggered(10, 4, 130, 110, 270, 200)))
    return s


def bg_temptation():
    s = Svg(W, H)
    sky(s, "#232a57", "#4a4f8c")
    s.add(stars(70, W, 1300, "#fff6d0", 9, 5, 0.8))
    s.add(circle(820, 260, 120, "#fff3c0", extra=' fill-opacity="0.25"') + circle(820, 260, 84, "#fff3c0")
          + circle(856, 236, 70, "#3a4170"))
    s.add(path("M0 1640 Q160 1520 320 1620 Q480 1500 660 1610 Q840 1520 1080 1620 L1080 1920 L0 1920 Z", "#2b4a55")
          + path("M0 1760 Q260 1680 540 1760 Q800 1690 1080 1760 L1080 1920 L0 1920 Z", "#22393f"))
    for x, y in ((180, 1560), (900, 1580)):
        s.add(path("M%d %d q40 -40 80 0 q-40 40 -80 0 Z M%d %d l22 -16 v32 Z" % (x, y, x + 80, y), "#9ec6e8",
                   extra=' fill-opacity="0.35"'))
    return s


def bg_track():
    s = Svg(W, H)
    sky(s, "#c9ebb0", "#b2df95")
    s.add(rect(70, 120, 940, 1680, 460, "#eaa58a") + rect(230, 280, 620, 1360, 310, "#b9e09d"))
    for k in range(1, 4):
        d = k * 40
        s.add(rect(70 + d, 120 + d, 940 - 2 * d, 1680 - 2 * d, 460 - d, "none", "#ffffff", 5,
                   ' stroke-opacity="0.7"'))
    s.add(rect(70, 920, 160, 14, 0, "#ffffff") + rect(850, 920, 160, 14, 0, "#ffffff"))
    return s


def bg_time_attack():
    s = Svg(W, H)
    sky(s, "#fff5cc", "#ffe39c")
    cx, cy = 540, 940
    s.add(circle(cx, cy, 470, "#fff0b8") + circle(cx, cy, 470, "none", "#f2cf72", 24))
    ticks = ""
    for i in range(12):
        a = math.radians(i * 30)
        r1 = 400 if i % 3 else 370
        ticks += path("M%s L%s" % (pt((cx + r1 * math.sin(a), cy - r1 * math.cos(a))),
                                   pt((cx + 440 * math.sin(a), cy - 440 * math.cos(a)))), "none", "#f2cf72", 22)
    s.add(ticks + path("M540 940 L540 620 M540 940 L760 1060", "none", "#f2cf72", 30) + circle(cx, cy, 30, "#f2cf72"))
    return s


def bg_alone():
    s = Svg(W, H)
    sky(s, "#e2e9f1", "#c8d4e2")
    rain = ""
    for i in range(60):
        x = (i * 173) % W
        y = (i * 331) % H
        rain += path("M%d %d l-18 46" % (x, y), "none", "#9fb3cc", 6, ' stroke-opacity="0.45"')
    s.add(rain)
    for x, y, rx in ((240, 1760, 160), (800, 1820, 200), (560, 1690, 110)):
        s.add(ellipse(x, y, rx, rx * 0.18, "#b3c3d6"))
    s.add(soft_cloud(260, 160, 2.4, "#f5f8fb", 0.9) + soft_cloud(860, 120, 2.0, "#f5f8fb", 0.9))
    return s


def bg_triple():
    s = Svg(W, H)
    sky(s, "#e3f6ee", "#cdeee0")
    out = ""
    for x, y in staggered(9, 4, 135, 110, 270, 220):
        for k, colour in enumerate(("#c3e9d8", "#fde3c6", "#d9d0f2")):
            a = math.radians(k * 120 - 90)
            tx, ty = x + 34 * math.cos(a), y + 34 * math.sin(a)
            out += path(poly(star_pts(tx, ty, 24, 0.5, -90, 3)), colour)
    s.add(out)
    return s


def bg_double():
    s = Svg(W, H)
    stripes_ = "".join(rect(i * 120, 0, 60, H, 0, "#fbdccb") for i in range(9))
    s.add(rect(0, 0, W, H, 0, "#fde9dc") + stripes_)
    s.add(rect(330, 140, 420, 300, 40, "#cfe0ff", INK, 10) + path("M540 140 V440 M330 290 H750", "none", INK, 8)
          + circle(440, 220, 34, "#fff3c0") + circle(640, 220, 34, "#fff3c0"))
    s.add(ellipse(540, 1820, 460, 70, "#f6c3b0"))
    return s


STAGE_BACKGROUNDS = {
    "Normal": bg_normal, "FlipVertical": bg_flip_vertical, "FlipHorizon": bg_flip_horizon, "Chaos": bg_chaos,
    "DanceDance": bg_dance, "Twins": bg_twins, "Temptation": bg_temptation, "Track": bg_track,
    "TimeAttack": bg_time_attack, "Alone": bg_alone, "Triple": bg_triple, "Double": bg_double,
}


HOME_THEMES = {
    "0": dict(sky=("#bfe8fb", "#eef9ff"), hills=["#cdebb5", "#b8e09c", "#a6d68a"], stars=False),
    "4": dict(sky=("#f7c6d9", "#fff0d6"), hills=["#d5e9b5", "#bfe0a0", "#a9d48c"], stars=False),
    "6": dict(sky=("#1f2752", "#454b86"), hills=["#35556a", "#2b4858", "#223b47"], stars=True),
    "9": dict(sky=("#3d2f6b", "#7a4f9a"), hills=None, stars=True),
}


def home_bg(num, battle):
    t = HOME_THEMES[num]
    s = Svg(W, H)
    sky(s, *t["sky"])
    if t["stars"]:
        s.add(stars(60, W, 1100, "#fff6d0", 7, 5, 0.8))
    if num == "6":
        s.add(circle(840, 280, 80, "#fff3c0") + circle(870, 262, 66, t["sky"][0]))
    if num == "4":
        s.add(circle(540, 1080, 260, "#ffe7a8", extra=' fill-opacity="0.7"'))
    if battle:
        rays = ""
        for i in range(16):
            a0, a1 = math.radians(i * 22.5), math.radians(i * 22.5 + 9)
            rays += path("M540 1000 L%s L%s Z" % (pt((540 + 1400 * math.cos(a0), 1000 + 1400 * math.sin(a0))),
                                                  pt((540 + 1400 * math.cos(a1), 1000 + 1400 * math.sin(a1)))),
                         "#ffffff", extra=' fill-opacity="0.12"')
        s.add(rays)
    if t["hills"]:
        hills(s, t["hills"], 1150)
    else:
        s.add(rect(0, 1400, W, 520, 0, "#8a5a3c") + rect(0, 1400, W, 24, 0, "#ffd36b"))
        s.add("".join(path("M0 %d H1080" % y, "none", "#74492f", 6) for y in (1520, 1650, 1790))
              + "".join(path("M%d %d v130" % (x + (60 if i % 2 else 0), 1520 + i * 130), "none", "#74492f", 6)
                        for i in range(3) for x in range(120, W, 240)))
        for x in (270, 540, 810):
            s.add(path("M%d 0 L%d 1400 L%d 1400 Z" % (x, x - 240, x + 240), "#fff2b0", extra=' fill-opacity="0.1"'))
    if battle:
        ground = "#000000" if num in ("6", "9") else "#7a5a3c"
        for x in (290, 790):
            s.add(ellipse(x, 1480, 220, 56, ground, extra=' fill-opacity="0.18"')
                  + ellipse(x, 1470, 200, 46, "#ffffff", extra=' fill-opacity="0.35"'))
    elif num in ("0", "4"):
        s.add(flowers(18, 1320, 1880, 7))
    return s


def pictures():
    for stage, fn in STAGE_BACKGROUNDS.items():
        yield "background_%s" % stage, fn()
    for num in HOME_THEMES:
        yield "background_%s" % num, home_bg(num, False)
        yield "background_battle_%s" % num, home_bg(num, True)
