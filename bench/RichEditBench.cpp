// The rich edit box: loading a note of 1 MB of RTF (paragraphs with bold and
// italic runs, Greek and Hebrew as \u escapes) through the line list, and
// typing 1,000 characters through key messages into a note of 100
// paragraphs. Best of 5 for the load; mean per character for typing. The
// library's own reading of the same RTF is measured alone beside it.
#include <chrono>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "bench/BenchSupport.h"
#include "controls/XcRichEdit.h"
#include "platform/gui/Application.h"
#include "platform/gui/Forms.h"
#include "platform/gui/Win.h"
#include "platform/rtl/Streams.h"

namespace {

std::string MakeRtf(size_t size) {
  std::string rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\n";
  for (int i = 0; rtf.size() < size; ++i) {
    rtf += "\\pard In the beginning {\\b was} the {\\i Word} \\u923?\\u8057?\\u947?\\u959?\\u962? ";
    rtf += "\\u1513?\\u1500?\\u1493?\\u1501? note " + std::to_string(i) + ".\\par\n";
  }
  return rtf + "}";
}

struct TBareSource {
  const std::string* Text;
  size_t Pos;
};

DWORD CALLBACK BareRead(DWORD_PTR cookie, LPBYTE buffer, LONG count, LONG* done) {
  auto& source = *reinterpret_cast<TBareSource*>(cookie);
  size_t n = std::min(static_cast<size_t>(count), source.Text->size() - source.Pos);
  std::memcpy(buffer, source.Text->data() + source.Pos, n);
  source.Pos += n;
  *done = static_cast<LONG>(n);
  return 0;
}

// The library alone: a rich edit window made without the control, the RTF
// handed over by a callback that only copies, notifications off. Best of 3.
// The variants tell whether hiding the window, stopping redraw or dropping
// word wrap move the time.
enum TBareVariant { bvShown, bvHidden, bvNoRedraw, bvNoWrap };

double BareLoad(HWND parent, const std::string& rtf, TBareVariant variant) {
  double best = 1e300;
  for (int run = 0; run < 3; ++run) {
    DWORD style = WS_CHILD | ES_MULTILINE | WS_VSCROLL | (variant == bvHidden ? 0 : WS_VISIBLE);
    HWND wnd = CreateWindowExW(0, L"RichEdit20W", L"", style, 0, 0, 580, 480, parent, nullptr,
                               GetModuleHandleW(nullptr), nullptr);
    SendMessageW(wnd, EM_EXLIMITTEXT, 0, 0x7FFFFFFE);
    SendMessageW(wnd, EM_SETEVENTMASK, 0, 0);
    if (variant == bvNoRedraw) SendMessageW(wnd, WM_SETREDRAW, FALSE, 0);
    if (variant == bvNoWrap) SendMessageW(wnd, EM_SETTARGETDEVICE, 0, 1);
    TBareSource source{&rtf, 0};
    EDITSTREAM es{reinterpret_cast<DWORD_PTR>(&source), 0, BareRead};
    auto start = std::chrono::steady_clock::now();
    SendMessageW(wnd, EM_STREAMIN, SF_RTF, reinterpret_cast<LPARAM>(&es));
    if (variant == bvNoRedraw) SendMessageW(wnd, WM_SETREDRAW, TRUE, 0);
    best = std::min(best, bench::MillisecondsSince(start));
    DestroyWindow(wnd);
  }
  return best;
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
    load = std::min(load, bench::MillisecondsSince(start));
    lines = note->Lines()->Count();
    delete note;
  }
  std::printf("load 1 MB RTF note (%d lines) into a new box: %.1f ms (target 100)\n", lines, load);

  // Where the time goes: the library alone, at two sizes and in each variant.
  HWND host = form->Handle();
  const std::string half = MakeRtf(1 << 19);
  std::printf("library alone, 512 KB RTF: %.1f ms\n", BareLoad(host, half, bvShown));
  std::printf("library alone, 1 MB RTF: shown %.1f ms, hidden %.1f ms, redraw off %.1f ms, no wrap %.1f ms\n",
              BareLoad(host, rtf, bvShown), BareLoad(host, rtf, bvHidden), BareLoad(host, rtf, bvNoRedraw),
              BareLoad(host, rtf, bvNoWrap));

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
  double typing = bench::MillisecondsSince(start);
  std::printf("type 1,000 characters: %.3f ms per character (target 1), %d characters now\n", typing / 1000,
              GetWindowTextLengthW(wnd));
  delete form;
  return 0;
}
