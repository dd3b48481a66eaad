// The tree's data crossing into another process and back: nodes copied in
// one process and pasted in the other, through the clipboard while the
// copying tree lives and after it is gone, and nodes dragged by the real
// mouse from a tree here onto a tree in another process. The other process
// is vtree_child (children/VTreeChild.cpp), built beside this program.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/gui/Ole.h"
#include "platform/gui/Win.h"
#include "platform/rtl/Unicode.h"
#include "tests/GuiTesting.h"
#include "tests/TestSupport.h"
#include "tests/platform/gui/DragInput.h"
#include "tests/vtree/VTTesting.h"
#include "vtree/VTClipboard.h"
#include "vtree/VTStringTree.h"

namespace {

// The child's outline: a tab per level, the caption, "\n" (UTF-8).
std::string Outline(TVStringTree& tree) {
  std::string out;
  for (PVNode n = tree.GetFirstNode(); n; n = tree.GetNextNode(n))
    out += std::string(tree.GetNodeDepth(n), '\t') + WideToUtf8(tree.FetchCellText(n, ColumnNone)) + "\n";
  return out;
}

struct TChild {
  PROCESS_INFORMATION Info{};
  bool Started = false;
  explicit TChild(const std::string& arguments) {
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder(path, n);
    folder = folder.substr(0, folder.find_last_of('\\') + 1);
    std::string command = "\"" + folder + "vtree_child.exe\" " + arguments;
    Started = testsupport::StartProcess(command, "", 0, Info);
  }
  // Pumps (the child may call into this process) until the child ends;
  // its exit code, or 999 when it did not end within 20 s.
  DWORD Wait() {
    if (!Started)
      return 999;
    DWORD code = 999;
    if (PumpUntil([&] { return WaitForSingleObject(Info.hProcess, 0) == WAIT_OBJECT_0; }, 20000))
      GetExitCodeProcess(Info.hProcess, &code);
    return code;
  }
  ~TChild() {
    if (!Started)
      return;
    if (WaitForSingleObject(Info.hProcess, 0) != WAIT_OBJECT_0)
      TerminateProcess(Info.hProcess, 999);
    CloseHandle(Info.hThread);
    CloseHandle(Info.hProcess);
  }
};

struct TEvent {
  HANDLE Handle;
  explicit TEvent(const wchar_t* name) : Handle(CreateEventW(nullptr, TRUE, FALSE, name)) {}
  ~TEvent() { CloseHandle(Handle); }
  bool IsSet() const { return WaitForSingleObject(Handle, 0) == WAIT_OBJECT_0; }
};

class VTCrossProcess : public TVTOleWindowTest {
protected:
  PVNode Add(TVStringTree& tree, PVNode parent, const wchar_t* caption) {
    PVNode node = tree.InsertNode(parent ? parent : tree.RootNode(), amAddChildLast);
    Captions[node] = caption;
    return node;
  }
};


} // namespace

TEST_F(VTCrossProcess, NodesCopiedInAnotherProcessPasteHereWhileItLivesAndAfterItWent) {
  TEvent ready(L"Lexaro.VTreeChild.Ready"), done(L"Lexaro.VTreeChild.Done");
  TChild child("copy");
  ASSERT_TRUE(child.Started);
  ASSERT_TRUE(PumpUntil([&] { return ready.IsSet(); }, 10000)) << "the child copied";
  auto tree = std::make_unique<TVStringTree>(nullptr);
  UseCaptions(*tree, Captions, {L"x"});
  // The reference names a tree of another process: the records are read.
  const std::string copied = "alpha\n\ta1\n\ta2 \xCE\xA8 \xF0\x9F\x98\x80\n\t\tdeep\ngamma\n";
  EXPECT_TRUE(tree->PasteFromClipboard());
  EXPECT_EQ(Outline(*tree), "x\n" + copied);
  ExpectConsistent(*tree, "pasted from a live tree");
  SetEvent(done.Handle);
  EXPECT_EQ(child.Wait(), 0u);
  // Gone, the child's tree left what it had copied on the clipboard.
  tree->Clear();
  EXPECT_TRUE(tree->PasteFromClipboard());
  EXPECT_EQ(Outline(*tree), copied);
  ExpectConsistent(*tree, "pasted after the tree went");
}

TEST_F(VTCrossProcess, NodesCopiedHerePasteInAnotherProcess) {
  auto tree = std::make_unique<TVStringTree>(nullptr);
  UseCaptions(*tree, Captions, {});
  PVNode one = Add(*tree, nullptr, L"one & <two>");
  Add(*tree, Add(*tree, one, L"\x05D0\x05D1"), L"leaf \xD801\xDC37");
  Add(*tree, nullptr, L"skipped");
  PVNode three = Add(*tree, nullptr, L"three");
  tree->SelectNode(one, true);
  tree->SelectNode(three, true);
  tree->CopySelectionToClipboard();
  testsupport::TempDir dir;
  std::string file = dir.File("outline.txt");
  TChild child("paste \"" + file + "\"");
  ASSERT_TRUE(child.Started);
  EXPECT_EQ(child.Wait(), 0u);
  EXPECT_EQ(testsupport::ReadFileBytes(file),
            "one & <two>\n\t\xD7\x90\xD7\x91\n\t\tleaf \xF0\x90\x90\xB7\nthree\n");
}

TEST_F(VTCrossProcess, NodesDraggedByTheMouseOntoATreeInAnotherProcessAreCopiedThere) {
  TInputLock lock;
  TEvent ready(L"Lexaro.VTreeChild.Ready");
  Form->SetBounds(0, 0, 240, 240);
  auto* tree = new TVStringTree(Form);
  tree->SetParent(Form);
  tree->SetBounds(0, 0, 200, 200);
  UseCaptions(*tree, Captions, {});
  PVNode one = Add(*tree, nullptr, L"one");
  Add(*tree, one, L"child of one");
  Add(*tree, nullptr, L"two");
  tree->OnDragAllowed = [](TBaseVTree*, PVNode, TColumnIndex, bool& allowed) { allowed = true; };
  int ended = 0;
  DWORD endEffect = 0;
  tree->OnEndDrag = [&](TBaseVTree*, DWORD effect) {
    ++ended;
    endEffect = effect;
  };
  Form->Show();
  SetForegroundWindow(Form->Handle());
  PumpMessages();
  testsupport::TempDir dir;
  std::string file = dir.File("outline.txt");
  TChild child("target 560 300 \"" + file + "\"");
  ASSERT_TRUE(child.Started);
  ASSERT_TRUE(PumpUntil([&] { return ready.IsSet(); }, 10000)) << "the child's window is up";
  PumpMessages();
  // The child's window took the front as it showed, and the display tells
  // so in its own time: the drag holds the mouse only while this window is
  // in front, and the button's release went to the child's window instead.
  ASSERT_EQ(BringToFront(Form->Handle()), "");

  // Pressed on "one", the drag starts past the threshold; below the
  // child's two rows the nodes land at the end of its top level.
  TRect r = tree->GetNodeRect(one, ColumnNone, true);
  TPoint from = tree->ClientToScreen({(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2});
  const TPoint over{660, 450};
  SetCursorPos(from.X, from.Y);
  SendMouse(MOUSEEVENTF_MOVE, from);
  PumpMessages();
  SendMouse(MOUSEEVENTF_LEFTDOWN);
  PumpMessages();
  std::vector<std::function<void()>> steps = {
      [&] { SendMouse(MOUSEEVENTF_MOVE, {over.X, over.Y}); },
      [&] { SendMouse(MOUSEEVENTF_MOVE, {over.X + 4, over.Y + 4}); },
      [&] { SendMouse(MOUSEEVENTF_MOVE, {over.X + 6, over.Y + 6}); },
      [&] { SendMouse(MOUSEEVENTF_LEFTUP); },
  };
  PendingSteps = &steps;
  UINT_PTR timer = SetTimer(nullptr, 0, 50, StepTimer);
  SendMouse(MOUSEEVENTF_MOVE, {from.X + 12, from.Y + 12});
  PumpUntil([&] { return ended > 0; }, 10000);
  KillTimer(nullptr, timer);
  PendingSteps = nullptr;
  DWORD code = child.Wait();
  EXPECT_EQ(ended, 1);
  EXPECT_EQ(endEffect, DWORD(DROPEFFECT_COPY));
  EXPECT_EQ(code, 0u);
  EXPECT_EQ(testsupport::ReadFileBytes(file), "target\nother\none\n\tchild of one\n");
  // A copy: the source keeps its nodes.
  EXPECT_EQ(Outline(*tree), "one\n\tchild of one\ntwo\n");
  EXPECT_FALSE(tree->TreeStates() & (tsOLEDragging | tsOLEDragPending));
}

TEST_F(VTCrossProcess, AProgramQuittingWhileTheValidatorWalksItsTreeEndsCleanly) {
  // The form goes with a walk running and a second tree waiting: no hang,
  // no crash, the thread gone with the trees. Run over and over, as the
  // moment the walk is caught at varies.
  for (int run = 0; run < 6; ++run) {
    TChild child("quit");
    ASSERT_TRUE(child.Started);
    EXPECT_EQ(child.Wait(), 0u) << "run " << run;
  }
}
