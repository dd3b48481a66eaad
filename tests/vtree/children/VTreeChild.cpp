// The other process of the tree's data-exchange tests: it holds a string
// tree of its own and copies from it, pastes into it or takes drops on it.
//   vtree_child copy         copies the nodes "alpha" (with its children)
//                            and "gamma" to the clipboard, signals
//                            Lexaro.VTreeChild.Ready, serves the clipboard
//                            until Lexaro.VTreeChild.Done, then goes (the
//                            tree renders its data into the clipboard then)
//   vtree_child paste FILE   pastes the clipboard into an empty tree and
//                            writes the tree's outline to FILE
//   vtree_child target X Y FILE
//                            a window at X, Y (220 x 220) with the tree
//                            "target", "other", taking OLE drops; after the
//                            first drop writes the outline to FILE
//   vtree_child quit         a main form with a large and a small tree; when
//                            the validator starts walking the large one,
//                            the small one changes and the form is closed;
//                            the program frees the form while the walk
//                            runs and ends (exit code 0 when the walk had
//                            started and the thread ended with the trees)
// An outline is one line a node in tree order: a tab per level, the
// caption, "\n", in UTF-8. Exit code 0 when the step was done.
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>

#include "platform/gui/Application.h"
#include "platform/gui/Forms.h"
#include "platform/gui/Ole.h"
#include "platform/gui/Win.h"
#include "platform/rtl/Unicode.h"
#include "vtree/VTClipboard.h"
#include "vtree/VTStringTree.h"
#include "vtree/VTWorker.h"

namespace {

std::map<PVNode, std::wstring> Captions;

void UseCaptions(TVStringTree& tree) {
  tree.TreeOptions()->SetSelectionOptions(toMultiSelect);
  tree.OnGetText = [](TBaseVTree*, PVNode node, TColumnIndex, TVSTTextType, std::wstring& text) {
    auto it = Captions.find(node);
    if (it != Captions.end())
      text = it->second;
  };
  tree.OnNewText = [](TBaseVTree*, PVNode node, TColumnIndex, const std::wstring& text) { Captions[node] = text; };
  tree.OnFreeNode = [](TBaseVTree*, PVNode node) { Captions.erase(node); };
}

PVNode Add(TVStringTree& tree, PVNode parent, const wchar_t* caption) {
  PVNode node = tree.InsertNode(parent ? parent : tree.RootNode(), amAddChildLast);
  Captions[node] = caption;
  return node;
}

bool WriteOutline(TVStringTree& tree, const char* file) {
  std::string out;
  for (PVNode n = tree.GetFirstNode(); n; n = tree.GetNextNode(n))
    out += std::string(tree.GetNodeDepth(n), '\t') + WideToUtf8(tree.FetchCellText(n, ColumnNone)) + "\n";
  FILE* f = std::fopen(file, "wb");
  if (!f)
    return false;
  std::fwrite(out.data(), 1, out.size(), f);
  std::fclose(f);
  return true;
}

bool Signalled(HANDLE event) { return event && WaitForSingleObject(event, 0) == WAIT_OBJECT_0; }

// Serves messages (and with them the other process's calls) until done or
// the time is up.
bool ServeUntil(const std::function<bool()>& done, DWORD milliseconds) {
  DWORD start = GetTickCount();
  while (!done()) {
    if (GetTickCount() - start > milliseconds)
      return false;
    Application->ProcessMessages();
    Sleep(5);
  }
  return true;
}

int Copy() {
  HANDLE ready = OpenEventW(EVENT_MODIFY_STATE, FALSE, L"Lexaro.VTreeChild.Ready");
  HANDLE done = OpenEventW(SYNCHRONIZE, FALSE, L"Lexaro.VTreeChild.Done");
  bool served;
  {
    TVStringTree tree(nullptr);
    UseCaptions(tree);
    PVNode alpha = Add(tree, nullptr, L"alpha");
    Add(tree, alpha, L"a1");
    Add(tree, Add(tree, alpha, L"a2 \x03A8 \xD83D\xDE00"), L"deep");
    Add(tree, nullptr, L"beta");
    PVNode gamma = Add(tree, nullptr, L"gamma");
    tree.SelectNode(alpha, true);
    tree.SelectNode(gamma, true);
    tree.CopySelectionToClipboard();
    if (ready)
      SetEvent(ready);
    served = ServeUntil([&] { return Signalled(done); }, 20000);
  }
  return served ? 0 : 3;
}

int Paste(const char* file) {
  TVStringTree tree(nullptr);
  UseCaptions(tree);
  bool pasted = tree.PasteFromClipboard();
  if (!WriteOutline(tree, file))
    return 11;
  return pasted ? 0 : 2;
}

int Target(int x, int y, const char* file) {
  auto* form = new TForm(nullptr);
  form->SetBounds(x, y, 220, 220);
  auto* tree = new TVStringTree(form);
  tree->SetParent(form);
  tree->SetBounds(0, 0, 200, 200);
  UseCaptions(*tree);
  Add(*tree, nullptr, L"target");
  Add(*tree, nullptr, L"other");
  bool dropped = false, written = false;
  tree->OnDragDrop = [&](TBaseVTree* sender, TBaseVTree* source, IDataObject* data, const std::vector<CLIPFORMAT>&,
                         TShiftState, TPoint, DWORD& effect, TDropMode) {
    sender->ProcessTreeData(source, data, sender->DropTargetNode(), amAddChildLast, false);
    effect = DROPEFFECT_COPY;
    dropped = true;
  };
  form->Show();
  SetWindowPos(form->Handle(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  if (HANDLE ready = OpenEventW(EVENT_MODIFY_STATE, FALSE, L"Lexaro.VTreeChild.Ready"))
    SetEvent(ready);
  bool served = ServeUntil([&] { return dropped; }, 20000);
  if (served)
    written = WriteOutline(*tree, file);
  delete form;
  return served ? (written ? 0 : 11) : 3;
}

int Quit() {
  auto* form = Application->CreateForm<TForm>();
  form->SetBounds(600, 300, 220, 220);
  auto* big = new TBaseVTree(form);
  big->SetParent(form);
  big->SetBounds(0, 0, 200, 100);
  auto* small = new TBaseVTree(form);
  small->SetParent(form);
  small->SetBounds(0, 100, 200, 100);
  small->SetRootNodeCount(2500);
  bool walking = false;
  big->OnStateChange = [&](TBaseVTree*, TVTreeStates enter, TVTreeStates) {
    if ((enter & tsValidating) && !walking) {
      walking = true;
      small->DeleteNode(small->GetFirstNodeNoInit());
      small->InsertNode(small->GetFirstNodeNoInit(), amAddChildLast);
      small->Clear();
      small->SetRootNodeCount(4000);
      PostMessageW(form->Handle(), WM_CLOSE, 0, 0);
    }
  };
  form->Show();
  big->BeginUpdate();
  big->SetRootNodeCount(800000);
  PVNode n = big->GetFirstNodeNoInit();
  for (int i = 0; i < 500; ++i, n = n->NextLink)
    big->SetNodeHeight(n, 8 + i % 13);
  big->EndUpdate();
  Application->Run();
  delete form;
  return walking && !WorkerThread() && WorkerUsers() == 0 ? 0 : 4;
}

} // namespace

int main(int argc, char** argv) {
  Application->Initialize(GetModuleHandleW(nullptr));
  if (!OleInitializeMainThread())
    return 21;
  ClipboardFormatList();
  std::string mode = argc > 1 ? argv[1] : "";
  int result = 20;
  if (mode == "copy")
    result = Copy();
  else if (mode == "paste" && argc > 2)
    result = Paste(argv[2]);
  else if (mode == "quit")
    result = Quit();
  else if (mode == "target" && argc > 4)
    result = Target(std::atoi(argv[2]), std::atoi(argv[3]), argv[4]);
  OleUninitializeMainThread();
  return result;
}
