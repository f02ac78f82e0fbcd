// Every codec in both directions. Speeds are in bytes of plain data for each second of wall time.

#include <benchmark/benchmark.h>

#include <string>

#include "support/codec_samples.h"
#include "vemk-codecs/base64.h"
#include "vemk-codecs/checksums.h"
#include "vemk-codecs/deflate/streams.h"
#include "vemk-codecs/labelac/labelac.h"
#include "vemk-codecs/lz4/lz4.h"
#include "vemk-codecs/shuffle.h"
#include "vemk-codecs/xz/xz.h"
#include "vemk-codecs/zstd/zstd.h"

namespace zop {
namespace {

using Output = CodecResult<ByteBuffer>;

// The labelac and slabelac rows pass this number to their encoders, and labels() makes its data
// from it, so the two keep matching.
constexpr size_t LABEL_SIDE = 200;

ByteBuffer scan() { return scan_bytes(16 * MIB); }
ByteBuffer small_scan() { return scan_bytes(2 * MIB); }
ByteBuffer text() { return text_bytes(16 * MIB); }
ByteBuffer small_text() { return text_bytes(2 * MIB); }
ByteBuffer labels() { return label_bytes(LABEL_SIDE); }

template <int LEVEL>
Output gzip(Bytes data) {
  return gzip_compress(data, {.level = LEVEL});
}

// Fixes the trailing arguments at compile time, because Codec holds plain function pointers and a
// lambda with captures does not convert to one. with<lz4hc_compress, 8> is a function that calls
// lz4hc_compress(data, 8).
template <auto COMPRESS, auto... ARGUMENTS>
Output with(Bytes data) {
  return COMPRESS(data, ARGUMENTS...);
}

template <auto REGROUP>
Output regroup(Bytes data, size_t element_size) {
  ByteBuffer output;
  output.resize(data.size());
  // REGROUP writes into the output, so that has its full length by now. The count rounds down: 16
  // MiB in elements of 4 bytes make 4,194,304 with no bytes left over.
  REGROUP(data, output, data.size() / element_size, element_size);
  return output;
}

struct Codec {
  const char* name;
  ByteBuffer (*make_data)();
  Output (*write)(Bytes data);
  // size is the length of the plain data; the base64 and shuffle rows ignore it.
  Output (*read)(Bytes packed, size_t size);
};

constexpr Codec CODECS[] = {
    {"gzip-1/scan", scan, gzip<1>, gzip_decompress},
    {"gzip-6/scan", scan, gzip<6>, gzip_decompress},
    {"gzip-6/text", text, gzip<6>, gzip_decompress},
    {"zlib-6/scan", scan, [](Bytes data) -> Output { return zlib_compress(data); }, zlib_decompress},
    {"lz4/scan", scan, lz4_compress, lz4_decompress},
    {"lz4/text", text, lz4_compress, lz4_decompress},
    {"lz4hc-2/scan", scan, with<lz4hc_compress, 2>, lz4_decompress},
    {"lz4hc-8/scan", small_scan, with<lz4hc_compress, 8>, lz4_decompress},
    {"lz4hc-12/scan", small_scan, with<lz4hc_compress, 12>, lz4_decompress},
    {"zstd-3/scan", scan, with<zstd_compress, 3>, zstd_decompress},
    {"zstd-3/text", text, with<zstd_compress, 3>, zstd_decompress},
    {"xz-6/scan", small_scan, with<xz_compress, 6>, xz_decompress},
    {"xz-6/text", small_text, with<xz_compress, 6>, xz_decompress},
    {"lzma-1/scan", small_scan, with<lzma_compress, 1>, lzma_decompress},
    {"lzip-9/text", small_text, with<lzip_compress, 9>, lzip_decompress},
    {"labelac/labels", labels, with<labelac_encode, 1, LABEL_SIDE, LABEL_SIDE>, labelac_decode},
    {"slabelac/labels", labels, with<slabelac_encode, 1, LABEL_SIDE, LABEL_SIDE>, slabelac_decode},
    {"base64/scan", scan, with<base64_encode, 1>, [](Bytes packed, size_t) { return base64_decode(packed); }},
    {"shuffle-4/scan", scan, with<regroup<shuffle>, 4>,
     [](Bytes packed, size_t) { return regroup<unshuffle>(packed, 4); }},
};

void measure(benchmark::State& state, size_t size, const auto& work) {
  while (state.KeepRunning()) benchmark::DoNotOptimize(work());
  // The plain size counts for reading too, so ten rounds over 2 MiB are 20 MiB in either
  // direction, however small the packed form.
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(size));
}

void measure_writing(benchmark::State& state, const Codec& codec) {
  const ByteBuffer data = codec.make_data();
  // The returned buffer dies within its round, so freeing it is part of the measured time.
  measure(state, data.size(), [&] { return codec.write(data).value(); });
}

void measure_reading(benchmark::State& state, const Codec& codec) {
  const ByteBuffer data = codec.make_data();
  const ByteBuffer packed = codec.write(data).value();
  // Plain size over packed size: above 1 the codec saves space, and shuffle, which keeps the
  // length, gives exactly 1.
  state.counters["ratio"] = static_cast<double>(data.size()) / static_cast<double>(packed.size());
  measure(state, data.size(), [&] { return codec.read(packed, data.size()).value(); });
}

// The initializer runs for its side effect, before main, so that the benchmarks are registered
// when the library looks for them. A row gives two, such as gzip-1/scan/write and
// gzip-1/scan/read.
[[maybe_unused]] const bool CODECS_REGISTERED = [] {
  for (const Codec& codec : CODECS) {
    for (const auto& [suffix, run] : {std::pair{"/write", &measure_writing}, {"/read", &measure_reading}}) {
      const std::string name = std::string(codec.name) + suffix;
      // Without UseRealTime the rate would rest on the main thread's CPU time, which leaves out
      // work done on other threads.
      benchmark::RegisterBenchmark(name.c_str(), run, codec)->UseRealTime()->Unit(benchmark::kMillisecond);
    }
  }
  return true;
}();

void checksum(benchmark::State& state, uint64_t (*sum)(Bytes)) {
  const ByteBuffer data = noise_bytes(MIB);
  measure(state, data.size(), [&] { return sum(data); });
}
// The lambdas fit results of different types to the one signature that checksum takes; of sha256
// only the first element is handed back.
BENCHMARK_CAPTURE(checksum, crc32, [](Bytes data) -> uint64_t { return crc32(data); });
BENCHMARK_CAPTURE(checksum, crc64, [](Bytes data) { return crc64(data); });
BENCHMARK_CAPTURE(checksum, adler32, [](Bytes data) -> uint64_t { return adler32(data); });
BENCHMARK_CAPTURE(checksum, xxh64, [](Bytes data) { return xxh64(data); });
BENCHMARK_CAPTURE(checksum, sha256, [](Bytes data) -> uint64_t { return sha256(data)[0]; });

}  // namespace
}  // namespace zop
