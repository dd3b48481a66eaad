// Conventions every page shares: plain text made safe for HTML, text of the
// system code page on UTF-8 pages, and the footnote of a verse as a page
// shows it.
#pragma once

#include <string>
#include <string_view>

class TVolume;

// "&", "<" and ">" as character references, so that plain text (titles,
// names, notes saved as text) shows exactly as typed. Everything else,
// bytes of any code page or UTF-8 included, stays.
std::string HtmlEscape(std::string_view text);

// Text of the system code page as UTF-8 when the page is UTF-8, else as it is.
std::string PageText(std::string_view text, bool utf8Page);
// The same for plain text, escaped first.
std::string PagePlainText(std::string_view text, bool utf8Page);
// Plain text of any script: whole on a UTF-8 page, in the system code page on another.
std::string PagePlainText(std::wstring_view text, bool utf8Page);

// UTF-8 text (what the notes store holds: a note of any script) for a page:
// unchanged on a UTF-8 page; on another, each character the system code page
// holds as its byte(s), every other one as a numeric character reference.
std::string PageUtf8Text(std::string_view utf8, bool utf8Page);

// Turns the verse references of a note into links. The reference
// recogniser installs itself here; without it notes keep their text.
using TNoteReferenceLinker = std::string (*)(const std::string& html);
extern TNoteReferenceLinker NoteReferenceLinker;

// The verse's footnote from the notes store (set "default"), as
// `PageUtf8Text` gives it, its references linked unless [general]
// "disable.notes.vref.parsing" is set. Empty when it has none.
std::string PageFootnote(int verse, bool utf8Page);

// A module's pages are UTF-8 when it is a Unicode module or its charset is
// not the system's.
bool ModuleNeedsUtf8(const TVolume& module);
// The font element around a module's verse text; empty lines when the
// module names no installed font.
std::string ModuleFontOpen(const TVolume& module);
inline constexpr std::string_view FontClose = "</font>";
