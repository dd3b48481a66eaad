// The standard object properties dialog for an object embedded in a rich
// edit: the object and link information providers the dialog asks, and the
// switch of an object's display aspect (content or icon).
#pragma once

#include "controls/XcRichEdit.h"

#include <oledlg.h>

LEXARO_EXCEPTION(EOleError, Exception);

// What the dialog asks about the object: names, class and its view.
class TOleUIObjInfo : public IOleUIObjInfoW {
public:
  TOleUIObjInfo(TXcCustomRichEdit* richEdit, const REOBJECT& object);
  virtual ~TOleUIObjInfo();
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** obj) override;
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++FRefCount); }
  ULONG STDMETHODCALLTYPE Release() override;
  HRESULT STDMETHODCALLTYPE GetObjectInfo(DWORD object, DWORD* size, LPWSTR* label, LPWSTR* type, LPWSTR* shortType,
                                          LPWSTR* location) override;
  HRESULT STDMETHODCALLTYPE GetConvertInfo(DWORD object, CLSID* classId, WORD* format, CLSID* convertDefault,
                                           LPCLSID* exclude, UINT* excludeCount) override;
  HRESULT STDMETHODCALLTYPE ConvertObject(DWORD, REFCLSID) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetViewInfo(DWORD object, HGLOBAL* metaPict, DWORD* aspect, int* scale) override;
  HRESULT STDMETHODCALLTYPE SetViewInfo(DWORD object, HGLOBAL metaPict, DWORD aspect, int scale,
                                        BOOL relativeToOrig) override;

private:
  TXcCustomRichEdit* FRichEdit;
  REOBJECT FObject;
  long FRefCount = 0;
};

// What the dialog asks about a linked object's link. Made only for an
// object that is a link (EOleError otherwise).
class TOleUILinkInfo : public IOleUILinkInfoW {
public:
  TOleUILinkInfo(TXcCustomRichEdit* richEdit, const REOBJECT& object);
  virtual ~TOleUILinkInfo();
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** obj) override;
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++FRefCount); }
  ULONG STDMETHODCALLTYPE Release() override;
  DWORD STDMETHODCALLTYPE GetNextLink(DWORD link) override;
  HRESULT STDMETHODCALLTYPE SetLinkUpdateOptions(DWORD link, DWORD options) override;
  HRESULT STDMETHODCALLTYPE GetLinkUpdateOptions(DWORD link, DWORD* options) override;
  HRESULT STDMETHODCALLTYPE SetLinkSource(DWORD link, LPWSTR displayName, ULONG fileNameLength, ULONG* eaten,
                                          BOOL validate) override;
  HRESULT STDMETHODCALLTYPE GetLinkSource(DWORD link, LPWSTR* displayName, ULONG* fileNameLength, LPWSTR* fullType,
                                          LPWSTR* shortType, BOOL* sourceAvailable, BOOL* selected) override;
  HRESULT STDMETHODCALLTYPE OpenLinkSource(DWORD link) override;
  HRESULT STDMETHODCALLTYPE UpdateLink(DWORD link, BOOL errorMessage, BOOL reserved) override;
  HRESULT STDMETHODCALLTYPE CancelLink(DWORD link) override;
  HRESULT STDMETHODCALLTYPE GetLastUpdate(DWORD, FILETIME*) override { return S_OK; }

private:
  TXcCustomRichEdit* FRichEdit;
  REOBJECT FObject;
  TComPtr<IOleLink> FLink;
  long FRefCount = 0;
};

// The length in characters of the file part of a link's moniker: the first
// element of a generic composite, or the moniker itself, when it is a file
// moniker; else 0.
ULONG XcLinkFilePrefixLength(IMoniker* moniker);
// Shows object (content, DVASPECT_CONTENT) or its icon (DVASPECT_ICON) in
// its container: the cache gets the new aspect and loses the old one; the
// icon is icon (a metafile picture) or the class's own. aspect receives the
// new aspect.
HRESULT XcSwitchDisplayAspect(IOleObject* object, DWORD& aspect, DWORD newAspect, HGLOBAL icon);
