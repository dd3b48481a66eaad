// Compression levels of BLOB values, as stored in table headers (0-3).
#pragma once

#include <cstdint>

enum TCompressionLevel : int32_t {
  clNone = 0,    // a copy
  clFastest = 1, // zlib stream at level 1
  clDefault = 2, // context-model coder, order 5, 20 MiB
  clMax = 3,     // context-model coder, order 16, 50 MiB
};
