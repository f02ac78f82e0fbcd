#!/usr/bin/python3
"""Faults from outside, against the real program: faults.py PATH/TO/zop [--sanitized]

- A kill at any moment of --in-place leaves the file wholly old or wholly new.
- A signal that ends --in-place removes the temporary file, and the program ends as the signal would; one that the caller
  ignores changes nothing.
- A full device or a file-size limit fails the run and leaves the file as it was, with no temporary file.
- A folder that cannot be written leaves its file as it was, names it, and stops no other file.
- Running out of memory ends with a message and a failing status, after the whole outputs made before it and
  nothing of the one that it cuts short, wherever it happens; --in-place then leaves that file as it was and goes on
  with the next.
Each check prints one line; the last line counts them. A sanitized build reserves more address space than any limit
that would show the last, so --sanitized skips it.
"""
import base64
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


def signal_during_rewrite(folder):
    target = folder / "signalled.json"
    old = b'{"a":1}\n'

    def start(**options):
        """Starts a rewrite that its messages hold back, as they fill a pipe that is never read, and gives it once its
        temporary file is there."""
        target.write_bytes(old)
        process = subprocess.Popen([ZOP, "--in-place", "-c", "(range(100000) | debug | empty), .a += 1", target],
                                   stderr=subprocess.PIPE, **options)
        deadline = time.monotonic() + 30
        while not leftovers() and time.monotonic() < deadline:
            time.sleep(0.01)
        return process

    def leftovers():
        return sorted(name for name in os.listdir(folder) if name.startswith(".signalled.json.zop-"))

    for signal_ in [signal.SIGINT, signal.SIGTERM, signal.SIGHUP, signal.SIGPIPE]:
        process = start()
        made = leftovers()
        if signal_ == signal.SIGPIPE:
            process.stderr.close()  # the next message meets a pipe that nobody reads
        else:
            process.send_signal(signal_)
        process.wait()
        process.stderr.close()
        check(f"{signal_.name} ends --in-place as the signal would",
              process.returncode == -signal_ and made and target.read_bytes() == old, f"status {process.returncode}")
        check(f"{signal_.name} leaves no temporary file", not leftovers(), " ".join(leftovers()))

    process = start(preexec_fn=lambda: signal.signal(signal.SIGHUP, signal.SIG_IGN))
    process.send_signal(signal.SIGHUP)
    process.communicate()
    check("an ignored SIGHUP lets --in-place finish", process.returncode == 0 and target.read_bytes() == b'{"a":2}\n',
          f"status {process.returncode}")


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


MEMORY_LIMIT_KB = 500_000
OUT_OF_MEMORY = b"zop: error: out of memory\n"


def with_memory_limit(*arguments, limit=MEMORY_LIMIT_KB):
    return subprocess.run(["bash", "-c", f"ulimit -v {limit}; exec \"$0\" \"$@\"", ZOP, *arguments],
                          capture_output=True)


def lock_folder(locked):
    """Makes a folder that no new file can be made in, with a.json in it; tells whether that worked."""
    # Permissions do not stop root, but a file system that is mounted read-only does.
    if os.geteuid() != 0:
        (locked / "a.json").write_bytes(b"1\n")
        locked.chmod(0o555)
        return True
    if subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs", locked], stderr=subprocess.DEVNULL).returncode:
        return False
    (locked / "a.json").write_bytes(b"1\n")
    subprocess.run(["mount", "-o", "remount,ro", locked], check=True)
    return True


def read_only_folder(folder):
    locked = folder / "locked"
    locked.mkdir()
    (folder / "b.json").write_bytes(b"1\n")
    if not lock_folder(locked):
        print("skip a read-only folder: mounting a small file system failed")
        return
    try:
        result = subprocess.run([ZOP, "--in-place", ". + 1", locked / "a.json", folder / "b.json"], capture_output=True)
        check("a read-only folder fails for its file", result.returncode == 2, f"status {result.returncode}")
        lines = result.stderr.decode().splitlines()
        check("a read-only folder names the file that is left unchanged",
              len(lines) == 2 and lines[0].startswith(f"zop: error: cannot write {locked}/.a.json.zop-")
              and lines[1] == f"zop: {locked / 'a.json'} left unchanged", result.stderr.decode())
        check("a read-only folder keeps its file", (locked / "a.json").read_bytes() == b"1\n")
        check("a read-only folder stops no other file", (folder / "b.json").read_bytes() == b"2\n")
    finally:
        if os.geteuid() != 0:
            locked.chmod(0o755)
        else:
            subprocess.run(["umount", locked])


def out_of_memory(folder):
    cases = [("[range(1e9)] | length", b""), ('reduce range(1e9) as $i (""; . + "abcdefgh") | length', b""),
             ("1, 2, ([range(1e9)] | length), 3", b"1\n2\n")]
    # Memory that runs out for a result within the language's limits is not an error of the filter: it ends the run.
    cases += [('1, ("x" * 1e9 | length), 2', b"1\n")]
    for filter_, output in cases:
        result = with_memory_limit("-n", filter_)
        check(f"out of memory in {filter_!r} fails with a message",
              result.returncode == 5 and result.stderr == OUT_OF_MEMORY,
              f"status {result.returncode}, {result.stderr[:200]!r}")
        check(f"out of memory in {filter_!r} keeps the outputs before it", result.stdout == output, result.stdout[:200])

    # A list that cannot be grown to the index that is set is the filter's error, which ends only this input's run.
    result = with_memory_limit("-n", "1, (null | .[400000000] = 1 | length), 2")
    check("a list that cannot grow is an error of the filter",
          (result.returncode, result.stdout, result.stderr) == (5, b"1\n", b"zop: error (at <unknown>): Out of memory\n"),
          f"status {result.returncode}, {result.stdout[:200]!r}, {result.stderr[:200]!r}")

    folder = folder / "memory"
    folder.mkdir()
    # 20 million numbers take some 40 MB of text and 16 bytes each once read.
    big = b"[" + b"0," * 20_000_000 + b"0]\n"
    (folder / "big.json").write_bytes(big)
    (folder / "a.json").write_bytes(b"1\n")
    result = with_memory_limit(".", folder / "a.json", folder / "big.json")
    check("out of memory while reading keeps the outputs before it",
          (result.returncode, result.stdout, result.stderr) == (5, b"1\n", OUT_OF_MEMORY),
          f"status {result.returncode}, {result.stdout[:200]!r}, {result.stderr[:200]!r}")

    # An array that the bytes of its payload may well stand for, but that is larger than the limit.
    (folder / "zeros.json").write_bytes(b'{"_ArrayType_":"int32","_ArraySize_":[150000000],"_ArrayZipType_":"zstd",'
                                        b'"_ArrayZipSize_":[1,150000000],"_ArrayZipData_":"'
                                        + base64.b64encode(zstd_zeros(600_000_000)) + b'"}\n')
    result = with_memory_limit("--jdata", "length", folder / "a.json", folder / "zeros.json")
    check("out of memory while decoding an array is not a fault of the input",
          (result.returncode, result.stdout, result.stderr) == (5, b"1\n", OUT_OF_MEMORY),
          f"status {result.returncode}, {result.stdout[:200]!r}, {result.stderr[:200]!r}")
    os.remove(folder / "zeros.json")

    (folder / "c.json").write_bytes(b"3\n")
    result = with_memory_limit("--in-place", ". + 1", folder / "a.json", folder / "big.json", folder / "c.json")
    contents = [(folder / name).read_bytes() for name in ["a.json", "big.json", "c.json"]]
    check("out of memory in --in-place leaves that file unchanged and goes on",
          (result.returncode, result.stderr, contents) ==
          (5, OUT_OF_MEMORY + f"zop: {folder / 'big.json'} left unchanged\n".encode(), [b"2\n", big, b"4\n"]),
          f"status {result.returncode}, {result.stderr[:200]!r}, {[content[:20] for content in contents]}")
    leftovers = sorted(os.listdir(folder))
    check("out of memory in --in-place leaves no temporary file", leftovers == ["a.json", "big.json", "c.json"],
          " ".join(leftovers))


def zstd_zeros(size):
    """A zstd frame of `size` zero bytes, in blocks that each repeat one byte."""
    block = 128 * 1024
    frame = bytearray(b"\x28\xb5\x2f\xfd\xe0" + size.to_bytes(8, "little"))
    for start in range(0, size, block):
        length = min(block, size - start)
        frame += (length << 3 | 1 << 1 | (start + length == size)).to_bytes(3, "little") + b"\0"
    return bytes(frame)


def lowest_limit(arguments, low, high, step):
    """The lowest limit, to `step` KB, under which zop runs `arguments` to success, between `low` and `high` KB."""
    while high - low > step:
        middle = (low + high) // 2
        low, high = (low, middle) if with_memory_limit(*arguments, limit=middle).returncode == 0 else (middle, high)
    return high


def out_of_memory_while_printing():
    # The value goes out in pieces, and sorting the keys of its object takes some 8 MB after the first pieces. Just short
    # of what the whole run takes, memory runs out while it is printed.
    arguments = ["-n", "-c", "-S", '1, [[range(300000)], (reduce range(1000000) as $i ({}; .["\\($i)"] = 1))]']
    whole = subprocess.run([ZOP, *arguments], capture_output=True, check=True).stdout
    enough = lowest_limit(arguments, 40_000, 1_000_000, 1024)
    for short in [1024, 3072, 6144]:
        result = with_memory_limit(*arguments, limit=enough - short)
        check(f"out of memory {short} KB short of printing a value leaves no part of it",
              (result.returncode, result.stdout, result.stderr) in [(5, b"1\n", OUT_OF_MEMORY), (0, whole, b"")],
              f"status {result.returncode}, {len(result.stdout)} bytes, {result.stderr[:200]!r}")


def out_of_memory_at_start():
    # Too little for the heap's first block.
    for limit in [16_000, 24_000]:
        result = with_memory_limit("-n", "1", limit=limit)
        check(f"out of memory at the start, under {limit} KB, fails with a message",
              (result.returncode, result.stdout, result.stderr) in [(5, b"", OUT_OF_MEMORY), (0, b"1\n", b"")],
              f"status {result.returncode}, {result.stdout[:200]!r}, {result.stderr[:200]!r}")


with tempfile.TemporaryDirectory() as folder:
    kill_at_any_moment(Path(folder))
    signal_during_rewrite(Path(folder))
    full_device(Path(folder))
    file_size_limit(Path(folder))
    read_only_folder(Path(folder))
    if "--sanitized" not in sys.argv:
        out_of_memory(Path(folder))
        out_of_memory_while_printing()
        out_of_memory_at_start()
print(f"{passed} passed, {len(failures)} failed")
sys.exit(1 if failures else 0)
