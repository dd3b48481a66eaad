// Pictures in the document over the fixed measurer: IMG attributes and
// style, the box a picture takes (real, pending, failed, with alt text and
// link frame), the requests made to the host, deferred insertion, the cache
// policy, hit testing and the stand-in pictures.
#include <windows.h>

#include <cstdio>

#include "html/HtImageObj.h"
#include "html/HtLayout.h"
#include "platform/gui/Bitmaps.h"
#include "tests/ImageTesting.h"
#include "tests/html/HtImageFixtures.h"
#include "tests/html/HtTestSupport.h"

namespace htmltest {

namespace {

// Collects the pictures of all text sections in order. The pointers still belong to the document,
// so they are good only until it is cleared or replaced.
std::vector<TImageObj*> ImagesOf(const TSectionList& doc) {
  std::vector<TImageObj*> out;
  for (const TSection* s : TextSections(doc))
    for (int i = 0; i < s->Images.Count(); ++i) out.push_back(s->Images[i]);
  return out;
}

} // namespace

// Each LayOut builds a new document from the handlers as they are at that moment, so a handler
// changed later counts from the next call. FCache lives through the whole test, and a picture
// loaded for one page can therefore serve the next without a request.
class ImageObjTest : public HtmlTest {
protected:
  // Parses and lays the page out at width; the host answers through the
  // handlers set before.
  std::vector<TImageObj*> LayOut(const std::string& html, int width = 400) {
    FDoc = std::make_unique<TSectionList>();
    SetDefaultFonts(*FDoc);
    FDoc->ImageCache = &FCache;
    FDoc->OnImageRequest = FImageRequest;
    FDoc->OnBitmapRequest = FBitmapRequest;
    // The margins are zero so that the full width is room for pictures: 50% of 400 is exactly 200.
    ParseHtmlDocument("<body marginwidth=0 marginheight=0>" + html, *FDoc, {});
    FLayout = std::make_unique<THtLayout>(*FDoc);
    int maxWidth = 0;
    FLayout->LayOut(width, maxWidth);
    return ImagesOf(*FDoc);
  }
  // The host defers every picture and counts the requests by address.
  void DeferAll() {
    FImageRequest = [this](TObject*, const std::string& src, TMemoryStream*& stream) {
      FRequests.push_back(src);
      // Handing over this stream tells the document that the picture will come later through
      // InsertPicture.
      stream = PendingImageStream();
    };
  }
  // The layout refers to the document, so it goes first. The document must go before FCache: it
  // belongs to the base class and would otherwise outlive the cache it points to.
  void TearDown() override {
    FLayout.reset();
    FDoc.reset();
    HtmlTest::TearDown();
  }
  TStringBitmapList FCache;
  TGetImageEvent FImageRequest;
  TGetBitmapEvent FBitmapRequest;
  std::vector<std::string> FRequests;
  std::vector<std::unique_ptr<TMemoryStream>> FStreams; // the host's streams stay the host's
  std::unique_ptr<THtLayout> FLayout;
};

TEST_F(ImageObjTest, AttributesAndStyle) {
  // These pages are only parsed, so the values are those read from the tags, before any layout.
  // Side alignment brings 3 pixels of space on each side unless the page gives its own. A spacing
  // of -60 comes out as 40, a width of 150% is ignored, and a height of 0 becomes 1.
  struct TCase {
    const char* Html;
    int Align, SpaceLeft, SpaceRight, SpaceTop, GivenWidth;
    bool Percent;
    int PictureHeight;
  } cases[] = {
      {"<img src=a>", ABottom, 0, 0, 0, 0, false, 0},
      {"<img src=a align=left>", ALeft, 3, 3, 0, 0, false, 0},
      {"<img src=a align=absmiddle hspace=7>", AMiddle, 7, 7, 0, 0, false, 0},
      {"<img src=a hspace=-60 vspace=-60>", ABottom, 40, 40, 40, 0, false, 0},
      {"<img src=a width=150%>", ABottom, 0, 0, 0, 0, false, 0},
      {"<img src=a width=50% height=0>", ABottom, 0, 0, 0, 50, true, 1},
      {"<img src=a width=30 height=20 align=bogus>", ABottom, 0, 0, 0, 30, false, 20},
      {"<img src=a style='float:left;margin-right:7px'>", ALeft, 3, 7, 0, 0, false, 0},
      {"<img src=a align=right style='vertical-align:top'>", ATop, 3, 3, 0, 0, false, 0},
      {"<img src=a style='float:right;vertical-align:top'>", ARight, 3, 3, 0, 0, false, 0},
      {"<img src=a width=99 style='width:12px;height:8px'>", ABottom, 0, 0, 0, 12, false, 8},
  };
  // Where style and attributes disagree the style wins: a width of 12px beats 99, and
  // vertical-align beats align=right. A float in the style in turn beats vertical-align.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Html);
    TImageObj* im = ImagesOf(Parse(c.Html)).at(0);
    EXPECT_EQ(im->Align, c.Align);
    EXPECT_EQ(im->SpaceLeft, c.SpaceLeft);
    EXPECT_EQ(im->SpaceRight, c.SpaceRight);
    EXPECT_EQ(im->SpaceTop, c.SpaceTop);
    // The table has no column for the bottom, since VSPACE sets both sides alike.
    EXPECT_EQ(im->SpaceBottom, c.SpaceTop);
    EXPECT_EQ(im->GivenWidth, c.GivenWidth);
    EXPECT_EQ(im->WidthIsPercent, c.Percent);
    EXPECT_EQ(im->PictureHeight, c.PictureHeight);
  }
  TImageObj* im = ImagesOf(Parse("<img src=x alt=Alt title=Tip usemap=' #map1 ' ismap border=0>")).at(0);
  EXPECT_EQ(im->AltText, "Alt");
  EXPECT_EQ(im->TitleText, "Tip");
  EXPECT_TRUE(im->UsesClientMap);
  // The name is trimmed, loses its "#" and is put in upper case, the form in which maps are looked
  // up. A lone "#" has nothing behind it and stays, as the last check shows.
  EXPECT_EQ(im->ClientMapName, "MAP1");
  EXPECT_TRUE(im->ServerMap);
  EXPECT_TRUE(im->Borderless);
  EXPECT_EQ(ImagesOf(Parse("<img usemap='#'>")).at(0)->ClientMapName, "#");
}

TEST_F(ImageObjTest, BoxSizes) {
  // The host gives a 20 x 10 picture for "pic", defers "later" and fails "bad".
  FImageRequest = [this](TObject*, const std::string& src, TMemoryStream*& stream) {
    FRequests.push_back(src);
    if (src == "later") stream = PendingImageStream();
    else if (src == "bad") stream = FStreams.emplace_back(StreamOf("not a picture at all, no")).get();
    else stream = FStreams.emplace_back(StreamOf(SolidBmp(20, 10, 0x00FF00))).get();
  };
  // The alt text "abcde": 5 characters of 8 * 8 / 12 pixels at 8 points.
  int altWidth = FMeasurer.TextWidth({"Arial", 8}, L"abcde") + 2 + 24;
  // A missing size follows from the 20 x 10 picture: width 40 gives height 20, and height 30 gives
  // width 60. The 24 x 24 placeholder has room for the 16-pixel globe set 4 pixels in. Fixed is
  // false where the box can still change, with the room or when the picture arrives.
  struct TCase {
    const char* Name;
    std::string Html;
    int Width, Height;
    bool Fixed;
  } cases[] = {
      {"natural size", "<img src=pic>", 20, 10, true},
      {"width given: height in proportion", "<img src=pic width=40>", 40, 20, true},
      {"height given: width in proportion", "<img src=pic height=30>", 60, 30, true},
      {"both given", "<img src=pic width=7 height=9>", 7, 9, true},
      {"a share of the room, height in proportion", "<img src=pic width=50%>", 200, 100, false},
      {"pending: the placeholder box", "<img src=later>", 24, 24, false},
      {"pending with both sizes keeps them", "<img src=later width=40 height=30>", 40, 30, true},
      {"pending with alt text grows for it", "<img src=later alt=abcde>", altWidth, 24, false},
      {"failed: the placeholder box", "<img src=bad>", 24, 24, false},
      {"no address: failed", "<img>", 24, 24, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TImageObj* im = LayOut(c.Html).at(0);
    EXPECT_EQ(im->BoxWidth, c.Width);
    EXPECT_EQ(im->BoxHeight, c.Height);
    EXPECT_EQ(im->SizeFixed, c.Fixed);
    // Without a link frame or any spacing the picture takes up exactly its box in the line.
    EXPECT_EQ(im->FlowWidth, c.Width);
  }
  // A percentage follows the room at every layout.
  TImageObj* im = LayOut("<img src=pic width=50%>", 400).at(0);
  int maxWidth = 0;
  FLayout->LayOut(100, maxWidth);
  // The picture object survives the second layout, and only its box is worked out again: 50% of
  // 100, with the height in proportion.
  EXPECT_EQ(im->BoxWidth, 50);
  EXPECT_EQ(im->BoxHeight, 25);
}

TEST_F(ImageObjTest, LinkFrameAddsTwoPixels) {
  FBitmapRequest = [](TObject*, const std::string&, TBitmap*& bitmap, TColor&) {
    bitmap = new TBitmap(20, 10, pf24bit);
  };
  TImageObj* im = LayOut("<a href=x><img src=p></a>").at(0);
  EXPECT_TRUE(im->LinkFramed);
  // The frame adds one pixel on each side, so 20 x 10 takes up 22 x 12. With BORDER=0 below there
  // is no frame and the width is 20 again.
  EXPECT_EQ(im->FlowWidth, 22);
  EXPECT_EQ(im->FlowHeight, 12);
  im = LayOut("<a href=x><img src=p border=0></a>").at(0);
  EXPECT_FALSE(im->LinkFramed);
  EXPECT_EQ(im->FlowWidth, 20);
}

TEST_F(ImageObjTest, RequestsGoToTheHostOncePerAddress) {
  DeferAll();
  std::vector<TImageObj*> images = LayOut("<img src=a.bmp><img src=' A.BMP '><img src=b.bmp>");
  // The second address differs from the first only in case and outer spaces, so it counts as the
  // same picture. The host sees the spelling that came first.
  EXPECT_EQ(FRequests, (std::vector<std::string>{"a.bmp", "b.bmp"}));
  for (TImageObj* im : images) {
    EXPECT_EQ(im->Picture, PendingPicture());
    EXPECT_TRUE(im->Waiting);
  }
  // Waiting goes by picture, not by address: two requests leave three pictures waiting.
  EXPECT_EQ(FDoc->WaitingImages.size(), 3u);
  // A relayout asks nothing again.
  int maxWidth = 0;
  FLayout->LayOut(300, maxWidth);
  EXPECT_EQ(FRequests.size(), 2u);
}

TEST_F(ImageObjTest, FirstHandlerWithAPictureWins) {
  int streams = 0;
  FBitmapRequest = [](TObject*, const std::string&, TBitmap*& bitmap, TColor&) {
    bitmap = new TBitmap(5, 4, pf24bit);
  };
  // Counts the calls and supplies no picture, so the counter shows whether the stream handler was
  // asked at all.
  FImageRequest = [&](TObject*, const std::string&, TMemoryStream*&) { ++streams; };
  TImageObj* im = LayOut("<img src=p>").at(0);
  EXPECT_EQ(streams, 0);
  EXPECT_EQ(im->BoxWidth, 5);
  // Only the stream handler's picture: asked after the bitmap handler gave none.
  FBitmapRequest = [](TObject*, const std::string&, TBitmap*&, TColor&) {};
  // A new address is needed here. The picture for "p" is already in the cache, and asking for it
  // again would reach neither handler.
  LayOut("<img src=q>");
  EXPECT_EQ(streams, 1);
}

TEST_F(ImageObjTest, DeferredInsertion) {
  const std::string tiny = SolidBmp(2, 3, 0xFF0000);
  struct TCase {
    const char* Name;
    std::string Html;
    std::string Stream;
    bool Relayout;
    bool Failed;
  } cases[] = {
      {"no sizes: relayout", "<img src=p><img src=P>", tiny, true, false},
      {"both fixed: no relayout", "<img src=p width=9 height=9><img src=p width=4 height=4>", tiny, false, false},
      {"one fixed, one not", "<img src=p width=9 height=9><img src=p>", tiny, true, false},
      {"undecodable: failed pictures", "<img src=p><img src=p>", "garbage garbage garbage", true, true},
      {"empty stream: failed pictures", "<img src=p>", "", true, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    DeferAll();
    // The cases share one address. A picture left by the case before would be found at once, and
    // nothing would be waiting.
    FCache.Clear();
    std::vector<TImageObj*> images = LayOut(c.Html);
    auto stream = StreamOf(c.Stream);
    // The address is matched without regard to outer spaces and case. The result tells the host
    // whether to lay the page out again: one waiting picture without a fixed size is enough, while
    // with all sizes fixed the lines cannot move.
    EXPECT_EQ(FDoc->InsertPicture(" p ", stream.get()), c.Relayout);
    // Nothing keeps waiting after a failure either, so a bad picture is not expected a second
    // time.
    EXPECT_TRUE(FDoc->WaitingImages.empty());
    for (TImageObj* im : images) {
      EXPECT_FALSE(im->Waiting);
      if (c.Failed) {
        EXPECT_EQ(im->Picture, FailedPicture());
      } else {
        ASSERT_NE(im->Picture, nullptr);
        EXPECT_EQ(im->Picture->Width(), 2);
        // The picture shown is the cache's own bitmap and not a copy, which is why the users of an
        // entry have to be counted.
        EXPECT_EQ(im->Picture, im->CachedPicture);
      }
    }
    if (!c.Failed) {
      // One entry, used by both pictures.
      ASSERT_EQ(FCache.Count(), 1);
      EXPECT_EQ(FCache.Item(0)->Users, static_cast<int>(images.size()));
      int maxWidth = 0;
      FLayout->LayOut(400, maxWidth);
      if (c.Relayout) {
        // The last picture has no given size in these cases, so the new layout must give it the
        // natural width of 2.
        EXPECT_EQ(images.back()->BoxWidth, 2);
      }
    }
  }
}

TEST_F(ImageObjTest, InsertionNobodyWaitsForChangesNothing) {
  DeferAll();
  LayOut("<img src=p>");
  // The page is replaced before the picture arrives.
  LayOut("text only");
  auto stream = StreamOf(SolidBmp(2, 2, 0));
  // The waiting list went away with the first document. With nobody waiting, no layout is needed
  // and the picture is not put into the cache.
  EXPECT_FALSE(FDoc->InsertPicture("p", stream.get()));
  EXPECT_EQ(FCache.Count(), 0);
}

TEST_F(ImageObjTest, CachePolicy) {
  // Users keep an entry; an idle one goes once more than CacheLimit loads passed.
  TStringBitmapList cache;
  cache.CacheLimit = 1;
  cache.AddObject("A", std::make_unique<TBitmapItem>(new TBitmap(1, 1), 0, nullptr));
  cache.AddObject("B", std::make_unique<TBitmapItem>(new TBitmap(1, 1), 0, nullptr));
  // A new entry starts with one user, so this single release makes B idle. The key is found
  // whatever its case.
  cache.ReleaseUse("b");
  cache.AgeEntries();
  EXPECT_EQ(cache.Count(), 2);
  // With a limit of 1 the first ageing brings B to 1, which is still allowed, and the second to 2,
  // which is not. A stays throughout because it has a user.
  cache.AgeEntries();
  ASSERT_EQ(cache.Count(), 1);
  EXPECT_EQ(cache.Key(0), "A");
  cache.ReleaseUse("A");
  // Taking the picture makes it fresh again.
  cache.TakePicture(0);
  // A is idle again but was just taken, so a single ageing brings it only to 1 and it stays.
  cache.ReleaseUse("A");
  cache.AgeEntries();
  EXPECT_EQ(cache.Count(), 1);
  // Lowering the limit to 0 drops idle entries at once, without waiting for the next ageing.
  cache.SetLimit(0);
  EXPECT_EQ(cache.Count(), 0);
  EXPECT_EQ(cache.CacheLimit, 0);
  EXPECT_EQ(cache.IndexOf("none"), -1);
}

TEST_F(ImageObjTest, CachedPictureIsReusedAndReleased) {
  FImageRequest = [this](TObject*, const std::string& src, TMemoryStream*& stream) {
    FRequests.push_back(src);
    stream = FStreams.emplace_back(StreamOf(SolidBmp(3, 3, 0xFF))).get();
  };
  LayOut("<img src=p><img src=p>");
  EXPECT_EQ(FRequests.size(), 1u);
  ASSERT_EQ(FCache.Count(), 1);
  // Both pictures count as users although the host was asked only once.
  EXPECT_EQ(FCache.Item(0)->Users, 2);
  FDoc->Clear();
  // Clearing the document gives back both uses but leaves the entry in the cache, ready for the
  // next page.
  EXPECT_EQ(FCache.Item(0)->Users, 0);
}

TEST_F(ImageObjTest, HitTestingUsesThePictureArea) {
  FBitmapRequest = [](TObject*, const std::string&, TBitmap*& bitmap, TColor&) {
    bitmap = new TBitmap(20, 10, pf24bit);
  };
  LayOut("<map name=m></map><a href=x><img src=p usemap=#m></a><img src=q>");
  TSection* s = nullptr;
  for (const TSection* t : TextSections(*FDoc))
    if (t->Images.Count() == 2) s = const_cast<TSection*>(t);
  ASSERT_NE(s, nullptr);
  // Nothing is painted in this test, so the positions that painting would store are set by hand.
  s->Images[0]->PaintX = 100;
  s->Images[0]->PaintY = 50;
  s->Images[1]->PaintX = 200;
  s->Images[1]->PaintY = 50;
  TImageObjList::THit hit;
  // The last pixel of a 20 x 10 picture at 100,50 is 119,59, which gives the offsets 19 and 9
  // inside the picture.
  ASSERT_TRUE(s->Images.ImageAtPoint(119, 59, hit));
  EXPECT_EQ(hit.Obj, s->Images[0]);
  EXPECT_EQ(hit.IX, 19);
  EXPECT_EQ(hit.IY, 9);
  EXPECT_TRUE(hit.UsesMap);
  // The map is found through its name in the document, so the page has to define a map called m.
  EXPECT_NE(hit.MapItem, nullptr);
  // The link frame is not part of the picture.
  EXPECT_FALSE(s->Images.ImageAtPoint(120, 55, hit));
  EXPECT_FALSE(s->Images.ImageAtPoint(99, 55, hit));
  ASSERT_TRUE(s->Images.ImageAtPoint(200, 50, hit));
  EXPECT_EQ(hit.Obj, s->Images[1]);
  EXPECT_FALSE(hit.UsesMap);
}

TEST_F(ImageObjTest, PrintCopiesShareThePictureAndLeaveTheCacheAlone) {
  FImageRequest = [this](TObject*, const std::string& src, TMemoryStream*& stream) {
    // Any other address leaves the stream null, which makes "missing" a failed picture.
    if (src == "p") stream = FStreams.emplace_back(StreamOf(SolidBmp(3, 2, 0xFF))).get();
  };
  std::vector<TImageObj*> images = LayOut("<img src=p width=9><img src=missing>");
  const TImageObjList& source = TextSections(*FDoc).at(0)->Images;
  {
    // The inner block destroys the print copy before the cache is looked at, so the checks below
    // also cover what its destruction does to the users.
    TSectionList printDoc;
    // Set before copying, because CopyFrom is given this document.
    printDoc.IsPrintCopy = true;
    TImageObjList copy;
    copy.CopyFrom(&printDoc, source);
    ASSERT_EQ(copy.Count(), 2);
    EXPECT_EQ(copy[0]->Picture, images[0]->Picture);
    // The box comes across ready-made: a 3 x 2 picture at width 9 is 6 high, and the print
    // document is not laid out here.
    EXPECT_EQ(copy[0]->BoxWidth, 9);
    EXPECT_EQ(copy[0]->BoxHeight, 6);
    EXPECT_TRUE(copy[0]->SizeFixed);
    // Printing gets a bitmap of its own in the picture's natural width of 3, not the box width of
    // 9. The failed picture has none.
    TBitmap* print = copy[0]->GetPrintBitmap();
    ASSERT_NE(print, nullptr);
    EXPECT_NE(print, images[0]->Picture);
    EXPECT_EQ(print->Width(), 3);
    EXPECT_EQ(copy[1]->GetPrintBitmap(), nullptr);
  }
  ASSERT_EQ(FCache.Count(), 1);
  // Still one user: the copy has neither added a use nor given one back.
  EXPECT_EQ(FCache.Item(0)->Users, 1);
}

TEST_F(ImageObjTest, ObjectListLookups) {
  TSection* s = const_cast<TSection*>(TextSections(Parse("a<img src=p width=5 height=6 vspace=2>b<img src=q>")).at(0));
  TImageObjList& list = s->Images;
  int first = list[0]->TextPos, second = list[1]->TextPos;
  // A picture takes one place in the text buffer, marked by the character code 4. TextPos is its
  // index there, and the lookups below go by that index.
  EXPECT_EQ(s->Buff[static_cast<size_t>(first)], 4);
  EXPECT_EQ(list.FindAt(second), list[1]);
  EXPECT_EQ(list.FindAt(0), nullptr);
  EXPECT_EQ(list.DistanceToNext(0), first);
  // 9999 means that no picture follows.
  EXPECT_EQ(list.DistanceToNext(second + 1), 9999);
  int align = 0, sl = 0, sr = 0;
  // The page was parsed but not laid out, so the flow sizes are set by hand.
  list[0]->FlowHeight = 6;
  list[0]->FlowWidth = 5;
  // The height includes the vertical space: 6 plus 2 above and 2 below. The width of 5 below
  // leaves the side spaces to the separate results.
  EXPECT_EQ(list.BoxHeightAt(first, align), 10);
  EXPECT_EQ(list.BoxWidthAt(first, align, sl, sr), 5);
  EXPECT_EQ(list.BoxHeightAt(first + 1, align), -1);
  // Moves every picture behind the position back by one, as needed when a character is taken out
  // of the text. The one at the position itself stays.
  list.ShiftAfter(first);
  EXPECT_EQ(list[0]->TextPos, first);
  EXPECT_EQ(list[1]->TextPos, second - 1);
}

TEST_F(ImageObjTest, PaintingPlaceholdersPicturesAndLinkFrames) {
  DeferAll();
  FBitmapRequest = [](TObject*, const std::string& src, TBitmap*& bitmap, TColor&) {
    // Giving no bitmap passes the request on to the stream handler, which defers it. So "green" is
    // there at once and "later" stays pending.
    if (src != "green") return;
    bitmap = new TBitmap(20, 10, pf24bit);
    HDC dc = bitmap->Canvas()->Handle();
    RECT r{0, 0, 20, 10};
    HBRUSH b = CreateSolidBrush(RGB(0, 255, 0));
    FillRect(dc, &r, b);
    DeleteObject(b);
  };
  // Lays the page out at 200 pixels and paints it, unscrolled, on a white bitmap. Painting also
  // stores PaintX and PaintY in the pictures, which the checks below use to find them.
  auto render = [&](const std::string& html) {
    LayOut(html, 200);
    auto bitmap = std::make_unique<TBitmap>(200, 100, pf32bit);
    HDC dc = bitmap->Canvas()->Handle();
    RECT all{0, 0, 200, 100};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    FLayout->Paint(dc, TRect(0, 0, 200, 100), 0, 0);
    return bitmap;
  };
  // A TColor holds blue in its high byte, so 0xFF0000 is blue here and not red.
  const TColor globeBlue = 0xFF0000, shadow = static_cast<TColor>(GetSysColor(COLOR_BTNSHADOW));
  // A pending box: a sunken frame, the globe 4 pixels in.
  auto b = render("<img src=later width=30 height=30>");
  testsupport::SaveArtifact(*b, "image-pending-box");
  TImageObj* im = ImagesOf(*FDoc).at(0);
  int x = im->PaintX, y = im->PaintY;
  EXPECT_TRUE(testsupport::PixelIs(*b, x, y + 15, shadow));
  EXPECT_TRUE(testsupport::PixelIs(*b, x + 15, y, shadow));
  EXPECT_TRUE(testsupport::PixelIs(*b, x + 29, y + 15, 0xC0C0C0));
  EXPECT_TRUE(testsupport::PixelIs(*b, x + 15, y + 29, 0xC0C0C0));
  // The globe is 16 pixels wide and starts 4 in, so 4 + 8 is its middle.
  EXPECT_TRUE(testsupport::PixelIs(*b, x + 4 + 8, y + 4 + 8, globeBlue));
  // The strip between the frame and the globe, 3 pixels wide and 28 high, must stay white, or the
  // globe has been drawn too far left.
  EXPECT_EQ(testsupport::CountPixels(*b, TRect(x + 1, y + 1, x + 4, y + 29), 0xFFFFFF), 3 * 28);
  // 23 pixels wide: the frame without the globe.
  b = render("<img src=later width=23 height=30>");
  im = ImagesOf(*FDoc).at(0);
  // One pixel less than the 24 of the placeholder box is already too narrow, so not a single blue
  // pixel may appear.
  EXPECT_EQ(testsupport::CountPixels(*b, TRect(im->PaintX, im->PaintY, im->PaintX + 23, im->PaintY + 30), globeBlue), 0);
  EXPECT_TRUE(testsupport::PixelIs(*b, im->PaintX, im->PaintY + 15, shadow));
  // The alternative text is written right of the globe.
  b = render("<img src=later alt='Wide text here'>");
  im = ImagesOf(*FDoc).at(0);
  EXPECT_GT(im->BoxWidth - 24, 40);
  TRect textArea(im->PaintX + 24, im->PaintY + 4, im->PaintX + im->BoxWidth - 2, im->PaintY + im->BoxHeight - 1);
  // What is left after the white pixels are taken away is the ink of the text. The area leaves out
  // the globe and the frame, so neither can pass for letters.
  EXPECT_GT(textArea.Width() * textArea.Height() - testsupport::CountPixels(*b, textArea, 0xFFFFFF, 40), 10);
  // A picture in a link: stretched into its box inside a frame in the link's colour.
  b = render("<a href=x><img src=green width=40></a>");
  testsupport::SaveArtifact(*b, "image-link-frame");
  im = ImagesOf(*FDoc).at(0);
  // All 800 pixels must be green, so the frame may not cover the picture. PaintX and PaintY name
  // the picture's own corner, and the frame lies just outside it, at -1 and +40.
  EXPECT_EQ(testsupport::CountPixels(*b, TRect(im->PaintX, im->PaintY, im->PaintX + 40, im->PaintY + 20), 0x00FF00),
            40 * 20);
  EXPECT_TRUE(testsupport::PixelIs(*b, im->PaintX - 1, im->PaintY + 10, FDoc->LinkColor));
  EXPECT_TRUE(testsupport::PixelIs(*b, im->PaintX + 40, im->PaintY + 10, FDoc->LinkColor));
}

TEST_F(ImageObjTest, PicturesFromFilesWithoutAHost) {
  std::string dir = testsupport::ArtifactPath("");
  std::string bmp = dir + "/image-file.bmp", gif = dir + "/image-file.gif";
  // Both files get the same valid BMP bytes, so only the file name can explain why the second one
  // fails.
  for (const std::string& name : {bmp, gif}) {
    std::string bytes = SolidBmp(6, 4, 0xFF);
    FILE* f = std::fopen(name.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  // A GIF is not decoded, whatever its bytes; a missing file fails too.
  std::vector<TImageObj*> images = LayOut("<img src='" + bmp + "'><img src='" + gif + "'><img src='" + dir + "/none.bmp'>");
  EXPECT_EQ(images[0]->BoxWidth, 6);
  EXPECT_EQ(images[1]->Picture, FailedPicture());
  EXPECT_EQ(images[2]->Picture, FailedPicture());
}

TEST_F(ImageObjTest, AMissingFileIsLookedForAgainOnTheNextPage) {
  std::string name = testsupport::ArtifactPath("") + "/image-late.bmp";
  // A file left over from an earlier run would spoil the first half of the test.
  std::remove(name.c_str());
  // The address appears twice so that the second picture, which may be answered from what the
  // first one found, is checked as well.
  const std::string page = "<img src='" + name + "'><img src='" + name + "'>";
  std::vector<TImageObj*> images = LayOut(page);
  ASSERT_EQ(images.size(), 2u);
  EXPECT_EQ(images[0]->Picture, FailedPicture());
  EXPECT_EQ(images[1]->Picture, FailedPicture());
  // The file turns up: the same document showing the page again finds it.
  std::string bytes = SolidBmp(6, 4, 0xFF);
  FILE* f = std::fopen(name.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  // The layout refers to the document's content and has to go before that is cleared. The helper
  // LayOut cannot be used here, because it would build a new document, and the point is that the
  // same one forgets the failure.
  FLayout.reset();
  FDoc->Clear();
  ParseHtmlDocument("<body marginwidth=0 marginheight=0>" + page, *FDoc, {});
  FLayout = std::make_unique<THtLayout>(*FDoc);
  int maxWidth = 0;
  FLayout->LayOut(400, maxWidth);
  images = ImagesOf(*FDoc);
  ASSERT_EQ(images.size(), 2u);
  EXPECT_EQ(images[0]->BoxWidth, 6);
  EXPECT_EQ(images[1]->BoxWidth, 6);
  EXPECT_NE(images[1]->Picture, FailedPicture());
}

TEST_F(ImageObjTest, HostColourMakesTheMask) {
  // The host names white as transparent: a mask of kind 2, white where the picture was white.
  FBitmapRequest = [](TObject*, const std::string&, TBitmap*& bitmap, TColor& colour) {
    bitmap = new TBitmap(4, 4, pf24bit);
    HDC dc = bitmap->Canvas()->Handle();
    RECT r{0, 0, 4, 4}, half{0, 0, 2, 4};
    FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    FillRect(dc, &half, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    // The colour is handed back through the reference, next to the bitmap.
    colour = clWhite;
  };
  TImageObj* im = LayOut("<img src=p><img src=p>").at(0);
  EXPECT_EQ(im->TransparencyKind, 2);
  ASSERT_NE(im->MaskBitmap, nullptr);
  // Column 3 lies in the white half and column 0 in the black half. Only the three colour bytes
  // are compared.
  EXPECT_EQ(testsupport::PixelAt(*im->MaskBitmap, 3, 1) & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_EQ(testsupport::PixelAt(*im->MaskBitmap, 0, 1) & 0xFFFFFF, 0u);
  // The second picture takes the entry and its kind from the cache.
  TImageObj* second = ImagesOf(*FDoc).at(1);
  EXPECT_EQ(second->TransparencyKind, 2);
  // Both pictures share one mask, so it belongs with the cache entry and not with a single
  // picture.
  EXPECT_EQ(second->MaskBitmap, im->MaskBitmap);
}

TEST(StandInPictures, FailedPictureMaskIsWhiteOutsideTheRoundedSquare) {
  TBitmap* mask = FailedPictureMask();
  ASSERT_NE(mask, nullptr);
  ASSERT_EQ(mask->Width(), 16);
  ASSERT_EQ(mask->Height(), 16);
  // The points sit on both sides of the outline. In the top row x 2 is still white and 3 is not,
  // one row lower the change comes between 1 and 2, and halfway down only the outermost column is
  // white.
  struct TCase {
    int X, Y;
    bool White;
  } cases[] = {{0, 7, true},  {15, 7, true},  {1, 0, true},  {2, 0, true},   {3, 0, false}, {1, 1, true},
               {2, 1, false}, {14, 15, true}, {13, 15, true}, {12, 15, false}, {14, 14, true}, {13, 14, false},
               {1, 7, false}, {8, 8, false},  {7, 0, false}};
  int white = 0;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) white += (testsupport::PixelAt(*mask, x, y) & 0xFFFFFF) == 0xFFFFFF;
  // Two columns of 16, and at each corner 2 more on the outer row and 1 on the next.
  EXPECT_EQ(white, 32 + 4 * 3);
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.X) + "," + std::to_string(c.Y));
    EXPECT_EQ((testsupport::PixelAt(*mask, c.X, c.Y) & 0xFFFFFF) == 0xFFFFFF, c.White);
  }
  EXPECT_EQ(PendingPicture()->Width(), 16);
  EXPECT_EQ(PendingImageStream()->Size(), 0);
}

} // namespace htmltest
