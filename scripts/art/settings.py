"""The settings panel and the exit prompt: the switches' track and knob, the row icons, the
page-turn arrow, the prompt's card and the plain square its dim layer is tinted from."""

from art.buttons import glyph_translate, round_button
from art.palette import BLUE, CREAM, INK, ORANGE, PINK, YELLOW, darker
from art.svg import Svg, circle, ellipse, path, pt, rect


def switch_track():
    # white so that the game can tint it by the switch's state
    s = Svg(200, 84)
    s.add(rect(4, 4, 192, 76, 38, "#ffffff"))
    return s


def switch_knob():
    s = Svg(76, 76)
    s.add(circle(38, 41, 32, "#000000", extra=' fill-opacity="0.18"'))
    s.add(circle(38, 37, 32, "#ffffff", INK, 5))
    s.add(ellipse(28, 24, 12, 6, CREAM))
    return s


def icon(fill, glyph):
    s = Svg(96, 96)
    s.add(circle(48, 51, 42, darker(fill, 0.7)))
    s.add(circle(48, 48, 42, fill, INK, 5))
    s.add(glyph)
    return s


def glyph_music():
    stem = "M40 66 L40 26 L70 20 L70 60"
    return (path(stem, "none", INK, 6) + path("M40 34 L70 28", "none", INK, 6)
            + ellipse(33, 67, 10, 8, "#ffffff", INK, 5) + ellipse(63, 61, 10, 8, "#ffffff", INK, 5))


def glyph_sound():
    horn = "M22 40 H34 L52 26 V70 L34 56 H22 Z"
    waves = "M60 38 Q68 48 60 58 M66 30 Q80 48 66 66"
    return path(horn, "#ffffff", INK, 5) + path(waves, "none", INK, 5)


def glyph_speed():
    bolt = [(54, 16), (30, 52), (46, 52), (40, 80), (66, 42), (50, 42)]
    return path("M" + " L".join(pt(p) for p in bolt) + " Z", "#ffffff", INK, 5)


def speech_icon():
    # the translate button's glyph, shrunk into a row icon
    s = Svg(96, 96)
    s.add(circle(48, 51, 42, darker("#c9a8ff", 0.7)))
    s.add(circle(48, 48, 42, "#c9a8ff", INK, 5))
    s.add('<g transform="translate(0 0) scale(0.6)">%s</g>' % glyph_translate(80, INK, "#ffffff"))
    return s


def glyph_next(c, line, light):
    d = "M%s L%s L%s M%s L%s" % (pt((c - 4, c - 28)), pt((c + 26, c)), pt((c - 4, c + 28)), pt((c + 24, c)), pt((c - 28, c)))
    return path(d, "none", line, 26) + path(d, "none", light, 12)


def prompt_card():
    s = Svg(820, 580)
    s.add(rect(14, 26, 792, 544, 60, "#d9b89a"))
    s.add(rect(14, 14, 792, 544, 60, CREAM, INK, 10))
    s.add(rect(70, 36, 220, 22, 11, "#ffffff", extra=' fill-opacity="0.6"'))
    return s


def plain_square():
    s = Svg(16, 16)
    s.add(rect(0, 0, 16, 16, 0, "#ffffff"))
    return s


def pictures():
    yield "settings/switch_track", switch_track()
    yield "settings/switch_knob", switch_knob()
    yield "settings/icon_speech", speech_icon()
    yield "settings/icon_speed", icon(YELLOW, glyph_speed())
    yield "settings/icon_music", icon(PINK, glyph_music())
    yield "settings/icon_sound", icon(BLUE, glyph_sound())
    yield "settings/btn_next", round_button(CREAM, glyph_next)
    yield "settings/prompt_card", prompt_card()
    yield "settings/dim", plain_square()
