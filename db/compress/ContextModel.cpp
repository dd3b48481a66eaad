// Levels 2 and 3 of buffer compression: the input cut into chunks, each coded
// by a fresh PPMd (variant G) model, and the chunk stream read back.
//
// Stream: chunks one after another, each {u32 little-endian L; L coded bytes}.
// The coded bytes start with a u32 little-endian parameter word (bits 0-3
// order - 1, bits 4-11 memory in MiB - 1, bits 12-15 the variant, 6 for G)
// followed by the range coder's output, which ends with an end mark (escapes
// down past the root context) and the 4 bytes of low.
//
// Choices where the published model left room:
// - Memory: the text area is the first 192 KiB of the model memory; units are
//   never carved out of it, and the last whole unit of the memory is kept as
//   the sentinel of free-block gluing. A full text area or units area restarts
//   the model.
// - Binary contexts: the probability column is PrevSuccess (1) + the suffix's
//   state-count class (0, 2, 4, 6) + 8 when the previous symbol is >= 0x40,
//   which is what the 16 initial escape values are laid out for; no run
//   length is kept, as the 16 columns leave no room for it.
// - Escape estimation: the row of the 43 is the count of unmasked states
//   (one row each for 1-5, then rows widening by one count every 3 rows); the
//   column is the three tests (few new states against the suffix, a low
//   frequency sum, more masked than new states). The root and any context with
//   all 256 symbols escape with frequency 1.
// - A context's coding total is capped at 2^15 so that the range, at least
//   2^15 after renormalising, never divides down to 0; the capped part belongs
//   to the escape. Real data never reaches the cap.
// - Decoding: order must be 2-16 and memory at most 50 MiB (the largest level
//   writes), so a damaged parameter word cannot make us claim more. The whole
//   stream must decode to exactly the expected size, every chunk must use no
//   more bytes than it has, and a frequency outside the current total stops
//   decoding; all of these raise EDecompressionError.
#include "db/compress/ContextModel.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "db/compress/ContextModelError.h"
#include "db/compress/ContextModelPpmd.h"
#include "db/compress/ContextModelRangeCoder.h"
#include "db/compress/EdbZLIB.h"

namespace {

struct TLevelParams {
  size_t ChunkSize;
  unsigned Order;
  unsigned MemoryMiB;
};

constexpr unsigned VariantG = 'G' - 'A';
constexpr unsigned MaxMemoryMiB = 50;

TLevelParams ParamsOfLevel(int level) {
  switch (level) {
  case 2: return {819200, 5, 20};
  case 3: return {1638400, 16, 50};
  default: throw EContextModelError("Context-model compression: bad level %d", {level});
  }
}

uint32_t ParameterWord(unsigned order, unsigned memoryMiB) {
  return (order - 1) | ((memoryMiB - 1) << 4) | (VariantG << 12);
}

void PutU32(std::string& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; i++) out[at + i] = static_cast<char>(v >> (8 * i));
}

uint32_t GetU32(const uint8_t* p) {
  return p[0] | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

void EncodeChunk(const uint8_t* data, size_t size, const TLevelParams& params, std::string& out,
                 size_t limit) {
  TPpmdModel model(params.Order, params.MemoryMiB << 20);
  TPpmdRangeEncoder rc(out, limit);
  for (size_t i = 0; i < size; i++) model.EncodeSymbol(rc, data[i]);
  model.EncodeSymbol(rc, -1);
  rc.Flush();
}

// Appends the chunk's bytes to out, never past limit bytes in all.
void DecodeChunk(const uint8_t* chunk, size_t size, std::string& out, size_t limit) {
  if (size < 4) throw EContextModelError("Context-model chunk too short");
  uint32_t word = GetU32(chunk);
  unsigned order = (word & 0xF) + 1;
  unsigned memoryMiB = ((word >> 4) & 0xFF) + 1;
  if (((word >> 12) & 0xF) != VariantG || (word >> 16) != 0)
    throw EContextModelError("Context-model chunk of an unknown variant");
  if (order < TPpmdModel::MinOrder || memoryMiB > MaxMemoryMiB)
    throw EContextModelError("Context-model chunk with unsupported parameters");

  TPpmdModel model(order, memoryMiB << 20);
  TPpmdRangeDecoder rc(chunk + 4, size - 4);
  for (;;) {
    int symbol = model.DecodeSymbol(rc);
    if (symbol < 0) break;
    if (out.size() >= limit) throw EContextModelError("Context-model stream longer than expected");
    out.push_back(static_cast<char>(symbol));
  }
  if (rc.Consumed() > size - 4) throw EContextModelError("Context-model chunk truncated");
}

} // namespace

void TPpmdRangeEncoder::Overflow() { throw EContextModelError("Context-model output exceeds its bound"); }

void TPpmdRangeDecoder::Corrupt() { throw EContextModelError("Context-model stream damaged"); }

namespace {

std::string CompressChunks(const uint8_t* in, size_t size, int level) {
  const TLevelParams params = ParamsOfLevel(level);
  const size_t limit = static_cast<size_t>(
      std::min<uint64_t>(uint64_t(size) + size / 20 + 50, std::numeric_limits<size_t>::max()));
  std::string out;
  for (size_t p = 0; p < size;) {
    size_t n = std::min(params.ChunkSize, size - p);
    if (out.size() + 8 > limit) throw EContextModelError("Context-model output exceeds its bound");
    size_t lengthAt = out.size();
    out.append(8, '\0');
    PutU32(out, lengthAt + 4, ParameterWord(params.Order, params.MemoryMiB));
    EncodeChunk(in + p, n, params, out, limit);
    PutU32(out, lengthAt, static_cast<uint32_t>(out.size() - lengthAt - 4));
    p += n;
  }
  return out;
}

std::string DecompressChunks(const uint8_t* in, size_t size, size_t expectedSize) {
  std::string out;
  for (size_t p = 0; p < size;) {
    if (size - p < 4) throw EContextModelError("Context-model stream truncated");
    uint32_t length = GetU32(in + p);
    p += 4;
    if (length > size - p) throw EContextModelError("Context-model stream truncated");
    DecodeChunk(in + p, length, out, expectedSize);
    p += length;
  }
  if (out.size() != expectedSize) throw EContextModelError("Context-model stream shorter than expected");
  return out;
}

} // namespace

std::string ContextModelCompress(const void* data, size_t size, int level) {
  try {
    return CompressChunks(static_cast<const uint8_t*>(data), size, level);
  } catch (const EContextModelError& e) {
    throw ECompressionError(e.Message());
  }
}

std::string ContextModelDecompress(const void* data, size_t size, size_t expectedSize) {
  try {
    return DecompressChunks(static_cast<const uint8_t*>(data), size, expectedSize);
  } catch (const EContextModelError& e) {
    throw EDecompressionError(e.Message());
  }
}

void dbCompressCM(const uint8_t* inBuf, int32_t inSize, std::vector<uint8_t>& outBuf, TCompressionLevel level,
                  int32_t& outSize) {
  outSize = 0;
  if (inSize < 0) throw ECompressionError("Context-model compression: negative size");
  std::string packed = ContextModelCompress(inBuf, static_cast<size_t>(inSize), level);
  if (packed.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
    throw ECompressionError("Context-model output exceeds its bound");
  outBuf.assign(packed.begin(), packed.end());
  outSize = static_cast<int32_t>(packed.size());
}

void dbDecompressCM(const uint8_t* inBuf, int32_t inSize, std::vector<uint8_t>& outBuf, TCompressionLevel,
                    int32_t expectedSize, int32_t& outSize) {
  outSize = 0;
  if (inSize < 0 || expectedSize < 0) throw EDecompressionError("Context-model decompression: negative size");
  std::string data = ContextModelDecompress(inBuf, static_cast<size_t>(inSize), static_cast<size_t>(expectedSize));
  outBuf.assign(data.begin(), data.end());
  outSize = static_cast<int32_t>(data.size());
}
