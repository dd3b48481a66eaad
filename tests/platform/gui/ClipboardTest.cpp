// The clipboard in any format, "HTML Format", data objects on the clipboard,
// and round trips with another process that uses only the system's functions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "platform/gui/Clipboard.h"
#include "platform/gui/Ole.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Unicode.h"
#include "tests/GuiTesting.h"
#include "tests/TestSupport.h"
#include "tests/platform/gui/OleChild.h"
#include "tests/platform/gui/StageForm.h"

namespace {

// The six Greek letters take two bytes each in UTF-8, so offsets counted in characters instead of
// bytes would miss the fragment's end.
const char Fragment[] = "<p>\xCE\xA8\xCE\xB1\xCE\xBB\xCE\xBC\xCF\x8C\xCF\x82 23 &amp; <b>more</b></p>";

// The header's numbers, read the plain way: "Name:digits" lines.
long HeaderValue(const std::string& data, const std::string& name) {
  std::smatch m;
  // The digits must run up to the line break. A missing name or a negative number therefore gives
  // -1, which no valid offset can equal.
  if (!std::regex_search(data, m, std::regex(name + ":([0-9]+)\r\n"))) return -1;
  return std::stol(m[1]);
}

TEST(ClipboardHtml, TheHeaderOffsetsPointAtTheDocumentAndTheFragment) {
  // An ordinary fragment, an empty one whose two offsets coincide, and one long enough to make the
  // end offsets grow by thousands.
  for (std::string fragment : {std::string(Fragment), std::string(), std::string(5000, 'x')}) {
    std::string data = MakeHtmlClipboardData(fragment);
    long startHtml = HeaderValue(data, "StartHTML"), endHtml = HeaderValue(data, "EndHTML");
    long startFragment = HeaderValue(data, "StartFragment"), endFragment = HeaderValue(data, "EndFragment");
    ASSERT_GT(startHtml, 0);
    EXPECT_EQ(data.compare(0, 12, "Version:0.9\r"), 0);
    // The header lines hold no angle bracket, so the first one found is where the document begins.
    EXPECT_EQ(data.find('<'), static_cast<size_t>(startHtml)) << "the document follows the header";
    EXPECT_EQ(endHtml, static_cast<long>(data.size()));
    const std::string open = "<!--StartFragment-->", close = "<!--EndFragment-->";
    // The fragment starts after the 20 characters of the opening marker and ends where the closing
    // marker begins, so neither marker belongs to it.
    EXPECT_EQ(static_cast<size_t>(startFragment), data.find(open) + open.size());
    EXPECT_EQ(static_cast<size_t>(endFragment), data.find(close));
    EXPECT_EQ(data.substr(startFragment, endFragment - startFragment), fragment);
    std::string back;
    ASSERT_TRUE(ExtractHtmlFragment(data, back));
    EXPECT_EQ(back, fragment);
  }
}

TEST(ClipboardHtml, AHeaderThatDoesNotFitIsRefused) {
  // Besides data with no header, these are an end past the data (99 of 77 bytes), an end before
  // the start (50 and 60), offsets that point into the 59-byte header itself (2 to 4), and a
  // negative start.
  const char* bad[] = {
      "",
      "<html>no header</html>",
      "Version:0.9\r\nStartFragment:00000040\r\nEndFragment:00000099\r\n<html>short</html>",
      "Version:0.9\r\nStartFragment:00000060\r\nEndFragment:00000050\r\n<html><body>0123456789</body></html>",
      "Version:0.9\r\nStartFragment:00000002\r\nEndFragment:00000004\r\n<html></html>",
      "Version:0.9\r\nStartFragment:-1\r\nEndFragment:00000004\r\n<html></html>",
  };
  for (const char* data : bad) {
    std::string fragment = "kept";
    EXPECT_FALSE(ExtractHtmlFragment(data, fragment)) << data;
  }
}

class ClipboardFormats : public testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(OleInitializeMainThread()); }
  void TearDown() override {
    // Taking the data object off the clipboard needs OLE, so it comes before OLE is shut down.
    OleSetClipboard(nullptr);
    OleUninitializeMainThread();
  }
  // TestData registers this same name by itself; the two strings must stay equal, or the tests
  // would ask for a format that was never put there.
  const unsigned Custom = TClipboard::RegisterFormat("Lexaro Test Format");
  const unsigned Html = TClipboard::RegisterFormat(HtmlFormatName);
};

TEST_F(ClipboardFormats, RegisteredNamesGiveOneIdEach) {
  std::vector<unsigned> ids;
  for (const char* name : {HtmlFormatName, RtfFormatName, RtfNoObjectsFormatName, CsvFormatName, VTreeDataFormatName,
                           VTreeReferenceFormatName}) {
    unsigned id = TClipboard::RegisterFormat(name);
    // Windows gives registered formats ids from 0xC000 to 0xFFFF, and registering a name again
    // returns the id it already has.
    EXPECT_GE(id, 0xC000u) << name;
    EXPECT_EQ(id, RegisterClipboardFormatA(name)) << name;
    wchar_t back[64]{};
    GetClipboardFormatNameW(id, back, 64);
    EXPECT_EQ(WideToAnsi(back), name);
    ids.push_back(id);
  }
  std::sort(ids.begin(), ids.end());
  // Sorting brings equal ids together, so unique would return an earlier end if two names shared
  // one.
  EXPECT_EQ(std::unique(ids.begin(), ids.end()), ids.end());
}

TEST_F(ClipboardFormats, AnyFormatByBytesAndByHandle) {
  TClipboard& c = Clipboard();
  c.Open();
  c.Clear();
  c.SetTextW(L"\x03A8 text");
  c.SetHtml(Fragment);
  // The length is given because the data starts with a zero byte, at which a plain C string would
  // end.
  c.SetAsBytes(Custom, std::string("\x00\x01\x02", 3));
  HGLOBAL block = GlobalFromBytes(std::string("1;2\0", 4));
  c.SetAsHandle(TClipboard::RegisterFormat(CsvFormatName), block);
  c.Close();
  EXPECT_TRUE(c.HasFormat(Custom));
  EXPECT_FALSE(c.HasFormat(TClipboard::RegisterFormat(RtfFormatName)));
  EXPECT_EQ(c.GetTextW(), L"\x03A8 text");
  EXPECT_EQ(c.GetHtml(), Fragment);
  // A global memory block can be larger than was asked for, so only the bytes that were written
  // are compared.
  EXPECT_EQ(c.GetAsBytes(Custom).substr(0, 3), std::string("\x00\x01\x02", 3));
  // A handle got from the clipboard belongs to it and is good only while the clipboard is open, so
  // the bytes are copied out before Close.
  c.Open();
  HANDLE h = c.GetAsHandle(TClipboard::RegisterFormat(CsvFormatName));
  EXPECT_EQ(BytesFromGlobal(h).substr(0, 4), std::string("1;2\0", 4));
  EXPECT_EQ(c.GetAsHandle(TClipboard::RegisterFormat(RtfFormatName)), nullptr);
  c.Close();
}

// A data object of text, HTML and the registered test format.
TComPtr<TDataObject> TestData(const std::wstring& text) {
  TComPtr<TDataObject> data(new TDataObject);
  data->SetText(text);
  std::string html = MakeHtmlClipboardData(Fragment);
  data->SetFormat(static_cast<CLIPFORMAT>(TClipboard::RegisterFormat(HtmlFormatName)), html + '\0');
  data->SetFormat(static_cast<CLIPFORMAT>(TClipboard::RegisterFormat("Lexaro Test Format")),
                  std::string("\x00\x01\x02\xFF", 4));
  return data;
}

TEST_F(ClipboardFormats, ADataObjectOnTheClipboardIsReadAndFlushed) {
  // Counted before the inner block, so that the check after it shows that every object made inside
  // has gone.
  long alive = ComObjectsAlive();
  {
    TComPtr<TDataObject> data = TestData(L"\x03A8 object");
    Clipboard().SetDataObject(data.Get());
    EXPECT_TRUE(Clipboard().IsCurrentDataObject(data.Get()));
    EXPECT_GT(data->RefCount(), 1) << "the clipboard holds it";
    EXPECT_EQ(Clipboard().GetTextW(), L"\x03A8 object");
    EXPECT_EQ(Clipboard().GetHtml(), Fragment);
    // Through the clipboard's own data object too.
    TComPtr<IDataObject> onClipboard = Clipboard().GetDataObject();
    EXPECT_EQ(GetDataBytes(onClipboard.Get(), static_cast<CLIPFORMAT>(Custom)).substr(0, 4),
              std::string("\x00\x01\x02\xFF", 4));
    // Let go before the flush, so that no reference held through this pointer can be part of the
    // count checked below.
    onClipboard = TComPtr<IDataObject>();
    // Flushing renders the formats into memory the system keeps and releases the data object. That
    // is why the count falls to 1 and the text can still be read after the block.
    Clipboard().Flush();
    EXPECT_FALSE(Clipboard().IsCurrentDataObject(data.Get()));
    EXPECT_EQ(data->RefCount(), 1) << "flushing lets it go";
  }
  EXPECT_EQ(ComObjectsAlive(), alive);
  EXPECT_EQ(Clipboard().GetTextW(), L"\x03A8 object") << "the data outlives the object";
  EXPECT_EQ(Clipboard().GetHtml(), Fragment);
}

// What the child read: its records, in the order text, HTML, test format.
std::vector<std::string> ReadChildRecords(const std::string& file) {
  std::string bytes = testsupport::ReadFileBytes(file);
  std::vector<std::string> records;
  size_t at = 0;
  // Each record is a four-byte length followed by that many bytes. A length of 3 and "abc", then a
  // length of all ones, give "abc" and "(none)". Fewer than four bytes left over end the loop.
  while (at + 4 <= bytes.size()) {
    uint32_t n = 0;
    std::memcpy(&n, bytes.data() + at, 4);
    at += 4;
    // This length marks a format the child did not get; no bytes follow it, so the next length
    // comes at once.
    if (n == 0xFFFFFFFFu) {
      records.push_back("(none)");
      continue;
    }
    records.push_back(bytes.substr(at, n));
    at += n;
  }
  return records;
}

std::wstring WideRecord(const std::string& r) {
  // Two bytes make one character, and an odd last byte is dropped.
  std::wstring w(r.size() / 2, L'\0');
  std::memcpy(w.data(), r.data(), w.size() * 2);
  // Returning through the C string cuts the text at its first zero, which removes the terminator
  // and any spare bytes of the block after it.
  return w.c_str();
}

TEST_F(ClipboardFormats, AnotherProcessReadsWhatWePutThere) {
  testsupport::TempDir dir;
  // Held by our data object (rendered when the child asks), then flushed,
  // then written with the plain functions.
  for (int way = 0; way < 3; ++way) {
    // The object lives until the end of the turn, so in the first way it is still there to answer
    // when the child asks for the data.
    TComPtr<TDataObject> data = TestData(L"\x03A8 way " + std::to_wstring(way));
    if (way < 2) Clipboard().SetDataObject(data.Get());
    if (way == 1) Clipboard().Flush();
    if (way == 2) {
      Clipboard().Open();
      Clipboard().Clear();
      Clipboard().SetTextW(L"\x03A8 way 2");
      Clipboard().SetHtml(Fragment);
      Clipboard().SetAsBytes(Custom, std::string("\x00\x01\x02\xFF", 4));
      Clipboard().Close();
    }
    std::string file = dir.File("got" + std::to_string(way));
    ASSERT_EQ(RunExchangeChild("get \"" + file + "\""), 0u);
    std::vector<std::string> got = ReadChildRecords(file);
    // Stops here on a wrong count, since the lines below index all three records.
    ASSERT_EQ(got.size(), 3u) << way;
    EXPECT_EQ(WideRecord(got[0]), L"\x03A8 way " + std::to_wstring(way));
    std::string fragment;
    EXPECT_TRUE(ExtractHtmlFragment(got[1], fragment)) << way;
    EXPECT_EQ(HeaderValue(got[1], "StartFragment"), static_cast<long>(got[1].find(Fragment))) << way;
    EXPECT_EQ(fragment, Fragment) << way;
    EXPECT_EQ(got[2].substr(0, 4), std::string("\x00\x01\x02\xFF", 4)) << way;
    // Empties the clipboard, so the next way cannot pass on data left by this one.
    OleSetClipboard(nullptr);
  }
}

TEST_F(ClipboardFormats, WeReadWhatAnotherProcessPutThere) {
  ASSERT_EQ(RunExchangeChild("put"), 0u);
  EXPECT_EQ(Clipboard().GetTextW(), L"\x03A8 from the child");
  EXPECT_EQ(Clipboard().GetHtml(), "<b>\xCE\xA8</b> child");
  EXPECT_EQ(Clipboard().GetAsBytes(Custom).substr(0, 4), std::string("\x00\x01\x02\xFF", 4));
  TComPtr<IDataObject> data = Clipboard().GetDataObject();
  // The same text again, this time as raw bytes through the data object interface, so the
  // terminator has to be cut off here.
  std::string bytes = GetDataBytes(data.Get(), CF_UNICODETEXT);
  EXPECT_EQ(WideRecord(bytes), L"\x03A8 from the child");
}

TEST_F(ClipboardFormats, AThousandRoundTripsLeaveNothingBehind) {
  // Each trip puts a data object there and reads it back; one in ten flushes
  // it, one in ten goes the plain way (open, clear, set, close).
  auto roundTrip = [&](int i) {
    std::wstring text = L"round " + std::to_wstring(i);
    // Trips 5, 15, 25 and so on take the plain way, 100 of the 1000; trips 0, 10, 20 and so on
    // flush, another 100.
    if (i % 10 == 5) {
      Clipboard().Open();
      Clipboard().Clear();
      Clipboard().SetTextW(text);
      Clipboard().SetAsBytes(Custom, "abc");
      Clipboard().Close();
      return Clipboard().GetTextW() == text && Clipboard().GetAsBytes(Custom).substr(0, 3) == "abc";
    }
    TComPtr<TDataObject> data = TestData(text);
    Clipboard().SetDataObject(data.Get());
    bool ok = Clipboard().GetTextW() == text && Clipboard().GetHtml() == Fragment;
    // Either branch makes the clipboard release the object, so it ends with the local pointer and
    // the count of live objects can return to its start.
    if (i % 10 == 0) Clipboard().Flush();
    else Clipboard().SetDataObject(nullptr);
    return ok;
  };
  // One trip before the counts are taken, so that anything set up once on first use is not
  // mistaken for a leak. Since -1 % 10 is -1 in C++, it goes through a data object and does not
  // flush.
  roundTrip(-1);
  int gdi = GdiObjectCount(), windows = ThreadWindowCount();
  long alive = ComObjectsAlive();
  int good = 0;
  // Each successful trip adds 1, so a single failure leaves the sum below 1000.
  for (int i = 0; i < 1000; ++i) good += roundTrip(i);
  EXPECT_EQ(good, 1000);
  EXPECT_EQ(GdiObjectCount(), gdi);
  EXPECT_EQ(ThreadWindowCount(), windows);
  EXPECT_EQ(ComObjectsAlive(), alive);
}

} // namespace
