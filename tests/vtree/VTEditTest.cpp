// Editing a cell in place with real keyboard input: Greek and Hebrew come
// back to the owner exactly; Escape cancels once; losing the focus accepts;
// a narrow cell gets an editor of the minimum width.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gui/Bitmaps.h"
#include "tests/GuiTesting.h"
#include "vtree/VTStringTree.h"

namespace {

void SendKey(WORD vk) {
  INPUT in[2]{};
  in[0].type = in[1].type = INPUT_KEYBOARD;
  in[0].ki.wVk = in[1].ki.wVk = vk;
  in[1].ki.dwFlags = KEYEVENTF_KEYUP;
  SendInput(2, in, sizeof(INPUT));
}

// Typed as the keyboard types characters it has no key for.
void SendText(const std::wstring& text) {
  std::vector<INPUT> in;
  for (wchar_t c : text)
    for (DWORD up : {DWORD(0), DWORD(KEYEVENTF_KEYUP)}) {
      INPUT i{};
      i.type = INPUT_KEYBOARD;
      i.ki.wScan = c;
      i.ki.dwFlags = KEYEVENTF_UNICODE | up;
      in.push_back(i);
    }
  SendInput(UINT(in.size()), in.data(), sizeof(INPUT));
}

class VTEdit : public TGuiTest {
protected:
  void SetUp() override {
    TGuiTest::SetUp();
    Tree = new TVStringTree(Form);
    Tree->SetParent(Form);
    Tree->SetBounds(10, 10, 300, 200);
    Tree->SetNodeDataSize(sizeof(int));
    TVTHeader* h = Tree->Header();
    h->Columns()->AppendColumn()->SetWidth(160);
    TVTreeColumn* narrow = h->Columns()->AppendColumn();
    narrow->SetMinWidth(0);
    narrow->SetWidth(12);
    h->SetOptions(h->Options() | hoVisible);
    Tree->TreeOptions()->SetMiscOptions(Tree->TreeOptions()->MiscOptions() | toEditable);
    Tree->TreeOptions()->SetSelectionOptions(toExtendedFocus);
    Texts = {L"First", L"Second", L"Third"};
    Tree->OnGetText = [this](TBaseVTree*, PVNode n, TColumnIndex column, TVSTTextType, std::wstring& text) {
      text = column == 1 ? Second : Texts[n->IndexInParent];
    };
    Tree->OnNewText = [this](TBaseVTree*, PVNode n, TColumnIndex column, const std::wstring& text) {
      NewTexts.push_back(text);
      if (column == 0)
        Texts[n->IndexInParent] = text;
    };
    Tree->OnEdited = [this](TBaseVTree*, PVNode, TColumnIndex) { ++Edited; };
    Tree->OnEditCancelled = [this](TBaseVTree*, TColumnIndex) { ++Cancelled; };
    Tree->OnCreateEditor = [this](TBaseVTree*, PVNode, TColumnIndex, std::shared_ptr<IVTEditLink>& link) {
      auto l = TStringEditLink::Create();
      Link = l;
      link = l;
    };
    Other = new TEdit(Form);
    Other->SetParent(Form);
    Other->SetBounds(10, 240, 100, 22);
    Tree->SetRootNodeCount(3);
    Form->Show();
    SetForegroundWindow(Form->Handle());
    Tree->SetFocus();
    PumpMessages();
  }

  bool Editing() { return (Tree->TreeStates() & tsEditing) != 0; }

  void StartWithF2(int row, TColumnIndex column) {
    PVNode n = Tree->GetFirstNode();
    for (int i = 0; i < row; ++i)
      n = Tree->GetNextSiblingNode(n);
    Tree->SetFocus();
    Tree->FocusNode(n);
    Tree->FocusColumn(column);
    PumpMessages();
    SendKey(VK_F2);
    ASSERT_TRUE(PumpUntil([&] { return Editing() && Link.lock() && GetFocus() == Link.lock()->EditorControl()->Handle(); }));
  }

  TVStringTree* Tree = nullptr;
  TEdit* Other = nullptr;
  std::vector<std::wstring> Texts;
  std::wstring Second = L"x";
  std::vector<std::wstring> NewTexts;
  std::weak_ptr<TStringEditLink> Link;
  int Edited = 0, Cancelled = 0;
};

TEST_F(VTEdit, GreekAndHebrewTypedAreStoredExactly) {
  TInputLock lock;
  StartWithF2(1, 0);
  SendKey(VK_END);
  const std::wstring typed = L" Ωμέγα שָׁלוֹם";
  SendText(typed);
  ASSERT_TRUE(PumpUntil([&] { return Link.lock() && Link.lock()->EditorControl()->TextW() == L"Second" + typed; }));
  PumpMessages(); // the editor fits itself to the text
  {
    // The edited cell as the user sees it.
    std::unique_ptr<TBitmap> picture = PaintControlToBitmap(Tree);
    HDC dc = picture->Canvas()->Handle();
    TVTEdit* edit = Link.lock()->EditorControl();
    TBitmap editPicture(edit->Width(), edit->Height());
    editPicture.SetPixelFormat(pf32bit);
    SendMessageW(edit->Handle(), WM_PRINT, WPARAM(editPicture.Canvas()->Handle()),
                 PRF_CLIENT | PRF_NONCLIENT | PRF_ERASEBKGND);
    BitBlt(dc, edit->Left(), edit->Top(), edit->Width(), edit->Height(), editPicture.Canvas()->Handle(), 0, 0,
           SRCCOPY);
    SaveTestArtifact(*picture, "vtree-edited-cell");
  }
  SendKey(VK_RETURN);
  ASSERT_TRUE(PumpUntil([&] { return Edited == 1; }));
  ASSERT_EQ(NewTexts.size(), 1u);
  EXPECT_EQ(NewTexts[0], L"Second" + typed);
  EXPECT_EQ(Texts[1], L"Second" + typed);
  EXPECT_FALSE(Editing());
  EXPECT_EQ(Cancelled, 0);
  EXPECT_EQ(GetFocus(), Tree->Handle());
}

TEST_F(VTEdit, EscapeCancelsOnceAndFocusLossAccepts) {
  TInputLock lock;
  StartWithF2(0, 0);
  SendText(L"changed");
  SendKey(VK_ESCAPE);
  ASSERT_TRUE(PumpUntil([&] { return !Editing(); }));
  PumpMessages();
  EXPECT_EQ(Cancelled, 1);
  EXPECT_EQ(Edited, 0);
  EXPECT_TRUE(NewTexts.empty());
  EXPECT_EQ(Texts[0], L"First");

  StartWithF2(2, 0);
  SendText(L"Ελλάδα");
  ASSERT_TRUE(PumpUntil([&] { return Link.lock() && Link.lock()->EditorControl()->TextW() == L"Ελλάδα"; }));
  Other->SetFocus(); // the user clicks elsewhere
  ASSERT_TRUE(PumpUntil([&] { return Edited == 1; }));
  EXPECT_EQ(Texts[2], L"Ελλάδα");
  EXPECT_EQ(Cancelled, 1);
}

TEST_F(VTEdit, ANarrowCellGetsTheMinimumEditorWidth) {
  TInputLock lock;
  StartWithF2(0, 1); // the 12-pixel column
  auto link = Link.lock();
  ASSERT_TRUE(link);
  EXPECT_EQ(link->EditorControl()->Width(), 30);
  // At the text's place: the column's left edge and the margin.
  EXPECT_EQ(link->EditorControl()->Left(), 160 + Tree->Margin());
  Tree->CancelNodeEdit();
  EXPECT_EQ(Cancelled, 1);
  // A cell reaching past the client area gives an editor cut at its edge.
  Tree->Header()->Columns()->GetColumn(1)->SetWidth(400);
  Second = L"a text far wider than the room the tree has left for it";
  StartWithF2(0, 1);
  link = Link.lock();
  ASSERT_TRUE(link);
  // The edit scrolls the focused cell into view first: the editor ends with
  // the text, and never past the client area.
  TRect text = Tree->GetNodeRect(Tree->FocusedNode(), 1, true, true);
  EXPECT_EQ(link->EditorControl()->Left() + link->EditorControl()->Width(), std::min(text.Right, Tree->ClientWidth()));
  EXPECT_LE(link->EditorControl()->Left() + link->EditorControl()->Width(), Tree->ClientWidth());
}

} // namespace
