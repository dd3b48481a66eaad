// OLE on the main thread (drag and drop, the clipboard's data objects and
// accessibility need it), a base for our own COM objects, and what data
// exchange is made of: FORMATETC and STGMEDIUM helpers, an IStream over our
// streams, a data object, a drop source and drop targets tied to a window's
// life, the system's drag loop and the shell's drag-image helper.
#pragma once

#include "platform/gui/Win.h"

#include <ole2.h>
#include <richole.h>
#include <shlobj.h>

#include <atomic>
#include <functional>
#include <memory>
#include <tuple>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/gui/Controls.h"
#include "platform/rtl/Units.h"

class TStream;
class TBitmap;

// OleInitialize for the calling thread (the main thread, from the unit
// below). True when OLE is usable on the thread afterwards: also when it was
// initialised before; false when the thread runs COM in the multithreaded
// model. Each successful call is balanced by OleUninitializeMainThread.
bool OleInitializeMainThread();
void OleUninitializeMainThread();
// Whether OleInitializeMainThread succeeded and was not yet balanced.
bool OleInitialized();

// The unit that initialises OLE at start-up and uninitialises it at the end,
// right after crash reporting and before anything that makes windows.
constexpr int ulOle = ulCrashReport + 10;
TUnit OleUnit();

// The interface id of a COM interface; the SDK headers leave a few without
// one for __uuidof.
template <class Interface>
inline const IID& ComInterfaceId() {
  return __uuidof(Interface);
}
template <>
inline const IID& ComInterfaceId<IRichEditOleCallback>() {
  return IID_IRichEditOleCallback;
}

// Our COM objects alive in the process, of every kind (for leak checks).
long ComObjectsAlive();
namespace olebase {
void CountComObject(int delta);
}

// A COM object of ours implementing the given interfaces: reference
// counted, answering QueryInterface for IUnknown and each interface. The
// count starts at 0: the creator takes the first reference (AddRef); the
// last Release deletes the object. Operations of the interfaces catch every
// exception themselves (see ComCall): no exception crosses a COM method.
template <class... Interfaces>
class TComObject : public Interfaces... {
  static_assert(sizeof...(Interfaces) > 0, "at least one interface");

public:
  TComObject() {
    ++LiveCount();
    olebase::CountComObject(1);
  }
  TComObject(const TComObject&) = delete;
  TComObject& operator=(const TComObject&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (!FindInterface(riid, object)) return E_NOINTERFACE;
    static_cast<IUnknown*>(*object)->AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++FRefCount); }
  ULONG STDMETHODCALLTYPE Release() override {
    long count = --FRefCount;
    if (count == 0) delete this;
    return static_cast<ULONG>(count);
  }
  long RefCount() const { return FRefCount; }
  // Objects of this instantiation alive in the process.
  static long Live() { return LiveCount(); }
  // The object as its first interface (its identity for IUnknown).
  IUnknown* Unknown() { return static_cast<First*>(this); }

protected:
  virtual ~TComObject() {
    --LiveCount();
    olebase::CountComObject(-1);
  }
  // The interface riid names, or false; derived objects add more.
  virtual bool FindInterface(REFIID riid, void** object) {
    if (IsEqualIID(riid, IID_IUnknown)) {
      *object = Unknown();
      return true;
    }
    return (Match<Interfaces>(riid, object) || ...);
  }

private:
  using First = std::tuple_element_t<0, std::tuple<Interfaces...>>;
  template <class I>
  bool Match(REFIID riid, void** object) {
    if (!IsEqualIID(riid, ComInterfaceId<I>())) return false;
    *object = static_cast<I*>(this);
    return true;
  }
  static std::atomic<long>& LiveCount() {
    static std::atomic<long> count{0};
    return count;
  }
  std::atomic<long> FRefCount{0};
};

// Runs body inside a COM method: an exception becomes failure (E_OUTOFMEMORY
// for a failed allocation, E_UNEXPECTED for anything else).
HRESULT ComCall(const std::function<HRESULT()>& body) noexcept;

// A COM object implementing Interface (IDispatch or an interface derived from
// it, such as IAccessible): as TComObject, answering for IDispatch too, with
// IDispatch's four operations returning E_NOTIMPL (no type information;
// clients use the interface's own operations).
template <class Interface = IDispatch>
class TDispatchObject : public TComObject<Interface> {
  static_assert(std::is_base_of_v<IDispatch, Interface>, "the interface derives from IDispatch");

public:
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }

protected:
  bool FindInterface(REFIID riid, void** object) override {
    if (IsEqualIID(riid, IID_IDispatch)) {
      *object = static_cast<Interface*>(this);
      return true;
    }
    return TComObject<Interface>::FindInterface(riid, object);
  }
};

// Holds one reference to a COM interface (AddRef on copy, Release at the end).
template <class I>
class TComPtr {
public:
  TComPtr() = default;
  // Takes over a reference the caller already holds.
  static TComPtr Attach(I* p) {
    TComPtr r;
    r.FPtr = p;
    return r;
  }
  // Takes a reference of its own.
  explicit TComPtr(I* p) : FPtr(p) {
    if (FPtr) FPtr->AddRef();
  }
  TComPtr(const TComPtr& o) : TComPtr(o.FPtr) {}
  TComPtr(TComPtr&& o) noexcept : FPtr(o.FPtr) { o.FPtr = nullptr; }
  TComPtr& operator=(TComPtr o) noexcept {
    std::swap(FPtr, o.FPtr);
    return *this;
  }
  ~TComPtr() {
    if (FPtr) FPtr->Release();
  }
  I* Get() const { return FPtr; }
  I* operator->() const { return FPtr; }
  explicit operator bool() const { return FPtr != nullptr; }
  // For out parameters: releases what is held and hands out the slot.
  I** Put() {
    *this = TComPtr();
    return &FPtr;
  }

private:
  I* FPtr = nullptr;
};

// ---- FORMATETC and STGMEDIUM -----------------------------------------------------
FORMATETC MakeFormatEtc(CLIPFORMAT format, DWORD tymed = TYMED_HGLOBAL, DWORD aspect = DVASPECT_CONTENT,
                        LONG index = -1);
// The same format, target device, aspect and index, and a medium in common.
bool SameFormatEtc(const FORMATETC& a, const FORMATETC& b);
// A new movable global block holding the bytes; null when memory is short.
HGLOBAL GlobalFromBytes(const void* data, size_t size);
HGLOBAL GlobalFromBytes(const std::string& bytes);
// The bytes of a global block (its whole allocated size).
std::string BytesFromGlobal(HGLOBAL block);
// The most bytes a medium from another program is read to: more is refused.
constexpr size_t MaxMediumBytes = 64u << 20;
// The bytes a medium carries: global memory or a stream (read from its start).
// Empty, with ok false, for another kind of medium, a stream that fails or
// answers a read with more than it was asked for, and anything over limit.
std::string BytesFromMedium(const STGMEDIUM& medium, bool* ok = nullptr, size_t limit = MaxMediumBytes);
// A medium the holder releases at the end (ReleaseStgMedium).
class TStgMedium {
public:
  TStgMedium() = default;
  ~TStgMedium() { ReleaseStgMedium(&Medium); }
  TStgMedium(const TStgMedium&) = delete;
  TStgMedium& operator=(const TStgMedium&) = delete;
  STGMEDIUM Medium{};
};
// Asks a data object for a format in global memory; empty when it has none
// (ok, when given, tells whether it had the format).
std::string GetDataBytes(IDataObject* data, CLIPFORMAT format, bool* ok = nullptr);

// ---- Streams ----------------------------------------------------------------------------
enum TStreamOwnership { soReference, soOwned };

// IStream over one of our streams: reading, writing, seeking, size, copying
// to another IStream and Stat; a stream adapter does not lock regions, has
// no transactions (Commit and Revert do nothing) and cannot be cloned.
class TStreamAdapter : public TComObject<IStream> {
public:
  TStreamAdapter(TStream* stream, TStreamOwnership ownership = soReference);
  TStream* Stream() const { return FStream; }

  HRESULT STDMETHODCALLTYPE Read(void* pv, ULONG cb, ULONG* pcbRead) override;
  HRESULT STDMETHODCALLTYPE Write(const void* pv, ULONG cb, ULONG* pcbWritten) override;
  HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) override;
  HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER newSize) override;
  HRESULT STDMETHODCALLTYPE CopyTo(IStream* target, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead,
                                   ULARGE_INTEGER* pcbWritten) override;
  HRESULT STDMETHODCALLTYPE Commit(DWORD) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Revert() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
  HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
    return STG_E_INVALIDFUNCTION;
  }
  HRESULT STDMETHODCALLTYPE Stat(STATSTG* stat, DWORD flags) override;
  HRESULT STDMETHODCALLTYPE Clone(IStream** stream) override;

protected:
  ~TStreamAdapter() override;

private:
  TStream* FStream;
  TStreamOwnership FOwnership;
};

// ---- Data objects ----------------------------------------------------------------------
// IEnumFORMATETC over its own copy of a list of formats.
class TEnumFormatEtc : public TComObject<IEnumFORMATETC> {
public:
  explicit TEnumFormatEtc(std::vector<FORMATETC> formats, ULONG index = 0);
  HRESULT STDMETHODCALLTYPE Next(ULONG count, FORMATETC* formats, ULONG* fetched) override;
  HRESULT STDMETHODCALLTYPE Skip(ULONG count) override;
  HRESULT STDMETHODCALLTYPE Reset() override;
  HRESULT STDMETHODCALLTYPE Clone(IEnumFORMATETC** clone) override;

private:
  std::vector<FORMATETC> FFormats;
  ULONG FIndex;
};

// A data object holding bytes per format, offered in the order added, in
// global memory or, when asked for, as a stream. EnumFormatEtc lists them
// (the system's clipboard refuses a data object without it). SetData adds or
// replaces a format's bytes. Derived objects may render on demand
// (RenderFormat). No advise sinks.
class TDataObject : public TComObject<IDataObject> {
public:
  TDataObject() = default;
  // Adds (or replaces) the bytes of a format.
  void SetFormat(CLIPFORMAT format, std::string bytes);
  // Unicode text and the same in the system code page, each with its
  // terminating zero.
  void SetText(const std::wstring& text);
  bool HasFormat(CLIPFORMAT format) const;
  const std::vector<FORMATETC>& Formats() const { return FFormats; }

  HRESULT STDMETHODCALLTYPE GetData(FORMATETC* format, STGMEDIUM* medium) override;
  HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* format) override;
  HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC* in, FORMATETC* out) override;
  HRESULT STDMETHODCALLTYPE SetData(FORMATETC* format, STGMEDIUM* medium, BOOL release) override;
  HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD direction, IEnumFORMATETC** enumerator) override;
  HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override {
    return OLE_E_ADVISENOTSUPPORTED;
  }
  HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
  HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA** e) override {
    if (e) *e = nullptr;
    return OLE_E_ADVISENOTSUPPORTED;
  }

protected:
  // The bytes of a listed format; the default gives what SetFormat stored.
  virtual bool RenderFormat(CLIPFORMAT format, std::string& bytes);

private:
  int IndexOf(CLIPFORMAT format) const;
  std::vector<FORMATETC> FFormats;
  std::vector<std::string> FBytes;
};

// ---- Drag and drop -------------------------------------------------------------------
// The drop source of a drag with the left (or right) button: the drop comes
// with the button's release, a cancel with Escape or the other button.
class TDropSource : public TComObject<IDropSource> {
public:
  explicit TDropSource(DWORD button = MK_LBUTTON) : FButton(button) {}
  HRESULT STDMETHODCALLTYPE QueryContinueDrag(BOOL escapePressed, DWORD keyState) override;
  HRESULT STDMETHODCALLTYPE GiveFeedback(DWORD) override { return DRAGDROP_S_USEDEFAULTCURSORS; }

private:
  DWORD FButton;
};

// Runs the system's drag loop with data (and source, or a TDropSource of the
// left button): the effect the target chose, DROPEFFECT_NONE when cancelled
// or refused. result, when given, receives DoDragDrop's answer.
DWORD OleDragDrop(IDataObject* data, DWORD allowedEffects, IDropSource* source = nullptr,
                  HRESULT* result = nullptr);

// A drop target whose steps are functions (each optional). Points are on the
// screen; the effect goes in with what the source allows and comes out with
// what the target does (DROPEFFECT_NONE when OnDragOver is not set). An
// exception in a function becomes E_UNEXPECTED with no effect.
class TDropTarget : public TComObject<IDropTarget> {
public:
  using TOverFn = std::function<void(IDataObject* data, DWORD keyState, TPoint pt, DWORD& effect)>;
  std::function<void(IDataObject* data, DWORD keyState, TPoint pt, DWORD& effect)> OnDragEnter;
  TOverFn OnDragOver;
  std::function<void()> OnDragLeave;
  TOverFn OnDrop;

  HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* data, DWORD keyState, POINTL pt, DWORD* effect) override;
  HRESULT STDMETHODCALLTYPE DragOver(DWORD keyState, POINTL pt, DWORD* effect) override;
  HRESULT STDMETHODCALLTYPE DragLeave() override;
  HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD keyState, POINTL pt, DWORD* effect) override;

private:
  TComPtr<IDataObject> FData;
};

// Registers a drop target for a control's window for as long as this object
// lives: at once when the window exists, else when it is made; revoked when
// the window goes (also in RecreateWnd, which registers the new window).
class TDropTargetLink {
public:
  TDropTargetLink(TWinControl* control, IDropTarget* target);
  ~TDropTargetLink();
  TDropTargetLink(const TDropTargetLink&) = delete;
  TDropTargetLink& operator=(const TDropTargetLink&) = delete;
  // The window now registered, or null.
  HWND RegisteredWindow() const { return FRegistered; }
  // The registered window is being destroyed.
  void WindowGoing();

private:
  void Register();
  void Revoke();
  TWinControl* FControl;
  TComPtr<IDropTarget> FTarget;
  TControlWatch FControlAlive;
  int FHook = 0;
  HWND FRegistered = nullptr;
};

// The shell's drag-image helper (CLSID_DragDropHelper), as drag source and
// drop target; empty when the system has none.
TComPtr<IDragSourceHelper> CreateDragSourceHelper();
TComPtr<IDropTargetHelper> CreateDropTargetHelper();
// Gives a data object the picture the drop targets show while it is dragged
// (hotSpot: where the mouse holds it). The helper takes its own copy of the
// picture; pixels in colorKey are left out). False when there is no helper
// or it refused.
bool SetDragImage(IDataObject* data, TBitmap& picture, TPoint hotSpot, COLORREF colorKey = CLR_NONE);
