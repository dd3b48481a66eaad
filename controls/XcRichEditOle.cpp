// The object properties dialog of an embedded object and its information
// providers.
#include "controls/XcRichEditOle.h"

#include <cwchar>

#include "platform/gui/Application.h"
#include "platform/gui/SystemApi.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Unicode.h"

namespace {

// Strings handed to the dialog must come from the COM task allocator, because the receiver frees
// them with CoTaskMemFree. The extra element holds the terminator: "abc" takes 4 characters.
// Returns null when memory runs out.
LPWSTR TaskString(const std::wstring& text) {
  auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
  if (copy) std::wmemcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

// The object allocates the name, so it is copied and then freed here. A null object or a failed
// call gives an empty string.
std::wstring UserType(IOleObject* object, DWORD form) {
  LPOLESTR name = nullptr;
  std::wstring result;
  if (object && SUCCEEDED(object->GetUserType(form, &name)) && name) {
    result = name;
    CoTaskMemFree(name);
  }
  return result;
}

// Errors of an object's own calls go to the application's handler: the
// dialog's answer stays S_OK.
void ReportOleFailure(HRESULT hr, const char* what) {
  if (SUCCEEDED(hr)) return;
  try {
    // Thrown and caught on the spot so that the handler receives a real exception while the caller
    // carries on. The cast through uint32_t stops sign extension: E_FAIL goes in as 0x80004005,
    // not 0xffffffff80004005.
    throw EOleError("%s failed (0x%x)", {what, static_cast<int64_t>(static_cast<uint32_t>(hr))});
  } catch (const std::exception& e) {
    Application->HandleException(e);
  }
}

} // namespace

// ---- Object information -------------------------------------------------------------

TOleUIObjInfo::TOleUIObjInfo(TXcCustomRichEdit* richEdit, const REOBJECT& object)
    : FRichEdit(richEdit), FObject(object) {
  // FObject is a plain copy of the structure and carries no reference of its own, so one is taken
  // here and given back in the destructor. This class does not use polesite and so does not hold
  // it.
  if (FObject.poleobj) FObject.poleobj->AddRef();
}

TOleUIObjInfo::~TOleUIObjInfo() {
  if (FObject.poleobj) FObject.poleobj->Release();
}

HRESULT STDMETHODCALLTYPE TOleUIObjInfo::QueryInterface(REFIID iid, void** obj) {
  if (!obj) return E_POINTER;
  *obj = nullptr;
  if (!IsEqualIID(iid, IID_IUnknown)) return E_NOINTERFACE;
  *obj = static_cast<IUnknown*>(this);
  AddRef();
  return S_OK;
}

ULONG STDMETHODCALLTYPE TOleUIObjInfo::Release() {
  long count = --FRefCount;
  // Instances must be made with new. The count is kept in a local because the member is gone after
  // the delete.
  if (count == 0) delete this;
  return static_cast<ULONG>(count);
}

HRESULT STDMETHODCALLTYPE TOleUIObjInfo::GetObjectInfo(DWORD, DWORD* size, LPWSTR* label, LPWSTR* type,
                                                       LPWSTR* shortType, LPWSTR* location) {
  return ComCall([&] {
    std::wstring full = UserType(FObject.poleobj, USERCLASSTYPE_FULL);
    // All bits set tells the dialog that the size is unknown.
    if (size) *size = static_cast<DWORD>(-1);
    if (type) *type = TaskString(full);
    if (label) *label = TaskString(full);
    if (shortType) *shortType = TaskString(UserType(FObject.poleobj, USERCLASSTYPE_SHORT));
    if (location) {
      std::string app = XcApplicationTitle();
      // With the title "Notes" and the application "Editor" this gives "Notes - Editor"; a blank
      // title gives "Editor" alone.
      std::string where = Trim(FRichEdit->Title()).empty() ? app : Format("%s - %s", {FRichEdit->Title(), app});
      *location = TaskString(AnsiToWide(where));
    }
    return S_OK;
  });
}

HRESULT STDMETHODCALLTYPE TOleUIObjInfo::GetConvertInfo(DWORD, CLSID* classId, WORD* format, CLSID* convertDefault,
                                                        LPCLSID* exclude, UINT* excludeCount) {
  if (classId) *classId = FObject.clsid;
  if (format) *format = 0;
  if (convertDefault) *convertDefault = CLSID_NULL;
  // No list of excluded classes is offered. ObjectPropertiesDialog sets OPF_DISABLECONVERT, so
  // conversion is not available to the user anyway.
  if (exclude) *exclude = nullptr;
  if (excludeCount) *excludeCount = 0;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE TOleUIObjInfo::GetViewInfo(DWORD, HGLOBAL* metaPict, DWORD* aspect, int* scale) {
  if (metaPict) {
    *metaPict = nullptr;
    // The object's own cached icon for the icon aspect, else its class's.
    if (FObject.dvaspect == DVASPECT_ICON && FObject.poleobj) {
      TComPtr<IDataObject> data;
      if (SUCCEEDED(FObject.poleobj->QueryInterface(IID_IDataObject, reinterpret_cast<void**>(data.Put())))) {
        FORMATETC f = MakeFormatEtc(CF_METAFILEPICT, TYMED_MFPICT, DVASPECT_ICON);
        STGMEDIUM m{};
        // A failed call leaves *metaPict null, which is what the fallback below tests. Objects
        // shown as content get the class icon the same way.
        if (SUCCEEDED(data->GetData(&f, &m))) *metaPict = m.hMetaFilePict;
      }
    }
    if (!*metaPict) *metaPict = OleGetIconOfClass(FObject.clsid, nullptr, TRUE);
  }
  if (aspect) *aspect = FObject.dvaspect;
  if (scale) *scale = 0;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE TOleUIObjInfo::SetViewInfo(DWORD, HGLOBAL metaPict, DWORD aspect, int, BOOL) {
  IRichEditOle* ole = FRichEdit->RichEditOle();
  if (!ole) return E_NOTIMPL;
  return ComCall([&] {
    // A value that is neither icon nor content leaves an icon as it is: passing 0 for an object
    // shown as an icon keeps icon true. For an object shown as content it gives content.
    bool icon = aspect == DVASPECT_ICON || (aspect != DVASPECT_CONTENT && FObject.dvaspect == DVASPECT_ICON);
    ole->InPlaceDeactivate();
    // The helper changes current only when it succeeds. The rich edit and FObject are then brought
    // to the same value, so the next call compares against the aspect really in use.
    DWORD current = FObject.dvaspect;
    HRESULT hr = XcSwitchDisplayAspect(FObject.poleobj, current, icon ? DVASPECT_ICON : DVASPECT_CONTENT, metaPict);
    if (SUCCEEDED(hr)) {
      ole->SetDvaspect(REO_IOB_SELECTION, current);
      FObject.dvaspect = current;
    }
    return hr;
  });
}

// ---- Link information ---------------------------------------------------------------

TOleUILinkInfo::TOleUILinkInfo(TXcCustomRichEdit* richEdit, const REOBJECT& object)
    : FRichEdit(richEdit), FObject(object) {
  // The check comes before the AddRef calls because the destructor does not run when a constructor
  // throws, and references taken earlier would never be released.
  if (!FObject.poleobj ||
      FAILED(FObject.poleobj->QueryInterface(IID_IOleLink, reinterpret_cast<void**>(FLink.Put()))) || !FLink)
    throw EOleError("The object is not a link");
  FObject.poleobj->AddRef();
  if (FObject.polesite) FObject.polesite->AddRef();
}

TOleUILinkInfo::~TOleUILinkInfo() {
  if (FObject.polesite) FObject.polesite->Release();
  if (FObject.poleobj) FObject.poleobj->Release();
}

HRESULT STDMETHODCALLTYPE TOleUILinkInfo::QueryInterface(REFIID iid, void** obj) {
  if (!obj) return E_POINTER;
  *obj = nullptr;
  if (!IsEqualIID(iid, IID_IUnknown)) return E_NOINTERFACE;
  *obj = static_cast<IUnknown*>(this);
  AddRef();
  return S_OK;
}

ULONG STDMETHODCALLTYPE TOleUILinkInfo::Release() {
  long count = --FRefCount;
  if (count == 0) delete this;
  return static_cast<ULONG>(count);
}

DWORD STDMETHODCALLTYPE TOleUILinkInfo::GetNextLink(DWORD link) {
  // Enumeration starts at 0 and must end with 0, so the single link needs an id that is not zero;
  // setting the low bit ensures that. An edit at 0x1000 gives 0x1001, and passing 0x1001 back
  // gives 0. The other methods ignore the id, as there is only one link.
  return link == 0 ? static_cast<DWORD>(reinterpret_cast<uintptr_t>(FRichEdit) & 0xFFFFFFFF) | 1 : 0;
}

HRESULT STDMETHODCALLTYPE TOleUILinkInfo::SetLinkUpdateOptions(DWORD, DWORD options) {
  HRESULT hr = FLink->SetUpdateOptions(options);
  // Only a change that took effect marks the document as modified.
  if (SUCCEEDED(hr)) FRichEdit->SetModified(true);
  return hr;
}

HRESULT STDMETHODCALLTYPE TOleUILinkInfo::GetLinkUpdateOptions(DWORD, DWORD* options) {
  return FLink->GetUpdateOptions(options);
}

HRESULT STDMETHODCALLTYPE TOleUILinkInfo::SetLinkSource(DWORD, LPWSTR displayName, ULONG, ULONG* eaten,
                                                        BOOL validate) {
  return ComCall([&]() -> HRESULT {
    // A source that was not validated is refused before the link is touched.
    if (!validate) {
      Application->MessageBox("Cannot link to an invalid source.", "Link Properties", MB_OK | MB_ICONERROR);
      return E_FAIL;
    }
    // A null name becomes empty and a long one is cut: of 300 characters, 256 are used and 256 are
    // reported as eaten.
    std::wstring name = displayName ? std::wstring(displayName).substr(0, 256) : std::wstring();
    if (FAILED(FLink->SetSourceDisplayName(name.c_str()))) return E_FAIL;
    if (eaten) *eaten = static_cast<ULONG>(name.size());
    // The new source is already set at this point, so a failed update is reported to the user but
    // does not fail the call.
    ReportOleFailure(FObject.poleobj->Update(), "Update");
    return S_OK;
  });
}

HRESULT STDMETHODCALLTYPE TOleUILinkInfo::GetLinkSource(DWORD, LPWSTR* displayName, ULONG* fileNameLength,
                                                        LPWSTR* fullType, LPWSTR* shortType, BOOL*, BOOL*) {
  return ComCall([&] {
    if (displayName) {
      *displayName = nullptr;
      // The result is not checked: the pointer was set to null first, so a failure leaves no name.
      FLink->GetSourceDisplayName(displayName);
    }
    if (fileNameLength) {
      TComPtr<IMoniker> moniker;
      // The moniker stays null if the link has none, and the helper then returns 0.
      FLink->GetSourceMoniker(moniker.Put());
      *fileNameLength = XcLinkFilePrefixLength(moniker.Get());
    }
    if (fullType) *fullType = TaskString(UserType(FObject.poleobj, USERCLASSTYPE_FULL));
    if (shortType) *shortType = TaskString(UserType(FObject.poleobj, USERCLASSTYPE_SHORT));
    return S_OK;
  });
}

HRESULT STDMETHODCALLTYPE TOleUILinkInfo::OpenLinkSource(DWORD) {
  return ComCall([&] {
    TRect r = FRichEdit->ClientRect();
    RECT rc{r.Left, r.Top, r.Right, r.Bottom};
    // The object is shown against the edit's whole client area. Failure goes to the application's
    // handler and the dialog still gets S_OK.
    ReportOleFailure(FObject.poleobj->DoVerb(OLEIVERB_SHOW, nullptr, FObject.polesite, 0, FRichEdit->Handle(), &rc),
                     "Open link source");
    return S_OK;
  });
}

HRESULT STDMETHODCALLTYPE TOleUILinkInfo::UpdateLink(DWORD, BOOL, BOOL) {
  return ComCall([&] {
    ReportOleFailure(FObject.poleobj->Update(), "Update");
    return S_OK;
  });
}

HRESULT STDMETHODCALLTYPE TOleUILinkInfo::CancelLink(DWORD) {
  return ComCall([&] {
    // The dialog is opened with ELF_DISABLECANCELLINK, so this answers only a call that arrives
    // regardless.
    Application->MessageBox("Break link operation is not supported.", "Link Properties", MB_OK | MB_ICONERROR);
    return E_NOTIMPL;
  });
}

// ---- Helpers ------------------------------------------------------------------------

ULONG XcLinkFilePrefixLength(IMoniker* moniker) {
  // Counts the characters of a link's display name that belong to its file. For C:\a.xls!Sheet1
  // the leading file moniker is C:\a.xls, which gives 8. Returns 0 when the link does not start
  // with a file or a step fails.
  if (!moniker) return 0;
  TComPtr<IMoniker> first(moniker);
  DWORD kind = 0;
  if (SUCCEEDED(moniker->IsSystemMoniker(&kind)) && kind == MKSYS_GENERICCOMPOSITE) {
    TComPtr<IEnumMoniker> parts;
    if (SUCCEEDED(moniker->Enum(TRUE, parts.Put())) && parts) {
      IMoniker* part = nullptr;
      // TRUE above asks for left to right order, so the first part is the leftmost. Attach takes
      // over the reference that Next returned.
      if (parts->Next(1, &part, nullptr) == S_OK && part) first = TComPtr<IMoniker>::Attach(part);
    }
  }
  // Asked again because kind still describes the whole moniker, while first may now be its leading
  // part.
  if (FAILED(first->IsSystemMoniker(&kind)) || kind != MKSYS_FILEMONIKER) return 0;
  TComPtr<IBindCtx> context;
  if (FAILED(CreateBindCtx(0, context.Put()))) return 0;
  LPOLESTR name = nullptr;
  if (FAILED(first->GetDisplayName(context.Get(), nullptr, &name)) || !name) return 0;
  auto length = static_cast<ULONG>(std::wcslen(name));
  CoTaskMemFree(name);
  return length;
}

HRESULT XcSwitchDisplayAspect(IOleObject* object, DWORD& aspect, DWORD newAspect, HGLOBAL icon) {
  if (!object) return E_INVALIDARG;
  bool changes = newAspect != aspect;
  // An unchanged icon aspect still goes on, since the caller may be supplying a new icon picture.
  if (!changes && newAspect != DVASPECT_ICON) return S_OK;
  TComPtr<IOleCache> cache;
  HRESULT hr = object->QueryInterface(IID_IOleCache, reinterpret_cast<void**>(cache.Put()));
  if (FAILED(hr) || !cache) return FAILED(hr) ? hr : E_NOINTERFACE;
  if (changes) {
    FORMATETC f = MakeFormatEtc(0, TYMED_NULL, newAspect);
    DWORD connection = 0;
    // The icon entry is made with ADVF_NODATA because its picture is stored by SetData below
    // rather than drawn by the object. A return from here leaves aspect unchanged.
    hr = cache->Cache(&f, newAspect == DVASPECT_ICON ? ADVF_NODATA : ADVF_PRIMEFIRST, &connection);
    if (FAILED(hr) && hr != CACHE_S_SAMECACHE) return hr;
  }
  if (newAspect == DVASPECT_ICON) {
    // An icon made here is also freed here; one passed in stays the caller's.
    bool own = !icon;
    if (own) {
      CLSID cls{};
      object->GetUserClassID(&cls);
      icon = OleGetIconOfClass(cls, nullptr, TRUE);
    }
    FORMATETC f = MakeFormatEtc(CF_METAFILEPICT, TYMED_MFPICT, DVASPECT_ICON);
    STGMEDIUM m{};
    m.tymed = TYMED_MFPICT;
    m.hMetaFilePict = icon;
    // FALSE leaves ownership of the medium with this function, so the cache must make its own copy
    // and the icon can be freed afterwards.
    hr = cache->SetData(&f, &m, FALSE);
    if (own && icon) {
      auto* pict = static_cast<METAFILEPICT*>(GlobalLock(icon));
      if (pict) {
        // The block only holds a handle to the metafile; freeing the block alone would leak the
        // metafile.
        DeleteMetaFile(pict->hMF);
        GlobalUnlock(icon);
      }
      GlobalFree(icon);
    }
  }
  if (changes) {
    TComPtr<IEnumSTATDATA> entries;
    if (SUCCEEDED(cache->EnumCache(entries.Put())) && entries) {
      STATDATA d{};
      while (entries->Next(1, &d, nullptr) == S_OK) {
        // aspect still holds the old value here, so only the views of the former aspect are
        // dropped, after the new one has its entry. Assigning aspect earlier would remove the new
        // view instead.
        if (d.formatetc.dwAspect == aspect) cache->Uncache(d.dwConnection);
        // The enumerator hands out each sink with a reference that the caller must release.
        if (d.pAdvSink) d.pAdvSink->Release();
      }
    }
  }
  if (newAspect == DVASPECT_CONTENT) object->Update();
  aspect = newAspect;
  return S_OK;
}

// ---- The dialog ---------------------------------------------------------------------

bool TXcCustomRichEdit::ObjectPropertiesDialog() {
  if (!FRichEditOle || SelectionType() != stObject) return false;
  REOBJECT object{};
  object.cbStruct = sizeof object;
  if (FAILED(FRichEditOle->GetObject(REO_IOB_SELECTION, &object, REO_GETOBJ_POLEOBJ | REO_GETOBJ_POLESITE)))
    return false;
  // GetObject returned both pointers with references. Attaching them before the next test means
  // that an early return releases them too.
  TComPtr<IOleObject> held = TComPtr<IOleObject>::Attach(object.poleobj);
  TComPtr<IOleClientSite> site = TComPtr<IOleClientSite>::Attach(object.polesite);
  if (object.dwFlags & REO_INPLACEACTIVE) return false;
  auto* info = new TOleUIObjInfo(this, object);
  // Takes the first reference, which the Release after the dialog gives back; that call deletes
  // the provider if nobody else holds it.
  info->AddRef();
  TOleUILinkInfo* link = nullptr;
  // The first member of each structure is its size; the rest start as zero.
  OLEUIGNRLPROPSW general{sizeof general};
  OLEUIVIEWPROPSW view{sizeof view};
  view.dwFlags = VPF_DISABLESCALE;
  OLEUILINKPROPSW linkPage{sizeof linkPage};
  linkPage.dwFlags = ELF_DISABLECANCELLINK;
  std::wstring caption = AnsiToWide(Format("%s Properties", {WideToAnsi(UserType(object.poleobj, USERCLASSTYPE_FULL))}));
  PROPSHEETHEADERW sheet{};
  sheet.dwSize = sizeof sheet;
  sheet.hwndParent = Handle();
  sheet.pszCaption = caption.c_str();
  OLEUIOBJECTPROPSW props{sizeof props};
  props.dwFlags = OPF_DISABLECONVERT;
  props.lpPS = &sheet;
  props.lpObjInfo = info;
  props.lpGP = &general;
  props.lpVP = &view;
  props.lpLP = &linkPage;
  // Only a real link gets a link provider, whose constructor throws for anything else.
  // OPF_OBJECTISLINK tells the dialog to show the link page.
  if (object.dwFlags & REO_LINK) {
    link = new TOleUILinkInfo(this, object);
    link->AddRef();
    props.lpLinkInfo = link;
    props.dwFlags |= OPF_OBJECTISLINK;
  }
  const auto properties = OleDlgApi().OleUIObjectPropertiesW;
  // Without the dialog function the answer counts as a cancel, so the method returns false.
  const UINT answer = properties ? properties(&props) : OLEUI_CANCEL;
  if (link) link->Release();
  info->Release();
  return answer == OLEUI_OK;
}
