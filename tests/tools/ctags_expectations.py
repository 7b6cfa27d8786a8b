#!/usr/bin/env python3
"""Writes the definitions universal-ctags finds in the extraction fixtures,
as the expectation of the per-language symbol tests (ctags is not needed to
run them). Only the kinds the extraction patterns are meant to find are
kept. A definition on a line marked "missed" in a comment is one the
patterns cannot find; the fixture says why.

    python3 tests/tools/ctags_expectations.py   # needs ctags-universal
"""
import json
import pathlib
import subprocess

ROOT = pathlib.Path(__file__).resolve().parents[2]
FIXTURES = ROOT / "tests/fixtures/code_intelligence/ctags"
OUTPUT = FIXTURES / "expected_definitions.json"

# ctags language -> the kinds it reports that the patterns cover.
KINDS = {
    "C": {"function", "struct", "enum"},
    "C#": {"class", "method"},
    "C++": {"function", "class", "struct", "enum"},
    "Go": {"func", "struct", "interface", "type"},
    "Java": {"class", "interface", "method"},
    "JavaScript": {"function", "class"},
    "Python": {"class", "function", "member"},
    "Rust": {"function", "method", "struct", "enum", "interface", "implementation"},
    "Sh": {"function"},
    "TypeScript": {"class", "function"},
}


def definitions(path):
    out = subprocess.run(
        ["ctags-universal", "--output-format=json", "--fields=+nKl", "-f", "-", str(path)],
        check=True, capture_output=True, text=True).stdout
    lines = path.read_text().split("\n")
    for row in map(json.loads, out.splitlines()):
        if row.get("_type") != "tag" or row.get("kind") not in KINDS.get(row.get("language"), ()):
            continue
        yield {"name": row["name"], "line": row["line"], "kind": row["kind"],
               "missed": "missed" in lines[row["line"] - 1]}


def main():
    expected = {path.name: sorted(definitions(path), key=lambda d: (d["line"], d["name"]))
                for path in sorted(FIXTURES.iterdir()) if path.suffix != ".json"}
    OUTPUT.write_text(json.dumps(expected, indent=1) + "\n")


if __name__ == "__main__":
    main()
