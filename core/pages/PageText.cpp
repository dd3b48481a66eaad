// Shared text services of the page builders.
#include "core/pages/PageText.h"

#include <algorithm>
#include <cstdint>

#include "core/modules/Volume.h"
#include "core/pages/HtmlPages.h"
#include "core/pages/NotesStore.h"
#include "core/settings/Globals.h"
#include "core/text/Utils.h"

// Fits text to a page that is either UTF-8 or in the system code page: it escapes HTML, converts
// between the encodings and fetches a verse's footnote. The utf8Page flag picks the conversion, so
// callers must pass the one that matches the page they build. PageFootnote chains the steps: read
// the note, make it HTML, encode it, then link its references if a linker is installed.
TNoteReferenceLinker NoteReferenceLinker = nullptr;

std::string HtmlEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // One pass over the input, so the "&" of a reference just written is not escaped again.
  for (char c : text) {
    switch (c) {
    case '&': out += "&amp;"; break;
    case '<': out += "&lt;"; break;
    case '>': out += "&gt;"; break;
    default: out += c; break;
    }
  }
  return out;
}

std::string PageText(std::string_view text, bool utf8Page) {
  if (!utf8Page) return std::string(text);
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return Utils::CodePageToUtf8(text, 0);
  }
  return std::string(text); // ASCII is the same in both
}

std::string PagePlainText(std::string_view text, bool utf8Page) { return PageText(HtmlEscape(text), utf8Page); }

std::string PagePlainText(std::wstring_view text, bool utf8Page) {
  return HtmlEscape(utf8Page ? Utils::WideToUtf8(text) : Utils::WideToCodePage(text, 0));
}

std::string PageUtf8Text(std::string_view utf8, bool utf8Page) {
  if (utf8Page) return std::string(utf8);
  if (std::all_of(utf8.begin(), utf8.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
    return std::string(utf8);
  const std::wstring wide = Utils::Utf8ToWide(utf8);
  std::string out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < wide.size(); ++i) {
    const wchar_t c = wide[i];
    if (c < 0x80) {
      out += static_cast<char>(c);
      continue;
    }
    const bool pair = c >= 0xD800 && c <= 0xDBFF && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 &&
                      wide[i + 1] <= 0xDFFF;
    const std::wstring_view one(wide.data() + i, pair ? 2 : 1);
    const std::string bytes = Utils::WideToCodePage(one, 0);
    // The round trip shows whether the code page really holds the character; a substitute such as
    // "?" does not convert back to it.
    if (Utils::CodePageToWide(bytes, 0) == one) {
      out += bytes;
    } else {
      // A numeric reference names the character itself, whatever the
      // page's code page.
      const uint32_t code = pair ? 0x10000 + ((static_cast<uint32_t>(c) - 0xD800) << 10) +
                                       (static_cast<uint32_t>(wide[i + 1]) - 0xDC00)
                                 : static_cast<uint32_t>(c);
      // For the pair D83D DE00 the code is 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, written as
      // "&#128512;".
      out += "&#" + std::to_string(code) + ";";
    }
    // The second half of a pair is already written, so it is skipped.
    if (pair) ++i;
  }
  return out;
}

std::string PageFootnote(int verse, bool utf8Page) {
  if (!PagesNotesStore) return std::string();
  std::string note;
  PagesNotesStore->GetFootnote(verse, DefaultNoteSet, note);
  if (note.empty()) return note;
  // A footnote written as text shows under its verse as the editor's
  // preview shows it: "a<b" is no tag that swallows what follows.
  note = HtmlPages::NoteAsHtml(note, HtmlPages::NoteIsHtml(HtmlPages::FootnoteFormat, note));
  note = PageUtf8Text(note, utf8Page);
  // Linking comes last, so the linker receives HTML already in the page's encoding.
  if (NoteReferenceLinker && !ConfigReadBool("disable.notes.vref.parsing", "general", false))
    note = NoteReferenceLinker(note);
  return note;
}

bool ModuleNeedsUtf8(const TVolume& module) { return module.IsUnicode() || module.Charset != SystemCharset; }

std::string ModuleFontOpen(const TVolume& module) { return "<font face=\"" + module.TextFont() + "\">"; }
