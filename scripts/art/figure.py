"""Figures: an ordered list of parts drawn twice, first every part's rim (a thick light
stroke), then every part with its fill, patches and outline."""

import math

from art.geometry import clip, poly, shrink, smooth_closed, smooth_open, spline_points, thin
from art.palette import INK, OUTLINE, RIM, RIM_WIDTH
from art.svg import circle, ellipse, fmt, path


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
