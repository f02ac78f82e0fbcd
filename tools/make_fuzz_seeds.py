#!/usr/bin/python3
"""Makes the seeds of the fuzz targets in fuzz/corpus: small inputs that reach each reader's main paths.

    tools/make_fuzz_seeds.py build/release/zop

Binary seeds are written by zop itself and by the stock tools; cases that fuzzing found are kept beside them.
"""
import base64
import gzip
import json
import lzma
import random
import struct
import subprocess
import sys
import zlib
from pathlib import Path

import lz4.block

ROOT = Path(__file__).resolve().parent.parent / "fuzz" / "corpus"
REGEX_RE2_SEEDS = 12

DOCUMENTS = [
    b'{"a": [1, 2.5, -0, 1e400, "x\\u00e9\\ud83d\\ude00"], "b": {"c": null, "d": true}}',
    b'[[1, 2, 3], [4, 5, 6]]',
    b'{"_ArrayType_": "uint8", "_ArraySize_": [2, 3], "_ArrayData_": [1, 2, 3, 4, 5, 6]}',
    b'{"_ArrayType_": "double", "_ArraySize_": [4], "_ArrayZipType_": "zlib", "_ArrayZipSize_": [1, 4],'
    b' "_ArrayZipData_": "eJxjYMAPAAAQAAE="}',
    b'[{"id": 1, "name": "x"}, {"id": 2, "name": "y"}]',
    b'"text" 12345678901234567890123 NaN',
]
# Annotations whose lists the input feed reads straight into typed arrays, and some that it must read as they stand.
TYPED_JSON = [
    b'{"_ArrayType_": "int8", "_ArraySize_": [2, 3], "_ArrayOrder_": "F", "_ArrayData_": [1, -2, 300, 2.5, true, -0]}',
    b'{"_ArrayType_": "uint64", "_ArraySize_": [3], "_ArrayData_": [18446744073709551615, -1, 9007199254740993]}',
    b'{"_ArrayType_": "half", "_ArraySize_": [4], "_ArrayData_": [65520, 1.0, 1e-8, NaN]}\n',
    b'[{"_ArrayType_": "single", "_ArrayData_": [0.1, 1e400,\n -Infinity]}, {"_ArrayType_": "logical",'
    b' "_ArrayData_": [0, 2]}]',
    b'{"_ArrayType_": "int16", "_ArraySize_": [3], "_ArrayData_": [1, null, [2], "_NaN_"]}',
    b'{"_ArrayType_": "double", "_ArrayShape_": "diag", "_ArrayData_": [1, 2], "_ArrayData_": [3]}',
]
YAML = [
    b"a: 1\nb:\n  - x\n  - {c: [1, 2]}\n",
    b"base: &b {x: 1}\nmore:\n  <<: *b\n  y: |\n    two\n    lines\n---\n- 'q'\n- \"d\\n\"\n",
]
DATA = [b"", b"a", b"hello hello hello hello", bytes(range(256)) * 4, b"\0" * 5000,
        b"The quick brown fox jumps over the lazy dog. " * 40]
FILTERS = [b'.a[1:] | map(. * 2)', b'def f(x): x + 1; reduce .[] as [$a, $b] (0; . + f($a))',
           b'"\\(1 + 2)" | test("\\\\d"; "x")', b'path(..) | select(length > 2)', b'try error("x") catch .',
           b'label $out | foreach .[] as $i (0; . + $i; if . > 3 then ., break $out else empty end)',
           b'import "m" as m; .', b'@base64d | ascii_downcase', b'.[] |= (. as {a: $x} ?// [$x] | $x)']


def write(target, name, data):
    folder = ROOT / target
    folder.mkdir(parents=True, exist_ok=True)
    (folder / f"seed-{name}").write_bytes(data)


def zop(zop_path, arguments, data):
    return subprocess.run([zop_path, *arguments], input=data, capture_output=True, check=True).stdout


def zop_payload(zop_path, method, data):
    """The payload that zop's own encoder makes of `data` as a uint8 array, or None if it keeps the array plain."""
    array = "[" + ",".join(str(b) for b in data) + "]"
    annotated = zop(zop_path, ["-O", "msgpack", "-z", method, "--level", "1", "."],
                    f'{{"_ArrayType_":"uint8","_ArraySize_":[{len(data)}],"_ArrayData_":{array}}}'.encode())
    payload = zop(zop_path, ["-c", "-I", "msgpack", "--raw-jdata", "._ArrayZipData_ // empty | flatten"], annotated)
    return bytes(json.loads(payload)) if payload.strip() else None


def main(zop_path):
    for i, document in enumerate(DOCUMENTS):
        write("read-json", i, document)
        write("write-json", i, document)
        for name, option in [("bjdata", "bjd"), ("ubjson", "ubj"), ("msgpack", "msgpack"), ("yaml", "yaml")]:
            write(f"write-{name}", i, document)
            try:
                write(f"read-{name}", i, zop(zop_path, ["-c", "-O", option, "."], document))
            except subprocess.CalledProcessError:
                pass  # not every value has every form
    # Typed arrays as zop writes them, which the input feed reads by its shortcuts.
    for i, array in enumerate(['[range(24)] | ndarray("int16") | reshape([2, 3, 4])', '[1, 0, 2] | ndarray("logical")',
                               '[range(400)] | ndarray("int32")', '[1.5, nan, -2] | ndarray("single")']):
        for name, option in [("bjdata", "bjd"), ("ubjson", "ubj"), ("msgpack", "msgpack")]:
            write(f"feed-{name}", i, zop(zop_path, ["-n", "-O", option, array], b""))
            write(f"feed-{name}", f"zlib-{i}", zop(zop_path, ["-n", "-O", option, "-z", "zlib", array], b""))
    for i, document in enumerate(TYPED_JSON):
        write("feed-json", i, document)
    for i, document in enumerate(YAML):
        write("read-yaml", f"text-{i}", document)

    table = b'[["MmapVersion","0.5"],["$",[2,26]],["$.a",[7,12]]]\n{"a":{"b":[1,2,3]},"c":4}\n'
    write("mmap", "json", b"\0" + table)
    write("mmap", "bjdata", b"\1" + zop(zop_path, ["-O", "bjd", "."], b'{"a": {"b": [1, 2]}}'))

    stock = {
        "zlib": zlib.compress, "gzip": lambda d: gzip.compress(d, mtime=0), "xz": lzma.compress,
        "lzma": lambda d: lzma.compress(d, format=lzma.FORMAT_ALONE),
        "lzip": lambda d: subprocess.run(["lzip", "-c"], input=d, capture_output=True, check=True).stdout,
        "zstd": lambda d: subprocess.run(["zstd", "-c", "-q"], input=d, capture_output=True, check=True).stdout,
        "lz4": lambda d: lz4.block.compress(d, store_size=False), "base64": base64.b64encode,
    }
    for method in ["zlib", "gzip", "zstd", "lz4", "xz", "lzma", "lzip", "base64", "labelac", "slabelac"]:
        for i, data in enumerate(DATA):
            write(f"compress-{method}", i, bytes([i * 5]) + data)
        write(f"decompress-{method}", "garbage", struct.pack("<Q", 100) + DATA[3][:100])
        for i, data in enumerate(DATA):
            if method in stock:
                write(f"decompress-{method}", f"stock-{i}", struct.pack("<Q", len(data)) + stock[method](data))
        for i, data in enumerate(DATA[1:4]):
            packed = zop_payload(zop_path, method, data)
            if packed is not None:
                write(f"decompress-{method}", f"zop-{i}", struct.pack("<Q", len(data)) + packed)

    for i, text in enumerate(FILTERS):
        write("compile", i, text)
    for i, (query, document) in enumerate([(b"$.a[*]", DOCUMENTS[0]), (b"$..[?@ > 2]", DOCUMENTS[1]),
                                           (b"$[?match(@.name, 'x|y') && @.id >= 1].id", DOCUMENTS[4]),
                                           (b"$['b'][-1:0:-1]", DOCUMENTS[0])]):
        write("jsonpath", i, query + b"\0" + document)
    for i, case in enumerate([b"\0(\\w+)\\s(?<n>\\d+)\0word 42 and more 7", b"ix\0 a b # c\n (?=c)\0AB abc",
                              b"\0(a|b)*?c\\1\0ababcb", b"m\0^\\p{Lu}.$\0\xc3\x89t\xc3\xa9\nAb"]):
        write("regex", i, case)
    for i in range(REGEX_RE2_SEEDS):  # bytes that steer a generator: any bytes give a pattern and a text
        rng = random.Random(i)
        write("regex-re2", i, rng.randbytes(rng.randint(4, 60)) + b"\0" + rng.randbytes(rng.randint(0, 40)))
    for i, case in enumerate([b"%Y-%m-%dT%H:%M:%SZ\x002015-03-05T23:51:47Z", b"%A, %B %d %y %I:%M %p\0Monday, March 02 15 03:30 PM",
                              b"%s %j %Z\x001425599621 064 UTC"]):
        write("strptime", i, case)
    write("tzif", "berlin", Path("/usr/share/zoneinfo/Europe/Berlin").read_bytes())
    write("tzif", "rule", b"EST5EDT,M3.2.0/2,M11.1.0/2")


if __name__ == "__main__":
    main(sys.argv[1])
