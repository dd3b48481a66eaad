#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gui/Bitmaps.h"
#include "platform/gui/Forms.h"
#include "platform/gui/ScreenFonts.h"
#include "platform/gui/StdCtrls.h"
#include "platform/gui/SystemApi.h"
#include "platform/gui/Win.h"
#include "platform/rtl/Unicode.h"
#include "tests/GuiTesting.h"
#include "tests/ScreenCopy.h"
#include "tests/ScriptSamples.h"

namespace {

// The controls of one test on the fixture's hidden form.
class StdCtrlsTest : public TGuiTest {
protected:
  template <class T>
  T* Add(int left, int top, int width, int height) {
    auto* control = new T(Form);
    control->SetParent(Form);
    control->SetBounds(left, top, width, height);
    return control;
  }

  // A label with black text in a box wider than its caption (to align in),
  // on a white panel of the given size whose picture shows it.
  TLabel* AddLabelOnPanel(int panelWidth, int panelHeight, const TRect& bounds, TColor color, TPanel*& panel) {
    panel = Add<TPanel>(0, 0, panelWidth, panelHeight);
    panel->SetBevelOuter(bvNone);
    panel->SetColor(clWhite);
    auto* label = new TLabel(Form);
    label->SetParent(panel);
    label->SetAutoSize(false);
    label->SetBounds(bounds.Left, bounds.Top, bounds.Width(), bounds.Height());
    label->SetColor(color);
    label->Font()->SetColor(clBlack);
    return label;
  }

  static DWORD StyleOf(TWinControl* control) {
    return static_cast<DWORD>(GetWindowLongPtrW(control->Handle(), GWL_STYLE));
  }
};

// How many pixels of the rectangle are dark enough to be text.
int DarkPixels(TBitmap& image, const TRect& r) {
  int n = 0;
  for (int y = std::max(0, r.Top); y < std::min(image.Height(), r.Bottom); ++y)
    for (int x = std::max(0, r.Left); x < std::min(image.Width(), r.Right); ++x) {
      uint32_t c = static_cast<uint32_t>(BitmapPixel(image, x, y));
      if ((c & 0xFF) + ((c >> 8) & 0xFF) + ((c >> 16) & 0xFF) < 3 * 96) ++n;
    }
  return n;
}

// How many pixels of the rectangle have exactly the colour.
int PixelsOf(TBitmap& image, const TRect& r, TColor color) {
  int n = 0;
  for (int y = std::max(0, r.Top); y < std::min(image.Height(), r.Bottom); ++y)
    for (int x = std::max(0, r.Left); x < std::min(image.Width(), r.Right); ++x)
      if (BitmapPixel(image, x, y) == color) ++n;
  return n;
}

// The pixels of r that are not white, where the text is drawn on white,
// with their colours, as places from the top left of their bounding box
// (box); empty when there are none.
struct TInkPixel {
  int X, Y;
  TColor Color;
  bool operator==(const TInkPixel&) const = default;
};
std::vector<TInkPixel> InkOf(TBitmap& image, const TRect& r, TRect& box) {
  std::vector<TInkPixel> ink;
  box = TRect{r.Right, r.Bottom, r.Left, r.Top};
  for (int y = std::max(0, r.Top); y < std::min(image.Height(), r.Bottom); ++y)
    for (int x = std::max(0, r.Left); x < std::min(image.Width(), r.Right); ++x) {
      const TColor c = BitmapPixel(image, x, y);
      if (c == ColorToRGB(clWhite)) continue;
      ink.push_back({x, y, c});
      box = TRect{std::min(box.Left, x), std::min(box.Top, y), std::max(box.Right, x + 1), std::max(box.Bottom, y + 1)};
    }
  for (TInkPixel& p : ink) p.X -= box.Left, p.Y -= box.Top;
  return ink;
}

// The ink of text drawn in colour on white by the system's shaping itself
// (Uniscribe's whole-string calls, which set each mark on its letter), in
// the font described, with its face replaced by face.
std::vector<TInkPixel> ShapedInk(LOGFONTW lf, const std::string& face, const std::wstring& text, TColor colour) {
  const std::wstring name = AnsiToWide(face);
  std::fill(std::begin(lf.lfFaceName), std::end(lf.lfFaceName), L'\0');
  std::copy(name.begin(), name.end(), lf.lfFaceName);
  TBitmap picture(900, 120);
  HDC dc = picture.Canvas()->Handle();
  RECT all{0, 0, 900, 120};
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  HFONT font = CreateFontIndirectW(&lf);
  HGDIOBJ old = SelectObject(dc, font);
  SetTextColor(dc, static_cast<COLORREF>(ColorToRGB(colour)));
  SetBkMode(dc, TRANSPARENT);
  SetTextAlign(dc, TA_LEFT | TA_TOP);
  const TUsp10Api& usp = Usp10Api();
  const int n = static_cast<int>(text.size());
  SCRIPT_STRING_ANALYSIS analysis = nullptr;
  if (usp.ScriptStringAnalyse && SUCCEEDED(usp.ScriptStringAnalyse(dc, text.c_str(), n, n * 2 + 16, -1, SSA_GLYPHS, 0,
                                                                   nullptr, nullptr, nullptr, nullptr, nullptr,
                                                                   &analysis))) {
    usp.ScriptStringOut(analysis, 10, 10, 0, nullptr, 0, 0, FALSE);
    usp.ScriptStringFree(&analysis);
  }
  SelectObject(dc, old);
  DeleteObject(font);
  TRect box;
  return InkOf(picture, Rect(0, 0, 900, 120), box);
}

// Stretches of columns of r holding ink at least half as dark as text of
// the colour on white, those at most gap blank columns apart taken as one:
// the words of a line, where gap is less than a blank.
std::vector<std::pair<int, int>> InkStretches(TBitmap& image, const TRect& r, int gap, TColor text = clBlack) {
  const uint32_t t = static_cast<uint32_t>(ColorToRGB(text));
  const uint32_t half = (3 * 255 + (t & 0xFF) + ((t >> 8) & 0xFF) + ((t >> 16) & 0xFF)) / 2;
  std::vector<std::pair<int, int>> stretches;
  for (int x = r.Left; x < r.Right; ++x) {
    bool ink = false;
    for (int y = r.Top; y < r.Bottom && !ink; ++y) {
      uint32_t c = static_cast<uint32_t>(BitmapPixel(image, x, y));
      ink = (c & 0xFF) + ((c >> 8) & 0xFF) + ((c >> 16) & 0xFF) < half;
    }
    if (!ink) continue;
    if (!stretches.empty() && x - stretches.back().second <= gap + 1) stretches.back().second = x;
    else stretches.emplace_back(x, x);
  }
  return stretches;
}

std::string Described(const std::vector<std::pair<int, int>>& stretches) {
  std::string seen;
  for (const auto& [first, last] : stretches) seen += " " + std::to_string(first) + "-" + std::to_string(last);
  return seen;
}

} // namespace

// ---- Edit ------------------------------------------------------------------------

TEST_F(StdCtrlsTest, EditAppliesWhatWasSetBeforeItsWindowExisted) {
  auto* edit = new TEdit(Form);
  edit->SetBounds(8, 8, 120, 24);
  edit->SetText("Hello world");
  edit->SetSelStart(6);
  edit->SetSelLength(5);
  edit->SetMaxLength(20);
  edit->SetReadOnly(true);
  edit->SetPasswordChar('*');
  EXPECT_FALSE(edit->HandleAllocated());
  EXPECT_EQ(edit->SelText(), "world");

  edit->SetParent(Form);
  HWND wnd = edit->Handle();
  DWORD start = 0, end = 0;
  SendMessageW(wnd, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  EXPECT_EQ(start, 6u);
  EXPECT_EQ(end, 11u);
  EXPECT_EQ(SendMessageW(wnd, EM_GETLIMITTEXT, 0, 0), 20);
  EXPECT_EQ(SendMessageW(wnd, EM_GETPASSWORDCHAR, 0, 0), L'*');
  EXPECT_TRUE(StyleOf(edit) & ES_READONLY);
  wchar_t text[32] = {};
  GetWindowTextW(wnd, text, 32);
  EXPECT_STREQ(text, L"Hello world");
}

TEST_F(StdCtrlsTest, EditKeepsTextSelectionAndModifiedAcrossRecreateWnd) {
  auto* edit = Add<TEdit>(8, 8, 120, 24);
  int changes = 0;
  edit->OnChange = [&](TObject*) { ++changes; };
  edit->SetText("Hello world");
  changes = 0;
  edit->SetSelStart(6);
  edit->SetSelLength(5);
  // Typing replaces the selection; the edit tells its parent, which hands
  // the notification back to the edit object.
  SendMessageW(edit->Handle(), WM_CHAR, L'X', 1);
  EXPECT_EQ(edit->Text(), "Hello X");
  EXPECT_EQ(changes, 1);
  EXPECT_TRUE(edit->Modified());
  edit->SetSelStart(1);
  edit->SetSelLength(3);

  HWND before = edit->Handle();
  edit->RecreateWnd();
  HWND after = edit->Handle();
  EXPECT_NE(before, after);
  EXPECT_FALSE(IsWindow(before));
  EXPECT_EQ(edit->Text(), "Hello X");
  EXPECT_EQ(edit->SelStart(), 1);
  EXPECT_EQ(edit->SelLength(), 3);
  EXPECT_EQ(edit->SelText(), "ell");
  EXPECT_TRUE(edit->Modified());
  EXPECT_EQ(changes, 1); // re-creating is no change of text
}

TEST_F(StdCtrlsTest, EditSelectionTextAndCaseWithAndWithoutWindow) {
  for (bool withWindow : {false, true}) {
    SCOPED_TRACE(withWindow ? "with window" : "without window");
    auto* edit = Add<TEdit>(8, 8, 120, 24);
    if (withWindow) edit->HandleNeeded();
    edit->SetText("in the beginning");
    edit->SetSelStart(7);
    edit->SetSelLength(9);
    EXPECT_EQ(edit->SelText(), "beginning");
    edit->SetSelText("end");
    EXPECT_EQ(edit->Text(), "in the end");
    EXPECT_EQ(edit->SelStart(), 10);
    EXPECT_EQ(edit->SelLength(), 0);
    edit->SelectAll();
    EXPECT_EQ(edit->SelLength(), 10);
    edit->SetCharCase(ecUpperCase);
    EXPECT_EQ(edit->Text(), "IN THE END");
    edit->SetSelStart(100); // past the end: at the end
    EXPECT_EQ(edit->SelStart(), 10);
    delete edit;
  }
}

TEST_F(StdCtrlsTest, SettingTheTextIsOneChangeWithOrWithoutWindow) {
  struct TCase {
    const char* Name;
    bool Memo, Window;
  } cases[] = {{"edit without window", false, false}, {"edit", false, true},
               {"memo without window", true, false}, {"memo", true, true}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TCustomEdit* edit = c.Memo ? static_cast<TCustomEdit*>(new TMemo(Form)) : new TEdit(Form);
    int changes = 0;
    edit->OnChange = [&](TObject*) { ++changes; };
    if (c.Window) edit->SetParent(Form);
    edit->SetText("Psalm 23");
    EXPECT_EQ(changes, 1);
    edit->SetText("Psalm 23"); // the same text: no change
    EXPECT_EQ(changes, 1);
    edit->SetParent(Form);
    edit->RecreateWnd();
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(edit->Text(), "Psalm 23");
    delete edit;
  }
}

TEST_F(StdCtrlsTest, EditWithUpperCaseTurnsTypedLettersUp) {
  auto* edit = Add<TEdit>(8, 8, 120, 24);
  edit->SetCharCase(ecUpperCase);
  SendMessageW(edit->Handle(), WM_CHAR, L'a', 1);
  EXPECT_EQ(edit->Text(), "A");
}

TEST_F(StdCtrlsTest, EditHeightFollowsTheFont) {
  auto* edit = Add<TEdit>(8, 8, 120, 10);
  edit->Font()->SetHeight(-11);
  int small = edit->Height();
  edit->Font()->SetHeight(-24);
  EXPECT_GT(edit->Height(), small + 10);
  edit->SetAutoSize(false);
  edit->SetHeight(50);
  edit->Font()->SetHeight(-11);
  EXPECT_EQ(edit->Height(), 50);
}

// A Hebrew word in a box whose face is a bitmap face (the forms' own): the
// system gives such a face no margins, and the Hebrew it borrows from an
// outline face carries no blank column of its own, so its leftmost letter
// was drawn against the frame and cut. The box shows all the ink the
// system's own shaping of the word has, with a blank before it.
TEST_F(StdCtrlsTest, EditShowsAllTheInkOfAHebrewWordInABitmapFace) {
  auto* edit = Add<TEdit>(0, 0, 200, 24);
  edit->SetBorderStyle(bsNone);
  edit->SetAutoSize(false);
  edit->SetHeight(24);
  edit->SetColor(clWhite);
  edit->Font()->SetName("MS Sans Serif");
  edit->Font()->SetHeight(-11);
  edit->Font()->SetColor(clBlack);
  const struct {
    std::wstring Word;
    const char* Name;
  } cases[] = {
      {scriptsamples::Words(scriptsamples::Genesis1v1)[0], "pointed"},     // bereshit
      {L"\u05EA\u05D4\u05D5\u05DD", "unpointed"},                      // tehom: a tav on the left
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    edit->SetTextW(c.Word);
    SendMessageW(edit->Handle(), EM_SETSEL, 0, 0);
    std::unique_ptr<TBitmap> picture = PaintControlToBitmap(edit);
    SaveTestArtifact(*picture, std::string("EditHebrew-") + c.Name);
    TRect box;
    const std::vector<TInkPixel> ink = InkOf(*picture, Rect(0, 0, picture->Width(), picture->Height()), box);
    ASSERT_FALSE(ink.empty()) << "nothing drawn";
    LOGFONTW lf{};
    ASSERT_EQ(GetObjectW(edit->Font()->Handle(), sizeof lf, &lf), static_cast<int>(sizeof lf));
    const std::string face = FaceForText("MS Sans Serif", false, c.Word);
    const std::vector<TInkPixel> shaped = ShapedInk(lf, face, c.Word, clBlack);
    int shapedWidth = 0;
    for (const TInkPixel& p : shaped) shapedWidth = std::max(shapedWidth, p.X + 1);
    EXPECT_GE(box.Left, 1) << "the word's ink starts at the box's edge";
    EXPECT_EQ(box.Width(), shapedWidth) << "the box shows ink " << box.Left << ".." << box.Right << " ("
                                        << ink.size() << " pixels); the word drawn in " << face << " is "
                                        << shapedWidth << " wide (" << shaped.size() << " pixels)";
  }
}

// ---- Memo ------------------------------------------------------------------------

TEST_F(StdCtrlsTest, MemoLinesEditTheTextWithAndWithoutWindow) {
  for (bool withWindow : {false, true}) {
    SCOPED_TRACE(withWindow ? "with window" : "without window");
    auto* memo = Add<TMemo>(8, 8, 200, 100);
    if (withWindow) memo->HandleNeeded();
    TStrings& lines = *memo->Lines();
    EXPECT_EQ(lines.Count(), 0);
    lines.Add("one");
    lines.Add("three");
    lines.Insert(1, "two");
    EXPECT_EQ(lines.Count(), 3);
    EXPECT_EQ(lines.Strings(1), "two");
    lines.SetStrings(2, "THREE");
    lines.Delete(0);
    EXPECT_EQ(lines.Count(), 2);
    EXPECT_EQ(lines.Strings(0), "two");
    EXPECT_EQ(lines.Strings(1), "THREE");
    EXPECT_THROW(lines.Strings(2), EListError);
    EXPECT_EQ(memo->Text().substr(0, 10), "two\r\nTHREE");
    lines.Clear();
    EXPECT_EQ(memo->Text(), "");
    delete memo;
  }
}

TEST_F(StdCtrlsTest, MemoLinesAreTheWrappedLinesAndTheTextSurvivesRecreate) {
  auto* memo = Add<TMemo>(8, 8, 80, 100);
  memo->SetText("alpha beta gamma delta epsilon zeta eta theta");
  memo->HandleNeeded();
  int wrapped = memo->Lines()->Count();
  EXPECT_GT(wrapped, 1);
  memo->SetWordWrap(false); // re-creates the window
  EXPECT_EQ(memo->Lines()->Count(), 1);
  EXPECT_EQ(memo->Text(), "alpha beta gamma delta epsilon zeta eta theta");
  EXPECT_TRUE(StyleOf(memo) & ES_AUTOHSCROLL);
  memo->SetScrollBars(ssVertical);
  EXPECT_TRUE(StyleOf(memo) & WS_VSCROLL);
  EXPECT_EQ(memo->Text(), "alpha beta gamma delta epsilon zeta eta theta");
}

TEST_F(StdCtrlsTest, MemoWithoutWantReturnsLeavesEnterToTheDialog) {
  auto* memo = Add<TMemo>(8, 8, 80, 100);
  EXPECT_TRUE(memo->Perform(WM_GETDLGCODE, VK_RETURN, 0) & DLGC_WANTALLKEYS);
  memo->SetWantReturns(false);
  EXPECT_FALSE(memo->Perform(WM_GETDLGCODE, VK_RETURN, 0) & DLGC_WANTALLKEYS);
  memo->Perform(WM_CHAR, VK_RETURN, 1);
  EXPECT_EQ(memo->Text(), "");
}

// ---- Buttons ---------------------------------------------------------------------

TEST_F(StdCtrlsTest, ButtonClicksThroughItsNotificationAndGivesTheFormItsResult) {
  auto* button = Add<TButton>(8, 8, 75, 25);
  button->SetModalResult(mrOk);
  int clicks = 0;
  button->OnClick = [&](TObject*) { ++clicks; };
  SendMessageW(button->Handle(), BM_CLICK, 0, 0);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(Form->ModalResult(), mrOk);
}

TEST_F(StdCtrlsTest, DefaultAndCancelButtonsTakeEnterAndEsc) {
  auto* ok = Add<TButton>(8, 8, 75, 25);
  auto* cancel = Add<TButton>(90, 8, 75, 25);
  ok->SetDefault(true);
  cancel->SetCancel(true);
  std::vector<std::string> clicked;
  ok->OnClick = [&](TObject*) { clicked.push_back("ok"); };
  cancel->OnClick = [&](TObject*) { clicked.push_back("cancel"); };
  TInputLock lock;
  Form->Show(); // a hidden button takes no key
  EXPECT_EQ(StyleOf(ok) & 0x0F, static_cast<DWORD>(BS_DEFPUSHBUTTON));
  struct TCase {
    WORD Key;
    const char* Expected;
  } cases[] = {{VK_RETURN, "ok"}, {VK_ESCAPE, "cancel"}, {VK_TAB, nullptr}};
  for (const TCase& c : cases) {
    clicked.clear();
    LRESULT okAnswer = ok->Perform(CM_DIALOGKEY, c.Key, 0);
    LRESULT cancelAnswer = cancel->Perform(CM_DIALOGKEY, c.Key, 0);
    EXPECT_EQ(okAnswer != 0 || cancelAnswer != 0, c.Expected != nullptr);
    EXPECT_EQ(clicked, c.Expected ? std::vector<std::string>{c.Expected} : std::vector<std::string>{});
  }
}

TEST_F(StdCtrlsTest, CheckBoxCyclesOnClicksAndShowsItsStateInEveryWindow) {
  auto* box = Add<TCheckBox>(8, 8, 97, 17);
  int clicks = 0;
  box->OnClick = [&](TObject*) { ++clicks; };
  box->SetChecked(true); // before the window: shown when it is made
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(SendMessageW(box->Handle(), BM_GETCHECK, 0, 0), BST_CHECKED);

  SendMessageW(box->Handle(), BM_CLICK, 0, 0);
  EXPECT_FALSE(box->Checked());
  EXPECT_EQ(clicks, 2);
  box->SetAllowGrayed(true);
  SendMessageW(box->Handle(), BM_CLICK, 0, 0);
  EXPECT_EQ(box->State(), cbGrayed);
  SendMessageW(box->Handle(), BM_CLICK, 0, 0);
  EXPECT_EQ(box->State(), cbChecked);
  EXPECT_EQ(clicks, 4);

  box->RecreateWnd();
  EXPECT_EQ(SendMessageW(box->Handle(), BM_GETCHECK, 0, 0), BST_CHECKED);

  box->SetClicksDisabled(true);
  box->SetChecked(false);
  EXPECT_EQ(clicks, 4);
  EXPECT_EQ(SendMessageW(box->Handle(), BM_GETCHECK, 0, 0), BST_UNCHECKED);
}

namespace {
// A radio button that keeps its own state, as an HTML form's does: the
// library calls its setter for clicks too.
class TOwnStateRadio : public TRadioButton {
public:
  using TRadioButton::TRadioButton;
  int SetterCalls = 0;
  bool Own = false;
  void SetChecked(bool v) override {
    ++SetterCalls;
    if (v == Own) return;
    Own = v;
    if (HandleAllocated()) SendMessageW(Handle(), BM_SETCHECK, v ? BST_CHECKED : BST_UNCHECKED, 0);
    if (v && !ClicksDisabled()) Click();
  }

protected:
  bool GetChecked() const override { return Own; }
};
} // namespace

TEST_F(StdCtrlsTest, RadioButtonsBesideEachOtherFormOneGroup) {
  auto* a = Add<TRadioButton>(8, 8, 100, 17);
  auto* b = Add<TRadioButton>(8, 30, 100, 17);
  auto* own = Add<TOwnStateRadio>(8, 52, 100, 17);
  std::vector<std::string> clicks;
  a->OnClick = [&](TObject*) { clicks.push_back("a"); };
  b->OnClick = [&](TObject*) { clicks.push_back("b"); };
  own->OnClick = [&](TObject*) { clicks.push_back("own"); };

  a->SetChecked(true);
  SendMessageW(b->Handle(), BM_CLICK, 0, 0);
  EXPECT_FALSE(a->Checked());
  EXPECT_TRUE(b->Checked());
  EXPECT_TRUE(b->TabStop());
  EXPECT_FALSE(a->TabStop());
  EXPECT_EQ(SendMessageW(a->Handle(), BM_GETCHECK, 0, 0), BST_UNCHECKED);
  EXPECT_EQ(clicks, (std::vector<std::string>{"a", "b"}));

  // A click on a checked radio button changes nothing.
  SendMessageW(b->Handle(), BM_CLICK, 0, 0);
  EXPECT_EQ(clicks.size(), 2u);

  // The click reaches the overridden setter (after two calls that unchecked
  // it for a and b); checking it that way leaves b alone.
  EXPECT_EQ(own->SetterCalls, 2);
  SendMessageW(own->Handle(), BM_CLICK, 0, 0);
  EXPECT_EQ(own->SetterCalls, 3);
  EXPECT_TRUE(own->Checked());
  EXPECT_TRUE(b->Checked());
  EXPECT_EQ(clicks.back(), "own");

  a->SetClicksDisabled(true);
  a->SetChecked(true);
  EXPECT_EQ(clicks.back(), "own");
  EXPECT_FALSE(b->Checked());
  EXPECT_FALSE(own->Checked());
}

// ---- List box ----------------------------------------------------------------------

TEST_F(StdCtrlsTest, ListBoxItemsAndIndexComeBackWithARecreatedWindow) {
  auto* list = Add<TListBox>(8, 8, 120, 100);
  TObject marker;
  list->Items()->Add("Genesis");
  list->Items()->AddObject("Exodus", &marker);
  list->SetItemIndex(1);
  list->HandleNeeded();
  EXPECT_EQ(SendMessageW(list->Handle(), LB_GETCOUNT, 0, 0), 2);
  EXPECT_EQ(list->ItemIndex(), 1);
  list->Items()->Insert(0, "Prologue");
  EXPECT_EQ(list->ItemIndex(), 2);
  list->Items()->SetStrings(2, "Exodus!");
  EXPECT_EQ(list->ItemIndex(), 2);

  list->RecreateWnd();
  EXPECT_EQ(SendMessageW(list->Handle(), LB_GETCOUNT, 0, 0), 3);
  wchar_t text[32] = {};
  SendMessageW(list->Handle(), LB_GETTEXT, 2, reinterpret_cast<LPARAM>(text));
  EXPECT_STREQ(text, L"Exodus!");
  EXPECT_EQ(list->ItemIndex(), 2);
  EXPECT_EQ(list->Items()->Objects(2), &marker);

  list->SetItemIndex(7); // no such item: none
  EXPECT_EQ(list->ItemIndex(), -1);
  list->Items()->Delete(0);
  list->Clear();
  EXPECT_EQ(SendMessageW(list->Handle(), LB_GETCOUNT, 0, 0), 0);
  list->SetItemIndex(0); // an empty list has no item 0
  EXPECT_EQ(list->ItemIndex(), -1);
}

TEST_F(StdCtrlsTest, ListBoxClicksThroughItsNotificationWhenAKeyMovesTheSelection) {
  auto* list = Add<TListBox>(8, 8, 120, 100);
  for (const char* s : {"a", "b", "c"}) list->Items()->Add(s);
  list->SetItemIndex(0);
  int clicks = 0, doubles = 0;
  list->OnClick = [&](TObject*) { ++clicks; };
  list->OnDblClick = [&](TObject*) { ++doubles; };
  PostMessageW(list->Handle(), WM_KEYDOWN, VK_DOWN, 1);
  EXPECT_TRUE(PumpUntil([&] { return clicks == 1; }, 2000));
  EXPECT_EQ(list->ItemIndex(), 1);
  SendMessageW(Form->Handle(), WM_COMMAND, MAKEWPARAM(0, LBN_DBLCLK), reinterpret_cast<LPARAM>(list->Handle()));
  EXPECT_EQ(doubles, 1);
  EXPECT_EQ(clicks, 1);
}

TEST_F(StdCtrlsTest, SortedListBoxPlacesItemsWithoutRegardToCase) {
  auto* list = Add<TListBox>(8, 8, 120, 100);
  list->SetSorted(true);
  for (const char* s : {"delta", "Alpha", "charlie", "Bravo"}) list->Items()->Add(s);
  list->HandleNeeded();
  EXPECT_EQ(list->Items()->Text(), "Alpha\r\nBravo\r\ncharlie\r\ndelta\r\n");
  EXPECT_EQ(list->Items()->Add("Echo"), 4);
  wchar_t text[32] = {};
  SendMessageW(list->Handle(), LB_GETTEXT, 4, reinterpret_cast<LPARAM>(text));
  EXPECT_STREQ(text, L"Echo");
  EXPECT_THROW(list->Items()->Insert(0, "Zulu"), EListError);
}

TEST_F(StdCtrlsTest, MultiSelectListKeepsItsSelectionAndTopIndex) {
  auto* list = Add<TListBox>(8, 8, 120, 60);
  list->SetMultiSelect(true);
  for (int i = 0; i < 30; ++i) list->Items()->Add("item " + std::to_string(i));
  list->SetSelected(3, true);
  list->SetSelected(5, true);
  EXPECT_EQ(list->SelCount(), 2);
  list->HandleNeeded();
  EXPECT_TRUE(StyleOf(list) & LBS_EXTENDEDSEL);
  EXPECT_TRUE(list->Selected(5));
  list->SetSelected(7, true);
  list->SetTopIndex(10);
  list->RecreateWnd();
  EXPECT_EQ(list->SelCount(), 3);
  EXPECT_TRUE(list->Selected(3) && list->Selected(5) && list->Selected(7));
  EXPECT_FALSE(list->Selected(4));
  EXPECT_EQ(list->TopIndex(), 10);
  EXPECT_THROW(list->Selected(30), EListError);

  int h = list->ItemHeight();
  ASSERT_GT(h, 0);
  EXPECT_EQ(list->ItemAtPos({5, h / 2}, true), 10);
  EXPECT_EQ(list->ItemAtPos({5, h + h / 2}, true), 11);
  EXPECT_EQ(list->ItemAtPos({500, 5}, true), -1);
  EXPECT_EQ(list->ItemAtPos({500, 5}, false), 30);
}

// ---- Combo box ----------------------------------------------------------------------

TEST_F(StdCtrlsTest, ComboBoxSelectsThroughKeysAndNotifications) {
  auto* combo = Add<TComboBox>(8, 8, 145, 21);
  combo->SetStyle(csDropDownList);
  for (const char* s : {"KJV", "ASV", "WEB"}) combo->Items()->Add(s);
  combo->SetItemIndex(0);
  EXPECT_EQ(combo->Text(), "KJV");
  std::vector<std::string> events;
  combo->OnChange = [&](TObject*) { events.push_back("change " + combo->Text()); };
  combo->OnClick = [&](TObject*) { events.push_back("click"); };
  PostMessageW(combo->Handle(), WM_KEYDOWN, VK_DOWN, 1);
  EXPECT_TRUE(PumpUntil([&] { return !events.empty(); }, 2000));
  PumpMessages();
  EXPECT_EQ(combo->ItemIndex(), 1);
  // Without OnSelect, picking an item is a change.
  EXPECT_EQ(events, (std::vector<std::string>{"click", "change ASV"}));

  events.clear();
  combo->OnSelect = [&](TObject*) { events.push_back("select"); };
  PostMessageW(combo->Handle(), WM_KEYDOWN, VK_DOWN, 1);
  EXPECT_TRUE(PumpUntil([&] { return events.size() >= 2; }, 2000));
  EXPECT_EQ(events, (std::vector<std::string>{"click", "select"}));
  EXPECT_EQ(combo->Text(), "WEB");
}

// Titles a reader gave (Greek, pointed Hebrew, "&" and "<") in the list
// boxes and combo boxes the system draws: each item reads back whole from
// the window, and the window's font has every letter of them, in each style
// and whether the items came before the window, after it, or replaced one.
TEST_F(StdCtrlsTest, ListAndComboBoxesShowTitlesInAnyScriptWhole) {
  const std::wstring greek = L"\x1F00\x03B3\x03AC\x03C0\x03B7", hebrew = L"\x05D0\x05B7\x05D4\x05B2\x05D1\x05B8\x05D4",
                     marks = L"a<b & c>d";
  // The letters the window's font has no glyph of its own for.
  const auto missing = [](HWND wnd, const std::wstring& text) {
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(wnd, WM_GETFONT, 0, 0)));
    std::vector<WORD> glyphs(text.size());
    GetGlyphIndicesW(dc, text.c_str(), static_cast<int>(text.size()), glyphs.data(), GGI_MARK_NONEXISTING_GLYPHS);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return std::count(glyphs.begin(), glyphs.end(), WORD{0xFFFF});
  };
  const struct {
    const char* name;
    bool list;
    TComboBoxStyle style;
  } cases[] = {{"drop-down list", false, csDropDownList}, {"drop-down", false, csDropDown}, {"list box", true, csDropDown}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TWinControl* control = nullptr;
    TListControlItems* items = nullptr;
    UINT getText = CB_GETLBTEXT, getLength = CB_GETLBTEXTLEN;
    if (c.list) {
      auto* list = Add<TListBox>(8, 8, 200, 80);
      control = list;
      items = list->ItemsW();
      getText = LB_GETTEXT;
      getLength = LB_GETTEXTLEN;
    } else {
      auto* combo = Add<TComboBox>(8, 8, 200, 21);
      combo->SetStyle(c.style);
      control = combo;
      items = combo->ItemsW();
    }
    control->Font()->SetName("MS Sans Serif");
    items->AddObjectW(L"KJV");
    items->AddObjectW(greek);
    control->HandleNeeded();
    items->AddObjectW(marks);
    items->PutW(0, hebrew);
    for (int pass = 0; pass < 2; ++pass) {
      SCOPED_TRACE(pass ? "a new window" : "the first window");
      HWND wnd = control->Handle();
      const std::wstring expected[] = {hebrew, greek, marks};
      ASSERT_EQ(SendMessageW(wnd, c.list ? LB_GETCOUNT : CB_GETCOUNT, 0, 0), 3);
      for (int i = 0; i < 3; ++i) {
        std::wstring text(static_cast<size_t>(SendMessageW(wnd, getLength, static_cast<WPARAM>(i), 0)), L'\0');
        SendMessageW(wnd, getText, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text.data()));
        EXPECT_EQ(text, expected[i]) << i;
        EXPECT_EQ(missing(wnd, expected[i]), 0) << "item " << i << " has letters the window's font lacks";
      }
      control->RecreateWnd();
    }
    delete control;
  }
}

TEST_F(StdCtrlsTest, ComboBoxTypedTextAndIndexSurviveRecreate) {
  auto* combo = Add<TComboBox>(8, 8, 145, 21);
  for (const char* s : {"Genesis", "Exodus"}) combo->Items()->Add(s);
  int changes = 0;
  combo->OnChange = [&](TObject*) { ++changes; };
  combo->HandleNeeded();
  HWND edit = FindWindowExW(combo->Handle(), nullptr, L"Edit", nullptr);
  ASSERT_TRUE(edit);
  SendMessageW(edit, WM_CHAR, L'G', 1);
  SendMessageW(edit, WM_CHAR, L'e', 1);
  EXPECT_EQ(combo->Text(), "Ge");
  EXPECT_EQ(changes, 2);
  combo->RecreateWnd();
  EXPECT_EQ(combo->Text(), "Ge");
  EXPECT_EQ(combo->Items()->Count(), 2);

  combo->SetItemIndex(1);
  combo->SetStyle(csDropDownList); // re-creates
  EXPECT_EQ(combo->ItemIndex(), 1);
  EXPECT_EQ(combo->Text(), "Exodus");
  EXPECT_EQ(changes, 2);
}

TEST_F(StdCtrlsTest, ComboBoxDropDownAndCloseUpEvents) {
  auto* combo = Add<TComboBox>(8, 8, 145, 21);
  combo->Items()->Add("one");
  std::vector<std::string> events;
  combo->OnDropDown = [&](TObject*) { events.push_back("drop"); };
  combo->OnCloseUp = [&](TObject*) { events.push_back("close"); };
  combo->SetDroppedDown(true);
  EXPECT_TRUE(combo->DroppedDown());
  combo->SetDroppedDown(false);
  EXPECT_FALSE(combo->DroppedDown());
  EXPECT_EQ(events, (std::vector<std::string>{"drop", "close"}));
}

TEST_F(StdCtrlsTest, ComboBoxWithAutoDropDownDropsItsListOnTheFirstTypedCharacter) {
  struct Case {
    TComboBoxStyle Style;
    bool Auto;
    std::wstring Typed;
    bool Dropped;
    std::string Text; // of the edit part, in the styles that have one
  } cases[] = {
      {csDropDown, true, L"Ex", true, "Ex"}, // the second key adds to the first, not replaces it
      {csDropDown, false, L"Ex", false, "Ex"},
      {csDropDown, true, L"\x1b\r\b", false, ""}, // Escape, Enter, Backspace are no typing
      {csDropDownList, true, L"e", true, ""},
      {csDropDownList, false, L"e", false, ""},
      {csDropDownList, true, L"\r", false, ""},
  };
  for (const Case& c : cases) {
    auto* combo = Add<TComboBox>(8, 8, 145, 21);
    combo->SetStyle(c.Style);
    for (const char* s : {"Genesis", "Exodus", "Exodus 2"}) combo->Items()->Add(s);
    combo->SetAutoDropDown(c.Auto);
    combo->HandleNeeded();
    HWND edit = FindWindowExW(combo->Handle(), nullptr, L"Edit", nullptr);
    ASSERT_EQ(edit != nullptr, c.Style == csDropDown);
    for (wchar_t ch : c.Typed) SendMessageW(edit ? edit : combo->Handle(), WM_CHAR, ch, 1);
    EXPECT_EQ(combo->DroppedDown(), c.Dropped) << static_cast<int>(c.Style) << " " << c.Auto;
    if (edit) {
      EXPECT_EQ(combo->Text(), c.Text);
      DWORD start = 0, end = 0;
      SendMessageW(combo->Handle(), CB_GETEDITSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
      EXPECT_EQ(start, c.Text.size()); // the caret stays after what was typed
      EXPECT_EQ(end, c.Text.size());
    }
    combo->SetDroppedDown(false);
    delete combo;
  }
}

// ---- Scroll bar -------------------------------------------------------------------

TEST_F(StdCtrlsTest, ScrollBarKeepsItsPositionInRangeAndFiresOnChange) {
  auto* bar = Add<TScrollBar>(8, 8, 200, 17);
  int changes = 0;
  bar->OnChange = [&](TObject*) { ++changes; };
  bar->SetParams(50, 0, 100);
  EXPECT_EQ(changes, 1);
  bar->SetPosition(50);
  EXPECT_EQ(changes, 1);
  bar->SetPageSize(21);
  bar->SetPosition(1000);
  EXPECT_EQ(bar->Position(), 80); // the last position a page of 21 leaves
  bar->SetPosition(-5);
  EXPECT_EQ(bar->Position(), 0);
  EXPECT_THROW(bar->SetParams(0, 10, 5), EInvalidOperation);
  EXPECT_EQ(bar->Min(), 0);
  EXPECT_EQ(bar->Max(), 100);

  bar->SetPosition(30);
  EXPECT_EQ(GetScrollPos(bar->Handle(), SB_CTL), 30);
  bar->RecreateWnd();
  SCROLLINFO info{};
  info.cbSize = sizeof(info);
  info.fMask = SIF_ALL;
  GetScrollInfo(bar->Handle(), SB_CTL, &info);
  EXPECT_EQ(info.nPos, 30);
  EXPECT_EQ(info.nMax, 100);
  EXPECT_EQ(info.nPage, 21u);
}

TEST_F(StdCtrlsTest, ScrollBarsSystemBarFollowsEveryChangeAndNoRepetition) {
  // Setting what the bar already has does not tell the system again; a
  // change among repetitions must still reach it.
  auto* bar = Add<TScrollBar>(8, 8, 200, 17);
  struct TStep {
    char What; // p: position, m: max, n: min, s: page size, a: all three
    int Value, Min, Max;
    int Position, PageSize; // expected afterwards
  } steps[] = {{'a', 10, 0, 100, 10, 0},  {'a', 10, 0, 100, 10, 0}, {'s', 20, 0, 0, 10, 20}, {'s', 20, 0, 0, 10, 20},
               {'p', 90, 0, 0, 81, 20},   {'p', 81, 0, 0, 81, 20},  {'m', 100, 0, 0, 81, 20}, {'m', 50, 0, 0, 31, 20},
               {'n', 40, 0, 0, 40, 11},   {'n', 40, 0, 0, 40, 11},  {'a', 45, 40, 50, 40, 11}, {'a', 0, 0, 200, 0, 11}};
  for (const TStep& step : steps) {
    switch (step.What) {
    case 'p': bar->SetPosition(step.Value); break;
    case 'm': bar->SetMax(step.Value); break;
    case 'n': bar->SetMin(step.Value); break;
    case 's': bar->SetPageSize(step.Value); break;
    default: bar->SetParams(step.Value, step.Min, step.Max); break;
    }
    SCROLLINFO info{};
    info.cbSize = sizeof(info);
    info.fMask = SIF_ALL;
    ASSERT_TRUE(GetScrollInfo(bar->Handle(), SB_CTL, &info));
    const std::string where = std::string(1, step.What) + " " + std::to_string(step.Value);
    EXPECT_EQ(bar->Position(), step.Position) << where;
    EXPECT_EQ(bar->PageSize(), step.PageSize) << where;
    EXPECT_EQ(info.nPos, bar->Position()) << where;
    EXPECT_EQ(info.nMin, bar->Min()) << where;
    EXPECT_EQ(info.nMax, bar->Max()) << where;
    EXPECT_EQ(static_cast<int>(info.nPage), bar->PageSize()) << where;
  }
}

TEST_F(StdCtrlsTest, ScrollBarMovesByItsChangesOnReflectedScrollMessages) {
  auto* bar = Add<TScrollBar>(8, 8, 200, 17);
  bar->SetSmallChange(3);
  bar->SetLargeChange(20);
  bar->SetParams(50, 0, 100);
  std::vector<TScrollCode> codes;
  bar->OnScroll = [&](TObject*, TScrollCode code, int& pos) {
    codes.push_back(code);
    if (code == scBottom) pos = 90; // a handler may change the target
  };
  struct TCase {
    int Request;
    int Expected;
  } cases[] = {{SB_LINEDOWN, 53}, {SB_LINEUP, 50}, {SB_PAGEDOWN, 70}, {SB_PAGEDOWN, 90}, {SB_PAGEDOWN, 100},
               {SB_PAGEUP, 80},   {SB_TOP, 0},     {SB_LINEUP, 0},    {SB_BOTTOM, 90},   {SB_ENDSCROLL, 90}};
  for (const TCase& c : cases) {
    SendMessageW(Form->Handle(), WM_HSCROLL, static_cast<WPARAM>(c.Request), reinterpret_cast<LPARAM>(bar->Handle()));
    EXPECT_EQ(bar->Position(), c.Expected) << "request " << c.Request;
    EXPECT_EQ(GetScrollPos(bar->Handle(), SB_CTL), c.Expected);
  }
  EXPECT_EQ(codes.size(), std::size(cases));

  bar->SetKind(sbVertical);
  EXPECT_TRUE(StyleOf(bar) & SBS_VERT);
  EXPECT_EQ(bar->Width(), 17);
  SendMessageW(Form->Handle(), WM_VSCROLL, SB_LINEUP, reinterpret_cast<LPARAM>(bar->Handle()));
  EXPECT_EQ(bar->Position(), 87);
}

// ---- Painting ---------------------------------------------------------------------

namespace {
TColor Rgb(TColor c) { return ColorToRGB(c); }
} // namespace

TEST_F(StdCtrlsTest, PanelPaintsItsBevelsAndBackground) {
  auto* panel = Add<TPanel>(0, 0, 40, 30);
  panel->SetColor(clRed);
  struct TCase {
    TPanelBevel Outer;
    TColor TopLeft, BottomRight;
  } cases[] = {{bvRaised, clBtnHighlight, clBtnShadow}, {bvLowered, clBtnShadow, clBtnHighlight}, {bvNone, clRed, clRed}};
  for (const TCase& c : cases) {
    panel->SetBevelOuter(c.Outer);
    std::unique_ptr<TBitmap> image = PaintControlToBitmap(panel);
    // The top and left sides in one colour; the bottom and right sides, with
    // the corners they share with the others, in the other.
    EXPECT_EQ(BitmapPixel(*image, 0, 0), Rgb(c.TopLeft));
    EXPECT_EQ(BitmapPixel(*image, 0, 28), Rgb(c.TopLeft));
    EXPECT_EQ(BitmapPixel(*image, 38, 0), Rgb(c.TopLeft));
    EXPECT_EQ(BitmapPixel(*image, 39, 0), Rgb(c.BottomRight));
    EXPECT_EQ(BitmapPixel(*image, 39, 29), Rgb(c.BottomRight));
    EXPECT_EQ(BitmapPixel(*image, 0, 29), Rgb(c.BottomRight));
    EXPECT_EQ(BitmapPixel(*image, 1, 1), Rgb(clRed));
    EXPECT_EQ(BitmapPixel(*image, 20, 15), Rgb(clRed));
  }

  panel->SetBevelOuter(bvRaised);
  panel->SetBevelWidth(2);
  panel->SetBorderWidth(2);
  panel->SetBevelInner(bvLowered);
  std::unique_ptr<TBitmap> image = PaintControlToBitmap(panel);
  EXPECT_EQ(BitmapPixel(*image, 1, 1), Rgb(clBtnHighlight)); // second line of the outer bevel
  EXPECT_EQ(BitmapPixel(*image, 3, 3), Rgb(clRed));          // the border in the panel's colour
  EXPECT_EQ(BitmapPixel(*image, 4, 4), Rgb(clBtnShadow));    // the lowered inner bevel
  EXPECT_EQ(BitmapPixel(*image, 35, 25), Rgb(clBtnHighlight));
}

TEST_F(StdCtrlsTest, PanelCaptionIsCentred) {
  auto* panel = Add<TPanel>(0, 0, 120, 30);
  panel->SetColor(clWhite);
  panel->SetBevelOuter(bvNone);
  panel->Font()->SetColor(clBlack);
  panel->SetCaption("WWW");
  std::unique_ptr<TBitmap> image = PaintControlToBitmap(panel);
  int left = 120, right = -1;
  for (int x = 0; x < 120; ++x)
    for (int y = 0; y < 30; ++y)
      if (BitmapPixel(*image, x, y) != Rgb(clWhite)) {
        left = std::min(left, x);
        right = std::max(right, x);
      }
  ASSERT_LT(left, right);
  EXPECT_LE(std::abs((left + right) / 2 - 60), 2);
}

TEST_F(StdCtrlsTest, LabelPaintsItsTextWhereItsAlignmentSays) {
  TPanel* panel = nullptr;
  TLabel* label = AddLabelOnPanel(120, 40, Rect(10, 10, 110, 30), clYellow, panel);
  label->SetCaption("Lexaro");
  auto inkColumns = [&](TBitmap& image) {
    std::pair<int, int> span{1000, -1};
    for (int x = 10; x < 110; ++x)
      for (int y = 10; y < 30; ++y)
        if (BitmapPixel(image, x, y) == Rgb(clBlack)) {
          span.first = std::min(span.first, x);
          span.second = std::max(span.second, x);
        }
    return span;
  };
  std::unique_ptr<TBitmap> image = PaintControlToBitmap(panel);
  EXPECT_EQ(BitmapPixel(*image, 5, 5), Rgb(clWhite));    // the panel
  EXPECT_EQ(BitmapPixel(*image, 108, 28), Rgb(clYellow)); // the label's background
  auto left = inkColumns(*image);
  EXPECT_LT(left.first, 20);

  label->SetAlignment(taRightJustify);
  label->SetTransparent(true);
  image = PaintControlToBitmap(panel);
  EXPECT_EQ(BitmapPixel(*image, 12, 28), Rgb(clWhite)); // the panel shows through
  auto right = inkColumns(*image);
  EXPECT_GT(right.second, 100);
  EXPECT_EQ(right.second - right.first, left.second - left.first);
}

TEST_F(StdCtrlsTest, LabelUnderlinesItsAcceleratorUnderTheLetterInEveryAlignment) {
  // A bold Tahoma's full stops are measured narrower by the system than
  // they are drawn, and there are stops on both sides of the letter: an
  // underline placed by the measure stands off the letter in every alignment.
  // (No "A": its leg reaches the stop beside it in a bold face, and the
  // probe below tells glyphs apart by the blank columns between them.)
  const char* plain = "H.B.C.D.E.F.";
  const char* marked = "H.B.C.&D.E.F.";
  const int letter = 6; // the D, counted in glyphs drawn
  TPanel* panel = nullptr;
  TLabel* label = AddLabelOnPanel(200, 30, Rect(10, 4, 190, 26), clWhite, panel);
  label->Font()->SetName("Tahoma");
  label->Font()->SetStyle(fsBold);
  auto picture = [&](const char* caption) {
    label->SetCaption(caption);
    return PaintControlToBitmap(panel);
  };
  const struct {
    TAlignment Alignment;
    const char* Name;
  } cases[] = {{taLeftJustify, "left"}, {taCenter, "centre"}, {taRightJustify, "right"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    label->SetAlignment(c.Alignment);
    std::unique_ptr<TBitmap> letters = picture(plain);
    std::unique_ptr<TBitmap> underlined = picture(marked);
    SaveTestArtifact(*underlined, std::string("LabelAccelerator-") + c.Name);
    // The letters' ink: runs of columns holding any pixel that is not the
    // background, one run per glyph drawn.
    std::vector<std::pair<int, int>> runs;
    for (int x = 0; x < letters->Width(); ++x) {
      bool ink = false;
      for (int y = 0; y < letters->Height() && !ink; ++y) ink = BitmapPixel(*letters, x, y) != Rgb(clWhite);
      if (!ink) continue;
      if (!runs.empty() && runs.back().second == x - 1) runs.back().second = x;
      else runs.push_back({x, x});
    }
    ASSERT_EQ(runs.size(), std::strlen(plain)) << "the glyphs must stand apart for the probe to tell them apart";
    // The underline: what the accelerator added to the picture.
    int first = 1000, last = -1, pixels = 0;
    for (int y = 0; y < letters->Height(); ++y)
      for (int x = 0; x < letters->Width(); ++x)
        if (BitmapPixel(*underlined, x, y) != BitmapPixel(*letters, x, y)) {
          first = std::min(first, x);
          last = std::max(last, x);
          ++pixels;
        }
    ASSERT_GT(pixels, 0) << "no underline drawn";
    const auto [inkFirst, inkLast] = runs[letter];
    EXPECT_GE(first, inkFirst) << "underline " << first << ".." << last << ", letter " << inkFirst << ".." << inkLast;
    EXPECT_LE(last, inkLast) << "underline " << first << ".." << last << ", letter " << inkFirst << ".." << inkLast;
    EXPECT_GE(last - first + 1, (inkLast - inkFirst + 1) * 2 / 3) << "the underline spans the letter";
  }
}

// A pointed verse in a label, in a face that has Hebrew and in one that
// lacks it (the label draws it in one that has it), in each alignment and
// disabled: its ink is the system's own shaping of the verse, every vowel
// point on its letter, and every word stands apart from the next. Drawn
// with the plain text call, a point under a narrow letter (the patah under
// the vav that begins the verse) hangs beside it, in the blank before the
// next word.
TEST_F(StdCtrlsTest, LabelSetsTheVowelPointsOfHebrewUnderTheirLetters) {
  const std::wstring verse = scriptsamples::Genesis1v3;
  const TRect bounds = Rect(10, 10, 590, 60);
  TPanel* panel = nullptr;
  TLabel* label = AddLabelOnPanel(600, 70, bounds, clWhite, panel);
  label->Font()->SetHeight(-20);
  label->SetTextW(verse);
  const struct {
    const char* Face;
    TAlignment Alignment;
    bool Enabled;
    const char* Name;
  } cases[] = {
      {"Ezra SIL", taLeftJustify, true, "left"},
      {"Tahoma", taLeftJustify, true, "left-tahoma"},
      {"Tahoma", taCenter, true, "centre"},
      {"Tahoma", taRightJustify, true, "right"},
      {"Tahoma", taLeftJustify, false, "disabled"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    label->Font()->SetName(c.Face);
    label->SetAlignment(c.Alignment);
    label->SetEnabled(c.Enabled);
    std::unique_ptr<TBitmap> picture = PaintControlToBitmap(panel);
    SaveTestArtifact(*picture, std::string("LabelHebrew-") + c.Name);
    TRect box;
    const std::vector<TInkPixel> ink = InkOf(*picture, bounds, box);
    ASSERT_FALSE(ink.empty()) << "nothing drawn";
    const std::string face = FaceForText(c.Face, false, verse);
    LOGFONTW lf{};
    ASSERT_EQ(GetObjectW(label->Font()->Handle(), sizeof lf, &lf), static_cast<int>(sizeof lf));
    const TColor colour = c.Enabled ? clBlack : clBtnShadow;
    const std::vector<TInkPixel> shaped = ShapedInk(lf, face, verse, colour);
    // Pixel for pixel, but for the system's ink past the label's right
    // edge, which the label clips.
    size_t differing = 0;
    for (const TInkPixel& p : ink) differing += std::count(shaped.begin(), shaped.end(), p) == 0;
    for (const TInkPixel& p : shaped)
      differing += p.X + box.Left < bounds.Right && std::count(ink.begin(), ink.end(), p) == 0;
    EXPECT_EQ(differing, 0u) << "the label's ink (" << ink.size() << " pixels, " << box.Width() << "x"
                             << box.Height() << ") is not the system's shaping of the verse in " << face << " ("
                             << shaped.size() << " pixels)";
    const std::vector<std::pair<int, int>> words = InkStretches(*picture, bounds, 4, colour);
    EXPECT_EQ(words.size(), scriptsamples::Words(verse).size()) << "ink at" << Described(words);
    switch (c.Alignment) {
    case taLeftJustify: EXPECT_LE(box.Left - bounds.Left, 3) << "ink from " << box.Left; break;
    case taRightJustify: EXPECT_LE(bounds.Right - box.Right, 3) << "ink to " << box.Right; break;
    case taCenter:
      EXPECT_LE(std::abs((box.Left + box.Right) / 2 - (bounds.Left + bounds.Right) / 2), 3)
          << "ink " << box.Left << ".." << box.Right;
      break;
    }
  }
}

// A word-wrapped label of pointed Hebrew, sized to its caption: its lines
// hold every word apart, within the label's width, and its height holds
// every line.
TEST_F(StdCtrlsTest, WordWrappedHebrewLabelBreaksBetweenWordsWithinItsWidth) {
  const std::wstring verse = scriptsamples::Genesis1v1;
  TPanel* panel = Add<TPanel>(0, 0, 260, 240);
  panel->SetBevelOuter(bvNone);
  panel->SetColor(clWhite);
  auto* label = new TLabel(Form);
  label->SetParent(panel);
  label->Font()->SetName("Tahoma");
  label->Font()->SetHeight(-20);
  label->Font()->SetColor(clBlack);
  label->SetWordWrap(true);
  label->SetBounds(10, 10, 160, 20);
  label->SetTextW(verse);
  std::unique_ptr<TBitmap> picture = PaintControlToBitmap(panel);
  SaveTestArtifact(*picture, "LabelHebrew-wrapped");
  EXPECT_EQ(label->Width(), 160) << "a word-wrapped label keeps its width";
  TRect all;
  const std::vector<TInkPixel> everything = InkOf(*picture, Rect(0, 0, 260, 240), all);
  ASSERT_FALSE(everything.empty()) << "nothing drawn";
  EXPECT_GE(all.Left, label->Left());
  EXPECT_LE(all.Right, label->Left() + label->Width());
  EXPECT_GE(all.Top, label->Top());
  EXPECT_LE(all.Bottom, label->Top() + label->Height()) << "the label's height leaves its last line out";
  // The lines, a line height apart (the height of the face the label
  // draws in), each holding whole words.
  LOGFONTW lf{};
  ASSERT_EQ(GetObjectW(label->Font()->Handle(), sizeof lf, &lf), static_cast<int>(sizeof lf));
  const std::wstring face = AnsiToWide(FaceForText("Tahoma", false, verse));
  std::copy(face.begin(), face.end() + 1, lf.lfFaceName);
  HDC dc = picture->Canvas()->Handle();
  HFONT font = CreateFontIndirectW(&lf);
  HGDIOBJ old = SelectObject(dc, font);
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  SelectObject(dc, old);
  DeleteObject(font);
  const int lineHeight = metrics.tmHeight;
  ASSERT_GT(lineHeight, 0);
  EXPECT_EQ(label->Height() % lineHeight, 0) << "height " << label->Height() << ", lines of " << lineHeight;
  const int lines = label->Height() / lineHeight;
  ASSERT_GE(lines, 2) << "one line: nothing wrapped";
  // Each line is the system's shaping of as many of the verse's words as
  // it shows, in their order.
  const std::vector<std::wstring> verseWords = scriptsamples::Words(verse);
  size_t words = 0;
  std::string seen;
  for (int k = 0; k < lines; ++k) {
    const int top = label->Top() + k * lineHeight;
    const TRect band = Rect(0, top, 260, top + lineHeight);
    const std::vector<std::pair<int, int>> line = InkStretches(*picture, band, 4);
    EXPECT_FALSE(line.empty()) << "line " << k << " is empty";
    seen += " |" + Described(line);
    std::wstring text;
    for (size_t w = words; w < std::min(words + line.size(), verseWords.size()); ++w)
      text += (text.empty() ? L"" : L" ") + verseWords[w];
    words += line.size();
    TRect box;
    EXPECT_TRUE(InkOf(*picture, band, box) == ShapedInk(lf, WideToAnsi(face), text, clBlack))
        << "line " << k << " is not the system's shaping of its words";
  }
  EXPECT_EQ(words, scriptsamples::Words(verse).size()) << "ink at" << seen;
}

// The accelerator of a Hebrew caption is underlined under its letter: the
// first letter, which stands rightmost in its word.
TEST_F(StdCtrlsTest, HebrewLabelUnderlinesItsAcceleratorUnderItsLetter) {
  const std::wstring word = L"\u05E9\u05B8\u05C1\u05DC\u05D5\u05B9\u05DD";
  TPanel* panel = nullptr;
  TLabel* label = AddLabelOnPanel(200, 50, Rect(10, 5, 190, 45), clWhite, panel);
  label->Font()->SetName("Tahoma");
  label->Font()->SetHeight(-24);
  label->SetTextW(word);
  std::unique_ptr<TBitmap> letters = PaintControlToBitmap(panel);
  label->SetTextW(L"&" + word);
  std::unique_ptr<TBitmap> underlined = PaintControlToBitmap(panel);
  SaveTestArtifact(*underlined, "LabelHebrew-accelerator");
  TRect ink;
  ASSERT_FALSE(InkOf(*letters, Rect(0, 0, 200, 50), ink).empty()) << "nothing drawn";
  int first = 1000, last = -1;
  for (int y = 0; y < letters->Height(); ++y)
    for (int x = 0; x < letters->Width(); ++x)
      if (BitmapPixel(*underlined, x, y) != BitmapPixel(*letters, x, y)) {
        first = std::min(first, x);
        last = std::max(last, x);
      }
  ASSERT_GE(last, 0) << "no underline drawn, or the letters moved";
  const std::string where = "underline " + std::to_string(first) + ".." + std::to_string(last) + ", word " +
                            std::to_string(ink.Left) + ".." + std::to_string(ink.Right - 1);
  EXPECT_GE(last, ink.Right - 4) << where;
  EXPECT_LE(last, ink.Right) << where;
  EXPECT_GT(first, ink.Left + ink.Width() / 2) << where;
  EXPECT_GE(last - first + 1, 5) << where;
}

TEST_F(StdCtrlsTest, LabelAcceleratorFocusesItsControl) {
  auto* label = Add<TLabel>(8, 8, 60, 17);
  auto* edit = Add<TEdit>(80, 8, 100, 21);
  label->SetCaption("&Name");
  label->SetFocusControl(edit);
  TInputLock lock; // the focus is the desktop's
  Form->Show(); // only a showing control can take the focus
  EXPECT_EQ(label->Perform(CM_DIALOGCHAR, L'x', 0), 0);
  EXPECT_EQ(label->Perform(CM_DIALOGCHAR, L'N', 0), 1);
  EXPECT_EQ(GetFocus(), edit->Handle());
  delete edit;
  EXPECT_EQ(label->FocusControl(), nullptr);
  EXPECT_EQ(label->Perform(CM_DIALOGCHAR, L'n', 0), 0);
}

TEST_F(StdCtrlsTest, ButtonAcceleratorPressesIt) {
  auto* button = Add<TButton>(8, 8, 100, 25);
  button->SetCaption("Copy and C&lose");
  int clicks = 0;
  button->OnClick = [&](TObject*) { ++clicks; };
  Form->Show(); // only a showing button answers
  struct Case {
    wchar_t typed;
    int clicks;
  };
  for (const Case& c : {Case{L'x', 0}, Case{L'L', 1}, Case{L'l', 2}, Case{L'&', 2}, Case{L'C', 2}}) {
    button->Perform(CM_DIALOGCHAR, c.typed, 0);
    EXPECT_EQ(c.clicks, clicks) << static_cast<char>(c.typed);
  }
  button->SetEnabled(false);
  EXPECT_EQ(button->Perform(CM_DIALOGCHAR, L'l', 0), 0);
  button->SetEnabled(true);
  button->SetCaption("Save && close");
  EXPECT_EQ(button->Perform(CM_DIALOGCHAR, L'c', 0), 0) << "a doubled ampersand is no accelerator";
  EXPECT_EQ(2, clicks);
}

// A picture of a small form with these controls, for a person to look at.
TEST_F(StdCtrlsTest, WritesAPictureOfTheControls) {
  auto* panel = Add<TPanel>(8, 8, 304, 30);
  panel->SetCaption("Panel with a raised bevel");
  auto* label = Add<TLabel>(8, 48, 60, 17);
  label->SetCaption("&Reference:");
  auto* edit = Add<TEdit>(76, 44, 120, 21);
  edit->SetText("John 3:16");
  label->SetFocusControl(edit);
  auto* button = Add<TButton>(204, 42, 75, 25);
  button->SetCaption("Go");
  button->SetDefault(true);
  auto* check = Add<TCheckBox>(8, 74, 140, 17);
  check->SetCaption("Show footnotes");
  check->SetChecked(true);
  auto* radio = Add<TRadioButton>(160, 74, 140, 17);
  radio->SetCaption("Parallel columns");
  radio->SetChecked(true);
  auto* list = Add<TListBox>(8, 98, 140, 70);
  for (const char* s : {"Genesis", "Exodus", "Leviticus", "Numbers"}) list->Items()->Add(s);
  list->SetItemIndex(1);
  auto* combo = Add<TComboBox>(160, 98, 150, 21);
  combo->SetStyle(csDropDownList);
  for (const char* s : {"KJV", "ASV"}) combo->Items()->Add(s);
  combo->SetItemIndex(0);
  auto* memo = Add<TMemo>(160, 126, 150, 42);
  memo->SetText("In the beginning God created the heaven and the earth.");
  auto* bar = Add<TScrollBar>(8, 176, 302, 17);
  bar->SetParams(40, 0, 100);
  std::unique_ptr<TBitmap> image = PaintControlToBitmap(Form);
  SaveTestArtifact(*image, "StdControls");
  EXPECT_EQ(image->Width(), Form->ClientWidth());
  // What both pictures must show: text where there is text, the panel's
  // bevel and face, the list's selected item. Too few dark pixels means a
  // blank control.
  auto expectControlsShown = [&](TBitmap& picture) {
    TColor face = static_cast<TColor>(ColorToRGB(clBtnFace));
    EXPECT_EQ(BitmapPixel(picture, 8, 8), static_cast<TColor>(ColorToRGB(clBtnHighlight)));
    EXPECT_EQ(BitmapPixel(picture, 8 + 303, 8 + 29), static_cast<TColor>(ColorToRGB(clBtnShadow)));
    EXPECT_GT(PixelsOf(picture, Rect(10, 10, 310, 36), face), 300 * 26 / 2);
    int caption = DarkPixels(picture, Rect(60, 12, 260, 34));
    EXPECT_GT(caption, 60) << "panel caption";
    EXPECT_LT(caption, 200 * 22 / 4) << "panel caption on the panel's face";
    EXPECT_GT(DarkPixels(picture, Rect(8, 48, 68, 65)), 20) << "label caption";
    EXPECT_GT(DarkPixels(picture, Rect(78, 46, 194, 63)), 20) << "edit text";
    EXPECT_GT(DarkPixels(picture, Rect(206, 44, 277, 65)), 5) << "button caption";
    EXPECT_LT(DarkPixels(picture, Rect(206, 44, 277, 65)), 71 * 21 / 4) << "button face";
    EXPECT_GT(DarkPixels(picture, Rect(8, 98, 148, 168)), 80) << "list box items";
    EXPECT_GT(PixelsOf(picture, Rect(8, 98, 148, 168), static_cast<TColor>(ColorToRGB(clHighlight))), 100)
        << "list box selection";
    EXPECT_GT(DarkPixels(picture, Rect(160, 126, 310, 168)), 80) << "memo text";
  };
  {
    SCOPED_TRACE("painted into a bitmap");
    expectControlsShown(*image);
  }

  // Wine's own controls paint only part of themselves into a bitmap (no
  // scroll bar, no combo box text, borders outside the client area), so the
  // look on the screen is kept too: the form shown away from where other
  // tests put theirs, read back from its window.
  TInputLock lock; // the screen is shared with other test processes: read it alone
  Form->SetBounds(860, 600, Form->Width(), Form->Height());
  Form->Show();
  SetWindowPos(Form->Handle(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  PumpMessages();
  // Every child painted now, not when its turn in the queue comes.
  RedrawWindow(Form->Handle(), nullptr, nullptr,
               RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW | RDW_ERASENOW);
  GdiFlush();
  TBitmap screen(Form->ClientWidth(), Form->ClientHeight());
  HDC dc = GetDC(Form->Handle());
  BitBlt(screen.Canvas()->Handle(), 0, 0, screen.Width(), screen.Height(), dc, 0, 0, SRCCOPY);
  ReleaseDC(Form->Handle(), dc);
  SetWindowPos(Form->Handle(), HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  SaveTestArtifact(screen, "StdControls-screen");
  {
    SCOPED_TRACE("read back from the screen");
    expectControlsShown(screen);
    // What the system controls print only on the screen.
    EXPECT_GT(DarkPixels(screen, Rect(8, 74, 148, 91)), 60) << "check box";
    EXPECT_GT(DarkPixels(screen, Rect(160, 74, 300, 91)), 60) << "radio button";
    EXPECT_GT(DarkPixels(screen, Rect(162, 100, 290, 117)), 10) << "combo box text";
  }
}

// ---- Properties on a live window --------------------------------------------------

TEST_F(StdCtrlsTest, PropertiesSetOnALiveWindowReachIt) {
  auto* edit = Add<TEdit>(8, 8, 120, 24);
  auto* panel = Add<TPanel>(8, 40, 120, 30);
  auto* list = Add<TListBox>(8, 80, 120, 60);
  auto* combo = Add<TComboBox>(140, 8, 120, 21);
  auto exStyle = [](TWinControl* c) { return static_cast<DWORD>(GetWindowLongPtrW(c->Handle(), GWL_EXSTYLE)); };
  edit->SetText("Abc");

  edit->SetReadOnly(true);
  EXPECT_TRUE(StyleOf(edit) & ES_READONLY);
  edit->SetMaxLength(5);
  EXPECT_EQ(SendMessageW(edit->Handle(), EM_GETLIMITTEXT, 0, 0), 5);
  edit->SetPasswordChar('#');
  EXPECT_EQ(SendMessageW(edit->Handle(), EM_GETPASSWORDCHAR, 0, 0), L'#');
  EXPECT_EQ(edit->Text(), "Abc");
  edit->SetCharCase(ecLowerCase);
  EXPECT_TRUE(StyleOf(edit) & ES_LOWERCASE);
  EXPECT_EQ(edit->Text(), "abc");
  EXPECT_TRUE(exStyle(edit) & WS_EX_CLIENTEDGE);
  edit->SetBorderStyle(bsNone);
  EXPECT_FALSE(exStyle(edit) & WS_EX_CLIENTEDGE);
  EXPECT_FALSE(StyleOf(edit) & WS_BORDER);

  panel->SetBorderStyle(bsSingle);
  EXPECT_TRUE(exStyle(panel) & WS_EX_CLIENTEDGE);
  panel->SetCtl3D(false);
  EXPECT_FALSE(exStyle(panel) & WS_EX_CLIENTEDGE);
  EXPECT_TRUE(StyleOf(panel) & WS_BORDER);

  list->SetMultiSelect(true);
  list->SetExtendedSelect(false);
  EXPECT_TRUE(StyleOf(list) & LBS_MULTIPLESEL);
  EXPECT_FALSE(StyleOf(list) & LBS_EXTENDEDSEL);
  list->SetItemHeight(30);
  EXPECT_EQ(list->ItemHeight(), 30);

  combo->SetDropDownCount(12);
  EXPECT_EQ(SendMessageW(combo->Handle(), CB_GETMINVISIBLE, 0, 0), 12);
  combo->SetSorted(true);
  for (const char* s : {"b", "C", "a"}) combo->Items()->Add(s);
  wchar_t text[8] = {};
  SendMessageW(combo->Handle(), CB_GETLBTEXT, 2, reinterpret_cast<LPARAM>(text));
  EXPECT_STREQ(text, L"C");
}

// Every published property of the standard controls reads back what is
// written, as the translation of forms by component path relies on.
TEST_F(StdCtrlsTest, PublishedPropertiesRoundTrip) {
  std::vector<TWinControl*> controls = {Add<TPanel>(0, 0, 50, 20),   Add<TEdit>(0, 0, 50, 20),
                                        Add<TMemo>(0, 0, 50, 50),    Add<TButton>(0, 0, 50, 20),
                                        Add<TCheckBox>(0, 0, 50, 20), Add<TRadioButton>(0, 0, 50, 20),
                                        Add<TListBox>(0, 0, 50, 50), Add<TComboBox>(0, 0, 50, 20),
                                        Add<TScrollBar>(0, 0, 50, 20)};
  auto* label = Add<TLabel>(0, 0, 50, 20);
  std::vector<TPersistent*> objects(controls.begin(), controls.end());
  objects.push_back(label);
  // Texts first: a combo box of the drop-down-list style (an enumeration's
  // last value) shows only its items' texts.
  for (TTypeKind pass : {tkString, tkInteger, tkEnumeration}) {
    for (TPersistent* object : objects) {
      for (const TPropInfo* prop : GetPropList(object->ClassType())) {
        if (!prop->Writable() || prop->Name == "Name" || prop->Kind != pass) continue;
        SCOPED_TRACE(std::string(object->ClassName()) + "." + prop->Name);
        if (pass == tkString) {
          SetStrProp(*object, *prop, "Psalm 23");
          EXPECT_EQ(GetStrProp(*object, *prop), "Psalm 23");
        } else {
          int64_t value = pass == tkEnumeration ? static_cast<int64_t>(prop->EnumType->Names.size()) - 1
                                                : GetOrdProp(*object, *prop);
          SetOrdProp(*object, *prop, value);
          EXPECT_EQ(GetOrdProp(*object, *prop), value);
        }
      }
    }
  }
}

// ---- Dialog keys through the key pipeline ----------------------------------------------

// Enter presses the default button and Esc the cancel button, unless the
// focused control takes the key itself: a memo that wants returns types a
// line break instead. Nothing is clicked twice.
TEST_F(StdCtrlsTest, EnterAndEscReachTheDefaultAndCancelButtonsOnce) {
  auto* ok = Add<TButton>(8, 150, 75, 25);
  auto* cancel = Add<TButton>(90, 150, 75, 25);
  ok->SetDefault(true);
  ok->SetModalResult(mrOk);
  cancel->SetCancel(true);
  cancel->SetModalResult(mrCancel);
  auto* edit = Add<TEdit>(8, 8, 120, 24);
  auto* memo = Add<TMemo>(8, 40, 120, 40);
  auto* plainMemo = Add<TMemo>(8, 90, 120, 40);
  plainMemo->SetWantReturns(false);
  std::vector<std::string> clicked;
  ok->OnClick = [&](TObject*) { clicked.push_back("ok"); };
  cancel->OnClick = [&](TObject*) { clicked.push_back("cancel"); };
  TInputLock lock; // the focus is the desktop's
  Form->Show();

  struct TCase {
    const char* Name;
    TWinControl* Focus;
    WORD Key;
    const char* Clicked; // null: none
    TModalResult Result;
  } cases[] = {
      {"Enter in an edit", edit, VK_RETURN, "ok", mrOk},
      {"Esc in an edit", edit, VK_ESCAPE, "cancel", mrCancel},
      {"Enter in a memo", memo, VK_RETURN, nullptr, mrNone},
      {"Enter in a memo without returns", plainMemo, VK_RETURN, "ok", mrOk},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    clicked.clear();
    Form->SetModalResult(mrNone);
    c.Focus->SetFocus();
    ASSERT_TRUE(PumpUntil([&] { return GetFocus() == c.Focus->Handle(); }));
    PostKey(c.Focus, c.Key);
    PumpMessages();
    EXPECT_EQ(clicked, c.Clicked ? std::vector<std::string>{c.Clicked} : std::vector<std::string>{});
    EXPECT_EQ(Form->ModalResult(), c.Result);
  }
  EXPECT_EQ(memo->Lines()->Count(), 1); // the line break typed in the memo
  EXPECT_EQ(plainMemo->Text(), "");
}

// A label whose caption gets shorter, or that moves, leaves nothing of its
// old text on the screen where it no longer stands: the form's colour is
// there again, as a user sees it.
TEST_F(StdCtrlsTest, ALabelThatShrinksOrMovesLeavesNothingOfItsOldTextOnTheScreen) {
  struct Case {
    const char* name;
    std::function<void(TLabel*)> change;
  };
  const std::vector<Case> cases = {
      {"caption emptied", [](TLabel* l) { l->SetCaption(""); }},
      {"caption shortened", [](TLabel* l) { l->SetCaption("(1"); }},
      {"moved down", [](TLabel* l) { l->SetTop(l->Top() + 60); }},
  };
  Form->SetColor(clBtnFace);
  Form->Show();
  SetWindowPos(Form->Handle(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  const TColor face = ColorToRGB(clBtnFace);
  for (const Case& c : cases) {
    auto* label = new TLabel(Form);
    label->SetParent(Form);
    label->SetLeft(20);
    label->SetTop(20);
    label->SetCaption("(1234 verses)");
    PumpUntil([] { return false; }, 300);
    const TRect before = label->BoundsRect();
    std::unique_ptr<TBitmap> shown = ScreenCopyOf(Form);
    ASSERT_FALSE(ColorBox(*shown, before, clBlack).IsEmpty()) << c.name << ": the text is not on the screen";
    c.change(label);
    PumpUntil([] { return false; }, 300);
    const TRect now = label->BoundsRect();
    shown = ScreenCopyOf(Form);
    int stale = 0;
    for (int y = before.Top; y < before.Bottom; ++y)
      for (int x = before.Left; x < before.Right; ++x)
        if (!(x >= now.Left && x < now.Right && y >= now.Top && y < now.Bottom) && BitmapPixel(*shown, x, y) != face)
          ++stale;
    EXPECT_EQ(stale, 0) << c.name << ": pixels of the old text left where the label no longer is";
    if (stale) SaveTestArtifact(*shown, std::string("LabelLeftBehind-") + c.name);
    delete label;
    PumpUntil([] { return false; }, 100);
  }
  SetWindowPos(Form->Handle(), HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  Form->Hide();
}
