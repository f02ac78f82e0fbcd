/*
 * Turns a method name into a call of the codec behind it. One table gives the name, the codec and
 * the range of levels; `compress` and `decompress` both look the name up there first, then deal
 * with empty input, and then switch on the codec. An unknown name is therefore an error even when
 * there are no data.
 */
#include "vemk-codecs/registry.h"

#include <fmt/core.h>

#include "platform/arithmetic.h"
#include "vemk-codecs/base64.h"
#include "vemk-codecs/deflate/streams.h"
#include "vemk-codecs/labelac/labelac.h"
#include "vemk-codecs/lz4/lz4.h"
#include "vemk-codecs/size_limit.h"
#include "vemk-codecs/xz/xz.h"
#include "vemk-codecs/zstd/zstd.h"

namespace zop {
namespace {

enum class Codec { Zlib, Gzip, Zstd, Lz4, Lz4hc, Xz, Lzma, Lzip, Base64, Labelac, Slabelac, Identity };

// The default levels of 1 and 1 suit codecs that take no level: whatever the caller asks for
// becomes 1 and is not passed on.
struct Method {
  std::string_view name;
  Codec codec;
  int default_level = 1;
  int highest_level = 1;
};

constexpr Method METHODS[] = {
    {"zlib", Codec::Zlib, 6, 9}, {"gzip", Codec::Gzip, 6, 9},    {"zstd", Codec::Zstd, 3, 19},
    {"lz4", Codec::Lz4},         {"lz4hc", Codec::Lz4hc, 8, 12}, {"xz", Codec::Xz, 6, 9},
    {"lzma", Codec::Lzma, 6, 9}, {"lzip", Codec::Lzip, 6, 9},    {"base64", Codec::Base64, 1, 3},
    {"labelac", Codec::Labelac}, {"slabelac", Codec::Slabelac},  {"identity", Codec::Identity},
};

// Gives a copy of the table's entry. Names that begin with "blosc2" fail like other unknown ones,
// but with a message that says the codec is known and not supported.
CodecResult<Method> find_method(std::string_view name) {
  for (const Method& method : METHODS) {
    if (method.name == name) return method;
  }
  if (name.starts_with("blosc2")) return codec_error(fmt::format("the {} codec is not supported", name));
  return codec_error(fmt::format("unknown compression method '{}'", name));
}

}  // namespace

CodecResult<void> check_method(std::string_view method) {
  TRY(find_method(method));
  return {};
}

CodecResult<ByteBuffer> compress(std::string_view method, Bytes data, int level, CompressOptions options) {
  const Method found = TRY(find_method(method));
  if (data.empty()) return ByteBuffer();
  // For zstd, level 0 becomes 3 and level 25 becomes 19.
  level = level < 1 ? found.default_level : std::min(level, found.highest_level);
  const DeflateOptions deflate{.chunk_size = options.chunk_size, .level = level, .threads = options.threads};
  switch (found.codec) {
    case Codec::Zlib: return zlib_compress(data, deflate);
    case Codec::Gzip: return gzip_compress(data, deflate);
    case Codec::Zstd: return zstd_compress(data, level);
    case Codec::Lz4: return lz4_compress(data);
    case Codec::Lz4hc: return lz4hc_compress(data, level);
    case Codec::Xz: return xz_compress(data, level);
    case Codec::Lzma: return lzma_compress(data, level);
    case Codec::Lzip: return lzip_compress(data, level);
    case Codec::Base64: return base64_encode(data, level);
    case Codec::Labelac: return labelac_encode(data, 1, data.size(), 1);
    case Codec::Slabelac: return slabelac_encode(data, 1, data.size(), 1);
    case Codec::Identity: return ByteBuffer(data);
  }
  // Each codec returns from its own case. A new `Codec` needs a case in both switches, since
  // getting here is undefined behaviour.
  std::unreachable();
}

CodecResult<ByteBuffer> decompress(std::string_view method, Bytes data, DecompressLimits limits) {
  const Method found = TRY(find_method(method));
  if (data.empty()) return ByteBuffer();
  const size_t expected = limits.expected_size;
  // Wide enough that data of a merely wrong size still decode, for the caller to say what is wrong with them.
  const size_t wide_limit = at_least_default_limit(saturating_mul(expected, 2));
  // With 3 GiB expected, `wide_limit` is 6 GiB; with 100 MiB, or with 0 for unknown, it is the
  // default of 1 GiB. The multiplication saturates so that a huge expected size cannot wrap round
  // to a small limit. The codecs that get plain `expected` have to deal with 0 themselves, as the
  // xz, lzma and lzip decoders do.
  switch (found.codec) {
    case Codec::Zlib: return zlib_decompress(data, wide_limit);
    case Codec::Gzip: return gzip_decompress(data, wide_limit);
    case Codec::Zstd: return zstd_decompress(data, wide_limit);
    case Codec::Lz4:
    case Codec::Lz4hc: return lz4_decompress(data, expected);
    case Codec::Xz: return xz_decompress(data, expected);
    case Codec::Lzma: return lzma_decompress(data, expected);
    case Codec::Lzip: return lzip_decompress(data, expected);
    case Codec::Base64: return base64_decode(data);
    case Codec::Labelac: return labelac_decode(data, expected_or_default_limit(expected));
    case Codec::Slabelac: return slabelac_decode(data, expected_or_default_limit(expected));
    case Codec::Identity: return ByteBuffer(data);
  }
  std::unreachable();
}

}  // namespace zop
