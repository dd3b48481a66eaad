// Level dispatch of buffer compression: copy, zlib, or the context-model coder.
#include "db/compress/EdbCompress.h"

#include <new>

#include "db/compress/ContextModel.h"
#include "db/compress/EdbZLIB.h"
#include "platform/rtl/Exceptions.h"

bool dbCompressBuffer(const uint8_t* inBuf, int32_t inSize, std::vector<uint8_t>& outBuf, TCompressionLevel level,
                      int32_t& outSize) {
  // An empty input may come without a buffer (an empty vector's data()).
  if (!inBuf && inSize > 0) throw Exception("dbCompressBuffer - inBuf = nil");
  // Cleared before the checks below, so a False from them reports size 0.
  outSize = 0;
  // Stops a negative size before clNone's assign, which would otherwise get a range whose end lies
  // before its start.
  if (inSize < 0) return false;
  try {
    switch (level) {
    case clNone:
      outBuf.assign(inBuf, inBuf + inSize);
      outSize = inSize;
      return true;
    case clFastest:
      DeflateWholeBuffer(inBuf, inSize, outBuf, 1, outSize);
      // Even an empty input deflates to a few header and checksum bytes, so success means at least
      // 1.
      return outSize >= 1;
    case clDefault:
    case clMax:
      dbCompressCM(inBuf, inSize, outBuf, level, outSize);
      return outSize >= 1;
    default:
      return false;
    }
  } catch (const Exception&) {
    // ECompressionError descends from Exception, so coder failures become False here; the nil
    // check stands outside the try and reaches the caller.
    return false;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

bool dbDecompressBuffer(const uint8_t* inBuf, int32_t inSize, std::vector<uint8_t>& outBuf, TCompressionLevel level,
                        int32_t& outSize) {
  // Read first because outSize carries the expected size in; it is overwritten only on success.
  const int32_t expected = outSize;
  if (expected <= 0 || level == clNone) return false;
  if ((!inBuf && inSize > 0) || inSize < 0) return false;
  std::vector<uint8_t> result;
  int32_t produced = 0;
  try {
    switch (level) {
    case clFastest:
      // expected only sizes the first buffer: with 100 expected, a stream holding 150 bytes still
      // succeeds and produced is 150.
      InflateWholeBuffer(inBuf, inSize, expected, produced, result);
      break;
    case clDefault:
    case clMax:
      dbDecompressCM(inBuf, inSize, result, level, expected, produced);
      break;
    default:
      return false; // only a damaged table header names another level
    }
  } catch (const Exception&) {
    return false;
  } catch (const std::bad_alloc&) {
    return false;
  }
  if (produced < 1) return false;
  // Decoding went into a local vector, so outBuf changes only once nothing can fail.
  outBuf = std::move(result);
  outSize = produced;
  return true;
}
