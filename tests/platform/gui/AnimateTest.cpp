#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gui/Animate.h"
#include "platform/gui/Forms.h"
#include "platform/gui/Win.h"
#include "tests/GuiTesting.h"

namespace {

class AnimateTest : public TGuiTest {
protected:
  TAnimate* Make() {
    auto* ani = new TAnimate(Form);
    ani->SetParent(Form);
    ani->SetBounds(8, 8, 120, 80);
    return ani;
  }
};

// The frame count of the shell's find-file clip, read from its bytes here:
// the 32-bit number 16 bytes into the body of the "avih" chunk.
int ShellClipFrames(int id) {
  HMODULE shell = LoadLibraryW(L"shell32.dll");
  HRSRC res = FindResourceW(shell, MAKEINTRESOURCEW(id), L"AVI");
  if (!res) return -1;
  auto* bytes = static_cast<const unsigned char*>(LockResource(LoadResource(shell, res)));
  DWORD size = SizeofResource(shell, res);
  for (DWORD i = 0; i + 28 < size; ++i)
    if (std::memcmp(bytes + i, "avih", 4) == 0) {
      uint32_t frames;
      std::memcpy(&frames, bytes + i + 24, 4);
      return static_cast<int>(frames);
    }
  return -1;
}

} // namespace

TEST_F(AnimateTest, TheShellsClipOpensPlaysAndCarriesOnInANewWindow) {
  int frames = ShellClipFrames(151);
  if (frames <= 0) GTEST_SKIP() << "no find-file clip in this shell";
  TAnimate* ani = Make();
  std::vector<std::string> events;
  ani->OnOpen = [&](TObject*) { events.push_back("open"); };
  ani->OnStop = [&](TObject*) { events.push_back("stop"); };
  ani->SetCommonAVI(aviFindFile);
  EXPECT_TRUE(ani->Open());
  EXPECT_EQ(ani->FrameCount(), frames);
  EXPECT_GT(ani->FrameWidth(), 0);
  EXPECT_GT(ani->FrameHeight(), 0);
  // A stop frame beyond the clip plays to its end rather than failing.
  ani->SetStopFrame(frames + 6);
  ani->SetActive(true);
  EXPECT_TRUE(ani->Active());
  std::unique_ptr<TBitmap> image = PaintControlToBitmap(ani);
  SaveTestArtifact(*image, "Animate");

  ani->SetCenter(false); // a new window
  EXPECT_EQ(ani->CommonAVI(), aviFindFile);
  EXPECT_EQ(ani->FrameCount(), frames);
  EXPECT_TRUE(ani->Active());
  ani->SetActive(false);
  EXPECT_FALSE(ani->Active());
  ani->Seek(frames + 3); // clamped to the last frame
  ani->Reset();
  EXPECT_EQ(events, (std::vector<std::string>{"open", "stop"}));
}

TEST_F(AnimateTest, AClipThatCannotBeOpenedLeavesNothingOpen) {
  TAnimate* ani = Make();
  EXPECT_THROW(ani->SetActive(true), EInvalidOperation) << "nothing to play";
  EXPECT_THROW(ani->SetFileName("Z:\\no\\such\\clip.avi"), EInvalidOperation);
  EXPECT_FALSE(ani->Open());
  EXPECT_EQ(ani->FileName(), "");
  EXPECT_EQ(ani->FrameCount(), 0);
  // A file that is not a clip.
  char path[MAX_PATH], name[MAX_PATH];
  GetTempPathA(MAX_PATH, path);
  GetTempFileNameA(path, "ani", 0, name);
  HANDLE f = CreateFileA(name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD written = 0;
  WriteFile(f, "RIFF\0\0\0\0WAVEfmt ", 16, &written, nullptr);
  CloseHandle(f);
  EXPECT_THROW(ani->SetFileName(name), EInvalidOperation);
  EXPECT_FALSE(ani->Open());
  DeleteFileA(name);
}

TEST_F(AnimateTest, ClipsComeFromAModulesResourcesByNumberOrName) {
  int frames = ShellClipFrames(151);
  if (frames <= 0) GTEST_SKIP() << "no find-file clip in this shell";
  TAnimate* ani = Make();
  // The program carries no clip of that number: nothing opens.
  EXPECT_THROW(ani->SetResID(151), EInvalidOperation);
  EXPECT_FALSE(ani->Open());
  EXPECT_EQ(ani->ResID(), 0);

  // The same number among the shell's resources.
  HMODULE shell = LoadLibraryW(L"shell32.dll");
  ani->SetResHandle(shell);
  ani->SetResID(151);
  EXPECT_TRUE(ani->Open());
  EXPECT_EQ(ani->FrameCount(), frames);
  EXPECT_EQ(ani->CommonAVI(), aviNone);
  ani->SetActive(true);
  ani->SetCenter(false); // a new window carries on with the clip
  EXPECT_EQ(ani->ResID(), 151);
  EXPECT_EQ(ani->FrameCount(), frames);
  EXPECT_TRUE(ani->Active());
  // A name in the "#number" form names the same resource.
  ani->SetResName("#151");
  EXPECT_EQ(ani->ResID(), 0);
  EXPECT_EQ(ani->FrameCount(), frames);
  EXPECT_THROW(ani->SetResName("NOSUCHCLIP"), EInvalidOperation);
  EXPECT_EQ(ani->ResName(), "");
  EXPECT_FALSE(ani->Open());
  FreeLibrary(shell);
}

TEST_F(AnimateTest, AutoSizeTakesTheFrameSizeOfEachClip) {
  TAnimate* ani = Make();
  ani->SetCommonAVI(aviFindFile);
  if (!ani->Open()) GTEST_SKIP() << "no find-file clip in this shell";
  EXPECT_EQ(ani->Width(), 120) << "without AutoSize the size stays";
  ani->SetAutoSize(true);
  EXPECT_EQ(ani->ClientWidth(), ani->FrameWidth());
  EXPECT_EQ(ani->ClientHeight(), ani->FrameHeight());
  // Without a clip there is no size to take; the next clip brings its own.
  ani->SetCommonAVI(aviNone);
  ani->SetBounds(8, 8, 30, 30);
  ani->AdjustSize();
  EXPECT_EQ(ani->Width(), 30);
  ani->SetCommonAVI(aviFindFile);
  EXPECT_EQ(ani->ClientWidth(), ani->FrameWidth());
  EXPECT_EQ(ani->ClientHeight(), ani->FrameHeight());
}

namespace {

// The pixels the display shows of the control's client area, read from the screen at once.
std::vector<uint32_t> OnScreen(TWinControl* c) {
  POINT at{0, 0};
  ClientToScreen(c->Handle(), &at);
  const int w = c->ClientWidth(), h = c->ClientHeight();
  TBitmap picture(w, h, pf32bit);
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HGDIOBJ old = SelectObject(dc, picture.Handle());
  BitBlt(dc, 0, 0, w, h, screen, at.x, at.y, SRCCOPY);
  GdiFlush();
  SelectObject(dc, old);
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
  std::vector<uint32_t> pixels;
  for (int y = 0; y < h; ++y) {
    const auto* row = static_cast<const uint32_t*>(picture.ScanLine(y));
    pixels.insert(pixels.end(), row, row + w);
  }
  return pixels;
}

} // namespace

// A window that shows a clip while its program works (the wait window) is painted once and then
// not again until the work is done: a frame of the clip must reach the screen with it. Each
// round is a new control, which has drawn no frame yet.
TEST_F(AnimateTest, APlayedClipIsOnTheScreenWithTheWindowPaintedBeforeTheWork) {
  Form->SetFormStyle(fsStayOnTop);
  Form->Show();
  PumpMessages();
  // Each frame the clip plays, as the control shows it once it has long been still there.
  TAnimate* still = Make();
  still->SetAutoSize(true);
  still->SetCommonAVI(aviFindFile);
  ASSERT_TRUE(still->Open()) << "no find-file clip in this shell";
  std::vector<std::vector<uint32_t>> frames;
  for (int frame = 1; frame <= std::min(8, still->FrameCount()); ++frame) {
    still->Seek(frame);
    PumpUntil([] { return false; }, 300);
    frames.push_back(OnScreen(still));
  }
  delete still;
  PumpMessages();
  for (int round = 0; round < 5; ++round) {
    TAnimate* ani = Make();
    ani->SetAutoSize(true);
    ani->SetCommonAVI(aviFindFile);
    ani->SetStopFrame(8);
    ani->SetActive(true);
    // What the wait window's callers do: let it paint, then work without a look at the messages.
    PumpMessages();
    Sleep(30);
    const std::vector<uint32_t> shown = OnScreen(ani);
    const bool aFrame = std::find(frames.begin(), frames.end(), shown) != frames.end();
    EXPECT_TRUE(aFrame) << "round " << round << ": no frame of the clip is on the screen";
    delete ani;
    PumpMessages();
  }
}
