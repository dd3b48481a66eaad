// The registry of clipboard formats, the tree's data object, and copy, cut
// and paste. Data on the clipboard may come from any process: a paste reads
// it through the same checked record reader as a file, and a tree reference
// is trusted only for a tree of this process that still has a data object.
#include "vtree/VTClipboard.h"

#include <algorithm>
#include <cstring>

#include "platform/gui/Clipboard.h"
#include "platform/rtl/Streams.h"
#include "vtree/VTStringTree.h"

// Copy and cut put a TVTDataObject on the clipboard instead of ready bytes, and its GetData calls
// back into the tree's RenderNativeFormat when a receiver asks. The format list decides, per tree
// class and in priority order, what such an object offers. Each live object stands in one shared
// list, which SourceTreeOf consults before it uses a tree address read from a data object. A paste
// then either moves the nodes directly from the source tree or rebuilds them from node records.
// The format ids below are zero until ClipboardFormatList first runs, so code that compares them
// calls it first.
unsigned TreeDataFormat = 0;
unsigned HtmlClipFormat = 0;
unsigned RtfNoObjectsClipFormat = 0;
unsigned RtfClipFormat = 0;
unsigned CsvClipFormat = 0;

namespace {

// Indexed by the predefined format id minus one, so the order is fixed: CF_UNICODETEXT is 13 and
// finds entry 12, "Unicode text".
const char* const StandardFormats[16] = {
    "Plain text",  "Windows bitmap", "Windows metafile", "Symbolic link", "Data interchange format", "Tiff image",
    "OEM text",    "DIB image",      "Palette data",     "Pen data",      "Riff audio data",         "Wav audio data",
    "Unicode text", "Enhanced metafile image", "File name(s)", "Locale descriptor"};

// Folds only the letters A to Z; all other bytes, including those of non-ASCII characters, must
// match exactly.
bool SameText(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return (x >= 'A' && x <= 'Z' ? x + 32 : x) == (y >= 'A' && y <= 'Z' ? y + 32 : y);
         });
}

// Every data object alive, so that a tree reference can be checked.
std::vector<TVTDataObject*>& LiveDataObjects() {
  // Plain pointers without ownership: the constructor of a data object adds it and the destructor
  // takes it out.
  static std::vector<TVTDataObject*> objects;
  return objects;
}

// The tree reference: the process id, four bytes of padding and the tree's
// address at full pointer width.
constexpr size_t ReferenceSize = 16;

} // namespace

// An id outside 1 to 16 gives an empty string, which also keeps the table index in range.
std::string StandardFormatDescription(unsigned format) {
  return format >= 1 && format <= 16 ? StandardFormats[format - 1] : std::string();
}

// Duplicates are not looked for: registering a description twice leaves two entries, and
// LookupFormat settles which one counts.
void TClipboardFormatList::AddEntry(const std::string& description, const TClassInfo* treeClass,
                                    const FORMATETC& formatEtc, uint32_t priority) {
  FEntries.push_back({description, treeClass, priority, formatEtc});
  SortByPriority();
}

void TClipboardFormatList::SortByPriority() {
  // Lower numbers come first, and the stable sort keeps entries of equal priority in the order
  // they were registered. CollectFormats keeps this order, so tree data at 50 is offered before
  // HTML at 80 and plain text at 100.
  std::stable_sort(FEntries.begin(), FEntries.end(),
                   [](const auto& a, const auto& b) { return a.Priority < b.Priority; });
}

void TClipboardFormatList::CollectFormats(const TClassInfo& treeClass, std::vector<FORMATETC>& formats,
                                          const TStrings& allowed) const {
  formats.clear();
  for (const auto& e : FEntries) {
    // An entry applies to its own class and to descendants of it; one registered without a class
    // is never offered.
    if (!e.TreeClass || !treeClass.InheritsFrom(*e.TreeClass))
      continue;
    // An empty list of allowed names means no restriction, not that nothing is allowed.
    bool listed = allowed.Count() == 0;
    for (int i = 0; i < allowed.Count() && !listed; ++i)
      listed = SameText(allowed.Strings(i), e.Description);
    if (!listed)
      continue;
    formats.push_back(e.FormatEtc);
  }
}

// Searches from the back, so among entries with the same description the one with the highest
// priority number wins, and among equals the latest. When nothing matches, the result is null and
// format keeps its old value.
const TClassInfo* TClipboardFormatList::LookupFormat(const std::string& description, unsigned& format) const {
  for (auto e = FEntries.rbegin(); e != FEntries.rend(); ++e)
    if (SameText(e->Description, description)) {
      format = e->FormatEtc.cfFormat;
      return e->TreeClass;
    }
  return nullptr;
}

TClipboardFormatList& ClipboardFormatList() {
  static TClipboardFormatList list;
  static bool filled = false;
  if (!filled) {
    // Set before the registrations, because each of them calls ClipboardFormatList again to add
    // its entry; set afterwards, the calls would recurse without end.
    filled = true;
    const TClassInfo* base = &TBaseVTree::StaticClass();
    const TClassInfo* strings = &TCustomVStringTree::StaticClass();
    TreeDataFormat = RegisterFormatByName(VTreeDataFormatName, base, 50);
    HtmlClipFormat = RegisterFormatByName(HtmlFormatName, strings, 80);
    RtfNoObjectsClipFormat = RegisterFormatByName(RtfNoObjectsFormatName, strings, 84);
    RtfClipFormat = RegisterFormatByName(RtfFormatName, strings, 85);
    CsvClipFormat = RegisterFormatByName(CsvFormatName, strings, 90);
    RegisterFormatById(CF_UNICODETEXT, strings, 95);
    RegisterFormatById(CF_TEXT, strings, 100);
  }
  return list;
}

unsigned RegisterFormatByName(const std::string& description, const TClassInfo* treeClass, uint32_t priority,
                              DWORD tymed, DVTARGETDEVICE* targetDevice, DWORD aspect, LONG index) {
  // The system returns the same id for the same name in every process, which lets two programs
  // agree on a format by name alone.
  unsigned id = RegisterClipboardFormatName(description);
  FORMATETC f{CLIPFORMAT(id), targetDevice, aspect, index, tymed};
  ClipboardFormatList().AddEntry(description, treeClass, f, priority);
  return id;
}

void RegisterFormatById(unsigned format, const TClassInfo* treeClass, uint32_t priority) {
  std::string description;
  if (format >= 1 && format <= 16)
    description = StandardFormatDescription(format);
  else if (format > 16) {
    char name[2049] = {};
    // The call returns 0 when the id has no registered name, and the description then stays empty.
    int n = GetClipboardFormatNameA(format, name, int(sizeof name));
    description.assign(name, size_t(std::max(n, 0)));
  }
  if (format == 0 || (format <= 16 && description.empty()))
    return;
  ClipboardFormatList().AddEntry(description, treeClass, MakeFormatEtc(CLIPFORMAT(format)), priority);
}

// ---- the data object ----

TVTDataObject::TVTDataObject(TBaseVTree* owner, bool forClipboard) : FOwner(owner), FForClipboard(forClipboard) {
  if (FOwner) {
    // The offered formats are fixed here. Later changes to the tree's format settings do not reach
    // an object that already exists.
    FOwner->NativeClipboardFormats(FFormatEtcArray);
    FOwner->DataObjectMade(this);
  }
  // Entered after the tree's format event has run, so an exception thrown there leaves no pointer
  // to a half-built object in the list.
  LiveDataObjects().push_back(this);
}

TVTDataObject::~TVTDataObject() {
  auto& live = LiveDataObjects();
  live.erase(std::remove(live.begin(), live.end(), this), live.end());
  if (FOwner) {
    try {
      FOwner->DataObjectGone(this);
    } catch (...) {
      // The release comes from OLE: nothing may leave it.
    }
  }
  // Stored media belong to this object, whether SetData took them over or copied them, and are
  // freed with it.
  for (auto& stored : FInternalStgMediumArray)
    ReleaseStgMedium(&stored.Medium);
}

// Only compares addresses and never reads through the pointer, so it may be called with the
// address of a tree that no longer exists.
bool TVTDataObject::IsLiveOwner(const TBaseVTree* tree) {
  if (!tree)
    return false;
  for (TVTDataObject* d : LiveDataObjects())
    if (d->FOwner == tree)
      return true;
  return false;
}

int TVTDataObject::IndexOfFormatEtc(const FORMATETC& format) const {
  for (size_t i = 0; i < FFormatEtcArray.size(); ++i)
    if (SameFormatEtc(FFormatEtcArray[i], format))
      return int(i);
  return -1;
}

// Matches on the clipboard format alone. Entries with TYMED_NULL are what a failed SetData leaves
// behind and count as absent.
TVTDataObject::TInternalStgMedium* TVTDataObject::StoredMediumFor(CLIPFORMAT format) {
  for (auto& stored : FInternalStgMediumArray)
    if (stored.Format == format && stored.Medium.tymed != TYMED_NULL)
      return &stored;
  return nullptr;
}

bool TVTDataObject::RenderStoredData(const FORMATETC& format, STGMEDIUM& medium, HRESULT& result) {
  TInternalStgMedium* stored = StoredMediumFor(format.cfFormat);
  if (!stored)
    return false;
  // Shares the stored medium instead of duplicating it. This object becomes the release object of
  // a memory block or graphics handle, so it stays alive until the receiver has released the
  // medium.
  result = CopyMedium(stored->Medium, medium, this, false);
  return true;
}

HRESULT TVTDataObject::GetData(FORMATETC* format, STGMEDIUM* medium) {
  if (!format || !medium)
    return E_POINTER;
  *medium = {};
  HRESULT result = ComCall([&]() -> HRESULT {
    // Answered ahead of QueryGetData, so the reference is available although it need not be among
    // the listed formats.
    if (format->cfFormat == TreeReferenceFormat) {
      // A flush leaves rendered data behind on the clipboard, where a tree's address would outlast
      // the tree, so the reference is refused meanwhile.
      if (!FOwner || (FOwner->TreeStates() & tsClipboardFlushing))
        return E_FAIL;
      uint8_t bytes[ReferenceSize] = {};
      uint32_t process = GetCurrentProcessId();
      uint64_t address = reinterpret_cast<uintptr_t>(FOwner);
      // Bytes 0 to 3 hold the process id, 4 to 7 stay zero and 8 to 15 hold the address, widened
      // to 64 bits. SourceTreeOf reads the same offsets.
      std::memcpy(bytes, &process, 4);
      std::memcpy(bytes + 8, &address, 8);
      HGLOBAL block = GlobalFromBytes(bytes, sizeof bytes);
      if (!block)
        return E_OUTOFMEMORY;
      medium->tymed = TYMED_HGLOBAL;
      medium->hGlobal = block;
      return S_OK;
    }
    HRESULT r = QueryGetData(format);
    if (r != S_OK)
      return r;
    int index = IndexOfFormatEtc(*format);
    if (index < 0)
      return DV_E_FORMATETC;
    // Data stored through SetData goes before the tree's own rendering, and can still be served
    // when there is no owner.
    if (RenderStoredData(*format, *medium, r))
      return r;
    if (!FOwner)
      return E_FAIL;
    return FOwner->RenderNativeFormat(*format, *medium, FForClipboard);
  });
  // Rendering may fail after the medium was partly filled; the caller must then get an empty
  // medium and nothing to free.
  if (result != S_OK && medium->tymed != TYMED_NULL)
    ReleaseStgMedium(medium);
  if (result != S_OK)
    *medium = {};
  // A failure inside rendering is a failed rendering for the caller.
  return result == E_UNEXPECTED ? E_FAIL : result;
}

// The media types are bit sets, so one common bit is enough: a request for TYMED_HGLOBAL |
// TYMED_ISTREAM (1 | 4) fits an entry with only TYMED_HGLOBAL. Without a full match, the error
// describes the last entry that had the same clipboard format.
HRESULT TVTDataObject::QueryGetData(FORMATETC* format) {
  if (!format)
    return E_POINTER;
  HRESULT result = DV_E_FORMATETC;
  for (const FORMATETC& f : FFormatEtcArray) {
    if (f.cfFormat != format->cfFormat)
      continue;
    if (!(f.tymed & format->tymed))
      result = DV_E_TYMED;
    else if (f.dwAspect != format->dwAspect)
      result = DV_E_DVASPECT;
    else if (f.lindex == format->lindex)
      return S_OK;
    else
      result = DV_E_LINDEX;
  }
  return result;
}

HRESULT TVTDataObject::GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) {
  if (out)
    out->ptd = nullptr;
  return DATA_S_SAMEFORMATETC;
}

HRESULT TVTDataObject::SetData(FORMATETC* format, STGMEDIUM* medium, BOOL release) {
  if (!format || !medium)
    return E_POINTER;
  return ComCall([&]() -> HRESULT {
    TInternalStgMedium* stored = nullptr;
    // An unknown format joins the offered list, so later queries find it. For a known one the
    // earlier stored medium is released and its entry reused; a native format without stored data
    // gets a new entry, which from then on hides the tree's rendering.
    if (IndexOfFormatEtc(*format) < 0) {
      FFormatEtcArray.push_back(*format);
      // The target device structure belongs to the caller and may be freed after this call, so its
      // pointer is not kept.
      FFormatEtcArray.back().ptd = nullptr;
    } else {
      for (auto& s : FInternalStgMediumArray)
        if (s.Format == format->cfFormat) {
          ReleaseStgMedium(&s.Medium);
          s.Medium = {};
          stored = &s;
          break;
        }
    }
    if (!stored) {
      FInternalStgMediumArray.push_back({format->cfFormat, {}});
      stored = &FInternalStgMediumArray.back();
    }
    // With release set, ownership passes to this object and copying the structure is enough.
    // Otherwise the caller keeps its medium and a copy of it is needed here.
    if (release)
      stored->Medium = *medium;
    else {
      HRESULT r = CopyMedium(*medium, stored->Medium, this, true);
      if (FAILED(r)) {
        // A failed CopyMedium can leave the caller's handle in the entry; clearing it prevents the
        // destructor from freeing what is not ours.
        stored->Medium = {};
        return r;
      }
      // A copy whose release object is this object would keep it alive.
      if (stored->Medium.pUnkForRelease) {
        TComPtr<IUnknown> self, other;
        // COM identity can only be tested on IUnknown: pointers to different interfaces of one
        // object may differ.
        QueryInterface(IID_IUnknown, reinterpret_cast<void**>(self.Put()));
        stored->Medium.pUnkForRelease->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(other.Put()));
        if (self.Get() == other.Get()) {
          // Gives back the reference that CopyMedium added to the release object.
          stored->Medium.pUnkForRelease->Release();
          stored->Medium.pUnkForRelease = nullptr;
        }
      }
    }
    if (FAdviseHolder)
      FAdviseHolder->SendOnDataChange(this, 0, 0);
    return S_OK;
  });
}

HRESULT TVTDataObject::EnumFormatEtc(DWORD direction, IEnumFORMATETC** enumerator) {
  if (!enumerator)
    return E_POINTER;
  *enumerator = nullptr;
  if (direction != DATADIR_GET)
    return OLE_S_USEREG;
  return ComCall([&] {
    auto* e = new TEnumFormatEtc(FFormatEtcArray);
    e->AddRef();
    *enumerator = e;
    return S_OK;
  });
}

HRESULT TVTDataObject::DAdvise(FORMATETC* format, DWORD advf, IAdviseSink* sink, DWORD* connection) {
  // The holder is created by the first DAdvise; until then the other advise methods have nothing
  // to forward to and return an error code.
  if (!FAdviseHolder) {
    HRESULT r = CreateDataAdviseHolder(FAdviseHolder.Put());
    if (FAILED(r))
      return r;
  }
  return FAdviseHolder->Advise(this, format, advf, sink, connection);
}

HRESULT TVTDataObject::DUnadvise(DWORD connection) {
  return FAdviseHolder ? FAdviseHolder->Unadvise(connection) : E_NOTIMPL;
}

HRESULT TVTDataObject::EnumDAdvise(IEnumSTATDATA** enumerator) {
  if (enumerator)
    *enumerator = nullptr;
  return FAdviseHolder ? FAdviseHolder->EnumAdvise(enumerator) : OLE_E_ADVISENOTSUPPORTED;
}

// Produces a medium the receiver can pass to ReleaseStgMedium. With copyContents a memory block is
// duplicated; without it the handle is shared and owner becomes the release object, so the data
// lives as long as owner does. File names are duplicated and streams or storages shared in both
// cases.
HRESULT CopyMedium(const STGMEDIUM& in, STGMEDIUM& out, IDataObject* owner, bool copyContents) {
  out.tymed = in.tymed;
  out.hGlobal = in.hGlobal;
  out.pUnkForRelease = in.pUnkForRelease;
  switch (in.tymed) {
  case TYMED_HGLOBAL:
    if (copyContents) {
      std::string bytes = BytesFromGlobal(in.hGlobal);
      out.hGlobal = GlobalFromBytes(bytes);
      if (!out.hGlobal)
        return E_OUTOFMEMORY;
    } else
      out.pUnkForRelease = owner;
    break;
  case TYMED_FILE: {
    // The count includes the terminating zero and a Windows wchar_t has two bytes: "a.txt" needs 6
    // characters, 12 bytes. A null name becomes an empty string.
    size_t n = in.lpszFileName ? wcslen(in.lpszFileName) + 1 : 1;
    auto* name = static_cast<wchar_t*>(CoTaskMemAlloc(n * 2));
    if (!name)
      return E_OUTOFMEMORY;
    std::memcpy(name, in.lpszFileName ? in.lpszFileName : L"", n * 2);
    out.lpszFileName = name;
    break;
  }
  case TYMED_ISTREAM:
  case TYMED_ISTORAGE:
    // Streams and storages share one slot of the union, so counting the reference through pstm
    // serves both.
    if (in.pstm)
      in.pstm->AddRef();
    break;
  case TYMED_GDI:
  case TYMED_MFPICT:
  case TYMED_ENHMF:
    // These handles are never duplicated here: they can be shared under the owner, but a request
    // for a real copy is refused.
    if (copyContents) {
      out = {};
      return DV_E_TYMED;
    }
    out.pUnkForRelease = owner;
    break;
  default:
    out = {};
    return DV_E_TYMED;
  }
  // Releasing the medium drops one reference on the release object, so one is added here.
  if (out.pUnkForRelease)
    out.pUnkForRelease->AddRef();
  return S_OK;
}

// ---- the tree's side ----

void TBaseVTree::DataObjectMade(TVTDataObject* dataObject) { FDataObjects.push_back(dataObject); }

void TBaseVTree::DataObjectGone(IDataObject* dataObject) {
  FDataObjects.erase(std::remove_if(FDataObjects.begin(), FDataObjects.end(),
                                    [&](TVTDataObject* d) { return static_cast<IDataObject*>(d) == dataObject; }),
                     FDataObjects.end());
  // Objects made for a drag, or already replaced on the clipboard, go without touching the marks.
  // Only the loss of the current clipboard object, as when another program takes the clipboard,
  // ends the pending cut or copy.
  if (FClipboardData != dataObject)
    return;
  FClipboardData = nullptr;
  if (!(FStates & tsClipboardFlushing))
    CancelCutOrCopy();
}

void TBaseVTree::ReleaseTransfers() {
  // What this tree put on the clipboard is rendered into the clipboard now,
  // while the nodes exist; nothing on it refers to the tree afterwards.
  if (FClipboardData && OleIsCurrentClipboard(FClipboardData) == S_OK) {
    // OleFlushClipboard calls back into GetData and releases the data object before it returns.
    // The flag makes GetData refuse the tree reference and keeps DataObjectGone from cancelling
    // the cut or copy.
    FStates |= tsClipboardFlushing;
    OleFlushClipboard();
    // The clipboard holds rendered data now: clearing the nodes must not
    // empty it.
    FStates &= ~(tsClipboardFlushing | tsCutPending | tsCopyPending);
  }
  FClipboardData = nullptr;
  // Other programs may still hold these objects, so each is told that its tree is no longer there.
  for (TVTDataObject* d : FDataObjects)
    d->OwnerGone();
  FDataObjects.clear();
  if (FDragManager)
    FDragManager->OwnerGone();
}

void TBaseVTree::NativeClipboardFormats(std::vector<FORMATETC>& formats) {
  ClipboardFormatList().CollectFormats(ClassType(), formats, FClipboardFormats);
  // The handler receives the collected list itself and can add, remove or reorder formats.
  if (OnGetUserClipboardFormats)
    OnGetUserClipboardFormats(this, formats);
}

TBaseVTree* TBaseVTree::SourceTreeOf(IDataObject* dataObject) {
  if (!dataObject)
    return nullptr;
  ClipboardFormatList();
  FORMATETC f = MakeFormatEtc(CLIPFORMAT(TreeReferenceFormat));
  TStgMedium medium;
  if (dataObject->GetData(&f, &medium.Medium) != S_OK)
    return nullptr;
  std::string bytes = BytesFromMedium(medium.Medium);
  // Tests for too few bytes only, since a global memory block may be larger than the size asked
  // for.
  if (bytes.size() < ReferenceSize)
    return nullptr;
  uint32_t process;
  uint64_t address;
  std::memcpy(&process, bytes.data(), 4);
  std::memcpy(&address, bytes.data() + 8, 8);
  // An address means something only inside its own process, so a reference from elsewhere ends
  // here. The pointer made from it is not followed until IsLiveOwner has found it.
  if (process != GetCurrentProcessId())
    return nullptr;
  auto* tree = reinterpret_cast<TBaseVTree*>(uintptr_t(address));
  return TVTDataObject::IsLiveOwner(tree) ? tree : nullptr;
}

HRESULT TBaseVTree::RenderNativeFormat(const FORMATETC& format, STGMEDIUM& medium, bool forClipboard) {
  medium = {};
  ClipboardFormatList();
  if (format.cfFormat == TreeDataFormat && (format.tymed & (TYMED_ISTREAM | TYMED_HGLOBAL))) {
    // The clipboard gets the nodes marked for cut or copy, a drag gets the selection. Selecting
    // other nodes after a copy thus does not change what a later paste receives.
    std::string payload = NodeRecords(forClipboard ? GetSortedCutCopyList(true) : GetSortedSelectionList(true));
    if (format.tymed & TYMED_ISTREAM) {
      IStream* stream = nullptr;
      // TRUE ties the memory block to the stream, so the last release of the stream frees both.
      if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &stream)) || !stream)
        return E_OUTOFMEMORY;
      ULONG written = 0;
      stream->Write(payload.data(), ULONG(payload.size()), &written);
      LARGE_INTEGER zero{};
      // Writing left the position at the end; the receiver has to start at the first record.
      stream->Seek(zero, STREAM_SEEK_SET, nullptr);
      medium.tymed = TYMED_ISTREAM;
      medium.pstm = stream;
      return S_OK;
    }
    if (payload.empty())
      return E_FAIL;
    // The size of a memory block may be rounded up, so the true length goes in front: 300 bytes of
    // records make a block of 304 whose first four bytes hold 300. ProcessTreeData reads it back;
    // the stream form has no such prefix.
    std::string block(4, '\0');
    uint32_t size = uint32_t(payload.size());
    std::memcpy(block.data(), &size, 4);
    block += payload;
    medium.hGlobal = GlobalFromBytes(block);
    if (!medium.hGlobal)
      return E_OUTOFMEMORY;
    medium.tymed = TYMED_HGLOBAL;
    return S_OK;
  }
  // Every other format is left to the event, and E_FAIL stands unless a handler sets another
  // result.
  HRESULT result = E_FAIL;
  if (OnRenderOLEData)
    OnRenderOLEData(this, format, medium, forClipboard, result);
  return result;
}

namespace {

// Puts a new clipboard data object of the tree on the clipboard; the tree
// then marks its selection and enters the state.
IDataObject* PutSelectionOnClipboard(TBaseVTree* tree) {
  // Refused before the clipboard or the marks change: the node records of a
  // branch too deep could not be read back, and a cut would lose it.
  for (PVNode node : tree->GetSortedSelectionList(true))
    tree->CheckRecordDepth(node);
  // Ends the earlier cut or copy, so that its marks do not mix with those of the new selection.
  tree->CancelCutOrCopy();
  TComPtr<IDataObject> data(new TVTDataObject(tree, true));
  if (FAILED(OleSetClipboard(data.Get())))
    RaiseTreeError(SClipboardFailed, hcTFClipboardFailed);
  // Must follow OleSetClipboard: replacing this tree's earlier object there can run
  // DataObjectGone, which cancels the marks present at that moment. A refused clipboard raises
  // before this line, so nothing gets marked.
  tree->MarkSelectionForTransfer();
  // The pointer carries no reference of its own; the one the clipboard holds keeps the object
  // alive.
  return data.Get();
}

} // namespace

void TBaseVTree::CopySelectionToClipboard() {
  if (FSelectionCount <= 0)
    return;
  FClipboardData = PutSelectionOnClipboard(this);
  // Cut and copy exclude each other: entering one state clears the other.
  SwitchStates(tsCopyPending, tsCutPending);
  if (HandleAllocated())
    Invalidate();
}

void TBaseVTree::CutSelectionToClipboard() {
  // A cut is refused in a read-only tree because completing it removes nodes; a copy is not.
  if (FSelectionCount <= 0 || ReadOnly())
    return;
  FClipboardData = PutSelectionOnClipboard(this);
  SwitchStates(tsCutPending, tsCopyPending);
  if (HandleAllocated())
    Invalidate();
}

bool TBaseVTree::PasteFromClipboard() {
  if (ReadOnly())
    return false;
  TComPtr<IDataObject> data;
  if (FAILED(OleGetClipboard(data.Put())) || !data)
    RaiseTreeError(SClipboardFailed, hcTFClipboardFailed);
  // Null for data from another program or from a tree without a live data object; the paste then
  // works from the records alone.
  TBaseVTree* source = SourceTreeOf(data.Get());
  // Nodes cut from a tree in this process can be moved as they are, without writing and reading
  // records.
  bool optimized = source && (source->FStates & tsCutPending);
  bool result = ProcessTreeData(source, data.Get(), FFocusedNode, FDefaultPasteMode, optimized);
  if (source) {
    if (source == this)
      SwitchStates(0, tsCutPending);
    else
      source->CompleteCut();
  }
  return result;
}

// Returns false when the tree is read-only or tree data is not offered or not delivered; errors
// while moving or loading are passed on as exceptions.
bool TBaseVTree::ProcessTreeData(TBaseVTree* sourceTree, IDataObject* dataObject, PVNode targetNode,
                                 TVTNodeAttachMode mode, bool optimized) {
  if (!dataObject || ReadOnly())
    return false;
  ClipboardFormatList();
  FORMATETC format = MakeFormatEtc(CLIPFORMAT(TreeDataFormat));
  if (dataObject->QueryGetData(&format) != S_OK)
    return false;
  bool result = false;
  BeginUpdate();
  try {
    if (!targetNode)
      targetNode = FRoot;
    // The root has no siblings, so before and after it turn into first and last among its
    // children.
    if (targetNode == FRoot) {
      if (mode == amInsertBefore)
        mode = amAddChildFirst;
      else if (mode == amInsertAfter)
        mode = amAddChildLast;
    }
    if (optimized && sourceTree) {
      // During a drag the dragged nodes come from the list kept for that drag, otherwise from the
      // nodes marked for cut or copy.
      TNodeArray nodes = (sourceTree->FStates & tsOLEDragging) ? sourceTree->FDragSelection
                                                                : sourceTree->GetSortedCutCopyList(true);
      // True when the node is the target or one of its ancestors. Moving such a node would put it
      // inside its own branch, so it is skipped.
      auto inside = [&](PVNode node) {
        for (PVNode n = targetNode; n; n = n->ParentLink) {
          if (n == node)
            return true;
          if (n == FRoot)
            break;
        }
        return false;
      };
      // All nodes go to the same target, so the order of insertion decides the final order. To put
      // A and B after T, B goes first (T B) and then A (T A B); before the target or as last
      // child, the forward order is right.
      bool forward = mode == amInsertBefore || mode == amAddChildLast;
      for (size_t i = 0; i < nodes.size(); ++i) {
        PVNode node = nodes[forward ? i : nodes.size() - 1 - i];
        if (inside(node))
          continue;
        sourceTree->MoveNode(node, targetNode, mode, false);
        // Moved here already: the end of the drag must not delete it again.
        auto& dragged = sourceTree->FDragSelection;
        dragged.erase(std::remove(dragged.begin(), dragged.end(), node), dragged.end());
      }
      result = true;
    } else {
      TChangeReason reason = sourceTree == this ? crNodeCopied : crNodeAdded;
      // Either medium will do; the source chooses, and the branches below follow the type it
      // returned.
      format.tymed = TYMED_HGLOBAL | TYMED_ISTREAM;
      TStgMedium medium;
      if (dataObject->GetData(&format, &medium.Medium) == S_OK) {
        std::string bytes;
        if (medium.Medium.tymed == TYMED_HGLOBAL) {
          // A count of bytes, then the records; another program's count
          // is never believed past the block.
          std::string block = BytesFromGlobal(medium.Medium.hGlobal);
          if (block.size() >= 4) {
            uint32_t count;
            std::memcpy(&count, block.data(), 4);
            // A count of 1000 in a block of 104 bytes yields the 100 that are there, while a
            // smaller count cuts off padding. The size test above keeps the subtraction from
            // wrapping; a shorter block leaves no records to load.
            bytes = block.substr(4, std::min<size_t>(count, block.size() - 4));
          }
          result = true;
        } else if (medium.Medium.tymed == TYMED_ISTREAM) {
          bytes = BytesFromMedium(medium.Medium);
          result = true;
        }
        TStringStream stream(bytes);
        int64_t size = stream.Size();
        while (stream.Position() < size) {
          PVNode node = LoadNodeInto(stream, 2, targetNode, mode, size);
          // Event handlers see null instead of the internal root.
          PVNode target = targetNode == FRoot ? nullptr : targetNode;
          // The node is already in the tree when the handler is asked, so a refusal has to delete
          // it again. The report then names the target, because the node is gone.
          if (DoNodeCopying(node, target)) {
            DoNodeCopied(node);
            ReportStructureChange(node, reason);
          } else {
            DeleteNode(node);
            ReportStructureChange(target, reason);
          }
        }
      }
    }
  } catch (...) {
    // Balances BeginUpdate on the failure path too; otherwise the tree would stay locked against
    // updates. Nodes inserted before the failure remain.
    EndUpdate();
    throw;
  }
  EndUpdate();
  return result;
}
