#!/usr/bin/python3
"""Runs tables of command lines against the real program: run.py [--with DIR] PATH/TO/zop TABLE...

A table is plain text. Each case is a bash command, followed by all that it must do:

    $ echo '1 x' | zop .      the command; it may go on in lines that begin with "> "
    1                         a line of standard output
    | ? 2                     the same, for a line that is empty or would look like something else
    ! zop: error ...          a line of standard error
    ? 2                       the exit status, if it is not 0

Lines that begin with "#" are comments. The cases of a paragraph share a fresh directory. A missing line feed at the end
of the output shows as "(no eol)", and control characters and invalid UTF-8 show like "\\x1b". `pipefail` is set. Besides
zop, commands can use `hex`, which dumps its input, and `on_terminal COMMAND...`. With --with DIR, every fresh directory
starts with a copy of DIR under its own name, so that commands can read (and change) sample files. A paragraph with the
comment "# as root" makes device nodes or gives files away, and runs only when the tests run as root.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
from dataclasses import dataclass, field
from pathlib import Path

TIME_LIMIT = "60s"
AS_ROOT = "# as root"

PRELUDE = r"""
set -o pipefail
hex() { od -An -v -tx1 | xargs; }
on_terminal() {
  /usr/bin/python3 -c 'import os, pty, sys; sys.exit(os.waitstatus_to_exitcode(pty.spawn(sys.argv[1:])))' "$@" | tr -d '\r'
}
"""


@dataclass
class Behaviour:
    output: list = field(default_factory=list)
    errors: list = field(default_factory=list)
    status: int = 0

    def __str__(self):
        lines = self.output + [f"! {line}" for line in self.errors] + [f"? {self.status}"] * (self.status != 0)
        return "".join(f"    {line}\n" for line in lines)


@dataclass
class Case:
    line_number: int
    command: str
    expected: Behaviour = field(default_factory=Behaviour)


@dataclass
class Paragraph:
    cases: list = field(default_factory=list)
    as_root: bool = False


def read_paragraphs(table):
    paragraphs = [Paragraph()]
    for number, line in enumerate(table.read_text(encoding="utf-8").split("\n"), 1):
        cases, mark, text = paragraphs[-1].cases, line[:2].rstrip(), line[2:]
        if not line:
            paragraphs.append(Paragraph())
        elif line == AS_ROOT:
            paragraphs[-1].as_root = True
        elif mark == "$":
            cases.append(Case(number, text))
        elif mark == ">":
            cases[-1].command += "\n" + text
        elif mark == "!":
            cases[-1].expected.errors.append(text)
        elif mark == "?":
            cases[-1].expected.status = int(text)
        elif not line.startswith("#"):
            cases[-1].expected.output.append(text if mark == "|" else line)
    return [paragraph for paragraph in paragraphs if paragraph.cases]


def visible_lines(data):
    text = data.decode("utf-8", "backslashreplace")
    *lines, unended = re.sub("[\0-\x08\x0b-\x1f\x7f]", lambda match: f"\\x{ord(match[0]):02x}", text).split("\n")
    return lines + [unended + " (no eol)"] * bool(unended)


def run(command, program, directory):
    environment = {"PATH": f"{program.parent}:{os.environ['PATH']}", "HOME": directory, "TZ": "UTC", "LC_ALL": "C"}
    # A sanitizer's settings still reach the program, and tell a case that a sanitizer runs it.
    environment.update({name: value for name, value in os.environ.items() if name.endswith("SAN_OPTIONS")})
    result = subprocess.run(["timeout", TIME_LIMIT, "bash", "--norc", "-c", PRELUDE + command],
                            cwd=directory, env=environment, stdin=subprocess.DEVNULL, capture_output=True)
    return Behaviour(visible_lines(result.stdout), visible_lines(result.stderr), result.returncode)


def main():
    arguments = sys.argv[1:]
    seed = Path(arguments.pop(1)).absolute() if arguments[0] == "--with" else None
    program, *tables = (Path(argument).absolute() for argument in arguments[seed is not None:])
    count = failures = skipped = 0
    for table in tables:
        for paragraph in read_paragraphs(table):
            if paragraph.as_root and os.geteuid() != 0:
                skipped += len(paragraph.cases)
                continue
            with tempfile.TemporaryDirectory() as directory:
                if seed:
                    shutil.copytree(seed, Path(directory) / seed.name)
                for case in paragraph.cases:
                    count += 1
                    if (actual := run(case.command, program, directory)) != case.expected:
                        failures += 1
                        print(f"{table}:{case.line_number}: {case.command}\n  expected:\n{case.expected}  got:\n{actual}")
    print(f"{count - failures} of {count} cases pass" + f", {skipped} skipped, as they need root" * bool(skipped))
    return 1 if failures or not count else 0


if __name__ == "__main__":
    sys.exit(main())
