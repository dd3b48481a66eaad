// TClipboard: the system clipboard for text. Open and Close nest, so a
// caller can hold the clipboard open around several writes; every operation
// that needs it open opens and closes it around itself when the caller did
// not. Failures raise EClipboardError.
#pragma once

#include <string>
#include <string_view>

#include "platform/gui/WindowHandle.h"

enum : unsigned { cfText = 1, cfUnicodeText = 13 }; // CF_TEXT, CF_UNICODETEXT

class TClipboard {
public:
  TClipboard() = default;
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

  // The hidden window that owns what this object puts on the clipboard; it
  // belongs to the thread that first opened the clipboard through this object.
  TWindowHandle Handle();

private:
  void SetBytes(unsigned format, const void* data, size_t size);
  std::string GetBytes(unsigned format);
  TWindowHandle FWindow = nullptr;
  int FOpenCount = 0;
};

// The program's clipboard object (main thread).
TClipboard& Clipboard();
