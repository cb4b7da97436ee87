"""Every picture the game ships, family by family."""

from art import (backgrounds, badges, banner, buttons, cats, confetti, home, interface, landscape,
                 loading, notifications, settings, story, tutorial, zida)

FAMILIES = (cats, banner, zida, backgrounds, landscape, interface, buttons, notifications, badges, home,
            tutorial, settings, confetti, story, loading)


def generate():
    """The text of every picture by name: its resource path without "img/" and ".svg"."""
    art = {}
    for family in FAMILIES:
        for name, svg in family.pictures():
            if name in art:
                raise ValueError("two pictures are named %s" % name)
            art[name] = svg.text()
    return art
