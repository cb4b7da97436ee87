"""A whole cat as figure parts: ears, head and face, body and limbs in a pose, and the
sleeping cat curled up."""

from art.accessories import BACK_ACC, FRONT_ACC, MID_ACC
from art.cat_poses import EYES, HRX, HRY, HX, HY, Body, pose_geometry
from art.figure import Blob, Raw, Tube, render
from art.geometry import move, poly, superellipse
from art.palette import INK, RIM, darker
from art.svg import Svg, circle, ellipse, path, pt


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
