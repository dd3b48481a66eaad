// The clipboard through the system's clipboard functions, with a hidden
// owner window so that data put on it survives until someone replaces it.
#include "platform/gui/Clipboard.h"

#include "platform/gui/Win.h"

#include <cstdio>
#include <cstring>

#include "platform/gui/UtilityWindow.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Unicode.h"

namespace {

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

bool OleOk(HRESULT hr) { return SUCCEEDED(hr); }

} // namespace

// Another program (a clipboard viewer, the desktop's clipboard manager)
// opens the clipboard for a moment after each change; an operation that
// finds it busy is tried again for up to half a second before it fails.
// Meanwhile messages sent to this thread are answered: the other program
// may be waiting for us to render data we put there.
bool WhileClipboardBusy(const std::function<bool()>& tryOnce) {
  for (int attempt = 0;; ++attempt) {
    if (tryOnce()) return true;
    if (attempt == 100) return false;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_SENDMESSAGE);
    MSG msg;
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
  }
}

TClipboard::TClipboard() = default;

TClipboard::~TClipboard() {
  if (FOpenCount > 0) CloseClipboard();
}

TWindowHandle TClipboard::Handle() {
  // No handler: the owner only has to exist; everything it is sent goes to
  // the default procedure.
  if (!FOwner) FOwner = std::make_unique<TUtilityWindow>(nullptr);
  return FOwner->Handle();
}

void TClipboard::Open() {
  if (FOpenCount == 0 && !WhileClipboardBusy([this] { return OpenClipboard(Handle()) != 0; }))
    throw EClipboardError("Cannot open clipboard");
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
  HGLOBAL block = GlobalFromBytes(data, size);
  if (!block) throw EOutOfMemory("Out of memory for the clipboard");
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
  return BytesFromGlobal(GetClipboardData(format));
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

HANDLE TClipboard::GetAsHandle(unsigned format) {
  TOpenScope scope(*this);
  return GetClipboardData(format);
}

void TClipboard::SetAsHandle(unsigned format, HANDLE value) {
  TOpenScope scope(*this);
  if (!SetClipboardData(format, value)) throw EClipboardError("Cannot put data on the clipboard");
}

void TClipboard::SetHtml(std::string_view fragment) {
  std::string data = MakeHtmlClipboardData(fragment);
  SetBytes(RegisterFormat(HtmlFormatName), data.c_str(), data.size() + 1);
}

std::string TClipboard::GetHtml() {
  std::string fragment;
  if (!ExtractHtmlFragment(GetBytes(RegisterFormat(HtmlFormatName)), fragment)) return {};
  return fragment;
}

void TClipboard::SetDataObject(IDataObject* data) {
  if (!WhileClipboardBusy([data] { return OleOk(OleSetClipboard(data)); }))
    throw EClipboardError("Cannot put data on the clipboard");
}

TComPtr<IDataObject> TClipboard::GetDataObject() {
  TComPtr<IDataObject> data;
  if (!WhileClipboardBusy([&data] { return OleOk(OleGetClipboard(data.Put())); })) throw EClipboardError("Cannot open clipboard");
  return data;
}

void TClipboard::Flush() {
  if (!WhileClipboardBusy([] { return OleOk(OleFlushClipboard()); })) throw EClipboardError("Cannot put data on the clipboard");
}

bool TClipboard::IsCurrentDataObject(IDataObject* data) { return data && OleIsCurrentClipboard(data) == S_OK; }

unsigned RegisterClipboardFormatName(const std::string& name) {
  UINT id = RegisterClipboardFormatW(AnsiToWide(name).c_str());
  if (!id) throw EClipboardError("Cannot register clipboard format " + name);
  return id;
}

namespace {

// The header with ten-digit numbers: its length does not depend on them.
std::string HtmlHeader(size_t startHtml, size_t endHtml, size_t startFragment, size_t endFragment) {
  char header[160];
  std::snprintf(header, sizeof header,
                "Version:0.9\r\nStartHTML:%010zu\r\nEndHTML:%010zu\r\nStartFragment:%010zu\r\nEndFragment:%010zu\r\n",
                startHtml, endHtml, startFragment, endFragment);
  return header;
}

const char HtmlOpen[] = "<html><body>\r\n<!--StartFragment-->";
const char HtmlClose[] = "<!--EndFragment-->\r\n</body></html>";

// The number after "name:" in the header, or -1.
long long HeaderNumber(std::string_view header, std::string_view name) {
  size_t at = 0;
  while (at < header.size()) {
    size_t end = header.find_first_of("\r\n", at);
    if (end == std::string_view::npos) end = header.size();
    std::string_view line = header.substr(at, end - at);
    if (line.size() > name.size() && line.substr(0, name.size()) == name && line[name.size()] == ':') {
      long long v = 0;
      std::string_view digits = line.substr(name.size() + 1);
      if (digits.empty()) return -1;
      for (char c : digits) {
        if (c < '0' || c > '9' || v > 1'000'000'000'000LL) return -1;
        v = v * 10 + (c - '0');
      }
      return v;
    }
    at = end + 1;
  }
  return -1;
}

} // namespace

std::string MakeHtmlClipboardData(std::string_view fragment) {
  size_t headerSize = HtmlHeader(0, 0, 0, 0).size();
  size_t startHtml = headerSize;
  size_t startFragment = startHtml + sizeof HtmlOpen - 1;
  size_t endFragment = startFragment + fragment.size();
  size_t endHtml = endFragment + sizeof HtmlClose - 1;
  std::string data = HtmlHeader(startHtml, endHtml, startFragment, endFragment);
  data += HtmlOpen;
  data += fragment;
  data += HtmlClose;
  return data;
}

bool ExtractHtmlFragment(std::string_view data, std::string& fragment) {
  // The header ends where the document starts.
  std::string_view header = data.substr(0, data.find('<'));
  long long start = HeaderNumber(header, "StartFragment"), end = HeaderNumber(header, "EndFragment");
  if (start < static_cast<long long>(header.size()) || end < start || end > static_cast<long long>(data.size()))
    return false;
  fragment.assign(data.substr(static_cast<size_t>(start), static_cast<size_t>(end - start)));
  return true;
}

TClipboard& Clipboard() {
  static TClipboard clipboard;
  return clipboard;
}
