// Tiny BMP files written field by field, for the picture decoding tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace htmltest {

// A BMP file: w x h pixels given top row first, each an index into palette
// (0xRRGGBB entries) at 1, 4 and 8 bits or an 0xRRGGBB colour above. Rows are
// stored bottom-up unless topDown.
std::string MakeBmp(int w, int h, int bits, bool topDown, const std::vector<uint32_t>& palette,
                    const std::vector<uint32_t>& pixels);
// An 8-bit run-length BMP of the given encoded pixel data.
std::string MakeRle8Bmp(int w, int h, const std::vector<uint32_t>& palette, const std::vector<uint8_t>& encoded);

} // namespace htmltest
