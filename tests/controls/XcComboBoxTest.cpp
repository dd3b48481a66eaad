// The extended combo box: keys and clicks refused while read-only, the grey
// placeholder, the exact search, long entries read back whole, the pixel
// limit against a measurement made here, and the provider's rows: switching
// modes, the rows' texts against the item tree, the row search, a picked row
// and the rows as painted.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include <string>
#include <vector>

#include "controls/XcComboBox.h"
#include "controls/XcFontCombo.h"
#include "platform/gui/OwnerDraw.h"
#include "platform/rtl/Unicode.h"
#include "tests/GuiTesting.h"
#include "tests/controls/XcDataTesting.h"

namespace {

class XcComboBoxTest : public TGuiTest {
protected:
  TXcComboBox* NewCombo(TComboBoxStyle style, std::vector<std::string> items = {"alpha", "beta", "cherry", "delta"}) {
    auto* c = new TXcComboBox(Form);
    c->SetParent(Form);
    c->SetBounds(10, 10, 200, 24);
    c->SetStyle(style);
    for (const auto& s : items) c->Items()->Add(s);
    c->HandleNeeded();
    return c;
  }
  static int WindowCount(TXcCustomComboBox* c) { return int(SendMessageW(c->Handle(), CB_GETCOUNT, 0, 0)); }
  static std::vector<std::string> WindowEntries(TXcCustomComboBox* c) {
    std::vector<std::string> out;
    for (int i = 0; i < WindowCount(c); ++i) out.push_back(XcComboEntryText(c->Handle(), i));
    return out;
  }
  static std::vector<std::string> Entries(TXcCustomComboBox* c) {
    std::vector<std::string> out;
    for (int i = 0; i < c->EntryCount(); ++i) out.push_back(c->EntryText(i));
    return out;
  }
};

TEST_F(XcComboBoxTest, ReadOnlyRefusesKeysAndTyping) {
  struct TCase {
    const char* Name;
    UINT Msg;
    WPARAM Key;
    int Start;
  } cases[] = {
      {"down", WM_KEYDOWN, VK_DOWN, 0}, {"up", WM_KEYDOWN, VK_UP, 2},      {"right", WM_KEYDOWN, VK_RIGHT, 0},
      {"left", WM_KEYDOWN, VK_LEFT, 2}, {"typed c", WM_CHAR, 'c', 0},      {"typed d", WM_CHAR, 'd', 1},
  };
  // Each typed key starts a search of its own.
  DWORD now = 0;
  SetXcComboTicksOverride([&] { return now += 1000; });
  TXcComboBox* c = NewCombo(csDropDownList);
  for (bool readOnly : {false, true}) {
    c->SetReadOnly(readOnly);
    for (const auto& k : cases) {
      c->SetItemIndex(k.Start);
      SendMessageW(c->Handle(), k.Msg, k.Key, 0);
      if (readOnly)
        EXPECT_EQ(k.Start, c->ItemIndex()) << k.Name << " changed a read-only box";
      else
        EXPECT_NE(k.Start, c->ItemIndex()) << k.Name << " did nothing in an editable box";
    }
  }
  SetXcComboTicksOverride(nullptr);
  // The keys that would drop the list down are taken by the box first.
  struct TPipelineCase {
    UINT Msg;
    WPARAM Key;
    bool Taken;
  } pipeline[] = {{CN_KEYDOWN, VK_F4, true},     {CN_KEYDOWN, VK_DOWN, false}, {CN_SYSKEYDOWN, VK_DOWN, true},
                  {CN_SYSKEYDOWN, VK_UP, true},  {CN_SYSKEYDOWN, VK_F4, false}};
  for (const auto& p : pipeline)
    EXPECT_EQ(p.Taken, c->Perform(p.Msg, p.Key, 0) == 1) << std::hex << p.Msg << " " << p.Key;
  for (auto [msg, key] : {std::pair<UINT, WPARAM>{WM_KEYDOWN, VK_F4}, {WM_SYSKEYDOWN, VK_DOWN}}) {
    SendMessageW(c->Handle(), msg, key, 0);
    EXPECT_FALSE(c->DroppedDown()) << std::hex << msg;
  }
  // A selection change told by the list part is swallowed too.
  int changes = 0;
  c->OnChange = [&](TObject*) { ++changes; };
  c->OnSelect = [&](TObject*) { ++changes; };
  c->Perform(WM_COMMAND, MAKEWPARAM(0, CBN_SELCHANGE), 0);
  EXPECT_EQ(0, changes);
  // Clicks focus the box but never drop the list down.
  SendMessageW(c->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  SendMessageW(c->Handle(), WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
  EXPECT_FALSE(c->DroppedDown());

  // With an edit part the edit itself is made read-only, and back.
  TXcComboBox* e = NewCombo(csDropDown);
  COMBOBOXINFO info{};
  info.cbSize = sizeof(info);
  ASSERT_TRUE(GetComboBoxInfo(e->Handle(), &info));
  EXPECT_FALSE(GetWindowLongW(info.hwndItem, GWL_STYLE) & ES_READONLY);
  e->SetReadOnly(true);
  EXPECT_TRUE(GetWindowLongW(info.hwndItem, GWL_STYLE) & ES_READONLY);
  e->RecreateWnd();
  ASSERT_TRUE(GetComboBoxInfo(e->Handle(), &info));
  EXPECT_TRUE(GetWindowLongW(info.hwndItem, GWL_STYLE) & ES_READONLY) << "lost by re-creation";
  e->SetReadOnly(false);
  EXPECT_FALSE(GetWindowLongW(info.hwndItem, GWL_STYLE) & ES_READONLY);
}

TEST_F(XcComboBoxTest, PlaceholderWhileEmptyAndUnfocused) {
  TXcComboBox* c = NewCombo(csDropDown);
  c->Font()->SetColor(clNavy);
  EXPECT_EQ(clGrayText, c->EmptyFontColor());
  c->SetEmptyValue("Type a word");
  auto windowText = [&] { return WideToAnsi(c->TextW()); };
  EXPECT_EQ("Type a word", windowText());
  EXPECT_EQ("", c->Text());
  EXPECT_TRUE(c->EmptyValueShown());
  EXPECT_EQ(clGrayText, c->Font()->Color());

  c->Perform(CM_ENTER, 0, 0);
  EXPECT_EQ("", windowText());
  EXPECT_FALSE(c->EmptyValueShown());
  EXPECT_EQ(clNavy, c->Font()->Color());

  // Leaving with a text keeps it; leaving empty shows the placeholder again.
  c->SetText("grace");
  c->Perform(CM_EXIT, 0, 0);
  EXPECT_EQ("grace", c->Text());
  EXPECT_FALSE(c->EmptyValueShown());
  c->Perform(CM_ENTER, 0, 0);
  c->SetText("");
  c->Perform(CM_EXIT, 0, 0);
  EXPECT_TRUE(c->EmptyValueShown());
  EXPECT_EQ("", c->Text());
  // A text written by code replaces the placeholder in the box's own colour.
  c->SetText("faith");
  EXPECT_EQ("faith", windowText());
  EXPECT_FALSE(c->EmptyValueShown());
  EXPECT_EQ(clNavy, c->Font()->Color());
  // No placeholder: nothing is shown.
  TXcComboBox* plain = NewCombo(csDropDown);
  plain->Perform(CM_EXIT, 0, 0);
  EXPECT_EQ("", WideToAnsi(plain->TextW()));
  EXPECT_FALSE(plain->EmptyValueShown());
}

TEST_F(XcComboBoxTest, EntriesMeasuredWhenTheStyleSays) {
  auto heightOf = [](TXcCustomComboBox* c, int index) {
    return int(SendMessageW(c->Handle(), CB_GETITEMHEIGHT, WPARAM(index), 0));
  };
  auto wanted = [](int index) { return index < 0 ? 19 : 12 + 3 * index; };
  // After creation: every entry and the edit part at once.
  TXcComboBox* after = NewCombo(csOwnerDrawVariable);
  after->OnMeasureItem = [&](TObject*, int index, int& height) { height = wanted(index); };
  after->SetMeasureStyle(cmsAfterCreate);
  after->Perform(WM_INITDIALOG, 0, 0);
  // (The edit part's height as read back includes the system's own border.)
  for (int i = 0; i < after->Items()->Count(); ++i) EXPECT_EQ(wanted(i), heightOf(after, i)) << "entry " << i;

  // Before drawing: an entry gets its height when it is painted.
  TXcComboBox* before = NewCombo(csOwnerDrawVariable);
  std::vector<int> drawn;
  before->OnMeasureItem = [&](TObject*, int index, int& height) { height = wanted(index); };
  before->OnDrawItem = [&](TObject*, int index, const TRect&, TOwnerDrawState) { drawn.push_back(index); };
  before->SetMeasureStyle(cmsBeforeDraw);
  const int untouched = heightOf(before, 3);
  ASSERT_NE(wanted(3), untouched);
  TBitmap b(100, 30);
  DRAWITEMSTRUCT d{};
  d.CtlType = ODT_COMBOBOX;
  d.itemID = 2;
  d.hwndItem = before->Handle();
  d.hDC = b.Canvas()->Handle();
  d.rcItem = {0, 0, 100, 30};
  before->Perform(CN_DRAWITEM, 0, reinterpret_cast<LPARAM>(&d));
  EXPECT_EQ(wanted(2), heightOf(before, 2));
  EXPECT_EQ(untouched, heightOf(before, 3)) << "not painted, not measured";
  EXPECT_EQ(std::vector<int>{2}, drawn);
  // The standard style measures through the base's own measuring, as the
  // re-created window fills.
  before->SetMeasureStyle(cmsStandard);
  EXPECT_EQ(wanted(3), heightOf(before, 3));
}

TEST_F(XcComboBoxTest, FindExactItem) {
  TXcComboBox* c = NewCombo(csDropDown, {"Genesis", "Exodus", "genesis", "Exodus", ""});
  struct TCase {
    const char* Text;
    bool CaseSensitive;
    int Want;
  } cases[] = {
      {"Exodus", true, 1}, // two equal entries: the lower index
      {"genesis", true, 2},  {"genesis", false, 0}, {"GENESIS", true, -1}, {"Leviticus", false, -1},
      {"Genesi", false, -1}, {"", true, 4},
  };
  for (const auto& k : cases) {
    int want = -1;
    for (int i = 0; i < c->Items()->Count() && want < 0; ++i) {
      const std::string& s = c->Items()->Strings(i);
      if (k.CaseSensitive ? s == k.Text : _stricmp(s.c_str(), k.Text) == 0) want = i;
    }
    ASSERT_EQ(k.Want, want) << "case table: " << k.Text;
    EXPECT_EQ(k.Want, c->FindExactItem(k.Text, k.CaseSensitive)) << k.Text << " " << k.CaseSensitive;
  }
}

TEST_F(XcComboBoxTest, LongEntriesAreReadBackWhole) {
  std::string longest;
  for (int i = 0; i < 9000; ++i) longest += char('a' + i % 26);
  std::string justOver(4096, 'x');
  TXcComboBox* c = NewCombo(csDropDown, {"short", longest, justOver, ""});
  // Guard bytes around the result would show a write past a fixed buffer as
  // a crash or a cut text; the whole entry must come back.
  EXPECT_EQ("short", XcComboEntryText(c->Handle(), 0));
  EXPECT_EQ(longest, XcComboEntryText(c->Handle(), 1));
  EXPECT_EQ(justOver, XcComboEntryText(c->Handle(), 2));
  EXPECT_EQ("", XcComboEntryText(c->Handle(), 3));
  for (int bad : {-1, 4, 100}) {
    try {
      XcComboEntryText(c->Handle(), bad);
      ADD_FAILURE() << "index " << bad << " read";
    } catch (const EListError& e) {
      EXPECT_EQ("List index out of bounds (" + std::to_string(bad) + ")", std::string(e.what()));
    }
  }
}

TEST_F(XcComboBoxTest, PixelLimitCutsTheText) {
  TXcComboBox* c = NewCombo(csDropDown);
  c->SetText("In the beginning was the Word");
  // The longest front part that fits, measured here in the box's font.
  auto fits = [&](const std::string& s, int limit) {
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, c->Font()->Handle());
    SIZE size{};
    GetTextExtentPoint32A(dc, s.c_str(), int(s.size()), &size);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return size.cx <= limit;
  };
  std::string want = c->Text();
  while (!want.empty() && !fits(want, 60)) want.pop_back();
  ASSERT_LT(want.size(), c->Text().size());
  c->MaxPixel()->SetLength(60);
  EXPECT_EQ(want, c->Text());
  DWORD start = 0, end = 0;
  SendMessageW(c->Handle(), CB_GETEDITSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  EXPECT_EQ(want.size(), end) << "caret at the end";
  // A drop-down list has no typed text to cut.
  TXcComboBox* list = NewCombo(csDropDownList);
  list->SetItemIndex(2);
  list->MaxPixel()->SetLength(5);
  EXPECT_EQ("cherry", list->Text());
}

TEST_F(XcComboBoxTest, TypingCompletesFromTheEntries) {
  TXcComboBox* c = NewCombo(csDropDown, {"Exodus", "Genesis", "Gen Z", "genealogy"});
  EXPECT_TRUE(c->AutoComplete());
  COMBOBOXINFO info{};
  info.cbSize = sizeof(info);
  ASSERT_TRUE(GetComboBoxInfo(c->Handle(), &info));
  HWND edit = info.hwndItem;
  auto type = [&](wchar_t ch) { SendMessageW(edit, WM_CHAR, ch, 0); };
  auto selection = [&] {
    DWORD start = 0, end = 0;
    SendMessageW(c->Handle(), CB_GETEDITSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    return std::pair<int, int>(int(start), int(end));
  };
  struct TStep {
    wchar_t Key;
    const char* Text;
    int SelStart, SelEnd;
  } steps[] = {
      {L'g', "genesis", 1, 7},   // the first entry that begins so, its rest selected
      {L'e', "genesis", 2, 7},   {L'n', "genesis", 3, 7},
      {L' ', "gen Z", 4, 5},     // typing over the selection completes again
      {VK_BACK, "gen ", 4, 4},   // deleting is not undone by a completion
      {VK_BACK, "gen", 3, 3},    {L'x', "genx", 4, 4}, // nothing begins so
  };
  for (const auto& s : steps) {
    type(s.Key);
    EXPECT_EQ(s.Text, WideToAnsi(c->TextW())) << "after " << char(s.Key);
    EXPECT_EQ(std::make_pair(s.SelStart, s.SelEnd), selection()) << "after " << char(s.Key);
  }
  c->SetText("");
  c->SetAutoComplete(false);
  type(L'e');
  EXPECT_EQ("e", WideToAnsi(c->TextW()));
}

TEST_F(XcComboBoxTest, TypingInAListSearchesTheKeysTogether) {
  DWORD now = 10000;
  SetXcComboTicksOverride([&] { return now; });
  TXcComboBox* c = NewCombo(csDropDownList, {"Exodus", "Ezra", "Ecclesiastes", "Esther", "Ezekiel"});
  int selects = 0;
  c->OnSelect = [&](TObject*) { ++selects; };
  struct TStep {
    DWORD Pause;
    wchar_t Key;
    int Want;
    int Selects;
  } steps[] = {
      {0, L'e', 0, 1},    {100, L'z', 1, 2}, {100, L'e', 4, 3}, // "eze" within the pause: Ezekiel
      {100, L'q', 4, 3},                                         // nothing begins "ezeq": kept
      {100, VK_BACK, 1, 4},                                      // "ez" again
      {600, L's', 1, 4},                                         // a new search: nothing begins "s"
      {600, L'E', 0, 5},  {100, L'S', 3, 6},                     // "es", any case
  };
  for (const auto& s : steps) {
    now += s.Pause;
    SendMessageW(c->Handle(), WM_CHAR, s.Key, 0);
    EXPECT_EQ(s.Want, c->ItemIndex()) << "after " << char(s.Key);
    EXPECT_EQ(s.Selects, selects) << "after " << char(s.Key);
  }
  // Without completion the system's own first-letter search answers.
  c->SetAutoComplete(false);
  c->SetItemIndex(0);
  now += 1000;
  SendMessageW(c->Handle(), WM_CHAR, L'e', 0);
  SendMessageW(c->Handle(), WM_CHAR, L'z', 0);
  EXPECT_NE(4, c->ItemIndex());
  SetXcComboTicksOverride(nullptr);
}

TEST_F(XcComboBoxTest, TheFontListFindsANameTypedWhenAsked) {
  auto* f = new TXcFontComboBox(Form);
  f->SetParent(Form);
  f->SetOptions(foTrueTypeOnly | foNoOEMFonts | foScalableOnly);
  f->SetSorted(true);
  f->HandleNeeded();
  f->Reset();
  EXPECT_FALSE(f->AutoComplete()) << "off unless asked";
  ASSERT_GT(f->Items()->Count(), 1);
  // A name whose first three letters another name before it does not share.
  const std::string name = f->Items()->Strings(f->Items()->Count() - 1);
  ASSERT_GE(name.size(), 3u);
  const std::string prefix = name.substr(0, 3);
  int want = -1;
  for (int i = 0; i < f->Items()->Count() && want < 0; ++i)
    if (_strnicmp(f->Items()->Strings(i).c_str(), prefix.c_str(), 3) == 0) want = i;
  DWORD now = 50000;
  SetXcComboTicksOverride([&] { return now += 10; });
  f->SetAutoComplete(true);
  f->SetItemIndex(0);
  for (char ch : prefix) SendMessageW(f->Handle(), WM_CHAR, WPARAM(ch), 0);
  EXPECT_EQ(want, f->ItemIndex()) << prefix;
  EXPECT_EQ(f->Items()->Strings(want), f->FontName());
  SetXcComboTicksOverride(nullptr);
}

// ---- Provider mode ---------------------------------------------------------------

// Frees the box before the providers of the test go.
struct TFreeFirst {
  TControl* Box;
  ~TFreeFirst() { delete Box; }
};

struct TTree {
  TTestProvider P;
  // Rows as the box must show them with every level open: depth first.
  std::vector<std::pair<std::string, int>> Flat;
  explicit TTree(const std::vector<std::pair<std::string, std::vector<std::string>>>& shape) {
    for (const auto& [top, children] : shape) {
      TXcBaseDataItem* item = P.Add(P.Root->AsItems(), top, top);
      Flat.push_back({top, 0});
      for (const auto& child : children) {
        P.Add(P.Sub(item), top + "." + child, child);
        Flat.push_back({child, 1});
      }
    }
  }
  std::vector<std::string> Captions() const {
    std::vector<std::string> out;
    for (const auto& f : Flat) out.push_back(f.first);
    return out;
  }
};

TEST_F(XcComboBoxTest, ProviderSwitchesModesAndKeepsTheStrings) {
  TTree books({{"Law", {"Genesis", "Exodus"}}, {"Gospels", {"Mark"}}});
  TTree letters({{"Romans", {}}, {"Hebrews", {}}});
  TXcComboBox* c = NewCombo(csDropDown, {"one", "two", "three"});
  TFreeFirst guard{c};
  EXPECT_FALSE(c->ProviderModeActive());

  c->Provider()->SetProvider(&books.P);
  EXPECT_TRUE(c->ProviderModeActive());
  EXPECT_EQ(books.Captions(), Entries(c));
  EXPECT_EQ(int(books.Flat.size()), WindowCount(c)) << "one window entry per row";
  // The strings wait in the internal list and read from there.
  EXPECT_EQ(3, c->Items()->Count());
  ASSERT_EQ(3, c->InternalList()->Count());
  EXPECT_EQ("two", c->InternalList()->Strings(1));
  const DWORD style = GetWindowLongW(c->Handle(), GWL_STYLE);
  EXPECT_TRUE(style & CBS_OWNERDRAWFIXED);
  EXPECT_FALSE(style & CBS_HASSTRINGS);

  // Another provider at once: still its rows, not the strings.
  c->Provider()->SetProvider(&letters.P);
  EXPECT_TRUE(c->ProviderModeActive());
  EXPECT_EQ(letters.Captions(), Entries(c));
  EXPECT_EQ(2, WindowCount(c));

  // A row added by the provider gets its window entry.
  letters.P.Add(letters.P.Root->AsItems(), "Jude", "Jude");
  EXPECT_EQ(3, WindowCount(c));
  EXPECT_EQ("Jude", c->EntryText(2));
  try {
    c->EntryText(3);
    ADD_FAILURE() << "row 3 read";
  } catch (const EListError& e) {
    EXPECT_EQ("List index out of bounds (3)", std::string(e.what()));
  }

  c->Provider()->SetProvider(nullptr);
  EXPECT_FALSE(c->ProviderModeActive());
  EXPECT_EQ((std::vector<std::string>{"one", "two", "three"}), WindowEntries(c));
  EXPECT_EQ(3, c->Items()->Count());
  EXPECT_EQ(0, c->InternalList()->Count());
  EXPECT_FALSE(GetWindowLongW(c->Handle(), GWL_STYLE) & CBS_OWNERDRAWFIXED);
  EXPECT_EQ(-1, c->FindRowText(-1, "one", true)) << "no rows in list mode";
}

// Changing the strings from outside drops the provider first; a stored
// form loading into the box fills the waiting strings instead.
TEST_F(XcComboBoxTest, TheStringsWaitWhileTheRowsShowAndComeBackWhenChanged) {
  TTree books({{"Law", {"Genesis", "Exodus"}}, {"Gospels", {"Mark"}}});
  TXcComboBox* c = NewCombo(csDropDown, {"one", "two", "three"});
  TFreeFirst guard{c};
  ASSERT_NE(nullptr, dynamic_cast<TXcComboBoxStrings*>(c->Items()));
  int tag = 7;
  c->Items()->PutObjectAt(1, &tag);
  using V = std::vector<std::string>;
  auto withProvider = [&] {
    c->Provider()->SetProvider(&books.P);
    ASSERT_TRUE(c->ProviderModeActive());
    ASSERT_EQ(books.Captions(), Entries(c));
  };
  const struct {
    const char* What;
    std::function<void()> Change;
    V Window; // the window's entries after the change, in list mode again
  } cases[] = {
      {"add", [&] { c->Items()->Add("four"); }, {"one", "two", "three", "four"}},
      {"insert", [&] { c->Items()->Insert(0, "zero"); }, {"zero", "one", "two", "three", "four"}},
      {"delete", [&] { c->Items()->Delete(0); }, {"one", "two", "three", "four"}},
      {"clear", [&] { c->Items()->Clear(); }, {}},
  };
  for (const auto& k : cases) {
    const V before = WindowEntries(c);
    withProvider();
    // Read in provider mode: the waiting strings, with their objects.
    V waiting;
    for (int i = 0; i < c->Items()->Count(); ++i) waiting.push_back(c->Items()->Strings(i));
    EXPECT_EQ(before, waiting) << k.What;
    const int two = c->Items()->IndexOf("two");
    ASSERT_EQ(std::find(before.begin(), before.end(), "two") - before.begin(), two) << k.What;
    EXPECT_EQ(&tag, c->Items()->Objects(two)) << k.What;
    c->SetText("kept");
    k.Change();
    EXPECT_FALSE(c->ProviderModeActive()) << k.What;
    EXPECT_FALSE(static_cast<bool>(c->Provider()->Provider())) << k.What;
    EXPECT_EQ(k.Window, WindowEntries(c)) << k.What;
    EXPECT_EQ(int(k.Window.size()), c->Items()->Count()) << k.What;
    EXPECT_EQ("kept", c->Text()) << k.What;
  }

  // A new window in provider mode keeps the waiting strings.
  c->Items()->Add("alpha");
  withProvider();
  c->RecreateWnd();
  EXPECT_EQ(books.Captions(), Entries(c));
  EXPECT_EQ(V{"alpha"}, V{c->Items()->Strings(0)});

  // Loading: the strings go to the waiting list and the rows stay.
  c->BeginLoading();
  c->Items()->Add("beta");
  c->Items()->Delete(0);
  EXPECT_TRUE(c->ProviderModeActive());
  c->EndLoading();
  EXPECT_EQ(V{"beta"}, V{c->InternalList()->Strings(0)});
  c->Provider()->SetProvider(nullptr);
  EXPECT_EQ(V{"beta"}, WindowEntries(c));
}

TEST_F(XcComboBoxTest, RowSearchWrapsAfterTheStart) {
  TTree tree({{"Matthew", {"Mark", "Micah"}}, {"Malachi", {}}, {"Luke", {}}});
  TTestProvider empty;
  TXcComboBox* c = NewCombo(csDropDown, {});
  TFreeFirst guard{c};
  c->Provider()->SetProvider(&tree.P);
  ASSERT_EQ(5, c->EntryCount());
  // The expected row, by a plain scan over the flattened tree.
  auto scan = [&](int start, const std::string& text, bool exact) {
    const int n = int(tree.Flat.size());
    const int from = (start < 0 || start >= n) ? n - 1 : start;
    for (int step = 1; step <= n; ++step) {
      const int row = (from + step) % n;
      std::string cap = tree.Flat[row].first, t = text;
      for (auto& ch : cap) ch = char(tolower(ch));
      for (auto& ch : t) ch = char(tolower(ch));
      if (exact ? cap == t : cap.compare(0, t.size(), t) == 0 && cap.size() >= t.size()) return row;
    }
    return -1;
  };
  struct TCase {
    int Start;
    const char* Text;
    bool Exact;
    int Want;
  } cases[] = {
      {-1, "ma", false, 0}, {0, "ma", false, 1}, {1, "ma", false, 3}, {3, "ma", false, 0}, // wraps
      {4, "m", false, 0},                                                                  // after the last row: row 0
      {-1, "mark", true, 1},  {1, "MARK", true, 1},  {-1, "mar", true, -1},  {-1, "luke", false, 4},
      {-1, "Johnny", false, -1}, {2, "", false, 3},
  };
  for (const auto& k : cases) {
    ASSERT_EQ(k.Want, scan(k.Start, k.Text, k.Exact)) << "case table: " << k.Start << " " << k.Text;
    EXPECT_EQ(k.Want, c->FindRowText(k.Start, k.Text, k.Exact)) << k.Start << " " << k.Text << " " << k.Exact;
  }
  // The window's own search messages are answered from the rows.
  std::wstring mi = L"mi";
  EXPECT_EQ(2, SendMessageW(c->Handle(), CB_FINDSTRING, WPARAM(-1), LPARAM(mi.c_str())));
  std::wstring mark = L"Mark";
  EXPECT_EQ(1, SendMessageW(c->Handle(), CB_FINDSTRINGEXACT, WPARAM(-1), LPARAM(mark.c_str())));
  std::wstring lu = L"lu";
  EXPECT_EQ(4, SendMessageW(c->Handle(), CB_SELECTSTRING, WPARAM(-1), LPARAM(lu.c_str())));
  EXPECT_EQ(4, c->ItemIndex());
  std::wstring none = L"zz";
  EXPECT_EQ(CB_ERR, SendMessageW(c->Handle(), CB_SELECTSTRING, WPARAM(-1), LPARAM(none.c_str())));
  EXPECT_EQ(4, c->ItemIndex()) << "no match leaves the selection";

  // A box without rows finds nothing.
  c->Provider()->SetProvider(&empty);
  EXPECT_EQ(-1, c->FindRowText(-1, "", false));
  EXPECT_EQ(0, c->EntryCount());
}

TEST_F(XcComboBoxTest, PickingARowWritesItsCaption) {
  TTree tree({{"Psalms", {"Psalm 23", "Psalm 91"}}});
  TXcComboBox* c = NewCombo(csDropDown, {});
  TFreeFirst guard{c};
  c->Provider()->SetProvider(&tree.P);
  std::vector<std::string> events;
  c->OnClick = [&](TObject*) { events.push_back("click " + c->Text()); };
  c->OnSelect = [&](TObject*) { events.push_back("select " + c->Text()); };
  SendMessageW(c->Handle(), CB_SETCURSEL, 2, 0);
  c->Perform(CN_COMMAND, MAKEWPARAM(0, CBN_SELCHANGE), 0);
  EXPECT_EQ((std::vector<std::string>{"click Psalm 91", "select Psalm 91"}), events);
  EXPECT_EQ("Psalm 91", c->Text());
  // Without OnSelect the change notification stands in.
  events.clear();
  c->OnSelect = nullptr;
  c->OnChange = [&](TObject*) { events.push_back("change " + c->Text()); };
  SendMessageW(c->Handle(), CB_SETCURSEL, 0, 0);
  c->Perform(CN_COMMAND, MAKEWPARAM(0, CBN_SELCHANGE), 0);
  EXPECT_EQ((std::vector<std::string>{"click Psalms", "change Psalms"}), events);
}

TEST_F(XcComboBoxTest, RowsPaintedIndentedByLevel) {
  TTree tree({{"Law", {"Genesis", "Exodus"}}, {"Prophets", {"Isaiah"}}});
  TXcComboBox* c = NewCombo(csDropDown, {});
  TFreeFirst guard{c};
  c->SetColor(clWhite);
  c->Provider()->SetProvider(&tree.P);
  auto rows = XcQuery<IXcDataConsumerRows>(c->Provider()->AsConsumer());
  ASSERT_TRUE(rows);
  const int indent = rows->LevelIndent();
  ASSERT_GT(indent, 0);
  const int w = 200, h = 18, n = int(tree.Flat.size());
  TBitmap sheet(w, h * n);
  for (int i = 0; i < n; ++i) {
    TBitmap b(w, h);
    DRAWITEMSTRUCT d{};
    d.CtlType = ODT_COMBOBOX;
    d.itemID = UINT(i);
    d.itemState = i == 2 ? ODS_SELECTED : 0;
    d.hwndItem = c->Handle();
    d.hDC = b.Canvas()->Handle();
    d.rcItem = {0, 0, w, h};
    c->Perform(CN_DRAWITEM, 0, reinterpret_cast<LPARAM>(&d));
    const TColor back = i == 2 ? TColor(ColorToRGB(clHighlight)) : TColor(clWhite);
    const TColor ink = i == 2 ? TColor(ColorToRGB(clHighlightText)) : TColor(ColorToRGB(clWindowText));
    EXPECT_EQ(back, BitmapPixel(b, w - 2, h / 2)) << "row " << i << " filled across";
    TRect text = ColorBox(b, TRect{0, 0, w, h}, ink);
    ASSERT_FALSE(text.IsEmpty()) << "row " << i << " has no text";
    const int level = tree.Flat[i].second;
    EXPECT_GE(text.Left, level * indent) << "row " << i;
    EXPECT_LT(text.Left, level * indent + 4) << "row " << i;
    BitBlt(sheet.Canvas()->Handle(), 0, i * h, w, h, b.Canvas()->Handle(), 0, 0, SRCCOPY);
  }
  SaveTestArtifact(sheet, "xc-combo-provider-rows");
}

} // namespace
