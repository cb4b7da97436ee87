"""scripts/check_includes run on small trees written for each case."""

import os
import subprocess
import sys
import tempfile
import unittest

CHECKER = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "check_includes")

CLEAN = {
    "platform/engine.hpp": "#pragma once\n#include <string>\n",
    "platform/engine.cpp": '#include "platform/engine.hpp"\n#include "engine.hpp"\n',
    "root/root_ui_manager.hpp": '#pragma once\n#include "platform/engine.hpp"\n',
    "core/in_game_manager.hpp": '#pragma once\n#include "root/root_ui_manager.hpp"\n',
    "core/in_game_manager.cpp": '#include "core/in_game_manager.hpp"\n\n#include "media/audio_manager.hpp"\n'
                                '#include "platform/engine.hpp"\n',
    "media/audio_manager.hpp": '#pragma once\n#include <SDL.h>\n#include "SDL_mixer.h"\n'
                               '#include "platform/engine.hpp"\n',
    "app/application.hpp": '#pragma once\n#include "core/in_game_manager.hpp"\n',
    "app/main.cpp": '#include "app/application.hpp"\n',
    "tests/unit/app_fixture.hpp": '#pragma once\n#include "app/application.hpp"\n',
    "tests/unit/game_test.cpp": '#include "app_fixture.hpp"\n',
    "bench/game_bench.cpp": '#include "app/application.hpp"\n',
}


class Tree:
    def __init__(self, files):
        self.dir = tempfile.TemporaryDirectory()
        for name, text in files.items():
            path = os.path.join(self.dir.name, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w") as f:
                f.write(text)

    def run(self, *args):
        done = subprocess.run([sys.executable, CHECKER, "--root", self.dir.name] + list(args),
                              capture_output=True, text=True)
        return done.returncode, done.stdout.splitlines()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.dir.cleanup()


class LayerRules(unittest.TestCase):
    def test_a_tree_that_keeps_every_layer_passes(self):
        with Tree(CLEAN) as tree:
            code, out = tree.run()
        self.assertEqual(code, 0, out)
        self.assertEqual(out, ["check_includes: 11 files, no violations"])

    def test_each_upward_or_sideways_include_is_named_with_its_rule(self):
        cases = [
            ("platform/engine.cpp", '#include "core/in_game_manager.hpp"\n',
             'platform/engine.cpp:1: #include "core/in_game_manager.hpp": platform/ includes only platform/'),
            ("platform/engine.cpp", "#include <root/root_ui_manager.hpp>\n",
             "platform/engine.cpp:1: #include <root/root_ui_manager.hpp>: platform/ includes only platform/"),
            ("root/root_ui_manager.cpp", '#include "root/root_ui_manager.hpp"\n#include "media/audio_manager.hpp"\n',
             'root/root_ui_manager.cpp:2: #include "media/audio_manager.hpp": root/ includes only root/ and platform/'),
            ("core/timer.cpp", '#include "app/application.hpp"\n',
             'core/timer.cpp:1: #include "app/application.hpp": nothing includes app/ but app/, tests/ and bench/'),
            ("story/movement.cpp", '#include "../app/application.hpp"\n',
             'story/movement.cpp:1: #include "../app/application.hpp": '
             "nothing includes app/ but app/, tests/ and bench/"),
            ("platform/store.cpp", '#include "app/options.hpp"\n',
             'platform/store.cpp:1: #include "app/options.hpp": nothing includes app/ but app/, tests/ and bench/'),
            ("flow/game_panel.cpp", '#include "tests/unit/app_fixture.hpp"\n',
             'flow/game_panel.cpp:1: #include "tests/unit/app_fixture.hpp": '
             "game folders include only root/, platform/ and each other"),
        ]
        for name, text, expected in cases:
            files = dict(CLEAN)
            files[name] = text
            with self.subTest(name=name, text=text), Tree(files) as tree:
                code, out = tree.run()
                self.assertEqual(code, 1, out)
                self.assertEqual(out, [expected])


class Cycles(unittest.TestCase):
    def cycles_of(self, extra):
        files = dict(CLEAN)
        files.update(extra)
        with Tree(files) as tree:
            code, out = tree.run()
        self.assertEqual(code, 1, out)
        return out

    def test_a_cycle_through_three_files_is_told_once_as_a_path(self):
        out = self.cycles_of({
            "core/clicked.hpp": '#pragma once\n#include "timer.hpp"\n',
            "core/timer.hpp": '#pragma once\n#include "media/audio_manager.hpp"\n',
            "media/audio_manager.hpp": '#pragma once\n#include "platform/engine.hpp"\n#include "core/clicked.hpp"\n',
        })
        self.assertEqual(out, ["core/clicked.hpp:2: include cycle: "
                               "core/clicked.hpp -> core/timer.hpp -> media/audio_manager.hpp -> core/clicked.hpp"])

    def test_two_cycles_through_one_file_are_both_told(self):
        out = self.cycles_of({
            "core/a.hpp": '#include "core/b.hpp"\n#include "core/c.hpp"\n',
            "core/b.hpp": '#include "core/a.hpp"\n',
            "core/c.hpp": '#include "core/a.hpp"\n',
        })
        self.assertEqual(out, ["core/a.hpp:1: include cycle: core/a.hpp -> core/b.hpp -> core/a.hpp",
                               "core/a.hpp:2: include cycle: core/a.hpp -> core/c.hpp -> core/a.hpp"])

    def test_a_file_that_includes_itself_is_a_cycle(self):
        out = self.cycles_of({"home/settings.hpp": '#pragma once\n#include "settings.hpp"\n'})
        self.assertEqual(out, ["home/settings.hpp:2: include cycle: home/settings.hpp -> home/settings.hpp"])


class Graph(unittest.TestCase):
    def test_the_graph_counts_included_files_between_folders(self):
        files = dict(CLEAN)
        files["core/timer.cpp"] = '#include "platform/engine.hpp"\n#include "platform/engine.hpp"\n'
        with Tree(files) as tree:
            code, out = tree.run("--graph")
        self.assertEqual(code, 0)
        self.assertEqual(out, ["app -> core (1)", "core -> media (1)", "core -> platform (2)", "core -> root (1)",
                               "media -> platform (1)", "root -> platform (1)"])


if __name__ == "__main__":
    unittest.main()
