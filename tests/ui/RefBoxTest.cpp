// The verse reference box on the main window: the suggestions a typed
// reference gets from the real King James module, the drop-down's size and
// place, its keys and mouse, and Enter moving the view; the pop-up window's
// own rules (frame, no activation, owner's caption kept active).
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "commandbars/CbToolbar.h"
#include "core/lang/CoreLang.h"
#include "core/modules/Volume.h"
#include "core/modules/VolumeManager.h"
#include "core/settings/Globals.h"
#include "core/settings/Versification.h"
#include "platform/gui/Application.h"
#include "platform/gui/StdCtrls.h"
#include "platform/gui/Win.h"
#include "tests/GuiTesting.h"
#include "tests/ui/ReaderWindowTesting.h"
#include "tests/TestSupport.h"
#include "themes/CbxBars.h"
#include "ui/mainwindow/MainForm.h"
#include "ui/common/PopupForm.h"
#include "ui/navigation/RefBox.h"

namespace {

class RefBox : public TGuiTest {
protected:
  void SetUp() override {
    TGuiTest::SetUp();
    const std::string kjv = testsupport::TestDataPath("modules/kjv.ont");
    ASSERT_FALSE(kjv.empty());
    core::lang::EnsureCoreLang();
    testsupport::WriteFileBytes(FProgram.File("config.ini"), "[general]\r\ncheck.for.updates=0\r\n");
    ASSERT_TRUE(CopyFileA(kjv.c_str(), FProgram.File("kjv.ont").c_str(), FALSE));
    SetFileAttributesA(FProgram.File("kjv.ont").c_str(), FILE_ATTRIBUTE_NORMAL);
    InitGlobals(FProgram.Path());
    // Another language's book names, read with the English ones.
    testsupport::WriteFileBytes(FProgram.File("deutsch.lng"),
                                "[_main_]\r\nname='Deutsch'\r\n[Search.Patterns]\r\nPsalter|19\r\nOffenbarung|66\r\n");
    FinalizeGlobals();
    core::lang::FinalizeUnit();
    core::lang::EnsureCoreLang();
    InitGlobals(FProgram.Path());
    CreateVolumeManager();
    FForm = new TMainReaderForm(nullptr);
    Box = FForm->RefBox;
    FForm->SetActiveControl(Box->txtRef);
  }
  void TearDown() override {
    delete FForm;
    if (FForm) {
      FreeVolumeManager();
      FinalizeGlobals();
      core::lang::FinalizeUnit();
    }
    TGuiTest::TearDown();
  }
  // Typing ends with a key released in the box.
  void Type(const std::string& text) {
    Box->txtRef->SetText(text);
    Key(VK_END);
  }
  void Key(WORD key) {
    PostKey(Box->txtRef, key);
    PumpMessages();
  }
  std::vector<std::string> Items() const {
    std::vector<std::string> items;
    for (int i = 0; i < Box->lstVerseRef->Items()->Count(); ++i) items.push_back(Box->lstVerseRef->Items()->Strings(i));
    return items;
  }
  testsupport::TempDir FProgram;
  TMainReaderForm* FForm = nullptr;
  TVerseRefBox* Box = nullptr;
};

TEST_F(RefBox, TypedReferencesSuggestTheirVerses) {
  struct Case {
    const char* typed;
    std::vector<std::string> first; // the first suggestions, in order; none when empty
  };
  const Case cases[] = {
      {"Psalm 23:4", {"Psalms 23:4"}},
      {"jn3:16", {"John 3:16"}},
      {"Ge 2", {"Genesis 2:1"}},
      {"1 Cor 13:4", {"1 Corinthians 13:4"}},
      {"Rev 22:21", {"Revelation 22:21"}},
      // Names from the other language file.
      {"Psalter 117", {"Psalms 117:1"}},
      {"Offenbarung 1:3", {"Revelation 1:3"}},
      // Look-alike books: the exact pattern first, the other one too.
      {"Jud 1:1", {"Jude 1:1", "Judges 1:1"}},
      // A book of one chapter is cited by verse.
      {"Jude 3", {"Jude 1:3", "Judges 3:1"}},
      {"3 John 4", {"3 John 1:4"}},
      // A range: its first verse.
      {"John 3:16-18", {"John 3:16"}},
      // Errors: no such chapter or verse: an empty drop-down.
      {"Psalm 151", {}},
      {"John 3:99", {}},
      // A close name: the fuzzy match finds the likeliest book.
      {"Qoh 1:1", {"Ecclesiastes 1:1"}},
      // The name runs from the start: digits alone are a numbered book.
      {"316", {"3 John 1:1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    Key(VK_ESCAPE);
    Type(c.typed);
    const std::vector<std::string> items = Items();
    ASSERT_GE(items.size(), c.first.size());
    for (size_t i = 0; i < c.first.size(); ++i) EXPECT_EQ(items[i], c.first[i]);
    if (c.first.empty()) {
      EXPECT_TRUE(items.empty());
    }
    // Each suggestion names a verse the module has, once.
    std::vector<int> verses = Box->Suggestions();
    ASSERT_EQ(verses.size(), items.size());
    std::sort(verses.begin(), verses.end());
    EXPECT_EQ(std::adjacent_find(verses.begin(), verses.end()), verses.end());
    // The drop-down is open under the box whether or not anything matched:
    // 15 rows at most, one pixel of frame above and below.
    ASSERT_TRUE(Box->Popup->Visible());
    EXPECT_EQ(Box->Popup->Height(), std::min<int>(15, static_cast<int>(items.size())) * 13 + 2);
    const TPoint boxCorner = Box->txtRef->ClientToScreen(TPoint{0, 0});
    EXPECT_EQ(Box->Popup->Left(), boxCorner.X);
    EXPECT_EQ(Box->Popup->Top(), boxCorner.Y + Box->txtRef->Height());
    EXPECT_EQ(Box->Popup->Width(), Box->txtRef->Width());
  }
  // An emptied box closes it.
  Type("");
  EXPECT_FALSE(Box->Popup->Visible());
}

// Typed on letter by letter, a reference that matched and then stops
// matching ("John 9", then "John 99") leaves the drop-down as one that never
// matched: its frame alone, not an empty list of the old height.
TEST_F(RefBox, AReferenceThatStopsMatchingShrinksTheDropDownToItsFrame) {
  for (const char* typed : {"John 99", "Gen 1:99", "Psalm 151"}) {
    SCOPED_TRACE(typed);
    Key(VK_ESCAPE);
    const std::string text = typed;
    for (size_t n = 1; n <= text.size(); ++n) Type(text.substr(0, n));
    ASSERT_TRUE(Box->Popup->Visible());
    ASSERT_EQ(Box->lstVerseRef->Items()->Count(), 0);
    EXPECT_EQ(Box->Popup->Height(), 2);
  }
}

TEST_F(RefBox, EnterGoesToTheFirstSuggestionOrTheOneChosenWithTheArrows) {
  TfmBibleView* view = FForm->MainView;
  // Typing, then Enter: the first suggestion.
  Type("Psalm 23:4");
  ASSERT_FALSE(Items().empty());
  Key(VK_RETURN);
  EXPECT_EQ(view->CurrentRef().Verse, GlobalUtils::VerseIndex(19, 23, 4));
  EXPECT_FALSE(Box->Popup->Visible());
  EXPECT_EQ(Box->txtRef->Text(), "Psalms 23:4");

  // "J" lists every book starting so; Down stops at the last.
  Type("J");
  const std::vector<std::string> many = Items();
  ASSERT_GT(many.size(), 10u);
  EXPECT_EQ(Box->Popup->Height(), static_cast<int>(many.size()) * 13 + 2);
  Key(VK_UP); // on no selection: nothing
  EXPECT_EQ(Box->ChosenVerse(), 0);
  Key(VK_DOWN);
  Key(VK_DOWN);
  EXPECT_EQ(Box->lstVerseRef->ItemIndex(), 1);
  EXPECT_EQ(Box->ChosenVerse(), Box->Suggestions()[1]);
  for (size_t i = 0; i < many.size() + 3; ++i) Key(VK_DOWN);
  EXPECT_EQ(Box->lstVerseRef->ItemIndex(), static_cast<int>(many.size()) - 1);
  EXPECT_EQ(Box->ChosenVerse(), Box->Suggestions().back());
  for (size_t i = 0; i < many.size() + 3; ++i) Key(VK_UP);
  EXPECT_EQ(Box->lstVerseRef->ItemIndex(), 0);
  Key(VK_DOWN);
  const int chosen = Box->ChosenVerse();
  Key(VK_RETURN);
  EXPECT_EQ(view->CurrentRef().Verse, chosen);
  EXPECT_EQ(Box->txtRef->Text(), many[1]);

  // Chosen with the arrows, then typing again: the choice is forgotten.
  Type("Gen 5");
  Key(VK_DOWN);
  Key(VK_DOWN);
  Type("Gen 50:2");
  EXPECT_EQ(Box->ChosenVerse(), 0);
  Key(VK_RETURN);
  EXPECT_EQ(view->CurrentRef().Verse, GlobalUtils::VerseIndex(1, 50, 2));

  // Nothing matched: Enter leaves the view and closes the empty drop-down
  // (left open, it kept the keys from a click elsewhere).
  Type("Gen 51");
  EXPECT_TRUE(Box->Popup->Visible());
  Key(VK_RETURN);
  EXPECT_EQ(view->CurrentRef().Verse, GlobalUtils::VerseIndex(1, 50, 2));
  EXPECT_FALSE(Box->Popup->Visible());
  // Esc closes the drop-down.
  Type("Gen 5");
  EXPECT_TRUE(Box->Popup->Visible());
  Key(VK_ESCAPE);
  EXPECT_FALSE(Box->Popup->Visible());
}

// A text that names no verse stays in the box, marked whole, and so does
// whatever the box holds when F4 comes: the next reference typed replaces
// it instead of being typed after it.
TEST_F(RefBox, ANameOfNoVerseAndF4LeaveTheBoxsTextMarkedForTheNextReference) {
  TfmBibleView* view = FForm->MainView;
  const int before = view->CurrentRef().Verse;
  const auto marked = [&] {
    const int length = static_cast<int>(Box->txtRef->TextW().size());
    return length > 0 && Box->txtRef->SelStart() == 0 && Box->txtRef->SelLength() == length;
  };
  Type("Nehemiah 99");
  ASSERT_TRUE(Items().empty());
  Box->txtRef->SetSelStart(static_cast<int>(Box->txtRef->TextW().size())); // the caret after the last letter
  Key(VK_RETURN);
  EXPECT_EQ(view->CurrentRef().Verse, before) << "the view moved";
  EXPECT_EQ(Box->txtRef->Text(), "Nehemiah 99");
  EXPECT_TRUE(marked()) << "selection " << Box->txtRef->SelStart() << "+" << Box->txtRef->SelLength();

  // F4 from the page, with the caret left anywhere in the box.
  for (const int caret : {0, 4, 11}) {
    SCOPED_TRACE(caret);
    Box->txtRef->SetSelStart(caret);
    Box->txtRef->SetSelLength(0);
    WORD key = VK_F4;
    FForm->FormKeyDown(FForm, key, 0);
    EXPECT_EQ(key, 0);
    EXPECT_TRUE(marked()) << "selection " << Box->txtRef->SelStart() << "+" << Box->txtRef->SelLength();
  }
}

TEST_F(RefBox, MouseOverTheListSelectsAndAClickGoesThere) {
  Type("Jud 1:1");
  ASSERT_GE(Items().size(), 2u);
  Box->lstVerseRef->OnMouseMove(Box->lstVerseRef, 0, 5, 13 + 5);
  EXPECT_EQ(Box->lstVerseRef->ItemIndex(), 1);
  Box->lstVerseRef->OnMouseDown(Box->lstVerseRef, mbLeft, 0, 5, 13 + 5);
  EXPECT_EQ(FForm->MainView->CurrentRef().Verse, Box->Suggestions()[1]);
  EXPECT_EQ(Box->txtRef->Text(), Items()[1]);
  EXPECT_FALSE(Box->Popup->Visible());
  // A click with nothing selected only closes it.
  Type("Jud 1:1");
  Box->lstVerseRef->SetItemIndex(-1);
  const int before = FForm->MainView->CurrentRef().Verse;
  Box->lstVerseRef->OnMouseDown(Box->lstVerseRef, mbLeft, 0, 5, 200);
  EXPECT_FALSE(Box->Popup->Visible());
  EXPECT_EQ(FForm->MainView->CurrentRef().Verse, before);
}

TEST_F(RefBox, PlaceholderLeavesOnEnteringAndComesBackOnLeavingEmpty) {
  const std::string placeholder = LangMessage("rc_verse_ref_text");
  // From the start the box shows it in the colour of a box left empty.
  EXPECT_EQ(placeholder, "Verse reference (F4)");
  EXPECT_EQ(Box->txtRef->Text(), placeholder);
  EXPECT_EQ(Box->txtRef->Font()->Color(), clHighlight) << "colour " << std::hex << Box->txtRef->Font()->Color();
  Box->SetPlaceholder(placeholder);
  Box->txtRefEnter(Box->txtRef);
  EXPECT_EQ(Box->txtRef->Text(), "");
  EXPECT_EQ(Box->txtRef->Font()->Color(), clWindowText);
  Box->txtRefExit(Box->txtRef);
  EXPECT_EQ(Box->txtRef->Text(), placeholder);
  EXPECT_EQ(Box->txtRef->Font()->Color(), clHighlight);
  // Only the placeholder itself, case and all, is emptied.
  Box->txtRef->SetText("verse reference (f4)");
  Box->txtRefEnter(Box->txtRef);
  EXPECT_EQ(Box->txtRef->Text(), "verse reference (f4)");
  // The character of Enter never reaches the box (no beep, no line).
  char enter = '\r';
  Box->txtRefKeyPress(Box->txtRef, enter);
  EXPECT_EQ(enter, 0);
}

TEST_F(RefBox, MovingTheWindowKeepsTheSuggestionsUnderTheBoxAndMovingTheToolbarClosesThem) {
  Type("Ps 1");
  ASSERT_TRUE(Box->Popup->Visible());
  FForm->SetBounds(FForm->Left() + 40, FForm->Top() + 30, FForm->Width(), FForm->Height());
  PumpMessages();
  const TPoint corner = Box->txtRef->ClientToScreen(TPoint{0, 0});
  ASSERT_TRUE(Box->Popup->Visible());
  EXPECT_EQ(Box->Popup->Left(), corner.X);
  EXPECT_EQ(Box->Popup->Top(), corner.Y + Box->txtRef->Height());
  Box->tlbxVerseRef->OnMove(Box->tlbxVerseRef);
  EXPECT_FALSE(Box->Popup->Visible());
}

// Closing the main window closes the suggestions it left open: the close
// itself does, whether or not the hidden window already took them away.
TEST_F(RefBox, ClosingTheMainWindowClosesTheSuggestions) {
  FForm->Show();
  Type("Ps 1");
  ASSERT_TRUE(Box->Popup->Visible());
  TCloseAction action = caHide;
  FForm->FormClose(FForm, action);
  PumpMessages();
  EXPECT_FALSE(Box->Popup->Visible());
  EXPECT_FALSE(IsWindowVisible(Box->Popup->Handle()));
  Type("Ps 2");
  ASSERT_TRUE(Box->Popup->Visible());
  FForm->Close();
  PumpMessages();
  EXPECT_FALSE(FForm->Visible());
  EXPECT_FALSE(Box->Popup->Visible());
}

TEST_F(RefBox, PictureOfTheSuggestions) {
  FForm->SetBounds(0, 0, 900, 600);
  Type("Jud 1:1");
  std::unique_ptr<TBitmap> form = PaintControlToBitmap(FForm);
  std::unique_ptr<TBitmap> list = PaintControlToBitmap(Box->Popup);
  // The drop-down drawn where it shows, under the box.
  const TPoint at = FForm->ScreenToClient(TPoint{Box->Popup->Left(), Box->Popup->Top()});
  form->Canvas()->Draw(at.X, at.Y, list.get());
  SaveTestArtifact(*form, "reference-box-suggestions");
}

// The suggestions' letters keep the same room from the pop-up's frame as
// the rows of the program's other lists, not a single pixel; and every row
// is drawn, in the list's own colours.
TEST_F(RefBox, TheSuggestionsKeepAMarginFromTheFrame) {
  FForm->SetBounds(0, 0, 900, 600);
  Type("Job 1:1");
  ASSERT_FALSE(Items().empty());
  EXPECT_EQ(Box->lstVerseRef->ItemHeight(), 13);
  std::unique_ptr<TBitmap> list = PaintControlToBitmap(Box->lstVerseRef);
  const TColor background = BitmapPixel(*list, list->Width() - 1, 1);
  EXPECT_EQ(background, static_cast<TColor>(ColorToRGB(Box->lstVerseRef->Color())));
  // The first column holding ink in each row.
  for (int row = 0; row < std::min<int>(3, static_cast<int>(Items().size())); ++row) {
    SCOPED_TRACE(Items()[static_cast<size_t>(row)]);
    int first = -1;
    for (int x = 0; x < list->Width() && first < 0; ++x)
      for (int y = row * 13; y < row * 13 + 13; ++y)
        if (BitmapPixel(*list, x, y) != background) {
          first = x;
          break;
        }
    ASSERT_GE(first, 0) << "the row shows no text";
    EXPECT_GE(first, 2) << "the text starts " << first << " pixel(s) from the frame";
    EXPECT_LE(first, 5);
  }
}

TEST(RefBoxRules, TheDropDownIsAtMostFifteenRowsHighInsideItsFrame) {
  const int cases[][3] = {{0, 13, 2}, {1, 13, 15}, {14, 13, 184}, {15, 13, 197}, {16, 13, 197}, {400, 13, 197}, {3, 20, 62}};
  for (const auto& c : cases) EXPECT_EQ(VerseRefPopupHeight(c[0], c[1]), c[2]) << c[0];
}

// The pop-up window itself, with no main window.
TEST(PopupForm, NeverActivatedFramedAndKeepsItsOwnersCaptionActive) {
  TForm owner(nullptr);
  owner.SetBounds(100, 100, 300, 200);
  TPopupForm popup(nullptr);
  popup.ShowPopup(&owner, 120, 60, 90, 140);
  ASSERT_TRUE(popup.Visible());
  const LONG style = GetWindowLongW(popup.Handle(), GWL_STYLE);
  const LONG exStyle = GetWindowLongW(popup.Handle(), GWL_EXSTYLE);
  EXPECT_EQ(style & (WS_POPUP | WS_CAPTION | WS_THICKFRAME), WS_POPUP);
  EXPECT_TRUE(exStyle & WS_EX_TOPMOST);
  EXPECT_TRUE(exStyle & WS_EX_TOOLWINDOW);
  EXPECT_TRUE(GetClassLongW(popup.Handle(), GCL_STYLE) & CS_SAVEBITS);
  RECT window{}, client{};
  GetWindowRect(popup.Handle(), &window);
  GetClientRect(popup.Handle(), &client);
  EXPECT_EQ(window.right - window.left, 90);
  EXPECT_EQ(window.bottom - window.top, 60);
  EXPECT_EQ(client.right, 88);
  EXPECT_EQ(client.bottom, 58);
  ASSERT_NE(popup.Shadows(), nullptr);
  EXPECT_EQ(popup.Perform(WM_MOUSEACTIVATE, 0, 0), MA_NOACTIVATE);
  // A deactivating message to the owner arrives as an activating one.
  int closed = 0;
  popup.OnClosed = [&](TPopupForm* p) { closed += p == &popup; };
  WPARAM after = 99;
  const int inner = owner.HookWindowProc([&](TMessage& msg, const TWndMethod& next) {
    next(msg);
    after = msg.WParam;
  });
  owner.Perform(WM_NCACTIVATE, FALSE, 0);
  owner.UnhookWindowProc(inner);
  EXPECT_EQ(after, static_cast<WPARAM>(TRUE));
  // Deactivation closes it while the flag is set; the hook goes with it.
  popup.Perform(WM_ACTIVATE, WA_INACTIVE, 0);
  EXPECT_FALSE(popup.Visible());
  EXPECT_EQ(closed, 1);
  EXPECT_EQ(popup.Shadows(), nullptr);
  after = 99;
  const int again = owner.HookWindowProc([&](TMessage& msg, const TWndMethod& next) {
    next(msg);
    after = msg.WParam;
  });
  owner.Perform(WM_NCACTIVATE, FALSE, 0);
  owner.UnhookWindowProc(again);
  EXPECT_EQ(after, static_cast<WPARAM>(FALSE));
  popup.ClosePopup(); // closed already: nothing
  EXPECT_EQ(closed, 1);
}

TEST(PopupForm, AtTheCursorItMovesLeftOrUpJustEnoughToFit) {
  struct Case {
    TPoint cursor;
    TPoint expected;
  };
  const TRect screen{0, 0, 1000, 700};
  const Case cases[] = {
      {{10, 10}, {10, 10}},     {{720, 10}, {720, 10}},  {{721, 10}, {720, 10}},
      {{990, 690}, {720, 521}}, {{500, 600}, {500, 521}}, {{-50, 5}, {-50, 5}},
  };
  for (const Case& c : cases) {
    const TPoint p = TPopupForm::PlaceAtCursor(c.cursor, 280, 179, screen);
    EXPECT_EQ(p.X, c.expected.X) << c.cursor.X;
    EXPECT_EQ(p.Y, c.expected.Y) << c.cursor.Y;
  }
}

// A window too narrow for the whole bar hides its last items first (Go,
// then the box), never "Verse:" before them.
TEST_F(RefBox, ANarrowWindowHidesTheBarsLastItemsFirst) {
  FForm->SetBounds(0, 0, 180, 400);
  FForm->Show();
  ExpectTheLastButtonsGoBehindTheChevron(*Box->tlbxVerseRef, 1);
  SaveTestArtifact(*PaintControlToBitmap(Box->tlbxVerseRef), "verse-reference-bar-narrow");
  FForm->Hide();
}

} // namespace
