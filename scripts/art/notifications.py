"""The notification strip: the round badges that walk along the path (suffix "0" for the
light theme, "8" for Chaos), the strip's plain tinted shapes, speech bubbles, ZiDa's
emotions and the confetti piece."""

from art.cast import CATS
from art.cat_figure import head_parts
from art.decor import heart_d
from art.figure import Blob
from art.geometry import poly, star_pts
from art.palette import CREAM, DARK_FILL, DARK_LINE, INK, YELLOW
from art.svg import Svg, circle, ellipse, fmt, path, pt, rect
from art.zida import HOOD, SKIN, zida_face, zida_parts


def badge(fill, inner, dark, size=128):
    s = Svg(size, size)
    c = size / 2
    line = DARK_LINE if dark else INK
    s.add(circle(c, c, c - 6, DARK_FILL if dark else fill, line, 6))
    s.add(inner(c, line, dark))
    return s


def mini_head(cat, c, k):
    parts = head_parts(cat)
    body = "".join(p.draw() for p in parts)
    return '<g transform="translate(%s %s) scale(%s)">%s</g>' % (fmt(c - 150 * k), fmt(c - 80 * k), fmt(k), body)


def inner_zida(c, line, dark):
    parts = [p for p in zida_parts() if isinstance(p, Blob) and p.fill in (HOOD, SKIN)][-4:]
    k = 0.48
    body = "".join(p.draw() for p in parts) + zida_face("idle", 128, 128)
    return '<g transform="translate(%s %s) scale(%s)">%s</g>' % (fmt(c - 128 * k), fmt(c - 122 * k), fmt(k), body)


def inner_god(c, line, dark):
    return mini_head(CATS["catGOD"], c, 0.5) + ellipse(c, 18, 24, 6, "none", "#ffe37a", 5)


def inner_cat(c, line, dark):
    cat = dict(fur="#a59a90" if not dark else "#6e6680", ear_in="#c9bdb2")
    head = mini_head(cat, c, 0.5)
    q = "M%s C%s %s %s C%s %s %s" % (pt((c - 11, c - 6)), pt((c - 11, c - 22)), pt((c + 12, c - 22)),
                                      pt((c + 11, c - 6)), pt((c + 10, c + 2)), pt((c, c + 2)), pt((c, c + 9)))
    return head + path(q, "none", "#ffffff", 7) + circle(c, c + 19, 4, "#ffffff")


def inner_crown(c, line, dark):
    crown = [(c - 36, c + 22), (c - 40, c - 20), (c - 18, c), (c, c - 32), (c + 18, c), (c + 40, c - 20), (c + 36, c + 22)]
    return path(poly(crown), YELLOW, line, 6) + circle(c, c + 8, 6, "#ef6b7e") + \
        rect(c - 36, c + 18, 72, 12, 4, "#f2b84b", line, 5)


def emoji(kind):
    s = Svg(128, 128)
    if kind == 0:
        s.add(path(heart_d(64, 66, 1.25), "#ff6f8e", INK, 7) + ellipse(44, 46, 10, 6, "#ffffff", extra=' fill-opacity="0.6"'))
    elif kind == 1:
        s.add(circle(64, 64, 50, YELLOW, INK, 7) + path("M38 58 Q46 46 54 58 M74 58 Q82 46 90 58", "none", INK, 6)
              + path("M40 74 Q64 104 88 74 Z", "#e8676f", INK, 6))
    elif kind == 2:
        s.add(path("M50 92 L50 30 L98 20 L98 82", "none", INK, 8) + ellipse(40, 94, 16, 12, "#8a6cc0", INK, 6)
              + ellipse(88, 84, 16, 12, "#8a6cc0", INK, 6) + path("M50 44 L98 34", "none", INK, 8))
    elif kind == 3:
        fish = "M18 64 Q54 24 92 60 L114 42 L108 64 L114 86 L92 68 Q54 104 18 64 Z"
        s.add(path(fish, "#7cc6f2", INK, 7) + circle(40, 60, 5, INK) + path("M60 50 Q66 64 60 78", "none", "#4a9fd0", 5))
    else:
        s.add(path(poly(star_pts(64, 66, 52, 0.45)), YELLOW, INK, 7) + circle(52, 62, 4, INK) + circle(76, 62, 4, INK))
    return s


def speech_bubble(tail_right=False):
    s = Svg(420, 280)
    tx = 320 if tail_right else 100
    d = ("M40 20 H380 A30 30 0 0 1 410 50 V190 A30 30 0 0 1 380 220 H%d L%d 268 L%d 220 H40 "
         "A30 30 0 0 1 10 190 V50 A30 30 0 0 1 40 20 Z" % (tx + 30, tx + 10 if tail_right else tx - 10, tx - 10))
    s.add(path(d, "#ffffff", INK, 8))
    return s


def path_plate(dark):
    """The backing of the path: the dots read on it whatever the stage's background."""
    fill, line = (DARK_FILL, DARK_LINE) if dark else (CREAM, INK)
    return plain_shape(1000, 72, rect(3, 3, 994, 66, 33, fill, line, 4, extra=' fill-opacity="0.92"'))


def plain_shape(w, h, shape):
    s = Svg(w, h)
    s.add(shape)
    return s


def pictures():
    for suffix, dark in (("0", False), ("8", True)):
        yield "noti_zida_" + suffix, badge(CREAM, inner_zida, dark)
        yield "noti_GOD_" + suffix, badge("#fff1c4", inner_god, dark)
        yield "noti_cat_" + suffix, badge(CREAM, inner_cat, dark)
        yield "highscore_" + suffix, badge("#fff1c4", inner_crown, dark)
    for k in range(5):
        yield "emoji_%d" % k, emoji(k)
    yield "bubble", speech_bubble(False)
    yield "bubble_right", speech_bubble(True)
    for suffix, dark in (("0", False), ("8", True)):
        yield "noti_plate_" + suffix, path_plate(dark)
    yield "noti_panel", plain_shape(900, 200, rect(4, 4, 892, 192, 96, "#ffffff"))
    yield "noti_path", plain_shape(520, 24, rect(0, 0, 520, 24, 12, "#ffffff"))
    yield "noti_dot", plain_shape(32, 32, circle(16, 16, 14, "#ffffff"))
    yield "heart", plain_shape(64, 64, path(heart_d(32, 32, 0.62), "#ff6f8e", INK, 4))
    yield "confetti", plain_shape(24, 36, rect(0, 0, 24, 36, 4, "#ffffff"))
