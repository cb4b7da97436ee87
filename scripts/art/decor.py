"""Motifs that several families of pictures repeat: paw prints and hearts."""

from art.palette import H, W
from art.svg import ellipse, fmt, pt


def paw(cx, cy, k, colour, alpha, rot=0):
    inner = (ellipse(0, 8, 13, 11, colour) + ellipse(-14, -8, 5.5, 7, colour) + ellipse(-5, -15, 5.5, 7, colour)
             + ellipse(5, -15, 5.5, 7, colour) + ellipse(14, -8, 5.5, 7, colour))
    return '<g transform="translate(%s %s) rotate(%s) scale(%s)" fill-opacity="%s">%s</g>' % (
        fmt(cx), fmt(cy), fmt(rot), fmt(k), fmt(alpha), inner)


def paw_field(colour, alpha, k=1.6, step=(220, 240), w=W, h=H, seed=1):
    out = []
    rows = int(h / step[1]) + 2
    cols = int(w / step[0]) + 2
    for r in range(rows):
        for c in range(cols):
            x = c * step[0] + (step[0] / 2 if r % 2 else 0) + 30
            y = r * step[1] + 40
            out.append(paw(x, y, k, colour, alpha, ((r * 7 + c * 13 + seed * 5) % 9 - 4) * 8))
    return "".join(out)


def heart_d(cx, cy, k):
    return ("M%s C%s %s %s C%s %s %s Z" % (
        pt((cx, cy + 30 * k)), pt((cx - 50 * k, cy)), pt((cx - 30 * k, cy - 40 * k)), pt((cx, cy - 16 * k)),
        pt((cx + 30 * k, cy - 40 * k)), pt((cx + 50 * k, cy)), pt((cx, cy + 30 * k))))
