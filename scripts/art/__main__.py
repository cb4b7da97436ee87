"""Writes every picture to assets/img/; with --check, only compares what is there with what
the generator draws and names every file that is out of date.

    python3 scripts/make_art.py [--check]
    python3 scripts/art [--check]
"""

import argparse
import os
import sys

if not __package__:
    sys.dont_write_bytecode = True
    sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

from art.catalogue import generate  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
OUT = os.path.join(ROOT, "assets", "img")
SHOWN = "assets/img"


def svg_names(folder):
    """The picture names of the SVG files under folder."""
    names = set()
    for base, _dirs, files in os.walk(folder):
        for f in files:
            if f.endswith(".svg"):
                rel = os.path.relpath(os.path.join(base, f), folder)
                names.add(rel[:-len(".svg")].replace(os.sep, "/"))
    return names


def file_of(folder, name):
    return os.path.join(folder, *name.split("/")) + ".svg"


def differences(art, folder):
    """(name, problem) for every picture whose file in folder is not what art says it is:
    "differs", "missing" (drawn, not there) or "extra" (there, not drawn)."""
    found = svg_names(folder)
    out = []
    for name in sorted(set(art) | found):
        if name not in found:
            out.append((name, "missing"))
        elif name not in art:
            out.append((name, "extra"))
        else:
            with open(file_of(folder, name), "rb") as f:
                if f.read() != art[name].encode("utf-8"):
                    out.append((name, "differs"))
    return out


PROBLEMS = {
    "differs": "differs from what the generator draws",
    "missing": "missing (the generator draws it)",
    "extra": "extra (the generator does not draw it)",
}


def check(art, folder):
    problems = differences(art, folder)
    for name, problem in problems:
        print("%s/%s.svg: %s" % (SHOWN, name, PROBLEMS[problem]))
    if problems:
        print("%d files out of date; run python3 scripts/make_art.py" % len(problems), file=sys.stderr)
        return 1
    print("%s: all %d pictures match the generator" % (SHOWN, len(art)))
    return 0


def write(art, folder):
    problems = differences(art, folder)
    for name, problem in problems:
        target = file_of(folder, name)
        if problem == "extra":
            os.remove(target)
            continue
        os.makedirs(os.path.dirname(target), exist_ok=True)
        with open(target, "wb") as f:
            f.write(art[name].encode("utf-8"))
    removed = sum(1 for _name, problem in problems if problem == "extra")
    print("%s: %d pictures, %d written, %d removed" % (SHOWN, len(art), len(problems) - removed, removed))
    return 0


def main(argv=None):
    parser = argparse.ArgumentParser(prog="make_art", description="Draws the game's art under assets/img/.")
    parser.add_argument("--check", action="store_true",
                        help="write nothing; fail naming every differing, missing or extra SVG")
    args = parser.parse_args(argv)
    art = generate()
    return check(art, OUT) if args.check else write(art, OUT)


if __name__ == "__main__":
    sys.exit(main())
