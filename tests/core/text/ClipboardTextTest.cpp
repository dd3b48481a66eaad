/*
 * Checks that text copied through Utils can be read back from the clipboard in both an 8-bit and a
 * wide form, and that the viewer is paused around the write when the last argument asks for it.
 * The fixture installs a recording viewer through the global frmClipboardViewer, so a test reads
 * the order of calls as a string such as "DE". For the failure path a second thread holds the
 * clipboard open while the copy is tried.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "core/text/Utils.h"
#include "core/ui_services/UiServices.h"
#include "platform/gui/Clipboard.h"
#include "platform/rtl/Exceptions.h"

namespace {

// Records the viewer calls and whether the viewer was held while the
// clipboard changed.
class TFakeViewer : public IClipboardViewer {
public:
  void DisableWatching() override { Calls += "D"; }
  void EnableWatching() override { Calls += "E"; }
  std::string Calls;
};

class ClipboardText : public testing::Test {
protected:
  // The global keeps a bare pointer to a fixture member, so TearDown has to clear it before Viewer
  // is destroyed.
  void SetUp() override { frmClipboardViewer = &Viewer; }
  void TearDown() override { frmClipboardViewer = nullptr; }
  TFakeViewer Viewer;
};

TEST_F(ClipboardText, WritesBothFormsAndReleasesTheViewer) {
  const struct {
    bool Wide;
    const char* Ansi;
    const wchar_t* Unicode;
    uint8_t Charset;
  } cases[] = {
      {false, "Caf\xe9 1:1", L"Caf\u00e9 1:1", 0},
      {false, "\xe1\xe2\xe3 \xdc", L"\u03b1\u03b2\u03b3 \u03ac", 161}, // Greek bytes, not the system's page
      {true, "\xe1" "e", L"\u03b1\u00e9", 161},                       // e acute has no Greek byte: its plain letter
      {true, "a c C", L"\u0101 \u0107 \u010C", 0},                  // letters the system page lacks
      {true, "a\r\nb", L"a\r\nb", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Ansi);
    // One fixture serves the whole loop; without this the second row would see "DEDE".
    Viewer.Calls.clear();
    if (c.Wide)
      Utils::CopyWideText(c.Unicode, c.Charset, true);
    else
      Utils::CopyAnsiText(c.Ansi, c.Charset, true);
    EXPECT_EQ(Viewer.Calls, "DE");
    EXPECT_EQ(Clipboard().GetText(), c.Ansi);
    EXPECT_EQ(Clipboard().GetTextW(), c.Unicode);
  }
}

TEST_F(ClipboardText, UnicodeFormKeepsCharactersOutsideTheBasicPlane) {
  Utils::CopyWideText(L"\U0001F600 ok", 0, true);
  EXPECT_EQ(Clipboard().GetTextW(), L"\U0001F600 ok");
  EXPECT_EQ(Viewer.Calls, "DE");
}

TEST_F(ClipboardText, ReplacesEarlierContent) {
  // The first text is longer than the second, so a leftover tail in either form would show.
  Utils::CopyWideText(L"long earlier text", 0, false);
  Utils::CopyAnsiText("new", 0, false);
  EXPECT_EQ(Clipboard().GetText(), "new");
  EXPECT_EQ(Clipboard().GetTextW(), L"new");
  EXPECT_EQ(Viewer.Calls, ""); // not asked to hold the viewer
}

// Holds the clipboard open from a window of another thread until released.
class TClipboardHolder {
public:
  // Returns only after the thread has tried to open the clipboard, so Opened() then has its final
  // value.
  TClipboardHolder() {
    FThread = std::thread([this] {
      TClipboard other;
      bool opened = false;
      // An exception leaving a thread function ends the process, so a failed open is reported
      // through FOpened instead.
      try {
        other.Open();
        opened = true;
      } catch (...) {
      }
      std::unique_lock lock(FMutex);
      FOpened = opened;
      FReady = true;
      FChanged.notify_all();
      // Waiting gives up FMutex, which lets the constructor go on; the predicate ignores wake-ups
      // meant for others.
      FChanged.wait(lock, [this] { return FRelease; });
      if (opened) other.Close();
    });
    std::unique_lock lock(FMutex);
    FChanged.wait(lock, [this] { return FReady; });
  }
  ~TClipboardHolder() {
    {
      std::lock_guard lock(FMutex);
      FRelease = true;
    }
    FChanged.notify_all();
    // After the join the clipboard is closed again, which the checks behind the holder's scope
    // rely on.
    FThread.join();
  }
  bool Opened() const { return FOpened; }

private:
  // Assigned in the constructor body, so the thread starts after the members below it exist.
  std::thread FThread;
  std::mutex FMutex;
  std::condition_variable FChanged;
  bool FReady = false, FRelease = false, FOpened = false;
};

TEST_F(ClipboardText, ClipboardHeldElsewhereRaisesAndStillReleasesTheViewer) {
  Utils::CopyAnsiText("before", 0, false);
  {
    TClipboardHolder holder;
    ASSERT_TRUE(holder.Opened());
    EXPECT_THROW(Utils::CopyAnsiText("lost", 0, true), EClipboardError);
    EXPECT_EQ(Viewer.Calls, "DE");
    Viewer.Calls.clear();
    EXPECT_THROW(Utils::CopyWideText(L"lost", 0, true), EClipboardError);
    EXPECT_EQ(Viewer.Calls, "DE");
  }
  // The failed writes changed nothing, and the clipboard works again.
  EXPECT_EQ(Clipboard().GetText(), "before");
  Utils::CopyAnsiText("after", 0, true);
  EXPECT_EQ(Clipboard().GetTextW(), L"after");
}

TEST_F(ClipboardText, NoViewerYetIsFine) {
  frmClipboardViewer = nullptr;
  Utils::CopyWideText(L"x", 0, true);
  EXPECT_EQ(Clipboard().GetText(), "x");
}

} // namespace
