#!/usr/bin/env python3
"""Writes the matches that Python's `regex` module finds for every code-intelligence
pattern over the pattern fixtures, as the expectation of the pattern tests.

On ASCII text Python's `regex` module (`re` with Unicode properties such as
\\p{L}, which the identifier classes use) follows the same matching rules as
the patterns' own dialect (backtracking, leftmost, greedy-first; \\s, \\w and
\\b agree on ASCII), so it serves as an independent oracle
(`apt-get install python3-regex`). The patterns are read from
src/infrastructure/code_intelligence/code_patterns.cc, the fixtures from
tests/fixtures/code_intelligence/patterns/; run it again after changing
either:

    python3 tests/tools/pattern_oracle.py
"""
import json
import pathlib
import re

import regex

ROOT = pathlib.Path(__file__).resolve().parents[2]
SOURCE = ROOT / "src/infrastructure/code_intelligence/code_patterns.cc"
FIXTURES = ROOT / "tests/fixtures/code_intelligence/patterns"
OUTPUT = FIXTURES / "expected_matches.json"

# A row may be wrapped over several lines.
ROW = re.compile(r'\{"(\w+)",\s*R"re\((.*?)\)re",\s*RegexOptions::(\w+)\}', re.S)
FLAGS = {"Multiline": re.M, "Singleline": re.S, "None": 0}


def patterns():
    rows = ROW.findall(SOURCE.read_text())
    assert len(rows) == 40, len(rows)
    for name, text, option in rows:
        # Python spells named groups (?P<name>...).
        python_text = re.sub(r"\(\?<(?=[A-Za-z])", "(?P<", text)
        yield name, regex.compile(python_text, FLAGS[option])


def main():
    compiled = list(patterns())
    expected = {}
    for fixture in sorted(p for p in FIXTURES.iterdir() if p.suffix != ".json"):
        text = fixture.read_bytes().decode("ascii")
        expected[fixture.name] = {
            name: [[m.start(), m.end(), [list(m.span(g)) if m.start(g) >= 0 else None
                                         for g in range(1, regex.groups + 1)]]
                   for m in regex.finditer(text)]
            for name, regex in compiled
        }
    # One line per fixture and pattern keeps the file readable in a diff.
    lines = []
    for fixture, by_pattern in expected.items():
        rows = [f'  {json.dumps(name)}: {json.dumps(matches, separators=(",", ":"))}'
                for name, matches in by_pattern.items()]
        lines.append(f' {json.dumps(fixture)}: {{\n' + ",\n".join(rows) + "\n }")
    OUTPUT.write_text("{\n" + ",\n".join(lines) + "\n}\n")


if __name__ == "__main__":
    main()
