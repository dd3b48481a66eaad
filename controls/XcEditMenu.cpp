/*
 * Lends one popup menu to whichever edit asks for it, searches string lists for an exact text, and
 * cuts texts to a pixel width. The menu belongs to a holder created on first use and kept until
 * the process ends. A request first points the holder at the edit, then builds the menu if there
 * is none yet, then sets the enabled states from the edit's window. Clicks go to the edit served
 * at that moment, so the menu follows the latest request.
 */
#include "controls/XcEditMenu.h"

#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Unicode.h"

namespace {

// The process-wide holder of the menu; it hears when the served edit goes.
class THiddenPopupObject : public TComponent {
public:
  THiddenPopupObject() : TComponent(nullptr) {}
  ~THiddenPopupObject() override {
    // An edit that outlives the holder must not notify a destroyed object, so the registration is
    // withdrawn here.
    if (FEdit) FEdit->RemoveFreeNotification(this);
  }
  TWinControl* Edit() const { return FEdit; }
  void SetEdit(TWinControl* edit) {
    if (edit == FEdit) return;
    // Just the served edit stays registered; the old one is released before FEdit is overwritten,
    // because afterwards its pointer is gone.
    if (FEdit) FEdit->RemoveFreeNotification(this);
    FEdit = edit;
    if (edit) edit->FreeNotification(this);
  }
  TPopupMenu* Menu() {
    if (!FMenu) CreateMenu();
    return FMenu;
  }
  void UpdateItems();

protected:
  void Notification(TComponent* component, TOperation operation) override {
    TComponent::Notification(component, operation);
    if (operation == opRemove && component == FEdit) FEdit = nullptr;
  }

private:
  void CreateMenu();
  void Send(UINT msg, WPARAM w, LPARAM l) {
    // A click after the edit was freed, or while it has no window, does nothing; asking for Handle
    // unchecked could create a window just for the message.
    if (FEdit && FEdit->HandleAllocated()) SendMessageW(FEdit->Handle(), msg, w, l);
  }
  TWinControl* FEdit = nullptr;
  TPopupMenu* FMenu = nullptr;
};

struct TEditItem {
  const char* Caption;
  UINT Command;
};
// UpdateItems addresses the entries by position (0, 2, 3, 4, 5 and 7, with separators at 1 and 6),
// so a change of order here must be repeated there. Command 0 marks a separator, which gets
// neither a system caption nor a click handler.
constexpr TEditItem EditItems[] = {{"&Undo", WM_UNDO},   {"-", 0},         {"Cu&t", WM_CUT},
                                   {"&Copy", WM_COPY},   {"&Paste", WM_PASTE}, {"&Delete", WM_CLEAR},
                                   {"-", 0},             {"Select &All", EM_SETSEL}};

void THiddenPopupObject::CreateMenu() {
  FMenu = new TPopupMenu(this);
  // The system's own captions, so the menu speaks the system's language.
  HMENU system = LoadMenuW(GetModuleHandleW(L"user32.dll"), MAKEINTRESOURCEW(1));
  HMENU sub = system ? GetSubMenu(system, 0) : nullptr;
  // The captions are looked up by message number used as menu id; where the system menu or an
  // entry is not found, the English caption from the table stays.
  for (const TEditItem& e : EditItems) {
    auto* item = new TMenuItem(FMenu);
    std::string caption = e.Caption;
    if (sub && e.Command) {
      wchar_t buffer[257] = {};
      if (GetMenuStringW(sub, e.Command, buffer, 256, MF_BYCOMMAND) > 0) caption = WideToAnsi(buffer);
    }
    item->SetCaption(caption);
    if (e.Command) {
      const UINT command = e.Command;
      // The handler captures the holder and not the edit, so one menu can serve many edits in
      // turn.
      item->OnClick = [this, command](TObject*) {
        if (command == EM_SETSEL) Send(EM_SETSEL, 0, -1);
        else Send(command, 0, 0);
      };
    }
    FMenu->Items()->Add(item);
  }
  // Destroying the loaded menu also destroys its submenu, so this must wait until the captions
  // have been copied.
  if (system) DestroyMenu(system);
}

// Needs a menu that already exists: FMenu is used without a check, which is why
// StandardEditPopupFor calls Menu() first. Without an edit or a window the items keep their
// earlier states.
void THiddenPopupObject::UpdateItems() {
  if (!FEdit || !FEdit->HandleAllocated()) return;
  // Edits of other classes keep the full set, so their items depend on the window's state alone.
  TXcClipboardCommands allowed = caAll;
  // The extended edits carry their permitted clipboard commands.
  if (auto* m = dynamic_cast<TXcExtended<TCustomMemo, true>*>(FEdit)) allowed = m->ClipboardCommands();
  else if (auto* e = dynamic_cast<TXcExtended<TCustomMaskEdit, true>*>(FEdit)) allowed = e->ClipboardCommands();
  FMenu->SetPopupComponent(FEdit);
  HWND wnd = FEdit->Handle();
  DWORD start = 0, end = 0;
  LRESULT r = SendMessageW(wnd, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  int selLength = static_cast<int>(end) - static_cast<int>(start);
  // The result packs the start in the low word and the end in the high word, a second source when
  // the two variables show no selection. For example 0x00080003 gives 8 - 3 = 5. A result of -1,
  // meaning the positions do not fit 16 bits, is left out by r > 0.
  if (selLength <= 0 && r > 0) selLength = HIWORD(r) - LOWORD(r);
  const bool readOnly = (GetWindowLongW(wnd, GWL_STYLE) & ES_READONLY) != 0;
  const int textLength = GetWindowTextLengthW(wnd);
  TMenuItem* items = FMenu->Items();
  items->Items(0)->SetEnabled((allowed & caUndo) && SendMessageW(wnd, EM_CANUNDO, 0, 0) != 0);
  items->Items(2)->SetEnabled(selLength > 0 && !readOnly && (allowed & caCut));
  items->Items(3)->SetEnabled(selLength > 0 && (allowed & caCopy));
  items->Items(4)->SetEnabled(!readOnly && (allowed & caPaste));
  items->Items(5)->SetEnabled(selLength > 0 && !readOnly);
  // Select All is off for an empty text and when everything is selected already: with 10
  // characters, a selection of 0 to 10 disables it and 2 to 10 leaves it on.
  items->Items(7)->SetEnabled(textLength > 0 && !(start == 0 && static_cast<int>(end) >= textLength));
}

THiddenPopupObject* HiddenPopupObject() {
  static std::unique_ptr<THiddenPopupObject> object(new THiddenPopupObject);
  return object.get();
}

} // namespace

TPopupMenu* StandardEditPopupFor(TWinControl* edit, bool updateItems) {
  THiddenPopupObject* object = HiddenPopupObject();
  object->SetEdit(edit);
  TPopupMenu* menu = object->Menu();
  if (updateItems) object->UpdateItems();
  return menu;
}

TWinControl* StandardEditPopupEdit() { return HiddenPopupObject()->Edit(); }

// Each item is visited once, in a circle: with 4 items and startIndex 2 the order is 3, 0, 1, 2. A
// startIndex of -1, or one whose successor lies outside the list, begins at 0.
int TXcItemsSearchs::FindExactText(const TStrings& items, const std::string& text, bool caseSensitive, int startIndex) {
  const int count = items.Count();
  if (count == 0) return -1;
  int index = startIndex + 1;
  if (index >= count || index < 0) index = 0;
  for (int n = 0; n < count; ++n) {
    const std::string s = items.Strings(index);
    if ((caseSensitive ? AnsiCompareStr(s, text) : AnsiCompareText(s, text)) == 0) return index;
    index = index + 1 == count ? 0 : index + 1;
  }
  return -1;
}

TXcMaxPixel::TXcMaxPixel(TControl* control) : FFont(std::make_unique<TFont>()), FControl(control) {
  // OnChange is read when the font changes, not now, so a handler assigned after construction is
  // still called.
  FFont->OnChange = [this](TObject*) {
    if (OnChange) OnChange(this);
  };
}

TXcMaxPixel::~TXcMaxPixel() = default;

void TXcMaxPixel::SetUseControlFont(bool v) {
  if (v == FUseControlFont) return;
  FUseControlFont = v;
  if (OnChange) OnChange(this);
}

void TXcMaxPixel::SetLength(int v) {
  if (v == FLength) return;
  FLength = v;
  if (OnChange) OnChange(this);
}

void TXcMaxPixel::SetFont(const TFont* v) {
  // The font is copied and the caller keeps its own; null changes nothing. Notification is left to
  // the font's OnChange set in the constructor.
  if (v) FFont->Assign(*v);
}

void TXcMaxPixel::FitTextToLength(std::string& text, TFont* controlFont) {
  if (FLength == 0) return;
  // Measured as the control would show it, on a screen context.
  HDC dc = GetDC(nullptr);
  TCanvas canvas;
  canvas.SetHandle(dc);
  // The control's font counts only when the flag is set and the caller passes one; otherwise the
  // limit's own font is measured.
  canvas.Font()->Assign(FUseControlFont && controlFont ? *controlFont : *FFont);
  while (!text.empty() && canvas.TextWidth(text) > FLength) text.pop_back();
  // The canvas has to let go of the context before it is released, since the canvas itself lives
  // until the end of the method.
  canvas.SetHandle(nullptr);
  ReleaseDC(nullptr, dc);
}
