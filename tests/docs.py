#!/usr/bin/python3
"""Runs the examples of a markdown file against the real program: docs.py [--builtins] PATH/TO/zop FILE.md

An example is a fenced block marked "console", written as a table of tests/cli/run.py: "$ command", its output
lines, "! " lines of standard error and "? status". Each block is one paragraph of the table, so the cases of a block
share a directory, which starts with a copy of the examples/ folder. Every line outside the blocks is left empty, so
that the line numbers of failures are those of the markdown file.

With --builtins it checks instead that the file names every builtin that the program lists, in code, as `name` or
`name(...)`, and uses it in the command of an example. With --options it checks that the usage text of `zop --help`
and the file's tables of options (rows whose first cell begins with `-) name the same options.
"""
import re
import subprocess
import sys
import tempfile
from pathlib import Path

FENCE = "```"


def table_of(markdown):
    lines, inside, blocks = [], False, 0
    for line in markdown.split("\n"):
        if not inside and line.strip() == FENCE + "console":
            inside, blocks = True, blocks + 1
            lines.append("")
        elif inside and line.strip() == FENCE:
            inside = False
            lines.append("")
        else:
            lines.append(line if inside else "")
    if inside:
        sys.exit("docs.py: a console block is not closed")
    return "\n".join(lines), blocks


def missing_builtins(program, markdown):
    listed = subprocess.run([program, "-nr", "builtins[]"], capture_output=True, text=True, check=True).stdout.split()
    names = sorted({entry.rsplit("/", 1)[0] for entry in listed})
    commands = "\n".join(line for line in table_of(markdown)[0].split("\n") if line.startswith(("$ ", "> ")))
    return [name for name in names if not re.search(f"`{re.escape(name)}[`(]", markdown)
            or not re.search(rf"(?<![\w$]){re.escape(name)}(?!\w)", commands)]


def option_differences(program, markdown):
    usage = subprocess.run([program, "--help"], capture_output=True, text=True, check=True).stdout
    in_usage = set(re.findall(r"(?<![\w-])(--?[\w-]*)(?=[ ,\n])", usage))
    in_tables = set()
    for row in re.findall(r"^\| (`-.*?) \|", markdown, re.MULTILINE):
        in_tables.update(re.findall(r"`(--?[\w-]*)", row))
    return sorted(in_tables - in_usage), sorted(in_usage - in_tables)


def main():
    mode = sys.argv[1] if sys.argv[1] in ("--builtins", "--options") else None
    program, markdown = (Path(argument).absolute() for argument in sys.argv[1 + bool(mode):])
    if mode == "--builtins":
        missing = missing_builtins(program, markdown.read_text(encoding="utf-8"))
        print(f"{markdown.name} lacks a line or an example for: {' '.join(missing)}" if missing
              else f"{markdown.name} shows every builtin")
        return 1 if missing else 0
    if mode == "--options":
        not_in_usage, not_in_tables = option_differences(program, markdown.read_text(encoding="utf-8"))
        for options, place in ((not_in_usage, "the usage text"), (not_in_tables, markdown.name)):
            if options:
                print(f"{place} lacks the options {' '.join(options)}")
        return 1 if not_in_usage or not_in_tables else 0
    table, blocks = table_of(markdown.read_text(encoding="utf-8"))
    if not blocks:
        print(f"{markdown.name} has no examples")
        return 0
    with tempfile.TemporaryDirectory() as directory:
        copy = Path(directory) / markdown.name
        copy.write_text(table, encoding="utf-8")
        tests = Path(__file__).parent
        examples = tests.parent / "examples"
        return subprocess.run([sys.executable, tests / "cli" / "run.py", "--with", examples, program, copy]).returncode


if __name__ == "__main__":
    sys.exit(main())
