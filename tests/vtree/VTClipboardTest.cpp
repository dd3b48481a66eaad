// The tree's data object and copy, cut and paste through the system's OLE
// clipboard: inside a tree, between two trees, into an edit control, and
// after the tree that put the data there is gone.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>

#include "platform/gui/Clipboard.h"
#include "platform/rtl/Unicode.h"
#include "tests/ClipboardChain.h"
#include "tests/vtree/VTTesting.h"
#include "vtree/VTClipboard.h"
#include "vtree/VTStringTree.h"

namespace {

struct VTClipboard : testing::Test {
  std::map<PVNode, std::wstring> Captions;

  void SetUp() override {
    ASSERT_TRUE(OleInitializeMainThread());
    ClipboardFormatList();
  }
  void TearDown() override {
    OleSetClipboard(nullptr);
    OleUninitializeMainThread();
  }

  std::unique_ptr<TVStringTree> MakeTree(std::initializer_list<const wchar_t*> roots) {
    auto tree = std::make_unique<TVStringTree>(nullptr);
    UseCaptions(*tree, Captions, roots);
    return tree;
  }

};



} // namespace

TEST_F(VTClipboard, TheDataObjectListsAnswersAndStores) {
  auto strings = MakeTree({L"one", L"two"});
  TBaseVTree base(nullptr);
  TComPtr<IDataObject> data(new TVTDataObject(strings.get(), false));
  TComPtr<IDataObject> baseData(new TVTDataObject(&base, false));
  EXPECT_EQ(Enumerated(data.Get()),
            (std::vector<CLIPFORMAT>{CLIPFORMAT(TreeDataFormat), CLIPFORMAT(HtmlClipFormat),
                                     CLIPFORMAT(RtfNoObjectsClipFormat), CLIPFORMAT(RtfClipFormat),
                                     CLIPFORMAT(CsvClipFormat), CF_UNICODETEXT, CF_TEXT}));
  EXPECT_EQ(Enumerated(baseData.Get()), (std::vector<CLIPFORMAT>{CLIPFORMAT(TreeDataFormat)}));

  struct TCase {
    FORMATETC Format;
    HRESULT Expected;
  } cases[] = {
      {MakeFormatEtc(CF_TEXT), S_OK},
      {MakeFormatEtc(CF_TEXT, TYMED_ISTREAM), DV_E_TYMED},
      {MakeFormatEtc(CF_TEXT, TYMED_HGLOBAL, DVASPECT_ICON), DV_E_DVASPECT},
      {MakeFormatEtc(CF_TEXT, TYMED_HGLOBAL, DVASPECT_CONTENT, 0), DV_E_LINDEX},
      {MakeFormatEtc(CF_BITMAP, TYMED_GDI), DV_E_FORMATETC},
  };
  for (TCase& c : cases)
    EXPECT_EQ(data->QueryGetData(&c.Format), c.Expected) << c.Format.cfFormat;

  // The reference names this tree of this process at full pointer width.
  FORMATETC reference = MakeFormatEtc(CLIPFORMAT(TreeReferenceFormat));
  TStgMedium medium;
  ASSERT_EQ(data->GetData(&reference, &medium.Medium), S_OK);
  std::string bytes = BytesFromMedium(medium.Medium);
  ASSERT_GE(bytes.size(), 16u);
  uint32_t process;
  uint64_t address;
  std::memcpy(&process, bytes.data(), 4);
  std::memcpy(&address, bytes.data() + 8, 8);
  EXPECT_EQ(process, GetCurrentProcessId());
  EXPECT_EQ(address, uint64_t(reinterpret_cast<uintptr_t>(strings.get())));
  EXPECT_EQ(TBaseVTree::SourceTreeOf(data.Get()), strings.get());
  // The same reference from another process names no tree.
  TComPtr<TDataObject> foreign(new TDataObject);
  std::string other = bytes;
  uint32_t otherProcess = process + 1;
  std::memcpy(other.data(), &otherProcess, 4);
  foreign->SetFormat(CLIPFORMAT(TreeReferenceFormat), other);
  EXPECT_EQ(TBaseVTree::SourceTreeOf(foreign.Get()), nullptr);
  foreign->SetFormat(CLIPFORMAT(TreeReferenceFormat), bytes.substr(0, 8));
  EXPECT_EQ(TBaseVTree::SourceTreeOf(foreign.Get()), nullptr);

  // Data set into it with release comes back, the object as its owner.
  FORMATETC own = MakeFormatEtc(CLIPFORMAT(RegisterClipboardFormatName("Lexaro test format")));
  STGMEDIUM stored{};
  stored.tymed = TYMED_HGLOBAL;
  stored.hGlobal = GlobalFromBytes(std::string("stored bytes"));
  ASSERT_EQ(data->SetData(&own, &stored, TRUE), S_OK);
  TStgMedium back;
  ASSERT_EQ(data->GetData(&own, &back.Medium), S_OK);
  EXPECT_EQ(BytesFromGlobal(back.Medium.hGlobal).substr(0, 12), "stored bytes");
  EXPECT_NE(back.Medium.pUnkForRelease, nullptr);

  // The enumerator: skipping exactly what is left works, then nothing more.
  TComPtr<IEnumFORMATETC> e;
  ASSERT_EQ(data->EnumFormatEtc(DATADIR_GET, e.Put()), S_OK);
  EXPECT_EQ(e->Skip(8), S_OK);
  FORMATETC f;
  ULONG fetched = 5;
  EXPECT_EQ(e->Next(1, &f, &fetched), S_FALSE);
  EXPECT_EQ(fetched, 0u);
  EXPECT_EQ(data->EnumFormatEtc(DATADIR_SET, e.Put()), OLE_S_USEREG);

  // Plain text of the selected nodes, read as any program would.
  strings->SelectNode(NthRoot(*strings, 1), true);
  FORMATETC text = MakeFormatEtc(CF_UNICODETEXT);
  TStgMedium textMedium;
  ASSERT_EQ(data->GetData(&text, &textMedium.Medium), S_OK);
  std::string unicode = BytesFromGlobal(textMedium.Medium.hGlobal);
  EXPECT_EQ(std::wstring(reinterpret_cast<const wchar_t*>(unicode.data())), L"two\r\n");
}

TEST_F(VTClipboard, CopyCutAndPasteInsideAndBetweenTrees) {
  auto a = MakeTree({L"\u0391lpha", L"beta", L"gamma", L"delta"});
  auto b = MakeTree({L"x"});
  // Copy two nodes of A; paste at B's root.
  a->SelectNode(NthRoot(*a, 1), true);
  a->SelectNode(NthRoot(*a, 3), true);
  a->CopySelectionToClipboard();
  EXPECT_TRUE(a->TreeStates() & tsCopyPending);
  EXPECT_TRUE(NthRoot(*a, 1)->NodeStates & nsCutOrCopy);
  EXPECT_TRUE(b->PasteFromClipboard());
  EXPECT_EQ(ChildTexts(*b), (std::vector<std::wstring>{L"x", L"beta", L"delta"}));
  EXPECT_EQ(ChildTexts(*a).size(), 4u);
  ExpectConsistent(*b, "copied into b");

  // Cut in A, paste in B: B gets them, A loses them.
  a->DeselectAll();
  a->SelectNode(NthRoot(*a, 0), true);
  a->SelectNode(NthRoot(*a, 2), true);
  a->CutSelectionToClipboard();
  EXPECT_TRUE(a->TreeStates() & tsCutPending);
  EXPECT_FALSE(NthRoot(*a, 1)->NodeStates & nsCutOrCopy) << "the earlier copy's marks are gone";
  b->FocusNode(NthRoot(*b, 0));
  EXPECT_TRUE(b->PasteFromClipboard());
  EXPECT_EQ(ChildTexts(*b, NthRoot(*b, 0)), (std::vector<std::wstring>{L"\u0391lpha", L"gamma"}));
  EXPECT_EQ(ChildTexts(*a), (std::vector<std::wstring>{L"beta", L"delta"}));
  ExpectConsistent(*a, "cut from a");
  ExpectConsistent(*b, "pasted into b");

  // Cut and paste inside one tree moves the nodes under the focused one.
  b->DeselectAll();
  b->SelectNode(NthRoot(*b, 1), true);
  b->SelectNode(NthRoot(*b, 2), true);
  b->CutSelectionToClipboard();
  b->FocusNode(NthRoot(*b, 0));
  size_t before = AllNodes(*b).size();
  EXPECT_TRUE(b->PasteFromClipboard());
  EXPECT_EQ(ChildTexts(*b), (std::vector<std::wstring>{L"x"}));
  EXPECT_EQ(ChildTexts(*b, NthRoot(*b, 0)), (std::vector<std::wstring>{L"\u0391lpha", L"gamma", L"beta", L"delta"}));
  EXPECT_EQ(AllNodes(*b).size(), before);
  EXPECT_FALSE(b->TreeStates() & tsCutPending);
  ExpectConsistent(*b, "moved inside b");

  // Another clipboard owner: the marks of a pending copy go.
  a->SelectAllNodes(false);
  a->CopySelectionToClipboard();
  OleSetClipboard(nullptr);
  EXPECT_FALSE(a->TreeStates() & (tsCopyPending | tsCutPending));
  for (PVNode n : AllNodes(*a))
    EXPECT_FALSE(n->NodeStates & nsCutOrCopy);

  // A read-only tree neither cuts nor pastes.
  b->TreeOptions()->SetMiscOptions(b->TreeOptions()->MiscOptions() | toReadOnly);
  a->CopySelectionToClipboard();
  EXPECT_FALSE(b->PasteFromClipboard());
}

TEST_F(VTClipboard, ABranchTooDeepToReadBackIsNeitherCutNorMovedAndLosesNothing) {
  auto errorOf = [](const std::function<void()>& f) {
    try {
      f();
    } catch (const EVTreeError& e) {
      return e.HelpContext();
    }
    return 0;
  };
  for (int levels : {1000, 1001}) {
    SCOPED_TRACE(std::to_string(levels) + " levels");
    auto a = MakeTree({L"top"});
    auto b = MakeTree({L"x"});
    PVNode top = NthRoot(*a, 0);
    PVNode last = top;
    for (int i = 1; i < levels; ++i) {
      a->InitializeNode(last);
      last = a->InsertNode(last, amAddChildLast);
      Captions[last] = L"level " + std::to_wstring(i + 1);
    }
    a->InitializeNode(last);
    size_t nodes = AllNodes(*a).size();
    ASSERT_EQ(nodes, size_t(levels));
    // Something on the clipboard already: B's copy.
    b->SelectNode(NthRoot(*b, 0), true);
    b->CopySelectionToClipboard();
    a->SelectNode(top, true);
    int cut = errorOf([&] { a->CutSelectionToClipboard(); });
    int moved = errorOf([&] { a->MoveNode(top, NthRoot(*b, 0), amAddChildLast, false); });
    if (levels == 1001) {
      EXPECT_EQ(cut, hcTFTreeTooDeep);
      EXPECT_EQ(moved, hcTFTreeTooDeep);
      EXPECT_EQ(errorOf([&] { a->DoDragging(TPoint{2, 2}); }), hcTFTreeTooDeep) << "nor dragged";
      EXPECT_FALSE(a->TreeStates() & tsOLEDragging);
      EXPECT_FALSE(a->TreeStates() & (tsCutPending | tsCopyPending));
      for (PVNode n : AllNodes(*a))
        EXPECT_FALSE(n->NodeStates & nsCutOrCopy);
      // B's copy is still what the clipboard holds.
      EXPECT_TRUE(b->TreeStates() & tsCopyPending);
      EXPECT_EQ(AllNodes(*a).size(), nodes);
      EXPECT_EQ(ChildTexts(*b), (std::vector<std::wstring>{L"x"}));
      EXPECT_EQ(NthRoot(*b, 0)->FirstChildLink, nullptr);
    } else {
      // As deep as records go: cut, moved on paste, read back whole.
      EXPECT_EQ(cut, 0);
      EXPECT_EQ(moved, 0);
      EXPECT_EQ(AllNodes(*a).size(), 0u);
      PVNode copy = NthRoot(*b, 0)->FirstChildLink;
      ASSERT_TRUE(copy);
      EXPECT_EQ(b->GetNodeDepth(copy), 1u);
      int depth = 0;
      for (PVNode n = copy; n; n = n->FirstChildLink)
        ++depth;
      EXPECT_EQ(depth, levels);
    }
    ExpectConsistent(*a, "source");
    ExpectConsistent(*b, "target");
  }
}

TEST_F(VTClipboard, TheClipboardKeepsTheTextWhenTheTreeIsGoneAndAnEditReadsIt) {
  auto a = MakeTree({L"first", L"\u05e9\u05dc\u05d5\u05dd", L"third"});
  a->SelectNode(NthRoot(*a, 1), true);
  a->SelectNode(NthRoot(*a, 2), true);
  a->CopySelectionToClipboard();

  // A standard edit control pastes the tree's text.
  HWND edit = CreateWindowExW(0, L"EDIT", L"", WS_POPUP | ES_MULTILINE, 0, 0, 200, 100, nullptr, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
  ASSERT_TRUE(edit);
  const std::wstring copied = L"\u05e9\u05dc\u05d5\u05dd\r\nthird\r\n";
  EXPECT_EQ(ReadClipboardUntil(
                [&] {
                  SetWindowTextW(edit, L"");
                  SendMessageW(edit, WM_PASTE, 0, 0);
                  wchar_t buffer[100] = {};
                  GetWindowTextW(edit, buffer, 100);
                  return std::wstring(buffer);
                },
                copied),
            copied);
  DestroyWindow(edit);

  // The tree goes: what it put there stays readable and names no tree.
  EXPECT_EQ(OleIsCurrentClipboard(a->ClipboardDataObject()), S_OK);
  a.reset();
  TComPtr<IDataObject> data;
  ASSERT_EQ(OleGetClipboard(data.Put()), S_OK);
  EXPECT_EQ(TBaseVTree::SourceTreeOf(data.Get()), nullptr);
  EXPECT_EQ(ReadClipboardUntil([] { return Clipboard().GetTextW(); }, copied), copied);
  // Its node records paste into a new tree.
  auto b = MakeTree({});
  EXPECT_TRUE(b->PasteFromClipboard());
  EXPECT_EQ(ChildTexts(*b), (std::vector<std::wstring>{L"\u05e9\u05dc\u05d5\u05dd", L"third"}));
  ExpectConsistent(*b);
}

// The desktop's clipboard manager holds the clipboard open for a moment
// after each change: a copy made then, and the flush of a tree that goes
// then, wait for it instead of failing. The flush failed at once before, and
// the copied text went with the tree.
TEST_F(VTClipboard, ACopyAndAGoingTreeWaitWhileAnotherProgramHoldsTheClipboard) {
  auto a = MakeTree({L"first", L"second"});
  a->SelectNode(NthRoot(*a, 1), true);
  {
    TClipboardHeldOpen held(150);
    ASSERT_TRUE(held.Held());
    a->CopySelectionToClipboard();
  }
  EXPECT_EQ(OleIsCurrentClipboard(a->ClipboardDataObject()), S_OK);
  {
    TClipboardHeldOpen held(150);
    ASSERT_TRUE(held.Held());
    a.reset();
  }
  const std::wstring copied = L"second\r\n";
  EXPECT_EQ(ReadClipboardUntil([] { return Clipboard().GetTextW(); }, copied), copied);
}

namespace {

class VTClipboardMessages : public TVTOleWindowTest {
protected:
  TVStringTree* NewTree(std::initializer_list<const wchar_t*> roots) {
    auto* t = new TVStringTree(Form);
    t->SetParent(Form);
    t->SetBounds(0, 0, 150, 100);
    UseCaptions(*t, Captions, roots);
    t->HandleNeeded();
    return t;
  }
};

TEST_F(VTClipboardMessages, TheEditMessagesCopyCutAndPaste) {
  TVStringTree* a = NewTree({L"one", L"two", L"three"});
  TVStringTree* b = NewTree({L"x"});
  a->SelectNode(NthRoot(*a, 1), true);
  SendMessageW(a->Handle(), WM_COPY, 0, 0);
  EXPECT_TRUE(a->TreeStates() & tsCopyPending);
  EXPECT_TRUE(NthRoot(*a, 1)->NodeStates & nsCutOrCopy);
  SendMessageW(b->Handle(), WM_PASTE, 0, 0);
  EXPECT_EQ(ChildTexts(*b), (std::vector<std::wstring>{L"x", L"two"}));

  a->DeselectAll();
  a->SelectNode(NthRoot(*a, 2), true);
  SendMessageW(a->Handle(), WM_CUT, 0, 0);
  EXPECT_TRUE(a->TreeStates() & tsCutPending);
  SendMessageW(b->Handle(), WM_PASTE, 0, 0);
  EXPECT_EQ(ChildTexts(*b), (std::vector<std::wstring>{L"x", L"two", L"three"}));
  EXPECT_EQ(ChildTexts(*a), (std::vector<std::wstring>{L"one", L"two"}));
  ExpectConsistent(*a);
  ExpectConsistent(*b);

  // A read-only tree takes no paste and gives no cut.
  b->TreeOptions()->SetMiscOptions(b->TreeOptions()->MiscOptions() | toReadOnly);
  a->SelectAllNodes(false);
  SendMessageW(a->Handle(), WM_COPY, 0, 0);
  SendMessageW(b->Handle(), WM_PASTE, 0, 0);
  EXPECT_EQ(ChildTexts(*b).size(), 3u);
  b->SelectNode(NthRoot(*b, 0), true);
  SendMessageW(b->Handle(), WM_CUT, 0, 0);
  EXPECT_FALSE(b->TreeStates() & tsCutPending);
}

} // namespace
