// Pictures in the viewer: a host that defers every picture, the pending
// boxes, InsertDeferredImage with a tiny BMP (both pictures shown, the
// reading place kept), the failed picture, insertions after a reload or
// during a load, the cache count, ViewImages and the picture events.
#include <windows.h>

#include "html/HtPanels.h"
#include "html/HtView.h"
#include "tests/GuiTesting.h"
#include "tests/html/HtViewTesting.h"
#include "tests/ImageTesting.h"
#include "tests/html/HtImageFixtures.h"

namespace {

using htmltest::SolidBmp;
using htmltest::StreamOf;

// Takes pages with pictures through the viewer, using a fixture whose request handler answers with
// PendingImageStream(), so that a picture stays pending until a test hands its bytes to
// InsertDeferredImage. FRequests logs the sources asked for, which tells a picture found in the
// cache from one fetched again. The picture objects are gathered from the layout's sections and
// checked for their picture and box. Pixel and mouse tests paint the panel to a bitmap before they
// use PaintX and PaintY.
std::string ImageRows(int n) {
  std::string s;
  for (int i = 1; i <= n; ++i) s += "<p style='margin:0'><a name=v" + std::to_string(i) + ">verse " + std::to_string(i) + "</a></p>";
  return s;
}

// Collects pointers in section order, which is the order of the pictures on the page. They point
// into the layout, so the list has to be gathered again after another page is loaded.
std::vector<TImageObj*> Images(THtmlView& view) {
  std::vector<TImageObj*> out;
  for (TSection* s : view.Layout().Sections())
    for (int i = 0; i < s->Images.Count(); ++i) out.push_back(s->Images[i]);
  return out;
}

} // namespace

class ViewImagesTest : public THtViewTest {
protected:
  void SetUp() override {
    THtViewTest::SetUp();
    // Set before a page is loaded, because a load asks for its pictures while it runs.
    View->SetOnImageRequest([this](TObject* sender, const std::string& src, TMemoryStream*& stream) {
      EXPECT_EQ(sender, View);
      FRequests.push_back(src);
      // This stream stands for a picture that will come later; the viewer then shows
      // PendingPicture() in the box.
      stream = PendingImageStream();
    });
  }
  // Distance of an anchor from the top of the panel: its place in the document less the scroll
  // position. A value that stays the same means the reader sees the anchor at the same height.
  int AnchorTop(const std::string& name) { return View->Layout().AnchorY(name) - View->VScrollPosition(); }
  std::vector<std::string> FRequests;
};

TEST_F(ViewImagesTest, DeferredPicturesArriveTogetherAndKeepTheReadingPlace) {
  View->LoadFromString("<body marginwidth=0 marginheight=0><img src=gen.bmp> <img src=GEN.bmp> "
                       "<img src=gen.bmp width=30 height=20>" +
                       ImageRows(100));
  // Three elements make one request: gen.bmp and GEN.bmp count as the same source.
  EXPECT_EQ(FRequests, std::vector<std::string>{"gen.bmp"});
  std::vector<TImageObj*> images = Images(*View);
  ASSERT_EQ(images.size(), 3u);
  for (TImageObj* im : images) {
    EXPECT_EQ(im->Picture, PendingPicture());
    EXPECT_GE(im->BoxWidth, 24);
    EXPECT_GE(im->BoxHeight, 20);
  }
  ASSERT_TRUE(View->ScrollToAnchor("v60"));
  int before = AnchorTop("V60");
  int height = View->DocHeight();
  // A picture 40 pixels high: the first line grows by 16 pixels.
  auto stream = StreamOf(SolidBmp(8, 40, 0x0000FF));
  ASSERT_TRUE(View->InsertDeferredImage("gen.bmp", stream.get()));
  EXPECT_EQ(View->DocHeight(), height + 16);
  // The page above verse 60 has grown by 16 pixels, so the scroll position must have moved by as
  // much to keep the verse in place; one pixel of difference is allowed.
  EXPECT_NEAR(AnchorTop("V60"), before, 1);
  // The pointers gathered before the insertion are used again: the picture is exchanged inside the
  // existing objects and the page is not built anew.
  for (TImageObj* im : images) EXPECT_EQ(im->Picture->Width(), 8);
  EXPECT_EQ(images[0]->BoxWidth, 8);
  // The third picture states width=30 and keeps it, while the first has no width of its own and
  // takes the 8 pixels of the bitmap.
  EXPECT_EQ(images[2]->BoxWidth, 30);
  EXPECT_EQ(FRequests.size(), 1u);
  // All three are painted in the picture's colour.
  View->ScrollTo(0);
  std::unique_ptr<TBitmap> shot = PaintControlToBitmap(View->PaintPanel());
  testsupport::SaveArtifact(*shot, "view-deferred-pictures");
  for (TImageObj* im : images) {
    SCOPED_TRACE(im->BoxWidth);
    // SolidBmp takes its colour in red-green-blue order and a TColor is the reverse, so the
    // 0x0000FF given above is blue and reads here as 0xFF0000.
    EXPECT_TRUE(testsupport::PixelIs(*shot, im->PaintX + im->BoxWidth / 2, im->PaintY + im->BoxHeight / 2, 0xFF0000));
  }
}

TEST_F(ViewImagesTest, UndecodableStreamGivesTheFailedPicture) {
  View->LoadFromString("<img src=a alt='no picture'>");
  auto stream = StreamOf("this is no picture of any kind");
  // The answer is true although the bytes cannot be decoded: it tells that the viewer took the
  // call, not that a picture came of it.
  ASSERT_TRUE(View->InsertDeferredImage("a", stream.get()));
  TImageObj* im = Images(*View).at(0);
  EXPECT_EQ(im->Picture, FailedPicture());
  // The box of a failed picture has to hold the alternative text too, so the width of "no picture"
  // in 8-point Arial is added to the 24 pixels.
  EXPECT_GE(im->BoxWidth, 24 + FMeasurer.TextWidth({"Arial", 8}, L"no picture"));
  std::unique_ptr<TBitmap> shot = PaintControlToBitmap(View->PaintPanel());
  testsupport::SaveArtifact(*shot, "view-failed-picture");
  // The 16 x 16 picture stands 4 pixels inside the box: its yellow face.
  EXPECT_TRUE(testsupport::PixelIs(*shot, im->PaintX + 4 + 4, im->PaintY - View->Document().ViewTop + 4 + 6, 0x00FFFF));
}

TEST_F(ViewImagesTest, InsertionAfterReloadOrDuringLoadDoesNothing) {
  View->LoadFromString("<img src=a>");
  View->LoadFromString("<p>text</p>");
  auto stream = StreamOf(SolidBmp(2, 2, 0));
  EXPECT_TRUE(View->InsertDeferredImage("a", stream.get()));
  // Bytes for a source that the shown page does not use are not kept in the cache either.
  EXPECT_EQ(View->ImageCache()->Count(), 0);
  // Starts as true so that the false expected below proves both that the handler ran and that the
  // call was refused.
  bool answered = true;
  View->OnProcessing = [&](TObject*, bool processing) {
    // OnProcessing reports true at the start of a load and false at its end; the insertion is
    // tried at the start, while the load is running.
    if (processing) answered = View->InsertDeferredImage("a", stream.get());
  };
  View->LoadFromString("<img src=a>");
  EXPECT_FALSE(answered);
  EXPECT_EQ(Images(*View).at(0)->Picture, PendingPicture());
}

TEST_F(ViewImagesTest, CacheCountDecidesWhenAPictureIsFetchedAgain) {
  std::string bmp = SolidBmp(2, 2, 0xFF);
  // The handler hands out bare pointers, so this vector keeps the streams alive until the test
  // ends.
  std::vector<std::unique_ptr<TMemoryStream>> streams;
  View->SetOnImageRequest([&](TObject*, const std::string& src, TMemoryStream*& stream) {
    FRequests.push_back(src);
    stream = streams.emplace_back(StreamOf(bmp)).get();
  });
  // The count is held between 0 and 20: 25 is cut to 20, and the -1 below becomes 0.
  View->SetImageCacheCount(25);
  EXPECT_EQ(View->ImageCacheCount(), 20);
  View->SetImageCacheCount(-1);
  EXPECT_EQ(View->ImageCacheCount(), 0);
  // Each load ages the idle entries; one idle for more loads than the count
  // is fetched again, with a count of 0 at every load.
  struct TStep {
    int Count;
    const char* Page;
    size_t Requests;
  } steps[] = {{1, "<img src=p>", 1}, {1, "<img src=p>", 1}, {1, "x", 1}, {1, "<img src=p>", 2},
               {2, "x", 2},           {2, "<img src=p>", 2}, {0, "<img src=p>", 3}, {0, "<img src=p>", 4}};
  // With a count of 1 the first load of p asks for it, the second finds it cached, page x leaves
  // it idle once and the next p asks again, which makes 2 requests. With a count of 2 the same
  // idle load is survived.
  for (const TStep& s : steps) {
    View->SetImageCacheCount(s.Count);
    View->LoadFromString(s.Page);
    EXPECT_EQ(FRequests.size(), s.Requests) << s.Count << " " << s.Page;
  }
}

TEST_F(ViewImagesTest, ViewImagesOffShowsPlaceholders) {
  View->LoadFromString("<img src=a width=50 height=40>text");
  EXPECT_EQ(FRequests.size(), 1u);
  View->SetViewImages(false);
  EXPECT_FALSE(View->ViewImages());
  auto stream = StreamOf(SolidBmp(2, 2, 0x00FF00));
  // The picture is handed over while pictures are switched off, so switching them on again can
  // show it without another load.
  View->InsertDeferredImage("a", stream.get());
  std::unique_ptr<TBitmap> shot = PaintControlToBitmap(View->PaintPanel());
  TImageObj* im = Images(*View).at(0);
  // The globe, not the green picture, stands in the box.
  EXPECT_EQ(testsupport::CountPixels(*shot, TRect(im->PaintX, im->PaintY, im->PaintX + 50, im->PaintY + 40), 0x00FF00),
            0);
  View->SetViewImages(true);
  shot = PaintControlToBitmap(View->PaintPanel());
  // The box has 50 x 40 = 2000 pixels; more than 1000 green ones show that the 2 x 2 picture was
  // stretched over it, as unscaled it would give 4.
  EXPECT_GT(testsupport::CountPixels(*shot, TRect(im->PaintX, im->PaintY, im->PaintX + 50, im->PaintY + 40), 0x00FF00),
            1000);
}

TEST_F(ViewImagesTest, PictureEventsCarryThePointInsideThePicture) {
  View->LoadFromString("<body marginwidth=0 marginheight=0><img src=a width=50 height=40>");
  // Painting first gives the picture its place in the panel, which the mouse messages below are
  // aimed by.
  PaintControlToBitmap(View->PaintPanel());
  TImageObj* over = nullptr;
  int ox = -1, oy = -1, clicks = 0;
  View->OnImageOver = [&](TObject*, TImageObj* obj, TShiftState, int x, int y) {
    over = obj;
    ox = x;
    oy = y;
  };
  View->OnImageClick = [&](TObject*, TImageObj*, TMouseButton, TShiftState, int, int) { ++clicks; };
  TImageObj* im = Images(*View).at(0);
  HWND panel = View->PaintPanel()->Handle();
  PostMessageW(panel, WM_MOUSEMOVE, 0, MAKELPARAM(im->PaintX + 5, im->PaintY + 7));
  PostMessageW(panel, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(im->PaintX + 5, im->PaintY + 7));
  PostMessageW(panel, WM_LBUTTONUP, 0, MAKELPARAM(im->PaintX + 5, im->PaintY + 7));
  // The click comes from the last message posted, so once it is counted the move before it has
  // been handled too.
  ASSERT_TRUE(PumpUntil([&] { return clicks > 0; }, 2000));
  EXPECT_EQ(over, im);
  EXPECT_EQ(View->Document().ImageUnderMouse, im);
  EXPECT_EQ(ox, 5);
  EXPECT_EQ(oy, 7);
}

TEST_F(ViewImagesTest, MapAreasAndServerMapsActAsLinks) {
  View->LoadFromString("<body marginwidth=0 marginheight=0><map name=nav>"
                       "<area shape=rect coords=0,0,19,19 href=left.htm><area shape=circle coords=40,10,8 href=right.htm>"
                       "</map><img src=a usemap=#Nav width=60 height=20><br>"
                       "<a href=map.cgi><img src=a ismap width=30 height=30></a><br><a href=plain.htm>text</a>");
  PaintControlToBitmap(View->PaintPanel());
  std::vector<TImageObj*> images = Images(*View);
  ASSERT_EQ(images.size(), 2u);
  TImageObj *nav = images[0], *server = images[1];
  std::vector<std::string> covered, clicked;
  View->OnHotSpotCovered = [&](TObject*, const std::string& url) { covered.push_back(url); };
  View->OnHotSpotClick = [&](TObject*, const std::string& url, bool& handled) {
    clicked.push_back(url);
    handled = true;
  };
  HWND panel = View->PaintPanel()->Handle();
  struct TMove {
    TImageObj* Over;
    int X, Y;
    const char* Url;
  } moves[] = {
      {nav, 5, 5, "left.htm"},       {nav, 25, 15, ""},           {nav, 44, 12, "right.htm"},
      {server, 10, 20, "map.cgi?10,20"}, {server, 11, 20, "map.cgi?11,20"},
  };
  // The rectangle ends at 19 and the circle has radius 8 around (40, 10). So (25, 15) is outside
  // both and reports an empty address, while (44, 12) is about 4.5 from the centre and belongs to
  // right.htm.
  for (const TMove& m : moves) {
    // A new report is demanded for each move. On the server map the point is part of the address,
    // so moving from 10 to 11 has to report again.
    size_t before = covered.size();
    PostMessageW(panel, WM_MOUSEMOVE, 0, MAKELPARAM(m.Over->PaintX + m.X, m.Over->PaintY + m.Y));
    ASSERT_TRUE(PumpUntil([&] { return covered.size() > before; }, 2000)) << m.Url;
    EXPECT_EQ(covered.back(), m.Url);
  }
  // A click follows the area's link, or the server map's with the point.
  auto click = [&](TImageObj* over, int x, int y, int waitMs = 2000) {
    LPARAM at = MAKELPARAM(over->PaintX + x, over->PaintY + y);
    PostMessageW(panel, WM_MOUSEMOVE, 0, at);
    PostMessageW(panel, WM_LBUTTONDOWN, MK_LBUTTON, at);
    PostMessageW(panel, WM_LBUTTONUP, 0, at);
    // Read after posting yet still before the click is handled: the messages wait in the queue
    // until PumpUntil runs.
    size_t before = clicked.size();
    return PumpUntil([&] { return clicked.size() > before; }, waitMs);
  };
  ASSERT_TRUE(click(server, 3, 4));
  ASSERT_TRUE(click(nav, 40, 10));
  EXPECT_EQ(clicked, (std::vector<std::string>{"map.cgi?3,4", "right.htm"}));
  // No area under the point: no link to follow.
  EXPECT_FALSE(click(nav, 30, 2, 300));
}

TEST_F(ViewImagesTest, DocumentBackgroundPictureIsTiledAndMayArriveLater) {
  const std::string tile = htmltest::HalvesBmp(); // left half red, right half blue
  View->LoadFromString("<body background=bg.bmp marginwidth=0 marginheight=0>text");
  EXPECT_EQ(FRequests, std::vector<std::string>{"bg.bmp"});
  std::unique_ptr<TBitmap> shot = PaintControlToBitmap(View->PaintPanel());
  EXPECT_EQ(testsupport::CountPixels(*shot, TRect(100, 100, 200, 200), 0x0000FF), 0);
  auto stream = StreamOf(tile);
  ASSERT_TRUE(View->InsertDeferredImage("bg.bmp", stream.get()));
  shot = PaintControlToBitmap(View->PaintPanel());
  testsupport::SaveArtifact(*shot, "view-background-tiles");
  struct TProbe {
    int X, Y;
    TColor Colour;
  } probes[] = {{100, 100, 0x0000FF}, {102, 101, 0xFF0000}, {203, 150, 0xFF0000}, {301, 251, 0x0000FF}};
  // The probes fit a tile four pixels wide repeated from the left edge: columns 100 and 301 leave
  // 0 and 1, the red half, and 102 and 203 leave 2 and 3, the blue half.
  for (const TProbe& p : probes) EXPECT_TRUE(testsupport::PixelIs(*shot, p.X, p.Y, p.Colour));
  EXPECT_FALSE(View->BackgroundFixed());
  // The late picture came in through the insertion, with no second request.
  EXPECT_EQ(FRequests.size(), 1u);
}

TEST_F(ViewImagesTest, ThinBackgroundPictureCoversThePanel) {
  std::vector<std::unique_ptr<TMemoryStream>> streams;
  View->SetOnImageRequest([&](TObject*, const std::string&, TMemoryStream*& stream) {
    stream = streams.emplace_back(StreamOf(SolidBmp(1, 3, 0x00FF00))).get();
  });
  View->LoadFromString("<body background=thin.bmp>");
  std::unique_ptr<TBitmap> shot = PaintControlToBitmap(View->PaintPanel());
  int w = View->PaintPanel()->Width();
  // The picture is one pixel wide and three high, so 60 rows take 20 tiles down and one tile per
  // column across; a single gap would make the count fall short.
  EXPECT_EQ(testsupport::CountPixels(*shot, TRect(0, 0, w, 60), 0x00FF00), w * 60);
}

TEST_F(ViewImagesTest, HostPanelsStandWhereThePanelElementFlows) {
  ThvPanel* made = nullptr;
  int ended = 0;
  View->SetOnPanelCreate([&](TObject* sender, const std::string& name, const std::string&, const std::string&,
                             ThvPanel* panel) {
    EXPECT_EQ(sender, View);
    EXPECT_EQ(name, "clock");
    made = panel;
    // The handler sizes the panel during the load and leaves Left and Top as they are, since the
    // flow of the line decides its place.
    panel->SetBounds(panel->Left(), panel->Top(), 50, 30);
    panel->SetColor(0x00FF00);
  });
  View->SetOnPanelDestroy([&](TObject*, ThvPanel* panel) {
    EXPECT_EQ(panel, made);
    ++ended;
  });
  View->LoadFromString("<body marginwidth=0 marginheight=0>ab<panel name=clock>cd");
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->Parent(), View->PaintPanel());
  std::unique_ptr<TBitmap> shot = PaintControlToBitmap(View->PaintPanel());
  testsupport::SaveArtifact(*shot, "view-host-panel");
  // After "ab" (8 pixels a character) and 3 pixels of space.
  EXPECT_EQ(made->Left(), 2 * 8 + 3);
  EXPECT_GE(made->Top(), 0);
  EXPECT_LT(made->Top(), 40);
  EXPECT_EQ(ended, 0);
  // Loading another page is what ends the panel, and the event must come once.
  View->LoadFromString("x");
  EXPECT_EQ(ended, 1);
}
