// The clipboard formats trees can render (one registry for the process,
// sorted by preference) and the data object a tree hands to the clipboard
// and to drag and drop: it lists the tree's formats, renders each on demand
// through the tree and keeps what others set into it. No exception leaves
// one of its COM methods.
#pragma once

#include <string>
#include <vector>

#include "platform/gui/Ole.h"
#include "vtree/BaseVTree.h"

class TClassInfo;

// Format ids of the process (valid once ClipboardFormatList was first asked).
extern unsigned TreeDataFormat;
extern unsigned HtmlClipFormat;
extern unsigned RtfNoObjectsClipFormat;
extern unsigned RtfClipFormat;
extern unsigned CsvClipFormat;

struct TClipboardFormatListEntry {
  std::string Description;
  const TClassInfo* TreeClass = nullptr;
  uint32_t Priority = 0;
  FORMATETC FormatEtc{};
};

class TClipboardFormatList {
public:
  void AddEntry(const std::string& description, const TClassInfo* treeClass, const FORMATETC& formatEtc,
                uint32_t priority);
  void ClearEntries() { FEntries.clear(); }
  void SortByPriority();
  // The formats of treeClass and its ancestors' entries whose description
  // is allowed (any case; an empty list allows all), in order.
  void CollectFormats(const TClassInfo& treeClass, std::vector<FORMATETC>& formats, const TStrings& allowed) const;
  // The tree class of the last entry with that description (any case) and
  // its format id; nil when there is none.
  const TClassInfo* LookupFormat(const std::string& description, unsigned& format) const;
  const std::vector<TClipboardFormatListEntry>& Entries() const { return FEntries; }

private:
  std::vector<TClipboardFormatListEntry> FEntries;
};

// The registry, filled with the tree formats on first use.
TClipboardFormatList& ClipboardFormatList();
unsigned RegisterFormatByName(const std::string& description, const TClassInfo* treeClass, uint32_t priority,
                              DWORD tymed = TYMED_HGLOBAL, DVTARGETDEVICE* targetDevice = nullptr,
                              DWORD aspect = DVASPECT_CONTENT, LONG index = -1);
// Standard ids 1-16 take their description from the system's list, others
// their registered name; an unknown standard id adds nothing.
void RegisterFormatById(unsigned format, const TClassInfo* treeClass, uint32_t priority);
// The description of a standard format id (1-16), or empty.
std::string StandardFormatDescription(unsigned format);

class TVTDataObject : public TComObject<IDataObject> {
public:
  TVTDataObject(TBaseVTree* owner, bool forClipboard);
  TBaseVTree* Owner() const { return FOwner; }
  bool ForClipboard() const { return FForClipboard; }
  // The tree is going: nothing reaches it from now on.
  void OwnerGone() { FOwner = nullptr; }
  // The data object of this process whose tree is tree (for the tree
  // reference), or nil.
  static bool IsLiveOwner(const TBaseVTree* tree);

  HRESULT STDMETHODCALLTYPE GetData(FORMATETC* format, STGMEDIUM* medium) override;
  HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* format) override;
  HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC* in, FORMATETC* out) override;
  HRESULT STDMETHODCALLTYPE SetData(FORMATETC* format, STGMEDIUM* medium, BOOL release) override;
  HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD direction, IEnumFORMATETC** enumerator) override;
  HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC* format, DWORD advf, IAdviseSink* sink, DWORD* connection) override;
  HRESULT STDMETHODCALLTYPE DUnadvise(DWORD connection) override;
  HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA** enumerator) override;

protected:
  ~TVTDataObject() override;

private:
  struct TInternalStgMedium {
    CLIPFORMAT Format = 0;
    STGMEDIUM Medium{};
  };
  int IndexOfFormatEtc(const FORMATETC& format) const;
  TInternalStgMedium* StoredMediumFor(CLIPFORMAT format);
  bool RenderStoredData(const FORMATETC& format, STGMEDIUM& medium, HRESULT& result);
  TBaseVTree* FOwner;
  bool FForClipboard;
  std::vector<FORMATETC> FFormatEtcArray;
  std::vector<TInternalStgMedium> FInternalStgMediumArray;
  TComPtr<IDataAdviseHolder> FAdviseHolder;
};

// Copies a medium: global memory is duplicated when copying, else shared
// with owner as its release object; streams and storages gain a reference.
HRESULT CopyMedium(const STGMEDIUM& in, STGMEDIUM& out, IDataObject* owner, bool copyContents);
