// Compression levels 2 (clDefault) and 3 (clMax): a context-model (PPMd,
// variant G) coder applied to fixed-size chunks of the input.
#pragma once

#include <cstddef>
#include <string>

#include "platform/rtl/Exceptions.h"

// Raised by both directions: bad level, output past its bound, memory that
// cannot be had, and any damaged or truncated stream.
LEXARO_EXCEPTION(EContextModelError, Exception);

// Codes size bytes at level 2 or 3. The result is the chunks one after another,
// each a 32-bit little-endian length and that many coded bytes; empty input
// gives an empty result. Raises when the result would exceed
// size + size / 20 + 50 bytes.
std::string ContextModelCompress(const void* data, size_t size, int level);

// Decodes such a stream back into exactly expectedSize bytes (the uncompressed
// size the caller kept). Order and memory come from each chunk's parameter
// word, so no level is needed. Raises EContextModelError unless the stream
// decodes cleanly to that many bytes.
std::string ContextModelDecompress(const void* data, size_t size, size_t expectedSize);
