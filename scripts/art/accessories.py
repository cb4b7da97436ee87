"""What the cats wear: collars and charms, hats, bows, wings. Each takes the cat and its
pose and returns figure parts; the tables say in which layer they are drawn."""

import math

from art.figure import Blob, Raw, Tube
from art.geometry import ellipse_pts, poly
from art.palette import INK, RIM, darker, mix
from art.svg import circle, ellipse, path, rect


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
