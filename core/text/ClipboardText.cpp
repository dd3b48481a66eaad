// Clipboard writers of Utils. Text always goes on the clipboard in both
// forms, so that programs reading either get the same characters, and the
// reader's own clipboard viewer is kept from reacting to the engine's writes.
#include "core/text/Utils.h"

#include "core/ui_services/UiServices.h"
#include "platform/gui/Clipboard.h"

namespace {

// Holds the clipboard viewer for the lifetime of a write, so that it is
// released on every way out, failures included.
class TViewerHold {
public:
  explicit TViewerHold(bool hold) : FViewer(hold ? frmClipboardViewer : nullptr) {
    if (FViewer) FViewer->DisableWatching();
  }
  ~TViewerHold() {
    if (FViewer) FViewer->EnableWatching();
  }
  TViewerHold(const TViewerHold&) = delete;
  TViewerHold& operator=(const TViewerHold&) = delete;

private:
  IClipboardViewer* FViewer;
};

void ReplaceClipboardText(std::string_view ansi, std::wstring_view wide, bool holdViewer) {
  TViewerHold hold(holdViewer);
  TClipboard& clipboard = Clipboard();
  clipboard.Open();
  try {
    clipboard.Clear();
    Utils::SetClipboardAnsi(ansi);
    Utils::SetClipboardWide(wide);
  } catch (...) {
    clipboard.Close();
    throw;
  }
  clipboard.Close();
}

} // namespace

void Utils::SetClipboardAnsi(std::string_view text) { Clipboard().SetText(text); }

void Utils::SetClipboardWide(std::wstring_view text) { Clipboard().SetTextW(text); }

void Utils::CopyAnsiText(std::string_view text, uint8_t charset, bool holdViewer) {
  // Converted before the clipboard is touched: a conversion error leaves it as it was.
  std::wstring wide = CodePageToWide(text, CharsetToCodePage(charset));
  ReplaceClipboardText(text, wide, holdViewer);
}

void Utils::CopyWideText(std::wstring_view text, uint8_t charset, bool holdViewer) {
  std::string ansi = WideToCodePage(text, CharsetToCodePage(charset));
  ReplaceClipboardText(ansi, text, holdViewer);
}
