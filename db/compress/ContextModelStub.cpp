// Stand-in for the context-model coder until it is built: levels 2 and 3
// report failure.
#include "db/compress/ContextModel.h"
#include "db/compress/EdbZLIB.h"

void dbCompressCM(const uint8_t*, int32_t, std::vector<uint8_t>&, TCompressionLevel, int32_t& outSize) {
  outSize = 0;
  throw ECompressionError("error");
}

void dbDecompressCM(const uint8_t*, int32_t, std::vector<uint8_t>&, TCompressionLevel, int32_t, int32_t& outSize) {
  outSize = 0;
  throw EDecompressionError("error");
}
