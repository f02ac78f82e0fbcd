#!/usr/bin/python3
"""Times zop beside the tools a user would otherwise reach for, on the same work.

    bench/compare.py build/release/zop [--only REGEX] [--runs N] [--data DIR] [--previous ZOP]

Every figure is a ratio of whole-process wall times taken in turn in one run, so it
holds on a noisy machine. A row counts only if zop's answer is the right one.
The exit status is 1 when a row misses its target.

Needs: apt-get install nodejs pigz zstd xz-utils lz4 python3-numpy python3-yaml python3-msgpack
"""
import argparse
import hashlib
import json
import os
import random
import re
import select
import shlex
import statistics
import struct
import subprocess
import sys
import threading
import time
from dataclasses import dataclass
from pathlib import Path

PYTHON = "/usr/bin/python3"
TIMEOUT_S = 60
SHORT_RUN_S = 0.05
GROWTH_LIMIT = 6.5  # four times the work: linear is 4, quadratic 16
REGEX_WORDS = [15_000, 20_000]  # the sizes of the alternations
WORDS_TEXT_BYTES = 700_000
LOOP_TEXT_BYTES = 1_100_000
LOOP_PATTERN = "((?:a|b*)*)c"  # a capture through a loop whose body can match empty
MATCH_TEXT_WORDS = 3_000_000
PAIRS = r"(\w)(\w)"  # a match of two groups for every two letters of a word
TYPED_COUNT = 30_000_000
TEXT_ARRAY_COUNT = 10_000_000
SMALL_RECORDS = """'range(2000000) | {id: ., s: "r\\(.)"}'"""
SMALL_RECORDS_FILTER = "'select(.id % 1000000 == 0) | .s'"
LINES_BYTES = 160_000_000
RECORD_COUNT = 200_000
LOOKED_UP_IDS = 800
KB, MB = 1 << 10, 1 << 20
VALUE_SIZES = [("1k", KB), ("16k", 16 * KB), ("200k", 200 * KB), ("1.5m", 3 * MB // 2), ("8m", 8 * MB)]
SIZED_BYTES = 80 * MB  # the JSON lines of each size of value
SIZED_FILES = (40, 150)  # the fewest and the most documents of a folder of them
SIZED_FILTER = "-c '[.id, (.items | length)]'"
SMALL_ARRAYS = 400_000
LOG_BYTES = 180 * MB
ANSWER_TIMEOUT_S = 10  # how long an answer is waited for before its row fails: well past any target
REQUESTS = 20
REQUEST_BYTES = 100 * KB


# ---- data ----

def make_records(count, seed):
    rng = random.Random(seed)
    words = ["".join(rng.choices("etaoinshrdlucmfw", k=rng.randint(2, 9))) for _ in range(3000)]

    def decimal(low, high, places):  # never integral or tiny, so that every tool prints it alike
        scale = 10 ** places
        return (rng.randrange(low * scale // 10, high * scale // 10) * 10 + rng.randint(1, 9)) / scale

    return [{
        "id": i,
        "name": " ".join(rng.choices(words, k=2)),
        "active": rng.random() < 0.5,
        "score": decimal(1, 100, 3),
        "team": rng.choice(words[:200]),
        "tags": rng.sample(words, rng.randint(0, 4)),
        "text": " ".join(rng.choices(words, k=rng.randint(5, 20))) + rng.choice(["", "", "", ' "é"\n']),
        "place": {"lat": decimal(1, 90, 6), "lon": -decimal(1, 180, 6), "city": rng.choice(words)},
    } for i in range(count)]


def make_volume(slices, seed):
    """A uint16 scan: a smooth, noisy ball on a zero background."""
    import numpy as np
    z, y, x = np.ogrid[-1:1:slices * 1j, -1:1:256j, -1:1:256j]
    field = 900 + 400 * np.sin(5 * x) * np.cos(4 * y) + 200 * z
    noise = np.random.default_rng(seed).normal(0, 3, field.shape)
    return np.where(x * x + y * y + z * z < 1.2, field + noise, 0).astype("<u2")


def bjdata_volume(shape, payload, method=None):
    def text(s):
        return b"U" + bytes([len(s)]) + s.encode()

    dims = b"[$m#U" + bytes([len(shape)]) + struct.pack(f"<{len(shape)}I", *shape)
    if method is None:
        return b"[$u#" + dims + payload
    return (b"{" + text("_ArrayType_") + b"S" + text("uint16") + text("_ArraySize_") + dims
            + text("_ArrayZipType_") + b"S" + text(method)
            + text("_ArrayZipSize_") + b"[$m#U\2" + struct.pack("<2I", 1, shape[0] * shape[1] * shape[2])
            + text("_ArrayZipData_") + b"[$U#m" + struct.pack("<I", len(payload)) + payload + b"}")


def with_offset_table(members):
    """A JSON object behind a JSON-Mmap table that locates each of its members."""
    document, records = b"{", []
    for key, text in members.items():
        document += (b"," if records else b"") + json.dumps(key).encode() + b":"
        records.append([f"$.{key}", [len(document) + 2, len(text), 0, 0]])
        document += text
    document += b"}"
    table = [["MmapVersion", "0.5"], ["$", [2, len(document), 1, 1]], *records]
    return json.dumps(table, separators=(",", ":")).encode() + b"\n" + document + b"\n"


def make_data(seed):
    import msgpack
    import yaml

    def compact(value):
        return json.dumps(value, separators=(",", ":"), ensure_ascii=False).encode()

    records = make_records(RECORD_COUNT, seed)
    Path("records.json").write_bytes(compact(records))
    Path("records.ndjson").write_bytes(b"".join(compact(r) + b"\n" for r in records))
    Path("records.msgpack").write_bytes(msgpack.packb(records))
    Path("records.yaml").write_text(yaml.dump(records[:20_000], Dumper=yaml.CSafeDumper, sort_keys=False, width=1000))
    Path("indexed.json").write_bytes(with_offset_table({"rows": compact(records), "meta": b'{"title":"scan"}'}))
    for name, slices, tools in [("volume", 512, {"gzip": "gzip -6", "zstd": "zstd -3 -q", "lz4": "lz4 -q"}),
                                ("small", 64, {"xz": "xz -6 -T1"})]:
        volume = make_volume(slices, seed)
        raw = volume.tobytes()
        Path(f"{name}.raw").write_bytes(raw)
        Path(f"{name}.bjd").write_bytes(bjdata_volume(volume.shape, raw))
        Path(f"{name}.sum").write_text(f"{int(volume[slices // 2].sum())}\n")
        for method, tool in tools.items():
            packed = subprocess.run(tool.split() + ["-c", f"{name}.raw"], capture_output=True, check=True).stdout
            Path(f"{name}.{method}").write_bytes(packed)
            if method != "lz4":  # the lz4 command writes frames; zop stores bare blocks
                Path(f"{name}.{method}.bjd").write_bytes(bjdata_volume(volume.shape, packed, method))
    Path("ready").touch()


def make_words(count, rng):
    words, seen = [], set()
    while len(words) < count:
        word = "".join(rng.choices("abcdefghijklmnopqrstuvwxyz", k=rng.randint(3, 10)))
        if word not in seen:
            seen.add(word)
            words.append(word)
    return words


def make_ids(seed):
    """Ids to look records up by, about half of them present, and the names that they pick out."""
    rng = random.Random(seed)
    ids = rng.sample(range(2 * RECORD_COUNT), LOOKED_UP_IDS)
    Path("ids.json").write_text(json.dumps(ids))
    Path("ids-ready").touch()


def make_regex_data(seed):
    """Word lists as alternations, the texts they run over, and the right answers, found by Python's re."""
    rng = random.Random(seed)
    words = make_words(REGEX_WORDS[-1], rng)
    text, size = [], 0
    while size < WORDS_TEXT_BYTES:
        text.append(rng.choice(words) if rng.random() < 0.5 else make_words(1, rng)[0])
        size += len(text[-1]) + 1
    text = " ".join(text)
    Path("words.txt").write_text(text)
    # Sorted, as a word list is: RE2 then shares the prefixes of neighbouring words.
    patterns = ["|".join(sorted(words[:count])) for count in REGEX_WORDS]
    for count, pattern in zip(REGEX_WORDS, patterns):
        Path(f"words-{count}.re").write_text(pattern)
    starts = [m.start() for m in re.finditer(patterns[0], text)]
    Path("words-match.answer").write_text(f"{len(starts)}\n{sum(starts)}\n")
    Path("words-gsub.answer").write_text(re.sub(patterns[1], "_", text) + "\n")

    loop, size = [], 0
    while size < LOOP_TEXT_BYTES:
        loop.append("".join(rng.choices("ab", k=rng.randint(0, 300))) + "c" + rng.choice(["", "x", "ba "]))
        size += len(loop[-1])
    loop = "".join(loop)
    Path("loop.txt").write_text(loop)
    Path("loop.re").write_text(LOOP_PATTERN)
    lengths = ",".join(str(len(m.group(1))) for m in re.finditer(LOOP_PATTERN, loop))
    Path("loop-capture.answer").write_text(f"[{lengths}]\n")
    Path("regex-ready").touch()


def make_match_data(seed):
    """A long text of short words, for filters that take some of its matches, and what Python's re finds in it."""
    rng = random.Random(seed)
    letters = "abcdefghijklmnopqrstuvwxyz"
    text = " ".join("".join(rng.choices(letters, k=rng.randint(1, 7))) for _ in range(MATCH_TEXT_WORDS))
    Path("match.txt").write_text(text)
    Path("match-first.answer").write_text(f"{text.index('o')}\n")
    Path("splits-first.answer").write_text(json.dumps(text.split(" ")[0]) + "\n")
    Path("match-ready").touch()


def make_large_inputs():
    """One array of ten million numbers, and the same JSON-Mmap document at two sizes, ten times apart."""
    Path("numbers.json").write_bytes(b"[" + b",".join(b"%d" % (i * 7919 % 1000003) for i in range(10_000_000)) + b"]\n")
    chunk = b",".join(b"%d" % (1_000_000 + i) for i in range(100_000))
    for name, chunks in [("indexed-1x.json", 120), ("indexed-10x.json", 1200)]:
        rows = b"[" + b",".join([chunk] * chunks) + b"]"
        with open(name, "wb") as file:
            file.write(with_offset_table({"rows": rows, "tail": b'{"title":"end"}'}))
    Path("large-ready").touch()


def make_annotated_text(seed):
    """An int32 array of ten million numbers from all of the type's range, as a JData annotation in JSON text."""
    rng = random.Random(seed)
    numbers = [rng.randint(-2**31, 2**31 - 1) for _ in range(TEXT_ARRAY_COUNT)]
    head = f'{{"_ArrayType_":"int32","_ArraySize_":[{TEXT_ARRAY_COUNT}],"_ArrayData_":['
    Path("annotated.json").write_text(head + ",".join(map(str, numbers)) + "]}\n")
    Path("annotated.answer").write_text(f'"int32"\n{TEXT_ARRAY_COUNT}\n{sum(numbers)}\n')
    Path("annotated-ready").touch()


def make_typed_arrays(seed):
    """An int32 array of 30 million numbers of 16 bits each, as a BJData typed container, and its bytes as they stand
    and under the stock gzip and zstd, for the peers."""
    import numpy as np
    numbers = np.random.default_rng(seed).integers(0, 1 << 16, TYPED_COUNT).astype("<i4")
    raw = numbers.tobytes()
    Path("typed.raw").write_bytes(raw)
    Path("typed.bjd").write_bytes(b"[$l#[$l#U\1" + struct.pack("<i", TYPED_COUNT) + raw)
    Path("typed.sum").write_text(f"{int(numbers.sum(dtype='i8'))}\n")
    for tool, name in [("gzip -6", "typed.gz"), ("zstd -3 -q", "typed.zst")]:
        Path(name).write_bytes(subprocess.run(tool.split() + ["-c", "typed.raw"], capture_output=True, check=True).stdout)
    Path("typed-ready").touch()


def make_lines(seed):
    """About 160 MB of JSON lines, records numbered by "a", and what `-c .a` and `-n 'first(inputs)'` print of them."""
    records = make_records(20_000, seed)
    bodies = [json.dumps(r, separators=(",", ":"), ensure_ascii=False).encode()[1:] for r in records]
    count = size = 0
    with open("lines.ndjson", "wb") as file:
        while size < LINES_BYTES:
            line = b'{"a":%d,' % count + bodies[count % len(bodies)] + b"\n"
            file.write(line)
            size += len(line)
            count += 1
    Path("lines-a.answer").write_text("".join(f"{i}\n" for i in range(count)))
    Path("lines-first.answer").write_text(json.dumps({"a": 0, **records[0]}, indent=2, ensure_ascii=False) + "\n")
    Path("lines-ready").touch()


def make_sized(label, size, seed):
    """JSON values of about `size` bytes each, alike but for their ids, as lines of a file of about SIZED_BYTES and as
    the documents of a folder, one a file; and what SIZED_FILTER prints of them. Only the ids are written anew for each
    value, so that even the small values are made quickly."""
    items, length = [], 0
    for record in make_records(size // 100 + 4, seed):  # a record takes well over 100 bytes
        item = json.dumps(record, separators=(",", ":"), ensure_ascii=False).encode()
        if items and length + len(item) > size:
            break
        items.append(item)
        length += len(item) + 1
    head, tail = b'{"id":', b',"items":[' + b",".join(items) + b"]}\n"
    count = max(1, SIZED_BYTES // (len(tail) + 10))
    files = min(max(count, SIZED_FILES[0]), SIZED_FILES[1])
    with open(f"size-{label}.ndjson", "wb") as file:
        for i in range(count):
            file.write(head + b"%d" % i + tail)
    folder = Path(f"size-{label}")
    folder.mkdir(exist_ok=True)
    for i in range(files):  # named so that the shell's sorting of them is their order
        (folder / f"{i:04d}.json").write_bytes(head + b"%d" % i + tail)
    for layout, values in [("lines", count), ("files", files)]:
        Path(f"size-{label}-{layout}.answer").write_text("".join(f"[{i},{len(items)}]\n" for i in range(values)))


def make_small_arrays(seed):
    """A BJData array of SMALL_ARRAYS records, each an id and a typed array of 16 int32 numbers, about 34 MB; and what
    `length` and `map(.a | add) | add` print of it."""
    rng = random.Random(seed)

    def key(name):
        return b"U" + bytes([len(name)]) + name

    total, records = 0, []
    for i in range(SMALL_ARRAYS):
        numbers = [rng.randint(-1000, 1000) for _ in range(16)]
        total += sum(numbers)
        records.append(b"{" + key(b"id") + b"l" + struct.pack("<i", i) + key(b"a") + b"[$l#U\x10"
                       + struct.pack("<16i", *numbers) + b"}")
    Path("small-arrays.bjd").write_bytes(b"[" + b"".join(records) + b"]")
    Path("small-arrays-add.answer").write_text(f"{total}\n")
    Path("small-arrays-length.answer").write_text(f"{SMALL_ARRAYS}\n")


def make_log(seed):
    """About LOG_BYTES of a web service's log, some of its lines with names that are not ASCII, and the count of its
    characters, which is what `-R -s length` prints."""
    rng = random.Random(seed)
    users = ["anna", "björn", "chloé", "dmitri", "eve", "françois", "grace", "hiro", "zoë", "ines"]
    routes = ["GET /api/items", "GET /api/items/%d", "POST /api/orders", "GET /static/app.js", "GET /health",
              "PUT /api/users/%d", "DELETE /api/sessions/%d"]
    levels = ["INFO"] * 12 + ["DEBUG"] * 5 + ["WARN", "ERROR"]
    # Lines are drawn from a pool of messages, and only the time before each is made anew.
    pool = []
    for _ in range(20_000):
        route, user = rng.choice(routes), rng.choice(users)
        route = route % rng.randrange(1, 100_000) if "%d" in route else route
        pool.append(f"{rng.choice(levels):<5} [worker-{rng.randrange(16)}] {route} user={user}"
                    f" status={rng.choice([200] * 9 + [201, 304, 404, 500])} bytes={rng.randrange(100, 90_000)}"
                    f" took={rng.randrange(1, 900)}ms request={rng.getrandbits(64):016x}\n")

    def stamp(line):  # a line every 40 ms
        seconds, milliseconds = divmod(line * 40, 1000)
        minutes, seconds = divmod(seconds, 60)
        hours, minutes = divmod(minutes, 60)
        return f"2024-03-{1 + hours // 24:02d}T{hours % 24:02d}:{minutes:02d}:{seconds:02d}.{milliseconds:03d}Z "

    characters = size = line = 0
    with open("log.txt", "wb") as file:
        while size < LOG_BYTES:
            block = "".join(stamp(line + i) + rng.choice(pool) for i in range(10_000))
            data = block.encode()
            file.write(data)
            characters, size, line = characters + len(block), size + len(data), line + 10_000
    Path("log-length.answer").write_text(f"{characters}\n")


# ---- workloads ----

@dataclass
class Race:
    name: str
    zop: str            # zop's arguments
    peer: list          # the other tool's command
    target: float       # the most that zop's time over the peer's may be; none to only report it
    memory_mb: int = 0  # the most that zop's peak memory may be
    memory_ratio: float = 0  # the most that zop's peak memory over the peer's may be
    stdin: str = None
    answer: list = None  # prints what zop must print, where the peer does not
    read_back: str = None  # zop's arguments for turning its own binary output into that answer
    size: float = 0     # the most that zop's output size over the peer's may be
    prepare: str = None  # zop's arguments for making an input; a list of them for several
    seconds: float = 0  # the most that zop's own time may be
    peer_answers: bool = False  # the peer prints the answer too, which must then be the right one
    memory_peer: list = None  # the command whose peak memory memory_ratio is taken over, if not the peer's


def node(body):
    return ["node", "-e", 'const fs=require("fs"),load=f=>JSON.parse(fs.readFileSync(f,"utf8")),'
            'show=(v,n)=>fs.writeFileSync(1,JSON.stringify(v,null,n)+"\\n");' + body]


def python(body):
    return [PYTHON, "-c", body]


# The streaming form in Python: the events of a value, and setting and reading a value at a path.
STREAM_PY = """import json, sys
def events(value, path):
    items = value.items() if isinstance(value, dict) else enumerate(value) if isinstance(value, list) else ()
    children = list(items)
    for key, child in children:
        yield from events(child, path + [key])
    yield [path + [children[-1][0]]] if children else [path, value]
def setpath(root, path, value):
    if not path:
        return value
    key = path[0]
    if root is None:
        root = {} if isinstance(key, str) else []
    if isinstance(root, list) and key >= len(root):
        root.extend([None] * (key + 1 - len(root)))
    root[key] = setpath(root.get(key) if isinstance(root, dict) else root[key], path[1:], value)
    return root
def getpath(value, path):
    for key in path:
        value = value[key]
    return value
show = json.JSONEncoder(separators=(",", ":"), ensure_ascii=False).encode
doc = json.load(open("records.json"))
"""


def races(zop):
    rows = 'load("records.json")'
    middle_sum = "'.[length / 2] | flatten | add'"
    count = ["echo", "200000"]

    def pack(name, method, peer, target, size):
        return Race(f"codec/{method}-write", f"-O bjd -z {method} . {name}.bjd", peer.split() + ["-c", f"{name}.raw"],
                    target, size=size, read_back=f"-I bjd {middle_sum}", answer=["cat", f"{name}.sum"])

    def unpack(name, method, peer, target, **more):
        return Race(f"codec/{method}-read", f"{middle_sum} {name}.{method}.bjd", [peer, "-dc", f"{name}.{method}"],
                    target, answer=["cat", f"{name}.sum"], **more)

    def match_text(zop_filter):
        return f"-n --rawfile t match.txt '$t | {zop_filter}'"

    match_text_length = [zop, *shlex.split(match_text("length"))]
    pairs = json.dumps(PAIRS)

    def regex_race(name, mode, zop_filter, pattern, text, seconds, *more):
        peer = [str(Path(zop).parent / "regex-race"), mode, pattern, text, *more]
        return Race(f"regex/{name}", f"-n --rawfile p {pattern} --rawfile t {text} {zop_filter}", peer, None,
                    answer=["cat", f"{name}.answer"], seconds=seconds, peer_answers=True)

    # Each record's id against a list of ids: every road that stops at the first match costs what IN does.
    ids = shlex.quote(Path("ids.json").read_text())
    look_up = python("import json, sys; rows = json.load(open('records.json')); ids = set(json.load(open('ids.json')));"
                     " sys.stdout.write(''.join(r['name'] + '\\n' for r in rows if r['id'] in ids))")

    def lookup_race(name, zop_filter):
        return Race(f"core/{name}", f"--argjson ids {ids} -r '.[] | {zop_filter} | .name' records.json", look_up, 0.7)

    # A native that stands for a definition costs no more than the definition written out in the language does.
    def as_defined(name, zop_filter, definition, answer):
        return Race(f"core/{name}", f"-n '{zop_filter}'", [zop, "-n", definition], 1.1, answer=["echo", answer])

    numbers = "[range(3000000)] as $a | [range(20) | first({})] | length"
    late_null = "([range(300000) | {{a: 0}}] + [null, {{a: 1}}]) as $a | [range(30) | $a | {}] | length"
    any_of_range = "(label $o | ((range(10000000) | (. == -1 or empty) | false), true) | ., break $o) | not"
    late_param = ("def f(g): {}; ([range(300000)] + [null]) as $a | "
                  "reduce range(30) as $r (0; . + ([$a | f(. + 1 == 0)] | length))")
    owned = "{}[range(10) | [range(10000)]] | reduce range(30000) as $i (.; {}) | .[0] | length"
    limit_defined = ("def limit($n; f): if $n > 0 then label $out | foreach f as $item (0; . + 1; $item, "
                     "if . >= $n then break $out else empty end) elif $n == 0 then empty else f end; ")

    return [
        Race("core/start", "-n 1", ["cat", "/dev/null"], 1.4, answer=["echo", "1"]),
        Race("core/parse", "length records.json", node(f"show({rows}.length)"), 0.2, memory_mb=220),
        Race("core/reprint", "-c . records.json", node(f"show({rows})"), 0.2, memory_mb=300),
        Race("core/pretty", ". records.json", node(f"show({rows},2)"), 0.25, memory_mb=340),
        Race("core/lines", "-c 'select(.active and .score > 50) | {id, name, city: .place.city}'",
             node('const o=[];for(const l of fs.readFileSync(0,"utf8").split("\\n")){if(!l)continue;'
                  'const r=JSON.parse(l);if(r.active&&r.score>50)'
                  'o.push(JSON.stringify({id:r.id,name:r.name,city:r.place.city})+"\\n")}'
                  'fs.writeFileSync(1,o.join(""))'), 0.3, memory_mb=32, stdin="records.ndjson"),
        Race("core/group", "-c 'group_by(.team) | map({team: .[0].team, n: length, top: (map(.score) | max)})' records.json",
             node(f"const g=new Map;for(const r of {rows}){{if(!g.has(r.team))g.set(r.team,[]);g.get(r.team).push(r)}}"
                  "show([...g.keys()].sort().map(t=>({team:t,n:g.get(t).length,top:Math.max(...g.get(t).map(r=>r.score))})))"), 0.35),
        Race("core/tally", "'reduce .[] as $r ({}; .[$r.name] += 1) | length' records.json",
             node(f"const t={{}};for(const r of {rows})t[r.name]=(t[r.name]||0)+1;show(Object.keys(t).length)"), 0.3),
        Race("core/update", "'map(.score += 1 | del(.text)) | length' records.json",
             node(f"show({rows}.map(r=>{{const {{text,...k}}=r;k.score+=1;return k}}).length)"), 0.5),
        Race("core/descend", "'[.. | numbers] | length' records.json",
             node('const o=[],w=v=>{if(typeof v=="number")o.push(v);else if(v&&typeof v=="object")'
                  f"for(const c of Object.values(v))w(c)}};w({rows});show(o.length)"), 0.4),
        Race("core/loop", "-n 'reduce range(1e7) as $i (0; . + $i * 2 % 7)'",
             python("def f():\n a = 0\n for i in range(10**7): a = a + i * 2 % 7\n return a\nprint(f())"), 1.5),
        Race("core/calls", "-n 'def fib: if . < 2 then . else (. - 1 | fib) + (. - 2 | fib) end; 33 | fib'",
             python("def fib(n): return n if n < 2 else fib(n - 1) + fib(n - 2)\nprint(fib(33))"), 2.5),
        lookup_race("in-list", "select(.id | IN($ids[]))"),
        lookup_race("any-list", "select(.id as $id | any($ids[]; . == $id))"),
        lookup_race("all-list", "select(.id as $id | all($ids[]; . != $id) | not)"),
        lookup_race("isempty-list", "select(.id as $id | isempty($ids[] | select(. == $id)) | not)"),
        lookup_race("first-list", "first(select(.id == $ids[]))"),
        lookup_race("limit-list", "limit(1; select(.id == $ids[]))"),
        # Each output of limit goes on as it is found, however many are asked for.
        as_defined("limit-early", numbers.format("limit(16; $a[] | select(. % 200000 == 0))"),
                   numbers.format("label $out | foreach ($a[] | select(. % 200000 == 0)) as $item (0; . + 1; $item, "
                                  "if . >= 16 then break $out else empty end)"), "20"),
        # A scan takes a null that it meets late where it lies, rather than start again as an evaluation.
        as_defined("scan-late-null", late_null.format("first(.[] | select(.a == 1))"),
                   late_null.format("label $o | .[] | select(.a == 1) | ., break $o"), "30"),
        # A parameter that the scan meets a null with is evaluated there, and the scan goes on.
        as_defined("limit-late-param", late_param.format("[limit(17; .[] | select(g))] | length"),
                   limit_defined + late_param.format("[limit(17; .[] | select(g))] | length"), "30"),
        as_defined("limit-all-late-param", late_param.format("[limit(length; .[] | g)] | length"),
                   limit_defined + late_param.format("[limit(length; .[] | g)] | length"), "30"),
        as_defined("first-late-param", late_param.format("first(.[] | select(g))"),
                   late_param.format("label $o | .[] | select(g) | ., break $o"), "0"),
        as_defined("isempty-late-param", late_param.format("isempty(.[] | select(g))"),
                   late_param.format("label $o | ((.[] | select(g) | false), true) | ., break $o"), "30"),
        # A parameter that stands for what a scan cannot look at is evaluated, on values that it may change in place.
        Race("core/owned-param", "-n '" + owned.format("def f(g): [limit(10; .[] | g)]; ", "f(. + [$i])") + "'",
             [zop, "-n", owned.format("def f($i): [limit(10; .[] | . + [$i])]; ", "f($i)")], 1.1,
             answer=["echo", "40000"]),
        # A negated number is a constant, which the condition is compared with as cheaply as with any other.
        as_defined("negated-any", "any(range(10000000); . == -1)", any_of_range, "false"),
        Race("core/negated-literal", "-n 'any(range(10000000); . == -1)'",
             [zop, "-n", "any(range(10000000); . == 10000001)"], 1.1, answer=["echo", "false"]),
        Race("regex/test", r"""'map(select(.text | test("\\b[a-e]\\w+ t"))) | length' records.json""",
             node(rf"show({rows}.filter(r=>/\b[a-e]\w+ t/.test(r.text)).length)"), 0.5),
        Race("regex/gsub", """'.[:40000] | map(.text | gsub("[ae]+"; "_") | length) | add' records.json""",
             node(f'show({rows}.slice(0,40000).reduce((n,r)=>n+r.text.replace(/[ae]+/g,"_").length,0))'), 1.5),
        regex_race("words-match", "offsets", """'[$t | match($p; "g").offset] | length, add'""",
                   f"words-{REGEX_WORDS[0]}.re", "words.txt", 1),
        regex_race("words-gsub", "replace", """-r '$t | gsub($p; "_")'""", f"words-{REGEX_WORDS[1]}.re",
                   "words.txt", 1, "_"),
        regex_race("loop-capture", "lengths", """-c '[$t | match($p; "g").captures[0].length]'""", "loop.re",
                   "loop.txt", 5),
        # Matches are made as the filter asks for them: the first costs one search, and a count holds one at a time.
        Race("regex/first-match", match_text('first(match("o"; "g")) | .offset'), match_text_length, None,
             memory_ratio=2, seconds=0.2, answer=["cat", "match-first.answer"]),
        Race("regex/first-split", match_text('first(splits(" "))'), match_text_length, None, memory_ratio=2,
             seconds=0.2, answer=["cat", "splits-first.answer"]),
        Race("regex/count-matches", match_text(f'reduce match({pairs}; "g") as $m (0; . + 1)'),
             python(f"import re; print(sum(1 for _ in re.finditer(r'{PAIRS}', open('match.txt').read())))"), 1.5,
             memory_ratio=2, memory_peer=match_text_length),
        Race("regex/scan", match_text(f"[scan({pairs})] | length"),
             python(f"import re; print(len(re.findall(r'{PAIRS}', open('match.txt').read())))"), 2, memory_ratio=1.5),
        Race("query/jsonpath", "'$[?@.score > 99].name' records.json",
             node(f'fs.writeFileSync(1,{rows}.filter(r=>r.score>99).map(r=>JSON.stringify(r.name)+"\\n").join(""))'), 0.25),
        Race("query/lazy", ".meta.title indexed.json", [zop, "--no-lazy", ".meta.title", "indexed.json"], 0.4,
             answer=["echo", '"scan"']),
        Race("binary/msgpack-read", "length records.msgpack",
             python("import msgpack; print(len(msgpack.unpackb(open('records.msgpack', 'rb').read())))"), 0.12),
        Race("binary/msgpack-write", "-O msgpack . records.msgpack",
             python("import msgpack, sys; sys.stdout.buffer.write(msgpack.packb(msgpack.unpackb("
                    "open('records.msgpack', 'rb').read())))"), 0.2, read_back="-I msgpack length", answer=count),
        Race("binary/bjdata-read", "length records.bjd", [zop, "length", "records.json"], 0.9,
             answer=count, prepare="-o records.bjd . records.json"),
        Race("binary/typed-sum", "'flatten | add' volume.bjd",
             python("import numpy; print(numpy.fromfile('volume.raw', '<u2').sum(dtype='u8'))"), 0.6, memory_mb=220),
        Race("yaml/read", "length records.yaml",
             python("import yaml; print(len(yaml.load(open('records.yaml'), yaml.CSafeLoader)))"), 0.03),
        Race("yaml/write", "-O yaml . records.yaml",
             python("import sys, yaml; yaml.dump(yaml.load(open('records.yaml'), yaml.CSafeLoader), sys.stdout, "
                    "yaml.CSafeDumper, sort_keys=False)"), 0.03, read_back="-I yaml length", answer=["echo", "20000"]),
        pack("volume", "gzip", "pigz -6 -p8", 1.3, 1.03),
        pack("volume", "zstd", "zstd -3 -T8 -q", 1.5, 1.06),
        pack("volume", "lz4", "lz4 -q", 1.5, 1.05),
        pack("small", "xz", "xz -6 -T1", 1.3, 1.03),
        unpack("volume", "gzip", "gzip", 0.7),
        unpack("volume", "zstd", "zstd", 2.0),
        unpack("volume", "lz4", "lz4", 2.0, prepare="-z lz4 -o volume.lz4.bjd . volume.bjd"),
        unpack("small", "xz", "xz", 1.3),
        # MessagePack has no typed container, so a typed array is an annotation whose data are a plain list.
        Race("binary/msgpack-typed", "'dtype, length, add' typed.msgpack", [zop, "dtype, length, add", "typed.ubj"],
             3.0, memory_ratio=1.5,
             answer=python(f"print('\"int32\"'); print({TYPED_COUNT}); print(sum(range({TYPED_COUNT})))"),
             prepare=[f"-n '[range({TYPED_COUNT})] | ndarray(\"int32\")' -O msgpack -o typed.msgpack",
                      "-O ubjson -o typed.ubj . typed.msgpack"]),
        # An annotation in JSON text is read straight into its typed array, for less than its list costs as it stands.
        Race("input/jdata-text", "'dtype, length, add' annotated.json", [zop, "--raw-jdata", "length", "annotated.json"],
             1.0, memory_mb=250, answer=["cat", "annotated.answer"]),
        # BJData writes an array of more than two dimensions as an annotation around a typed container.
        Race("binary/bjdata-3d", "'dtype, numel, (flatten | add)' volume3d.bjd",
             [zop, "dtype, numel, (flatten | add)", "volume2d.bjd"], 1.3, memory_ratio=1.1,
             prepare=["-O bjd -o volume3d.bjd . volume.bjd",
                      "-O bjd -o volume2d.bjd 'reshape([512 * 256, 256])' volume.bjd"]),
        # The streaming idiom rebuilds each record from its events, and prints what `.[]` does.
        Race("stream/truncate", "-nc --stream 'fromstream(1 | truncate_stream(inputs))' records.json",
             python(STREAM_PY + 'sys.stdout.writelines(show(r) + "\\n" for r in doc)'), 0.5),
        Race("stream/truncate-own", "-nc --stream 'fromstream(1 | truncate_stream(inputs))' records.json",
             [zop, "-c", ".[]", "records.json"], 4.0),
        Race("stream/tostream", "-c tostream records.json",
             python(STREAM_PY + 'sys.stdout.writelines(show(e) + "\\n" for e in events(doc, []))'), 0.5),
        Race("stream/rebuild", "-c 'fromstream(tostream)' records.json", python(STREAM_PY + "print(show(doc))"), 0.5),
        Race("stream/setpath",
             "-c 'reduce (tostream | select(length == 2)) as [$p, $v] (null; setpath($p; $v))' records.json",
             python(STREAM_PY + "out = None\nfor e in events(doc, []):\n    if len(e) == 2: out = setpath(out, *e)\n"
                    "print(show(out))"), 0.5),
        Race("stream/getpath", "-c '. as $d | tostream | select(length == 2) as [$p] | $d | getpath($p)' records.json",
             python(STREAM_PY + 'sys.stdout.writelines(show(getpath(doc, e[0])) + "\\n" for e in events(doc, []) '
                    "if len(e) == 2)"), 0.5),
        # A typed array that is read takes little more than its own size, however it is stored. Python's peak
        # holds the array alone, as the compressed bytes stream through. zop writes the payloads, so that inflate
        # works in parallel pieces; a file is read as standard input is, but for the row that says otherwise.
        Race("input/gzip-array", "add",
             python("import gzip, numpy; print(numpy.frombuffer(gzip.open('typed.gz').read(), '<i4').sum(dtype='i8'))"),
             1.0, memory_ratio=1.1, answer=["cat", "typed.sum"], stdin="typed.gzip.bjd",
             prepare="-O bjd -z gzip -o typed.gzip.bjd . typed.bjd"),
        Race("input/zstd-array", "add", python("import subprocess, numpy; print(numpy.frombuffer(subprocess.check_output("
                                               "['zstd', '-dc', 'typed.zst']), '<i4').sum(dtype='i8'))"),
             1.0, memory_ratio=1.1, answer=["cat", "typed.sum"], stdin="typed.zstd.bjd",
             prepare="-O bjd -z zstd -o typed.zstd.bjd . typed.bjd"),
        Race("input/typed-pipe", "add", python("import numpy; print(numpy.fromfile('typed.raw', '<i4').sum(dtype='i8'))"),
             None, memory_mb=TYPED_COUNT * 4 // 2**20 + 20, answer=["cat", "typed.sum"], stdin="typed.bjd"),
        Race("input/typed-file", "add typed.bjd",
             python("import numpy; print(numpy.fromfile('typed.raw', '<i4').sum(dtype='i8'))"),
             None, memory_mb=TYPED_COUNT * 4 // 2**20 + 20, answer=["cat", "typed.sum"]),
        # Left as an annotation, the payload is not copied out of the input.
        Race("input/raw-payload", "--raw-jdata length", python("print(len(open('typed.gzip.bjd', 'rb').read()) > 0)"),
             None, memory_ratio=1.1, answer=["echo", "5"], stdin="typed.gzip.bjd",
             prepare="-O bjd -z gzip -o typed.gzip.bjd . typed.bjd"),
        # Many small values, each read on its own.
        Race("binary/msgpack-stream", f"{SMALL_RECORDS_FILTER} many.msgpack",
             [zop, SMALL_RECORDS_FILTER[1:-1], "many.ndjson"], 1.5, answer=["printf", '"r0"\\n"r1000000"\\n'],
             prepare=[f"-n {SMALL_RECORDS} -O msgpack -o many.msgpack", f"-nc {SMALL_RECORDS} -o many.ndjson"]),
    ]


@dataclass
class Scale:
    """A small question about a big input, beside a run that must cost at least as much: their peak memories."""
    name: str
    zop: str           # zop's arguments
    answer: str        # what it prints
    base_name: str     # what the run that it is measured against does
    base: str          # zop's arguments for that run
    base_answer: str
    target: float      # the most that its peak memory over that of the base may be
    memory_mb: int = 0  # the most that its peak memory may be


SCALES = [
    # The events of --stream are made as they are asked for: the first costs about what reading the value does.
    Scale("input/stream-first", "-nc --stream 'first(inputs)' numbers.json", "[[0],0]\n",
          "length", "length numbers.json", "10000000\n", 1.3),
    # Of a JSON-Mmap file only the table and the member are read, however large the rest of it grows.
    Scale("input/lazy-tail", "-c .tail indexed-10x.json", '{"title":"end"}\n',
          "1/10 file", "-c .tail indexed-1x.json", '{"title":"end"}\n', 1.2, memory_mb=64),
]


def whole_reads():
    """Reading all of the same big inputs keeps its speed: whatever is mapped is loaded at once."""
    document = 'const t=fs.readFileSync("indexed-1x.json","utf8"),d=JSON.parse(t.slice(t.indexOf("\\n")+1));'
    return [
        Race("input/whole-mmap", "--no-lazy -c '.rows | length' indexed-1x.json",
             node(document + "show(d.rows.length)"), 0.8, answer=["echo", "12000000"]),
        Race("input/whole-array", "length numbers.json", node('show(load("numbers.json").length)'), 0.8,
             answer=["echo", "10000000"]),
    ]


@dataclass
class FileRead:
    """An input named as a file, beside the same bytes through a pipe: their peak memories and times."""
    name: str
    zop: str             # zop's arguments, but the input
    file: str
    answer: str          # the file that holds what it prints
    memory_ratio: float  # the most that the file's peak memory may be, as a multiple of the pipe's ...
    memory_mb: int       # ... and this much more
    time_ratio: float = 0  # the most that the file's time over the pipe's may be
    pipe_ratio: float = 0  # the most that the pipe's time over the file's may be
    previous_ratio: float = 0  # the most that its time over that of --previous on the same file may be
    named: str = None    # how the input is named, if not by its path: a process substitution, or files' pattern
    source: str = None   # the command that writes its bytes to the pipe, if not cat
    limit_kb: int = 0    # the address space that both runs are held to
    make: object = None  # makes the file and its answer from the seed, if the answer is missing


def make_huge_lines(seed):
    """About 1.8 GB of JSON lines: the 160 MB ones again and again, and what `-c .a` prints of them."""
    copies = 11
    with open("huge.ndjson", "wb") as file:
        for _ in range(copies):
            with open("lines.ndjson", "rb") as lines:
                while block := lines.read(1 << 24):
                    file.write(block)
    Path("huge-a.answer").write_bytes(Path("lines-a.answer").read_bytes() * copies)


# A file costs what its values do, as standard input does, and is read through no slower, whatever kind of file it is
# and however large.
FILE_READS = [
    FileRead("input/file-first", "-n 'first(inputs)'", "lines.ndjson", "lines-first.answer", 1, 16),
    FileRead("input/file-lines", "-c .a", "lines.ndjson", "lines-a.answer", 1, 16, time_ratio=1.05,
             previous_ratio=1.1),
    FileRead("input/file-huge", "-c .a", "huge.ndjson", "huge-a.answer", 1, 16, time_ratio=1.05,
             limit_kb=1_000_000, make=make_huge_lines),
    FileRead("input/endless-first", "-n 'first(inputs)'", None, "endless-first.answer", 1, 16,
             named="<(yes '{\"a\":1}')", source="yes '{\"a\":1}'",
             make=lambda seed: Path("endless-first.answer").write_text('{\n  "a": 1\n}\n')),
]


def sized_reads():
    """Values of one size each, from 1 KB to 8 MB, as JSON lines and as documents of their own files, all of them named
    at once. Whatever the size of its values, a file is read as fast as it was before inputs were read as they
    arrived, and a pipe nearly as fast as a file."""
    reads = []
    for label, size in VALUE_SIZES:
        make = lambda seed, label=label, size=size: make_sized(label, size, seed)
        documents = f"size-{label}/*.json"
        targets = dict(memory_ratio=1, memory_mb=16, pipe_ratio=1.2, previous_ratio=1.1, make=make)
        reads += [FileRead(f"input/size-{label}-lines", SIZED_FILTER, f"size-{label}.ndjson",
                           f"size-{label}-lines.answer", **targets),
                  FileRead(f"input/size-{label}-files", SIZED_FILTER, f"size-{label}", f"size-{label}-files.answer",
                           named=documents, source=f"cat {documents}", **targets)]
    return reads


FILE_READS += sized_reads()


@dataclass
class PreviousRun:
    """zop on a file beside --previous on the same file: their times and peak memories."""
    name: str
    zop: str              # zop's arguments, the file among them
    answer: str           # the file that holds what it prints
    make: object          # makes the file and the answer from the seed, if the answer is missing
    previous_ratio: float  # the most that its time over that of --previous may be
    memory_mb: float = None  # how much more than the peak memory of --previous it may take; none to only report it


PREVIOUS_RUNS = [
    # Records of small typed arrays are read no slower, and kept in no more memory, than before inputs were read as
    # they arrived. The 5 MB are for the noise of peak memory between runs of the same binary.
    PreviousRun("input/bjdata-small-arrays", "length small-arrays.bjd", "small-arrays-length.answer",
                make_small_arrays, 1.1, memory_mb=5),
    PreviousRun("input/bjdata-small-arrays-add", "'map(.a | add) | add' small-arrays.bjd", "small-arrays-add.answer",
                make_small_arrays, 1.1, memory_mb=5),
    # Lines read as one string are gathered as fast as before.
    PreviousRun("input/-R-slurp", "-R -s length log.txt", "log-length.answer", make_log, 1.1),
    # A parameter that cannot be scanned, which the search never reaches, leaves the scan as fast as before.
    *(PreviousRun(f"core/unreached-param-{name}",
                  f"-n 'def f(g): {search}; [range(100000)] | [range(300) as $i | f(input)] | length'",
                  f"unreached-{name}.answer", lambda seed, name=name, answer=answer:
                  Path(f"unreached-{name}.answer").write_text(answer + "\n"), 1.1)
      for name, search, answer in [
          ("any", "any(.[] | select(. == -1); g)", "300"),
          ("IN", "IN(.[]; -1, -2, (-3 | select(. > 0) | g))", "300"),
          ("first", "first(.[] | select(. < 0 and g))", "0"),
      ]),
]


@dataclass
class Exchange:
    """zop as a coprocess: each request is written to its standard input, which is then kept open, and its answer is
    waited for before the next is written. The time to answer runs from the end of the request's write to the end of
    the answer's line."""
    name: str
    zop: str             # zop's arguments
    requests: object     # gives the requests, each its bytes and the line that answers it
    seconds: float       # the most that any answer may take
    each_run: bool = False  # the requests go to a zop of their own in each run, rather than to one zop once


def number_requests(encode, item_bytes):
    """REQUESTS arrays of numbers of about REQUEST_BYTES, each one number longer than the one before, so that the
    answer to another request is told from its own."""
    requests = []
    for number in range(REQUESTS):
        count = REQUEST_BYTES // item_bytes + number
        requests.append((encode([100_000 + i * 7919 % 900_000 for i in range(count)]), b"%d\n" % count))
    return requests


def bjdata_numbers(numbers):
    """A BJData array with a marker before each number, as a writer that does not know their types writes it."""
    return b"[" + b"".join(b"l" + struct.pack("<i", n) for n in numbers) + b"]"


def typed_request():
    count = 200_000  # 800 KB
    return [(b"[$l#l" + struct.pack(f"<i{count}i", count, *range(count)), b"%d\n" % count)]


def plain_request():
    count = 100_000  # 200 KB of numbers from -128 to 127, each of two bytes
    return [(b"[" + b"".join(b"i" + struct.pack("<b", i % 256 - 128) for i in range(count)) + b"]", b"%d\n" % count)]


def exchanges():
    import msgpack
    return [
        # A binary value is answered once its last byte has come, though the pipe stays open.
        Exchange("input/arrive-binary-typed", "--unbuffered -c length", typed_request, 1, each_run=True),
        Exchange("input/arrive-binary-plain", "--unbuffered -c length", plain_request, 1, each_run=True),
        # A coprocess's request is answered before the next is sent, in each format.
        Exchange("input/coprocess-json", "--unbuffered -c length",
                 lambda: number_requests(lambda numbers: json.dumps(numbers).encode() + b"\n", 8), 1),
        Exchange("input/coprocess-bjdata", "--unbuffered -I bjdata -c length",
                 lambda: number_requests(bjdata_numbers, 5), 1),
        Exchange("input/coprocess-msgpack", "--unbuffered -I msgpack -c length",
                 lambda: number_requests(msgpack.packb, 5), 1),
    ]


# name, filter, n, its one output for n
GROWTH = [
    ("append", "reduce range($n) as $i ([]; . + [$i]) | length", 500_000, lambda n: n),
    ("set-index", "reduce range($n) as $i ([]; .[$i] = $i) | length", 500_000, lambda n: n),
    ("set-key", 'reduce range($n) as $i ({}; .["k\\($i)"] += 1) | length', 100_000, lambda n: n),
    ("nested-append", "reduce range($n) as $i ({a: []}; .a += [$i]) | .a | length", 200_000, lambda n: n),
    ("nested-modify", "reduce range($n) as $i ({a: []}; .a |= . + [$i]) | .a | length", 200_000, lambda n: n),
    ("setpath", "reduce range($n) as $i ([]; setpath([$i]; $i)) | length", 200_000, lambda n: n),
    ("concat", 'reduce range($n) as $i (""; . + "ab") | length', 500_000, lambda n: 2 * n),
    ("join", '[range($n) | "x"] | join(",") | length', 200_000, lambda n: 2 * n - 1),
    ("modify-all", "[range($n)] | .[] |= . + 1 | length", 200_000, lambda n: n),
    ("delete-half", "[range($n)] | del(.[] | select(. % 2 == 0)) | length", 200_000, lambda n: n // 2),
    ("entries", '[range($n) | {key: "k\\(.)", value: .}] | from_entries | with_entries(.) | length', 50_000, lambda n: n),
    ("index", "INDEX(range($n); .) | length", 100_000, lambda n: n),
    ("events", "[range($n)] | fromstream(tostream) | length", 50_000, lambda n: n),
    ("in-list", "[range($n) | . * 2] as $ids | [range(40000) | select(IN($ids[]))] | length", 2_000, lambda n: n),
    ("regex-gsub", '"ab " * $n | gsub("b"; "c") | length', 20_000, lambda n: 3 * n),
    ("regex-splits", '["ab " * $n | splits(" ")] | length', 50_000, lambda n: n + 1),
    ("delete-key", 'reduce range($n) as $i ([range($n) | {key: "k\\(.)", value: .}] | from_entries; del(.["k\\($i)"])) '
                   '| length', 5_000, lambda n: 0),
    ("delete-last", "reduce range($n) as $i ([range($n)]; del(.[-1])) | length", 10_000, lambda n: 0),
    ("text-length", '("é" * $n) as $s | reduce range($n) as $i (0; . + ($s | length)) / $n', 10_000, lambda n: n),
    ("text-slice", '("é," * $n) as $s | [range(0; 2 * $n; 2) as $i | $s[$i:$i+1]] | length', 10_000, lambda n: n),
]


# ---- measuring ----

class Failed(Exception):
    pass


def run(command, stdin=None, stdout=os.devnull):
    """Runs a command to its end; gives (seconds, peak MB)."""
    with open(stdin or os.devnull, "rb") as source, open(stdout, "wb") as sink:
        start = time.perf_counter()
        process = subprocess.Popen(command, stdin=source, stdout=sink, stderr=subprocess.DEVNULL)
        watchdog = threading.Timer(TIMEOUT_S, process.kill)
        watchdog.start()
        _, status, usage = os.wait4(process.pid, 0)
        seconds = time.perf_counter() - start
        watchdog.cancel()
    process.returncode = os.waitstatus_to_exitcode(status)
    if process.returncode:
        raise Failed(f"{Path(command[0]).name} ended with status {process.returncode} after {seconds:.1f} s")
    return seconds, usage.ru_maxrss / 1024


def digest(path):
    with open(path, "rb") as file:
        return hashlib.file_digest(file, "sha256").digest()


def run_race(zop, race, runs):
    """Gives (the row's text, whether it meets its targets)."""
    ours = [zop, *shlex.split(race.zop)]
    for prepare in [race.prepare] if isinstance(race.prepare, str) else race.prepare or []:
        run([zop, *shlex.split(prepare)])
    _, memory = run(ours, race.stdin, "ours.out")
    _, peer_memory = run(race.peer, race.stdin, "peer.out")
    if race.memory_peer:
        _, peer_memory = run(race.memory_peer, race.stdin)
    memory_ratio = memory / peer_memory
    size = os.path.getsize("ours.out") / max(1, os.path.getsize("peer.out"))
    if race.read_back:
        run([zop, *shlex.split(race.read_back)], "ours.out", "read-back.out")
    if race.answer:
        peer_output = digest("peer.out")
        run(race.answer, None, "peer.out")
        if race.peer_answers and peer_output != digest("peer.out"):
            raise Failed(f"{Path(race.peer[0]).name} gives a wrong answer")
    if digest("read-back.out" if race.read_back else "ours.out") != digest("peer.out"):
        raise Failed("wrong answer")
    runs = 100 if race.name == "core/start" else runs
    pairs = [(run(ours, race.stdin)[0], run(race.peer, race.stdin)[0]) for _ in range(runs)]
    ratio = statistics.median(a / b for a, b in pairs)
    seconds = statistics.median(a for a, _ in pairs)
    target = "no target" if race.target is None else f"target {race.target:4.2f}"
    text = f"{ratio:5.2f} x {Path(race.peer[0]).name:<8} ({target}) {seconds * 1000:8.1f} ms"
    if race.seconds:
        text += f" (target {race.seconds * 1000:.0f} ms)"
    if race.memory_mb:
        text += f"  {memory:.0f} MB (target {race.memory_mb})"
    if race.memory_ratio:
        text += f"  memory {memory_ratio:.2f} x (target {race.memory_ratio})"
    if race.size:
        text += f"  size {size:.3f} (target {race.size})"
    met = (race.target is None or ratio <= race.target) and seconds <= (race.seconds or seconds)
    met = met and memory_ratio <= (race.memory_ratio or memory_ratio)
    return text, met and memory <= (race.memory_mb or memory) and size <= (race.size or size)


def run_growth(zop, program, n, expected, runs):
    def best(n):
        command = [zop, "-n", "--argjson", "n", str(n), program]
        seconds = min(run(command, None, "ours.out")[0] for _ in range(runs))
        if Path("ours.out").read_text() != f"{expected(n)}\n":
            raise Failed("wrong answer")
        return seconds

    small, large = best(n), best(4 * n)
    return f"{large / small:5.2f} x for 4 x n (target {GROWTH_LIMIT:4.2f}) {large * 1000:7.1f} ms", large / small <= GROWTH_LIMIT


def run_scale(zop, scale, runs):
    def best(arguments, answer):
        command = [zop, *shlex.split(arguments)]
        results = [run(command, None, "ours.out") for _ in range(runs)]
        if Path("ours.out").read_text() != answer:
            raise Failed("wrong answer")
        return min(seconds for seconds, _ in results), min(memory for _, memory in results)

    (seconds, memory), (base_seconds, base_memory) = best(scale.zop, scale.answer), best(scale.base, scale.base_answer)
    ratio = memory / base_memory
    text = (f"{ratio:5.2f} x memory of {scale.base_name:<9} (target {scale.target:4.2f})"
            f" {memory:7.0f} MB {seconds * 1000:7.1f} ms, against {base_memory:.0f} MB {base_seconds * 1000:.1f} ms")
    if scale.memory_mb:
        text += f" (target {scale.memory_mb} MB)"
    return text, ratio <= scale.target and memory <= (scale.memory_mb or memory)


def in_child(make):
    """Runs `make` in a child: a command's peak memory is never reported below that of the process that starts it."""
    if (pid := os.fork()) == 0:
        status = 1
        try:
            make()
            status = 0
        finally:
            os._exit(status)
    return os.waitpid(pid, 0)[1] == 0


def make_once(make, answer, seed):
    """Makes a row's data, if its answer is missing: the answer is made last."""
    if not Path(answer).exists() and not in_child(lambda: make(seed)):
        raise Failed("could not make the data")


def run_file_read(zop, read, runs, seed, previous=None):
    if read.make:
        make_once(read.make, read.answer, seed)
    limit = f"ulimit -v {read.limit_kb}; " if read.limit_kb else ""
    named = read.named or shlex.quote(read.file)
    source = read.source or f"cat {shlex.quote(read.file)}"

    def file_form(binary):
        return ["bash", "-c", f"{limit}exec {shlex.quote(binary)} {read.zop} {named}"]

    pipe_form = ["bash", "-c", f"{limit}{source} | {shlex.quote(zop)} {read.zop}"]
    # The file is read beside a cat of nothing too, for the pipe to be weighed against a run that starts the same
    # processes: starting cat takes milliseconds, which are much of the time of the smallest inputs.
    alike_form = ["bash", "-c", f"{limit}cat /dev/null | {shlex.quote(zop)} {read.zop} {named}"]
    answer = digest(read.answer)
    # Of runs of a few milliseconds the noise is a larger share: there are more of them.
    runs *= 10 if run(file_form(zop))[0] < SHORT_RUN_S else 1
    results = []
    for _ in range(runs):
        file_run, pipe_run = run(file_form(zop), None, "ours.out"), run(pipe_form, None, "pipe.out")
        if digest("ours.out") != answer or digest("pipe.out") != answer:
            raise Failed("wrong answer")
        previous_time = run(file_form(previous))[0] if previous and read.previous_ratio else 0
        alike_time = run(alike_form)[0] if read.pipe_ratio else 0
        results.append((file_run, pipe_run, previous_time, alike_time))
    ratio = statistics.median(file_run[0] / pipe_run[0] for file_run, pipe_run, _, _ in results)
    seconds = statistics.median(file_run[0] for file_run, _, _, _ in results)
    memory = min(file_run[1] for file_run, _, _, _ in results)
    pipe_memory = min(pipe_run[1] for _, pipe_run, _, _ in results)
    memory_target = read.memory_ratio * pipe_memory + read.memory_mb
    text = (f"{memory:5.0f} MB against {pipe_memory:.0f} MB from a pipe (target {memory_target:.0f})"
            f" {seconds * 1000:7.1f} ms, ")
    if read.pipe_ratio:
        pipe_ratio = statistics.median(pipe_run[0] / alike_time for _, pipe_run, _, alike_time in results)
        text += f"the pipe's {pipe_ratio:4.2f} x the file's (target {read.pipe_ratio:4.2f})"
    else:
        text += f"{ratio:4.2f} x the pipe's time"
    if read.time_ratio:
        text += f" (target {read.time_ratio:4.2f})"
    met = memory <= memory_target and ratio <= (read.time_ratio or ratio)
    met = met and (not read.pipe_ratio or pipe_ratio <= read.pipe_ratio)
    if previous and read.previous_ratio:
        previous_ratio = statistics.median(file_run[0] / previous_time for file_run, _, previous_time, _ in results)
        text += f", {previous_ratio:4.2f} x the previous binary's (target {read.previous_ratio:4.2f})"
        met = met and previous_ratio <= read.previous_ratio
    return text, met


def run_previous(zop, row, runs, seed, previous=None):
    make_once(row.make, row.answer, seed)
    answer = digest(row.answer)

    def timed(binary, output):
        result = run([binary, *shlex.split(row.zop)], None, output)
        if digest(output) != answer:
            raise Failed(f"{'the previous binary gives' if binary == previous else 'zop gives'} a wrong answer")
        return result

    results = [(timed(zop, "ours.out"), previous and timed(previous, "previous.out")) for _ in range(runs)]
    seconds = statistics.median(ours[0] for ours, _ in results)
    memory = min(ours[1] for ours, _ in results)
    text = f"{seconds * 1000:7.1f} ms {memory:5.0f} MB"
    if not previous:
        return text + " (no --previous to compare with)", True
    ratio = statistics.median(ours[0] / theirs[0] for ours, theirs in results)
    previous_memory = min(theirs[1] for _, theirs in results)
    text = (f"{ratio:5.2f} x the previous binary's time (target {row.previous_ratio:4.2f}) {text},"
            f" against {previous_memory:.0f} MB")
    if row.memory_mb is not None:
        text += f" (target {previous_memory + row.memory_mb:.0f})"
    met = row.memory_mb is None or memory <= previous_memory + row.memory_mb
    return text, met and ratio <= row.previous_ratio


def write_all(fd, data, deadline):
    view = memoryview(data)
    while view:
        if not select.select([], [fd], [], max(0, deadline - time.perf_counter()))[1]:
            raise Failed(f"zop took no more of a request after {ANSWER_TIMEOUT_S} s")
        try:
            view = view[os.write(fd, view[:1 << 16]):]
        except BlockingIOError:
            pass
        except BrokenPipeError:
            raise Failed("zop ended before it had read a request") from None


def read_line(fd, pending, deadline):
    """Gives the first line of what is pending and what zop writes next, and the rest."""
    while b"\n" not in pending:
        if not select.select([fd], [], [], max(0, deadline - time.perf_counter()))[0]:
            raise Failed(f"no answer after {ANSWER_TIMEOUT_S} s")
        if not (block := os.read(fd, 1 << 16)):
            raise Failed("zop ended before it answered")
        pending += block
    line, _, rest = pending.partition(b"\n")
    return line + b"\n", rest


def converse(command, requests):
    """Writes each request to one zop once the one before has been answered; gives the times to answer."""
    process = subprocess.Popen(command, bufsize=0, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL)
    try:
        stdin, stdout = process.stdin.fileno(), process.stdout.fileno()
        os.set_blocking(stdin, False)  # so that a zop that stops reading fails the row, rather than hangs it
        waits, pending = [], b""
        for number, (request, answer) in enumerate(requests, 1):
            write_all(stdin, request, time.perf_counter() + ANSWER_TIMEOUT_S)
            start = time.perf_counter()
            try:
                line, pending = read_line(stdout, pending, start + ANSWER_TIMEOUT_S)
            except Failed as failure:
                raise Failed(f"request {number} of {len(requests)}: {failure}") from None
            waits.append(time.perf_counter() - start)
            if line != answer:
                raise Failed(f"wrong answer to request {number}")
        process.stdin.close()  # its end: zop must then end too, with nothing more to say
        deadline = time.perf_counter() + ANSWER_TIMEOUT_S
        while select.select([stdout], [], [], max(0, deadline - time.perf_counter()))[0]:
            if not (block := os.read(stdout, 1 << 16)):
                break
            pending += block
        if pending:
            raise Failed("more output than answers")
        if process.wait(max(0, deadline - time.perf_counter())):
            raise Failed(f"zop ended with status {process.returncode}")
        return waits
    except subprocess.TimeoutExpired:
        raise Failed(f"zop did not end within {ANSWER_TIMEOUT_S} s of the end of its input") from None
    finally:
        process.kill()
        process.wait()
        process.stdin.close()
        process.stdout.close()


def run_exchange(zop, exchange, runs):
    command = [zop, *shlex.split(exchange.zop)]
    requests = exchange.requests()
    target = f"(target {exchange.seconds * 1000:.0f} ms)"
    try:
        waits = [wait for _ in range(runs if exchange.each_run else 1) for wait in converse(command, requests)]
    except Failed as failure:
        raise Failed(f"{failure} {target}") from None
    size = statistics.median(len(request) for request, _ in requests) / KB
    text = (f"{statistics.median(waits) * 1000:7.1f} ms to answer, at most {max(waits) * 1000:.1f} ms {target},"
            f" {len(waits)} requests of {size:.0f} KB")
    return text, max(waits) <= exchange.seconds


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("zop", type=os.path.abspath)
    parser.add_argument("--only", default="", metavar="REGEX", help="run the rows whose name matches")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--seed", type=int, default=1, help="varies the generated data")
    parser.add_argument("--data", type=Path, default=Path("/tmp/zop-compare"), help="where generated data is kept")
    parser.add_argument("--previous", type=os.path.abspath, metavar="ZOP",
                        help="an earlier binary, for the rows that time a file read against it")
    args = parser.parse_args()

    folder = args.data / str(args.seed)
    folder.mkdir(parents=True, exist_ok=True)
    os.chdir(folder)
    for marker, make in [("ready", make_data), ("regex-ready", make_regex_data), ("match-ready", make_match_data),
                         ("large-ready", lambda seed: make_large_inputs()), ("annotated-ready", make_annotated_text),
                         ("lines-ready", make_lines), ("ids-ready", make_ids),
                         ("typed-ready", make_typed_arrays)]:
        if Path(marker).exists():
            continue
        if not in_child(lambda: make(args.seed)):
            sys.exit("could not make the data")

    rows = [(r.name, lambda r=r: run_race(args.zop, r, args.runs)) for r in races(args.zop) + whole_reads()]
    rows += [(s.name, lambda s=s: run_scale(args.zop, s, args.runs)) for s in SCALES]
    rows += [(f.name, lambda f=f: run_file_read(args.zop, f, args.runs, args.seed, args.previous)) for f in FILE_READS]
    rows += [(r.name, lambda r=r: run_previous(args.zop, r, args.runs, args.seed, args.previous)) for r in PREVIOUS_RUNS]
    rows += [(e.name, lambda e=e: run_exchange(args.zop, e, args.runs)) for e in exchanges()]
    rows += [(f"growth/{g[0]}", lambda g=g: run_growth(args.zop, *g[1:], args.runs)) for g in GROWTH]
    width = max(len(name) for name, _ in rows)
    rows = [row for row in rows if re.search(args.only, row[0])]
    missed = []
    for name, measure in rows:
        try:
            text, met = measure()
        except Failed as failure:
            text, met = str(failure), False
        print(f"{'ok  ' if met else 'MISS'} {name:<{width}} {text}", flush=True)
        if not met:
            missed.append(name)
    print(f"{len(rows) - len(missed)} of {len(rows)} rows meet their targets" + (": missed " + " ".join(missed)) * bool(missed))
    return 1 if missed or not rows else 0


if __name__ == "__main__":
    sys.exit(main())
