"""The skeleton of each cat pose in its 256 x 256 box: body, legs, tail and shadow.

Every cat faces right. The head stays at the same place in every pose, so one eye
layer per cat fits all its poses and frames."""

import math

from art.geometry import ellipse_pts, superellipse


# the head's centre and radii, the same in every pose
HX, HY, HRX, HRY = 150.0, 94.0, 54.0, 46.0
GROUND = 228.0
EYES = ((132.0, 96.0), (176.0, 96.0))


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
