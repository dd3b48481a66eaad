// Fonts and pictures in form descriptions: a control's own font stored value
// by value (only what differs from a new font, nothing when the font is the
// parent's), a picture stored as its kind and its file, both read back
// equal, and damaged values refused with the previous ones kept.
#include <gtest/gtest.h>

#include <string>

#include "platform/gui/ExtCtrls.h"
#include "platform/gui/Filer.h"
#include "platform/gui/JpegImage.h"
#include "platform/gui/StdCtrls.h"
#include "platform/rtl/Streams.h"
#include "tests/ImageTesting.h"
#include "tests/platform/gui/FormBytes.h"
#include "tests/platform/gui/IconBytes.h"

using testsupport::PixelAt;
using testsupport::PixelIs;

namespace {

// A new font's height: 8 points at the screen's resolution, rounded.
int NewFontHeight() {
  // Adding 36, half of 72, before the integer division rounds to the nearest pixel. At 96 pixels
  // per inch, 8 * 96 + 36 is 804, and 804 / 72 gives 11, so the result is -11. The sign is
  // negative because GDI takes a negative font height as the character height, without the
  // internal leading.
  int ppi = ScreenPixelsPerInch();
  return -((8 * ppi + 36) / 72);
}

TEST(FontStorage, AControlsOwnFontIsStoredValueByValueAndComesBack) {
  TLabel label(nullptr);
  TFont& f = *label.Font();
  // The values are chosen to need different widths in the stream: 204 and clRed (0xFF, or 255) are
  // above 127 and so take two bytes, while -15 fits in one.
  f.SetCharset(204);
  f.SetColor(clRed);
  f.SetHeight(-15);
  f.SetName("Tahoma");
  f.SetStyle(fsBold | fsItalic);
  std::string bytes = Written(label);
  // In the table's order, each in its fewest bytes; ParentFont after the
  // values, since reading a value ends the inheritance.
  EXPECT_NE(bytes.find(TFormBytes()
                           .Short("Font.Charset").Int16(204)
                           .Short("Font.Color").Int16(0xFF)
                           .Short("Font.Height").Int8(-15)
                           .Short("Font.Name").String("Tahoma")
                           .Short("Font.Style").Set("fsBold", "fsItalic")
                           .Short("ParentFont").False()
                           .Bytes()),
            std::string::npos);

  // Reading into a second, fresh label means the values checked below can come only from the
  // bytes, not from the setters above.
  TLabel back(nullptr);
  ReadInto(bytes, back);
  EXPECT_FALSE(back.ParentFont());
  const TFont& b = *back.Font();
  EXPECT_EQ(b.Charset(), 204);
  EXPECT_EQ(b.Color(), clRed);
  EXPECT_EQ(b.Height(), -15);
  EXPECT_EQ(b.Name(), "Tahoma");
  EXPECT_EQ(b.Style(), fsBold | fsItalic);
}

TEST(FontStorage, OnlyValuesThatDifferFromANewFontAreStoredAndAnInheritedFontNotAtAll) {
  // NameCount searches for the length byte together with the name, so a longer name that merely
  // ends in one of these is not counted.
  const char* values[] = {"Font.Charset", "Font.Color", "Font.Height", "Font.Name", "Font.Style"};
  struct TCase {
    const char* what;
    void (*change)(TLabel&);
    const char* stored; // the one value written, or null for none
    bool parentFontStored;
  } cases[] = {
      {"untouched", [](TLabel&) {}, nullptr, false},
      {"own font equal to a new one",
       [](TLabel& l) { l.SetParentFont(false); }, nullptr, true},
      {"values set back to a new font's",
       [](TLabel& l) {
         // The font is changed and then put back, so only a comparison of values can find nothing
         // to store; a record of "was touched" would fail here. ParentFont is still stored,
         // because touching the font ended the inheritance.
         l.Font()->SetHeight(-30);
         l.Font()->SetName("Arial");
         l.Font()->SetHeight(NewFontHeight());
         l.Font()->SetName("MS Sans Serif");
       },
       nullptr, true},
      {"height alone", [](TLabel& l) { l.Font()->SetHeight(NewFontHeight() - 1); }, "Font.Height", true},
      {"underlined", [](TLabel& l) { l.Font()->SetStyle(fsUnderline); }, "Font.Style", true},
      {"changed, then inherited again",
       [](TLabel& l) {
         l.Font()->SetName("Arial");
         l.Font()->SetColor(clBlue);
         // Inheriting again has to be the last step, since setting any of the values before it
         // gives the label a font of its own.
         l.SetParentFont(true);
       },
       nullptr, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    TLabel label(nullptr);
    c.change(label);
    std::string bytes = Written(label);
    // The null test comes first because a std::string cannot be built from a null pointer.
    // Building one also makes the comparison go by text and not by address.
    for (const char* name : values)
      EXPECT_EQ(NameCount(bytes, name), c.stored && name == std::string(c.stored) ? 1 : 0) << name;
    EXPECT_EQ(NameCount(bytes, "ParentFont"), c.parentFontStored ? 1 : 0);
    TLabel back(nullptr);
    ReadInto(bytes, back);
    EXPECT_EQ(back.ParentFont(), label.ParentFont());
    // An inherited font leaves nothing in the bytes, so its values are compared only when the
    // label has its own.
    if (!label.ParentFont()) {
      EXPECT_EQ(back.Font()->Height(), label.Font()->Height());
      EXPECT_EQ(back.Font()->Style(), label.Font()->Style());
      EXPECT_EQ(back.Font()->Name(), label.Font()->Name());
    }
  }
}

TEST(FontStorage, ADamagedFontValueRaisesAndKeepsThePreviousOne) {
  // Each row damages one thing. The face name of 32 letters is one too long, as a GDI face name
  // has room for 32 characters including the closing NUL. The name with a NUL passes its length of
  // 6 explicitly, or the string would stop at "Ari". The height of two 32-bit halves, low half
  // first, is 1 * 2^32, just past what 32 bits hold.
  struct TCase {
    const char* what;
    TFormBytes value;
  } cases[] = {
      {"charset above a byte", TFormBytes().Short("Font.Charset").Int16(256)},
      {"negative charset", TFormBytes().Short("Font.Charset").Int8(-1)},
      {"charset as text", TFormBytes().Short("Font.Charset").String("RUSSIAN_CHARSET")},
      {"height as text", TFormBytes().Short("Font.Height").String("-12")},
      {"height beyond 32 bits", TFormBytes().Short("Font.Height").U8(19).U32(0).U32(1)},
      {"empty name", TFormBytes().Short("Font.Name").String("")},
      {"name longer than a face name", TFormBytes().Short("Font.Name").String(std::string(32, 'A'))},
      {"name with a NUL", TFormBytes().Short("Font.Name").String(std::string("Ari\0al", 6))},
      {"name as a number", TFormBytes().Short("Font.Name").Int8(4)},
      {"unknown style", TFormBytes().Short("Font.Style").Set("fsBold", "fsBlinking")},
      {"style not a set", TFormBytes().Short("Font.Style").Ident("fsBold")},
      {"colour as text", TFormBytes().Short("Font.Color").String("clRed")},
      {"unknown font value", TFormBytes().Short("Font.Pitchfork").Int8(1)},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    TLabel label(nullptr);
    // The label has its own font before the read, so a reader that fell back to a new font's name
    // or style on an error would be caught as well as one that stored the bad value.
    label.Font()->SetCharset(161);
    label.Font()->SetHeight(-11);
    label.Font()->SetName("Courier New");
    label.Font()->SetStyle(fsItalic);
    label.Font()->SetColor(clGreen);
    TFormBytes bytes = TFormBytes().Head("TLabel");
    // The two zero bytes close the property list and the list of child components. With them the
    // description is complete, and the value in the middle is the only reason for the read to
    // fail.
    bytes.Raw(c.value.Bytes()).Null().Null();
    EXPECT_THROW(ReadInto(bytes.Bytes(), label), EStreamError);
    EXPECT_EQ(label.Font()->Charset(), 161);
    EXPECT_EQ(label.Font()->Height(), -11);
    EXPECT_EQ(label.Font()->Name(), "Courier New");
    EXPECT_EQ(label.Font()->Style(), fsItalic);
    EXPECT_EQ(label.Font()->Color(), clGreen);
  }
}

// A 5x3 bitmap whose every pixel has its own colour.
void PaintPattern(TBitmap& bitmap) {
  // Red depends on the column alone and green on the row alone, so a swapped or shifted row or
  // column shows up. The largest values, at (4, 2), are 170, 185 and 102, so none overflows a
  // byte. A row of 5 pixels takes 15 bytes, which a BMP file pads to 16, so row padding is
  // exercised too.
  bitmap.SetPixelFormat(pf24bit);
  bitmap.SetSize(5, 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) bitmap.Canvas()->SetPixels(x, y, TColor(RGB(40 * x + 10, 90 * y + 5, 17 * (x + y))));
}


// The graphic drawn on a white 24-bit bitmap of its size.
void Render(TGraphic& graphic, TBitmap& out) {
  out.SetPixelFormat(pf24bit);
  out.SetSize(graphic.Width(), graphic.Height());
  // The background is filled before drawing because a graphic may leave pixels untouched, as an
  // icon's transparent parts do. Two renderings can then be compared without leftovers from the
  // bitmap's earlier contents.
  out.Canvas()->Brush()->SetColor(clWhite);
  out.Canvas()->FillRect(Rect(0, 0, graphic.Width(), graphic.Height()));
  out.Canvas()->Draw(0, 0, &graphic);
}

TEST(PictureStorage, ABitmapIsStoredAsItsKindAndFileAndComesBackPixelForPixel) {
  TImage image(nullptr);
  PaintPattern(*image.Picture()->Bitmap());
  std::string bytes = Written(image);

  // "Picture.Data": a binary value holding the class name, the file's length
  // and the BMP file.
  std::string key = TFormBytes().Short("Picture.Data").Bytes();
  size_t at = bytes.find(key);
  ASSERT_NE(at, std::string::npos);
  // The stream starts just past the property's name, at the value's type byte. The reads below
  // depend on their order, as each moves the position on to the next field.
  TStringStream data(bytes.substr(at + key.size()));
  ASSERT_EQ(data.ReadU8(), 10); // vaBinary
  uint32_t total = data.ReadU32();
  EXPECT_EQ(data.ReadBytes(data.ReadU8()), "TBitmap");
  uint32_t fileSize = data.ReadU32();
  // The outer length covers the name's length byte, the 7 letters of "TBitmap", the 4 bytes of the
  // file's length and the file, but not the type byte or itself.
  EXPECT_EQ(total, 1 + 7 + 4 + fileSize);
  EXPECT_EQ(data.ReadBytes(2), "BM");

  TImage back(nullptr);
  ReadInto(bytes, back);
  // The cast checks the kind of the object the reader made; the size and pixels are looked at only
  // once it is known to be a bitmap.
  auto* bitmap = dynamic_cast<TBitmap*>(back.Picture()->Graphic());
  ASSERT_NE(bitmap, nullptr);
  ASSERT_EQ(bitmap->Width(), 5);
  ASSERT_EQ(bitmap->Height(), 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) EXPECT_TRUE(PixelIs(*bitmap, x, y, TColor(RGB(40 * x + 10, 90 * y + 5, 17 * (x + y)))));
}

TEST(PictureStorage, IconsAndJpegPicturesComeBackAsTheirOwnKind) {
  TImage icons(nullptr);
  {
    // The icon is gone at the end of this block, before the picture is written, so the picture
    // must hold its own copy. The JPEG block below relies on the same rule.
    TIcon icon;
    TStringStream file(SolidIcon(8, clBlue));
    icon.LoadFromStream(file);
    icons.Picture()->SetIcon(&icon);
  }
  TImage iconBack(nullptr);
  ReadInto(Written(icons), iconBack);
  auto* icon = dynamic_cast<TIcon*>(iconBack.Picture()->Graphic());
  ASSERT_NE(icon, nullptr);
  TBitmap drawn;
  Render(*icon, drawn);
  EXPECT_EQ(testsupport::CountPixels(drawn, Rect(0, 0, 8, 8), clBlue), 64);

  TImage photos(nullptr);
  {
    TBitmap source;
    PaintPattern(source);
    TJPEGImage jpeg;
    jpeg.SetCompressionQuality(90);
    jpeg.Assign(source);
    photos.Picture()->SetGraphic(&jpeg);
  }
  TImage photoBack(nullptr);
  ReadInto(Written(photos), photoBack);
  auto* jpeg = dynamic_cast<TJPEGImage*>(photoBack.Picture()->Graphic());
  ASSERT_NE(jpeg, nullptr);
  // The same compressed data decodes to the same pixels.
  TBitmap expected, actual;
  // JPEG compression loses detail, so the painted pattern cannot serve as the expected pixels. The
  // picture that was written is decoded instead.
  Render(*photos.Picture()->Graphic(), expected);
  Render(*jpeg, actual);
  ASSERT_EQ(actual.Width(), 5);
  ASSERT_EQ(actual.Height(), 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) EXPECT_EQ(PixelAt(actual, x, y), PixelAt(expected, x, y)) << x << "," << y;
}

TEST(PictureStorage, AnEmptyPictureIsNotStored) {
  // Two kinds of empty are covered: a picture with no graphic at all, and below it one that has a
  // bitmap of zero size.
  TImage empty(nullptr);
  EXPECT_EQ(NameCount(Written(empty), "Picture.Data"), 0);
  TImage emptyBitmap(nullptr);
  emptyBitmap.Picture()->Bitmap(); // a bitmap of no size
  EXPECT_EQ(NameCount(Written(emptyBitmap), "Picture.Data"), 0);
}

// The Data value with the class name and the length field as given.
TFormBytes PictureData(const std::string& className, uint32_t declared, const std::string& file) {
  // The inner part is built first because its size goes into the value's outer length. That outer
  // length is always right, so a wrong "declared" puts only the inner field at odds with the data:
  // for "TBitmap" and a file of n bytes the outer length is 12 + n.
  TFormBytes inner;
  inner.Short(className).U32(declared).Raw(file);
  return TFormBytes().Short("Picture.Data").U8(10).U32(uint32_t(inner.Bytes().size())).Raw(inner.Bytes());
}

TEST(PictureStorage, DamagedPictureDataRaisesAndKeepsThePreviousPicture) {
  std::string bmp;
  {
    TBitmap b(2, 2, pf24bit);
    TStringStream s;
    b.SaveToStream(s);
    bmp = s.DataString();
  }
  std::string badBmp = bmp;
  badBmp[0] = 'X';
  // The case using this declares the shortened size, so the length field agrees with the data and
  // the fault can only be found by reading the BMP itself.
  std::string shortBmp = bmp.substr(0, bmp.size() - 4);
  struct TCase {
    const char* what;
    TFormBytes value;
    // When set, the closing zero bytes are left off, so the input runs out before the value's
    // declared length is reached.
    bool cut = false; // the description ends inside the value
  } cases[] = {
      {"unknown kind", PictureData("TGIFImage", uint32_t(bmp.size()), bmp)},
      {"empty kind", PictureData("", uint32_t(bmp.size()), bmp)},
      {"length larger than the data", PictureData("TBitmap", uint32_t(bmp.size() + 1), bmp)},
      {"length smaller than the data", PictureData("TBitmap", uint32_t(bmp.size() - 1), bmp)},
      {"huge length", PictureData("TBitmap", 0xFFFFFFFF, bmp)},
      {"not a BMP file", PictureData("TBitmap", uint32_t(badBmp.size()), badBmp)},
      {"BMP cut short", PictureData("TBitmap", uint32_t(shortBmp.size()), shortBmp)},
      {"BMP data named a JPEG picture", PictureData("TJPEGImage", uint32_t(bmp.size()), bmp)},
      {"BMP data named an icon", PictureData("TIcon", uint32_t(bmp.size()), bmp)},
      {"kind name past the value's end", TFormBytes().Short("Picture.Data").U8(10).U32(3).U8(200).Raw("TB")},
      {"no length field", TFormBytes().Short("Picture.Data").U8(10).U32(8).Short("TBitmap")},
      {"value not binary", TFormBytes().Short("Picture.Data").String("TBitmap")},
      {"binary past the description's end", TFormBytes().Short("Picture.Data").U8(10).U32(0x7FFFFFFF).Raw("TB"),
       true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    TImage image(nullptr);
    // The earlier picture is 3x2 and lime, unlike the 2x2 bitmap in the damaged data, so a partly
    // loaded replacement would show in the size or the colour.
    image.Picture()->Bitmap()->SetSize(3, 2);
    image.Picture()->Bitmap()->Canvas()->Brush()->SetColor(clLime);
    image.Picture()->Bitmap()->Canvas()->FillRect(Rect(0, 0, 3, 2));
    TGraphic* before = image.Picture()->Graphic();
    TFormBytes bytes = TFormBytes().Head("TImage");
    bytes.Raw(c.value.Bytes());
    if (!c.cut) bytes.Null().Null();
    EXPECT_THROW(ReadInto(bytes.Bytes(), image), EStreamError);
    // The loading flag must be cleared on the failure path too, or the component would go on
    // behaving as if its description were still being read.
    EXPECT_FALSE(image.ComponentState() & csLoading);
    // The very same object must remain, not an equal copy. This is an ASSERT because the next line
    // uses the pointer, which could be dangling if the graphic had been replaced.
    ASSERT_EQ(image.Picture()->Graphic(), before);
    EXPECT_EQ(before->Width(), 3);
    // Pixel (2, 1) is the bottom right corner of the 3x2 bitmap.
    EXPECT_TRUE(PixelIs(*image.Picture()->Bitmap(), 2, 1, clLime));
  }
}

} // namespace
