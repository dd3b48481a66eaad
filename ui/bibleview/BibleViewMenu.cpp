// The text menu of a Bible view: the commands for the verse under the mouse
// and what each of them does.
#include <algorithm>
#include <cstdint>

#include "commandbars/CbCommon.h"
#include "core/modules/Volume.h"
#include "core/modules/VolumeVerseSource.h"
#include "core/settings/Globals.h"
#include "core/settings/Versification.h"
#include "core/text/Utils.h"
#include "platform/gui/Actions.h"
#include "platform/gui/Menus.h"
#include "platform/gui/Win.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Unicode.h"
#include "ui/bibleview/BibleView.h"
#include "ui/bibleview/HtmlViewEx.h"
#include "themes/CbxItems.h"
#include "themes/CbxPopups.h"
#include "themes/MyToolPalette.h"

namespace {

// Counted in wchar_t units. It cuts what the find entry shows; FFindText keeps the whole text for
// the search.
constexpr size_t FindCaptionLimit = 50;

} // namespace

// Describes the menu as plain data, without making any window. It also settles FMenuVerse and
// FFindText, which MenuModule, TextMenuClick and CopyUntilVerse read later, so it has to run
// before any of the commands. An empty result means that no menu opens.
std::vector<TTextMenuItem> TfmBibleView::TextMenuItems(int row, const std::wstring& wordUnderMouse) {
  std::vector<TTextMenuItem> items;
  const bool parallel = FViewType == vtParallel;
  if (FViewType == vtSingle ? !FActiveVolume || !FActiveVolume->HasVerse(FCurrentRef.Verse)
                            : !parallel || FParallelShown.empty())
    return items;
  const int first = GlobalUtils::ChapterFirstVerse(FChapterIndex), count = ChapterVerseCount();
  // Row is the verse's number in the chapter, counted from 1. With a chapter that starts at verse
  // index 100 and has 20 verses, row 3 gives 102. A row outside the chapter keeps the verse of the
  // last menu if it lies in this chapter, and otherwise takes the first verse, 100.
  if (row >= 1 && row <= count) FMenuVerse = first + row - 1;
  if (FMenuVerse < first || FMenuVerse >= first + count) FMenuVerse = first;
  const std::string ref = GlobalUtils::FormatVerseRef(FMenuVerse, 1, 0);
  // On a parallel page the choice of module depends on FMenuVerse, so this must follow the lines
  // that settle it.
  TVolume* copied = MenuModule();
  // A parallel page shows several texts while the copy commands take one, so the captions name the
  // one they take.
  const std::wstring suffix = parallel && copied ? L" [" + EscapeAmpersands(copied->ShortTitleW()) + L"]" : L"";
  const std::wstring selected = html->SelText();
  const bool hasSelection = html->SelLength() != 0;
  // The reference returned points into items and may dangle after the next add, which can move the
  // whole vector. Finish with one entry before adding another.
  auto add = [&items](int tag, const std::string& caption, bool enabled = true) -> TTextMenuItem& {
    items.push_back(TTextMenuItem{tag, AnsiToWide(caption)});
    items.back().Enabled = enabled;
    return items.back();
  };
  add(2, Format(LangMessage("rc_main_mnu_footnotes"), {ref})).ShortCut = "F2";
  if (!parallel) {
    FFindText = !selected.empty() ? selected : wordUnderMouse;
    // Keeps the first line of a selection that spans several. Without a CR, find returns npos and
    // the whole text stays.
    std::wstring wide = FFindText.substr(0, FFindText.find(L'\r'));
    if (wide.size() > FindCaptionLimit) wide.resize(FindCaptionLimit);
    TTextMenuItem& find = add(1, "", !wordUnderMouse.empty() || hasSelection);
    find.Caption = FormatW(AnsiToWide(LangMessage("rc_main_mnu_find")), {EscapeAmpersands(wide)}) +
                   (wide.size() == FindCaptionLimit ? L"..." : L"");
    // The status line shows the cut text whole, as the caption does: a
    // module's code page may not hold the letters of its own text (a
    // Hebrew text of the system's code page).
    find.Hint = wide;
  }
  // The last entry so far is the find entry on a single-module page and the footnotes entry on a
  // parallel one.
  items.back().SeparatorAfter = true;
  if (parallel) {
    TTextMenuItem& select = add(TextMenuParallelSelect, LangMessage("rc_tabvolume_select_parallel_bible"));
    select.Image = 18;
    select.SeparatorAfter = true;
  }
  add(6, LangMessage("rc_main_mnu_copy_selection"), hasSelection).ShortCut = "Ctrl+C";
  add(4, LangMessage("rc_main_mnu_copy") + " " + ref).Caption += suffix;
  TTextMenuItem& until = add(TextMenuCopyUntil, Format(LangMessage("rc_main_mnu_copy_until"), {ref}));
  until.Caption += suffix;
  // Offers the rest of the chapter after the menu's verse. With first 100, count 5 and the menu on
  // 102 these are 103 and 104; on the chapter's last verse none are left and the entry is
  // disabled.
  for (int v = FMenuVerse + 1; v < first + count; ++v) until.UntilVerses.push_back(v);
  until.Enabled = !until.UntilVerses.empty();
  add(5, LangMessage("rc_main_mnu_copy") + " " + GlobalUtils::FormatChapterRef(FChapterIndex) + " (" +
             LangMessage("rc_main_mnu_chapter") + ")")
      .Caption += suffix;
  TTextMenuItem& special = add(61, LangMessage("rc_main_mnu_copy_special"));
  special.Image = 19;
  special.SeparatorAfter = true;
  TTextMenuItem& all = add(53, LangMessage("rc_mnu_search_select_all"));
  all.ShortCut = "Ctrl+A";
  all.SeparatorAfter = true;
  TTextMenuItem& list = add(54, Format(LangMessage("rc_mnu_copy_to_list"), {ref}));
  list.ShortCut = "Ctrl+L";
  list.SeparatorAfter = true;
  const bool notes = FHost && FHost->IsNotesEditorVisible();
  add(7, Format(LangMessage("rc_main_mnu_moveto_notes"), {ref}), notes);
  add(8, Format(LangMessage("rc_main_mnu_moveto_notes_aslink"), {ref}), notes);
  add(9, LangMessage("rc_main_mnu_moveto_notes_select"), notes && hasSelection).SeparatorAfter = true;
  if (!parallel) add(10, LangMessage("rc_main_mnu_highlight")).Checked = FHighlightVersesWithNotes;
  add(11, LangMessage("rc_main_mnu_headerfooter")).Checked = FShowHeaderFooter;
  return items;
}

// The finished menu is shown through this replaceable function, which takes a point in screen
// coordinates.
std::function<void(TCbxPopupMenu* menu, TPoint at)> TfmBibleView::PopupTextMenu = [](TCbxPopupMenu* menu,
                                                                                      TPoint at) {
  menu->Popup(at.X, at.Y);
};

void TfmBibleView::TextMenuAt(int row, int x, int y) {
  std::wstring word;
  int st = 0, en = 0;
  html->WordAtPoint(x, y, word, st, en);
  ShowTextMenu(row, word, x, y);
}

// Turns the entries into menu items. x and y are client coordinates of the viewer's paint panel.
// The menu is kept in FTextMenu after the call, because its handlers run later, and goes when the
// next one is built.
void TfmBibleView::ShowTextMenu(int row, const std::wstring& wordUnderMouse, int x, int y) {
  const std::vector<TTextMenuItem> items = TextMenuItems(row, wordUnderMouse);
  if (items.empty()) return;
  delete FTextMenu; // the previous menu
  FTextMenu = new TCbxPopupMenu(this);
  FTextMenu->SetImages(imgList16x16);
  TCbCustomItem* root = FTextMenu->Items();
  for (const TTextMenuItem& entry : items) {
    TCbCustomItem* item;
    if (entry.Tag == TextMenuCopyUntil) {
      auto* until = new TCbxSubmenuItem(FTextMenu);
      auto* palette = new TMyToolPalette(FTextMenu);
      palette->SetAlignment(taCenter);
      // The palette shows the number within the chapter, while the verse's index in the whole
      // Bible travels in the object pointer. That pointer is a packed integer, which OnItemClick
      // unpacks; it must not be dereferenced.
      for (int v : entry.UntilVerses)
        palette->AddItem(std::to_string(GlobalUtils::VerseNumber(v)), reinterpret_cast<TObject*>(static_cast<intptr_t>(v)),
                         -1);
      palette->ArrangeInRows(UntilPaletteRows);
      palette->OnItemClick = [this](TObject*, const std::string&, TObject* object, int) {
        CopyUntilVerse(static_cast<int>(reinterpret_cast<intptr_t>(object)));
      };
      until->Add(palette);
      item = until;
    } else {
      item = new TCbxItem(FTextMenu);
      // The handler needs its own copy: entry refers to an element of items, which is gone by the
      // time of a click.
      const int tag = entry.Tag;
      item->OnClick = [this, tag](TObject*) { TextMenuClick(tag); };
    }
    item->SetCaptionW(entry.Caption + (entry.ShortCut.empty() ? L"" : L"\t" + AnsiToWide(entry.ShortCut)));
    item->SetEnabled(entry.Enabled);
    item->SetChecked(entry.Checked);
    item->SetHintW(entry.Hint);
    item->SetTag(entry.Tag);
    item->SetImageIndex(entry.Image);
    root->Add(item);
    if (entry.SeparatorAfter) root->Add(new TCbxSeparatorItem(FTextMenu));
  }
  PopupTextMenu(FTextMenu, html->PaintPanel()->ClientToScreen(TPoint(x, y)));
}

// Opens the menu for a call without a mouse position, beside the current verse's line. The verse
// list has no such menu.
void TfmBibleView::TextMenuAtCurrentVerse() {
  if ((FViewType != vtSingle && FViewType != vtParallel) || !FLineCounter) return;
  const int n = Verse();
  const int height = html->PaintPanel()->Height();
  int x = 0, y = 0;
  // The point found is measured from the top of the document, so the scroll position is taken off
  // to get a place in the window.
  if (n >= 1 && FLineCounter->Count() > n &&
      html->DisplayPosToPoint(html->SourceToDisplayPos(FLineCounter->LineStart(n)), x, y))
    y -= html->VScrollPosition();
  // A verse scrolled out of sight still gets its menu, at the page's edge.
  y = std::clamp(y + 4, 0, std::max(0, height - 1));
  x = std::max(x, 0) + 4;
  // No mouse points at a word: the word the menu opens beside is the
  // verse's number, which the find entry would search for. It finds the
  // selection, or nothing.
  ShowTextMenu(n, {}, x, y);
}

// May return null, when the view has no module to give; callers have to check. On a parallel page
// the answer follows FMenuVerse, so it can differ from one menu to the next.
TVolume* TfmBibleView::MenuModule() const {
  if (FViewType != vtParallel) return FActiveVolume;
  // The default text where it has the verse; else the first column of the
  // page that has it, so that a copy never comes out empty.
  if (!FDefaultVolume || FDefaultVolume->HasVerse(FMenuVerse)) return FDefaultVolume;
  for (TVolume* m : FParallelShown)
    if (m && m->HasVerse(FMenuVerse)) return m;
  return FDefaultVolume;
}

// The tags are those given out in TextMenuItems; both places must change together. The module is
// worked out anew at the click, from the FMenuVerse set when the menu was built.
void TfmBibleView::TextMenuClick(int tag) {
  TVolume* module = MenuModule();
  switch (tag) {
  case 1:
    if (!OnSearch) return;
    // A Unicode module is searched with the wide text as it stands. For others the text goes as
    // UTF-8, cut at the first CR; the cut cannot split a letter, as no multi-byte sequence
    // contains that byte.
    if (module && module->IsUnicode()) OnSearch(true, "", FFindText);
    else {
      const std::string text = Utils::WideToUtf8(FFindText);
      OnSearch(false, text.substr(0, text.find('\r')), L"");
    }
    return;
  case 2:
    if (OnEditFootNotes) OnEditFootNotes(FMenuVerse);
    return;
  case 4:
    if (module) {
      TVolumeVerseSource source(*module);
      Utils::CopyVersesAsText(FMenuVerse, FMenuVerse, false, source);
    }
    return;
  case 5:
    if (module) {
      TVolumeVerseSource source(*module);
      const int first = GlobalUtils::ChapterFirstVerse(FChapterIndex);
      // Both ends are included: a chapter of 20 verses from index 100 copies 100 to 119.
      Utils::CopyVersesAsText(first, first + ChapterVerseCount() - 1, true, source);
    }
    return;
  case 6: CopySelection(); return;
  case 7:
    if (OnMoveContentToNotes && module) OnMoveContentToNotes(module->GetVerse(FMenuVerse, true, true, false), true);
    return;
  case 8:
    // The link carries the module's id and the verse's index in the whole Bible, while its text
    // shows the readable reference.
    if (OnMoveContentToNotes && module)
      OnMoveContentToNotes("<a href=v:" + module->Id() + ":" + std::to_string(FMenuVerse) + ">" +
                               WideToUtf8(AnsiToWide(GlobalUtils::FormatVerseRef(FMenuVerse, 1, 0))) + "</a>",
                           false);
    return;
  case 9:
    if (OnMoveContentToNotes) OnMoveContentToNotes(WideToUtf8(JoinVerseNumberLines(html->SelText())), false);
    return;
  case 10:
    // The setting flips whatever page is shown. The redraw adds no second history entry when the
    // last one already has this verse and module.
    FHighlightVersesWithNotes = !FHighlightVersesWithNotes;
    if (FViewType == vtSingle) RedrawModulePage();
    return;
  case 11:
    FShowHeaderFooter = !FShowHeaderFooter;
    if (FViewType == vtSingle) RedrawModulePage();
    else if (FViewType == vtParallel) ShowParallelRef(FCurrentRef, FParallelList, false);
    return;
  case 53: SelectAllText(); return;
  case 54:
    // Adding switches the view to its list, which clears FActiveVolume. The module was fetched
    // before that and is passed along.
    if (module && FMenuVerse > 0) AddToVerseList({FMenuVerse}, module);
    return;
  case 61:
    if (OnCopyVerse) OnCopyVerse(this);
    return;
  case TextMenuParallelSelect: actParallelSelect->Execute(); return;
  default: return;
  }
}

// Runs from a click in the palette of the "copy until" entry. The copy starts at FMenuVerse and
// ends with the verse clicked.
void TfmBibleView::CopyUntilVerse(int verse) {
  if (TVolume* module = MenuModule()) {
    TVolumeVerseSource source(*module);
    Utils::CopyVersesAsText(FMenuVerse, verse, false, source);
  }
}
