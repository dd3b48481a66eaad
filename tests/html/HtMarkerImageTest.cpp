// A list item's list-style-image in place of its marker: drawn once the
// host has given it, the marker meanwhile and when the picture fails.
#include <windows.h>

#include <map>

#include "html/HtView.h"
#include "tests/GuiTesting.h"
#include "tests/ImageTesting.h"
#include "tests/html/HtImageFixtures.h"
#include "tests/html/HtViewTesting.h"

namespace {

const TColor MarkerRed = RGBColor(0xFF, 0, 0), MarkerBlack = RGBColor(0, 0, 0);

class MarkerImageTest : public THtViewTest {
protected:
  void SetUp() override {
    THtViewTest::SetUp();
    View->SetDefBackground(clWhite);
    View->SetDefFontColor(clBlack);
    View->SetOnImageRequest([this](TObject*, const std::string& src, TMemoryStream*& stream) {
      auto it = FPictures.find(src);
      stream = it == FPictures.end() ? PendingImageStream() : it->second.get();
    });
  }
  // The 40 pixels left of the item's text, where the marker stands.
  int MarkerPixels(TColor c, const char* artifact) {
    std::unique_ptr<TBitmap> shot = PaintControlToBitmap(View->PaintPanel());
    testsupport::SaveArtifact(*shot, artifact);
    return testsupport::CountPixels(*shot, TRect(0, 0, 40, 30), c);
  }
  std::map<std::string, std::unique_ptr<TMemoryStream>> FPictures;
};

} // namespace

TEST_F(MarkerImageTest, ThePictureStandsWhereTheMarkerWould) {
  const std::string page = "<body marginwidth=0 marginheight=0><ul style='margin:0 0 0 40px; "
                           "list-style-image:url(mark.bmp)'><li>item</ul>";
  View->LoadFromString(page);
  // Deferred: the disc meanwhile.
  EXPECT_EQ(MarkerPixels(MarkerRed, "html-marker-image-pending"), 0);
  EXPECT_GT(MarkerPixels(MarkerBlack, "html-marker-image-pending"), 0);
  auto stream = htmltest::StreamOf(htmltest::SolidBmp(8, 8, 0xFF0000));
  ASSERT_TRUE(View->InsertDeferredImage("mark.bmp", stream.get()));
  EXPECT_EQ(MarkerPixels(MarkerRed, "html-marker-image"), 64);
  EXPECT_EQ(MarkerPixels(MarkerBlack, "html-marker-image"), 0);
  // Its left 16 pixels before the text, its bottom on the text's baseline.
  int x = 0, y = 0;
  ASSERT_TRUE(View->DisplayPosToPoint(0, x, y));
  std::unique_ptr<TBitmap> shot = PaintControlToBitmap(View->PaintPanel());
  int baseline = View->Layout().BoxOf(View->Layout().Sections().at(0))->Lines.at(0).Baseline();
  EXPECT_TRUE(testsupport::PixelIs(*shot, 40 - 16, baseline - 8, MarkerRed));
  EXPECT_TRUE(testsupport::PixelIs(*shot, 40 - 9, baseline - 1, MarkerRed));
  EXPECT_FALSE(testsupport::PixelIs(*shot, 40 - 17, baseline - 1, MarkerRed));
  EXPECT_FALSE(testsupport::PixelIs(*shot, 40 - 16, baseline, MarkerRed));

  // A picture that fails leaves the list's own marker.
  FPictures["bad.bmp"] = htmltest::StreamOf("not a picture");
  View->LoadFromString("<body marginwidth=0 marginheight=0><ul style='margin:0 0 0 40px; "
                       "list-style-image:url(bad.bmp)'><li>item</ul>");
  EXPECT_EQ(MarkerPixels(MarkerRed, "html-marker-image-failed"), 0);
  EXPECT_GT(MarkerPixels(MarkerBlack, "html-marker-image-failed"), 0);
}
