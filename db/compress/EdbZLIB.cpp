// The zlib binding: one call compresses or expands a whole buffer, growing the
// output as needed.
#include "db/compress/EdbZLIB.h"

#include <zlib.h>

#include <cstdlib>
#include <limits>

namespace {

voidpf ZAlloc(voidpf, uInt items, uInt size) { return std::calloc(items, size); }
void ZFree(voidpf, voidpf address) { std::free(address); }

constexpr int64_t kMaxOutput = std::numeric_limits<int32_t>::max();

// Ends a zlib stream on every path out of the coding loop.
template <typename EndFn>
struct StreamGuard {
  z_stream* Stream;
  EndFn End;
  ~StreamGuard() { End(Stream); }
};

} // namespace

void DeflateWholeBuffer(const uint8_t* inBuf, int32_t inSize, std::vector<uint8_t>& outBuf, int level,
                        int32_t& outSize) {
  outSize = 0;
  if (inSize < 0 || (!inBuf && inSize > 0)) throw ECompressionError("error");
  std::vector<uint8_t> out(static_cast<size_t>((int64_t(inSize) / 10 + inSize + 267) & ~int64_t(255)));
  z_stream stream{};
  stream.zalloc = ZAlloc;
  stream.zfree = ZFree;
  if (deflateInit(&stream, level) < 0) throw ECompressionError("error");
  StreamGuard guard{&stream, [](z_stream* s) { deflateEnd(s); }};
  stream.next_in = const_cast<Bytef*>(inBuf);
  stream.avail_in = static_cast<uInt>(inSize);
  stream.next_out = out.data();
  stream.avail_out = static_cast<uInt>(out.size());
  for (;;) {
    const int rc = deflate(&stream, Z_FINISH);
    if (rc < 0) throw ECompressionError("error");
    if (rc == Z_STREAM_END) break;
    // Stopped short: add 256 bytes and go on into the new space.
    const size_t used = out.size() - stream.avail_out;
    if (int64_t(out.size()) + 256 > kMaxOutput) throw ECompressionError("error");
    out.resize(out.size() + 256);
    stream.next_out = out.data() + used;
    stream.avail_out = static_cast<uInt>(out.size() - used);
  }
  out.resize(stream.total_out);
  outSize = static_cast<int32_t>(stream.total_out);
  outBuf = std::move(out);
}

void InflateWholeBuffer(const uint8_t* inBuf, int32_t inSize, int32_t outEstimate, int32_t& outSize,
                        std::vector<uint8_t>& outBuf) {
  outSize = 0;
  if (inSize < 0 || (!inBuf && inSize > 0) || outEstimate < 0) throw EDecompressionError("error");
  // The step must be positive or an empty input would never get space.
  const int64_t delta = std::max<int64_t>((int64_t(inSize) + 255) & ~int64_t(255), 256);
  std::vector<uint8_t> out(static_cast<size_t>(outEstimate > 0 ? outEstimate : delta));
  z_stream stream{};
  stream.zalloc = ZAlloc;
  stream.zfree = ZFree;
  if (inflateInit(&stream) < 0) throw EDecompressionError("error");
  StreamGuard guard{&stream, [](z_stream* s) { inflateEnd(s); }};
  stream.next_in = const_cast<Bytef*>(inBuf);
  stream.avail_in = static_cast<uInt>(inSize);
  stream.next_out = out.data();
  stream.avail_out = static_cast<uInt>(out.size());
  for (;;) {
    // A truncated or damaged stream ends in a negative result (Z_DATA_ERROR,
    // or Z_BUF_ERROR once no progress is possible), never in a loop.
    const int rc = inflate(&stream, Z_NO_FLUSH);
    if (rc < 0 || rc == Z_NEED_DICT) throw EDecompressionError("error");
    if (rc == Z_STREAM_END) break;
    if (stream.avail_out == 0) {
      const size_t used = out.size();
      if (int64_t(out.size()) + delta > kMaxOutput) throw EDecompressionError("error");
      out.resize(out.size() + static_cast<size_t>(delta));
      stream.next_out = out.data() + used;
      stream.avail_out = static_cast<uInt>(out.size() - used);
    }
  }
  out.resize(stream.total_out);
  outSize = static_cast<int32_t>(stream.total_out);
  outBuf = std::move(out);
}
