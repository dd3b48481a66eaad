// Shared text services of the page builders.
#include "core/pages/PageText.h"

#include "core/modules/Volume.h"
#include "core/pages/NotesStore.h"
#include "core/settings/Globals.h"
#include "core/text/Utils.h"

TNoteReferenceLinker NoteReferenceLinker = nullptr;

std::string HtmlEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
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

std::string PageFootnote(int verse, bool utf8Page) {
  if (!PagesNotesStore) return std::string();
  std::string note;
  PagesNotesStore->GetFootnote(verse, DefaultNoteSet, note);
  if (note.empty()) return note;
  note = PageText(note, utf8Page);
  if (NoteReferenceLinker && !ConfigReadBool("disable.notes.vref.parsing", "general", false))
    note = NoteReferenceLinker(note);
  return note;
}

bool ModuleNeedsUtf8(const TVolume& module) { return module.IsUnicode() || module.Charset != SystemCharset; }

std::string ModuleFontOpen(const TVolume& module) { return "<font face=\"" + module.TextFont() + "\">"; }
