/*
 * Checks metafiles and the printer object without paper: drawing is recorded, played into a bitmap
 * and judged by its pixels. In most printer tests a page sink stands in for the device, so a
 * document run from BeginDoc through NewPage to EndDoc leaves pages that can be played back. The
 * others cover a machine with no printer and the exchange of the program's shared printer.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <string>

#include "platform/gui/Metafiles.h"
#include "platform/gui/Printers.h"
#include "platform/rtl/Streams.h"
#include "tests/ImageTesting.h"

using testsupport::CountPixels;
using testsupport::PixelIs;

namespace {

// Plays a metafile into a white 32-bit bitmap of the given size.
void Play(TMetafile& metafile, TBitmap& into, int width, int height) {
  into.SetPixelFormat(pf32bit);
  into.SetSize(width, height);
  // The metafile paints only what was recorded, so the background has to be made white first; the
  // tests expect white where nothing was drawn.
  into.Canvas()->Brush()->SetColor(clWhite);
  into.Canvas()->FillRect(Rect(0, 0, width, height));
  into.Canvas()->StretchDraw(Rect(0, 0, width, height), &metafile);
}

} // namespace

TEST(Metafile, RecordsPlaysAndRoundTrips) {
  TMetafile metafile;
  metafile.SetWidth(100);
  metafile.SetHeight(50);
  {
    // The inner block ends the canvas's life, and with it the recording, before the metafile is
    // examined or played.
    TMetafileCanvas canvas(&metafile, nullptr);
    canvas.Brush()->SetColor(clRed);
    canvas.FillRect(Rect(0, 0, 50, 50));
    canvas.Brush()->SetColor(clBlue);
    canvas.FillRect(Rect(50, 0, 100, 50));
  }
  ASSERT_FALSE(metafile.Empty());
  // An enhanced metafile keeps its frame in hundredths of a millimetre, so the size in pixels may
  // come back one off after rounding.
  EXPECT_NEAR(metafile.Width(), 100, 1);
  EXPECT_NEAR(metafile.Height(), 50, 1);
  TBitmap bitmap;
  Play(metafile, bitmap, 100, 50);
  EXPECT_TRUE(PixelIs(bitmap, 20, 25, clRed));
  EXPECT_TRUE(PixelIs(bitmap, 80, 25, clBlue));

  TMemoryStream stream;
  metafile.SaveToStream(stream);
  stream.WriteBytes("after");
  stream.SetPosition(0);
  TMetafile loaded;
  loaded.LoadFromStream(stream);
  EXPECT_EQ(stream.ReadBytes(5), "after"); // it read only its own bytes
  TBitmap again;
  Play(loaded, again, 100, 50);
  EXPECT_TRUE(testsupport::ImagesMatch(bitmap, again, "metafile-roundtrip", {0, 0}));

  TMetafile copy;
  copy.Assign(metafile);
  // With a handle of its own, the copy does not depend on how long the source lives.
  EXPECT_NE(copy.Handle(), metafile.Handle());
  EXPECT_EQ(copy.MMWidth(), metafile.MMWidth());
}

TEST(Metafile, RefusesDataThatIsNotOne) {
  // In turn: no data, less than a header, enough bytes but no header, and a header with a false
  // length.
  const std::string cases[] = {"", "short", std::string(200, 'x'), [] {
                                 // A header record whose byte count points far past the data.
                                 std::string d(120, '\0');
                                 // The numbers are little-endian: byte 0 makes the record type 1,
                                 // and bytes 48 and 49 make the stated size 0xFFFF, or 65535,
                                 // where the data has 120 bytes.
                                 d[0] = 1;
                                 d[48] = static_cast<char>(0xFF);
                                 d[49] = static_cast<char>(0xFF);
                                 return d;
                               }()};
  for (const std::string& data : cases) {
    TMetafile metafile;
    TMemoryStream stream;
    stream.WriteBytes(data);
    stream.SetPosition(0);
    EXPECT_THROW(metafile.LoadFromStream(stream), EInvalidGraphic) << data.size();
    EXPECT_TRUE(metafile.Empty());
  }
}

TEST(Printer, TwoPagesThroughThePageSinkPlayBackIntoBitmaps) {
  TEmfPageSink sink(200, 120);
  TPrinter printer;
  // From here the sink is the single printer in the list, at index 0, and the page size is the
  // sink's 200 by 120.
  printer.SetPageSink(&sink);
  ASSERT_EQ(printer.Printers().size(), 1u);
  EXPECT_EQ(printer.Printers()[0], "Page recorder");
  EXPECT_EQ(printer.PrinterIndex(), 0);
  EXPECT_EQ(printer.PageWidth(), 200);
  EXPECT_EQ(printer.PageHeight(), 120);

  printer.SetTitle("Two pages");
  printer.BeginDoc();
  EXPECT_TRUE(printer.Printing());
  EXPECT_EQ(printer.PageNumber(), 1);
  // The pointer is fetched once and used on both pages, so NewPage must keep the same canvas
  // object.
  TCanvas* canvas = printer.Canvas();
  canvas->Brush()->SetColor(clRed);
  canvas->FillRect(Rect(10, 10, 90, 60));
  canvas->Font()->SetName("Arial");
  canvas->Font()->SetSize(12);
  // Without the clear style the text would get a box in the red of the brush behind it.
  canvas->Brush()->SetStyle(bsClear);
  canvas->TextOut(10, 80, "Page 1");
  printer.NewPage();
  EXPECT_EQ(printer.PageNumber(), 2);
  canvas->Brush()->SetColor(clBlue);
  // The centre of this ellipse is (140, 60), the pixel tested for blue below, so the brush must
  // fill again after the clear style used for the text.
  canvas->Ellipse(100, 20, 180, 100);
  printer.EndDoc();
  EXPECT_FALSE(printer.Printing());
  EXPECT_EQ(printer.PageNumber(), 0);

  ASSERT_EQ(sink.PageCount(), 2);
  EXPECT_TRUE(sink.Finished());
  EXPECT_EQ(sink.Title(), "Two pages");
  TBitmap first, second;
  Play(sink.Pages(0), first, 200, 120);
  Play(sink.Pages(1), second, 200, 120);
  testsupport::SaveArtifact(first, "printer-page-1");
  testsupport::SaveArtifact(second, "printer-page-2");
  EXPECT_TRUE(PixelIs(first, 50, 35, clRed, 8));
  EXPECT_TRUE(PixelIs(first, 150, 60, clWhite));
  EXPECT_GT(CountPixels(first, Rect(10, 80, 80, 110), clBlack, 96), 10); // the text
  EXPECT_TRUE(PixelIs(second, 140, 60, clBlue, 8));
  // The red rectangle of page 1 covers this point, so white here shows that pages do not run into
  // each other.
  EXPECT_TRUE(PixelIs(second, 50, 35, clWhite));
  EXPECT_THROW(sink.Pages(2), EListError);
}

TEST(Printer, MisuseRaisesEPrinterWithItsText) {
  TEmfPageSink sink(50, 50);
  TPrinter printer;
  printer.SetPageSink(&sink);
  // Turns the expected exception into its text. An action that passes gives "no error", which then
  // shows up in the failed comparison; an exception of another type escapes and fails the test.
  auto message = [](const std::function<void()>& action) {
    try {
      action();
    } catch (const EPrinter& e) {
      return e.Message();
    }
    return std::string("no error");
  };
  EXPECT_EQ(message([&] { printer.NewPage(); }), "Printer is not currently printing");
  EXPECT_EQ(message([&] { printer.EndDoc(); }), "Printer is not currently printing");
  EXPECT_EQ(message([&] { printer.Abort(); }), "Printer is not currently printing");
  EXPECT_EQ(message([&] { printer.Canvas()->FillRect(Rect(0, 0, 5, 5)); }), "Printer is not currently printing");
  printer.BeginDoc();
  EXPECT_EQ(message([&] { printer.BeginDoc(); }), "Printing in progress");
  EXPECT_EQ(message([&] { printer.SetPrinterIndex(0); }), "Printing in progress");
  printer.Canvas()->FillRect(Rect(0, 0, 5, 5));
  printer.Abort();
  EXPECT_FALSE(printer.Printing());
  EXPECT_TRUE(printer.Aborted());
  EXPECT_TRUE(sink.Aborted());
  // A rectangle was already drawn, yet an aborted document leaves no page behind.
  EXPECT_EQ(sink.PageCount(), 0);
  EXPECT_EQ(message([&] { printer.SetPrinterIndex(3); }), "Printer index out of range (3)");
}

TEST(Printer, WithoutPrintersEveryUseRaisesEPrinter) {
  TPrinter printer;
  if (!printer.Printers().empty()) GTEST_SKIP() << "this machine has printers";
  EXPECT_EQ(printer.PrinterIndex(), -1);
  const std::function<void()> uses[] = {
      [&] { printer.BeginDoc(); },
      [&] { printer.PageWidth(); },
      [&] { printer.Handle(); },
      [&] {
        std::string device, driver, port;
        void* mode = nullptr;
        printer.GetPrinter(device, driver, port, mode);
      },
  };
  for (const auto& use : uses) {
    try {
      use();
      // This failure is not fatal, so the loop still tries the remaining uses.
      ADD_FAILURE() << "no error";
    } catch (const EPrinter& e) {
      EXPECT_EQ(e.Message(), "No printer is installed");
    }
  }
  EXPECT_FALSE(printer.Printing());
  EXPECT_THROW(printer.SetPrinterIndex(0), EPrinter);
}

TEST(Printer, TheProgramsPrinterCanBeReplaced) {
  TPrinter* mine = new TPrinter;
  TPrinter* previous = SetPrinter(mine);
  EXPECT_EQ(Printer(), mine);
  // SetPrinter hands back the printer it replaces, and the caller then owns it. Putting the
  // previous one back therefore returns mine, which is deleted here, while the program's own
  // printer lives on.
  delete SetPrinter(previous);
  EXPECT_NE(Printer(), nullptr);
}
