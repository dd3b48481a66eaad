// The Bible view's keys, the links of its pages and its copy of the
// selection to the clipboard.
#include <algorithm>
#include <charconv>

#include "core/modules/Volume.h"
#include "core/pages/Links.h"
#include "core/settings/Versification.h"
#include "core/settings/Globals.h"
#include "core/text/Utils.h"
#include "platform/gui/Actions.h"
#include "platform/gui/Win.h"
#include "ui/bibleview/BibleView.h"
#include "ui/bibleview/VerseList.h"
#include "ui/bibleview/HtmlViewEx.h"

namespace {

// Key checks compare the masked state for equality, so Ctrl+Shift matches neither the ssCtrl nor
// the ssAlt branch of HandleKey, and bits outside these three are ignored.
constexpr TShiftState Modifiers = ssShift | ssCtrl | ssAlt;

// Cuts characters up to and including the space from both ends. The result points into the
// caller's text and is valid no longer than that text. A non-breaking space (0xA0) is not cut, so
// JoinVerseNumberLines replaces it first.
std::wstring_view TrimmedView(std::wstring_view s) {
  size_t b = 0, e = s.size();
  while (b < e && s[b] <= L' ') ++b;
  while (e > b && s[e - 1] <= L' ') --e;
  return s.substr(b, e - b);
}

} // namespace

// Puts a line that holds just digits in front of the next line that is not blank: "3", blank, "In
// the" becomes "3 In the". Blank lines are dropped and each line written ends in CR LF.
// TextMenuClick uses it for notes as well as CopySelection for the clipboard.
std::wstring JoinVerseNumberLines(const std::wstring& text) {
  std::wstring s = text;
  std::replace(s.begin(), s.end(), static_cast<wchar_t>(0xA0), L' ');
  std::vector<std::wstring_view> lines;
  std::wstring_view rest(s);
  // The views in lines point into s, so s must not change from here on.
  while (!rest.empty()) {
    const size_t end = rest.find_first_of(L"\r\n");
    if (end == std::wstring_view::npos) {
      lines.push_back(rest);
      break;
    }
    lines.push_back(rest.substr(0, end));
    // A CR LF pair is one break; a lone CR or LF is one too. Stepping over a single character of a
    // pair would give an extra empty line.
    const size_t next = rest[end] == L'\r' && end + 1 < rest.size() && rest[end + 1] == L'\n' ? end + 2 : end + 1;
    rest.remove_prefix(next);
  }
  std::wstring out;
  std::wstring held;
  for (std::wstring_view line : lines) {
    const std::wstring_view trimmed = TrimmedView(line);
    if (trimmed.empty()) continue;
    // This test comes before the digit test, so a line after a held number is joined even if it is
    // a number itself: "3", "4" gives "3 4".
    if (!held.empty()) {
      out += held;
      out += L' ';
      out += line;
      out += L"\r\n";
      held.clear();
    } else if (std::all_of(trimmed.begin(), trimmed.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; })) {
      held = trimmed;
    } else {
      out += trimmed;
      out += L"\r\n";
    }
  }
  // A number with no text after it would be lost without this.
  if (!held.empty()) out += held + L"\r\n";
  return out;
}

// The kinds of link are told apart by prefix, and what has none of the prefixes is read as a verse
// reference last. Setting handled up front means that a malformed link is swallowed here as well.
void TfmBibleView::HotSpotClick(const std::string& link, bool& handled) {
  if (link.starts_with('#')) return; // the viewer jumps within the page
  handled = true;
  const bool altOrCtrl = GetKeyState(VK_MENU) < 0 || GetKeyState(VK_CONTROL) < 0;
  // Gives the first verse of a chapter written in digits, or 0 for anything else, which callers
  // take as "do nothing". The digits must fill the whole text: "12" passes, "12x" and "" do not.
  auto chapterStart = [](std::string_view digits) {
    int chapter = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), chapter);
    if (error != std::errc() || end != digits.data() + digits.size() || chapter < 1 || chapter > BibleChapters)
      return 0;
    return GlobalUtils::ChapterFirstVerse(chapter);
  };
  if (link.starts_with("cmd:")) {
    const std::string_view command = std::string_view(link).substr(4);
    // The form is "viewCh:12": six letters, the colon at index 6 and the digits from index 7. The
    // size test makes reading index 6 valid.
    if (command.size() > 6 && command.starts_with("viewCh")) {
      if (command[6] != ':') return;
      if (const int verse = chapterStart(command.substr(7))) ShowVerseIndex(verse);
    }
    else if (command == "parallelSelectBible") actParallelSelectExecute();
    return;
  }
  if (link.starts_with(PageLinks::VersePrefix)) {
    int16_t from = -1, to = -1;
    TVolume* module = nullptr;
    PageLinks::ParseVerseLink(link, FModules, from, to, module);
    if (from < 1) return;
    // Alt or Ctrl asks for the module on screen; a parallel page has none.
    if (altOrCtrl && FActiveVolume) ShowModuleVerse(from, FActiveVolume);
    else ShowModuleVerse(from, module ? module : FDefaultVolume);
    return;
  }
  if (link.starts_with(PageLinks::ChapterPrefix)) {
    if (const int verse = chapterStart(std::string_view(link).substr(PageLinks::ChapterPrefix.size()))) {
      ShowVerseIndex(verse);
      TakeKeys();
    }
    return;
  }
  int from = 0, to = 0;
  if (Utils::ParseVerseRange(link, from, to)) {
    // FActiveVolume is null on a parallel page, so Alt or Ctrl opens nothing here, whereas a verse
    // link falls back to its own module or the default one.
    TVolume* module = altOrCtrl ? FActiveVolume : FDefaultVolume;
    if (module) ShowModuleVerse(from, module);
  }
}

void TfmBibleView::CopySelection() {
  if (FViewType == vtVerseList && FVerseList) FVerseList->CopySelection();
  // Ctrl+C pressed with nothing selected keeps what the clipboard holds.
  else if (html->SelText().empty()) return;
  else if (FViewType == vtSingle)
    Utils::CopyWideText(JoinVerseNumberLines(html->SelText()), SystemCharset, false);
  else if (FViewType == vtParallel)
    Utils::CopyWideText(html->SelText(), SystemCharset, false);
}

void TfmBibleView::SelectAllText() {
  if (FViewType != vtVerseList) html->SelectAll();
  else if (FVerseList) FVerseList->SelectAll();
}

// Setting key to 0 tells the caller that the key is used up. The order matters: keys the Ctrl
// switch does not list fall through to the tests below it.
void TfmBibleView::HandleKey(WORD& key, TShiftState shift) {
  const TShiftState mods = shift & Modifiers;
  auto run = [&key](TAction* action) {
    action->Execute(); // a disabled action does nothing
    key = 0;
  };
  if (mods == ssCtrl) {
    switch (key) {
    case VK_UP: run(actBiblePrevVerse); return;
    case VK_DOWN: run(actBibleNextVerse); return;
    case VK_PRIOR: run(actBiblePrevChapter); return;
    case VK_NEXT: run(actBibleNextChapter); return;
    case VK_HOME: run(actBiblePrevBook); return;
    case VK_END: run(actBibleNextBook); return;
    case VK_LEFT: run(actBibleHistoryBack); return;
    case VK_RIGHT: run(actBibleHistoryNext); return;
    case 'L':
      key = 0;
      // The key is used up even when these conditions fail, so Ctrl+L goes no further in any case.
      if (FViewType == vtSingle && FVerseList && FCurrentRef.Verse > 0 && FActiveVolume)
        AddToVerseList({FCurrentRef.Verse}, FActiveVolume);
      return;
    default: break;
    }
  }
  if (key == VK_SPACE) {
    // Scrolls one screen and goes on to whoever else wants it.
    html->SetVScrollPosition(html->VScrollPosition() + html->PaintPanel()->Height());
    return;
  }
  if (mods == ssAlt) {
    // The Alt keys go through the tabs, as a click on them would.
    if (key >= '0' && key <= '9') {
      // Tabs count from 0: '1' to '9' are tabs 0 to 8 and '0' is the tenth, 9.
      ClickModuleTab(key == '0' ? 9 : static_cast<size_t>(key - '1'));
      key = 0;
      return;
    }
    if (key == 'P' || key == 'L') {
      ClickKindTab(key == 'P' ? vtParallel : vtVerseList);
      key = 0;
      return;
    }
  }
  if (key == VK_F2) {
    key = 0;
    if ((FViewType == vtSingle || FViewType == vtParallel) && FCurrentRef.Verse > 0 && OnEditFootNotes)
      OnEditFootNotes(FCurrentRef.Verse);
  }
}
