"""What the backgrounds and landscape pieces are painted with: skies, clouds, hills,
stars and flowers."""

import math

from art.geometry import poly, star_pts
from art.palette import H, INK, W
from art.svg import circle, fmt, opacity, path, rect


def sky(s, top, bottom, w=W, h=H):
    s.add(rect(0, 0, w, h, 0, s.linear([(0, top), (1, bottom)])))


def cloud_shape(cx, cy, k=1.0):
    bumps = [(-60, 10, 42), (-20, -18, 52), (30, -10, 46), (66, 12, 36), (0, 20, 44)]
    return [(cx + x * k, cy + y * k, r * k) for x, y, r in bumps]


def cloud(cx, cy, k=1.0, fill="#ffffff", alpha=1.0, outline=True):
    bumps = cloud_shape(cx, cy, k)
    out = ""
    if outline:
        out += "".join(circle(x, y, r, INK, INK, 8 * k, opacity(alpha) + (' stroke-opacity="%s"' % fmt(alpha) if alpha < 1 else ""))
                       for x, y, r in bumps)
    out += "".join(circle(x, y, r, fill, extra=opacity(alpha)) for x, y, r in bumps)
    return out


def soft_cloud(cx, cy, k, colour="#ffffff", alpha=0.7):
    return "".join(circle(x, y, r, colour, extra=opacity(alpha)) for x, y, r in cloud_shape(cx, cy, k))


def hills(s, colours, base=1200, w=W, h=H):
    out = ""
    for i, colour in enumerate(colours):
        y = base + i * 170
        out += path("M0 %s Q%s %s %s %s T%s %s L%s %s L0 %s Z" % (
            fmt(y + 60), fmt(w * 0.25), fmt(y - 80 + i * 30), fmt(w * 0.5), fmt(y + 20),
            fmt(w), fmt(y - 40), fmt(w), fmt(h), fmt(h)), colour)
    s.add(out)


def stars(count, w, h, colour="#ffffff", seed=3, rmax=6, alpha=0.9, y0=0):
    out = []
    x = seed * 97
    for i in range(count):
        x = (x * 7919 + 104729) % 1000003
        px = x % w
        py = y0 + (x // w) % (h - y0)
        r = 2 + (x % rmax)
        if i % 4 == 0:
            out.append(path(poly(star_pts(px, py, r * 2.2, 0.4, -90, 4)), colour, extra=opacity(alpha)))
        else:
            out.append(circle(px, py, r * 0.6 + 1, colour, extra=opacity(alpha)))
    return "".join(out)


def flowers(count, y0, y1, seed=5):
    out = []
    x = seed * 31
    colours = ["#ffffff", "#ffd6e0", "#fff2a8"]
    for i in range(count):
        x = (x * 7919 + 104729) % 1000003
        px, py = x % W, y0 + (x // W) % (y1 - y0)
        c = colours[i % 3]
        out.append("".join(circle(px + 9 * math.cos(a), py + 9 * math.sin(a), 6, c, extra=' fill-opacity="0.8"')
                           for a in (0, 1.26, 2.51, 3.77, 5.03)) + circle(px, py, 5, "#ffc857"))
    return "".join(out)


def staggered(rows, cols, x0, y0, dx, dy):
    """The places of a grid whose odd rows are shifted by half a column."""
    for r in range(rows):
        for c in range(cols):
            yield x0 + c * dx + (dx / 2 if r % 2 else 0), y0 + r * dy
