// GDI character sets and ANSI code pages, mapped by the system
// (TranslateCharsetInfo).
#pragma once

// False when the system knows no code page for the charset / no charset for the code page.
bool TryCharsetToCodePage(unsigned charset, unsigned& codePage);
bool TryCodePageToCharset(unsigned codePage, unsigned& charset);
