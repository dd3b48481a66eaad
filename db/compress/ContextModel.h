// Compression levels 2 (clDefault) and 3 (clMax): a context-model (PPMd,
// variant G) coder applied to fixed-size chunks of the input. Failures raise
// ECompressionError or EDecompressionError (db/compress/EdbZLIB.h), which
// dbCompressBuffer and dbDecompressBuffer turn into the result False.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "db/compress/CompressionLevel.h"

// Codes size bytes at level 2 or 3. The result is the chunks one after another,
// each a 32-bit little-endian length and that many coded bytes; empty input
// gives an empty result. Raises when the result would exceed
// size + size / 20 + 50 bytes, or for another level.
std::string ContextModelCompress(const void* data, size_t size, int level);

// Decodes such a stream back into exactly expectedSize bytes (the uncompressed
// size the caller kept). Order and memory come from each chunk's parameter
// word, so no level is needed. Raises unless the stream decodes cleanly to
// exactly that many bytes.
std::string ContextModelDecompress(const void* data, size_t size, size_t expectedSize);

// The same in the shape of the level dispatch: outBuf gets outSize bytes. The
// level of dbDecompressCM is not needed (the stream carries its parameters);
// on success outSize == expectedSize.
void dbCompressCM(const uint8_t* inBuf, int32_t inSize, std::vector<uint8_t>& outBuf, TCompressionLevel level,
                  int32_t& outSize);
void dbDecompressCM(const uint8_t* inBuf, int32_t inSize, std::vector<uint8_t>& outBuf, TCompressionLevel level,
                    int32_t expectedSize, int32_t& outSize);
