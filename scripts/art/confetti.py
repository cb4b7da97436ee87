"""The celebration's confetti: white paper pieces that the game tints with a colour of the
palette below (the spawner's "colorArray" in the scene lists the same colours)."""

from art.svg import Svg, path, rect

# bright party colours that read on the day, night and dance-stage battle views alike
PALETTE = ("#ff6f8e", "#ffd23f", "#5ec8f2", "#8fd45e", "#b98cf2", "#ff9f43")

# the shade of a fold: a grey that a tint darkens in proportion
FOLD = "#c9c9c9"


def ribbon():
    """A short curled paper strip with the fold across its middle."""
    s = Svg(28, 44)
    s.add(path("M4 2 C14 6 24 2 24 2 L24 20 C14 24 4 20 4 20 Z", "#ffffff"))
    s.add(path("M4 20 C14 24 24 20 24 20 L24 24 C14 28 4 24 4 24 Z", FOLD))
    s.add(path("M4 24 C14 28 24 24 24 24 L24 42 C14 46 4 42 4 42 Z", "#eeeeee"))
    return s


def square():
    """A flat square sheet with a lighter corner, as it catches the light while it turns."""
    s = Svg(30, 30)
    s.add(rect(1, 1, 28, 28, 3, "#e6e6e6"))
    s.add(path("M4 1 H26 A3 3 0 0 1 29 4 V26 Z", "#ffffff"))
    return s


def pictures():
    yield "confetti_ribbon", ribbon()
    yield "confetti_square", square()
