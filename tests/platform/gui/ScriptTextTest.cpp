// Text of any script in the system's list views, tree views, list boxes and
// combo boxes: what the program hands them comes back from the windows
// character for character, survives a new window and the list's own moves,
// and is drawn without a box where the program picks the font.
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/gui/CheckLst.h"
#include "platform/gui/ListView.h"
#include "platform/gui/StdCtrls.h"
#include "platform/gui/TreeView.h"
#include "platform/rtl/Unicode.h"
#include "tests/GuiTesting.h"
#include "tests/MissingGlyphBoxes.h"
#include "tests/ScriptSamples.h"

namespace {

using scriptsamples::Genesis1v1;
using scriptsamples::John1v1;

// The escapes keep the accented letters independent of the encoding the source file is saved in.
const std::wstring Cafe = L"caf\u00E9 cr\u00E8me";
// The order matters: the tests add these in turn and then look for Samples[i] at row i.
const std::vector<std::wstring> Samples = {Genesis1v1, John1v1, Cafe};

class ScriptText : public TGuiTest {};

// The text of a list box's or combo box's entry as its window holds it.
std::wstring EntryText(HWND wnd, UINT lengthMessage, UINT textMessage, int index) {
  // Both length messages count characters without the terminator and answer a negative number for
  // an index that has no entry.
  const LRESULT length = SendMessageW(wnd, lengthMessage, static_cast<WPARAM>(index), 0);
  if (length < 0) return L"<no entry>";
  // One character more than the length, since the text message also writes a terminating null.
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  const LRESULT got = SendMessageW(wnd, textMessage, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
  // The count the text message returns decides the final size, which drops the terminator; an
  // error there gives an empty string.
  text.resize(got < 0 ? 0 : static_cast<size_t>(got));
  return text;
}

// Asks the window itself rather than the item object. The message returns the number of characters
// copied, so that count trims the buffer; a caption over 1023 characters would come back cut.
std::wstring ListViewText(TCustomListView* list, int row) {
  std::wstring text(1024, L'\0');
  LVITEMW item{};
  item.iSubItem = 0;
  item.pszText = text.data();
  item.cchTextMax = static_cast<int>(text.size());
  const LRESULT n = SendMessageW(list->Handle(), LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
  text.resize(static_cast<size_t>(n));
  return text;
}

std::wstring TreeViewText(TCustomTreeView* tree, TTreeNode* node) {
  std::wstring text(1024, L'\0');
  TVITEMW item{};
  // TVIF_HANDLE says that hItem names the node; TVIF_TEXT asks for its text to be copied into
  // pszText.
  item.mask = TVIF_TEXT | TVIF_HANDLE;
  item.hItem = node->ItemId();
  item.pszText = text.data();
  item.cchTextMax = static_cast<int>(text.size());
  if (!SendMessageW(tree->Handle(), TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item))) return L"<no item>";
  // Unlike the list view's message, this one reports only success or failure, so the length is
  // found from the terminator.
  text.resize(wcslen(text.c_str()));
  return text;
}

// Boxes of the control's face in a picture of it.
int BoxesIn(TBitmap& picture, const std::string& face, int height) {
  // The face and height must be the ones SetFace gave the control, because the box searched for is
  // made from them.
  return glyphboxes::BoxesIn(picture, TRect{0, 0, picture.Width(), picture.Height()}, glyphboxes::BoxOf(face, height));
}

// Control and column sizes are multiples of this too: a column of 40 * 16 = 640 pixels in a
// control 672 wide and 128 high.
constexpr int Height = 16;

void SetFace(TControl* control) {
  control->Font()->SetName("Tahoma");
  // By the Windows convention a negative height is the height of the characters, while a positive
  // one would include the cell's internal leading.
  control->Font()->SetHeight(-Height);
}

} // namespace

TEST_F(ScriptText, ListAndComboBoxEntriesComeBackWholeThroughNewWindowsAndMoves) {
  auto* list = new TListBox(Form);
  list->SetParent(Form);
  auto* combo = new TComboBox(Form);
  combo->SetParent(Form);
  // The two controls differ only in their message numbers, so one loop body can check both through
  // this table.
  const struct {
    TListControlItems* Items;
    TWinControl* Control;
    UINT Length, Text;
  } lists[] = {{list->ItemsW(), list, LB_GETTEXTLEN, LB_GETTEXT},
               {combo->ItemsW(), combo, CB_GETLBTEXTLEN, CB_GETLBTEXT}};
  // Only its address is used, as a mark to recognise when the entry's object is read back.
  int tag = 0;
  for (const auto& l : lists) {
    SCOPED_TRACE(l.Control->ClassName());
    for (const std::wstring& sample : Samples) l.Items->AddObjectW(sample, &tag);
    l.Items->Add("8-bit"); // a caller in the code page, as ever
    // Handle() is asked for again on each call, so after RecreateWnd this reads the new window and
    // not the old one.
    auto windowTexts = [&] {
      std::vector<std::wstring> texts;
      for (int i = 0; i < l.Items->Count(); ++i) texts.push_back(EntryText(l.Control->Handle(), l.Length, l.Text, i));
      return texts;
    };
    const std::vector<std::wstring> given = {Genesis1v1, John1v1, Cafe, L"8-bit"};
    EXPECT_EQ(windowTexts(), given);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(l.Items->GetW(i), given[static_cast<size_t>(i)]) << i;
    // The expected value goes through WideToAnsi as well, so the check holds whatever the system
    // code page is.
    EXPECT_EQ(l.Items->Strings(2), WideToAnsi(Cafe)) << "the 8-bit text in the system code page";
    EXPECT_EQ(l.Items->Objects(0), &tag);

    // A new window, a move, an exchange and a replacement keep every character.
    l.Control->RecreateWnd();
    EXPECT_EQ(windowTexts(), given);
    // From Genesis, John, Cafe, 8-bit the move gives John, Cafe, 8-bit, Genesis; the exchange
    // gives Cafe, John, 8-bit, Genesis; then PutW overwrites John at index 1.
    l.Items->Move(0, 3);
    l.Items->Exchange(0, 1);
    l.Items->PutW(1, Genesis1v1 + L" " + John1v1);
    const std::vector<std::wstring> moved = {Cafe, Genesis1v1 + L" " + John1v1, L"8-bit", Genesis1v1};
    EXPECT_EQ(windowTexts(), moved);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(l.Items->GetW(i), moved[static_cast<size_t>(i)]) << i;

    // Another list takes them as they are.
    TListBox copy(nullptr);
    copy.SetParent(Form);
    copy.SetItems(l.Items);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(copy.ItemsW()->GetW(i), moved[static_cast<size_t>(i)]) << i;
    // The copy lives on the stack and has no owner, so it is taken off the form before the end of
    // this pass destroys it.
    copy.SetParent(nullptr);
  }
  // The edit field of a combo box shows the chosen entry whole.
  combo->SetItemIndex(3);
  // Entry 3 is Genesis1v1 because the moves in the loop left it last.
  EXPECT_EQ(combo->TextW(), Genesis1v1);
}

TEST_F(ScriptText, ASortedListKeepsEachTextWithItsItem) {
  auto* list = new TListBox(Form);
  list->SetParent(Form);
  // Never read or set: the three addresses only tell the entries apart.
  int objects[3];
  list->ItemsW()->AddObjectW(L"b " + Genesis1v1, &objects[0]);
  list->ItemsW()->AddObjectW(L"c " + John1v1, &objects[1]);
  list->ItemsW()->AddObjectW(L"a " + Cafe, &objects[2]);
  // Sorting is switched on after the entries exist, so b, c, a must be rearranged to a, b, c, with
  // each object following its text.
  list->SetSorted(true);
  const std::vector<std::wstring> sorted = {L"a " + Cafe, L"b " + Genesis1v1, L"c " + John1v1};
  const std::vector<void*> sortedObjects = {&objects[2], &objects[0], &objects[1]};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(list->ItemsW()->GetW(i), sorted[static_cast<size_t>(i)]) << i;
    EXPECT_EQ(EntryText(list->Handle(), LB_GETTEXTLEN, LB_GETTEXT, i), sorted[static_cast<size_t>(i)]) << i;
    EXPECT_EQ(list->Items()->Objects(i), sortedObjects[static_cast<size_t>(i)]) << i;
  }
  // An entry added to a list already sorted goes to its place: "b0" falls after "b " and before "c
  // ", which is index 2.
  list->ItemsW()->AddObjectW(L"b0 " + John1v1, nullptr);
  EXPECT_EQ(list->ItemsW()->GetW(2), L"b0 " + John1v1);
  EXPECT_EQ(EntryText(list->Handle(), LB_GETTEXTLEN, LB_GETTEXT, 2), L"b0 " + John1v1);
}

TEST_F(ScriptText, ListViewAndTreeViewItemsComeBackWholeAndTheirEditsKeepIt) {
  auto* list = new TListView(Form);
  list->SetParent(Form);
  list->SetViewStyle(vsReport);
  list->Columns()->Add()->SetWidth(300);
  auto* tree = new TTreeView(Form);
  tree->SetParent(Form);
  for (const std::wstring& sample : Samples) {
    list->Items()->Add()->SetCaptionW(sample);
    // Add takes 8-bit text, so the node starts empty and gets its wide text separately.
    tree->Items()->Add(nullptr, "")->SetTextW(sample);
  }
  for (int i = 0; i < 3; ++i) {
    const std::wstring& sample = Samples[static_cast<size_t>(i)];
    EXPECT_EQ(ListViewText(list, i), sample) << i;
    EXPECT_EQ(list->Items()->Item(i)->Caption(), WideToAnsi(sample)) << i;
    EXPECT_EQ(TreeViewText(tree, tree->Items()->Item(i)), sample) << i;
  }
  // Text typed in place keeps its script when the handler lets it be.
  list->SetBounds(0, 0, 320, 200);
  // Replaces the whole caption through the in-place edit window and waits for the edit to end. A
  // failed ASSERT leaves only this lambda, and the test goes on.
  auto type = [&](TListItem* item, const std::wstring& text) {
    ASSERT_TRUE(item->EditCaption());
    HWND edit = reinterpret_cast<HWND>(SendMessageW(list->Handle(), LVM_GETEDITCONTROL, 0, 0));
    ASSERT_NE(edit, nullptr);
    SetWindowTextW(edit, text.c_str());
    // Posted rather than sent, so that Enter arrives through the message loop that PumpUntil runs.
    PostMessageW(edit, WM_KEYDOWN, VK_RETURN, 1);
    ASSERT_TRUE(PumpUntil([&] { return !list->IsEditing(); }));
  };
  type(list->Items()->Item(2), John1v1);
  EXPECT_EQ(ListViewText(list, 2), John1v1);
  EXPECT_EQ(list->Items()->Item(2)->CaptionW(), John1v1);
  // The handler's string is 8-bit. The first edit ran without a handler and kept its Greek; here
  // the handler's own text must win over what was typed.
  list->OnEdited = [](TObject*, TListItem*, std::string& s) { s = "renamed"; };
  type(list->Items()->Item(2), Genesis1v1);
  EXPECT_EQ(ListViewText(list, 2), L"renamed");
}

TEST_F(ScriptText, CustomDrawnAndOwnerDrawnItemsShowHebrewAndGreekWithoutBoxes) {
  auto* list = new TListView(Form);
  list->SetViewStyle(vsReport);
  list->Columns()->Add()->SetWidth(40 * Height);
  auto* tree = new TTreeView(Form);
  auto* box = new TListBox(Form);
  box->SetStyle(lbOwnerDrawFixed);
  auto* checks = new TCheckListBox(Form);
  int drawn = 0;
  // The handlers only count and leave the bool as it came, so the items' text is still drawn for
  // them.
  list->OnCustomDrawItem = [&](TCustomListView*, TListItem*, TCustomDrawState, bool&) { ++drawn; };
  tree->OnCustomDrawItem = [&](TCustomTreeView*, TTreeNode*, TCustomDrawState, bool&) { ++drawn; };
  const std::vector<TWinControl*> controls = {list, tree, box, checks};
  for (TWinControl* c : controls) {
    SetFace(c);
    c->SetBounds(0, 0, 42 * Height, 8 * Height);
    c->SetParent(Form);
  }
  for (const std::wstring& sample : {Genesis1v1, John1v1}) {
    list->Items()->Add()->SetCaptionW(sample);
    tree->Items()->Add(nullptr, "")->SetTextW(sample);
    box->ItemsW()->AddObjectW(sample);
    checks->ItemsW()->AddObjectW(sample);
  }
  // Parallel to controls: names[i] labels the picture of controls[i], so both lists must keep the
  // same order.
  const char* names[] = {"list-view-hebrew-greek", "tree-view-hebrew-greek", "list-box-hebrew-greek",
                         "check-list-hebrew-greek"};
  for (size_t i = 0; i < controls.size(); ++i) {
    std::unique_ptr<TBitmap> picture = PaintControlToBitmap(controls[i]);
    // Saved before the check, so a failure leaves a picture to look at.
    SaveTestArtifact(*picture, names[i]);
    EXPECT_EQ(BoxesIn(*picture, "Tahoma", Height), 0) << names[i];
  }
  // Both views share the counter, so a count above zero shows that at least one of them called its
  // handler.
  EXPECT_GT(drawn, 0) << "the views drew their items through the program";
}
