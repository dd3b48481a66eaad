// OLE on the main thread (drag and drop, the clipboard's data objects and
// accessibility need it) and a base for our own COM objects.
#pragma once

#include "platform/gui/Win.h"

#include <ole2.h>

#include <atomic>
#include <type_traits>

#include "platform/rtl/Units.h"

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

// A COM object of ours implementing Interface (IDispatch or an interface
// derived from it, such as IAccessible): reference counted, answering
// QueryInterface for IUnknown, IDispatch and Interface, with IDispatch's
// four operations returning E_NOTIMPL (no type information; clients use the
// interface's own operations). The count starts at 0: the creator takes the
// first reference (AddRef); the last Release deletes the object. No
// exception leaves these operations.
template <class Interface = IDispatch>
class TDispatchObject : public Interface {
  static_assert(std::is_base_of_v<IDispatch, Interface>, "the interface derives from IDispatch");

public:
  TDispatchObject() { ++LiveCount(); }
  TDispatchObject(const TDispatchObject&) = delete;
  TDispatchObject& operator=(const TDispatchObject&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch) || IsEqualIID(riid, __uuidof(Interface))) {
      *object = static_cast<Interface*>(this);
      this->AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++FRefCount); }
  ULONG STDMETHODCALLTYPE Release() override {
    long count = --FRefCount;
    if (count == 0) delete this;
    return static_cast<ULONG>(count);
  }

  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }

  long RefCount() const { return FRefCount; }
  // Objects of this instantiation alive in the process (for leak checks).
  static long Live() { return LiveCount(); }

protected:
  virtual ~TDispatchObject() { --LiveCount(); }

private:
  static std::atomic<long>& LiveCount() {
    static std::atomic<long> count{0};
    return count;
  }
  std::atomic<long> FRefCount{0};
};
