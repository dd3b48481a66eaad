/*
 * Answers screen readers and other accessibility clients for toolbar and menu views, with one COM
 * object per view and one per item viewer. CbAnswerGetObject hands out a view's object, and from
 * there clients walk to children, parents and opened submenus. A registry maps views and viewers
 * to their objects. When a view or viewer goes, its object is detached, and a client still holding
 * it gets E_FAIL. Actions that may start a menu loop are posted to a utility window, so the
 * client's call returns first. At shutdown the remaining clients are disconnected.
 */
#include "commandbars/CbAccessible.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <vector>

#include "commandbars/CbCommon.h"
#include "commandbars/CbExtItems.h"
#include "commandbars/CbItem.h"
#include "platform/gui/Application.h"
#include "platform/gui/SystemApi.h"
#include "platform/gui/UtilityWindow.h"
#include "platform/rtl/Unicode.h"

namespace {

// Set by InitAccessibility and false until its first call; CbDetachViewerAccObject reads it to
// skip the registry altogether.
bool OleaccAvailable = false;

class TCbCustomAccObject;
// The live objects, so that clients can be cut off at shutdown.
std::mutex LiveLock;
// Plain pointers without a counted reference, guarded by LiveLock. Constructor and destructor of
// the base class keep the list exact.
std::vector<TCbCustomAccObject*> LiveObjects;

// The caller, in the end the COM client, owns the string. The result is null when SysAllocString
// could not be found.
BSTR NewBstr(const std::wstring& s) {
  const auto allocate = OleAutApi().SysAllocString;
  return allocate ? allocate(s.c_str()) : nullptr;
}
BSTR NewBstr(const std::string& s) { return NewBstr(AnsiToWide(s)); }

// Without VariantInit only the type tag is set, which is enough to mark the variant as empty.
void InitVariant(VARIANT* v) {
  if (const auto init = OleAutApi().VariantInit) init(v);
  else v->vt = VT_EMPTY;
}

bool IsSelf(const VARIANT& v) { return v.vt == VT_I4 && v.lVal == CHILDID_SELF; }

// C++ exceptions must not cross a COM call into the client, so whatever f throws becomes
// E_UNEXPECTED.
template <class F>
HRESULT Guard(F f) {
  try {
    return f();
  } catch (...) {
    return E_UNEXPECTED;
  }
}

void SetEmpty(VARIANT* v) {
  if (v) InitVariant(v);
}

// Puts obj into the variant as an IDispatch. The reference that QueryInterface adds passes to the
// variant, so callers still release their own. A null obj leaves the variant empty and gives
// S_FALSE.
HRESULT SetDispatch(VARIANT* v, IUnknown* obj) {
  InitVariant(v);
  if (!obj) return S_FALSE;
  IDispatch* d = nullptr;
  if (FAILED(obj->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&d)))) return E_UNEXPECTED;
  v->vt = VT_DISPATCH;
  v->pdispVal = d;
  return S_OK;
}

// Common base of the view and viewer objects: it enters each one in LiveObjects and gives the
// default answers. Subclasses supply Alive, which decides whether calls are still answered, and
// DetachClient.
class TCbCustomAccObject : public TDispatchObject<IAccessible> {
public:
  TCbCustomAccObject() {
    std::lock_guard<std::mutex> lock(LiveLock);
    LiveObjects.insert(LiveObjects.begin(), this);
  }
  // Drops the pointers to the view or viewer. The object itself lives on while clients hold
  // references, but Alive is false from then on.
  virtual void DetachClient() = 0;

  // Answers every client asks in common: nothing to change, nothing to describe.
  HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* out) override {
    return Simple(child, [&] { *out = nullptr; return S_FALSE; }, out);
  }
  HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT child, BSTR* out) override {
    return Simple(child, [&] { *out = nullptr; return S_FALSE; }, out);
  }
  HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT child, long* topic) override {
    if (!file || !topic) return E_POINTER;
    *file = nullptr;
    *topic = 0;
    // The out argument only has to be non-null for the check in Simple; both results are cleared
    // already.
    return Simple(child, [] { return S_FALSE; }, file);
  }
  // Takes no child id, so it makes the pointer and Alive checks itself instead of going through
  // Simple.
  HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* out) override {
    if (!out) return E_POINTER;
    SetEmpty(out);
    return Alive() ? S_FALSE : E_FAIL;
  }
  HRESULT STDMETHODCALLTYPE put_accName(VARIANT child, BSTR) override {
    // There is no result to write, so the address of the local child serves as a non-null out that
    // passes the check in Simple.
    return Simple(child, [] { return S_FALSE; }, &child);
  }
  HRESULT STDMETHODCALLTYPE put_accValue(VARIANT child, BSTR) override {
    return Simple(child, [] { return S_FALSE; }, &child);
  }

protected:
  ~TCbCustomAccObject() override {
    std::lock_guard<std::mutex> lock(LiveLock);
    LiveObjects.erase(std::remove(LiveObjects.begin(), LiveObjects.end(), this), LiveObjects.end());
  }
  virtual bool Alive() const = 0;
  // The checks every call taking a child id makes, then f.
  template <class F, class P>
  HRESULT Simple(const VARIANT& child, F f, P* out) {
    // The order matters: the pointer is checked before f may write through it, and Alive before f
    // uses the view. Only CHILDID_SELF is accepted, because children are handed out as objects of
    // their own and not as numbered parts of this one.
    if (!out) return E_POINTER;
    return Guard([&]() -> HRESULT {
      if (!Alive()) return E_FAIL;
      if (!IsSelf(child)) return E_INVALIDARG;
      return f();
    });
  }
};

class TCbViewAccObject;
class TCbItemViewerAccObject;

// Knows the object of each view and viewer; a view's object lives as long
// as the view (one counted reference), a viewer's as long as clients hold it.
class TAccRegistry : public TComponent {
public:
  TAccRegistry() : TComponent(nullptr) {}
  LEXARO_CLASS_NAME(TAccRegistry)
  std::map<TCbView*, TCbViewAccObject*> Views;
  // These pointers are not counted: an entry must go before its object does, which the destructor
  // of TCbItemViewerAccObject sees to.
  std::map<TCbItemViewer*, TCbItemViewerAccObject*> Viewers;

protected:
  // Called when a view the registry has asked about through FreeNotification is removed; cuts off
  // the objects of that view and of its viewers.
  void Notification(TComponent* component, TOperation operation) override;
};

TAccRegistry& Registry() {
  static TAccRegistry* registry = new TAccRegistry; // outlives every view
  return *registry;
}

// One disabled window anywhere up the chain makes the answer false. For an owned popup GetParent
// gives the owner, so a popup is also held back by a disabled owner.
bool IsWindowChainEnabled(HWND wnd) {
  for (HWND w = wnd; w; w = GetParent(w))
    if (!IsWindowEnabled(w)) return false;
  return true;
}

// Whether a client may act on the view now.
bool WindowAvailable(TCbView* view) {
  TWinControl* w = view->Window();
  if (!w || !w->HandleAllocated()) return false;
  HWND h = w->Handle();
  if (!IsWindowVisible(h) || !IsWindowChainEnabled(h)) return false;
  // A view already in its menu loop counts as available whatever window is active. Otherwise its
  // window must be the active one or lie inside it.
  if (view->State & stInLoop) return true;
  HWND active = GetActiveWindow();
  return active && (active == h || IsChild(active, h));
}

// The children in viewer order. Child ids are positions in this list plus one, and the list is
// built anew for each call, so an id may mean another item once visibility changes.
std::vector<TCbItemViewer*> AccChildren(TCbView* view) {
  std::vector<TCbItemViewer*> list;
  for (int i = 0; i < view->ViewerCount(); ++i)
    if (CbCountsAsAccChild(view->Viewers(i))) list.push_back(view->Viewers(i));
  return list;
}

// WParam is 1 to execute and 0 to take the focus only; LParam is the viewer object, with a
// reference the handler releases.
constexpr UINT CM_ACCDEFERRED = WM_USER + 300;
TUtilityWindow& DeferredWindow();

// The object of a whole toolbar, menu bar or popup. FView is not owned and becomes null on
// detaching, so methods that bypass Simple test it themselves.
class TCbViewAccObject : public TCbCustomAccObject {
public:
  explicit TCbViewAccObject(TCbView* view) : FView(view) {}
  void DetachClient() override { FView = nullptr; }
  TCbView* View() const { return FView; }

  HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    return Guard([&]() -> HRESULT {
      if (!FView) return E_FAIL;
      // An open submenu has the item that opened it as its parent; any other view has the standard
      // object of its own window.
      TCbView* parent = FView->ParentView();
      if (parent && parent->OpenedViewer()) {
        IAccessible* p = CbViewerAccObject(parent->OpenedViewer());
        if (!p) return E_UNEXPECTED;
        HRESULT hr = p->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(out));
        // QueryInterface has added the client's reference, so the one from CbViewerAccObject is
        // given back.
        p->Release();
        return hr;
      }
      *out = FView->Window() && FView->Window()->HandleAllocated() ? AccObjectFromWindow(FView->Window()->Handle())
                                                                   : nullptr;
      return *out ? S_OK : E_UNEXPECTED;
    });
  }
  HRESULT STDMETHODCALLTYPE get_accChildCount(long* out) override {
    if (!out) return E_POINTER;
    *out = 0;
    return Guard([&]() -> HRESULT {
      if (!FView) return E_FAIL;
      // Which viewers count depends on flags such as Shown, so the layout is settled first.
      // get_accChild does the same, so that ids and count agree.
      FView->EnsureLayout();
      *out = static_cast<long>(AccChildren(FView).size());
      return S_OK;
    });
  }
  HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    return Guard([&]() -> HRESULT {
      if (!FView) return E_FAIL;
      if (child.vt != VT_I4) return E_INVALIDARG;
      // Id 0 means the object itself, which needs a new reference for the client.
      if (child.lVal == 0) {
        AddRef();
        *out = this;
        return S_OK;
      }
      FView->EnsureLayout();
      std::vector<TCbItemViewer*> list = AccChildren(FView);
      // Ids run from 1 to the number of children: with three children, 3 picks list[2] and both 0
      // - 1 and 4 are refused.
      if (child.lVal < 1 || static_cast<size_t>(child.lVal) > list.size()) return E_INVALIDARG;
      TCbItemViewer* v = list[static_cast<size_t>(child.lVal - 1)];
      // An item hosting a windowed control is answered with the object of that window, so clients
      // reach the control's own content. Without an allocated handle the viewer's object stands
      // in.
      if (auto* ci = dynamic_cast<TCbControlItem*>(v->Item()))
        if (auto* wc = dynamic_cast<TWinControl*>(ci->Control()); wc && wc->HandleAllocated()) {
          *out = AccObjectFromWindow(wc->Handle());
          return *out ? S_OK : E_UNEXPECTED;
        }
      IAccessible* a = CbViewerAccObject(v);
      if (!a) return E_UNEXPECTED;
      HRESULT hr = a->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(out));
      a->Release();
      return hr;
    });
  }
  HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* out) override {
    if (out) *out = nullptr;
    // A submenu is named after the item that opened it, without accelerator marks. If that gives
    // nothing, the window's caption is used.
    return Simple(child, [&]() -> HRESULT {
      std::string name;
      if (TCbView* parent = FView->ParentView(); parent && parent->OpenedViewer())
        name = StripAccelChars(parent->OpenedViewer()->GetCaptionText());
      if (name.empty() && FView->Window()) name = FView->Window()->Caption();
      *out = NewBstr(name);
      return S_OK;
    }, out);
  }
  HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* out) override {
    if (out) *out = nullptr;
    return Simple(child, [] { return S_FALSE; }, out);
  }
  HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* out) override {
    // SetEmpty tolerates null; the null pointer is then reported by Simple.
    SetEmpty(out);
    return Simple(child, [&] {
      out->vt = VT_I4;
      out->lVal = CbViewAccRole(FView);
      return S_OK;
    }, out);
  }
  HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* out) override {
    SetEmpty(out);
    return Simple(child, [&] {
      out->vt = VT_I4;
      out->lVal = 0;
      return S_OK;
    }, out);
  }
  HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT child, BSTR* out) override {
    if (out) *out = nullptr;
    return Simple(child, [&]() -> HRESULT {
      // Only a menu bar has a key of its own: the Alt key that activates it.
      if (!(FView->Style & trMenuBar)) return S_FALSE;
      *out = NewBstr(GetAltKeyName());
      return S_OK;
    }, out);
  }
  HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* out) override {
    if (!out) return E_POINTER;
    SetEmpty(out);
    // The view does not claim the focus for itself; the selected item's object reports it during a
    // menu loop.
    return FView ? S_FALSE : E_FAIL;
  }
  HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* out) override {
    if (out) *out = nullptr;
    return Simple(child, [] { return S_FALSE; }, out);
  }
  HRESULT STDMETHODCALLTYPE accSelect(long, VARIANT child) override {
    return Simple(child, [] { return DISP_E_MEMBERNOTFOUND; }, &child);
  }
  HRESULT STDMETHODCALLTYPE accLocation(long* left, long* top, long* width, long* height, VARIANT child) override {
    if (!left || !top || !width || !height) return E_POINTER;
    *left = *top = *width = *height = 0;
    return Simple(child, [&]() -> HRESULT {
      RECT r{};
      if (!FView->Window() || !FView->Window()->HandleAllocated() || !GetWindowRect(FView->Window()->Handle(), &r))
        return E_FAIL;
      *left = r.left;
      *top = r.top;
      *width = r.right - r.left;
      *height = r.bottom - r.top;
      return S_OK;
    }, &child);
  }
  HRESULT STDMETHODCALLTYPE accNavigate(long dir, VARIANT start, VARIANT* out) override {
    SetEmpty(out);
    return Simple(start, [&]() -> HRESULT {
      FView->EnsureLayout();
      std::vector<TCbItemViewer*> list = AccChildren(FView);
      // Only the steps down to the first or last child are answered. Sideways moves from a view
      // give S_FALSE.
      if (list.empty() || (dir != NAVDIR_FIRSTCHILD && dir != NAVDIR_LASTCHILD)) return S_FALSE;
      IAccessible* a = CbViewerAccObject(dir == NAVDIR_FIRSTCHILD ? list.front() : list.back());
      HRESULT hr = SetDispatch(out, a);
      // SetDispatch took its own reference for the client, so this one is released even when it
      // failed.
      if (a) a->Release();
      return hr;
    }, out);
  }
  HRESULT STDMETHODCALLTYPE accHitTest(long x, long y, VARIANT* out) override {
    if (!out) return E_POINTER;
    SetEmpty(out);
    return Guard([&]() -> HRESULT {
      if (!FView) return E_FAIL;
      if (!FView->Window() || !FView->Window()->HandleAllocated()) return S_FALSE;
      HWND wnd = FView->Window()->Handle();
      RECT r{};
      POINT sp{x, y};
      // GetWindowRect and the point are both in screen coordinates; the conversion to client
      // coordinates comes after this test.
      if (!GetWindowRect(wnd, &r) || !PtInRect(&r, sp)) return S_FALSE;
      POINT cp = sp;
      ScreenToClient(wnd, &cp);
      HWND child = ChildWindowFromPointEx(wnd, cp, CWP_SKIPINVISIBLE);
      // ChildWindowFromPointEx returns wnd itself where no child window lies, so that case goes on
      // to the viewers. Child windows come first because they cover the items beneath them.
      if (child && child != wnd) {
        IDispatch* d = AccObjectFromWindow(child);
        if (!d) return E_UNEXPECTED;
        out->vt = VT_DISPATCH;
        out->pdispVal = d;
        return S_OK;
      }
      if (TCbItemViewer* v = FView->ViewerFromPoint(Point(cp.x, cp.y))) {
        IAccessible* a = CbViewerAccObject(v);
        HRESULT hr = SetDispatch(out, a);
        if (a) a->Release();
        return hr;
      }
      // Inside the window but on no item, such as a border or gap: the view itself was hit.
      out->vt = VT_I4;
      out->lVal = CHILDID_SELF;
      return S_OK;
    });
  }
  HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override {
    return Simple(child, [] { return S_FALSE; }, &child);
  }

protected:
  bool Alive() const override { return FView != nullptr; }

private:
  TCbView* FView;
};

// The object of one item in a view. Neither pointer is owned, and the registry holds no reference,
// so it lives only as long as clients or a posted message hold it.
class TCbItemViewerAccObject : public TCbCustomAccObject {
public:
  TCbItemViewerAccObject(TCbView* view, TCbItemViewer* viewer) : FView(view), FViewer(viewer) {}
  void DetachClient() override {
    FView = nullptr;
    FViewer = nullptr;
  }
  TCbView* View() const { return FView; }

  HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    return Guard([&]() -> HRESULT {
      if (!Alive()) return E_FAIL;
      IAccessible* a = CbViewAccObject(FView);
      if (!a) return E_UNEXPECTED;
      HRESULT hr = a->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(out));
      a->Release();
      return hr;
    });
  }
  HRESULT STDMETHODCALLTYPE get_accChildCount(long* out) override {
    if (!out) return E_POINTER;
    *out = 0;
    return Guard([&]() -> HRESULT {
      if (!Alive()) return E_FAIL;
      *out = FView->OpenedViewer() == FViewer ? 1 : 0;
      return S_OK;
    });
  }
  HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    return Guard([&]() -> HRESULT {
      if (!Alive()) return E_FAIL;
      if (child.vt != VT_I4) return E_INVALIDARG;
      if (child.lVal == 0) {
        AddRef();
        *out = this;
        return S_OK;
      }
      if (child.lVal != 1 || !FView->OpenedView()) return E_INVALIDARG;
      IAccessible* a = CbViewAccObject(FView->OpenedView());
      if (!a) return E_UNEXPECTED;
      HRESULT hr = a->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(out));
      a->Release();
      return hr;
    });
  }
  HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* out) override {
    if (out) *out = nullptr;
    return Simple(child, [&] {
      std::string name = StripAccelChars(FViewer->GetCaptionText());
      // Menu-style items carry their shortcut after a tab, as in "Save", tab, "Ctrl+S";
      // toolbar-style items give the caption alone.
      if (!FViewer->IsToolbarStyle()) {
        std::string shortcut = FViewer->Item()->GetShortCutText();
        if (!shortcut.empty()) name += "\t" + shortcut;
      }
      *out = NewBstr(name);
      return S_OK;
    }, out);
  }
  HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* out) override {
    if (out) *out = nullptr;
    return Simple(child, [&]() -> HRESULT {
      if (auto* edit = dynamic_cast<TCbEditItem*>(FViewer->Item())) {
        *out = NewBstr(edit->Text());
        return S_OK;
      }
      *out = NewBstr(std::wstring());
      return S_FALSE;
    }, out);
  }
  HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* out) override {
    SetEmpty(out);
    return Simple(child, [&] {
      out->vt = VT_I4;
      out->lVal = FViewer->GetAccRole();
      return S_OK;
    }, out);
  }
  HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* out) override {
    SetEmpty(out);
    return Simple(child, [&] {
      out->vt = VT_I4;
      out->lVal = State();
      return S_OK;
    }, out);
  }
  HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT child, BSTR* out) override {
    if (out) *out = nullptr;
    return Simple(child, [&]() -> HRESULT {
      if (!FViewer->CaptionShown()) return S_FALSE;
      char accel = AccelCharOf(FViewer->GetCaptionText());
      if (!accel) return S_FALSE;
      // CharLowerA treats a value with a zero high part as a single character and returns it
      // converted: 'F' (0x46) comes back as 'f' (0x66). The step through unsigned char keeps
      // characters above 127 from being sign-extended into what would look like a string address.
      char lower = static_cast<char>(reinterpret_cast<uintptr_t>(CharLowerA(reinterpret_cast<LPSTR>(
          static_cast<uintptr_t>(static_cast<unsigned char>(accel))))));
      std::string text(1, lower);
      // In a popup the letter alone works; on a bar it needs Alt, so 'F' gives "f" in a popup and
      // "Alt+f" on a bar.
      if (!FView->IsPopup) text = GetAltKeyName() + "+" + text;
      *out = NewBstr(text);
      return S_OK;
    }, out);
  }
  HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* out) override {
    if (!out) return E_POINTER;
    SetEmpty(out);
    return Guard([&]() -> HRESULT {
      if (!Alive()) return E_FAIL;
      // An item is focused only while its view runs the menu loop; mere selection, as under the
      // mouse, is not focus.
      if ((FView->State & stInLoop) && FView->Selected() == FViewer) {
        out->vt = VT_I4;
        out->lVal = CHILDID_SELF;
        return S_OK;
      }
      return S_FALSE;
    });
  }
  HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* out) override {
    if (out) *out = nullptr;
    return Simple(child, [&]() -> HRESULT {
      if (!Actionable()) return S_FALSE;
      // The first match wins: an item whose submenu is open says "Close", not "Open". This mirrors
      // accDoDefaultAction, which closes an open submenu.
      const char* text = FView->OpenedViewer() == FViewer                ? "Close"
                         : (FViewer->Item()->ItemStyle() & tsSubmenu)    ? "Open"
                         : (FView->IsPopup || (FView->Style & trMenuBar)) ? "Execute"
                                                                          : "Press";
      *out = NewBstr(text);
      return S_OK;
    }, out);
  }
  HRESULT STDMETHODCALLTYPE accSelect(long flags, VARIANT child) override {
    return Simple(child, [&]() -> HRESULT {
      // The flags must be exactly SELFLAG_TAKEFOCUS; combinations with other selection flags are
      // refused.
      if (flags != SELFLAG_TAKEFOCUS) return E_INVALIDARG;
      // Items scrolled out of sight are accepted because RevealSelection follows; items that are
      // only behind the chevron are not.
      if (!WindowAvailable(FView) || !(FViewer->Shown || FViewer->ScrolledOut)) return E_FAIL;
      FView->Select(FViewer);
      FView->RevealSelection();
      // Outside a loop the selection has no keyboard focus, so a top-level view is asked to start
      // one, later and without executing.
      if (!(FView->State & stInLoop) && !FView->ParentView()) PostDeferred(false);
      return S_OK;
    }, &child);
  }
  HRESULT STDMETHODCALLTYPE accLocation(long* left, long* top, long* width, long* height, VARIANT child) override {
    if (!left || !top || !width || !height) return E_POINTER;
    *left = *top = *width = *height = 0;
    return Simple(child, [&]() -> HRESULT {
      TWinControl* w = FView->Window();
      if (!w || !w->HandleAllocated()) return E_FAIL;
      // BoundsRect is in client coordinates, while clients expect screen coordinates.
      POINT p{FViewer->BoundsRect.Left, FViewer->BoundsRect.Top};
      ClientToScreen(w->Handle(), &p);
      *left = p.x;
      *top = p.y;
      *width = FViewer->BoundsRect.Width();
      *height = FViewer->BoundsRect.Height();
      return S_OK;
    }, &child);
  }
  HRESULT STDMETHODCALLTYPE accNavigate(long dir, VARIANT start, VARIANT* out) override {
    SetEmpty(out);
    return Simple(start, [&]() -> HRESULT {
      IAccessible* a = nullptr;
      if (dir == NAVDIR_FIRSTCHILD || dir == NAVDIR_LASTCHILD) {
        if (!FView->OpenedView()) return S_FALSE;
        a = CbViewAccObject(FView->OpenedView());
      } else {
        // Direction on the screen is ignored: up, left and previous all mean the viewer before,
        // and down, right and next the one after, whether the view is a bar or a menu.
        bool back = dir == NAVDIR_UP || dir == NAVDIR_LEFT || dir == NAVDIR_PREVIOUS;
        bool forward = dir == NAVDIR_DOWN || dir == NAVDIR_RIGHT || dir == NAVDIR_NEXT;
        if (!back && !forward) return S_FALSE;
        std::vector<TCbItemViewer*> list = AccChildren(FView);
        auto it = std::find(list.begin(), list.end(), FViewer);
        // The item may itself not count as a child at present, and then it has no neighbours. The
        // ends do not wrap around.
        if (it == list.end()) return S_FALSE;
        if (back && it == list.begin()) return S_FALSE;
        if (forward && it + 1 == list.end()) return S_FALSE;
        a = CbViewerAccObject(back ? *(it - 1) : *(it + 1));
      }
      HRESULT hr = SetDispatch(out, a);
      if (a) a->Release();
      return hr;
    }, out);
  }
  HRESULT STDMETHODCALLTYPE accHitTest(long x, long y, VARIANT* out) override {
    if (!out) return E_POINTER;
    SetEmpty(out);
    return Guard([&]() -> HRESULT {
      if (!Alive()) return E_FAIL;
      TWinControl* w = FView->Window();
      if (!w || !w->HandleAllocated()) return S_FALSE;
      POINT p{x, y};
      ScreenToClient(w->Handle(), &p);
      if (!FViewer->BoundsRect.Contains(Point(p.x, p.y))) return S_FALSE;
      out->vt = VT_I4;
      out->lVal = CHILDID_SELF;
      return S_OK;
    });
  }
  HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override {
    return Simple(child, [&]() -> HRESULT {
      if (!Actionable()) return E_FAIL;
      // The item's submenu is open, so the action closes it. On a bar the menu loop ends as well;
      // in a popup the loop goes on.
      if (FView->OpenedViewer() == FViewer) {
        FView->CancelDropDowns();
        if ((FView->State & stInLoop) && !FView->IsPopup) FView->EndLoop();
        return S_OK;
      }
      FView->Select(FViewer);
      FView->RevealSelection();
      // The selection is made at once, but executing waits for the message, since it may open a
      // menu or run a loop.
      PostDeferred(true);
      return S_OK;
    }, &child);
  }

  // Runs after the client's call has returned: a menu loop never runs
  // inside it.
  void HandleDeferredAction(bool execute) {
    // Time has passed since the request was posted, so the view, the item and the window are all
    // checked again.
    if (!Alive()) return;
    if (execute ? !Actionable() : !WindowAvailable(FView)) return;
    FView->Select(FViewer);
    FView->RevealSelection();
    // A loop already running only needs telling to execute; a request for focus was met by the
    // selection above.
    if (FView->State & stInLoop) {
      if (execute) FView->ExecuteSelection(false);
    } else if (!FView->ParentView() && !GetCapture()) {
      // Passes 6 to execute the selection and 4 for focus alone. The loop is not started for a
      // submenu or while some window has the mouse captured.
      FView->RunToolbarLoop(static_cast<uint8_t>(4 | (execute ? 2 : 0)));
    }
  }

protected:
  // A viewer that its view no longer lists counts as dead even before it has been detached.
  bool Alive() const override { return FView && FViewer && FView->IndexOf(FViewer) >= 0; }

private:
  // Shared by the action's name, its execution and the deferred check, so all three agree on when
  // an item can be acted on.
  bool Actionable() const {
    TCbCustomItem* item = FViewer->Item();
    return CbCountsAsAccChild(FViewer) && item->Enabled() && (item->ItemStyle() & tsSelectable) &&
           WindowAvailable(FView);
  }
  long State() const {
    long s = 0;
    TCbCustomItem* item = FViewer->Item();
    if (FView->Selected() == FViewer) {
      s |= STATE_SYSTEM_HOTTRACKED;
      if (FView->State & stInLoop) s |= STATE_SYSTEM_FOCUSED;
      if (FView->MouseOverSelection() && FView->MouseCaptured()) s |= STATE_SYSTEM_PRESSED;
    }
    if (item->ItemStyle() & tsSubmenu) s |= STATE_SYSTEM_HASPOPUP;
    // An item only behind the chevron is a child for clients but falls to the invisible state
    // here.
    if (FViewer->Shown || FViewer->ScrolledOut) {
      if (WindowAvailable(FView)) s |= STATE_SYSTEM_FOCUSABLE;
    } else {
      s |= STATE_SYSTEM_INVISIBLE;
    }
    // Separators and other items that cannot be selected are reported as unavailable too, not just
    // disabled ones.
    if (!item->Enabled() || !(item->ItemStyle() & tsSelectable)) s |= STATE_SYSTEM_UNAVAILABLE;
    if (item->Checked()) s |= STATE_SYSTEM_CHECKED;
    return s;
  }
  // The message carries a bare pointer, so the extra reference keeps the object alive if the
  // client lets go before it is handled.
  void PostDeferred(bool execute) {
    AddRef(); // released when the message has run
    PostMessageW(DeferredWindow().Handle(), CM_ACCDEFERRED, execute ? 1 : 0, reinterpret_cast<LPARAM>(this));
  }
  // Searches by object and not by viewer: FViewer is null after detaching, and the viewer may by
  // then be registered with a newer object. Finding no entry is normal.
  ~TCbItemViewerAccObject() override {
    auto& map = Registry().Viewers;
    for (auto it = map.begin(); it != map.end(); ++it)
      if (it->second == this) {
        map.erase(it);
        break;
      }
  }

  TCbView* FView;
  TCbItemViewer* FViewer;
};

void TAccRegistry::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  if (operation != opRemove) return;
  // The pointer serves only as a key for comparison and is not read through here.
  auto* view = static_cast<TCbView*>(static_cast<void*>(component));
  auto found = Views.find(view);
  if (found == Views.end()) return;
  // Viewers' objects are detached first, while the view is still known; erase returns the next
  // position, which keeps the loop valid.
  for (auto it = Viewers.begin(); it != Viewers.end();) {
    if (it->second->View() == view) {
      it->second->DetachClient();
      it = Viewers.erase(it);
    } else {
      ++it;
    }
  }
  // Kept aside because erasing the entry invalidates found. Detaching comes before Release, since
  // clients may still hold the object and must then get E_FAIL.
  TCbViewAccObject* obj = found->second;
  Views.erase(found);
  obj->DetachClient();
  obj->Release();
}

TUtilityWindow& DeferredWindow() {
  static TUtilityWindow* window = new TUtilityWindow([](TMessage& msg) {
    if (msg.Msg != CM_ACCDEFERRED) return;
    auto* obj = reinterpret_cast<TCbItemViewerAccObject*>(msg.LParam);
    try {
      obj->HandleDeferredAction(msg.WParam != 0);
    } catch (...) {
      Application->HandleCurrentException();
    }
    // Gives back the reference taken by PostDeferred, also after an exception, which has been
    // handed to the application above.
    obj->Release();
    msg.Result = 0;
  });
  return *window;
}

} // namespace

bool InitAccessibility() {
  const TOleAccApi& api = OleAccApi();
  // Both functions are needed: one to pass objects to clients, the other to get the standard
  // objects of windows.
  OleaccAvailable = api.LresultFromObject && api.AccessibleObjectFromWindow;
  return OleaccAvailable;
}

void RaiseAccEvent(DWORD event, HWND wnd, LONG objectId, LONG childId) {
  if (auto notify = User32Api().NotifyWinEvent) notify(event, wnd, objectId, childId);
}

// Returns the system's standard object for a window with a reference the caller owns, or null on
// failure.
IDispatch* AccObjectFromWindow(HWND wnd) {
  if (!InitAccessibility()) return nullptr;
  IDispatch* d = nullptr;
  if (FAILED(OleAccApi().AccessibleObjectFromWindow(wnd, static_cast<DWORD>(OBJID_WINDOW), IID_IDispatch,
                                         reinterpret_cast<void**>(&d))))
    return nullptr;
  return d;
}

std::string GetAltKeyName() {
  wchar_t buffer[256] = {};
  // GetKeyNameText expects the scan code from bit 16 up, as in a key message's lParam: Alt's 0x38
  // becomes 0x380000.
  LONG code = static_cast<LONG>(MapVirtualKeyW(VK_MENU, 0) << 16);
  int n = GetKeyNameTextW(code, buffer, 256);
  return n > 0 ? WideToAnsi(std::wstring_view(buffer, static_cast<size_t>(n))) : std::string("Alt");
}

void DisconnectAccObjects() {
  // Works on a copy, with the lock released: disconnecting may drop the last reference to an
  // object, and its destructor takes LiveLock, which cannot be locked twice by one thread.
  std::vector<TCbCustomAccObject*> list;
  {
    std::lock_guard<std::mutex> lock(LiveLock);
    list = LiveObjects;
  }
  for (TCbCustomAccObject* obj : list) CoDisconnectObject(static_cast<IAccessible*>(obj), 0);
}

int LiveAccObjectCount() {
  std::lock_guard<std::mutex> lock(LiveLock);
  return static_cast<int>(LiveObjects.size());
}

// The interface id is taken from the header (__uuidof): the import library's
// IID_IAccessible symbol resolves to a code thunk, not to the id.
bool CbAnswerGetObject(TCbView* view, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  // Compared as 32 bits: OBJID_CLIENT is negative, and lParam may arrive with or without sign
  // extension in 64-bit programs.
  if (static_cast<DWORD>(lParam) != static_cast<DWORD>(OBJID_CLIENT) || !view || !InitAccessibility()) return false;
  IAccessible* obj = CbViewAccObject(view);
  if (!obj) return false;
  result = OleAccApi().LresultFromObject(__uuidof(IAccessible), wParam, obj);
  // LresultFromObject holds its own reference until the client picks the object up, so ours can
  // go.
  obj->Release();
  return true;
}

// Finds or makes the view's object and returns it with a reference for the caller. A new object
// gets two: the caller's and the view's, which Notification releases.
IAccessible* CbViewAccObject(TCbView* view) {
  if (!view || !InitAccessibility()) return nullptr;
  TAccRegistry& reg = Registry();
  auto it = reg.Views.find(view);
  TCbViewAccObject* obj;
  if (it != reg.Views.end()) {
    obj = it->second;
  } else {
    obj = new TCbViewAccObject(view);
    obj->AddRef(); // the view's own reference
    reg.Views[view] = obj;
    // Without this the registry would not hear of the view's end, and its entry would keep a
    // dangling pointer.
    view->FreeNotification(&reg);
  }
  obj->AddRef();
  return obj;
}

IAccessible* CbViewerAccObject(TCbItemViewer* viewer) {
  if (!viewer || !viewer->View() || !InitAccessibility()) return nullptr;
  TAccRegistry& reg = Registry();
  // The view's object first: it is what tells the viewers' objects that
  // their view is gone.
  IAccessible* viewObj = CbViewAccObject(viewer->View());
  // Only its creation mattered; the registry's own reference keeps it.
  if (viewObj) viewObj->Release();
  auto it = reg.Viewers.find(viewer);
  if (it != reg.Viewers.end()) {
    // An entry made for another view is out of date: its object is detached, and a new one takes
    // its place under the same viewer.
    if (it->second->View() == viewer->View()) {
      it->second->AddRef();
      return it->second;
    }
    it->second->DetachClient();
  }
  auto* obj = new TCbItemViewerAccObject(viewer->View(), viewer);
  // The map stores the pointer without counting it; the one reference taken below belongs to the
  // caller.
  reg.Viewers[viewer] = obj;
  obj->AddRef();
  return obj;
}

// Cuts off a viewer's object before the viewer goes. Clients keep the object but get E_FAIL from
// it, and a viewer without an object is simply ignored.
void CbDetachViewerAccObject(TCbItemViewer* viewer) {
  if (!OleaccAvailable) return; // no object was ever made
  auto& map = Registry().Viewers;
  auto it = map.find(viewer);
  if (it == map.end()) return;
  it->second->DetachClient();
  map.erase(it);
}

// Items behind the chevron or scrolled out count although they are not on screen, so clients can
// still find them. A null viewer does not count.
bool CbCountsAsAccChild(const TCbItemViewer* v) { return v && (v->Shown || v->BehindChevron || v->ScrolledOut); }

// The first match decides, so the order matters: a separator in a popup is a separator and not a
// menu item, and a submenu makes a button menu only on a plain toolbar.
long CbViewerAccRole(const TCbItemViewer* v) {
  TCbCustomItem* item = v->Item();
  if (dynamic_cast<const TCbEditItemViewer*>(v)) return ROLE_SYSTEM_TEXT;
  if (dynamic_cast<TCbControlItem*>(item)) return ROLE_SYSTEM_CLIENT;
  if (item->ItemStyle() & tsSeparator) return ROLE_SYSTEM_SEPARATOR;
  if (v->View()->IsPopup || (v->View()->Style & trMenuBar)) return ROLE_SYSTEM_MENUITEM;
  if (item->ItemStyle() & tsSubmenu) return ROLE_SYSTEM_BUTTONMENU;
  return ROLE_SYSTEM_PUSHBUTTON;
}

long TCbItemViewer::GetAccRole() const { return CbViewerAccRole(this); }

long CbViewAccRole(const TCbView* view) {
  // Tested first, so a popup stays a popup even if its style includes trMenuBar.
  if (view->IsPopup) return ROLE_SYSTEM_MENUPOPUP;
  if (view->Style & trMenuBar) return ROLE_SYSTEM_MENUBAR;
  return ROLE_SYSTEM_TOOLBAR;
}

TUnit CbAccessibilityUnit() {
  TUnit unit;
  unit.Name = "CbAccessibility";
  unit.Level = ulCbAccessibility;
  // At shutdown outside clients are cut off, so that none calls into objects whose program is
  // ending.
  unit.Finalize = [] { DisconnectAccObjects(); };
  return unit;
}
