#!/usr/bin/python3
"""scripts/check-includes on small trees: it names an upward include and nothing else, passes a
clean tree, and refuses a table that leaves a folder out or goes round."""
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

HERE = Path(__file__).resolve().parent
SCRIPT = HERE.parent.parent / "scripts" / "check-includes"
FIXTURES = HERE / "fixtures"


def run(src, table):
    return subprocess.run([sys.executable, str(SCRIPT), "--src", str(src), "--table", str(table)],
                          capture_output=True, text=True, timeout=60)


def run_on_clean_tree(table_text):
    """The check of the clean fixture tree against a table of the test's own."""
    with tempfile.TemporaryDirectory() as folder:
        table = Path(folder) / "include-directions"
        table.write_text(table_text)
        return run(FIXTURES / "clean" / "src", table)


class CheckIncludes(unittest.TestCase):
    def test_a_tree_whose_includes_all_point_down_passes(self):
        result = run(FIXTURES / "clean" / "src", FIXTURES / "clean" / "include-directions")
        self.assertEqual((result.returncode, result.stdout, result.stderr), (0, "", ""))

    def test_an_upward_include_is_named_with_its_file_line_and_direction(self):
        result = run(FIXTURES / "upward" / "src", FIXTURES / "upward" / "include-directions")
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stdout.splitlines(), ['src/store/capture.cpp:3: store → app ("app/app.hpp")'])

    def test_a_folder_without_a_line_in_the_table_fails(self):
        result = run_on_clean_tree("base:\nstore: base\n")
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stdout.splitlines(), ["src/app: this folder has no line in the include directions"])

    def test_a_table_that_goes_round_is_refused(self):
        result = run_on_clean_tree("base: app\nstore: base\napp: store\n")
        self.assertEqual(result.returncode, 1)
        self.assertIn("the include directions go round: base → app → store → base", result.stderr)

    def test_a_table_naming_an_unknown_folder_is_refused(self):
        result = run_on_clean_tree("base:\nstore: base crypto\napp: store\n")
        self.assertEqual(result.returncode, 1)
        self.assertIn("store names crypto, which has no line of its own", result.stderr)


if __name__ == "__main__":
    unittest.main()
