// libjpeg decoding and encoding behind TJPEGImage. The library reports errors
// through a handler that must not return; ours jumps back to the function that
// set the library up (no frame between that point and the library's holds a
// C++ object then), and EJPEG is raised with the library's text.
#include "platform/gui/JpegImage.h"

#include "platform/gui/Win.h"
#undef TextOut

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>
#include <jerror.h>

namespace {

constexpr uint64_t MaxJpegPixels = uint64_t(1) << 26; // 64 megapixels

struct TJpegError {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

extern "C" void JpegErrorExit(j_common_ptr info) {
  auto* error = reinterpret_cast<TJpegError*>(info->err);
  error->pub.format_message(info, error->message);
  std::longjmp(error->jump, 1);
}

extern "C" void JpegEmitMessage(j_common_ptr info, int level) {
  // Negative levels are corrupt-data warnings; the rest is tracing.
  if (level >= 0) return;
  auto* error = reinterpret_cast<TJpegError*>(info->err);
  ++error->pub.num_warnings;
  if (error->pub.msg_code == JWRN_EXTRANEOUS_DATA) return; // stray bytes between segments: harmless
  error->pub.format_message(info, error->message);
  std::longjmp(error->jump, 1);
}

extern "C" void JpegOutputMessage(j_common_ptr) {} // never to stderr

void InitError(TJpegError& error) {
  jpeg_std_error(&error.pub);
  error.pub.error_exit = JpegErrorExit;
  error.pub.emit_message = JpegEmitMessage;
  error.pub.output_message = JpegOutputMessage;
  error.message[0] = 0;
}

struct THeader {
  int Width = 0;
  int Height = 0;
  bool Gray = false;
};

// Opens a decoder on data, reads the header and hands the decoder to body,
// which says whether it succeeded (it writes message when not). false with
// the library's message when the library fails, in body too: the jump comes
// back here, so body must hold no C++ object while it calls the library.
template <class Body>
bool WithDecoder(const std::string& data, char* message, Body body) {
  jpeg_decompress_struct info;
  TJpegError error;
  InitError(error);
  info.err = &error.pub;
  if (setjmp(error.jump)) {
    std::memcpy(message, error.message, JMSG_LENGTH_MAX);
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(data.data()), static_cast<unsigned long>(data.size()));
  jpeg_read_header(&info, TRUE);
  bool done;
  try {
    done = body(info);
  } catch (...) {
    jpeg_destroy_decompress(&info);
    throw;
  }
  jpeg_destroy_decompress(&info);
  return done;
}

// Reads the header of data; false with the library's message when it fails.
bool ReadHeader(const std::string& data, THeader& header, char* message) {
  return WithDecoder(data, message, [&](jpeg_decompress_struct& info) {
    header.Width = static_cast<int>(info.image_width);
    header.Height = static_cast<int>(info.image_height);
    header.Gray = info.jpeg_color_space == JCS_GRAYSCALE;
    return true;
  });
}

struct TDecodeRequest {
  bool Gray;
  bool EightBit;
  int Divisor;
  const std::vector<uint32_t>* Colors; // the 8-bit colour table
};

// Decodes data into bitmap; false with a message when the library fails.
// bitmap is made here, before any of its rows is written.
bool Decode(const std::string& data, const TDecodeRequest& request, TBitmap& bitmap, char* message) {
  return WithDecoder(data, message, [&](jpeg_decompress_struct& info) {
    info.scale_num = 1;
    info.scale_denom = static_cast<unsigned>(request.Divisor);
    bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    bool gray = request.Gray || info.jpeg_color_space == JCS_GRAYSCALE;
    if (gray) {
      info.out_color_space = JCS_GRAYSCALE;
    } else if (cmyk) {
      info.out_color_space = JCS_CMYK;
    } else if (request.EightBit) {
      info.out_color_space = JCS_RGB;
    } else {
      info.out_color_space = JCS_EXT_BGR;
    }
    bool mapped = request.EightBit && !gray && !cmyk;
    if (mapped) {
      int count = static_cast<int>(request.Colors->size());
      info.quantize_colors = TRUE;
      info.dither_mode = JDITHER_FS;
      info.two_pass_quantize = FALSE;
      info.colormap = info.mem->alloc_sarray(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                             static_cast<JDIMENSION>(count), 3);
      for (int i = 0; i < count; ++i) {
        uint32_t q = (*request.Colors)[static_cast<size_t>(i)];
        info.colormap[0][i] = static_cast<JSAMPLE>(q >> 16);
        info.colormap[1][i] = static_cast<JSAMPLE>(q >> 8);
        info.colormap[2][i] = static_cast<JSAMPLE>(q);
      }
      info.actual_number_of_colors = count;
    }
    jpeg_calc_output_dimensions(&info);
    if (static_cast<uint64_t>(info.output_width) * info.output_height > MaxJpegPixels) {
      std::snprintf(message, JMSG_LENGTH_MAX, "JPEG image is too large (%u x %u)", info.output_width, info.output_height);
      return false;
    }
    bitmap.SetPixelFormat(gray || mapped ? pf8bit : pf24bit);
    bitmap.SetSize(0, 0);
    bitmap.SetSize(static_cast<int>(info.output_width), static_cast<int>(info.output_height));
    if (gray) {
      bitmap.SetPalette(nullptr);
      // A grey ramp as colour table: index = brightness.
      std::vector<uint8_t> memory(sizeof(LOGPALETTE) + 256 * sizeof(PALETTEENTRY));
      auto* lp = reinterpret_cast<LOGPALETTE*>(memory.data());
      lp->palVersion = 0x300;
      lp->palNumEntries = 256;
      for (int i = 0; i < 256; ++i) lp->palPalEntry[i] = {static_cast<BYTE>(i), static_cast<BYTE>(i), static_cast<BYTE>(i), 0};
      bitmap.SetPalette(CreatePalette(lp));
    }
    // Rows of CMYK pixels are converted through this buffer (made before the
    // library runs again, so a jump back leaks nothing but pool memory).
    JSAMPARRAY cmykRow = cmyk ? info.mem->alloc_sarray(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                                       info.output_width * 4, 1)
                              : nullptr;
    jpeg_start_decompress(&info);
    while (info.output_scanline < info.output_height) {
      auto* row = static_cast<JSAMPLE*>(bitmap.ScanLine(static_cast<int>(info.output_scanline)));
      if (cmyk) {
        jpeg_read_scanlines(&info, cmykRow, 1);
        const JSAMPLE* in = cmykRow[0];
        // Adobe writes CMYK inverted: each value is already 255 - ink.
        for (JDIMENSION x = 0; x < info.output_width; ++x, in += 4) {
          int k = in[3];
          row[x * 3 + 0] = static_cast<JSAMPLE>(in[2] * k / 255);
          row[x * 3 + 1] = static_cast<JSAMPLE>(in[1] * k / 255);
          row[x * 3 + 2] = static_cast<JSAMPLE>(in[0] * k / 255);
        }
      } else {
        jpeg_read_scanlines(&info, &row, 1);
      }
    }
    jpeg_finish_decompress(&info);
    return true;
  });
}

// Compresses the 24-bit bitmap; false with a message when the library fails.
// The library's output buffer is given back through out (freed with free()).
bool Encode(TBitmap& bitmap, int quality, unsigned char*& out, unsigned long& outSize, char* message) {
  jpeg_compress_struct info;
  TJpegError error;
  InitError(error);
  info.err = &error.pub;
  if (setjmp(error.jump)) {
    std::memcpy(message, error.message, JMSG_LENGTH_MAX);
    jpeg_destroy_compress(&info);
    return false;
  }
  jpeg_create_compress(&info);
  jpeg_mem_dest(&info, &out, &outSize);
  info.image_width = static_cast<JDIMENSION>(bitmap.Width());
  info.image_height = static_cast<JDIMENSION>(bitmap.Height());
  info.input_components = 3;
  info.in_color_space = JCS_EXT_BGR;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    auto* row = static_cast<JSAMPLE*>(bitmap.ScanLine(static_cast<int>(info.next_scanline)));
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return true;
}

} // namespace

TJPEGImage::TJPEGImage() = default;

TJPEGImage::~TJPEGImage() {
  if (FPalette) DeleteObject(FPalette);
}

void TJPEGImage::FreeBitmap() { FBitmap.reset(); }

int TJPEGImage::Width() const { return (FImageWidth + ScaleDivisor() - 1) / ScaleDivisor(); }
int TJPEGImage::Height() const { return (FImageHeight + ScaleDivisor() - 1) / ScaleDivisor(); }

void TJPEGImage::SetWidth(int) { throw EInvalidGraphicOperation("Cannot change the size of a JPEG image"); }
void TJPEGImage::SetHeight(int) { throw EInvalidGraphicOperation("Cannot change the size of a JPEG image"); }

void TJPEGImage::SetPixelFormat(TJPEGPixelFormat format) {
  if (format == FPixelFormat) return;
  FPixelFormat = format;
  FreeBitmap();
  Changed();
}

void TJPEGImage::SetGrayscale(bool grayscale) {
  if (grayscale == FGrayscale) return;
  FGrayscale = grayscale;
  FreeBitmap();
  Changed();
}

void TJPEGImage::SetScale(TJPEGScale scale) {
  if (scale == FScale) return;
  FScale = scale;
  FreeBitmap();
  Changed();
}

void TJPEGImage::SetCompressionQuality(int quality) { FCompressionQuality = std::clamp(quality, 1, 100); }

void TJPEGImage::SetPalette(HPALETTE palette) {
  if (palette == FPalette) return;
  if (FPalette) DeleteObject(FPalette);
  FPalette = palette;
  FreeBitmap();
  Changed();
}

void TJPEGImage::Assign(const TPersistent& source) {
  if (auto* jpeg = dynamic_cast<const TJPEGImage*>(&source)) {
    if (jpeg == this) return;
    FData = jpeg->FData;
    FImageWidth = jpeg->FImageWidth;
    FImageHeight = jpeg->FImageHeight;
    FImageGray = jpeg->FImageGray;
    FPixelFormat = jpeg->FPixelFormat;
    FGrayscale = jpeg->FGrayscale;
    FScale = jpeg->FScale;
    FCompressionQuality = jpeg->FCompressionQuality;
    FreeBitmap();
    Changed();
    return;
  }
  if (auto* bitmap = dynamic_cast<const TBitmap*>(&source)) {
    if (bitmap->Empty()) throw EInvalidGraphicOperation("Cannot compress an empty bitmap");
    TBitmap rgb;
    rgb.Assign(*bitmap);
    rgb.SetPixelFormat(pf24bit);
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    char message[JMSG_LENGTH_MAX];
    bool ok = Encode(rgb, FCompressionQuality, out, outSize, message);
    std::string data = ok && out ? std::string(reinterpret_cast<char*>(out), outSize) : std::string();
    std::free(out);
    if (!ok) throw EJPEG("JPEG error: %s", {message});
    FData = std::move(data);
    FImageWidth = rgb.Width();
    FImageHeight = rgb.Height();
    FImageGray = false;
    FreeBitmap();
    Changed();
    return;
  }
  TGraphic::Assign(source);
}

void TJPEGImage::LoadFromStream(TStream& stream) {
  int64_t available = std::max<int64_t>(0, stream.Size() - stream.Position());
  // libjpeg takes the size as unsigned long, 32 bits on Windows: the bound
  // keeps it exact.
  if (available > (int64_t(1) << 30)) throw EJPEG("JPEG image is too large (%d bytes)", {available});
  std::string data(static_cast<size_t>(available), '\0');
  stream.ReadBuffer(data.data(), available);
  THeader header;
  char message[JMSG_LENGTH_MAX];
  if (!ReadHeader(data, header, message)) throw EJPEG("JPEG error: %s", {message});
  if (header.Width <= 0 || header.Height <= 0) throw EJPEG("JPEG error: empty image");
  FData = std::move(data);
  FImageWidth = header.Width;
  FImageHeight = header.Height;
  FImageGray = header.Gray;
  FreeBitmap();
  Changed();
}

void TJPEGImage::SaveToStream(TStream& stream) {
  if (!FData.empty()) stream.WriteBytes(FData);
}

void TJPEGImage::DIBNeeded() { Bitmap(); }

TBitmap* TJPEGImage::Bitmap() {
  if (FData.empty()) return nullptr;
  if (!FBitmap) {
    auto bitmap = std::make_unique<TBitmap>();
    std::vector<uint32_t> colors;
    if (FPixelFormat == jf8Bit && !FGrayscale && !FImageGray) {
      TBitmap table; // empty: only its default 8-bit colour table
      table.SetPixelFormat(pf8bit);
      if (FPalette) {
        PALETTEENTRY entries[256];
        UINT n = GetPaletteEntries(FPalette, 0, 256, entries);
        for (UINT i = 0; i < n; ++i)
          colors.push_back(static_cast<uint32_t>(entries[i].peRed) << 16 | static_cast<uint32_t>(entries[i].peGreen) << 8 |
                           entries[i].peBlue);
      }
      if (colors.empty()) colors = table.ColorTable();
    }
    TDecodeRequest request{FGrayscale, FPixelFormat == jf8Bit, ScaleDivisor(), &colors};
    if (request.EightBit && !colors.empty()) {
      // The bitmap's colour table must be the decoder's map.
      std::vector<uint8_t> memory(sizeof(LOGPALETTE) + colors.size() * sizeof(PALETTEENTRY));
      auto* lp = reinterpret_cast<LOGPALETTE*>(memory.data());
      lp->palVersion = 0x300;
      lp->palNumEntries = static_cast<WORD>(colors.size());
      for (size_t i = 0; i < colors.size(); ++i)
        lp->palPalEntry[i] = {static_cast<BYTE>(colors[i] >> 16), static_cast<BYTE>(colors[i] >> 8),
                              static_cast<BYTE>(colors[i]), 0};
      bitmap->SetPixelFormat(pf8bit);
      bitmap->SetPalette(CreatePalette(lp));
    }
    char message[JMSG_LENGTH_MAX];
    if (!Decode(FData, request, *bitmap, message)) throw EJPEG("JPEG error: %s", {message});
    FBitmap = std::move(bitmap);
  }
  return FBitmap.get();
}

void TJPEGImage::Draw(TCanvas& canvas, const TRect& r) {
  if (TBitmap* bitmap = Bitmap()) canvas.StretchDraw(r, bitmap);
}

void TJPEGImage::AssignTo(TPersistent& dest) const {
  if (auto* bitmap = dynamic_cast<TBitmap*>(&dest)) {
    TBitmap* decoded = const_cast<TJPEGImage*>(this)->Bitmap();
    if (decoded) {
      bitmap->Assign(*decoded);
    } else {
      bitmap->SetSize(0, 0);
    }
    return;
  }
  TGraphic::AssignTo(dest);
}
