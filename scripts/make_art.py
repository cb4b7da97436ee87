#!/usr/bin/env python3
"""Draws the game's own art as SVG files under assets/img/.

Run from anywhere: python3 scripts/make_art.py
Every picture is built from a few kinds of shape so that the style stays the same:
outlined blobs, outlined tubes (limbs and tails) and a light sticker rim around each
figure. Only SVG features that SDL2_image's rasteriser draws are used: paths, basic
shapes, linear and radial gradients, group transforms, opacity and dashes (no text,
clipping, masks, filters, <use> or <style>). Where a patch must stay inside a shape
(a stripe on a body) it is clipped here, in Python.
"""

import math
import os
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "assets", "img")

INK = "#3b2a20"
RIM = "#fffaf2"
OUTLINE = 8.0
RIM_WIDTH = 8.0


def fmt(v):
    s = "%.1f" % v
    if s.endswith(".0"):
        s = s[:-2]
    if s == "-0":
        s = "0"
    return s


def pt(p):
    return fmt(p[0]) + " " + fmt(p[1])


# ---------------------------------------------------------------- geometry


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


# ---------------------------------------------------------------- svg writer


class Svg:
    def __init__(self, w, h, vx=0, vy=0):
        self.w, self.h, self.vx, self.vy = w, h, vx, vy
        self.defs = []
        self.body = []
        self.grad = 0

    def add(self, s):
        self.body.append(s)

    def linear(self, stops, x1=0, y1=0, x2=0, y2=1, user=False):
        self.grad += 1
        gid = "g%d" % self.grad
        units = ' gradientUnits="userSpaceOnUse"' if user else ""
        s = '<linearGradient id="%s" x1="%s" y1="%s" x2="%s" y2="%s"%s>' % (
            gid, fmt(x1), fmt(y1), fmt(x2), fmt(y2), units)
        s += "".join(stop(o, c) for o, c in stops) + "</linearGradient>"
        self.defs.append(s)
        return "url(#%s)" % gid

    def radial(self, stops, cx, cy, r):
        self.grad += 1
        gid = "g%d" % self.grad
        s = '<radialGradient id="%s" cx="%s" cy="%s" r="%s" gradientUnits="userSpaceOnUse">' % (
            gid, fmt(cx), fmt(cy), fmt(r))
        s += "".join(stop(o, c) for o, c in stops) + "</radialGradient>"
        self.defs.append(s)
        return "url(#%s)" % gid

    def text(self):
        head = ('<svg xmlns="http://www.w3.org/2000/svg" width="%s" height="%s" '
                'viewBox="%s %s %s %s">' % (fmt(self.w), fmt(self.h), fmt(self.vx),
                                           fmt(self.vy), fmt(self.w), fmt(self.h)))
        defs = "<defs>" + "".join(self.defs) + "</defs>" if self.defs else ""
        return head + defs + "\n".join(self.body) + "</svg>\n"


def stop(offset, colour):
    if isinstance(colour, tuple):
        return '<stop offset="%s" stop-color="%s" stop-opacity="%s"/>' % (
            fmt(offset), colour[0], fmt(colour[1]) if colour[1] != 1 else "1")
    return '<stop offset="%s" stop-color="%s"/>' % (fmt(offset), colour)


def path(d, fill="none", stroke=None, sw=None, extra=""):
    s = '<path d="%s" fill="%s"' % (d, fill)
    if stroke:
        s += ' stroke="%s" stroke-width="%s" stroke-linejoin="round" stroke-linecap="round"' % (
            stroke, fmt(sw))
    return s + extra + "/>"


def circle(cx, cy, r, fill="none", stroke=None, sw=None, extra=""):
    s = '<circle cx="%s" cy="%s" r="%s" fill="%s"' % (fmt(cx), fmt(cy), fmt(r), fill)
    if stroke:
        s += ' stroke="%s" stroke-width="%s"' % (stroke, fmt(sw))
    return s + extra + "/>"


def ellipse(cx, cy, rx, ry, fill="none", stroke=None, sw=None, extra=""):
    s = '<ellipse cx="%s" cy="%s" rx="%s" ry="%s" fill="%s"' % (
        fmt(cx), fmt(cy), fmt(rx), fmt(ry), fill)
    if stroke:
        s += ' stroke="%s" stroke-width="%s"' % (stroke, fmt(sw))
    return s + extra + "/>"


def rect(x, y, w, h, r=0, fill="none", stroke=None, sw=None, extra=""):
    s = '<rect x="%s" y="%s" width="%s" height="%s"' % (fmt(x), fmt(y), fmt(w), fmt(h))
    if r:
        s += ' rx="%s" ry="%s"' % (fmt(r), fmt(r))
    s += ' fill="%s"' % fill
    if stroke:
        s += ' stroke="%s" stroke-width="%s" stroke-linejoin="round"' % (stroke, fmt(sw))
    return s + extra + "/>"


def opacity(a):
    return ' fill-opacity="%s"' % fmt(a) if a < 1 else ""


WRITTEN = []


def write(name, svg):
    fname = os.path.join(OUT, name + ".svg")
    os.makedirs(os.path.dirname(fname), exist_ok=True)
    with open(fname, "w") as f:
        f.write(svg.text())
    WRITTEN.append(name)


# ---------------------------------------------------------------- figure parts
# A figure is an ordered list of parts. It is drawn twice: first every part's rim
# (a thick light stroke), then every part with its fill, patches and outline.


class Blob:
    def __init__(self, pts, fill, patches=(), smooth=True, rim=True, sw=OUTLINE):
        self.pts, self.fill, self.patches = pts, fill, list(patches)
        self.smooth, self.has_rim, self.sw = smooth, rim, sw

    def d(self):
        if not self.smooth:
            return poly(self.pts)
        xs = [p[0] for p in self.pts]
        ys = [p[1] for p in self.pts]
        size = max(max(xs) - min(xs), max(ys) - min(ys))
        want = max(8, min(20, int(size / 7)))
        step = max(1, len(self.pts) // want)
        return smooth_closed(self.pts[::step])

    def rim(self):
        if not self.has_rim:
            return ""
        return path(self.d(), RIM, RIM, self.sw + 2 * RIM_WIDTH)

    def draw(self):
        d = self.d()
        cuts = []
        inner = shrink(self.pts, 1.0)
        for pp, colour in self.patches:
            cut = thin(clip(pp, inner), 3.0)
            if len(cut) > 2:
                cuts.append(path(poly(cut), colour))
        if not cuts:
            return path(d, self.fill, INK if self.sw else None, self.sw)
        out = [path(d, self.fill)] + cuts
        if self.sw:
            out.append(path(d, "none", INK, self.sw))
        return "".join(out)


class Tube:
    def __init__(self, pts, width, fill, tip=None, dash=None, pad=None, rim=True):
        self.pts, self.width, self.fill = pts, width, fill
        self.tip, self.dash, self.pad, self.has_rim = tip, dash, pad, rim

    def rim(self):
        if not self.has_rim:
            return ""
        return path(smooth_open(self.pts), "none", RIM, self.width + OUTLINE + 2 * RIM_WIDTH)

    def draw(self):
        d = smooth_open(self.pts)
        out = [path(d, "none", INK, self.width + OUTLINE), path(d, "none", self.fill, self.width)]
        if self.dash:
            colour, pattern = self.dash
            out.append('<path d="%s" fill="none" stroke="%s" stroke-width="%s" '
                       'stroke-dasharray="%s"/>' % (d, colour, fmt(self.width), pattern))
        if self.tip:
            colour, frac = self.tip
            dense = spline_points(self.pts)
            k = int(len(dense) * (1 - frac))
            out.append(path(smooth_open(dense[k::3] + [dense[-1]]), "none", colour, self.width))
        if self.pad:
            x, y = self.pts[-1]
            out.append(ellipse(x, y, self.width * 0.3, self.width * 0.26, self.pad))
            for a in (-50, 0, 50):
                r = self.width * 0.42
                ang = math.atan2(self.pts[-1][1] - self.pts[-2][1], self.pts[-1][0] - self.pts[-2][0])
                ang += math.radians(a)
                out.append(circle(x + r * math.cos(ang), y + r * math.sin(ang), self.width * 0.11,
                                  self.pad))
        return "".join(out)


class Raw:
    def __init__(self, svg, rim_svg=""):
        self.svg, self.rim_svg = svg, rim_svg

    def rim(self):
        return self.rim_svg

    def draw(self):
        return self.svg


def render(parts):
    return "".join(p.rim() for p in parts) + "".join(p.draw() for p in parts)


# ---------------------------------------------------------------- cats
# Every cat faces right in a 256 x 256 box. The head stays at the same place in every
# pose, so one eye layer per cat fits all its poses and frames.

HX, HY, HRX, HRY = 150.0, 94.0, 54.0, 46.0
GROUND = 228.0
EYES = ((132.0, 96.0), (176.0, 96.0))


def darker(colour, k=0.82):
    r, g, b = int(colour[1:3], 16), int(colour[3:5], 16), int(colour[5:7], 16)
    return "#%02x%02x%02x" % (int(r * k), int(g * k), int(b * k))


def mix(a, b, t):
    ra, ga, ba = int(a[1:3], 16), int(a[3:5], 16), int(a[5:7], 16)
    rb, gb, bb = int(b[1:3], 16), int(b[3:5], 16), int(b[5:7], 16)
    return "#%02x%02x%02x" % (int(ra + (rb - ra) * t), int(ga + (gb - ga) * t),
                              int(ba + (bb - ba) * t))


class Body:
    """A convex body blob with its centre and radii, for placing patterns."""

    def __init__(self, cx, cy, rx, ry, n=2.6, rot=0.0):
        self.cx, self.cy, self.rx, self.ry, self.n, self.rot = cx, cy, rx, ry, n, rot
        self.pts = superellipse(cx, cy, rx, ry, n, 96, rot)

    def at(self, u, v):
        x, y = u * self.rx, v * self.ry
        ca, sa = math.cos(math.radians(self.rot)), math.sin(math.radians(self.rot))
        return (self.cx + x * ca - y * sa, self.cy + x * sa + y * ca)

    def spot(self, u, v, su, sv, rot=0.0):
        x, y = self.at(u, v)
        return ellipse_pts(x, y, su * self.rx, sv * self.ry, 40, rot + self.rot)


# Poses: each gives the tail, the legs (far side first), the body and extra limbs.


def leg(*pts, far=False, pad=False):
    return {"pts": list(pts), "far": far, "pad": pad}


def pose_geometry(pose):
    g = {"tail": None, "legs": [], "body": None, "haunch": None, "front": [],
         "shadow": (128, 236, 96)}
    sit_body = (Body(150, 178, 50, 50, 2.3), Body(116, 200, 30, 28, 2.2))
    sit_tail = [(104, 222), (126, 238), (176, 240), (212, 230), (224, 214)]
    if pose in ("Origin", "cat_tail_down", "cat_leg_up"):
        g["body"] = Body(104, 160, 74, 38)
        g["legs"] = [leg((52, 172), (50, GROUND), far=True), leg((134, 172), (132, GROUND), far=True),
                     leg((72, 172), (72, GROUND))]
        if pose == "cat_leg_up":
            g["legs"].append(leg((150, 170), (178, 158), (204, 146), (226, 140), pad=True))
        else:
            g["legs"].append(leg((154, 172), (154, GROUND)))
        if pose == "cat_tail_down":
            g["tail"] = [(46, 160), (30, 172), (20, 196), (24, 222), (36, 230)]
        else:
            g["tail"] = [(46, 148), (28, 138), (22, 108), (30, 76), (46, 58), (62, 62)]
    elif pose == "cat_sit":
        g["body"], g["haunch"] = sit_body
        g["tail"] = sit_tail
        g["front"] = [leg((140, 140), (140, GROUND)), leg((166, 140), (168, GROUND))]
        g["shadow"] = (150, 236, 80)
    elif pose == "wave":
        g["body"], g["haunch"] = sit_body
        g["tail"] = sit_tail
        g["front"] = [leg((140, 140), (140, GROUND))]
        g["legs"] = [leg((172, 150), (198, 132), (222, 108), pad=True)]
        g["shadow"] = (150, 236, 80)
    elif pose in ("dance_1", "dance_2"):
        g["body"] = Body(148, 174, 42, 46, 2.3)
        if pose == "dance_1":
            g["legs"] = [leg((130, 200), (122, GROUND)), leg((166, 200), (190, 214), (210, 208)),
                         leg((118, 150), (96, 120), (78, 86), pad=True), leg((178, 152), (208, 178))]
            g["tail"] = [(118, 200), (92, 196), (74, 172), (72, 144)]
        else:
            g["legs"] = [leg((130, 200), (106, 214), (88, 208)), leg((166, 200), (172, GROUND)),
                         leg((118, 152), (90, 178)), leg((178, 150), (204, 120), (222, 86), pad=True)]
            g["tail"] = [(176, 202), (206, 204), (226, 182), (228, 154)]
        g["shadow"] = (150, 236, 70)
    elif pose == "ready":
        g["body"] = Body(106, 172, 78, 34, 2.6, 4)
        g["legs"] = [leg((54, 184), (36, 204), (46, GROUND), far=True),
                     leg((134, 192), (152, 210), (140, GROUND), far=True),
                     leg((74, 186), (56, 208), (66, GROUND)), leg((154, 194), (174, 212), (164, GROUND))]
        g["tail"] = [(46, 166), (30, 162), (20, 156), (16, 144)]
    elif pose in ("walk_1", "walk_2"):
        g["body"] = Body(104, 160, 74, 38)
        s = 1 if pose == "walk_1" else -1
        g["legs"] = [leg((52, 172), (50 + 14 * s, GROUND), far=True), leg((134, 172), (132 - 14 * s, GROUND), far=True),
                     leg((72, 172), (72 - 14 * s, GROUND)), leg((154, 172), (154 + 14 * s, GROUND))]
        g["tail"] = [(46, 148), (28, 136), (20, 106) if s > 0 else (26, 110), (32, 74), (50, 58), (64, 64)]
    elif pose == "jump":
        g["body"] = Body(106, 150, 80, 32, 2.6, -6)
        g["legs"] = [leg((142, 166), (196, 200), far=True), leg((68, 164), (36, 198), far=True),
                     leg((156, 160), (222, 176)), leg((54, 160), (20, 182))]
        g["tail"] = [(40, 144), (24, 128), (18, 104), (26, 80)]
        g["shadow"] = (128, 244, 60)
    return g


EAR_L = [(100, 80), (108, 20), (146, 54)]
EAR_R = [(154, 54), (192, 20), (200, 80)]


def ear_inner(ear):
    cx = sum(p[0] for p in ear) / 3
    cy = sum(p[1] for p in ear) / 3 + 6
    return [(cx + (x - cx) * 0.5, cy + (y - cy) * 0.5) for x, y in ear]


def head_parts(cat, dx=0.0, dy=0.0, eyes="open"):
    parts = []
    for ear, colour in ((EAR_L, cat.get("ear_l", cat.get("ear", cat["fur"]))),
                        (EAR_R, cat.get("ear_r", cat.get("ear", cat["fur"])))):
        e = move(ear, dx, dy)
        parts.append(Blob(e, colour, smooth=False))
        parts.append(Raw(path(poly(move(ear_inner(ear), dx, dy)), cat.get("ear_in", "#f6a5ad"))))
    head = superellipse(HX + dx, HY + dy, HRX, HRY, 2.3, 96)
    patches = [(move(p, dx, dy), c) for p, c in cat.get("head_patches", [])]
    parts.append(Blob(head, cat["fur"], patches))
    parts.append(Raw(ellipse(HX - 22 + dx, HY - 26 + dy, 16, 9, "#ffffff", extra=' fill-opacity="0.35"')))
    parts.append(Raw(face(cat, dx, dy, eyes)))
    return parts


def eye_svg(cat, dx=0.0, dy=0.0):
    out = []
    glow = cat.get("eye_glow")
    for ex, ey in EYES:
        ex, ey = ex + dx, ey + dy
        if glow:
            out.append(ellipse(ex, ey, 10, 12, glow, INK, 3))
            out.append(ellipse(ex + 1, ey, 3, 9, INK))
            out.append(circle(ex + 4, ey - 5, 2.6, "#ffffff"))
        else:
            out.append(ellipse(ex, ey, 8.5, 11, cat.get("eye", INK)))
            out.append(circle(ex + 3, ey - 4, 3.6, "#ffffff"))
            out.append(circle(ex - 3, ey + 5, 1.6, "#ffffff"))
    return "".join(out)


def face(cat, dx, dy, eyes):
    out = []
    if eyes == "open":
        out.append(eye_svg(cat, dx, dy))
    elif eyes == "closed":
        for ex, ey in EYES:
            out.append(path("M%s Q%s %s" % (pt((ex - 9 + dx, ey + dy)), pt((ex + dx, ey + 8 + dy)),
                                             pt((ex + 9 + dx, ey + dy))), "none", INK, 4))
    elif eyes == "happy":
        for ex, ey in EYES:
            out.append(path("M%s Q%s %s" % (pt((ex - 9 + dx, ey + 3 + dy)), pt((ex + dx, ey - 9 + dy)),
                                             pt((ex + 9 + dx, ey + 3 + dy))), "none", INK, 4.5))
    for bx in (EYES[0][0] - 14, EYES[1][0] + 14):
        out.append(ellipse(bx + dx, 118 + dy, 10, 6, "#ff8f9e", extra=' fill-opacity="0.5"'))
    nx, ny = 154 + dx, 110 + dy
    out.append(path("M%s L%s L%s Z" % (pt((nx - 5, ny - 3)), pt((nx + 5, ny - 3)), pt((nx, ny + 3))),
                    cat.get("nose", "#f2838f"), INK, 2.5))
    out.append(path("M%s Q%s %s Q%s %s" % (pt((nx - 8, ny + 6)), pt((nx - 4, ny + 11)), pt((nx, ny + 5)),
                                            pt((nx + 4, ny + 11)), pt((nx + 8, ny + 6))), "none", INK, 3))
    for a, b in (((108, 108), (84, 103)), ((108, 116), (86, 121)),
                 ((198, 108), (224, 101)), ((198, 116), (222, 121))):
        out.append(path("M%s L%s" % (pt((a[0] + dx, a[1] + dy)), pt((b[0] + dx, b[1] + dy))), "none", INK, 2.5))
    return "".join(out)


def body_parts(cat, g):
    parts = []
    fur, shade = cat["fur"], cat.get("shade", darker(cat["fur"]))
    sock = cat.get("sock")
    for acc in cat.get("acc", []):
        if acc in BACK_ACC:
            parts += BACK_ACC[acc](cat, g)
    tail_part = None
    if g["tail"]:
        tail = cat.get("tail", "plain")
        dash = (cat["stripe"], "7 9") if tail == "stripes" else None
        tip = (cat["tip"], 0.35) if tail == "tip" else None
        tail_part = Tube(g["tail"], 20, cat.get("tail_fill", fur), tip=tip, dash=dash)
        if not g["front"]:
            parts.append(tail_part)
    for lg in g["legs"]:
        colour = shade if lg["far"] else fur
        tipc = (darker(sock) if lg["far"] else sock) if sock else None
        parts.append(Tube(lg["pts"], 22, colour, tip=(tipc, 0.3) if tipc else None,
                          pad=cat.get("pad", "#f59aa6") if lg["pad"] else None))
    body = g["body"]
    patches = [(fn(body), c) for fn, c in cat.get("body_patches", [])]
    belly = cat.get("belly")
    if belly:
        patches.insert(0, (body.spot(0.25, 0.8, 0.75, 0.55), belly))
    parts.append(Blob(body.pts, fur, patches))
    if g["haunch"]:
        h = g["haunch"]
        parts.append(Blob(h.pts, fur, [(fn(h), c) for fn, c in cat.get("haunch_patches", [])]))
    if g["front"]:
        # a sitting cat's tail curls in front of its haunch and behind its front legs
        parts.append(tail_part)
    for lg in g["front"]:
        parts.append(Tube(lg["pts"], 20, fur, tip=(sock, 0.3) if sock else None))
    for acc in cat.get("acc", []):
        if acc in MID_ACC:
            parts += MID_ACC[acc](cat, g)
    return parts


def cat_parts(cat, pose, eyes="open", with_shadow=True):
    g = pose_geometry(pose)
    parts = []
    if with_shadow:
        sx, sy, sr = g["shadow"]
        parts.append(Raw(ellipse(sx, sy, sr, 8, INK, extra=' fill-opacity="0.16"')))
    parts += body_parts(cat, g)
    parts += head_parts(cat, eyes=eyes)
    for acc in cat.get("acc", []):
        if acc in FRONT_ACC:
            parts += FRONT_ACC[acc](cat, g)
    return parts


def cat_svg(cat, pose, eyes="open"):
    s = Svg(256, 256)
    s.add(render(cat_parts(cat, pose, eyes)))
    return s


# ---------------------------------------------------------------- accessories


def star_pts(cx, cy, r, inner=0.45, rot=-90.0, count=5):
    pts = []
    for i in range(count * 2):
        rr = r if i % 2 == 0 else r * inner
        a = math.radians(rot + i * 180.0 / count)
        pts.append((cx + rr * math.cos(a), cy + rr * math.sin(a)))
    return pts


NECK = [(114, 133), (132, 140), (150, 142), (168, 140), (186, 133)]


def acc_collar(colour):
    return [Tube(NECK, 9, colour)]


def charm_bell(cat, g):
    return [Raw(circle(150, 154, 9, "#ffd54f", INK, 3) + path("M144 156 L156 156", "none", INK, 2.5)
                + circle(150, 159, 2, INK), circle(150, 154, 14, RIM))]


def charm_fish(cat, g):
    body = "M138 156 Q148 144 160 152 L168 146 L166 158 L168 168 L160 162 Q148 170 138 156 Z"
    return [Raw(path(body, "#7cc6f2", INK, 3) + circle(144, 154, 1.8, INK), path(body, RIM, RIM, 12))]


def charm_watch(cat, g):
    svg = (rect(146, 142, 8, 7, 2, "#c8c8d0", INK, 2.5) + circle(150, 160, 12, "#ffffff", INK, 3.5)
           + path("M150 160 L150 152 M150 160 L156 163", "none", INK, 2.5))
    return [Raw(svg, circle(150, 158, 17, RIM))]


def acc_scarf(cat, g):
    c = cat.get("scarf", "#ffd45a")
    return [Tube([(124, 140), (108, 156), (92, 166)], 12, c), Tube([(126, 142), (116, 162), (112, 180)], 12, c),
            Tube(NECK, 14, c, dash=(darker(c, 0.88), "6 8"))]


def acc_bowtie(cat, g):
    c = cat.get("bow", "#e8575a")
    left = [(150, 146), (128, 134), (126, 160)]
    right = [(150, 146), (172, 134), (174, 160)]
    return [Blob(left, c, smooth=False, sw=5), Blob(right, c, smooth=False, sw=5),
            Raw(circle(150, 146, 6, darker(c), INK, 3))]


def acc_tophat(cat, g):
    c = cat.get("hat", "#5a4a7e")
    ang = -10
    def rot(p):
        a = math.radians(ang)
        x, y = p[0] - 150, p[1] - 50
        return (150 + x * math.cos(a) - y * math.sin(a), 50 + x * math.sin(a) + y * math.cos(a))
    crown = [rot(p) for p in [(128, 52), (130, 12), (170, 12), (172, 52)]]
    band = [rot(p) for p in [(129, 40), (171, 40), (171.6, 50), (128.4, 50)]]
    brim = [rot(p) for p in ellipse_pts(150, 52, 36, 8, 40)]
    return [Blob(brim, c), Blob(crown, c, [(band, cat.get("band", "#ff7eb0"))], smooth=False)]


def acc_beanie(cat, g):
    c = cat.get("hat", "#8fcf9c")
    dome = ellipse_pts(150, 60, 32, 26, 48)
    dome = [p for p in dome if p[1] <= 60] + [(118, 60)]
    rib = [rect(118 + i * 8, 54, 4, 12, 2, darker(c, 0.85)) for i in range(8)]
    return [Blob(dome, c), Tube([(118, 60), (182, 60)], 12, mix(c, "#ffffff", 0.25)),
            Raw("".join(rib)), Blob(ellipse_pts(150, 32, 10, 10, 24), "#fff6e0")]


def acc_nightcap(cat, g):
    c = cat.get("hat", "#7d9de8")
    cone = [(118, 62), (184, 62), (176, 34), (150, 16), (118, 14), (96, 24), (84, 42), (100, 36), (118, 38)]
    spots = [(ellipse_pts(x, y, 4, 4, 16), "#ffffff") for x, y in ((160, 40), (138, 28), (170, 54), (112, 26))]
    return [Blob(cone, c, spots), Tube([(118, 62), (184, 62)], 12, "#ffffff"),
            Blob(ellipse_pts(84, 48, 11, 11, 24), "#ffffff")]


def acc_headband(cat, g):
    c = cat.get("band", "#e8574f")
    return [Tube([(104, 72), (88, 78), (72, 94)], 10, c), Tube([(104, 74), (90, 90), (84, 106)], 10, c),
            Tube([(102, 70), (126, 58), (150, 55), (174, 58), (198, 70)], 12, c, dash=("#ffffff", "4 10"))]


def ribbon(x, y, colour):
    left = [(x, y), (x - 18, y - 12), (x - 18, y + 12)]
    right = [(x, y), (x + 18, y - 12), (x + 18, y + 12)]
    return [Blob(left, colour, smooth=False, sw=5), Blob(right, colour, smooth=False, sw=5),
            Raw(circle(x, y, 5.5, darker(colour), INK, 3))]


def acc_ribbon_l(cat, g):
    return ribbon(118, 54, cat.get("ribbon", "#6aa9f0"))


def acc_ribbon_r(cat, g):
    return ribbon(182, 54, cat.get("ribbon", "#f07aa0"))


def acc_bolt(cat, g):
    bolt = [(152, 52), (140, 70), (150, 70), (142, 86), (162, 64), (152, 64), (160, 52)]
    return [Raw(path(poly(bolt), "#ffe066", INK, 2.5))]


def acc_halo(cat, g):
    return [Raw(ellipse(150, 10, 34, 7, "none", INK, 10) + ellipse(150, 10, 34, 7, "none", "#ffe37a", 5),
                ellipse(150, 10, 34, 7, "none", RIM, 18))]


def acc_wings(cat, g):
    b = g["body"]
    bx, by = b.at(-0.6, -0.6) if g["haunch"] else b.at(0.15, -0.85)
    rel = [(6, 4), (-14, -16), (-34, -52), (-24, -56), (-30, -74), (-12, -70), (-8, -88), (6, -64), (12, -24)]
    wing = [(bx + x, by + y) for x, y in rel]
    feathers = [(ellipse_pts(bx - 10 - i * 4, by - 24 - i * 14, 4, 9, 16, 20), "#dfe9fb") for i in range(3)]
    return [Blob(wing, "#ffffff", feathers)]


def acc_cape(cat, g):
    c = cat.get("cape", "#ef5b5b")
    cape = [(118, 134), (150, 142), (120, 156), (80, 166), (40, 164), (14, 148), (22, 138), (18, 122),
            (46, 126), (80, 124)]
    return [Blob(cape, c)]


def acc_goggles(cat, g):
    strap = Tube([(102, 70), (126, 60), (150, 58), (174, 60), (198, 70)], 8, "#7b5a44")
    lens = "".join(circle(x, 62, 11, "#9fe0ff", INK, 4) + circle(x + 3, 58, 3, "#ffffff") for x in (132, 168))
    return [strap, Raw(lens)]


BACK_ACC = {"wings": acc_wings, "cape": acc_cape}
MID_ACC = {}
FRONT_ACC = {
    "scarf": acc_scarf, "bowtie": acc_bowtie, "tophat": acc_tophat, "beanie": acc_beanie,
    "nightcap": acc_nightcap, "headband": acc_headband, "ribbon_l": acc_ribbon_l,
    "ribbon_r": acc_ribbon_r, "bolt": acc_bolt, "halo": acc_halo, "goggles": acc_goggles,
    "bell": charm_bell, "fish": charm_fish, "watch": charm_watch,
    "collar": lambda cat, g: acc_collar(cat.get("collar", "#e8574f")),
}


# ---------------------------------------------------------------- the cast


def stripes_top(us, colour, width=0.07, depth=0.5):
    return [(lambda b, u=u: b.spot(u, -0.95, width, depth), colour) for u in us]


def head_stripes(colour):
    return [(ellipse_pts(x, y, 3.6, 11, 24), colour) for x, y in ((136, 54), (150, 50), (164, 54))]


def head_spot(x, y, rx, ry, colour):
    return (ellipse_pts(x, y, rx, ry, 40), colour)


def star_patch(u, v, r, colour):
    return (lambda b: star_pts(b.at(u, v)[0], b.at(u, v)[1], r), colour)


CATS = {
    "Normal": dict(fur="#f8b56f", belly="#fde6c8", stripe="#de8a45", tail="stripes",
                   body_patches=stripes_top((-0.55, -0.25, 0.05), "#de8a45"),
                   haunch_patches=stripes_top((-0.3, 0.1), "#de8a45", 0.12, 0.6),
                   head_patches=head_stripes("#de8a45"), acc=[]),
    "FlipVertical": dict(fur="#a6d8f2", belly="#f1faff", tail="tip", tip="#f1faff",
                         sock="#f1faff", acc=["scarf"], scarf="#ffd45a"),
    "FlipHorizon": dict(fur="#fbe9cc", belly="#fffaf0", ear_r="#a8714f",
                        body_patches=[(lambda b: b.spot(-0.45, -0.45, 0.38, 0.55), "#a8714f")],
                        head_patches=[head_spot(180, 80, 26, 22, "#a8714f")],
                        tail="tip", tip="#a8714f", acc=["bowtie"], bow="#e8575a"),
    "Chaos": dict(fur="#bba6ea", shade="#9b86cf", belly="#ddd2f7", stripe="#8a70cc", tail="stripes",
                  eye_glow="#ffe066", body_patches=[star_patch(-0.45, -0.3, 13, "#ffe066"),
                                                    star_patch(0.1, 0.1, 9, "#ffe066")],
                  haunch_patches=[star_patch(0, 0, 10, "#ffe066")], acc=["bolt"]),
    "DanceDance": dict(fur="#f7aac6", belly="#fde3ec", tail="tip", tip="#ffffff", sock="#ffffff",
                       acc=["tophat"], hat="#5a4a7e", band="#ffd54f"),
    "Twins_A": dict(fur="#c9c9d4", shade="#a9a9b8", belly="#ececf2", acc=["collar", "ribbon_l"],
                    collar="#6aa9f0", ribbon="#6aa9f0"),
    "Twins_B": dict(fur="#c9c9d4", shade="#a9a9b8", belly="#ffffff", tail="tip", tip="#ffffff",
                    acc=["collar", "ribbon_r"], collar="#f07aa0", ribbon="#f07aa0",
                    head_patches=[head_spot(150, 126, 30, 16, "#ffffff")]),
    "Temptation": dict(fur="#fbf8f2", shade="#e4dbcd", ear_in="#f7a8b8", acc=["collar", "fish"],
                       collar="#e8574f"),
    "Track": dict(fur="#f9dd7e", belly="#fff3c8", tail="tip", tip="#fff3c8", acc=["headband"],
                  band="#e8574f"),
    "TimeAttack": dict(fur="#f4e6cf", shade="#dcc9ab", ear="#7d5a45", ear_in="#b88d76", sock="#7d5a45",
                       tail_fill="#7d5a45", eye="#2e4f8a",
                       head_patches=[head_spot(154, 118, 34, 24, "#9b7660")],
                       acc=["collar", "watch"], collar="#4c7fd0"),
    "Alone": dict(fur="#9fb2cc", shade="#8296b2", belly="#dfe7f2", acc=["beanie"], hat="#8fcf9c",
                  eye="#2f3a4a"),
    "Triple": dict(fur="#fffaf2", shade="#e7dccb", ear_l="#f2a65a", ear_r="#5c4636", tail="tip",
                   tip="#5c4636",
                   body_patches=[(lambda b: b.spot(-0.35, -0.55, 0.42, 0.6), "#f2a65a"),
                                 (lambda b: b.spot(0.5, -0.7, 0.28, 0.5), "#5c4636")],
                   haunch_patches=[(lambda b: b.spot(-0.2, -0.3, 0.7, 0.6), "#f2a65a")],
                   head_patches=[head_spot(116, 64, 28, 22, "#f2a65a"), head_spot(186, 60, 18, 16, "#5c4636")]),
    "Double": dict(fur="#a9e4c6", shade="#8cc9ab", belly="#e3f7ec", stripe="#6fb592",
                   body_patches=stripes_top((-0.5, -0.2), "#6fb592", 0.1, 0.75),
                   haunch_patches=stripes_top((-0.2, 0.2), "#6fb592", 0.14, 0.7),
                   head_patches=[(ellipse_pts(x, 52, 5, 12, 24), "#6fb592") for x in (142, 158)],
                   acc=["nightcap"], hat="#7d9de8"),
    "catGOD": dict(fur="#ffd56e", shade="#eab64c", belly="#fff1c4", tail="tip", tip="#fff1c4",
                   acc=["wings", "halo", "collar", "bell"], collar="#ffffff"),
}

FLYING = dict(fur="#ffffff", shade="#e6ddd0", ear_l="#f2a65a", tail="tip", tip="#f2a65a",
              body_patches=[(lambda b: b.spot(-0.4, -0.5, 0.35, 0.55), "#f2a65a")],
              head_patches=[head_spot(120, 66, 22, 18, "#f2a65a")], acc=["cape", "goggles"])

STAGES = ["Normal", "FlipVertical", "FlipHorizon", "Chaos", "DanceDance", "Twins", "Temptation",
          "Track", "TimeAttack", "Alone", "Triple", "Double"]
POSES = ["Origin", "cat_tail_down", "cat_sit", "cat_leg_up"]
FRAMES = ["dance_1", "dance_2", "ready", "jump", "walk_1", "walk_2"]


def make_cats():
    for key, cat in CATS.items():
        for pose in POSES + FRAMES:
            write("cat_%s_%s" % (key, pose), cat_svg(cat, pose))
        s = Svg(256, 256)
        s.add(eye_svg(cat))
        write("cat_%s_eye" % key, s)
    write("flying_cat", cat_svg(FLYING, "jump"))




def sleep_parts(cat):
    body = Body(120, 196, 94, 36)
    parts = [Raw(ellipse(128, 238, 104, 8, INK, extra=' fill-opacity="0.16"'))]
    patches = [(fn(body), c) for fn, c in cat.get("body_patches", [])]
    if cat.get("belly"):
        patches.insert(0, (body.spot(0.25, 0.8, 0.75, 0.55), cat["belly"]))
    parts.append(Blob(body.pts, cat["fur"], patches))
    parts.append(Tube([(40, 214), (70, 234), (150, 236), (206, 232), (226, 222)], 20,
                      cat.get("tail_fill", cat["fur"]),
                      tip=(cat["tip"], 0.3) if cat.get("tail") == "tip" else None,
                      dash=(cat["stripe"], "7 9") if cat.get("tail") == "stripes" else None))
    parts += head_parts(cat, 14, 66, eyes="closed")
    worn = [a for a in cat.get("acc", []) if a in FRONT_ACC and a not in ("bell", "fish", "watch", "collar", "scarf", "bowtie")]
    if worn:
        acc = []
        for a in worn:
            acc += FRONT_ACC[a](cat, pose_geometry("Origin"))
        parts.append(Raw('<g transform="translate(14 66)">%s</g>' % render(acc)))
    zz = "".join(path("M%s L%s L%s L%s" % (pt((x, y)), pt((x + s, y)), pt((x, y + s)), pt((x + s, y + s))),
                      "none", INK, s / 4.5) for x, y, s in ((40, 96, 22), (62, 62, 16), (80, 36, 12)))
    parts.append(Raw(zz, zz.replace(INK, RIM).replace('stroke-width="4.9"', 'stroke-width="14"')
                     .replace('stroke-width="3.6"', 'stroke-width="12"')
                     .replace('stroke-width="2.7"', 'stroke-width="10"')))
    return parts


def group(parts_svg, tx, ty, k):
    return '<g transform="translate(%s %s) scale(%s)">%s</g>' % (fmt(tx), fmt(ty), fmt(k), parts_svg)


def make_transitions():
    for stage in STAGES:
        s = Svg(256, 256)
        if stage == "Twins":
            s.add(group(render(cat_parts(CATS["Twins_A"], "wave")), -6, 40, 0.66))
            s.add(group(render(cat_parts(CATS["Twins_B"], "cat_sit")), 86, 40, 0.66))
        else:
            s.add(render(cat_parts(CATS[stage], "wave")))
        write("%s_transition" % stage, s)
    s = Svg(256, 256)
    s.add(render(sleep_parts(CATS["Double"])))
    write("Double_transition_sleep", s)
    s = Svg(256, 256)
    s.add(group(render(cat_parts(CATS["Twins_A"], "cat_sit")), -10, 40, 0.66))
    s.add(group(render(cat_parts(CATS["Twins_B"], "cat_sit")), 90, 40, 0.66))
    write("cat_Twins_together", s)
    s = Svg(256, 256)
    s.add(group(eye_svg(CATS["Twins_A"]), -10, 40, 0.66) + group(eye_svg(CATS["Twins_B"]), 90, 40, 0.66))
    write("cat_Twins_together_eye", s)
    for key in CATS:
        s = Svg(256, 256)
        s.add(render(sleep_parts(CATS[key])))
        write("cat_%s_sleep" % key, s)


# ---------------------------------------------------------------- ZiDa
# A child in a cat-eared hoodie, front view, in a 256 x 384 box.

SKIN, HOOD, HOOD_IN, HAIR, SHORTS, SHOE = "#ffe1c9", "#ffd36b", "#fff0c4", "#7a4e35", "#7fb2e8", "#ef6b5b"


def zida_parts(mood="idle", arms="down", legs="stand", dy=0.0):
    parts = [Raw(ellipse(128, 366, 70, 9, INK, extra=' fill-opacity="0.16"'))]
    hx, hy = 128, 128 + dy
    # hoodie tail
    parts.append(Tube([(150, 292 + dy), (196, 286 + dy), (220, 258 + dy), (214, 232 + dy)], 16, HOOD,
                      tip=(HOOD_IN, 0.25)))
    if legs == "sit":
        leg_pts = [[(110, 318 + dy), (80, 340), (58, 346)], [(146, 318 + dy), (176, 340), (198, 346)]]
    elif legs == "walk1":
        leg_pts = [[(110, 300), (104, 330), (100, 352)], [(146, 300), (158, 322), (170, 336)]]
    elif legs == "walk2":
        leg_pts = [[(110, 300), (98, 322), (86, 336)], [(146, 300), (152, 330), (156, 352)]]
    else:
        leg_pts = [[(110, 300), (108, 352)], [(146, 300), (148, 352)]]
    for lp in leg_pts:
        parts.append(Tube(lp, 22, SKIN))
        x, y = lp[-1]
        parts.append(Blob(ellipse_pts(x, y + 6, 18, 11, 24), SHOE, [(ellipse_pts(x - 6, y + 2, 6, 3, 12), "#ff9f92")]))
    arm_sets = {
        "down": [[(88, 226), (70, 256), (64, 282)], [(168, 226), (186, 256), (192, 282)]],
        "up": [[(88, 222), (60, 196), (48, 164)], [(168, 222), (196, 196), (208, 164)]],
        "fist": [[(88, 226), (64, 244), (78, 268)], [(168, 224), (202, 222), (214, 192)]],
        "swing1": [[(88, 226), (64, 250), (52, 272)], [(168, 226), (182, 258), (200, 278)]],
        "swing2": [[(88, 226), (74, 258), (56, 278)], [(168, 226), (192, 250), (204, 272)]],
        "knees": [[(88, 226 + dy), (84, 262 + dy), (96, 292 + dy)], [(168, 226 + dy), (172, 262 + dy), (160, 292 + dy)]],
    }
    for ap in arm_sets[arms]:
        parts.append(Tube(ap, 22, HOOD))
    torso = Body(128, 258 + dy, 46, 50, 2.4)
    parts.append(Blob(torso.pts, HOOD, [(torso.spot(0, 0.45, 0.6, 0.3), HOOD_IN),
                                        (ellipse_pts(128, 214 + dy, 5, 5, 12), "#ffffff")]))
    parts.append(Raw(path("M116 210 L114 236 M140 210 L142 236".replace("210", fmt(210 + dy))
                          .replace("236", fmt(236 + dy)), "none", INK, 3)))
    parts.append(Blob(ellipse_pts(128, 300 + dy, 44, 14, 32), SHORTS))
    for ap in arm_sets[arms]:
        x, y = ap[-1]
        parts.append(Blob(ellipse_pts(x, y, 13, 13, 20), SKIN, sw=6))
    # hood with cat ears, then the face
    for ear in ([(62, 96), (66, 30), (112, 66)], [(144, 66), (190, 30), (194, 96)]):
        e = [(x, y + dy) for x, y in ear]
        parts.append(Blob(e, HOOD, smooth=False))
        parts.append(Raw(path(poly(ear_inner(e)), "#f7a9b2")))
    parts.append(Blob(superellipse(hx, hy, 76, 70, 2.3, 96), HOOD))
    face_pts = superellipse(hx, hy + 14, 58, 50, 2.2, 96)
    bangs = [(superellipse(hx, hy - 26, 64, 30, 2.2, 64), HAIR)]
    parts.append(Blob(face_pts, SKIN, bangs, sw=6))
    parts.append(Raw(zida_face(mood, hx, hy)))
    return parts


def zida_face(mood, hx, hy):
    out = []
    ey = hy + 20
    for ex in (hx - 22, hx + 22):
        if mood == "happy":
            out.append(path("M%s Q%s %s" % (pt((ex - 10, ey + 3)), pt((ex, ey - 10)), pt((ex + 10, ey + 3))),
                            "none", INK, 5))
        else:
            out.append(ellipse(ex, ey, 9, 12, INK))
            out.append(circle(ex + 3, ey - 4, 3.8, "#ffffff"))
            out.append(circle(ex - 3, ey + 5, 1.7, "#ffffff"))
        out.append(ellipse(ex + (-12 if ex < hx else 12), ey + 18, 10, 6, "#ff8f9e", extra=' fill-opacity="0.55"'))
    if mood == "battle":
        out.append(path("M%s L%s M%s L%s" % (pt((hx - 34, ey - 20)), pt((hx - 12, ey - 13)),
                                              pt((hx + 34, ey - 20)), pt((hx + 12, ey - 13))), "none", INK, 5))
        out.append(path("M%s Q%s %s" % (pt((hx - 9, ey + 26)), pt((hx, ey + 21)), pt((hx + 9, ey + 26))), "none", INK, 4))
    elif mood == "happy":
        out.append(path("M%s Q%s %s Z" % (pt((hx - 12, ey + 18)), pt((hx, ey + 38)), pt((hx + 12, ey + 18))),
                        "#e8676f", INK, 4))
    else:
        out.append(path("M%s Q%s %s" % (pt((hx - 9, ey + 20)), pt((hx, ey + 28)), pt((hx + 9, ey + 20))), "none", INK, 4))
    return "".join(out)


def make_zida():
    variants = {"zida": ("idle", "down", "stand", 0), "zida_happy": ("happy", "up", "stand", 0),
                "zida_battle": ("battle", "fist", "stand", 0), "zida_walk_1": ("idle", "swing1", "walk1", 0),
                "zida_walk_2": ("idle", "swing2", "walk2", 0), "zida_sit": ("happy", "knees", "sit", 34)}
    for name, (mood, arms, legs, dy) in variants.items():
        s = Svg(256, 384)
        s.add(render(zida_parts(mood, arms, legs, dy)))
        write(name, s)


# ---------------------------------------------------------------- scenery helpers
W, H = 1080, 1920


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


def paw(cx, cy, k, colour, alpha, rot=0):
    inner = (ellipse(0, 8, 13, 11, colour) + ellipse(-14, -8, 5.5, 7, colour) + ellipse(-5, -15, 5.5, 7, colour)
             + ellipse(5, -15, 5.5, 7, colour) + ellipse(14, -8, 5.5, 7, colour))
    return '<g transform="translate(%s %s) rotate(%s) scale(%s)" fill-opacity="%s">%s</g>' % (
        fmt(cx), fmt(cy), fmt(rot), fmt(k), fmt(alpha), inner.replace(' fill="%s"' % colour, ' fill="%s"' % colour))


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


# ---------------------------------------------------------------- stage backgrounds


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
    for r in range(12):
        for c in range(3):
            x, y = 90 + c * 160 + (80 if r % 2 else 0), 80 + r * 160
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
    out = ""
    for r in range(10):
        for c in range(4):
            x, y = 130 + c * 270 + (135 if r % 2 else 0), 110 + r * 200
            out += circle(x - 22, y, 26, "#dccdf4") + circle(x + 22, y, 26, "#f4d3e6")
    s.add(out)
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
    for r in range(9):
        for c in range(4):
            x, y = 135 + c * 270 + (135 if r % 2 else 0), 110 + r * 220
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


# ---------------------------------------------------------------- home and battle scenery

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


def make_scenery():
    for stage, fn in STAGE_BACKGROUNDS.items():
        write("background_%s" % stage, fn())
    for num in HOME_THEMES:
        write("background_%s" % num, home_bg(num, False))
        write("background_battle_%s" % num, home_bg(num, True))
    write("tree_0", tree(False))
    write("tree_6", tree(True))
    write("pond_0", pond(False))
    write("pond_6", pond(True))
    for k in ("0", "6", "9"):
        write("cloud_%s" % k, cloud_sprite(k))
    write("stage_curtain", stage_curtain())
    write("stage_bottom", stage_bottom())
    write("street_lamp", street_lamp())


# ---------------------------------------------------------------- interface

CREAM, ORANGE, GREEN, BLUE, PINK, YELLOW = "#fff6e6", "#ffb86b", "#8fd483", "#8cc4f2", "#f7a0bd", "#ffd96b"
DARK_FILL, DARK_LINE = "#2b2640", "#f5efe6"

# digits drawn as strokes in a 10 x 16 cell
DIGITS = {
    "0": "M5 1 C0 1 0 15 5 15 C10 15 10 1 5 1 Z",
    "1": "M2.5 4 L5.5 1 L5.5 15 M2.5 15 L8.5 15",
    "2": "M1.5 4.5 C1.5 0 9 0 9 4.5 C9 8 1.5 11 1.5 15 L9 15",
    "3": "M1.5 2.5 C4 0 9 1 8.5 4.5 C8 7 5.5 7.5 4 7.5 C6 7.5 9 8 9 11.5 C9 15.5 3 16 1.2 13",
    "4": "M7 15 L7 1 L1 10.5 L9.5 10.5",
    "5": "M8.5 1 L2 1 L1.5 7 C4 5.5 9 6 9 10.5 C9 15.5 3 16 1.2 13.5",
    "6": "M8 2 C4 -0.5 1 3.5 1 9.5 C1 16 9 16 9 11 C9 6.5 2.5 6 1 10",
    "7": "M1 1 L9 1 L4 15",
    "8": "M5 7.5 C0.5 7.5 0.5 1 5 1 C9.5 1 9.5 7.5 5 7.5 C-0.5 7.5 0 15 5 15 C10 15 10.5 7.5 5 7.5 Z",
    "9": "M9 6 C7.5 10 1 9.5 1 5 C1 0 9 0 9 6 C9 12 6 16 2 14",
}


def number(text, cx, cy, height, colour, outline=None):
    k = height / 16.0
    width = len(text) * 12 * k
    x0 = cx - width / 2
    out = ""
    for layer_colour, sw in ((outline, 5.2), (colour, 2.6)) if outline else ((colour, 2.6),):
        for i, ch in enumerate(text):
            out += '<path transform="translate(%s %s) scale(%s)" d="%s" fill="none" stroke="%s" stroke-width="%s" ' \
                   'stroke-linecap="round" stroke-linejoin="round"/>' % (
                       fmt(x0 + (i * 12 + 1) * k), fmt(cy - 8 * k), fmt(k), DIGITS[ch], layer_colour, fmt(sw))
    return out


def round_button(fill, glyph, dark=False, size=160):
    s = Svg(size, size)
    c = size / 2
    line = DARK_LINE if dark else INK
    base = DARK_FILL if dark else fill
    s.add(circle(c, c + 6, c - 8, darker(base, 0.7) if not dark else "#15121f"))
    s.add(circle(c, c, c - 8, base, line, 8))
    s.add(ellipse(c - 22, c - 36, 26, 12, "#ffffff", extra=' fill-opacity="%s"' % ("0.12" if dark else "0.45")))
    s.add(glyph(c, line, "#ffffff" if not dark else DARK_LINE))
    return s


def glyph_pause(c, line, light):
    return rect(c - 30, c - 34, 20, 68, 8, light, line, 7) + rect(c + 10, c - 34, 20, 68, 8, light, line, 7)


def glyph_play(c, line, light):
    return path("M%s L%s L%s Z" % (pt((c - 20, c - 36)), pt((c + 36, c)), pt((c - 20, c + 36))), light, line, 8)


def glyph_restart(c, line, light):
    arc = "M%s A34 34 0 1 0 %s" % (pt((c + 30, c - 16)), pt((c + 32, c + 14)))
    head = "M%s L%s L%s Z" % (pt((c + 40, c - 40)), pt((c + 42, c - 6)), pt((c + 10, c - 14)))
    return path(arc, "none", line, 26) + path(arc, "none", light, 12) + path(head, light, line, 6)


def glyph_home(c, line, light):
    return path("M%s L%s L%s L%s L%s Z" % (pt((c - 34, c - 2)), pt((c, c - 36)), pt((c + 34, c - 2)),
                                            pt((c + 26, c + 34)), pt((c - 26, c + 34))), light, line, 8) + \
        rect(c - 10, c + 8, 20, 26, 5, line)


def heart_d(cx, cy, k):
    return ("M%s C%s %s %s C%s %s %s Z" % (
        pt((cx, cy + 30 * k)), pt((cx - 50 * k, cy)), pt((cx - 30 * k, cy - 40 * k)), pt((cx, cy - 16 * k)),
        pt((cx + 30 * k, cy - 40 * k)), pt((cx + 50 * k, cy)), pt((cx, cy + 30 * k))))


def glyph_revive(c, line, light):
    return path(heart_d(c, c + 2, 0.95), "#ff6f8e", line, 7) + \
        path("M%s L%s M%s L%s" % (pt((c, c - 12)), pt((c, c + 12)), pt((c - 12, c)), pt((c + 12, c))), "none", "#ffffff", 7)


def glyph_hint(c, line, light):
    lens = circle(c - 8, c - 8, 28, "#dff4ff", line, 8)
    pawprint = paw(c - 8, c - 6, 0.8, INK, 1)
    return path("M%s L%s" % (pt((c + 12, c + 12)), pt((c + 34, c + 34))), "none", line, 18) + lens + pawprint


def glyph_question(c, line, light):
    q = "M%s C%s %s %s C%s %s %s L%s" % (pt((c - 20, c - 14)), pt((c - 20, c - 44)), pt((c + 22, c - 44)),
                                          pt((c + 20, c - 14)), pt((c + 18, c - 2)), pt((c, c - 2)), pt((c, c + 8)),
                                          pt((c, c + 10)))
    return path(q, "none", line, 24) + path(q, "none", light, 10) + circle(c, c + 30, 10, light, line, 6)


def glyph_gear(c, line, light):
    teeth = []
    for i in range(16):
        r = 40 if i % 2 == 0 else 30
        a = math.radians(i * 22.5)
        teeth.append((c + r * math.cos(a), c + r * math.sin(a)))
    return path(poly(teeth), light, line, 7) + circle(c, c, 12, line)


def glyph_close(c, line, light):
    d = "M%s L%s M%s L%s" % (pt((c - 24, c - 24)), pt((c + 24, c + 24)), pt((c + 24, c - 24)), pt((c - 24, c + 24)))
    return path(d, "none", line, 26) + path(d, "none", light, 12)


def glyph_back(c, line, light):
    d = "M%s L%s L%s M%s L%s" % (pt((c + 4, c - 28)), pt((c - 26, c)), pt((c + 4, c + 28)), pt((c - 24, c)), pt((c + 28, c)))
    return path(d, "none", line, 26) + path(d, "none", light, 12)


def glyph_ad(c, line, light):
    return rect(c - 40, c - 28, 80, 56, 12, light, line, 7) + \
        path("M%s L%s L%s Z" % (pt((c - 10, c - 14)), pt((c + 16, c)), pt((c - 10, c + 14))), line)


def glyph_translate(c, line, light):
    return path("M%s h44 a8 8 0 0 1 8 8 v24 a8 8 0 0 1 -8 8 h-26 l-14 12 v-12 h-4 a8 8 0 0 1 -8 -8 v-24 a8 8 0 0 1 8 -8 Z"
                % pt((c - 40, c - 38)), light, line, 6) + \
        path("M%s h-40 a8 8 0 0 0 -8 8 v22 a8 8 0 0 0 8 8 h4 v12 l14 -12 h22 a8 8 0 0 0 8 -8 v-22 a8 8 0 0 0 -8 -8 Z"
             % pt((c + 40, c - 4)), YELLOW, line, 6) + \
        "".join(circle(c + dx, c + 16, 4, line) for dx in (6, 18, 30))


def wide_button(fill):
    s = Svg(480, 170)
    s.add(rect(8, 18, 464, 144, 72, darker(fill, 0.7)))
    s.add(rect(8, 8, 464, 144, 72, fill, INK, 8))
    s.add(rect(50, 22, 200, 26, 13, "#ffffff", extra=' fill-opacity="0.45"'))
    return s


def level_banner():
    s = Svg(W, H)
    s.add(rect(0, 0, W, H, 0, s.linear([(0, "#ffd79a"), (1, "#ffb98a")])))
    s.add(paw_field("#ffffff", 0.22, 1.6, (240, 260)))
    s.add(rect(0, 1850, W, 70, 0, "#f59b6b") + path("M0 1850 Q135 1800 270 1850 T540 1850 T810 1850 T1080 1850",
                                                   "none", INK, 10))
    s.add(circle(540, 560, 260, "#ffffff", extra=' fill-opacity="0.3"'))
    for tail in ([(60, 880), (180, 880), (180, 1020), (60, 1020), (96, 950)],
                 [(1020, 880), (900, 880), (900, 1020), (1020, 1020), (984, 950)]):
        s.add(path(poly(tail), "#e8776a", INK, 10))
    s.add(rect(140, 820, 800, 200, 40, "#ffffff", INK, 10))
    s.add(rect(164, 844, 752, 152, 28, "none", "#ffd7b0", 6))
    return s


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


def clock_warning():
    s = Svg(W, H)
    s.add(rect(0, 0, W, H, 0, s.radial([(0, ("#ff3b3b", 0)), (0.62, ("#ff3b3b", 0)), (1, ("#ff3b3b", 0.55))],
                                        540, 960, 1100)))
    stripes_ = ""
    for y in (0, H - 60):
        stripes_ += rect(0, y, W, 60, 0, "#ffd54f")
        stripes_ += "".join(path("M%d %d l40 0 l-40 60 l-40 0 Z" % (x, y), INK) for x in range(0, W + 80, 80))
    s.add(stripes_)
    for x, y in ((110, 170), (970, 170), (110, 1750), (970, 1750)):
        s.add(path("M%s L%s L%s Z" % (pt((x, y - 50)), pt((x + 56, y + 44)), pt((x - 56, y + 44))), "#ffd54f", INK, 10)
              + path("M%s L%s" % (pt((x, y - 16)), pt((x, y + 12))), "none", INK, 12) + circle(x, y + 28, 6, INK))
    return s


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


def plain_shape(w, h, shape):
    s = Svg(w, h)
    s.add(shape)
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


MILESTONES = list(range(0, 16)) + list(range(46, 51))


def level_badge(k):
    s = Svg(256, 256)
    if k >= 46:
        fill, rim_c = "#c9a8ff", "#8a6cc0"
    elif k >= 10:
        fill, rim_c = "#ffd96b", "#e0a93c"
    elif k >= 5:
        fill, rim_c = "#dfe6ee", "#a7b3c2"
    else:
        fill, rim_c = "#f2b48a", "#c97f52"
    s.add(path("M88 150 L60 240 L92 226 L110 252 L128 170 Z", "#ef6b7e", INK, 7)
          + path("M168 150 L196 240 L164 226 L146 252 L128 170 Z", "#6aa9f0", INK, 7))
    teeth = [(128 + (96 if i % 2 == 0 else 86) * math.cos(math.radians(i * 15)),
              112 + (96 if i % 2 == 0 else 86) * math.sin(math.radians(i * 15))) for i in range(24)]
    s.add(path(poly(teeth), rim_c, INK, 7) + circle(128, 112, 70, fill, INK, 6))
    s.add(ellipse(98, 74, 22, 12, "#ffffff", extra=' fill-opacity="0.5"'))
    value = str(k * 3 if k <= 15 else k)
    s.add(number(value, 128, 118, 56, INK))
    stars_n = 3 if k >= 46 else 1 + (k % 5 >= 2) + (k % 5 >= 4)
    for i in range(stars_n):
        x = 128 + (i - (stars_n - 1) / 2) * 30
        s.add(path(poly(star_pts(x, 166, 13, 0.45)), "#ffffff", INK, 4))
    return s


def locked_badge():
    s = Svg(256, 256)
    teeth = [(128 + (96 if i % 2 == 0 else 86) * math.cos(math.radians(i * 15)),
              112 + (96 if i % 2 == 0 else 86) * math.sin(math.radians(i * 15))) for i in range(24)]
    s.add(path(poly(teeth), "#b9b2ab", INK, 7) + circle(128, 112, 70, "#d8d2cc", INK, 6))
    s.add(path("M104 104 V86 A24 24 0 0 1 152 86 V104", "none", INK, 10) + rect(92, 102, 72, 56, 12, "#9a918a", INK, 7)
          + circle(128, 126, 8, INK))
    return s


def make_interface():
    write("level_banner", level_banner())
    write("panel", panel())
    for suffix, dark in (("0", False), ("8", True)):
        write("btn_pause_" + suffix, round_button(CREAM, glyph_pause, dark))
        write("btn_hint_" + suffix, round_button(YELLOW, glyph_hint, dark))
        write("noti_zida_" + suffix, badge(CREAM, inner_zida, dark))
        write("noti_GOD_" + suffix, badge("#fff1c4", inner_god, dark))
        write("noti_cat_" + suffix, badge(CREAM, inner_cat, dark))
        write("highscore_" + suffix, badge("#fff1c4", inner_crown, dark))
    buttons = {"btn_resume": (GREEN, glyph_play), "btn_play": (GREEN, glyph_play), "btn_restart": (ORANGE, glyph_restart),
               "btn_menu": (BLUE, glyph_home), "btn_revive": (PINK, glyph_revive), "btn_tutorial": (YELLOW, glyph_question),
               "btn_settings": (CREAM, glyph_gear), "btn_close": ("#ef6b7e", glyph_close), "btn_back": (CREAM, glyph_back),
               "btn_ad": (YELLOW, glyph_ad), "btn_translate": ("#c9a8ff", glyph_translate)}
    for name, (fill, glyph) in buttons.items():
        write(name, round_button(fill, glyph))
    write("button_wide", wide_button(ORANGE))
    write("button_wide_green", wide_button(GREEN))
    write("lamp_on", lamp(True))
    write("lamp_off", lamp(False))
    write("clock", clock())
    write("clock_warning", clock_warning())
    for k in range(5):
        write("emoji_%d" % k, emoji(k))
    write("bubble", speech_bubble(False))
    write("bubble_right", speech_bubble(True))
    write("noti_panel", plain_shape(900, 200, rect(4, 4, 892, 192, 96, "#ffffff")))
    write("noti_path", plain_shape(520, 24, rect(0, 0, 520, 24, 12, "#ffffff")))
    write("noti_dot", plain_shape(32, 32, circle(16, 16, 14, "#ffffff")))
    write("heart", plain_shape(64, 64, path(heart_d(32, 32, 0.62), "#ff6f8e", INK, 4)))
    write("confetti", plain_shape(24, 36, rect(0, 0, 24, 36, 4, "#ffffff")))
    write("hint_marker", hint_marker())
    write("churu", churu())
    write("catnip", catnip())
    write("icon", icon())
    for k in MILESTONES:
        write("settings/level%d" % k, level_badge(k))
    write("settings/level_locked", locked_badge())


def main():
    os.makedirs(OUT, exist_ok=True)
    for base, _dirs, files in os.walk(OUT):
        for f in files:
            if f.endswith(".svg"):
                os.remove(os.path.join(base, f))
    make_cats()
    make_transitions()
    make_zida()
    make_scenery()
    make_interface()
    print("wrote %d pictures to %s" % (len(WRITTEN), os.path.relpath(OUT, ROOT)))


if __name__ == "__main__":
    main()
