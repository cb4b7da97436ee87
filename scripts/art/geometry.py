"""Point lists and the path data drawn through them."""

import math

from art.svg import pt


def superellipse(cx, cy, rx, ry, n=2.5, count=64, rot=0.0):
    pts = []
    ca, sa = math.cos(math.radians(rot)), math.sin(math.radians(rot))
    for i in range(count):
        t = 2 * math.pi * i / count
        c, s = math.cos(t), math.sin(t)
        x = rx * math.copysign(abs(c) ** (2.0 / n), c)
        y = ry * math.copysign(abs(s) ** (2.0 / n), s)
        pts.append((cx + x * ca - y * sa, cy + x * sa + y * ca))
    return pts


def ellipse_pts(cx, cy, rx, ry, count=48, rot=0.0):
    return superellipse(cx, cy, rx, ry, 2.0, count, rot)


def smooth_closed(pts):
    n = len(pts)
    d = "M" + pt(pts[0])
    for i in range(n):
        p0, p1, p2, p3 = pts[i - 1], pts[i], pts[(i + 1) % n], pts[(i + 2) % n]
        c1 = (p1[0] + (p2[0] - p0[0]) / 6, p1[1] + (p2[1] - p0[1]) / 6)
        c2 = (p2[0] - (p3[0] - p1[0]) / 6, p2[1] - (p3[1] - p1[1]) / 6)
        d += "C" + pt(c1) + " " + pt(c2) + " " + pt(p2)
    return d + "Z"


def smooth_open(pts):
    if len(pts) == 2:
        return "M" + pt(pts[0]) + "L" + pt(pts[1])
    ext = [pts[0]] + list(pts) + [pts[-1]]
    d = "M" + pt(pts[0])
    for i in range(1, len(ext) - 2):
        p0, p1, p2, p3 = ext[i - 1], ext[i], ext[i + 1], ext[i + 2]
        c1 = (p1[0] + (p2[0] - p0[0]) / 6, p1[1] + (p2[1] - p0[1]) / 6)
        c2 = (p2[0] - (p3[0] - p1[0]) / 6, p2[1] - (p3[1] - p1[1]) / 6)
        d += "C" + pt(c1) + " " + pt(c2) + " " + pt(p2)
    return d


def poly(pts, closed=True):
    d = "M" + "L".join(pt(p) for p in pts)
    return d + ("Z" if closed else "")


def spline_points(pts, per=8):
    """Samples the open Catmull-Rom spline through pts (used to cut a tail tip)."""
    ext = [pts[0]] + list(pts) + [pts[-1]]
    out = []
    for i in range(1, len(ext) - 2):
        p0, p1, p2, p3 = ext[i - 1], ext[i], ext[i + 1], ext[i + 2]
        c1 = (p1[0] + (p2[0] - p0[0]) / 6, p1[1] + (p2[1] - p0[1]) / 6)
        c2 = (p2[0] - (p3[0] - p1[0]) / 6, p2[1] - (p3[1] - p1[1]) / 6)
        for k in range(per):
            t = k / per
            a, b, c, e = (1 - t) ** 3, 3 * t * (1 - t) ** 2, 3 * t * t * (1 - t), t ** 3
            out.append((a * p1[0] + b * c1[0] + c * c2[0] + e * p2[0],
                        a * p1[1] + b * c1[1] + c * c2[1] + e * p2[1]))
    out.append(pts[-1])
    return out


def clip(subject, clipper):
    """Sutherland-Hodgman: subject polygon clipped by a convex polygon."""
    area = sum(clipper[i - 1][0] * clipper[i][1] - clipper[i][0] * clipper[i - 1][1]
               for i in range(len(clipper)))
    sign = 1 if area > 0 else -1

    def inside(p, a, b):
        return sign * ((b[0] - a[0]) * (p[1] - a[1]) - (b[1] - a[1]) * (p[0] - a[0])) >= 0

    def cross(p, q, a, b):
        x1, y1, x2, y2 = p[0], p[1], q[0], q[1]
        x3, y3, x4, y4 = a[0], a[1], b[0], b[1]
        den = (x1 - x2) * (y3 - y4) - (y1 - y2) * (x3 - x4)
        if abs(den) < 1e-9:
            return q
        t = ((x1 - x3) * (y3 - y4) - (y1 - y3) * (x3 - x4)) / den
        return (x1 + t * (x2 - x1), y1 + t * (y2 - y1))

    out = list(subject)
    for i in range(len(clipper)):
        a, b = clipper[i - 1], clipper[i]
        inp, out = out, []
        if not inp:
            break
        s = inp[-1]
        for e in inp:
            if inside(e, a, b):
                if not inside(s, a, b):
                    out.append(cross(s, e, a, b))
                out.append(e)
            elif inside(s, a, b):
                out.append(cross(s, e, a, b))
            s = e
    return out


def thin(pts, spacing):
    out = []
    for p in pts:
        if not out or math.hypot(p[0] - out[-1][0], p[1] - out[-1][1]) >= spacing:
            out.append(p)
    return out


def shrink(pts, amount):
    cx = sum(p[0] for p in pts) / len(pts)
    cy = sum(p[1] for p in pts) / len(pts)
    out = []
    for x, y in pts:
        dx, dy = x - cx, y - cy
        d = math.hypot(dx, dy) or 1
        k = max(0.0, (d - amount) / d)
        out.append((cx + dx * k, cy + dy * k))
    return out


def move(pts, dx, dy):
    return [(x + dx, y + dy) for x, y in pts]


def star_pts(cx, cy, r, inner=0.45, rot=-90.0, count=5):
    pts = []
    for i in range(count * 2):
        rr = r if i % 2 == 0 else r * inner
        a = math.radians(rot + i * 180.0 / count)
        pts.append((cx + rr * math.cos(a), cy + rr * math.sin(a)))
    return pts
