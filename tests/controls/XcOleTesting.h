// A stand-in embedded object of a made-up type "Test Sheet" for the rich
// edit's tests: every IOleObject operation answers as a simple server does;
// tests override the ones they watch and add interfaces through More.
#pragma once

#include <cwchar>
#include <iterator>

#include <richedit.h>
#include <richole.h>

#include "platform/gui/Ole.h"

// Plays an OLE server's object with no state of its own: a call succeeds without effect, declines,
// or fills its out parameter with a fixed value. The reference count and QueryInterface come from
// TComObject, which receives IOleObject and More as its interface list, so a derived class must
// implement the methods of whatever interfaces it adds. InsertStandInObject then hands such an
// object to a rich edit through its IRichEditOle.
template <class... More>
class TTestOleObject : public TComObject<IOleObject, More...> {
public:
  HRESULT STDMETHODCALLTYPE SetClientSite(IOleClientSite*) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE GetClientSite(IOleClientSite** site) override {
    *site = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE SetHostNames(LPCOLESTR, LPCOLESTR) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Close(DWORD) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE SetMoniker(DWORD, IMoniker*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetMoniker(DWORD, DWORD, IMoniker**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE InitFromData(IDataObject*, BOOL, DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetClipboardData(DWORD, IDataObject**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE DoVerb(LONG, LPMSG, IOleClientSite*, LONG, HWND, LPCRECT) override { return S_OK; }
  // OLE_S_USEREG sends the caller to the registry for the class's verbs, so the enumerator pointer
  // is left unwritten.
  HRESULT STDMETHODCALLTYPE EnumVerbs(IEnumOLEVERB**) override { return OLE_S_USEREG; }
  HRESULT STDMETHODCALLTYPE Update() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE IsUpToDate() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE GetUserClassID(CLSID* id) override {
    *id = CLSID_NULL;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetUserType(DWORD, LPOLESTR* name) override {
    static const wchar_t type[] = L"Test Sheet";
    *name = static_cast<LPOLESTR>(CoTaskMemAlloc(sizeof type));
    std::wmemcpy(*name, type, std::size(type));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetExtent(DWORD, SIZEL*) override { return E_NOTIMPL; }
  // The same 500 x 500 that InsertStandInObject puts in sizel; in himetric units of 0.01 mm that
  // is 5 mm a side.
  HRESULT STDMETHODCALLTYPE GetExtent(DWORD, SIZEL* size) override {
    *size = SIZEL{500, 500};
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Advise(IAdviseSink*, DWORD*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Unadvise(DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE EnumAdvise(IEnumSTATDATA**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetMiscStatus(DWORD, DWORD* status) override {
    *status = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetColorScheme(LOGPALETTE*) override { return E_NOTIMPL; }
};

// Places object in the box at character position cp, 500 x 500 himetric,
// shown as its content.
inline HRESULT InsertStandInObject(IRichEditOle* ole, IOleObject* object, LONG cp) {
  // Fields not set below stay zero, so no storage, client site, class id or flags go with the
  // object.
  REOBJECT info{};
  info.cbStruct = sizeof info;
  info.cp = cp;
  info.poleobj = object;
  info.dvaspect = DVASPECT_CONTENT;
  info.sizel = SIZEL{500, 500};
  return ole->InsertObject(&info);
}
