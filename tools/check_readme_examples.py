#!/usr/bin/env python3
"""Runs the command examples of the README and compares what they print with what it shows.

An example is an indented block whose lines start with "$ " (a command, continued on the next
lines while it ends with a backslash), each followed by the lines it prints. An indented block
without "$ " right after a paragraph ending in "`NAME`:" is the file NAME the examples read.
Every command runs under bash in a fresh folder holding `examples` (the repository's) and
`build` (the build folder given), so `build/termplace-cli ...` runs the programs built there
and files the examples write stay in it. Timings are masked before comparing: "seconds: ...",
"\"seconds\":...", "... layouts/s". An example that needs a program this machine lacks
(mpirun) is reported as skipped.

Usage: check_readme_examples.py --build BUILD_DIR [--readme README.md] [--without PROGRAM]... [--fix]
  --without  takes PROGRAM as missing (a build without MPI: mpirun).
  --fix      writes what the commands printed into the README in place of what it showed.
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile

INDENT = "    "

MASKS = [
    (re.compile(r"(\bseconds: )[0-9.e+-]+"), r"\1<t>"),
    (re.compile(r'("seconds":)[0-9.e+-]+'), r"\1<t>"),
    (re.compile(r"[0-9.]+( layouts/s)"), r"<r>\1"),
]


def mask(text):
    for pattern, replacement in MASKS:
        text = pattern.sub(replacement, text)
    return text


class Example:
    def __init__(self, line, command, shown, first_output, end_output):
        self.line = line  # 1-based line of the "$ " in the README
        self.command = command
        self.shown = shown  # the lines the README shows after it
        self.first_output = first_output  # 0-based index range of those lines
        self.end_output = end_output


def parse(lines):
    """The examples and the files of the README's lines."""
    examples = []
    files = {}
    i = 0
    while i < len(lines):
        line = lines[i]
        if line.startswith(INDENT + "$ "):
            start = i
            command = line[len(INDENT) + 2 :]
            while command.endswith("\\") and i + 1 < len(lines):
                i += 1
                command = command[:-1].rstrip() + " " + lines[i].strip()
            i += 1
            first = i
            while (
                i < len(lines)
                and lines[i].startswith(INDENT)
                and not lines[i].startswith(INDENT + "$ ")
            ):
                i += 1
            shown = [l[len(INDENT) :] for l in lines[first:i]]
            example = Example(start + 1, command, shown, first, i)
            # Commands of one block run one after the other: a later one may read what an
            # earlier one wrote.
            follows = examples and examples[-1].end_output == start
            example.block = examples[-1].block if follows else len(examples)
            examples.append(example)
            continue
        # A file: an indented block after a blank line, under a paragraph ending in `NAME`:.
        if (
            line.startswith(INDENT)
            and i >= 2
            and lines[i - 1] == ""
            and re.search(r"`([\w.-]+)`:$", lines[i - 2])
        ):
            name = re.search(r"`([\w.-]+)`:$", lines[i - 2]).group(1)
            body = []
            while i < len(lines) and lines[i].startswith(INDENT):
                body.append(lines[i][len(INDENT) :])
                i += 1
            if not any(b.startswith("$ ") for b in body):
                files[name] = "\n".join(body) + "\n"
            continue
        i += 1
    return examples, files


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", required=True)
    parser.add_argument("--readme", default=os.path.join(os.path.dirname(__file__), "..", "README.md"))
    parser.add_argument("--without", action="append", default=[])
    parser.add_argument("--fix", action="store_true")
    args = parser.parse_args()
    readme = os.path.abspath(args.readme)
    repo = os.path.dirname(readme)
    build = os.path.abspath(args.build)
    with open(readme, encoding="utf-8") as f:
        lines = f.read().split("\n")
    examples, files = parse(lines)
    if not examples:
        print("no examples found in " + readme)
        return 1

    failed = 0
    skipped = 0
    replacements = []
    with tempfile.TemporaryDirectory() as work:
        os.symlink(os.path.join(repo, "examples"), os.path.join(work, "examples"))
        os.symlink(build, os.path.join(work, "build"))
        for name, text in files.items():
            with open(os.path.join(work, name), "w", encoding="utf-8") as f:
                f.write(text)
        skipped_block = None
        for example in examples:
            program = example.command.split()[0]
            missing = program in args.without or shutil.which(program) is None
            if (missing and not program.startswith("build/")) or example.block == skipped_block:
                why = f"no {program}" if missing else "after a skipped command"
                print(f"README:{example.line}: skipped ({why}): {example.command}")
                skipped += 1
                skipped_block = example.block
                continue
            run = subprocess.run(
                ["bash", "-c", example.command],
                cwd=work,
                capture_output=True,
                text=True,
                timeout=600,
            )
            printed = run.stdout.rstrip("\n").split("\n") if run.stdout else []
            if run.returncode != 0:
                print(f"README:{example.line}: exit status {run.returncode}: {example.command}")
                print(run.stderr, end="")
                failed += 1
            if [mask(l) for l in printed] != [mask(l) for l in example.shown]:
                print(f"README:{example.line}: {example.command}")
                print("  the README shows:")
                for l in example.shown:
                    print("    " + l)
                print("  the command printed:")
                for l in printed:
                    print("    " + l)
                failed += 1
                replacements.append((example, printed))
    if args.fix and replacements:
        for example, printed in sorted(replacements, key=lambda r: -r[0].first_output):
            lines[example.first_output : example.end_output] = [INDENT + l for l in printed]
        with open(readme, "w", encoding="utf-8") as f:
            f.write("\n".join(lines))
        print(f"wrote the output of {len(replacements)} examples into {readme}")
    print(f"{len(examples)} examples: {len(examples) - failed - skipped} as shown, "
          f"{failed} not, {skipped} skipped")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
