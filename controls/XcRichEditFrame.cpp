/*
 * Gives objects embedded in a form's rich edits what they need to activate in place: a frame, the
 * form's accelerators and its menu bar. The rich edit's callback gets the form's record from
 * TXcOleForm::Of, takes the frame from it and hands that one object out as both frame and document
 * window. ShowContainerUI(FALSE) sets this state up and ShowContainerUI(TRUE) takes it down. The
 * record remembers which rich edit holds the active object, and its destructor detaches the frame,
 * which may live on in other hands without an owner.
 */
#include "controls/XcRichEditFrame.h"

#include "controls/XcRichEdit.h"
#include "platform/gui/Application.h"

#include <functional>

// ---- The frame ----------------------------------------------------------------------

bool TXcOleFrame::FindInterface(REFIID riid, void** object) {
  // One object is the window, the document window and the frame.
  if (IsEqualIID(riid, IID_IOleWindow) || IsEqualIID(riid, IID_IOleInPlaceUIWindow)) {
    *object = static_cast<IOleInPlaceFrame*>(this);
    return true;
  }
  return TComObject<IOleInPlaceFrame>::FindInterface(riid, object);
}

void TXcOleFrame::Detach() {
  FOwner = nullptr;
  FActiveObject = {};
  FSharedMenu = nullptr;
}

HWND TXcOleFrame::FormWindow() const {
  // No owner means the frame was detached; GetWindow, GetBorder and SetMenu turn the null into
  // E_FAIL.
  if (!FOwner || !FOwner->Form()) return nullptr;
  return FOwner->Form()->Handle();
}

HRESULT STDMETHODCALLTYPE TXcOleFrame::GetWindow(HWND* wnd) {
  if (!wnd) return E_POINTER;
  *wnd = nullptr;
  return ComCall([&] {
    *wnd = FormWindow();
    return *wnd ? S_OK : E_FAIL;
  });
}

HRESULT STDMETHODCALLTYPE TXcOleFrame::GetBorder(LPRECT border) {
  if (!border) return E_POINTER;
  return ComCall([&] {
    HWND wnd = FormWindow();
    if (!wnd) return E_FAIL;
    ::GetClientRect(wnd, border);
    return S_OK;
  });
}

namespace {
// Null and four zero widths count alike as asking for nothing. A tool bar 24 pixels high, {0, 24,
// 0, 0}, is refused by both methods below.
bool NoBorder(LPCBORDERWIDTHS widths) {
  return !widths || (widths->left == 0 && widths->top == 0 && widths->right == 0 && widths->bottom == 0);
}
} // namespace

HRESULT STDMETHODCALLTYPE TXcOleFrame::RequestBorderSpace(LPCBORDERWIDTHS widths) {
  if (!FOwner) return E_FAIL;
  return NoBorder(widths) ? S_OK : INPLACE_E_NOTOOLSPACE;
}

HRESULT STDMETHODCALLTYPE TXcOleFrame::SetBorderSpace(LPCBORDERWIDTHS widths) {
  if (!FOwner) return E_FAIL;
  return NoBorder(widths) ? S_OK : OLE_E_INVALIDRECT;
}

HRESULT STDMETHODCALLTYPE TXcOleFrame::SetActiveObject(IOleInPlaceActiveObject* object, LPCOLESTR) {
  if (!FOwner) return E_FAIL;
  // A null object, which OLE passes on deactivation, clears the previous one.
  FActiveObject = TComPtr<IOleInPlaceActiveObject>(object);
  return S_OK;
}

// Of the six group counts, 0, 2 and 4 are the container's to fill; 1, 3 and 5 are left to the
// object.
HRESULT STDMETHODCALLTYPE TXcOleFrame::InsertMenus(HMENU shared, LPOLEMENUGROUPWIDTHS widths) {
  if (!FOwner) return E_FAIL;
  if (!shared || !widths) return E_INVALIDARG;
  // The container's groups (File, Container, Window) stay empty.
  widths->width[0] = widths->width[2] = widths->width[4] = 0;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE TXcOleFrame::SetMenu(HMENU shared, HOLEMENU oleMenu, HWND activeObject) {
  return ComCall([&] {
    HWND wnd = FormWindow();
    if (!wnd) return E_FAIL;
    // The object's menu goes on the form's bar while it is active and
    // comes off again with a null menu.
    FSharedMenu = shared;
    ::SetMenu(wnd, shared);
    // The descriptor makes OLE route menu messages between the form's window and the object's; the
    // all-null call below removes it.
    if (shared) return OleSetMenuDescriptor(oleMenu, wnd, activeObject, this, FActiveObject.Get());
    return OleSetMenuDescriptor(nullptr, wnd, nullptr, nullptr, nullptr);
  });
}

namespace {
// Depth first, and the first match wins. The root item has no parent, so it is not returned even
// when its command equals id.
TMenuItem* FindCommand(TMenuItem* item, WORD id) {
  if (!item) return nullptr;
  if (item->Command() == id && item->Parent()) return item;
  for (int i = 0; i < item->Count(); ++i)
    if (TMenuItem* found = FindCommand(item->Items(i), id)) return found;
  return nullptr;
}
} // namespace

HRESULT STDMETHODCALLTYPE TXcOleFrame::TranslateAccelerator(LPMSG, WORD id) {
  return ComCall([&] {
    if (!FOwner) return E_FAIL;
    TMenuItem* item = FOwner->Menu() ? FindCommand(FOwner->Menu()->Items(), id) : nullptr;
    // A disabled item is treated like a missing one, so S_FALSE tells the object that the key was
    // not handled.
    if (!item || !item->Enabled()) return S_FALSE;
    item->Click();
    return S_OK;
  });
}

// ---- The form's record --------------------------------------------------------------

TXcOleForm::TXcOleForm(TCustomForm* form) : TComponent(form), FForm(form) {}

TXcOleForm::~TXcOleForm() {
  if (FFrame) FFrame->Detach();
}

// The new record is owned by the form, so the next search finds it again; with the constructor
// private, that keeps one record per form.
TXcOleForm* TXcOleForm::Of(TCustomForm* form, bool create) {
  if (!form) return nullptr;
  for (int i = 0; i < form->ComponentCount(); ++i)
    if (auto* record = dynamic_cast<TXcOleForm*>(form->Components(i))) return record;
  return create ? new TXcOleForm(form) : nullptr;
}

TXcOleFrame* TXcOleForm::Frame() {
  if (!FFrame) FFrame = TComPtr<TXcOleFrame>(new TXcOleFrame(this));
  return FFrame.Get();
}

void TXcOleForm::SetMenu(TMenu* menu) {
  // The free notification follows the pointer: dropped for the old menu, asked for on the new one,
  // so that Notification can null FMenu before it dangles. SetActiveOleControl works the same way.
  if (FMenu == menu) return;
  if (FMenu) FMenu->RemoveFreeNotification(this);
  FMenu = menu;
  if (FMenu) FMenu->FreeNotification(this);
}

void TXcOleForm::SetActiveOleControl(TXcCustomRichEdit* control) {
  if (FActiveOleControl == control) return;
  if (FActiveOleControl) FActiveOleControl->RemoveFreeNotification(this);
  FActiveOleControl = control;
  if (FActiveOleControl) FActiveOleControl->FreeNotification(this);
}

void TXcOleForm::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  if (operation != opRemove) return;
  if (component == FMenu) FMenu = nullptr;
  if (component == FActiveOleControl) FActiveOleControl = nullptr;
}

std::vector<ACCEL> XcMenuAccelerators(const TMenu* menu) {
  std::vector<ACCEL> table;
  if (!menu) return table;
  std::function<void(const TMenuItem*)> walk = [&](const TMenuItem* item) {
    for (int i = 0; i < item->Count(); ++i) {
      const TMenuItem* child = item->Items(i);
      // A hidden item takes its whole submenu out of the table. Disabled items stay in, because
      // TranslateAccelerator tests Enabled when the key arrives.
      if (!child->Visible()) continue;
      if (TShortCut key = child->ShortCut()) {
        BYTE flags = FVIRTKEY;
        if (key & scShift) flags |= FSHIFT;
        if (key & scCtrl) flags |= FCONTROL;
        if (key & scAlt) flags |= FALT;
        // The low byte is the virtual key. Ctrl+S gives FVIRTKEY | FCONTROL with key 0x53.
        table.push_back(ACCEL{flags, static_cast<WORD>(key & 0xFF), child->Command()});
      }
      walk(child);
    }
  };
  walk(menu->Items());
  return table;
}

// ---- The rich edit's side -----------------------------------------------------------

TRichEditOleCallback::~TRichEditOleCallback() {
  if (FAccelTable) DestroyAcceleratorTable(FAccelTable);
}

void TRichEditOleCallback::PrepareFrame() {
  // Does nothing once a frame is held. FFrameForm stays null when in-place activation is off or
  // there is no parent form, so callers must test it.
  if (FFrameForm || !FRichEdit->AllowInPlace()) return;
  // The layer has no MDI forms: the parent form is always the frame.
  TCustomForm* form = GetParentForm(FRichEdit);
  if (!form) return;
  TXcOleFrame* frame = TXcOleForm::Of(form, true)->Frame();
  FFrameForm = TComPtr<TXcOleFrame>(frame);
  FDocForm = TComPtr<TXcOleFrame>(frame);
}

HRESULT STDMETHODCALLTYPE TRichEditOleCallback::GetInPlaceContext(LPOLEINPLACEFRAME* frame, LPOLEINPLACEUIWINDOW* doc,
                                                                   LPOLEINPLACEFRAMEINFO frameInfo) {
  if (frame) *frame = nullptr;
  if (doc) *doc = nullptr;
  return ComCall([&] {
    PrepareFrame();
    if (!FFrameForm || !FRichEdit->AllowInPlace()) return E_NOTIMPL;
    if (!frame || !doc || !frameInfo) return E_POINTER;
    HWND frameWnd = nullptr;
    if (FAILED(FFrameForm->GetWindow(&frameWnd))) return E_FAIL;
    // The table is built once per activation and kept until ShowContainerUI(TRUE) destroys it.
    // Owner() cannot be null here, since GetWindow has just succeeded through it.
    if (!FAccelTable) {
      std::vector<ACCEL> entries = XcMenuAccelerators(FFrameForm->Owner()->Menu());
      if (!entries.empty()) {
        FAccelTable = CreateAcceleratorTableW(entries.data(), static_cast<int>(entries.size()));
        if (!FAccelTable) return E_OUTOFMEMORY;
      }
      FAccelCount = static_cast<int>(entries.size());
    }
    // The caller receives its own references and releases them; FFrameForm and FDocForm keep
    // theirs.
    FFrameForm->AddRef();
    *frame = FFrameForm.Get();
    FDocForm->AddRef();
    *doc = FDocForm.Get();
    frameInfo->fMDIApp = FALSE;
    frameInfo->hwndFrame = frameWnd;
    frameInfo->haccel = FAccelTable;
    frameInfo->cAccelEntries = static_cast<UINT>(FAccelCount);
    return S_OK;
  });
}

HRESULT STDMETHODCALLTYPE TRichEditOleCallback::ShowContainerUI(BOOL show) {
  return ComCall([&] {
    if (!show) PrepareFrame();
    if (!FFrameForm || !FFrameForm->Owner()) return E_NOTIMPL;
    if (!show) {
      // The layer's forms do not scroll, so there is no auto-scroll to
      // hold off while the object is active.
      MakeActiveOleControl();
      return S_OK;
    }
    // The order matters: the menu, the border and EndActivation still go through FFrameForm, so it
    // is released last.
    FFrameForm->SetMenu(nullptr, nullptr, nullptr);
    FFrameForm->SetBorderSpace(nullptr);
    EndActivation();
    if (FAccelTable) DestroyAcceleratorTable(FAccelTable);
    FAccelTable = nullptr;
    FAccelCount = 0;
    FFrameForm = {};
    FDocForm = {};
    return S_OK;
  });
}

void TRichEditOleCallback::MakeActiveOleControl() {
  try {
    TXcOleForm* record = FFrameForm->Owner();
    TXcCustomRichEdit* other = record->ActiveOleControl();
    // This comes before the new control is recorded. If deactivating the other edit ends in its
    // EndActivation, that clears only its own entry, not the one set below.
    if (other && other != FRichEdit && other->RichEditOle()) other->RichEditOle()->InPlaceDeactivate();
    record->SetActiveOleControl(FRichEdit);
    if (FRichEdit->AllowInPlace() && FRichEdit->CanFocus()) FRichEdit->SetFocus();
  } catch (const std::exception& e) {
    Application->HandleException(e);
  }
}

void TRichEditOleCallback::EndActivation() {
  try {
    TXcOleForm* record = FFrameForm->Owner();
    // Another rich edit may have taken over already; its entry must stay.
    if (record->ActiveOleControl() == FRichEdit) record->SetActiveOleControl(nullptr);
    // Focus returns to the edit only if the form still regards it as the active control, so focus
    // is not pulled away from another one.
    if (record->Form()->ActiveControl() == FRichEdit && FRichEdit->AllowInPlace()) {
      ::SetFocus(FRichEdit->Handle());
      if (FRichEdit->OnSelectionChange) FRichEdit->OnSelectionChange(FRichEdit);
    }
  } catch (const std::exception& e) {
    Application->HandleException(e);
  }
}
