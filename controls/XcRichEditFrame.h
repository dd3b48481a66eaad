// The in-place frame a form offers to the objects embedded in its rich edits:
// one COM frame per form (it also serves as the document window), made when
// an object first asks, and the form's record of which rich edit holds the
// object active in place. The layer's forms know nothing of OLE, so the
// record is a component the form owns and frees with itself.
#pragma once

#include "platform/gui/Forms.h"
#include "platform/gui/Menus.h"
#include "platform/gui/Ole.h"

class TXcCustomRichEdit;
class TXcOleForm;

// The frame (and document window) of one form. It outlives its form when a
// caller still holds it: from then on it answers E_FAIL.
class TXcOleFrame : public TComObject<IOleInPlaceFrame> {
public:
  explicit TXcOleFrame(TXcOleForm* owner) : FOwner(owner) {}
  TXcOleForm* Owner() const { return FOwner; }
  // The form is gone: forget it and the active object.
  void Detach();
  IOleInPlaceActiveObject* ActiveObject() const { return FActiveObject.Get(); }
  HMENU SharedMenu() const { return FSharedMenu; }

  // IOleWindow
  HRESULT STDMETHODCALLTYPE GetWindow(HWND* wnd) override;
  HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL) override { return S_OK; }
  // IOleInPlaceUIWindow: the form keeps no room for an object's tool bars,
  // so only empty border space is granted.
  HRESULT STDMETHODCALLTYPE GetBorder(LPRECT border) override;
  HRESULT STDMETHODCALLTYPE RequestBorderSpace(LPCBORDERWIDTHS widths) override;
  HRESULT STDMETHODCALLTYPE SetBorderSpace(LPCBORDERWIDTHS widths) override;
  HRESULT STDMETHODCALLTYPE SetActiveObject(IOleInPlaceActiveObject* object, LPCOLESTR name) override;
  // IOleInPlaceFrame: the form has no menu bar of its own to merge.
  HRESULT STDMETHODCALLTYPE InsertMenus(HMENU shared, LPOLEMENUGROUPWIDTHS widths) override;
  HRESULT STDMETHODCALLTYPE SetMenu(HMENU shared, HOLEMENU oleMenu, HWND activeObject) override;
  HRESULT STDMETHODCALLTYPE RemoveMenus(HMENU) override { return FOwner ? S_OK : E_FAIL; }
  HRESULT STDMETHODCALLTYPE SetStatusText(LPCOLESTR) override { return FOwner ? S_OK : E_FAIL; }
  HRESULT STDMETHODCALLTYPE EnableModeless(BOOL) override { return FOwner ? S_OK : E_FAIL; }
  // A key of the accelerator table handed to the object: runs the menu
  // item of that command (S_OK), or S_FALSE when no item has it.
  HRESULT STDMETHODCALLTYPE TranslateAccelerator(LPMSG msg, WORD id) override;

protected:
  bool FindInterface(REFIID riid, void** object) override;

private:
  HWND FormWindow() const;
  TXcOleForm* FOwner;
  TComPtr<IOleInPlaceActiveObject> FActiveObject;
  HMENU FSharedMenu = nullptr;
};

// A form's OLE record: its frame, its main menu (whose shortcuts become the
// accelerators of an object active in place) and the rich edit that holds
// the active object.
class TXcOleForm : public TComponent {
public:
  LEXARO_CLASS_NAME(TXcOleForm)
  // The record of form; made when create is set, else null when it has none.
  static TXcOleForm* Of(TCustomForm* form, bool create);
  ~TXcOleForm() override;

  TCustomForm* Form() const { return FForm; }
  // Made on first use; one per form.
  TXcOleFrame* Frame();
  TMenu* Menu() const { return FMenu; }
  void SetMenu(TMenu* menu);
  TXcCustomRichEdit* ActiveOleControl() const { return FActiveOleControl; }
  void SetActiveOleControl(TXcCustomRichEdit* control);

protected:
  void Notification(TComponent* component, TOperation operation) override;

private:
  explicit TXcOleForm(TCustomForm* form);
  TCustomForm* FForm;
  TComPtr<TXcOleFrame> FFrame;
  TMenu* FMenu = nullptr;
  TXcCustomRichEdit* FActiveOleControl = nullptr;
};

// The accelerator entries of menu's items that have a shortcut, depth
// first, each running its item's command. The layer's menu items carry no
// menu group, so all of them count as the container's own (group 0).
std::vector<ACCEL> XcMenuAccelerators(const TMenu* menu);
