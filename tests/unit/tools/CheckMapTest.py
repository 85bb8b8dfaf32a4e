#!/usr/bin/env python3
"""tools/check-map on small trees: a map that names only what the tree holds passes, and a stale
map fails naming each stale token and nothing else."""

import os
import subprocess
import sys
import tempfile
import textwrap
import unittest

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "tools",
                     "check-map")

SOURCES = {
    "src/Thing.h": """
        #pragma once
        namespace kelo::ns {
        class Forward;
        // Ghost is only spoken of here, and in a string below.
        class Thing final : public Base {
        public:
            static constexpr int kLimit = 3;
            Thing();
            bool Run(int times);
            static const char* Name() { return "Ghost"; }
        };
        struct Other {
            void Elsewhere();
        };
        enum class Mode { A, B };
        int Helper(const Thing& thing);
        }
        """,
    "src/Thing.cpp": """
        #include "Thing.h"
        namespace kelo::ns {
        Thing::Thing() {}
        bool Thing::Run(int times) {
            Called(times);
            return Called(times + 1);
        }
        std::unique_ptr<Thing>
        MakeThing() { return {}; }
        }
        """,
    "tests/ThingTest.cpp": """
        TEST(ThingTest, Runs) { EXPECT_TRUE(true); }
        """,
    "tools/check-map.allow": """
        # names that stand only in prose
        ProseOnly
        """,
    # A definition in a build tree is no definition of the source tree.
    "build/gen/Built.h": "class BuiltOnly {};\n",
}

GOOD_ARCHITECTURE = """
    # Map
    `src/Thing.h` and `src/` hold `Thing`, `Thing::Run`, `Thing::Thing`, `Thing::Name`,
    `ns::Helper`, `kelo::ns::Thing`, `Thing::kLimit`, `Mode`, `Other::Elsewhere` and `MakeThing()`; `ThingTest`
    tests it. `ProseOnly` stands in prose.
    Ignored: `git archive`, `kelotool thumbnail`, `*.skn`, `C*.bmp`, `--dir`, `KELO_DEBUG=1`,
    `PATH`, `SOURCE_DATE_EPOCH`, `/usr`, `~/.local`, `build/app/keloviewer`,
    `build-release/bench/x`, `main.cpp`, `poll()`, `Run...`, `info`.
    ```
    `Missing` in a fenced block is an example, not a claim.
    ```
    """
GOOD_README = "See `Thing` in `src/Thing.cpp`.\n"

# Each stale token with the map and line it is on (the maps are dedented as written here).
STALE = [
    ("ARCHITECTURE.md", "src/Gone.h", "no such path"),
    ("ARCHITECTURE.md", "Ghost", "not defined"),  # only in a comment and a string
    ("ARCHITECTURE.md", "Forward", "not defined"),  # only declared ahead
    ("ARCHITECTURE.md", "Called", "not defined"),  # only called
    ("ARCHITECTURE.md", "Thing::Elsewhere", "not defined"),  # a member of another class
    ("ARCHITECTURE.md", "other::Thing", "not defined"),  # no such namespace
    ("ARCHITECTURE.md", "Other::kLimit", "not defined"),  # a constant of another class
    ("ARCHITECTURE.md", "BuiltOnly", "not defined"),  # only in a build tree
    ("README.md", "tests/Gone/", "no such path"),
    ("README.md", "GoneClass", "not defined"),
]


def write_tree(root, architecture, readme):
    files = dict(SOURCES)
    if architecture is not None:
        files["ARCHITECTURE.md"] = architecture
    if readme is not None:
        files["README.md"] = readme
    for name, text in files.items():
        path = os.path.join(root, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as f:
            f.write(textwrap.dedent(text).lstrip("\n"))


def run_check(root):
    result = subprocess.run([sys.executable, CHECK, root], capture_output=True, text=True,
                            check=False)
    return result.returncode, result.stdout + result.stderr


class CheckMapTest(unittest.TestCase):
    def setUp(self):
        self.temp = tempfile.TemporaryDirectory()
        self.root = self.temp.name

    def tearDown(self):
        self.temp.cleanup()

    def test_a_map_of_what_the_tree_holds_passes(self):
        write_tree(self.root, GOOD_ARCHITECTURE, GOOD_README)
        code, output = run_check(self.root)
        self.assertEqual(code, 0, output)
        self.assertEqual(output, "")

    def test_a_stale_map_fails_naming_each_stale_token_and_only_those(self):
        stale_architecture = GOOD_ARCHITECTURE + "".join(
            f"Stale: `{token}`.\n" for name, token, _ in STALE if name == "ARCHITECTURE.md")
        stale_readme = GOOD_README + "".join(
            f"Stale: `{token}`.\n" for name, token, _ in STALE if name == "README.md")
        write_tree(self.root, stale_architecture, stale_readme)
        code, output = run_check(self.root)
        self.assertEqual(code, 1, output)
        named = [line for line in output.splitlines() if line.startswith("  ")]
        self.assertEqual(len(named), len(STALE), output)
        for (name, token, why), line in zip(STALE, named):
            self.assertTrue(line.strip().startswith(f"{name}:"), line)
            self.assertIn(f"`{token}`", line)
            self.assertIn(why, line)

    def test_a_missing_map_fails(self):
        write_tree(self.root, GOOD_ARCHITECTURE, None)
        code, output = run_check(self.root)
        self.assertEqual(code, 1, output)
        self.assertIn("README.md", output)


if __name__ == "__main__":
    unittest.main()
