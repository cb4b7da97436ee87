#!/usr/bin/env python3
"""Draws the game's own art as SVG files under assets/img/; the pictures are drawn by the
package scripts/art/, one module per family.

    python3 scripts/make_art.py           rewrites what differs under assets/img/
    python3 scripts/make_art.py --check   writes nothing, names every file out of date
"""

import sys

sys.dont_write_bytecode = True  # no __pycache__ left beside the sources

from art.__main__ import main  # noqa: E402

if __name__ == "__main__":
    sys.exit(main())
