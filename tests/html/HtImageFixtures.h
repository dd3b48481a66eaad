// Tiny BMP files written field by field, for the picture tests, and the
// streams a host hands them over in.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/Streams.h"

namespace htmltest {

// A BMP file: w x h pixels given top row first, each an index into palette
// (0xRRGGBB entries) at 1, 4 and 8 bits or an 0xRRGGBB colour above. Rows are
// stored bottom-up unless topDown.
std::string MakeBmp(int w, int h, int bits, bool topDown, const std::vector<uint32_t>& palette,
                    const std::vector<uint32_t>& pixels);
// An 8-bit run-length BMP of the given encoded pixel data.
std::string MakeRle8Bmp(int w, int h, const std::vector<uint32_t>& palette, const std::vector<uint8_t>& encoded);
// A w x h BMP of one colour.
std::string SolidBmp(int w, int h, uint32_t rgb);
// 4 x 2: the left half red, the right half blue.
std::string HalvesBmp();
// A stream holding bytes, left at their end as a host that has just written
// them hands it over.
std::unique_ptr<TMemoryStream> StreamOf(const std::string& bytes);

} // namespace htmltest
