// The clipboard through the system's clipboard functions, with a hidden
// owner window so that data put on it survives until someone replaces it.
#include "platform/gui/Clipboard.h"

#include "platform/gui/Win.h"

#include <cstring>

#include "platform/rtl/Exceptions.h"

namespace {

const wchar_t OwnerClassName[] = L"LexaroClipboardOwner";

void RegisterOwnerClass() {
  static const bool registered = [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = OwnerClassName;
    return RegisterClassW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
  }();
  (void)registered;
}

// Opens and closes around an operation unless the caller holds it open.
class TOpenScope {
public:
  explicit TOpenScope(TClipboard& clipboard) : FClipboard(clipboard) { FClipboard.Open(); }
  ~TOpenScope() { FClipboard.Close(); }
  TOpenScope(const TOpenScope&) = delete;
  TOpenScope& operator=(const TOpenScope&) = delete;

private:
  TClipboard& FClipboard;
};

} // namespace

TClipboard::~TClipboard() {
  if (FOpenCount > 0) CloseClipboard();
  if (FWindow) DestroyWindow(FWindow);
}

TWindowHandle TClipboard::Handle() {
  if (!FWindow) {
    RegisterOwnerClass();
    FWindow = CreateWindowExW(0, OwnerClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
    if (!FWindow) RaiseLastOSError("Clipboard window");
  }
  return FWindow;
}

void TClipboard::Open() {
  if (FOpenCount == 0 && !OpenClipboard(Handle())) throw EClipboardError("Cannot open clipboard");
  ++FOpenCount;
}

void TClipboard::Close() {
  if (FOpenCount == 0) return;
  if (--FOpenCount == 0) CloseClipboard();
}

void TClipboard::Clear() {
  TOpenScope scope(*this);
  if (!EmptyClipboard()) throw EClipboardError("Cannot clear clipboard");
}

void TClipboard::SetBytes(unsigned format, const void* data, size_t size) {
  TOpenScope scope(*this);
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
  if (!block) throw EOutOfMemory("Out of memory for the clipboard");
  void* p = GlobalLock(block);
  std::memcpy(p, data, size);
  GlobalUnlock(block);
  if (!SetClipboardData(format, block)) {
    // The clipboard did not take the block, so it is still ours to free.
    GlobalFree(block);
    throw EClipboardError("Cannot put data on the clipboard");
  }
}

void TClipboard::SetText(std::string_view text) {
  std::string z(text);
  SetBytes(cfText, z.c_str(), z.size() + 1);
}

void TClipboard::SetTextW(std::wstring_view text) {
  std::wstring z(text);
  SetBytes(cfUnicodeText, z.c_str(), (z.size() + 1) * sizeof(wchar_t));
}

std::string TClipboard::GetBytes(unsigned format) {
  TOpenScope scope(*this);
  HANDLE data = GetClipboardData(format);
  if (!data) return {};
  const void* p = GlobalLock(data);
  if (!p) return {};
  std::string bytes(static_cast<const char*>(p), GlobalSize(data));
  GlobalUnlock(data);
  return bytes;
}

std::string TClipboard::GetText() {
  std::string bytes = GetBytes(cfText);
  return bytes.substr(0, bytes.find('\0'));
}

std::wstring TClipboard::GetTextW() {
  std::string bytes = GetBytes(cfUnicodeText);
  std::wstring text(bytes.size() / sizeof(wchar_t), L'\0');
  std::memcpy(text.data(), bytes.data(), text.size() * sizeof(wchar_t));
  return text.substr(0, text.find(L'\0'));
}

bool TClipboard::HasFormat(unsigned format) { return IsClipboardFormatAvailable(format) != 0; }

TClipboard& Clipboard() {
  static TClipboard clipboard;
  return clipboard;
}
