// OLE initialisation of the main thread, the COM base and data exchange.
#include "platform/gui/Ole.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/gui/Bitmaps.h"

#include <commctrl.h>
#include "platform/rtl/Streams.h"
#include "platform/rtl/Unicode.h"

namespace {
// Successful initialisations not yet balanced; main thread only.
int OleCount = 0;
} // namespace

// A true result adds one to OleCount and has to be matched by one OleUninitializeMainThread; a
// failure leaves nothing to balance.
bool OleInitializeMainThread() {
  // S_FALSE: already initialised on this thread, which still has to be
  // balanced. RPC_E_CHANGED_MODE: the thread runs the multithreaded model,
  // where OLE's drag and drop and clipboard do not work.
  HRESULT hr = OleInitialize(nullptr);
  if (FAILED(hr)) return false;
  ++OleCount;
  return true;
}

void OleUninitializeMainThread() {
  // After a failed initialisation the count is still zero, so the unit's finalizer can call this
  // unconditionally.
  if (OleCount == 0) return;
  --OleCount;
  OleUninitialize();
}

bool OleInitialized() {
  return OleCount > 0;
}

TUnit OleUnit() {
  TUnit unit;
  unit.Name = "Ole";
  unit.Level = ulOle;
  // The result is dropped: a failed start does not stop the program, and OleInitialized tells the
  // difference later.
  unit.Initialize = [] { OleInitializeMainThread(); };
  unit.Finalize = [] { OleUninitializeMainThread(); };
  return unit;
}

// ---- The COM base ------------------------------------------------------------------------

namespace {
std::atomic<long> ComObjects{0};
} // namespace

long ComObjectsAlive() { return ComObjects; }

void olebase::CountComObject(int delta) { ComObjects += delta; }

// Exceptions must not cross a COM interface, so method bodies that may throw run in here and come
// out as an HRESULT. The bad_alloc handler has to stand before the catch-all to keep its own code.
HRESULT ComCall(const std::function<HRESULT()>& body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_UNEXPECTED;
  }
}

// ---- FORMATETC and STGMEDIUM -----------------------------------------------------------

FORMATETC MakeFormatEtc(CLIPFORMAT format, DWORD tymed, DWORD aspect, LONG index) {
  // FORMATETC's fields are ordered format, device, aspect, index, medium, which differs from the
  // parameter order here.
  return FORMATETC{format, nullptr, aspect, index, tymed};
}

// Media match when they overlap, not when they are equal: HGLOBAL|ISTREAM (5) against ISTREAM (4)
// leaves 4 and matches. The other fields must be identical.
bool SameFormatEtc(const FORMATETC& a, const FORMATETC& b) {
  return a.cfFormat == b.cfFormat && a.ptd == b.ptd && a.dwAspect == b.dwAspect && a.lindex == b.lindex &&
         (a.tymed & b.tymed) != 0;
}

HGLOBAL GlobalFromBytes(const void* data, size_t size) {
  // A movable block of zero bytes is created discarded and cannot be locked, so at least one byte
  // is asked for. The caller owns the block.
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, std::max<size_t>(size, 1));
  if (!block) return nullptr;
  if (size) {
    void* p = GlobalLock(block);
    std::memcpy(p, data, size);
    GlobalUnlock(block);
  }
  return block;
}

HGLOBAL GlobalFromBytes(const std::string& bytes) { return GlobalFromBytes(bytes.data(), bytes.size()); }

std::string BytesFromGlobal(HGLOBAL block) {
  if (!block) return {};
  const void* p = GlobalLock(block);
  if (!p) return {};
  // GlobalSize may exceed the size originally asked for, so the result can carry extra bytes at
  // its end.
  std::string bytes(static_cast<const char*>(p), GlobalSize(block));
  GlobalUnlock(block);
  return bytes;
}

// An empty result is ambiguous, so ok separates a medium that really holds nothing from one that
// was refused. Data above limit is refused as a whole, not cut short.
std::string BytesFromMedium(const STGMEDIUM& medium, bool* ok, size_t limit) {
  if (ok) *ok = false;
  if (medium.tymed == TYMED_HGLOBAL) {
    if (!medium.hGlobal || GlobalSize(medium.hGlobal) > limit) return {};
    if (ok) *ok = true;
    return BytesFromGlobal(medium.hGlobal);
  }
  if (medium.tymed != TYMED_ISTREAM || !medium.pstm) return {};
  // The stream is another program's: a count above what was asked would
  // have it write past the buffer, and a stream that never ends would be
  // read until memory runs out. Either refuses the whole medium.
  LARGE_INTEGER zero{};
  // Whoever filled the stream may have left its position at the end.
  medium.pstm->Seek(zero, STREAM_SEEK_SET, nullptr);
  std::string bytes;
  char buffer[4096];
  for (;;) {
    ULONG n = 0;
    const HRESULT hr = medium.pstm->Read(buffer, sizeof buffer, &n);
    if (FAILED(hr)) return {};
    // bytes.size() stays at or below limit, so the subtraction cannot wrap. With limit 10000, two
    // full reads give 8192 and leave 1808; a third full read of 4096 is refused.
    if (n > sizeof buffer || n > limit - bytes.size()) return {};
    bytes.append(buffer, n);
    // A short read with S_OK does not end the loop; the end is S_FALSE or a count of zero.
    if (hr == S_FALSE || n == 0) break;
  }
  if (ok) *ok = true;
  return bytes;
}

std::string GetDataBytes(IDataObject* data, CLIPFORMAT format, bool* ok) {
  if (ok) *ok = false;
  if (!data) return {};
  // Offers both media that BytesFromMedium can read and leaves the choice to the source.
  FORMATETC f = MakeFormatEtc(format, TYMED_HGLOBAL | TYMED_ISTREAM);
  TStgMedium m;
  if (FAILED(data->GetData(&f, &m.Medium))) return {};
  return BytesFromMedium(m.Medium, ok);
}

// ---- TStreamAdapter -----------------------------------------------------------------------

TStreamAdapter::TStreamAdapter(TStream* stream, TStreamOwnership ownership) : FStream(stream), FOwnership(ownership) {}

TStreamAdapter::~TStreamAdapter() {
  if (FOwnership == soOwned) delete FStream;
}

HRESULT TStreamAdapter::Read(void* pv, ULONG cb, ULONG* pcbRead) {
  return ComCall([&] {
    // Reaching the end is no error here: the call still returns S_OK, and pcbRead is what shows a
    // short or empty read.
    if (!pv) return STG_E_INVALIDPOINTER;
    int64_t n = FStream->Read(pv, cb);
    if (pcbRead) *pcbRead = static_cast<ULONG>(n);
    return S_OK;
  });
}

HRESULT TStreamAdapter::Write(const void* pv, ULONG cb, ULONG* pcbWritten) {
  return ComCall([&]() -> HRESULT {
    if (!pv) return STG_E_INVALIDPOINTER;
    int64_t n = FStream->Write(pv, cb);
    if (pcbWritten) *pcbWritten = static_cast<ULONG>(n);
    // A partial write is reported as a failure, though pcbWritten already tells how much went
    // through.
    return n == cb ? S_OK : STG_E_CANTSAVE;
  });
}

HRESULT TStreamAdapter::Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) {
  return ComCall([&]() -> HRESULT {
    int o = origin == STREAM_SEEK_SET ? soFromBeginning : origin == STREAM_SEEK_CUR ? soFromCurrent
          : origin == STREAM_SEEK_END ? soFromEnd : -1;
    if (o < 0) return STG_E_INVALIDFUNCTION;
    int64_t base = o == soFromBeginning ? 0 : o == soFromCurrent ? FStream->Position() : FStream->Size();
    // Refused before the stream is touched, so its position stays: in a stream of 100 bytes,
    // moving -120 from the end would land at -20.
    if (base + move.QuadPart < 0) return STG_E_INVALIDFUNCTION;
    int64_t p = FStream->Seek(move.QuadPart, o);
    if (newPosition) newPosition->QuadPart = static_cast<ULONGLONG>(p);
    return S_OK;
  });
}

HRESULT TStreamAdapter::SetSize(ULARGE_INTEGER newSize) {
  return ComCall([&]() -> HRESULT {
    // The stream's size is signed; a larger unsigned value would turn negative in the cast.
    if (newSize.QuadPart > static_cast<ULONGLONG>(INT64_MAX)) return STG_E_INVALIDFUNCTION;
    FStream->SetSize(static_cast<int64_t>(newSize.QuadPart));
    return S_OK;
  });
}

HRESULT TStreamAdapter::CopyTo(IStream* target, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead,
                               ULARGE_INTEGER* pcbWritten) {
  return ComCall([&]() -> HRESULT {
    if (!target) return STG_E_INVALIDPOINTER;
    ULONGLONG left = cb.QuadPart, read = 0, written = 0;
    char buffer[8192];
    HRESULT hr = S_OK;
    // cb may exceed what is left, which ends the loop without an error: asking 20000 of a
    // 10000-byte stream copies 8192, then 1808, then reads nothing and returns S_OK.
    while (left > 0) {
      auto chunk = static_cast<ULONG>(std::min<ULONGLONG>(left, sizeof buffer));
      int64_t n = FStream->Read(buffer, chunk);
      if (n <= 0) break;
      read += static_cast<ULONGLONG>(n);
      ULONG w = 0;
      hr = target->Write(buffer, static_cast<ULONG>(n), &w);
      written += w;
      if (FAILED(hr)) break;
      // A target can report success and still take less than it was given; going on would leave a
      // gap in the copy.
      if (w != static_cast<ULONG>(n)) {
        hr = STG_E_MEDIUMFULL;
        break;
      }
      left -= static_cast<ULONGLONG>(n);
    }
    // Both counts are handed out after a failed write too, and they can differ, since the last
    // chunk was read but not fully written.
    if (pcbRead) pcbRead->QuadPart = read;
    if (pcbWritten) pcbWritten->QuadPart = written;
    return hr;
  });
}

HRESULT TStreamAdapter::Stat(STATSTG* stat, DWORD) {
  return ComCall([&]() -> HRESULT {
    if (!stat) return STG_E_INVALIDPOINTER;
    *stat = STATSTG{};
    // The name stays null from the zeroed structure, so the caller has none to free and the flag
    // asking to omit it needs no handling.
    stat->type = STGTY_STREAM;
    stat->cbSize.QuadPart = static_cast<ULONGLONG>(FStream->Size());
    stat->grfMode = STGM_READWRITE;
    return S_OK;
  });
}

HRESULT TStreamAdapter::Clone(IStream** stream) {
  if (stream) *stream = nullptr;
  return E_NOTIMPL;
}

// ---- TEnumFormatEtc ------------------------------------------------------------------------

TEnumFormatEtc::TEnumFormatEtc(std::vector<FORMATETC> formats, ULONG index)
    : FFormats(std::move(formats)), FIndex(index) {}

HRESULT TEnumFormatEtc::Next(ULONG count, FORMATETC* formats, ULONG* fetched) {
  // The count may be left out when a single element is requested, since the return code then says
  // whether it came.
  if (!formats || (count > 1 && !fetched)) return E_POINTER;
  ULONG n = 0;
  while (n < count && FIndex < FFormats.size()) formats[n++] = FFormats[FIndex++];
  if (fetched) *fetched = n;
  // With three formats and FIndex at 2, a request for two delivers one, sets fetched to 1 and
  // returns S_FALSE.
  return n == count ? S_OK : S_FALSE;
}

HRESULT TEnumFormatEtc::Skip(ULONG count) {
  // Compares with what remains rather than adding first, because FIndex + count could overflow.
  // Skipping too far stops at the end.
  if (FFormats.size() - FIndex < count) {
    FIndex = static_cast<ULONG>(FFormats.size());
    return S_FALSE;
  }
  FIndex += count;
  return S_OK;
}

HRESULT TEnumFormatEtc::Reset() {
  FIndex = 0;
  return S_OK;
}

HRESULT TEnumFormatEtc::Clone(IEnumFORMATETC** clone) {
  if (!clone) return E_POINTER;
  *clone = nullptr;
  return ComCall([&] {
    // The clone has its own copy of the list and continues from the current position. AddRef makes
    // the reference that the caller must release.
    auto* e = new TEnumFormatEtc(FFormats, FIndex);
    e->AddRef();
    *clone = e;
    return S_OK;
  });
}

// ---- TDataObject ------------------------------------------------------------------------------

int TDataObject::IndexOf(CLIPFORMAT format) const {
  for (size_t i = 0; i < FFormats.size(); ++i)
    if (FFormats[i].cfFormat == format) return static_cast<int>(i);
  return -1;
}

// FFormats and FBytes run in parallel: entry i of one describes entry i of the other, so they have
// to grow together. Setting a format again replaces its bytes in place, which keeps one entry per
// format and its place in the enumeration.
void TDataObject::SetFormat(CLIPFORMAT format, std::string bytes) {
  int i = IndexOf(format);
  if (i >= 0) {
    FBytes[static_cast<size_t>(i)] = std::move(bytes);
    return;
  }
  FFormats.push_back(MakeFormatEtc(format, TYMED_HGLOBAL | TYMED_ISTREAM));
  FBytes.push_back(std::move(bytes));
}

void TDataObject::SetText(const std::wstring& text) {
  // Clipboard text ends with a terminator, so it is counted in: "ab" takes three wide characters,
  // 6 bytes.
  std::string wide(reinterpret_cast<const char*>(text.c_str()), (text.size() + 1) * sizeof(wchar_t));
  SetFormat(CF_UNICODETEXT, std::move(wide));
  std::string ansi = WideToAnsi(text);
  // The length is passed explicitly so that the terminating zero becomes part of the bytes.
  SetFormat(CF_TEXT, std::string(ansi.c_str(), ansi.size() + 1));
}

bool TDataObject::HasFormat(CLIPFORMAT format) const { return IndexOf(format) >= 0; }

bool TDataObject::RenderFormat(CLIPFORMAT format, std::string& bytes) {
  int i = IndexOf(format);
  if (i < 0) return false;
  bytes = FBytes[static_cast<size_t>(i)];
  return true;
}

// The tests run from format to medium, aspect and index, and the first mismatch picks the error.
// CF_TEXT asked for as TYMED_FILE yields DV_E_TYMED even if the aspect is wrong too. An index
// other than -1, the whole content, is refused.
HRESULT TDataObject::QueryGetData(FORMATETC* format) {
  if (!format) return E_POINTER;
  int i = IndexOf(format->cfFormat);
  if (i < 0) return DV_E_FORMATETC;
  const FORMATETC& have = FFormats[static_cast<size_t>(i)];
  if (!(have.tymed & format->tymed)) return DV_E_TYMED;
  if (have.dwAspect != format->dwAspect) return DV_E_DVASPECT;
  if (format->lindex != -1) return DV_E_LINDEX;
  return S_OK;
}

// The medium is zeroed first, so after a refusal it holds nothing that would have to be released.
// The bytes come through RenderFormat and go out as a fresh copy that belongs to the caller.
HRESULT TDataObject::GetData(FORMATETC* format, STGMEDIUM* medium) {
  if (!format || !medium) return E_POINTER;
  *medium = STGMEDIUM{};
  HRESULT hr = QueryGetData(format);
  if (hr != S_OK) return hr;
  return ComCall([&]() -> HRESULT {
    std::string bytes;
    if (!RenderFormat(format->cfFormat, bytes)) return DV_E_FORMATETC;
    // Tested first, so memory wins when the caller accepts both media.
    if (format->tymed & TYMED_HGLOBAL) {
      medium->hGlobal = GlobalFromBytes(bytes);
      if (!medium->hGlobal) return E_OUTOFMEMORY;
      medium->tymed = TYMED_HGLOBAL;
      return S_OK;
    }
    IStream* stream = nullptr;
    // TRUE ties the memory block to the stream, so the caller's last release of pstm frees both.
    HRESULT made = CreateStreamOnHGlobal(nullptr, TRUE, &stream);
    if (FAILED(made)) return made;
    ULONG written = 0;
    stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written);
    LARGE_INTEGER zero{};
    // Writing left the position at the end, where a reader would find nothing.
    stream->Seek(zero, STREAM_SEEK_SET, nullptr);
    medium->tymed = TYMED_ISTREAM;
    medium->pstm = stream;
    return S_OK;
  });
}

HRESULT TDataObject::GetCanonicalFormatEtc(FORMATETC* in, FORMATETC* out) {
  if (!out) return E_POINTER;
  if (in) *out = *in;
  out->ptd = nullptr;
  // Says that the result renders the same data as the input, here with the target device dropped.
  return DATA_S_SAMEFORMATETC;
}

HRESULT TDataObject::SetData(FORMATETC* format, STGMEDIUM* medium, BOOL release) {
  if (!format || !medium) return E_POINTER;
  if (medium->tymed != TYMED_HGLOBAL && medium->tymed != TYMED_ISTREAM) return DV_E_TYMED;
  return ComCall([&] {
    bool ok = false;
    std::string bytes = BytesFromMedium(*medium, &ok);
    // A medium that could not be read leaves the bytes stored earlier untouched. The format is
    // kept under SetFormat's own media and aspect, not the ones passed in.
    if (ok) SetFormat(format->cfFormat, std::move(bytes));
    // Taken over: the bytes are copied, so the medium goes now.
    if (release) ReleaseStgMedium(medium);
    return ok ? S_OK : DV_E_STGMEDIUM;
  });
}

HRESULT TDataObject::EnumFormatEtc(DWORD direction, IEnumFORMATETC** enumerator) {
  if (!enumerator) return E_POINTER;
  *enumerator = nullptr;
  if (direction != DATADIR_GET) return E_NOTIMPL;
  return ComCall([&] {
    // The enumerator works on a copy of the list, so a later SetFormat does not disturb an
    // enumeration under way.
    auto* e = new TEnumFormatEtc(FFormats);
    e->AddRef();
    *enumerator = e;
    return S_OK;
  });
}

// ---- Drag and drop -------------------------------------------------------------------------------

HRESULT TDropSource::QueryContinueDrag(BOOL escapePressed, DWORD keyState) {
  // The opposite mouse button cancels: during a drag with the left one, pressing the right ends
  // it.
  DWORD other = FButton == MK_LBUTTON ? MK_RBUTTON : MK_LBUTTON;
  if (escapePressed || (keyState & other)) return DRAGDROP_S_CANCEL;
  // Comes after the cancel test, so releasing the drag button while Escape or the other button is
  // down does not drop.
  if (!(keyState & FButton)) return DRAGDROP_S_DROP;
  return S_OK;
}

DWORD OleDragDrop(IDataObject* data, DWORD allowedEffects, IDropSource* source, HRESULT* result) {
  // Holds the default source alive until DoDragDrop returns; a source passed in remains the
  // caller's.
  TComPtr<IDropSource> own;
  if (!source) {
    own = TComPtr<IDropSource>(new TDropSource);
    source = own.Get();
  }
  DWORD effect = DROPEFFECT_NONE;
  HRESULT hr = DoDragDrop(data, source, allowedEffects, &effect);
  if (result) *result = hr;
  // The effect counts only for a completed drop; a cancelled or failed drag reports none, and
  // result keeps those two apart.
  return hr == DRAGDROP_S_DROP ? effect : DROPEFFECT_NONE;
}

HRESULT TDropTarget::DragEnter(IDataObject* data, DWORD keyState, POINTL pt, DWORD* effect) {
  if (!effect) return E_INVALIDARG;
  // DragOver is not handed the data object, so it is held from here until DragLeave or Drop.
  FData = TComPtr<IDataObject>(data);
  HRESULT hr = ComCall([&] {
    DWORD e = *effect;
    if (OnDragEnter) OnDragEnter(data, keyState, {pt.x, pt.y}, e);
    // OnDragOver is asked on entry as well and has the last word. Without that handler the drag is
    // refused, whatever OnDragEnter set.
    if (OnDragOver) OnDragOver(data, keyState, {pt.x, pt.y}, e);
    else e = DROPEFFECT_NONE;
    *effect = e;
    return S_OK;
  });
  // If a handler threw, the effect still holds the value that came in, which would read as
  // acceptance.
  if (FAILED(hr)) *effect = DROPEFFECT_NONE;
  return hr;
}

HRESULT TDropTarget::DragOver(DWORD keyState, POINTL pt, DWORD* effect) {
  if (!effect) return E_INVALIDARG;
  HRESULT hr = ComCall([&] {
    DWORD e = *effect;
    if (OnDragOver) OnDragOver(FData.Get(), keyState, {pt.x, pt.y}, e);
    else e = DROPEFFECT_NONE;
    *effect = e;
    return S_OK;
  });
  if (FAILED(hr)) *effect = DROPEFFECT_NONE;
  return hr;
}

HRESULT TDropTarget::DragLeave() {
  HRESULT hr = ComCall([&] {
    if (OnDragLeave) OnDragLeave();
    return S_OK;
  });
  // Done after the handler and outside ComCall, so the data object is let go even when the handler
  // throws.
  FData = TComPtr<IDataObject>();
  return hr;
}

HRESULT TDropTarget::Drop(IDataObject* data, DWORD keyState, POINTL pt, DWORD* effect) {
  if (!effect) return E_INVALIDARG;
  HRESULT hr = ComCall([&] {
    DWORD e = *effect;
    // Works with the object passed to this call; the one held since DragEnter is released below.
    if (OnDrop) OnDrop(data, keyState, {pt.x, pt.y}, e);
    else e = DROPEFFECT_NONE;
    *effect = e;
    return S_OK;
  });
  if (FAILED(hr)) *effect = DROPEFFECT_NONE;
  FData = TComPtr<IDataObject>();
  return hr;
}

namespace {

// Sees the registered window's end before anything else does, also while its
// control is being freed (when the control's own chain no longer runs).
LRESULT CALLBACK DropTargetSubclass(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR data) {
  // At WM_DESTROY the window still exists, so its registration can still be revoked; the message
  // then travels on as usual.
  if (msg == WM_DESTROY) reinterpret_cast<TDropTargetLink*>(data)->WindowGoing();
  return DefSubclassProc(wnd, msg, wParam, lParam);
}

} // namespace

TDropTargetLink::TDropTargetLink(TWinControl* control, IDropTarget* target)
    : FControl(control), FTarget(target), FControlAlive(control) {
  // A new window (RecreateWnd, a handle made later) is registered at the
  // first message it brings through the control.
  FHook = control->HookWindowProc([this](TMessage& m, const TWndMethod& next) {
    // The message is handled first and may free the control or change its window, which is why the
    // control is tested before use. A handle on its way out is not registered again.
    next(m);
    if (FControlAlive.Alive() && FControl->HandleAllocated() && FRegistered != FControl->Handle() &&
        !(FControl->ControlState() & csDestroyingHandle))
      Register();
  });
  // An existing window is registered at once instead of waiting for its next message.
  if (control->HandleAllocated()) Register();
}

TDropTargetLink::~TDropTargetLink() {
  // Revoke works from FRegistered and does not touch the control, so it also runs when the control
  // is gone; unhooking needs it alive.
  Revoke();
  if (FControlAlive.Alive()) FControl->UnhookWindowProc(FHook);
}

void TDropTargetLink::Register() {
  HWND wnd = FControl->Handle();
  if (FRegistered == wnd) return;
  Revoke();
  // Revoke has cleared FRegistered by now, so after a failure the hook tries again at the
  // control's next message.
  if (FAILED(RegisterDragDrop(wnd, FTarget.Get()))) return;
  FRegistered = wnd;
  SetWindowSubclass(wnd, DropTargetSubclass, reinterpret_cast<UINT_PTR>(this), reinterpret_cast<DWORD_PTR>(this));
}

void TDropTargetLink::WindowGoing() { Revoke(); }

// Reached from the window's end, from the destructor and before a new registration; clearing
// FRegistered makes a repeated call do nothing.
void TDropTargetLink::Revoke() {
  if (!FRegistered) return;
  RemoveWindowSubclass(FRegistered, DropTargetSubclass, reinterpret_cast<UINT_PTR>(this));
  RevokeDragDrop(FRegistered);
  FRegistered = nullptr;
}

// Needs COM initialised on the calling thread; a failure shows as an empty pointer, which
// SetDragImage tests for.
TComPtr<IDragSourceHelper> CreateDragSourceHelper() {
  TComPtr<IDragSourceHelper> helper;
  CoCreateInstance(CLSID_DragDropHelper, nullptr, CLSCTX_INPROC_SERVER, IID_IDragSourceHelper,
                   reinterpret_cast<void**>(helper.Put()));
  return helper;
}

TComPtr<IDropTargetHelper> CreateDropTargetHelper() {
  TComPtr<IDropTargetHelper> helper;
  CoCreateInstance(CLSID_DragDropHelper, nullptr, CLSCTX_INPROC_SERVER, IID_IDropTargetHelper,
                   reinterpret_cast<void**>(helper.Put()));
  return helper;
}

bool SetDragImage(IDataObject* data, TBitmap& picture, TPoint hotSpot, COLORREF colorKey) {
  TComPtr<IDragSourceHelper> helper = CreateDragSourceHelper();
  if (!helper || !data) return false;
  // The helper keeps the bitmap it is given: hand it a copy.
  HBITMAP copy = static_cast<HBITMAP>(CopyImage(picture.Handle(), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
  if (!copy) return false;
  SHDRAGIMAGE image{};
  image.sizeDragImage = {picture.Width(), picture.Height()};
  // The offset runs from the picture's top left corner to the cursor.
  image.ptOffset = {hotSpot.X, hotSpot.Y};
  image.hbmpDragImage = copy;
  image.crColorKey = colorKey;
  HRESULT hr = helper->InitializeFromBitmap(&image, data);
  // The helper owns the copy only after success; on failure it is still ours to delete.
  if (FAILED(hr)) DeleteObject(copy);
  return SUCCEEDED(hr);
}
