/*
 * Builds small BMP files as byte strings in memory and wraps bytes in streams. MakeBmp packs pixel
 * values into padded rows, while MakeRle8Bmp takes data that is already encoded; both pass the
 * result to Assemble, which puts the headers and the palette in front and works out sizes and
 * offsets from the real lengths. The ready-made pictures are calls of MakeBmp with fixed
 * arguments. Nothing is checked on the way, so callers must supply at least w * h pixels.
 */
#include "tests/html/HtImageFixtures.h"

namespace htmltest {

namespace {

// Writes the low byte first, as BMP requires, whatever the byte order of the machine: 0x1234
// becomes 34 12.
void Put16(std::string& s, uint32_t v) {
  s += static_cast<char>(v & 255);
  s += static_cast<char>((v >> 8) & 255);
}
void Put32(std::string& s, uint32_t v) {
  Put16(s, v & 0xFFFF);
  Put16(s, v >> 16);
}

std::string Assemble(int w, int h, int bits, uint32_t compression, const std::vector<uint32_t>& palette,
                     const std::string& pixels) {
  std::string info;
  Put32(info, 40);
  Put32(info, static_cast<uint32_t>(w));
  Put32(info, static_cast<uint32_t>(h));
  Put16(info, 1);
  Put16(info, static_cast<uint32_t>(bits));
  Put32(info, compression);
  Put32(info, static_cast<uint32_t>(pixels.size()));
  Put32(info, 2835);
  Put32(info, 2835);
  Put32(info, static_cast<uint32_t>(palette.size()));
  Put32(info, 0);
  for (uint32_t c : palette) Put32(info, c & 0xFFFFFF); // RGBQUAD: blue, green, red, 0
  std::string file = "BM";
  Put32(file, static_cast<uint32_t>(14 + info.size() + pixels.size()));
  Put32(file, 0);
  // The pixels start after the 14-byte file header, the 40-byte info header and the palette: at 54
  // without a palette, at 62 with two entries.
  Put32(file, static_cast<uint32_t>(14 + info.size()));
  return file + info + pixels;
}

} // namespace

std::string MakeBmp(int w, int h, int bits, bool topDown, const std::vector<uint32_t>& palette,
                    const std::vector<uint32_t>& pixels) {
  // Rows are padded to 4 bytes: 3 pixels of 24 bits need 9 bytes and take 12.
  int rowBytes = (w * bits + 31) / 32 * 4;
  std::string data;
  for (int r = 0; r < h; ++r) {
    int y = topDown ? r : h - 1 - r;
    std::string row(static_cast<size_t>(rowBytes), '\0');
    for (int x = 0; x < w; ++x) {
      uint32_t p = pixels[static_cast<size_t>(y * w + x)];
      if (bits < 8) {
        int bit = x * bits;
        auto& byte = row[static_cast<size_t>(bit / 8)];
        // The leftmost pixel goes into the highest bits. At 4 bits, pixel 0 is shifted by 4 and
        // pixel 1 by 0. A value too large for its bits would spill into its neighbour.
        byte = static_cast<char>(static_cast<uint8_t>(byte) | p << (8 - bits - bit % 8));
      } else if (bits == 8) {
        row[static_cast<size_t>(x)] = static_cast<char>(p);
      } else {
        size_t at = static_cast<size_t>(x * bits / 8);
        row[at] = static_cast<char>(p & 255);
        row[at + 1] = static_cast<char>((p >> 8) & 255);
        row[at + 2] = static_cast<char>((p >> 16) & 255);
      }
    }
    data += row;
  }
  return Assemble(w, topDown ? -h : h, bits, 0, palette, data);
}

std::string MakeRle8Bmp(int w, int h, const std::vector<uint32_t>& palette, const std::vector<uint8_t>& encoded) {
  return Assemble(w, h, 8, 1, palette, std::string(encoded.begin(), encoded.end()));
}

std::string SolidBmp(int w, int h, uint32_t rgb) {
  return MakeBmp(w, h, 24, false, {}, std::vector<uint32_t>(static_cast<size_t>(w * h), rgb));
}

std::string HalvesBmp() {
  return MakeBmp(4, 2, 24, false, {}, {0xFF0000, 0xFF0000, 0x0000FF, 0x0000FF, 0xFF0000, 0xFF0000, 0x0000FF, 0x0000FF});
}

// An empty string gives a stream of size 0, which the insertion tests use as a picture that cannot
// be decoded.
std::unique_ptr<TMemoryStream> StreamOf(const std::string& bytes) {
  auto s = std::make_unique<TMemoryStream>();
  if (!bytes.empty()) s->Write(bytes.data(), static_cast<int64_t>(bytes.size()));
  return s;
}

} // namespace htmltest
