// Whole-buffer deflate and inflate over zlib. zlib failures raise
// ECompressionError or EDecompressionError with the text "error".
#pragma once

#include <cstdint>
#include <vector>

#include "platform/rtl/Exceptions.h"

LEXARO_EXCEPTION(EZlibError, Exception);
LEXARO_EXCEPTION(ECompressionError, EZlibError);
LEXARO_EXCEPTION(EDecompressionError, EZlibError);

// A zlib stream (RFC 1950) of inSize bytes at the given zlib level.
void DeflateWholeBuffer(const uint8_t* inBuf, int32_t inSize, std::vector<uint8_t>& outBuf, int level,
                        int32_t& outSize);
// Inflates a whole zlib stream; outEstimate (0: unknown) sizes the first buffer.
void InflateWholeBuffer(const uint8_t* inBuf, int32_t inSize, int32_t outEstimate, int32_t& outSize,
                        std::vector<uint8_t>& outBuf);
