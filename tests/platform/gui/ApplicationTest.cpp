#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/gui/Application.h"
#include "platform/gui/MsgBox.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/SyncObjs.h"
#include "platform/rtl/Threads.h"

namespace {

struct TShownBox {
  std::wstring Text;
  std::wstring Caption;
  UINT Flags;
};

// Catches the application's message boxes and its exception handler for one
// test and puts the test program's own back afterwards.
class TApplicationSinks {
public:
  explicit TApplicationSinks(int answer = IDOK)
      : FSavedBox(Application->OnMessageBox), FSavedHandler(Application->OnException), FSavedTitle(Application->Title()) {
    Application->OnMessageBox = [this, answer](const std::wstring& text, const std::wstring& caption, UINT flags) {
      Boxes.push_back({text, caption, flags});
      return answer;
    };
    Application->OnException = nullptr;
  }
  ~TApplicationSinks() {
    Application->OnMessageBox = FSavedBox;
    Application->OnException = FSavedHandler;
    Application->SetTitle(FSavedTitle);
  }
  std::vector<TShownBox> Boxes;

private:
  decltype(Application->OnMessageBox) FSavedBox;
  decltype(Application->OnException) FSavedHandler;
  std::string FSavedTitle;
};

TEST(Application, ProgramHandleAndPath) {
  EXPECT_EQ(Application->Instance(), GetModuleHandleW(nullptr));
  std::string exe = Application->ExeName();
  EXPECT_TRUE(FileExists(exe)) << exe;
  EXPECT_EQ(ExtractFileName(exe), "gui_tests.exe");
}

TEST(Application, EscapedExceptionsGoToTheHandlerOrABoxButAbortIsSilent) {
  TApplicationSinks sinks;
  Application->SetTitle("Lexaro test");
  std::vector<std::string> handled;

  Application->HandleException(EAbort("stop"));
  Application->OnException = [&](const std::exception& e) { handled.push_back(e.what()); };
  Application->HandleException(EAbort("stop"));
  EXPECT_TRUE(handled.empty());
  EXPECT_TRUE(sinks.Boxes.empty());

  Application->HandleException(EConvertError("'x' is not a valid integer value"));
  ASSERT_EQ(handled.size(), 1u);
  EXPECT_EQ(handled[0], "'x' is not a valid integer value");
  EXPECT_TRUE(sinks.Boxes.empty());

  // Inside a catch block, whatever was thrown; a foreign type still arrives.
  try {
    throw 42;
  } catch (...) {
    Application->HandleCurrentException();
  }
  try {
    throw EAbort("silent");
  } catch (...) {
    Application->HandleCurrentException();
  }
  ASSERT_EQ(handled.size(), 2u);
  EXPECT_EQ(handled[1], "Unknown exception");

  // A handler that fails itself, or none at all: a box with the title.
  Application->OnException = [](const std::exception&) { throw EInvalidOperation("handler broke"); };
  Application->HandleException(EReadError("Stream read error"));
  Application->OnException = nullptr;
  Application->HandleException(EDatabaseError("Table is busy"));
  ASSERT_EQ(sinks.Boxes.size(), 2u);
  EXPECT_EQ(sinks.Boxes[0].Text, L"Stream read error");
  EXPECT_EQ(sinks.Boxes[1].Text, L"Table is busy");
  for (const TShownBox& box : sinks.Boxes) {
    EXPECT_EQ(box.Caption, L"Lexaro test");
    EXPECT_EQ(box.Flags & MB_ICONMASK, static_cast<UINT>(MB_ICONERROR));
  }
}

TEST(MsgBox, IconButtonsCaptionAndAnswer) {
  struct TCase {
    TMsgBoxIcon Icon;
    TMsgBoxButtons Buttons;
    int Pressed;
    UINT Flags;
    TMsgBoxResult Result;
  };
  const TCase cases[] = {
      {mbiNone, mbbOK, IDOK, MB_OK, mbrOK},
      {mbiInformation, mbbOKCancel, IDCANCEL, MB_ICONINFORMATION | MB_OKCANCEL, mbrCancel},
      {mbiWarning, mbbYesNo, IDYES, MB_ICONWARNING | MB_YESNO, mbrYes},
      {mbiError, mbbYesNoCancel, IDNO, MB_ICONERROR | MB_YESNOCANCEL, mbrNo},
      {mbiQuestion, mbbYesNo, IDABORT, MB_ICONQUESTION | MB_YESNO, mbrNone},
  };
  for (const TCase& c : cases) {
    TApplicationSinks sinks(c.Pressed);
    Application->SetTitle("Lexaro");
    EXPECT_EQ(ShowMessageBox("Delete \xe4?", "", c.Icon, c.Buttons), c.Result) << c.Flags;
    ASSERT_EQ(sinks.Boxes.size(), 1u);
    EXPECT_EQ(sinks.Boxes[0].Flags, c.Flags);
    EXPECT_EQ(sinks.Boxes[0].Text, L"Delete \u00e4?"); // 8-bit text in the system code page
    EXPECT_EQ(sinks.Boxes[0].Caption, L"Lexaro");      // an empty caption is the title
  }
  TApplicationSinks sinks;
  ShowMessageBox("text", "Own caption", mbiNone, mbbOK);
  ASSERT_EQ(sinks.Boxes.size(), 1u);
  EXPECT_EQ(sinks.Boxes[0].Caption, L"Own caption");
}

int PostedSeen = 0;

LRESULT CALLBACK CountingWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_USER + 7) {
    ++PostedSeen;
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

TEST(Application, ProcessMessagesDispatchesWaitingMessagesAndHandOvers) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = CountingWindowProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"LexaroProcessMessagesTest";
  RegisterClassW(&wc);
  HWND window = CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
  ASSERT_NE(window, nullptr);
  PostedSeen = 0;
  PostMessageW(window, WM_USER + 7, 0, 0);
  PostMessageW(window, WM_USER + 7, 0, 0);

  // A worker's queued method waits for the main thread's next look at its queue.
  TEvent queued;
  bool ran = false;
  class TQueueThread : public TThread {
  public:
    TQueueThread(TEvent& queued, bool& ran) : TThread(true), FQueued(queued), FRan(ran) {}

  protected:
    void Execute() override {
      Queue([this] { FRan = true; });
      FQueued.SetEvent();
    }

  private:
    TEvent& FQueued;
    bool& FRan;
  } worker(queued, ran);
  worker.Start();
  ASSERT_EQ(queued.WaitFor(5000), wrSignaled);
  EXPECT_FALSE(ran);

  Application->ProcessMessages();
  EXPECT_EQ(PostedSeen, 2);
  EXPECT_TRUE(ran);
  EXPECT_FALSE(Application->Terminated());
  worker.WaitFor();
  DestroyWindow(window);
}

} // namespace
