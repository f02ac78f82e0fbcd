#!/usr/bin/env python3
"""Writes src/zop-core/re/unicode_tables.inc from the Unicode Character Database.

    tools/generate_unicode_tables.py [DIRECTORY]

DIRECTORY defaults to the one that Debian's unicode-data package fills. The layout of the tables is described in
src/zop-core/re/unicode.cpp, which reads them.
"""

import re
import sys
import textwrap
from collections import defaultdict
from pathlib import Path

DATABASE = Path(sys.argv[1] if len(sys.argv) > 1 else "/usr/share/unicode")
OUTPUT = Path(__file__).resolve().parent.parent / "src/zop-core/re/unicode_tables.inc"
ALL_CODE_POINTS = range(0x110000)


def rows(name):
    for line in (DATABASE / name).read_text(encoding="utf-8").splitlines():
        if data := line.partition("#")[0].strip():
            yield [field.strip() for field in data.split(";")]


def code_points(field):
    return [int(word, 16) for word in field.split()]


def sets_in(*names):
    """The code points of each value in files of "first..last ; value" lines."""
    sets = defaultdict(set)
    for name in names:
        for span, value in rows(name):
            first, _, last = span.partition("..")
            sets[value].update(range(int(first, 16), int(last or first, 16) + 1))
    return sets


def value_aliases(prop):
    return [row[1:] for row in rows("PropertyValueAliases.txt") if row[0] == prop]


def properties():
    """Gives the kind, the names and the code points of each property."""
    categories = sets_in("extracted/DerivedGeneralCategory.txt")
    for names in value_aliases("gc"):
        members = ["Ll", "Lt", "Lu"] if names[0] == "LC" else [key for key in categories if key.startswith(names[0])]
        yield "Category", names, set().union(*(categories[member] for member in members))
    yield "Binary", ["Any"], set(ALL_CODE_POINTS)
    yield "Binary", ["ASCII"], set(range(0x80))
    yield "Binary", ["Assigned"], set(ALL_CODE_POINTS) - categories["Cn"]

    binary = sets_in("PropList.txt", "DerivedCoreProperties.txt", "emoji/emoji-data.txt")
    for names in rows("PropertyAliases.txt"):
        if names[1] in binary and not names[1].startswith("Other_"):
            yield "Binary", names, binary[names[1]]

    scripts = sets_in("Scripts.txt")
    for names in value_aliases("sc"):
        if names[1] in scripts:
            yield "Script", names, scripts[names[1]]


def encode_number(number):
    text = ""
    while number >= 26:
        text += chr(ord("a") + number % 26)
        number //= 26
    return text + chr(ord("A") + number)


def encode_set(members):
    edges = sorted(members ^ {code + 1 for code in members})
    return "".join(encode_number(edge - previous) for previous, edge in zip([0] + edges, edges))


def table(declaration, items):
    lines = [""]
    for item in items:
        if len(lines[-1]) + len(item) > 114:
            lines.append("")
        lines[-1] += f" {item},"
    return f"constexpr {declaration}[] = {{\n" + "".join(f"   {line}\n" for line in lines) + "};\n"


def property_tables():
    entries, edges = [], ""
    for kind, names, members in properties():
        loose_names = " ".join(dict.fromkeys(name.replace("_", "").lower() for name in names))
        encoded = encode_set(members)
        entries.append(f'{{PropertyKind::{kind}, " {loose_names} ", {len(edges)}, {len(encoded)}}}')
        edges += encoded
    yield table("Property PROPERTIES", entries)
    literals = "".join(f'\n    "{line}"' for line in textwrap.wrap(edges, 112))
    yield f"constexpr char PROPERTY_EDGES[] ={literals};\n"


def run_table(name, mapping):
    runs = []
    for code, target in sorted(mapping.items()):
        if runs:
            first, last, stride, delta = runs[-1]
            if target - code == delta and code - last in ((1, 2) if first == last else (stride,)):
                runs[-1] = first, code, code - last, delta
                continue
        runs.append((code, code, 1, target - code))
    return table(f"CaseRun {name}", ("{{0x{:X}, 0x{:X}, {}, {}}}".format(*run) for run in runs))


def expansion_table(name, column):
    unconditional = (row for row in rows("SpecialCasing.txt") if not row[4])
    mapping = {int(row[0], 16): code_points(row[column]) for row in unconditional}
    return table(f"CaseExpansion {name}", (
        f"{{0x{code:X}, {{{', '.join(f'0x{target:X}' for target in targets)}}}}}"
        for code, targets in sorted(mapping.items()) if len(targets) > 1))


def case_tables():
    characters = list(rows("UnicodeData.txt"))
    for name, simple, special in ("LOWERCASE", 13, 1), ("UPPERCASE", 12, 3):
        yield run_table(f"{name}_RUNS", {int(row[0], 16): int(row[simple], 16) for row in characters if row[simple]})
        yield expansion_table(f"{name}_EXPANSIONS", special)
    folding = {int(row[0], 16): int(row[2], 16) for row in rows("CaseFolding.txt") if row[1] in "CS"}
    yield run_table("FOLDING_RUNS", folding)


def main():
    version = re.search(r"\d+\.\d+\.\d+", (DATABASE / "Scripts.txt").read_text(encoding="utf-8"))[0]
    header = f"// Generated by tools/{Path(__file__).name} from Unicode {version}. Do not edit.\n"
    OUTPUT.write_text("\n".join([header, *property_tables(), *case_tables()]))


if __name__ == "__main__":
    main()
