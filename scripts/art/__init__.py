"""The game's own art, drawn as SVG: one module per family of pictures.

Every picture is built from a few kinds of shape so that the style stays the same:
outlined blobs, outlined tubes (limbs and tails) and a light sticker rim around each
figure. Only SVG features that SDL2_image's rasteriser draws are used: paths, basic
shapes, linear and radial gradients, group transforms, opacity and dashes (no text,
clipping, masks, filters, <use> or <style>). Where a patch must stay inside a shape
(a stripe on a body) it is clipped here, in Python.
"""
