// The rich edit box: loading a note of 1 MB of RTF (paragraphs with bold and
// italic runs, Greek and Hebrew as \u escapes) through the line list, and
// typing 1,000 characters through key messages into a note of 100
// paragraphs. Best of 5 for the load; mean per character for typing.
#include <chrono>
#include <algorithm>
#include <cstdio>
#include <string>

#include "controls/XcRichEdit.h"
#include "platform/gui/Application.h"
#include "platform/gui/Forms.h"
#include "platform/gui/Win.h"
#include "platform/rtl/Streams.h"

namespace {

double Since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

std::string MakeRtf(size_t size) {
  std::string rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\n";
  for (int i = 0; rtf.size() < size; ++i) {
    rtf += "\\pard In the beginning {\\b was} the {\\i Word} \\u923?\\u8057?\\u947?\\u959?\\u962? ";
    rtf += "\\u1513?\\u1500?\\u1493?\\u1501? note " + std::to_string(i) + ".\\par\n";
  }
  return rtf + "}";
}

} // namespace

int main() {
  Application->Initialize(GetModuleHandleW(nullptr));
  auto* form = new TForm(nullptr);
  form->SetBounds(0, 0, 600, 500);
  form->HandleNeeded();
  auto* edit = new TXcRichEdit(form);
  edit->SetParent(form);
  edit->SetBounds(0, 0, 580, 480);
  edit->HandleNeeded();

  // Each run opens the note in a new box, as the note editor does.
  const std::string rtf = MakeRtf(1 << 20);
  TMemoryStream stream;
  stream.WriteBuffer(rtf.data(), static_cast<int64_t>(rtf.size()));
  double load = 1e300;
  int lines = 0;
  for (int run = 0; run < 5; ++run) {
    auto* note = new TXcRichEdit(form);
    note->SetParent(form);
    note->SetBounds(0, 0, 580, 480);
    note->HandleNeeded();
    stream.SetPosition(0);
    auto start = std::chrono::steady_clock::now();
    note->Lines()->LoadFromStream(stream);
    load = std::min(load, Since(start));
    lines = note->Lines()->Count();
    delete note;
  }
  std::printf("load 1 MB RTF note (%d lines) into a new box: %.1f ms (target 100)\n", lines, load);

  edit->Lines()->Clear();
  std::wstring note;
  for (int i = 0; i < 100; ++i) note += L"A paragraph of the note, line " + std::to_wstring(i) + L".\r";
  SendMessageW(edit->Handle(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(note.c_str()));
  edit->SetSelStart(static_cast<int>(note.size() / 2));
  const std::wstring typed = L"Typed words Λόγος שלום ";
  HWND wnd = edit->Handle();
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 1000; ++i) {
    wchar_t c = typed[static_cast<size_t>(i) % typed.size()];
    SHORT vk = VkKeyScanW(c);
    WPARAM key = vk == -1 ? VK_PACKET : static_cast<WPARAM>(vk & 0xFF);
    SendMessageW(wnd, WM_KEYDOWN, key, 1);
    SendMessageW(wnd, WM_CHAR, c, 1);
    SendMessageW(wnd, WM_KEYUP, key, static_cast<LPARAM>(0xC0000001));
  }
  double typing = Since(start);
  std::printf("type 1,000 characters: %.3f ms per character (target 1), %d characters now\n", typing / 1000,
              GetWindowTextLengthW(wnd));
  delete form;
  return 0;
}
