"""The cast: each stage cat's colours, patches and accessories, and the lists of
stages, poses and frames drawn for them."""

from art.geometry import ellipse_pts, star_pts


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
