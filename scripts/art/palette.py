"""The colours, line widths and screen size that every picture shares."""


# the outline of every shape, the sticker rim around every figure, and their widths on a 256 box
INK = "#3b2a20"
RIM = "#fffaf2"
OUTLINE = 8.0
RIM_WIDTH = 8.0


def darker(colour, k=0.82):
    r, g, b = int(colour[1:3], 16), int(colour[3:5], 16), int(colour[5:7], 16)
    return "#%02x%02x%02x" % (int(r * k), int(g * k), int(b * k))


def mix(a, b, t):
    ra, ga, ba = int(a[1:3], 16), int(a[3:5], 16), int(a[5:7], 16)
    rb, gb, bb = int(b[1:3], 16), int(b[3:5], 16), int(b[5:7], 16)
    return "#%02x%02x%02x" % (int(ra + (rb - ra) * t), int(ga + (gb - ga) * t),
                              int(ba + (bb - ba) * t))


# interface fills, and the dark theme of the Chaos stage
CREAM, ORANGE, GREEN, BLUE, PINK, YELLOW = "#fff6e6", "#ffb86b", "#8fd483", "#8cc4f2", "#f7a0bd", "#ffd96b"
DARK_FILL, DARK_LINE = "#2b2640", "#f5efe6"


W, H = 1080, 1920
