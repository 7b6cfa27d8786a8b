#!/usr/bin/env python3
"""How far the symbols of `drov code index` agree with universal-ctags on
real trees: per language, recall (ctags definitions of the kinds the
patterns mean to find that drov also gives, same name on the same line;
the anonymous types ctags names "__anon…" left out),
precision (drov symbols that ctags also reports, any kind, same name and
line) and kind agreement (of the symbols both give, those whose drov kind
is the one ctags' kind maps to).

Each tree is copied (files of at most 1,000,000 bytes with an extension
drov indexes) into a scratch git repository, so both tools see the same
files, and indexed cold.

    bench/ctags_agreement.py [--drov PATH] [--misses N] TREE [TREE ...]

A TREE may name a directory or a zip file (the JDK's src.zip) with an
optional member prefix: /usr/lib/jvm/openjdk-17/src.zip:java.base/java/util.
With --misses N, prints up to N missed and N extra symbols per language.
"""
import argparse
import collections
import json
import os
import pathlib
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import zipfile

# The code extensions drov's language registry knows: a file drov never
# indexes (.ts.map, .inl, …) must not count as its miss.
EXTENSIONS = {".c": "c", ".h": "c", ".cc": "cpp", ".cpp": "cpp", ".cxx": "cpp", ".hpp": "cpp",
              ".hh": "cpp", ".go": "go", ".java": "java", ".rs": "rust", ".py": "python",
              ".pyi": "python", ".js": "javascript", ".mjs": "javascript", ".cjs": "javascript",
              ".ts": "typescript", ".tsx": "tsx", ".jsx": "jsx", ".cs": "c-sharp"}
MAX_BYTES = 1_000_000
# Directories the index walk never enters: ctags must not see them either.
EXCLUDED = {".git", ".drov", ".vs", ".idea", ".vscode", "bin", "obj", "node_modules", "dist",
            "build", "target"}


def excluded(relative):
    return any(part.lower() in EXCLUDED for part in pathlib.PurePosixPath(relative).parts[:-1])

# ctags language -> {ctags kind: the drov kind it corresponds to} for the
# kinds the patterns mean to find.
KINDS = {
    "C": {"function": "function", "struct": "struct", "enum": "enum"},
    "C++": {"function": "function", "class": "class", "struct": "struct", "enum": "enum"},
    "Go": {"func": "function", "struct": "struct", "interface": "interface", "type": "type"},
    "Java": {"class": "class", "interface": "interface", "enum": "enum", "method": "function"},
    "Rust": {"function": "function", "method": "function", "struct": "struct", "enum": "enum",
             "interface": "interface", "implementation": "impl"},
    "Python": {"class": "class", "function": "function", "member": "function"},
    "JavaScript": {"function": "function", "class": "class"},
    "TypeScript": {"function": "function", "class": "class"},
    "C#": {"class": "class", "method": "method", "struct": "struct", "enum": "enum",
           "interface": "interface"},
}


def copy_tree(source, destination):
    destination.mkdir(parents=True)
    if ".zip:" in source or source.endswith(".zip"):
        archive, _, prefix = source.partition(".zip:")
        archive += ".zip"
        with zipfile.ZipFile(archive) as z:
            for info in z.infolist():
                name = info.filename
                if info.is_dir() or not name.startswith(prefix) or info.file_size > MAX_BYTES:
                    continue
                if pathlib.PurePosixPath(name).suffix not in EXTENSIONS or excluded(name):
                    continue
                target = destination / name
                target.parent.mkdir(parents=True, exist_ok=True)
                target.write_bytes(z.read(info))
        return
    root = pathlib.Path(source)
    for path in root.rglob("*"):
        if path.is_symlink() or not path.is_file() or path.suffix not in EXTENSIONS:
            continue
        if path.stat().st_size > MAX_BYTES or excluded(path.relative_to(root).as_posix()):
            continue
        target = destination / path.relative_to(root)
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(path, target)


def ctags_definitions(tree):
    # ctags maps .cjs and .pyi to no language of its own accord.
    out = subprocess.run(["ctags-universal", "-R", "--output-format=json", "--fields=+nKl",
                          "--map-JavaScript=+.cjs", "--map-Python=+.pyi", "-f", "-", "."],
                         cwd=tree, check=True, capture_output=True, text=True).stdout
    for line in out.splitlines():
        row = json.loads(line)
        if row.get("_type") == "tag":
            yield row


def drov_symbols(drov, tree, data):
    env = dict(os.environ, DROV_STORAGE_PATH=str(data), HOME=str(data))
    subprocess.run([drov, "code", "index", "--full"], cwd=tree, env=env, check=True,
                   capture_output=True)
    db = sqlite3.connect(data / "drov.db")
    rows = db.execute("SELECT file_path, name, kind, start_line FROM code_symbols").fetchall()
    db.close()
    for file_path, name, kind, line in rows:
        yield file_path.split(":", 1)[1], name, kind, line


def compare(drov, source, misses):
    with tempfile.TemporaryDirectory() as work:
        work = pathlib.Path(work)
        tree = work / "tree"
        copy_tree(source, tree)
        subprocess.run(["git", "init", "-q"], cwd=tree, check=True)
        tags = list(ctags_definitions(tree))
        symbols = list(drov_symbols(drov, tree, work / "data"))

    # Language by the file, as drov reads it.
    def language_of(path):
        return EXTENSIONS.get(pathlib.PurePosixPath(path).suffix)

    at = collections.defaultdict(list)  # (path, name, line) -> drov kinds
    for path, name, kind, line in symbols:
        at[(path, name, line)].append(kind)
    tagged = set()
    stats = collections.defaultdict(lambda: collections.Counter())
    missed = collections.defaultdict(list)
    for row in tags:
        path = row["path"].removeprefix("./")
        name = row["name"].replace(" ", "")  # "operator ==" for operator==
        tagged.add((path, name, row["line"]))
        wanted = KINDS.get(row.get("language"), {})
        # ctags names anonymous structs and enums (`typedef struct { … } T;`)
        # "__anon…": no name to find.
        if row.get("kind") not in wanted or name.startswith("__anon"):
            continue
        language = language_of(path)
        stats[language]["ctags"] += 1
        kinds = at.get((path, name, row["line"]))
        if kinds:
            stats[language]["found"] += 1
            stats[language]["kind_ok"] += wanted[row["kind"]] in kinds
        else:
            missed[language].append(f"{path}:{row['line']} {row['kind']} {name}")
    extra = collections.defaultdict(list)
    for path, name, kind, line in symbols:
        language = language_of(path)
        stats[language]["drov"] += 1
        if (path, name, line) in tagged:
            stats[language]["confirmed"] += 1
        else:
            extra[language].append(f"{path}:{line} {kind} {name}")

    print(f"== {source}")
    print(f"{'language':12} {'ctags':>7} {'drov':>7} {'recall':>7} {'precision':>9} {'kinds':>7}")
    for language in sorted(stats, key=str):
        s = stats[language]
        recall = s["found"] / s["ctags"] if s["ctags"] else float("nan")
        precision = s["confirmed"] / s["drov"] if s["drov"] else float("nan")
        kinds = s["kind_ok"] / s["found"] if s["found"] else float("nan")
        print(f"{str(language):12} {s['ctags']:7} {s['drov']:7} {recall:7.1%} {precision:9.1%} {kinds:7.1%}")
        if misses:
            for line in missed[language][:misses]:
                print(f"   missed {line}")
            for line in extra[language][:misses]:
                print(f"   extra  {line}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--drov", default="build/release/drov")
    parser.add_argument("--misses", type=int, default=0)
    parser.add_argument("trees", nargs="+")
    args = parser.parse_args()
    if not shutil.which("ctags-universal"):
        sys.exit("universal-ctags is needed (apt-get install universal-ctags)")
    drov = os.path.realpath(args.drov)
    for source in args.trees:
        compare(drov, source, args.misses)


if __name__ == "__main__":
    main()
