// The parallel module selection window.
#include "ui/bibleview/ParallelSelect.h"

#include <algorithm>

#include "core/modules/Volume.h"
#include "core/lang/LangManager.h"
#include "core/settings/Globals.h"
#include "platform/gui/Application.h"
#include "platform/gui/CheckLst.h"
#include "platform/gui/StdCtrls.h"
#include "themes/CbxBars.h"
#include "themes/CbxItems.h"
#include "platform/gui/Win.h"

namespace {

// The sizes are compared first because this form of std::equal reads as many characters from b as
// a has. The casts are needed too: tolower is undefined for a negative char, which a byte above
// 127 can be.
bool SameId(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// Spaces around an id are trimmed and blank entries dropped, so " A, ,B" gives "A" and "B", and an
// empty text gives no ids.
std::vector<std::string> SplitIds(const std::string& text) {
  std::vector<std::string> ids;
  size_t start = 0;
  while (start <= text.size()) {
    // Without a further comma find returns npos; capping it at the text's size makes the last id
    // end there, and start then becomes size + 1, which ends the loop.
    const size_t comma = std::min(text.find(',', start), text.size());
    std::string id = text.substr(start, comma - start);
    const size_t b = id.find_first_not_of(' '), e = id.find_last_not_of(' ');
    if (b != std::string::npos) ids.push_back(id.substr(b, e - b + 1));
    start = comma + 1;
  }
  return ids;
}

// Each pointer is dereferenced, so none may be null; FillParallelList skips null modules before
// they reach the list.
std::string JoinIds(const std::vector<TVolume*>& modules) {
  std::string text;
  for (TVolume* m : modules) text += (text.empty() ? "" : ",") + m->Id();
  return text;
}

constexpr int ButtonWidth = 90, ButtonHeight = 24, Margin = 4;

} // namespace

LEXARO_CLASS_IMPL(TfrmParallelSelect, TPopupForm) {}

TfrmParallelSelect* frmParallelSelect = nullptr;

TfrmParallelSelect::TfrmParallelSelect(TComponent* owner) : TPopupForm(owner) {
  SetName("frmParallelSelect");
  SetCaption("");
  SetClientWidth(300);
  // Height for the five buttons one above the other plus a margin at each end: 5 * 24 + 2 * 4 =
  // 128.
  SetClientHeight(5 * ButtonHeight + 2 * Margin);
  dckSelPar = new TCbxDock(this);
  dckSelPar->SetName("dckSelPar");
  dckSelPar->SetPosition(dpRight);
  dckSelPar->SetAllowDrag(false);
  dckSelPar->SetParent(this);
  tlbxSelPar = new TCbxToolbar(this);
  tlbxSelPar->SetName("tlbxSelPar");
  tlbxSelPar->SetDockMode(dmCannotFloatOrChangeDocks);
  tlbxSelPar->SetDragHandleStyle(dhNone);
  tlbxSelPar->SetShowHint(true);
  // Built item by item: a short bar hides its last items first.
  tlbxSelPar->SetChevronPriorityForNewItems(cbcpLowest);
  tlbxSelPar->BeginUpdate();
  // Stores the new item in the member passed by reference and adds it to the bar, so the order of
  // the calls below is the order of the buttons. The click handler captures click by value because
  // the parameter is gone once this lambda returns.
  auto button = [&](TCbxItem*& b, const char* name, void (TfrmParallelSelect::*click)(TObject*)) {
    b = new TCbxItem(this);
    b->SetName(name);
    b->SetMinWidth(ButtonWidth);
    b->SetMinHeight(ButtonHeight);
    // Read across, as on a button, although the bar stands upright: the
    // themed button turns its caption with the bar unless it has a layout of
    // its own, and turned captions of 90 pixels hid three of the five
    // buttons behind the bar's chevron.
    b->SetOptions(b->Options() | cboNoRotation);
    b->SetLayout(cbxlGlyphLeft);
    b->OnClick = [this, click](TObject* sender) { (this->*click)(sender); };
    tlbxSelPar->Items()->Add(b);
  };
  button(cmdParSelUp, "cmdParSelUp", &TfrmParallelSelect::cmdParSelUpClick);
  button(cmdParSelDown, "cmdParSelDown", &TfrmParallelSelect::cmdParSelDownClick);
  button(cmdParSelCheck, "cmdParSelCheck", &TfrmParallelSelect::cmdParSelCheckClick);
  button(cmdParSelUncheck, "cmdParSelUncheck", &TfrmParallelSelect::cmdParSelUncheckClick);
  button(cmdParSelOK, "cmdParSelOK", &TfrmParallelSelect::cmdParSelOKClick);
  tlbxSelPar->EndUpdate();
  tlbxSelPar->SetCurrentDock(dckSelPar);
  lstParallel = new TCheckListBox(this);
  lstParallel->SetName("lstParallel");
  lstParallel->SetParent(this);
  lstParallel->SetAlign(alClient);
  // Called last, since it sets captions on the five buttons and they must exist by then.
  FormCreate(this);
}

void TfrmParallelSelect::FormCreate(TObject*) {
  struct TText {
    TCbxItem* Button;
    const char* Key;
    const char* Default;
  };
  for (const TText& t : {TText{cmdParSelUp, "cmdParSelUp", "Move up"}, TText{cmdParSelDown, "cmdParSelDown", "Move down"},
                         TText{cmdParSelCheck, "cmdParSelCheck", "Select all"},
                         TText{cmdParSelUncheck, "cmdParSelUncheck", "Deselect all"},
                         TText{cmdParSelOK, "cmdParSelOK", "Save"}}) {
    // The English default serves both when there is no LangManager and as the fallback handed to
    // ReadString.
    const std::string text = LangManager ? LangManager->ReadString("TfrmParallelSelect", t.Key, t.Default) : t.Default;
    t.Button->SetCaption(text);
    t.Button->SetHint(text);
  }
}

// Gives each id in order a slot, drops the modules into their slots, then closes the gaps and
// appends the rest. With order "B,A,X" and modules A, C, B, the slots become B, A and null; the
// null goes and C follows, giving B, A, C.
void TfrmParallelSelect::FillParallelList(const std::vector<TVolume*>& modules, const std::string& order,
                                          const std::string& visible) {
  const std::vector<std::string> orderIds = SplitIds(order), visibleIds = SplitIds(visible);
  std::vector<TVolume*> ordered(orderIds.size(), nullptr);
  std::vector<TVolume*> newcomers;
  for (TVolume* m : modules) {
    if (!m) continue;
    const auto at = std::find_if(orderIds.begin(), orderIds.end(), [m](const std::string& id) { return SameId(id, m->Id()); });
    // A second module with the same id finds its slot taken and joins the newcomers, so it is
    // still listed. An id repeated in order matches only at its first place, and the later slot
    // stays null and is erased.
    if (at != orderIds.end() && !ordered[static_cast<size_t>(at - orderIds.begin())])
      ordered[static_cast<size_t>(at - orderIds.begin())] = m;
    else newcomers.push_back(m);
  }
  std::erase(ordered, nullptr);
  ordered.insert(ordered.end(), newcomers.begin(), newcomers.end());
  lstParallel->Items()->Clear();
  for (TVolume* m : ordered) {
    // The module pointer travels with its row as the item's object, so moving a row keeps title
    // and module together. The modules must stay alive as long as the list is read through
    // ModuleAt.
    const int i = lstParallel->ItemsW()->AddObjectW(m->ShortTitleW(), m);
    lstParallel->SetChecked(i, std::any_of(visibleIds.begin(), visibleIds.end(),
                                           [m](const std::string& id) { return SameId(id, m->Id()); }));
  }
  // An empty list gets no selection, which makes MoveSelected do nothing.
  lstParallel->SetItemIndex(ordered.empty() ? -1 : 0);
}

// The cast is unchecked: it relies on FillParallelList having stored a TVolume with each row. The
// index must be that of an existing row.
TVolume* TfrmParallelSelect::ModuleAt(int i) const {
  return static_cast<TVolume*>(lstParallel->Items()->Objects(i));
}

// Takes the rows from top to bottom whether checked or not, so unchecked modules keep their place
// in the order too.
std::string TfrmParallelSelect::ParallelOrderIds() const {
  std::vector<TVolume*> all;
  for (int i = 0; i < lstParallel->Items()->Count(); ++i) all.push_back(ModuleAt(i));
  return JoinIds(all);
}

std::string TfrmParallelSelect::ParallelCheckedIds() const { return JoinIds(ParallelCheckedModules()); }

std::vector<TVolume*> TfrmParallelSelect::ParallelCheckedModules() const {
  std::vector<TVolume*> checked;
  for (int i = 0; i < lstParallel->Items()->Count(); ++i)
    if (lstParallel->Checked(i)) checked.push_back(ModuleAt(i));
  return checked;
}

// Moves the selected row by step and stops at the ends: with 3 rows, row 2 and step 1 give j = 3,
// which is refused. The test on i is needed as well, because no selection (-1) and step 1 would
// give a valid-looking j of 0.
void TfrmParallelSelect::MoveSelected(int step) {
  const int i = lstParallel->ItemIndex(), j = i + step;
  if (i < 0 || j < 0 || j >= lstParallel->Items()->Count()) return;
  lstParallel->Items()->Move(i, j);
  // The selection follows the row, so repeated clicks carry the same module further.
  lstParallel->SetItemIndex(j);
}

void TfrmParallelSelect::cmdParSelUpClick(TObject*) { MoveSelected(-1); }
void TfrmParallelSelect::cmdParSelDownClick(TObject*) { MoveSelected(1); }

void TfrmParallelSelect::cmdParSelCheckClick(TObject*) {
  for (int i = 0; i < lstParallel->Items()->Count(); ++i) lstParallel->SetChecked(i, true);
}

void TfrmParallelSelect::cmdParSelUncheckClick(TObject*) {
  for (int i = 0; i < lstParallel->Items()->Count(); ++i) lstParallel->SetChecked(i, false);
}

// Reads and stores nothing itself; the order and the checks are taken from the list by the
// Parallel... methods.
void TfrmParallelSelect::cmdParSelOKClick(TObject*) { ClosePopup(); }

TfrmParallelSelect::~TfrmParallelSelect() {
  // Only the shared instance clears the global pointer; destroying another form of this class
  // leaves it alone.
  if (frmParallelSelect == this) frmParallelSelect = nullptr;
}
