"""The SVG text itself: numbers as written, the document with its gradients, and the
elements the pictures are made of."""


def fmt(v):
    s = "%.1f" % v
    if s.endswith(".0"):
        s = s[:-2]
    if s == "-0":
        s = "0"
    return s


def pt(p):
    return fmt(p[0]) + " " + fmt(p[1])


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


def group(parts_svg, tx, ty, k):
    return '<g transform="translate(%s %s) scale(%s)">%s</g>' % (fmt(tx), fmt(ty), fmt(k), parts_svg)
