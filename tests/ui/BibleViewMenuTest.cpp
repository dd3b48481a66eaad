// The text menu of a Bible view: its entries for a page and what they do.
#include <algorithm>
#include <cstdint>
#include <utility>

#include "core/settings/Globals.h"
#include "core/settings/Versification.h"
#include "core/lang/CoreLang.h"
#include "core/lang/LangManager.h"
#include "platform/rtl/Unicode.h"
#include "tests/ScriptSamples.h"
#include "tests/ui/BibleViewTesting.h"
#include "themes/CbxItems.h"
#include "themes/CbxPopups.h"
#include "themes/MyToolPalette.h"
#include "ui/bibleview/VerseList.h"

using namespace bibleviewtest;

namespace {

std::vector<int> Tags(const std::vector<TTextMenuItem>& items) {
  std::vector<int> tags;
  for (const TTextMenuItem& item : items) tags.push_back(item.Tag);
  return tags;
}
const TTextMenuItem& ItemOf(const std::vector<TTextMenuItem>& items, int tag) {
  return *std::find_if(items.begin(), items.end(), [tag](const TTextMenuItem& i) { return i.Tag == tag; });
}

// The text menu a right press pops up, kept instead of shown, while it lives.
struct TTextMenuSeam {
  TTextMenuSeam() {
    TfmBibleView::PopupTextMenu = [this](TCbxPopupMenu* menu, TPoint) { Shown = menu; };
  }
  ~TTextMenuSeam() { TfmBibleView::PopupTextMenu = Saved; }
  std::function<void(TCbxPopupMenu*, TPoint)> Saved = TfmBibleView::PopupTextMenu;
  TCbxPopupMenu* Shown = nullptr;
};

TCbCustomItem* ItemByTag(TCbxPopupMenu* menu, int tag) {
  for (int i = 0; i < menu->Items()->Count(); ++i)
    if (menu->Items()->Items(i)->Tag() == tag) return menu->Items()->Items(i);
  return nullptr;
}

} // namespace

TEST_F(TBibleViewTest, TextMenuEntriesFollowThePage) {
  TfmBibleView* view = NewView();
  view->ShowModuleVerse(Gen1_20, Alpha);
  std::vector<TTextMenuItem> items = view->TextMenuItems(29, L"word");
  EXPECT_EQ((std::vector<int>{2, 1, 6, 4, TextMenuCopyUntil, 5, 61, 53, 54, 7, 8, 9, 10, 11}), Tags(items));
  EXPECT_EQ(Gen1_1 + 28, view->MenuVerse());
  EXPECT_EQ((std::vector<int>{Gen1_1 + 29, Gen1_31}), ItemOf(items, TextMenuCopyUntil).UntilVerses);
  EXPECT_FALSE(ItemOf(items, 6).Enabled) << "nothing selected";
  EXPECT_FALSE(ItemOf(items, 7).Enabled) << "no host shows a notes editor";
  EXPECT_TRUE(ItemOf(items, 1).Enabled) << "a word lies under the mouse";
  EXPECT_EQ(L"word", ItemOf(items, 1).Hint);
  EXPECT_TRUE(ItemOf(items, 10).Checked == view->HighlightVersesWithNotes());
  // The last verse: nothing to copy up to; the header keeps the menu verse.
  items = view->TextMenuItems(31, L"");
  EXPECT_TRUE(ItemOf(items, TextMenuCopyUntil).UntilVerses.empty());
  EXPECT_FALSE(ItemOf(items, TextMenuCopyUntil).Enabled);
  EXPECT_FALSE(ItemOf(items, 1).Enabled);
  view->TextMenuItems(0, L"");
  EXPECT_EQ(Gen1_31, view->MenuVerse());
  // Another chapter: a menu verse outside it becomes the chapter's first.
  view->ShowModuleVerse(Gen2_1 + 3, Alpha);
  view->TextMenuItems(0, L"");
  EXPECT_EQ(Gen2_1, view->MenuVerse());
  // A module lacking the verse offers no menu.
  view->ShowModuleVerse(Matt1_1, Beta);
  EXPECT_TRUE(view->TextMenuItems(1, L"").empty());
  // A parallel page: no find or highlight, the parallel choice, the default module named.
  view->ShowParallelRef(TVsRef{static_cast<int16_t>(Gen1_1)}, {Alpha, Beta}, false);
  items = view->TextMenuItems(3, L"");
  EXPECT_EQ((std::vector<int>{2, TextMenuParallelSelect, 6, 4, TextMenuCopyUntil, 5, 61, 53, 54, 7, 8, 9, 11}),
            Tags(items));
  for (int tag : {4, int(TextMenuCopyUntil), 5})
    EXPECT_TRUE(ItemOf(items, tag).Caption.ends_with(AnsiToWide(" [" + Alpha->ShortTitle + "]"))) << tag;
}

TEST_F(TBibleViewTest, FindEntryCutsLongText) {
  TfmBibleView* view = NewView();
  view->ShowModuleVerse(Gen1_1, Alpha);
  struct TCase {
    size_t Length;
    size_t HintLength;
    bool Dots;
  };
  for (const TCase& c : {TCase{10, 10, false}, TCase{49, 49, false}, TCase{50, 50, true}, TCase{80, 50, true}}) {
    const std::vector<TTextMenuItem> items = view->TextMenuItems(1, std::wstring(c.Length, L'x'));
    const TTextMenuItem& find = ItemOf(items, 1);
    EXPECT_EQ(std::wstring(c.HintLength, L'x'), find.Hint) << c.Length;
    EXPECT_EQ(c.Dots, find.Caption.ends_with(L"...")) << c.Length;
  }
  // Text after a line break stays out.
  EXPECT_EQ(L"two", ItemOf(view->TextMenuItems(1, L"two\r\nlines"), 1).Hint);
}

// The status line shows the Find item's hint as the item gives it to the
// application: accented words read as the page shows them, and so do words
// in letters the module's code page lacks (a Hebrew or Greek text kept in
// the system's code page).
TEST_F(TBibleViewTest, TheFindItemsHintReadsAsTheWordOnThePage) {
  TfmBibleView* view = NewView();
  view->ShowModuleVerse(Gen1_1, Alpha);
  const std::wstring words[] = {L"am\u00F3", L"ni\u00F1o se\u00F1or", L"\u00E9l",
                                L"\u05D0\u05B1\u05DC\u05B9\u05D4\u05B4\u05D9\u05DD",
                                L"\u1F10\u03BD \u1F00\u03C1\u03C7\u1FC7"};
  for (const std::wstring& word : words) {
    const std::vector<TTextMenuItem> items = view->TextMenuItems(1, word);
    const TTextMenuItem& find = ItemOf(items, 1);
    TCbxItem item(nullptr);
    item.SetHintW(find.Hint);
    EXPECT_EQ(WideToUtf8(item.HintW()), WideToUtf8(word));
  }
}

TEST_F(TBibleViewTest, TextMenuCommandsCopyAndMove) {
  TfmBibleView* view = NewView();
  view->ShowModuleVerse(Gen1_1, Alpha);
  view->TextMenuItems(5, L"");
  view->TextMenuClick(4);
  EXPECT_EQ(L"alpha 5 word\r\n", ClipboardText());
  view->CopyUntilVerse(Gen1_1 + 6);
  const std::wstring until = ClipboardText();
  for (int v : {5, 6, 7}) EXPECT_NE(std::wstring::npos, until.find(L"alpha " + std::to_wstring(v) + L" word")) << v;
  EXPECT_EQ(std::wstring::npos, until.find(L"alpha 8 word"));
  view->TextMenuClick(5);
  const std::wstring chapter = ClipboardText();
  for (int v : {1, 31}) EXPECT_NE(std::wstring::npos, chapter.find(L"alpha " + std::to_wstring(v) + L" word")) << v;
  EXPECT_EQ(std::wstring::npos, chapter.find(L"alpha 32 word"));
  std::vector<std::string> moved;
  std::vector<bool> movedHtml;
  view->OnMoveContentToNotes = [&](const std::string& text, bool html) {
    moved.push_back(text);
    movedHtml.push_back(html);
  };
  view->TextMenuClick(8);
  ASSERT_EQ(1u, moved.size());
  EXPECT_TRUE(moved[0].starts_with("<a href=v:" + Alpha->Id() + ":5>")) << moved[0];
  EXPECT_TRUE(moved[0].ends_with(GlobalUtils::FormatVerseRef(5, 1, 0) + "</a>")) << moved[0];
  view->TextMenuClick(7);
  ASSERT_EQ(2u, moved.size());
  EXPECT_EQ("alpha 5 word", moved[1]);
  // The verse comes with its module's markup, the link as the editor's own.
  EXPECT_EQ((std::vector<bool>{false, true}), movedHtml);
  int footnotes = 0;
  view->OnEditFootNotes = [&](int verse) { footnotes = verse; };
  view->TextMenuClick(2);
  EXPECT_EQ(5, footnotes);
  const bool highlight = view->HighlightVersesWithNotes();
  view->TextMenuClick(10);
  EXPECT_NE(highlight, view->HighlightVersesWithNotes());
  const bool header = view->ShowHeaderFooter();
  view->TextMenuClick(11);
  EXPECT_NE(header, view->ShowHeaderFooter());
  EXPECT_EQ(Gen1_1, view->VerseAbsolute()) << "the page is shown again in its place";
}

TEST_F(TBibleViewTest, TheFindEntryShowsAGreekOrHebrewWordAsTheModuleHasIt) {
  using scriptsamples::Genesis1v1;
  using scriptsamples::John1v1;
  // The entry's English pattern, from a language file of the test's own.
  core::lang::EnsureCoreLang();
  testsupport::TempDir langs;
  testsupport::WriteFileBytes(langs.File("english.lng"), "[Messages]\r\nrc_main_mnu_find='Find \"%s\"'\r\n");
  const std::string formerDir = GetCoreLang()->LangsDir(), formerLang = GetCoreLang()->CurrentLang();
  TbsLangManager manager;
  manager.SetLangsDir(langs.Path().substr(0, langs.Path().size() - 1));
  struct TRestore {
    TbsLangManager& Manager;
    TbsLangManager* Former;
    std::string Dir, Lang;
    ~TRestore() {
      LangManager = Former;
      Manager.SetLangsDir(Dir.empty() ? Dir : Dir.substr(0, Dir.size() - 1));
      GetCoreLang()->ChangeLanguage(Lang);
    }
  } restore{manager, std::exchange(LangManager, &manager), formerDir, formerLang};
  ASSERT_EQ(LangMessage("rc_main_mnu_find"), "Find \"%s\"");
  std::unique_ptr<TVolume> module = bibleviewtest::MakeModule(
      Folder->Path(), "scripts", false, [](int verse) { return verse == Gen1_1 ? Genesis1v1 : John1v1; },
      testmodules::enUtf16LE);
  ASSERT_TRUE(module->IsUtf16());
  TfmBibleView* view = NewView();
  view->SetModules({module.get(), Alpha}, module.get(), nullptr);
  std::vector<std::wstring> searched;
  view->OnSearch = [&](bool, const std::string&, const std::wstring& text) { searched.push_back(text); };
  // The first word of each verse, chosen as a reader selects it on the page.
  const std::wstring hebrew = Genesis1v1.substr(0, Genesis1v1.find(L' '));
  const std::wstring greek = John1v1.substr(0, John1v1.find(L' ', John1v1.find(L' ') + 1)); // two words
  for (const auto& [row, word] : {std::pair{1, hebrew}, std::pair{2, greek}}) {
    view->ShowModuleVerse(Gen1_1 + row - 1, module.get());
    THtmlViewEx* html = view->html;
    html->SelectAll();
    const std::wstring page = html->SelText();
    const size_t at = page.find(word);
    ASSERT_NE(at, std::wstring::npos) << "the page shows the verse";
    // Selection positions count a little apart from the copied text's: the
    // word is looked for near its place in the text.
    for (int start = std::max(0, static_cast<int>(at) - 8); start <= static_cast<int>(at) + 8; ++start) {
      html->SetSelStart(start);
      html->SetSelLength(static_cast<int>(word.size()));
      if (html->SelText() == word) break;
    }
    ASSERT_EQ(html->SelText(), word);
    std::vector<std::wstring> entries;
    {
      struct TSeam {
        std::function<void(TCbxPopupMenu*, TPoint)> Saved = TfmBibleView::PopupTextMenu;
        ~TSeam() { TfmBibleView::PopupTextMenu = Saved; }
      } seam;
      TfmBibleView::PopupTextMenu = [&entries](TCbxPopupMenu* menu, TPoint) {
        for (int i = 0; i < menu->Items()->Count(); ++i) entries.push_back(menu->Items()->Items(i)->CaptionW());
      };
      // The reader's right click on the page.
      SendMessageW(html->PaintPanel()->Handle(), WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(5, 5));
    }
    ASSERT_GE(entries.size(), 2u);
    EXPECT_EQ(entries[1], L"Find \"" + word + L"\"");
    view->TextMenuClick(1);
    ASSERT_FALSE(searched.empty());
    EXPECT_EQ(searched.back(), word) << "the search gets the word itself";
  }
  delete view;
}

// The right button opens the program's themed pop-up, with the view's
// navigation pictures on "Copy verses..." and "Select parallel Bibles", and
// "Copy ... until verse" holding a centred palette of the later verse
// numbers in 15 rows.
TEST_F(TBibleViewTest, TheTextMenuIsAThemedPopUpWithPicturesAndAPaletteOfVerses) {
  TTextMenuSeam seam;
  TCbxPopupMenu*& shown = seam.Shown;
  const auto byTag = ItemByTag;
  View->ShowModuleVerse(Gen1_1, Alpha);
  View->htmlMouseDown(mbRight, 10, 2);
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown, View->TextMenu());
  EXPECT_NE(shown->Images(), nullptr);
  TCbCustomItem* special = byTag(shown, 61);
  ASSERT_NE(special, nullptr);
  EXPECT_EQ(special->ImageIndex(), 19);
  EXPECT_GT(shown->Images()->Count(), 19);
  auto* until = dynamic_cast<TCbxSubmenuItem*>(byTag(shown, TextMenuCopyUntil));
  ASSERT_NE(until, nullptr);
  ASSERT_EQ(until->Count(), 1);
  auto* palette = dynamic_cast<TMyToolPalette*>(until->Items(0));
  ASSERT_NE(palette, nullptr);
  EXPECT_EQ(palette->Alignment(), taCenter);
  const int from = View->MenuVerse() - Gen1_1 + 2; // the number after the menu verse's
  ASSERT_EQ(palette->ItemCount(), 31 - from + 1);
  for (int i = 0; i < palette->ItemCount(); ++i) {
    EXPECT_EQ(palette->GetItemText(i), std::to_string(from + i));
    EXPECT_EQ(reinterpret_cast<intptr_t>(palette->GetItemObject(i)), Gen1_1 + from - 1 + i);
  }
  EXPECT_EQ(palette->RowCount(), std::min(15, palette->ItemCount()));
  EXPECT_EQ(palette->ColCount(), (palette->ItemCount() + 14) / 15);

  View->ShowParallelRef(TVsRef{static_cast<int16_t>(Gen1_1)}, {Alpha, Beta}, false);
  shown = nullptr;
  View->htmlMouseDown(mbRight, 10, 2);
  ASSERT_NE(shown, nullptr);
  TCbCustomItem* parallel = byTag(shown, TextMenuParallelSelect);
  ASSERT_NE(parallel, nullptr);
  EXPECT_EQ(parallel->ImageIndex(), 18);
}

// A parallel page copies from the default text, and from the page's first
// column that has the verse where the default lacks it: the menu names that
// text, and the copy, the chapter and the list row carry its words.
TEST_F(TBibleViewTest, AParallelPageCopiesFromAColumnThatHasTheVerse) {
  TTextMenuSeam seam;
  const auto click = [&](int tag) {
    seam.Shown = nullptr;
    View->htmlMouseDown(mbRight, 10, 2);
    ASSERT_NE(seam.Shown, nullptr);
    TCbCustomItem* item = ItemByTag(seam.Shown, tag);
    ASSERT_NE(item, nullptr) << tag;
    item->Click();
  };
  const auto caption = [&](int tag) {
    TCbCustomItem* item = ItemByTag(seam.Shown, tag);
    return item ? item->CaptionW() : std::wstring();
  };
  const auto words = [](TVolume* module, int verse) {
    return AnsiToWide(module->Id()) + L" " + std::to_wstring(verse) + L" word";
  };
  struct TCase {
    int Verse;      // the page's verse
    TVolume* Copied; // the text the menu takes it from
  };
  // Beta, the default, has only the Old Testament.
  View->SetModules({Alpha, Beta}, Beta, nullptr);
  for (const TCase& c : {TCase{Gen1_1, Beta}, TCase{Matt1_1, Alpha}}) {
    const std::wstring name = std::to_wstring(c.Verse);
    View->ShowParallelRef(TVsRef{static_cast<int16_t>(c.Verse)}, {Alpha, Beta}, false);
    click(4);
    const int verse = View->MenuVerse();
    EXPECT_EQ(ClipboardText(), words(c.Copied, verse) + L"\r\n") << name;
    EXPECT_TRUE(caption(4).ends_with(L" [" + c.Copied->ShortTitleW() + L"]")) << name;
    EXPECT_TRUE(caption(5).ends_with(L" [" + c.Copied->ShortTitleW() + L"]")) << name;
    click(5);
    const std::wstring chapter = ClipboardText();
    EXPECT_NE(chapter.find(words(c.Copied, c.Verse)), std::wstring::npos) << name << ": " << chapter;
    click(54);
    ASSERT_GE(View->VerseList()->RowCount(), 1) << name;
    const int last = View->VerseList()->RowCount() - 1;
    EXPECT_EQ(View->VerseList()->RowFirst(last), verse) << name;
    EXPECT_EQ(View->VerseList()->RowModule(last), c.Copied) << name;
  }
}
