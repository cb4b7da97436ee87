"""ZiDa, a child in a cat-eared hoodie, front view, in a 256 x 384 box."""

from art.cat_figure import ear_inner
from art.cat_poses import Body
from art.figure import Blob, Raw, Tube, render
from art.geometry import ellipse_pts, poly, superellipse
from art.palette import INK
from art.svg import Svg, circle, ellipse, fmt, path, pt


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


def pictures():
    variants = {"zida": ("idle", "down", "stand", 0), "zida_happy": ("happy", "up", "stand", 0),
                "zida_battle": ("battle", "fist", "stand", 0), "zida_walk_1": ("idle", "swing1", "walk1", 0),
                "zida_walk_2": ("idle", "swing2", "walk2", 0), "zida_sit": ("happy", "knees", "sit", 34)}
    for name, (mood, arms, legs, dy) in variants.items():
        s = Svg(256, 384)
        s.add(render(zida_parts(mood, arms, legs, dy)))
        yield name, s
