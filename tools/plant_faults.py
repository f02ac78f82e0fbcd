#!/usr/bin/python3
"""Plants faults in the reader one at a time and tells whether the tests catch each: plant_faults.py [REGEX]

Each fault of the catalogue below replaces a text in one line of a source of the reader, in src/zop or in the platform
layer under it. The line is found by what it holds, not by its number, so that the catalogue outlives edits around it; a
fault whose line is gone is reported as not found, to be written again for the code as it is now. With the fault in
place, the program and its tests are built in build/faults, without link-time optimisation so that a rebuild takes
seconds, and the suite of the reader is run: the program's own tests, those of the fault's folder of src, and the tables
of command lines that read inputs. A fault is caught if any of them fails.

A fault marked `changes_nothing` says why no output, message or byte can show it: such a fault is run all the same,
and reported as caught if the tests do tell it apart after all. The sources are restored after each fault, and if the
script is stopped. The status is 1 if any other fault went uncaught, or could not be planted or built.
"""
import os
import re
import signal
import subprocess
import sys
import time
from dataclasses import dataclass
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
BUILD = ROOT / "build" / "faults"
JOBS = os.environ.get("ZOP_JOBS", str(os.cpu_count() or 1))
TABLES = ["input.txt", "in_place.txt", "formats.txt"]
# A suite that has not failed by then is taken to hang on the fault, which counts as caught. A test program, which
# takes seconds, is given less.
SUITE_SECONDS = 600
PROGRAM_SECONDS = 120


@dataclass
class Fault:
    name: str
    file: str  # in src
    find: str  # the text to replace, which exactly one line holds (after `after`, if it is given)
    replace: str
    after: str = ""  # the fault's line is the first that holds `find` after the first line that holds this
    changes_nothing: str = ""  # why the fault cannot show, if it cannot


CATALOGUE = [
    # Values that are still arriving.
    Fault("a JSON number whose digits are still arriving is taken as complete", "zop/splitter.cpp",
          "return scanned_ < text.size();", "return scanned_ <= text.size();", after="if (scanned_ == 0) ++scanned_;"),
    Fault("a number at the end of what a file's reads brought is taken as complete", "zop/input.cpp",
          "item->next < rest.size() || has_closing_byte(rest)", "item->next <= rest.size() || has_closing_byte(rest)"),
    Fault("a number that runs to the end of a file's pages is taken as final", "zop/input.cpp",
          "const bool is_final = !may_go_on && (item || !item.error().is_cut_short());",
          "const bool is_final = item || !item.error().is_cut_short();"),
    Fault("a block whose closing brackets end the value is skipped", "zop/splitter.cpp",
          "if (depth_ <= static_cast<size_t>(closes)) return false;",
          "if (depth_ < static_cast<size_t>(closes)) return false;"),
    Fault("a backslash in a string does not escape the byte after it", "zop/splitter.cpp",
          "case '\\\\': ++scanned_; break;", "case '\\\\': break;"),
    Fault("a block's strings are taken to open at its first quote", "zop/splitter.cpp",
          "if (in_string_) in_string = ~in_string;", "if (!in_string_) in_string = ~in_string;"),
    Fault("a block of exactly the block's size is scanned byte by byte", "zop/splitter.cpp",
          "if (text.size() - scanned_ >= BLOCK_BYTES && skip_block(text.data() + scanned_)) {",
          "if (text.size() - scanned_ > BLOCK_BYTES && skip_block(text.data() + scanned_)) {",
          changes_nothing="the bytes of such a block are followed one by one instead, with the same result"),
    Fault("a JSON value waits for bytes that likely hold the next one", "zop/input.cpp",
          "if (splitter.is_complete(buffer_.rest())) return json_item(json_reader_.read_at(buffer_.rest(), 0));",
          "if (false) return json_item(json_reader_.read_at(buffer_.rest(), 0));"),
    Fault("a pipe's bytes that end in a number are read before more is asked for", "zop/input.cpp",
          "if (!buffer_.is_open() || !has_closing_byte(rest) || !is_worth_an_attempt) return read_unfinished_json(false);",
          "if (!buffer_.is_open() || !is_worth_an_attempt) return read_unfinished_json(false);"),
    Fault("an error in a pipe's bytes read before more is asked for waits for more", "zop/input.cpp",
          "if (item || !item.error().is_cut_short()) return json_item(std::move(item));",
          "if (item) return json_item(std::move(item));", after="Fallible<JsonItem> OpenedInput::read_json_as_it_arrives() {"),
    Fault("a pipe's bytes are not read before more is asked for when the writer lags", "zop/input.cpp",
          "(writer_lags && rest.size() > expected_value_bytes_);", "false;",
          changes_nothing="the splitter then finds the value complete as soon as the pipe has nothing more to give, "
                          "and the same value is read from the same bytes; only the reads that it waits for are more"),
    Fault("a JSON value is read while the writer keeps sending, however small", "zop/input.cpp",
          "if (!buffer_.can_read_within(WRITER_GAP_MS)) break;", "break;",
          changes_nothing="the reader then looks at the unfinished value once before the splitter takes over: one more "
                          "attempt, which costs time but gives the same value when its last byte is in"),
    Fault("a binary value whose splitter finds it complete is not read until more comes", "zop/input.cpp",
          "while (buffer_.is_open() && !splitter.is_complete(as_bytes(buffer_.rest())) &&",
          "while (buffer_.is_open() && true &&"),
    Fault("a binary value cut short is read again only when the pacer is due", "zop/input.cpp",
          "if (splitter.is_complete(as_bytes(buffer_.rest()))) return std::nullopt;", "return std::nullopt;",
          changes_nothing="the pacer then spaces the attempts by what the last one cost; the value comes as soon as the "
                          "writer pauses, or an attempt later, and only the time of a real clock could show that"),
    Fault("the pacer finds a writer that has caught up due at once", "zop/arrival.cpp",
          "if (caught_up && now - failed_at_ >= last_cost_ * PAUSE_PER_COST) return true;", "if (caught_up) return true;",
          changes_nothing="an attempt comes sooner and costs more: the value and the time that it is given stay"),
    Fault("an attempt waits for fewer bytes than the last one asked for", "zop/arrival.cpp",
          "if (size < minimum() || size < streaming_floor_) return false;", "if (size < streaming_floor_) return false;",
          changes_nothing="a further attempt fails as the last did, and the value is read once its bytes are in"),
    # The binary splitter's lengths and counts.
    Fault("a BJData length is read in the wrong byte order", "zop/binary_splitter.cpp",
          "number = number << 8 | bytes_[offset_ + (big_endian ? i : width - 1 - i)];",
          "number = number << 8 | bytes_[offset_ + (big_endian ? width - 1 - i : i)];"),
    Fault("a short BJData string takes a byte less", "zop/binary_splitter.cpp",
          "return bytes[at] == 'S' && bytes.size() - at > 2 && bytes[at + 1] == 'U' ? 3 + bytes[at + 2] : 0;",
          "return bytes[at] == 'S' && bytes.size() - at > 2 && bytes[at + 1] == 'U' ? 2 + bytes[at + 2] : 0;"),
    Fault("a short key takes a byte more", "zop/binary_splitter.cpp",
          "return bytes[at] == 'U' && bytes.size() - at > 1 ? 2 + bytes[at + 1] : 0;",
          "return bytes[at] == 'U' && bytes.size() - at > 1 ? 3 + bytes[at + 1] : 0;"),
    Fault("the count of a typed list in a record is read in the wrong byte order", "zop/binary_splitter.cpp",
          "for (size_t i = 0; i < width; ++i) count = count << 8 | bytes[at + 1 + (big_endian ? i : width - 1 - i)];",
          "for (size_t i = 0; i < width; ++i) count = count << 8 | bytes[at + 1 + (big_endian ? width - 1 - i : i)];"),
    Fault("the count of a typed list in a record is taken without its marker", "zop/binary_splitter.cpp",
          "return WrittenCount{.value = count, .size = 1 + width};", "return WrittenCount{.value = count, .size = width};"),
    Fault("a negative count of a typed list in a record is taken as a large one", "zop/binary_splitter.cpp",
          "const size_t sign_bit = is_signed_integer_type(*type) ? width * 8 - 1 : 63;",
          "const size_t sign_bit = is_signed_integer_type(*type) ? width * 8 : 63;",
          after="std::optional<WrittenCount> whole_count("),
    Fault("an empty counted BJData container is left open", "zop/binary_splitter.cpp",
          "if (*count == 0) return passed(header.offset());", "if (false) return passed(header.offset());",
          after="const std::optional<uint64_t> count = header.count(big_endian);"),
    Fault("an empty typed BJData object is left open", "zop/binary_splitter.cpp",
          "if (count == 0) return passed(header.offset());", "if (false) return passed(header.offset());"),
    Fault("a typed BJData array takes one element less", "zop/binary_splitter.cpp",
          "return passed(saturating_add(header.offset(), saturating_mul(count, element_width(*type))));",
          "return passed(saturating_add(header.offset(), saturating_mul(count - 1, element_width(*type))));"),
    Fault("a no-op before a value in a container is not skipped", "zop/binary_splitter.cpp",
          "while (next_ < bytes.size() && bytes[next_] == bjdata::NO_OP) ++next_;",
          "while (false) ++next_;"),
    Fault("a MessagePack extension is taken without its type byte", "zop/binary_splitter.cpp",
          "case Extension32: return sized(size_t{1} << (type - Extension8), 1);",
          "case Extension32: return sized(size_t{1} << (type - Extension8), 0);"),
    Fault("a MessagePack fixext takes a byte less", "zop/binary_splitter.cpp",
          "default: return passed(next_ + 2 + (uint64_t{1} << (type - FixExtension1)));",
          "default: return passed(next_ + 1 + (uint64_t{1} << (type - FixExtension1)));"),
    Fault("an empty MessagePack array16 or map16 is left open", "zop/binary_splitter.cpp",
          "if (*count == 0) return passed(header.offset());", "if (false) return passed(header.offset());",
          after="const bool is_map = type >= Map16;"),
    Fault("a MessagePack str32 length is read in two bytes", "zop/binary_splitter.cpp",
          "case String32: return sized(size_t{1} << (type - String8), 0);",
          "case String32: return sized(size_t{1} << (type - String16), 0);"),
    Fault("a MessagePack map key of str8 takes its length from the wrong byte", "zop/binary_splitter.cpp",
          "const std::optional<uint64_t> length = header.number(size_t{1} << (type - String8), true);",
          "const std::optional<uint64_t> length = header.number(size_t{2} << (type - String8), true);"),
    # Pages, cuts and offsets of files.
    Fault("a binary value read from the pages is not checked again for a cut", "zop/input.cpp",
          "if (!pages_held()) continue;", ";", after="decode_binary(std::move(read->value)"),
    Fault("a JSON value read from the pages is not checked again for a cut", "zop/input.cpp",
          "if (!pages_held()) continue;", ";", after="decode_json(std::move(item.value), raw);",
          changes_nothing="zeros are never JSON: a value read from pages cut meanwhile either fails, and that failure is "
                          "checked, or ends where the cut does, as the file cut short gives it through a pipe"),
    Fault("a binary error in zeros of cut pages is taken as it stands", "zop/input.cpp",
          "if (!pages_held()) continue;", ";", after="if (!read) {"),
    Fault("a document read from cut pages is given", "zop/input.cpp",
          "if (!mapped_->was_cut()) return value;", "return value;"),
    Fault("a file cut short while it is read is not noticed at a read", "zop/input_buffer.cpp",
          "if (count && regular_ && (!at_end || read_to_ < file_size_)) ends_here = check_not_cut(read_to_ + *count);",
          "if (count && regular_ && !at_end) ends_here = check_not_cut(read_to_ + *count);"),
    Fault("a file that has grown past what was read is taken as cut, and one cut is not", "zop/input_buffer.cpp",
          "if (!source_->is_regular(&size) || size > taken) return false;",
          "if (!source_->is_regular(&size) || size < taken) return false;"),
    Fault("the size of a file at its opening is kept after its first read", "zop/input_source.cpp",
          "opening_size_.reset();", ";", after="IoResult<size_t> read(MutableBytes out) override {"),
    Fault("a buffer keeps the values that it has given", "zop/input_buffer.cpp",
          "if (position_ > rest().size()) drop_consumed();", "if (false) drop_consumed();",
          after="Fallible<void> InputBuffer::fill(size_t minimum) {"),
    Fault("the bytes read from the pages are read again from the descriptor", "zop/input_buffer.cpp",
          "if (source_) source_->skip(unread);", ";"),
    Fault("a skip moves a descriptor to an offset from the start", "zop/input_source.cpp",
          "lseek(descriptor_, static_cast<off_t>(count), SEEK_CUR);",
          "lseek(descriptor_, static_cast<off_t>(count), SEEK_SET);"),
    Fault("standard input at an offset in a file is mapped from its first byte", "zop/input_source.cpp",
          "return mapped ? std::make_unique<DescriptorPages>(*std::move(mapped), start_) : nullptr;",
          "return mapped ? std::make_unique<DescriptorPages>(*std::move(mapped), 0) : nullptr;"),
    Fault("standard input is taken to begin at the start of its file", "zop/input_source.cpp",
          "if (!file_) start_ = static_cast<uint64_t>(std::max<off_t>(0, lseek(descriptor_, 0, SEEK_CUR)));",
          "if (!file_) start_ = 0;"),
    Fault("standard input is taken to stand at the start of its file until it is read", "zop/input_source.cpp",
          "if (opening_size_) return start_;", "if (opening_size_) return 0;"),
    Fault("a descriptor that cannot be read yet is taken as ready", "zop/input_source.cpp",
          "return poll(&descriptor, 1, timeout_ms) != 0;", "return true;"),
    Fault("a pipe is not given room for a writer that keeps ahead", "zop/input_source.cpp",
          "fcntl(descriptor_, F_SETPIPE_SZ, static_cast<int>(PIPE_BYTES));", ";", changes_nothing="the pipe holds less, so the writer waits more often: the bytes and values are the same"),
    Fault("the first value of a large file is not read from the pages", "zop/input.cpp",
          "if (expected_value_bytes_ == 0) return rest + buffer_.unread_file_bytes() > WHOLE_READ_BYTES;",
          "if (expected_value_bytes_ == 0) return false;"),
    Fault("a lazy document is read from the descriptor whole", "zop/input.cpp",
          "if ((mapped_ = buffer_.map_file(LARGE_BUFFER_BYTES))) {", "if (false) {"),
    Fault("a document of a table is read whole for one member", "zop/input.cpp",
          "if (lazy_path.empty()) {", "if (true) {", after="NextValue OpenedInput::read_document("),
    Fault("a large slurped text is not appended from its pages", "zop/feed.cpp",
          "std::unique_ptr<InputPages> mapped = input.map_file(LARGE_BUFFER_BYTES)",
          "std::unique_ptr<InputPages> mapped = nullptr",
          changes_nothing="the text is then read into memory rather than taken from the pages: the same bytes, which "
                          "only memory and time tell apart"),
    Fault("a slurped text keeps what it took from cut pages", "zop/feed.cpp",
          "if (!mapped->was_cut()) {", "if (true) {"),
    # Formats, marks and blanks.
    Fault("a MessagePack byte that is BJData's no-op is dropped as padding", "zop/input.cpp",
          'const std::string_view padding = format_ == DataFormat::Msgpack ? "" : "N";',
          'const std::string_view padding = "N";'),
    Fault("the byte-order mark of a named JSON file is kept", "zop/input.cpp",
          "if (format_ == DataFormat::Json && !options.raw_lines && !is_guessed) skip_byte_order_mark();", ";"),
    Fault("the byte-order mark of raw lines is dropped", "zop/input.cpp",
          "if (format_ == DataFormat::Json && !options.raw_lines && !is_guessed) skip_byte_order_mark();",
          "if (format_ == DataFormat::Json && !is_guessed) skip_byte_order_mark();"),
    Fault("a byte-order mark before a guessed format is kept", "zop/input.cpp",
          "const size_t mark_length = byte_order_mark_length(buffer_.rest());", "const size_t mark_length = 0;"),
    Fault("the blanks before a binary value are not given back", "zop/input.cpp",
          "} else if (buffer_.offset() > 0) {", "} else if (false) {"),
    Fault("the first bytes of a compression tool are not waited for", "zop/input.cpp",
          "while (buffer_.is_open() && may_become_compressed_header(buffer_.rest())) read_more_first_bytes();", ";",
          changes_nothing="the guess of the format has waited for the bytes that tell it, which are as many as those "
                          "of every compression tool's header"),
    Fault("a lone first byte of zlib is not waited for", "zop/first_bytes.cpp",
          'return first_bytes.empty() || first_bytes == "\\x78" ||', "return first_bytes.empty() ||"),
    Fault("an xz header is not told", "zop/first_bytes.cpp", '"7zXZ\\0",', '"7zXY\\0",'),
    Fault("a failure at the start of a named file is not put down to its compression", "zop/input.cpp",
          "value = std::unexpected(*message);", ";"),
    Fault("leading blank lines are not counted", "zop/first_bytes.cpp",
          "newlines_ += static_cast<uint64_t>(std::ranges::count(blanks, '\\n'));", ";"),
    Fault("leading blanks of exactly as many runs as are kept are read as JSON", "zop/first_bytes.cpp",
          "if (runs > MAX_RUNS) return false;", "if (runs >= MAX_RUNS) return false;"),
    Fault("the line feeds of the leading blanks kept before a JSON value are not counted", "zop/input.cpp",
          "newlines_consumed_ += blanks.newlines();", ";"),
    # Messages and lines.
    Fault("a JSON error counts its byte from the value", "zop/input.cpp",
          "DataError(error.kind(), error.message(), buffer_.offset() + error.position().value_or(0)).text());",
          "DataError(error.kind(), error.message(), error.position().value_or(0)).text());"),
    Fault("a binary error does not count the no-ops before its value", "zop/input.cpp",
          "DataError(error.kind(), error.message(), *error.position() + padding_before_value_).text());",
          "DataError(error.kind(), error.message(), *error.position()).text());"),
    Fault("the line of a value does not count the line feeds inside it", "zop/input.cpp",
          "newlines_before_value_end_ = newlines_consumed_ + item.newlines_before_end;",
          "newlines_before_value_end_ = newlines_consumed_;"),
    Fault("the line feeds between values are not counted", "zop/input.cpp",
          "newlines_consumed_ += byte == '\\n';", ";"),
    Fault("a line counts before its line feed is there", "zop/input.cpp",
          "return newlines_before_value_end_ + (newlines_consumed_ > newlines_before_value_end_ || newline_follows());",
          "return newlines_before_value_end_ + 1;"),
    Fault("a raw line's line feed is not counted", "zop/input.cpp",
          "newlines_consumed_ += has_newline;", ";", after="NextValue OpenedInput::next_line()"),
    Fault("the search for a line feed skips what it found", "zop/input_buffer.cpp",
          "newline_search_ = offset() + std::min(found, rest().size());", "newline_search_ = offset() + rest().size();"),
    Fault("bytes given back are counted at the wrong offset", "zop/input_buffer.cpp",
          "dropped_ = offset() - bytes.size();", "dropped_ = offset();"),
    Fault("the line of the last value is asked of the input that is open", "zop/run.cpp",
          "context_.input_line = [this] { return feed_.line_number_of_last_item(); };",
          "context_.input_line = [this] { return feed_.line_number(); };"),
    Fault("a slurp's line is that of its start", "zop/run.cpp",
          "context_.input_line = [line = feed_.line_number()] { return line; };",
          "context_.input_line = [] { return uint64_t{0}; };"),
    Fault("an input that cannot be parsed ends with status 5", "zop/run.cpp",
          "outcome_.status = STATUS_USAGE;", "outcome_.status = STATUS_RUNTIME_ERROR;",
          after="void report_bad_input("),
    Fault("an error of the filter waits for no line feed", "zop/feed.cpp",
          "if (input_ && waiting_reports_.size() < MAX_WAITING_REPORTS) {", "if (false) {"),
    Fault("a message that waits for a line feed is not given before a read or wait of a pipe", "zop/feed.cpp",
          "input_->call_before_waiting([this] { give_arrived_locations(); });", ";"),
    Fault("a message that waits for a line feed is not given before a read of a pipe", "zop/input_buffer.cpp",
          "if (!regular_ && before_waiting_) before_waiting_();", "if (false) before_waiting_();"),
    Fault("a message that waits for a line feed is not given before a wait for a pipe", "zop/input_buffer.cpp",
          "if (timeout_ms > 0 && open_ && !regular_ && before_waiting_) before_waiting_();",
          "if (false) before_waiting_();",
          changes_nothing="such a wait lasts no more than the gap that tells a writer has paused, or one pause of the "
                          "pacer, after which the reader attempts the value and then reads, and the read gives the "
                          "message first: it comes one wait later, which only a clock could tell"),
    Fault("a message before a read takes the line feed of its line as there when it is still to come", "zop/input.cpp",
          "is_binary_format(format_) || newlines_consumed_ > mark || buffer_.has_newline() || !buffer_.is_open();",
          "is_binary_format(format_) || newlines_consumed_ >= mark || buffer_.has_newline() || !buffer_.is_open();"),
    Fault("a message before a read does not see a line feed that has come", "zop/input.cpp",
          "is_binary_format(format_) || newlines_consumed_ > mark || buffer_.has_newline() || !buffer_.is_open();",
          "is_binary_format(format_) || newlines_consumed_ > mark || !buffer_.is_open();"),
    Fault("a slurped raw text skips a file", "zop/feed.cpp",
          "if (std::optional<InputBuffer> buffer = open_next_input()) TRY(append_all(*buffer, text));",
          "if (std::optional<InputBuffer> buffer = open_next_input()) {}"),
    Fault("an in-place rewrite keeps a file replaced meanwhile", "zop/in_place.cpp",
          "if (now && read && now->is_unchanged_since(*read)) return {};", "if (now && read) return {};"),
    Fault("an in-place rewrite takes a file of its size to be unchanged whatever its times", "zop/in_place.cpp",
          "return is_same_file(other) && size == other.size && same_time(modified, other.modified) &&",
          "return is_same_file(other) && size == other.size;"),
    Fault("an in-place rewrite compares the change time of a file to itself", "zop/in_place.cpp",
          "same_time(changed, other.changed);", "same_time(changed, changed);"),
    Fault("an in-place rewrite compares the modification time of a file to itself", "zop/in_place.cpp",
          "same_time(modified, other.modified)", "same_time(modified, modified)",
          changes_nothing="a write, and a setting of the modification time, move the change time too, to the clock's "
                          "now, which no program can set back: the change time tells each change that this would"),
    # Descriptors that their owner left non-blocking.
    Fault("a call that would block fails once its descriptor is ready", "platform/files.cpp",
          "if ((errno != EAGAIN && errno != EWOULDBLOCK) || !wait_until_ready(descriptor, events)) return last_io_error();",
          "if ((errno != EAGAIN && errno != EWOULDBLOCK) || wait_until_ready(descriptor, events)) return last_io_error();"),
    Fault("a read that would block waits until its descriptor could be written", "platform/files.cpp",
          "return retry_until_done(descriptor, POLLIN,", "return retry_until_done(descriptor, POLLOUT,"),
    Fault("a write that would block waits until its descriptor could be read", "platform/files.cpp",
          "TRY(retry_until_done(descriptor, POLLOUT,", "TRY(retry_until_done(descriptor, POLLIN,"),
]


def locate(text: str, fault: Fault) -> int | None:
    """The index of the fault's line, or None if no line, or more than one, holds its text where it is looked for."""
    lines = text.split("\n")
    start = 0
    if fault.after:
        anchors = [i for i, line in enumerate(lines) if fault.after in line]
        if not anchors:
            return None
        start = anchors[0] + 1
        found = [i for i in range(start, len(lines)) if fault.find in lines[i]][:1]
    else:
        found = [i for i, line in enumerate(lines) if fault.find in line]
    return found[0] if len(found) == 1 else None


def run(command: list[str], timeout: int = SUITE_SECONDS) -> bool:
    try:
        return subprocess.run(command, cwd=ROOT, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                              timeout=timeout).returncode == 0
    except subprocess.TimeoutExpired:
        return False


def test_programs(folders: set[str]) -> list[str]:
    return [f"{folder}-tests" for folder in sorted(folders | {"zop"})]


def build(folders: set[str]) -> bool:
    if not (BUILD / "build.ninja").exists():
        subprocess.run(["cmake", "-S", str(ROOT), "-B", str(BUILD), "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release",
                        "-DCMAKE_INTERPROCEDURAL_OPTIMIZATION=OFF"], check=True, stdout=subprocess.DEVNULL)
    return run(["ninja", "-C", str(BUILD), "-j", JOBS, "zop", *test_programs(folders)], timeout=3600)


def suite_passes(folders: set[str]) -> bool:
    """Whether every test of the suite passes; it stops at the first that fails."""
    for program in test_programs(folders):
        if not run([str(BUILD / program), "--gtest_fail_fast"], timeout=PROGRAM_SECONDS):
            return False
    zop = str(BUILD / "zop")
    tables = [subprocess.Popen([sys.executable, "tests/cli/run.py", zop, f"tests/cli/{table}"], cwd=ROOT,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL) for table in TABLES]
    passed = True
    for table in tables:
        try:
            passed &= table.wait(timeout=SUITE_SECONDS) == 0
        except subprocess.TimeoutExpired:
            table.kill()
            passed = False
    return passed


def main() -> int:
    pattern = re.compile(sys.argv[1] if len(sys.argv) > 1 else "")
    faults = [fault for fault in CATALOGUE if pattern.search(fault.name)]
    planted: dict[Path, str] = {}

    def restore(*_):
        for path, text in planted.items():
            path.write_text(text)
        planted.clear()

    def stop(*_):
        restore()
        sys.exit(130)

    signal.signal(signal.SIGINT, stop)
    signal.signal(signal.SIGTERM, stop)
    print(f"plant_faults: building {BUILD.relative_to(ROOT)} and running the suite without a fault", flush=True)
    folders = {fault.file.split("/")[0] for fault in faults}
    if not build(folders) or not suite_passes(folders):
        print("plant_faults: the suite must pass before faults are planted")
        return 1
    tally = {"caught": 0, "changes nothing": 0, "not caught": 0, "not found": 0, "does not build": 0}
    for number, fault in enumerate(faults, 1):
        path = ROOT / "src" / fault.file
        folder = {fault.file.split("/")[0]}
        original = path.read_text()
        line = locate(original, fault)
        started = time.monotonic()
        if line is None:
            verdict = "not found"
        else:
            lines = original.split("\n")
            lines[line] = lines[line].replace(fault.find, fault.replace, 1)
            planted[path] = original
            path.write_text("\n".join(lines))
            try:
                if not build(folder):
                    verdict = "does not build"
                elif not suite_passes(folder):
                    verdict = "caught"
                else:
                    verdict = "changes nothing" if fault.changes_nothing else "not caught"
            finally:
                restore()
        tally[verdict] += 1
        seconds = time.monotonic() - started
        print(f"{number:3}. {verdict:15} {fault.file}: {fault.name} ({seconds:.0f} s)", flush=True)
        if verdict == "changes nothing":
            print(f"     {fault.changes_nothing}")
    build(folders)  # leaves the build as the sources are
    print("plant_faults: " + ", ".join(f"{count} {verdict}" for verdict, count in tally.items()))
    return 0 if tally["caught"] + tally["changes nothing"] == len(faults) else 1


if __name__ == "__main__":
    sys.exit(main())
