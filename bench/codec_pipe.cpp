// Runs one registry method over standard input, for comparing with other programs on the same data:
//     codec-pipe c METHOD [LEVEL [THREADS]] <plain >packed
//     codec-pipe d METHOD [EXPECTED SIZE] <packed >plain
// The time that the codec took goes to standard error, without that of reading and writing.

#include <fmt/core.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string_view>

#include "platform/files.h"
#include "vemk-codecs/registry.h"

namespace {

int usage() {
  fmt::print(stderr, "usage: codec-pipe c METHOD [LEVEL [THREADS]] | d METHOD [EXPECTED SIZE]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace zop;
  if (argc < 3) return usage();
  const std::string_view direction = argv[1];
  const std::string_view method = argv[2];
  const auto number = [&](int index) { return argc > index ? std::strtoull(argv[index], nullptr, 10) : 0; };
  const IoResult<ByteBuffer> input = read_to_end(STDIN_FILENO);
  if (!input) return 1;

  const auto start = std::chrono::steady_clock::now();
  CodecResult<ByteBuffer> output;
  if (direction == "c") {
    output =
        compress(method, input->bytes(), static_cast<int>(number(3)), {.threads = static_cast<uint32_t>(number(4))});
  } else if (direction == "d") {
    output = decompress(method, input->bytes(), {.expected_size = number(3)});
  } else {
    return usage();
  }
  const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
  if (!output) {
    fmt::print(stderr, "codec-pipe: {}\n", output.error().message);
    return 1;
  }
  fmt::print(stderr, "{:.1f} ms\n", took.count());
  return write_all(STDOUT_FILENO, output->bytes()) ? 0 : 1;
}
