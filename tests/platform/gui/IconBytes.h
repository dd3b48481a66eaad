// An .ico file built byte by byte for the tests that load, draw and store
// icons.
#pragma once

#include <cstdint>
#include <string>

#include "platform/gui/Graphics.h"
#include "tests/platform/gui/FormBytes.h"

// One image of size x size pixels, 32 bits, every pixel opaque color, with an
// all-zero mask.
inline std::string SolidIcon(int size, TColor color) {
  const auto n = static_cast<uint32_t>(size);
  TFormBytes image;
  // BITMAPINFOHEADER: the height counts the colour rows and the mask rows.
  image.U32(40).U32(n).U32(2 * n).U16(1).U16(32).U32(0).U32(0).U32(0).U32(0).U32(0).U32(0);
  const auto c = static_cast<uint32_t>(color); // 0x00BBGGRR; pixels are B, G, R, A
  for (uint32_t i = 0; i < n * n; ++i) image.U8(uint8_t(c >> 16)).U8(uint8_t(c >> 8)).U8(uint8_t(c)).U8(255);
  const uint32_t maskRow = (n + 31) / 32 * 4;
  for (uint32_t i = 0; i < n * maskRow; ++i) image.U8(0);
  TFormBytes file;
  file.U16(0).U16(1).U16(1); // reserved, an icon, one image
  file.U8(uint8_t(n)).U8(uint8_t(n)).U8(0).U8(0).U16(1).U16(32).U32(uint32_t(image.Bytes().size())).U32(22);
  return file.Bytes() + image.Bytes();
}
