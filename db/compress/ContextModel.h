// The chunked context-model coder of compression levels 2 and 3. Both calls
// raise ECompressionError / EDecompressionError (db/compress/EdbZLIB.h) or
// another Exception on failure; dbCompressBuffer and dbDecompressBuffer turn
// that into the result False.
#pragma once

#include <cstdint>
#include <vector>

#include "db/compress/CompressionLevel.h"

// Codes inSize bytes at clDefault or clMax into outBuf (outSize bytes).
void dbCompressCM(const uint8_t* inBuf, int32_t inSize, std::vector<uint8_t>& outBuf, TCompressionLevel level,
                  int32_t& outSize);
// Decodes into at most expectedSize bytes; outSize gets the count produced.
void dbDecompressCM(const uint8_t* inBuf, int32_t inSize, std::vector<uint8_t>& outBuf, TCompressionLevel level,
                    int32_t expectedSize, int32_t& outSize);
