// One-call compression of a whole buffer by level (TCompressionLevel). The
// caller keeps the uncompressed size and passes it back when decompressing.
#pragma once

#include <cstdint>
#include <vector>

#include "db/compress/CompressionLevel.h"

// False on any failure (a level outside 0-3 included); outBuf is a new buffer
// of outSize bytes. A missing inBuf with bytes to read raises Exception.
bool dbCompressBuffer(const uint8_t* inBuf, int32_t inSize, std::vector<uint8_t>& outBuf, TCompressionLevel level,
                      int32_t& outSize);
// outSize holds the expected size on entry and the bytes produced on success.
// Level 0, an expected size of 0 and every failure give False; outBuf is then
// left as it was.
bool dbDecompressBuffer(const uint8_t* inBuf, int32_t inSize, std::vector<uint8_t>& outBuf, TCompressionLevel level,
                        int32_t& outSize);
