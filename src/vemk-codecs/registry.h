// The compression methods by name: "zlib", "gzip", "zstd", "lz4", "lz4hc", "xz", "lzma", "lzip", "base64", "labelac",
// "slabelac" and "identity". Names are compared exactly. Every method turns empty input into empty output, in both
// directions. The registry keeps no state and may be called from any thread.
#pragma once

#include <string_view>

#include "platform/byte_buffer.h"
#include "vemk-codecs/error.h"

namespace zop {

/// How zlib and gzip divide their work; the other methods take no options.
struct CompressOptions {
  uint64_t chunk_size = 0;  ///< 0 leaves the choice to the codec
  uint32_t threads = 0;     ///< 0 means the worker count
};

struct DecompressLimits {
  /// 0 when not known. It only bounds the memory that hostile data can claim: the caller checks the size that it gets.
  uint64_t expected_size = 0;
};

/// Fails unless `method` names a compression method.
CodecResult<void> check_method(std::string_view method);

/// A level below 1 selects the method's default, and one above its highest selects that.
CodecResult<ByteBuffer> compress(std::string_view method, Bytes data, int level = 0, CompressOptions options = {});

CodecResult<ByteBuffer> decompress(std::string_view method, Bytes data, DecompressLimits limits = {});

}  // namespace zop
