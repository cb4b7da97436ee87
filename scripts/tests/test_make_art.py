"""The art generator's comparison of what it draws with the files under a folder."""

import contextlib
import io
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

from art.__main__ import differences, write  # noqa: E402

ART = {"panel": "<svg>panel</svg>\n", "icon": "<svg>icon</svg>\n", "settings/level0": "<svg>badge</svg>\n"}
ON_DISK = {"panel.svg": "<svg>panel</svg>\n", "settings/level0.svg": "<svg>old badge</svg>\n",
           "extra.svg": "<svg/>\n", "settings/hand.svg": "<svg/>\n", "notes.txt": "not a picture\n"}


class FolderAgainstGenerator(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)
        for name, text in ON_DISK.items():
            path = os.path.join(self.dir.name, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w") as f:
                f.write(text)

    def test_every_differing_missing_and_extra_svg_is_named(self):
        self.assertEqual(differences(ART, self.dir.name),
                         [("extra", "extra"), ("icon", "missing"), ("settings/hand", "extra"),
                          ("settings/level0", "differs")])

    def test_writing_leaves_exactly_the_drawn_svgs_and_other_files_alone(self):
        with contextlib.redirect_stdout(io.StringIO()):
            write(ART, self.dir.name)
        self.assertEqual(differences(ART, self.dir.name), [])
        self.assertTrue(os.path.isfile(os.path.join(self.dir.name, "notes.txt")))


if __name__ == "__main__":
    unittest.main()
