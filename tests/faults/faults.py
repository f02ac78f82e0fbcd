#!/usr/bin/python3
"""Faults from outside, against the real program: faults.py PATH/TO/zop [--sanitized]

- A kill at any moment of --in-place leaves the file wholly old or wholly new.
- A full device or a file-size limit fails the run and leaves the file as it was, with no temporary file.
- Running out of memory ends with a message and a failing status.
Each check prints one line; the last line counts them. A sanitized build reserves more address space than any limit
that would show the last, so --sanitized skips it.
"""
import os
import random
import signal
import subprocess
import sys
import tempfile
import time
from pathlib import Path

ZOP = sys.argv[1]
failures = []


passed = 0


def check(name, ok, detail=""):
    global passed
    passed += ok
    print(f"{'ok  ' if ok else 'FAIL'} {name}" + (f": {detail}" if detail and not ok else ""), flush=True)
    if not ok:
        failures.append(name)


def kill_at_any_moment(folder):
    old = ("[" + ",".join(f'{{"id":{i},"text":"{"x" * (i % 50)}"}}' for i in range(60_000)) + "]\n").encode()
    filter_ = ".[] |= (.id += 1)"
    expected = folder / "expected.json"
    expected.write_bytes(old)
    started = time.monotonic()
    subprocess.run([ZOP, "--in-place", filter_, expected], check=True)
    duration = time.monotonic() - started
    new = expected.read_bytes()
    target = folder / "data.json"
    rng = random.Random(7)
    for attempt in range(25):
        target.write_bytes(old)
        process = subprocess.Popen([ZOP, "--in-place", filter_, target], stderr=subprocess.DEVNULL)
        time.sleep(rng.uniform(0, duration * 1.2))
        process.send_signal(signal.SIGKILL)
        process.wait()
        content = target.read_bytes()
        if content not in (old, new):
            check("a kill leaves the file old or new", False, f"attempt {attempt} left {len(content)} bytes")
            return
    check("a kill leaves the file old or new", True)


def full_device(folder):
    mount = folder / "small"
    mount.mkdir()
    if os.geteuid() != 0 or subprocess.run(["mount", "-t", "tmpfs", "-o", "size=256k", "tmpfs", mount],
                                           stderr=subprocess.DEVNULL).returncode:
        print("skip a full device: mounting a small file system needs root")
        return
    try:
        data = mount / "data.json"
        old = b"[" + b",".join(b"%d" % i for i in range(20_000)) + b"]\n"
        data.write_bytes(old)
        result = subprocess.run([ZOP, "--in-place", "[.[], .[], .[]]", data], capture_output=True)
        check("a full device fails the run", result.returncode == 5, f"status {result.returncode}")
        check("a full device leaves the file unchanged", data.read_bytes() == old)
        check("a full device leaves no temporary file", sorted(os.listdir(mount)) == ["data.json"],
              " ".join(os.listdir(mount)))
        check("a full device is reported", b"left unchanged" in result.stderr, result.stderr.decode())
    finally:
        subprocess.run(["umount", mount])


def file_size_limit(folder):
    data = folder / "limited.json"
    old = b"[" + b",".join(b"%d" % i for i in range(20_000)) + b"]\n"
    data.write_bytes(old)
    # bash counts the limit in blocks of 1024 bytes; the file has 109 KB and the output would be three times that.
    limit = "ulimit -f 200; exec \"$0\" \"$@\""
    result = subprocess.run(["bash", "-c", limit, ZOP, "--in-place", "[.[], .[], .[]]", data], capture_output=True)
    check("a file-size limit fails the run", result.returncode == 5, f"status {result.returncode}")
    check("a file-size limit leaves the file unchanged", data.read_bytes() == old)
    leftovers = sorted(name for name in os.listdir(folder) if "limited" in name)
    check("a file-size limit leaves no temporary file", leftovers == ["limited.json"], " ".join(leftovers))
    check("a file-size limit is reported", b"left unchanged" in result.stderr, result.stderr.decode())


def out_of_memory():
    limit = "ulimit -v 500000; exec \"$0\" \"$@\""
    for filter_ in ["[range(1e9)] | length", 'reduce range(1e9) as $i (""; . + "abcdefgh") | length']:
        result = subprocess.run(["bash", "-c", limit, ZOP, "-n", filter_], capture_output=True)
        check(f"out of memory in {filter_!r} fails with a message",
              result.returncode == 5 and result.stderr.startswith(b"zop: error:"),
              f"status {result.returncode}, {result.stderr[:200]!r}")


with tempfile.TemporaryDirectory() as folder:
    kill_at_any_moment(Path(folder))
    full_device(Path(folder))
    file_size_limit(Path(folder))
    if "--sanitized" not in sys.argv:
        out_of_memory()
print(f"{passed} passed, {len(failures)} failed")
sys.exit(1 if failures else 0)
