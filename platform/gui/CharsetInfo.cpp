// Charset and code-page mapping through TranslateCharsetInfo.
#include "platform/gui/CharsetInfo.h"

#include <windows.h>

#include <cstdint>

// Looks up a charset's code page, or the reverse, by passing the number itself in
// TranslateCharsetInfo's pointer argument, as both source flags used here require; a failed lookup
// leaves the output argument unchanged.
bool TryCharsetToCodePage(unsigned charset, unsigned& codePage) {
  CHARSETINFO info{};
  if (!TranslateCharsetInfo(reinterpret_cast<DWORD*>(static_cast<uintptr_t>(charset)), &info, TCI_SRCCHARSET))
    return false;
  codePage = info.ciACP;
  return true;
}

bool TryCodePageToCharset(unsigned codePage, unsigned& charset) {
  CHARSETINFO info{};
  if (!TranslateCharsetInfo(reinterpret_cast<DWORD*>(static_cast<uintptr_t>(codePage)), &info, TCI_SRCCODEPAGE))
    return false;
  charset = info.ciCharset;
  return true;
}
