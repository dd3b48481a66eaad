// TClipboard: the system clipboard, in any format. Open and Close nest, so
// a caller can hold the clipboard open around several writes; every
// operation that needs it open opens and closes it around itself when the
// caller did not. Failures raise EClipboardError. A data object can stand on
// the clipboard instead (OLE's clipboard, on an OLE thread).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/gui/Ole.h"
#include "platform/gui/WindowHandle.h"

class TUtilityWindow;

enum : unsigned { cfText = 1, cfUnicodeText = 13 }; // CF_TEXT, CF_UNICODETEXT

// The names of the registered formats the program exchanges.
constexpr const char* HtmlFormatName = "HTML Format";
constexpr const char* RtfFormatName = "Rich Text Format";
constexpr const char* RtfNoObjectsFormatName = "Rich Text Format Without Objects";
constexpr const char* CsvFormatName = "CSV";
constexpr const char* VTreeDataFormatName = "VTree Data";
constexpr const char* VTreeReferenceFormatName = "VTree Reference";

// The format id the system gives a name (the same in every process);
// EClipboardError when it gives none.
unsigned RegisterClipboardFormatName(const std::string& name);

// "HTML Format" data for a UTF-8 HTML fragment: the description header
// whose StartHTML, EndHTML, StartFragment and EndFragment give byte offsets
// from the start of the data, then the fragment in a document between the
// fragment markers.
std::string MakeHtmlClipboardData(std::string_view fragment);
// The fragment of "HTML Format" data, by its header's offsets; false when the
// header is missing or its offsets do not fit the data.
bool ExtractHtmlFragment(std::string_view data, std::string& fragment);

// Calls tryOnce until it succeeds, for as long as another program may hold
// the clipboard open for a moment (half a second), answering the messages
// sent to this thread meanwhile; whether it succeeded. Every opening of the
// clipboard by the program goes through it.
bool WhileClipboardBusy(const std::function<bool()>& tryOnce);

class TClipboard {
public:
  TClipboard();
  ~TClipboard();
  TClipboard(const TClipboard&) = delete;
  TClipboard& operator=(const TClipboard&) = delete;

  // "Cannot open clipboard" when another window holds it open.
  void Open();
  void Close();
  bool IsOpen() const { return FOpenCount > 0; }
  // Empties the clipboard and makes this one its owner.
  void Clear();

  // Plain text (CF_TEXT, system code page) and Unicode text
  // (CF_UNICODETEXT), each stored with its terminating zero. They add to
  // what is there; Clear first to replace the content.
  void SetText(std::string_view text);
  void SetTextW(std::wstring_view text);
  // Empty when the format is absent; the text ends at its first zero.
  std::string GetText();
  std::wstring GetTextW();
  bool HasFormat(unsigned format);
  static unsigned RegisterFormat(const std::string& name) { return RegisterClipboardFormatName(name); }

  // The clipboard's own handle of a format (null when absent); it stays the
  // clipboard's and is valid until the clipboard changes.
  HANDLE GetAsHandle(unsigned format);
  // Hands a handle to the clipboard, which owns it from then on (on an
  // exception it stays the caller's).
  void SetAsHandle(unsigned format, HANDLE value);
  // A format's bytes (whole global blocks); adding, as SetText.
  void SetAsBytes(unsigned format, const std::string& bytes) { SetBytes(format, bytes.data(), bytes.size()); }
  std::string GetAsBytes(unsigned format) { return GetBytes(format); }
  // A UTF-8 HTML fragment as "HTML Format", and the fragment back.
  void SetHtml(std::string_view fragment);
  std::string GetHtml();

  // Puts a data object on the clipboard (OLE's clipboard holds a reference
  // and renders from it until replaced or flushed); null empties it.
  void SetDataObject(IDataObject* data);
  // What is on the clipboard as a data object (also data other programs put
  // there with the plain functions).
  TComPtr<IDataObject> GetDataObject();
  // Renders every format of the data object on the clipboard into the
  // clipboard itself and lets the object go, so that the data outlives it.
  void Flush();
  bool IsCurrentDataObject(IDataObject* data);

  // The hidden window that owns what this object puts on the clipboard; it
  // belongs to the thread that first opened the clipboard through this object.
  TWindowHandle Handle();

private:
  void SetBytes(unsigned format, const void* data, size_t size);
  std::string GetBytes(unsigned format);
  std::unique_ptr<TUtilityWindow> FOwner;
  int FOpenCount = 0;
};

// The program's clipboard object (main thread).
TClipboard& Clipboard();
