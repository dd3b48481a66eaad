// Data exchange through OLE: the data object and its format enumerator, the
// stream adapter, drop targets tied to a window's life, the rich edit's
// callback on the COM base, and the system's drag loop driven by real input.
#include <gtest/gtest.h>

#include <richedit.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gui/Application.h"
#include "platform/gui/Bitmaps.h"
#include "platform/gui/Forms.h"
#include "platform/gui/Ole.h"
#include "platform/rtl/Streams.h"
#include "tests/GuiTesting.h"
#include "tests/TestSupport.h"
#include "tests/Waiting.h"
#include "tests/platform/gui/DragInput.h"
#include "tests/platform/gui/OleChild.h"
#include "tests/platform/gui/StageForm.h"

namespace {

// The terminating null is counted in, as clipboard text carries it: L"Ab\x03A8" gives 3 + 1
// characters, so 8 bytes with Windows' two-byte wchar_t.
std::string Bytes(const std::wstring& w) {
  return std::string(reinterpret_cast<const char*>(w.c_str()), (w.size() + 1) * sizeof(wchar_t));
}

TEST(OleDataObject, AnswersQueriesAsTheProtocolSays) {
  TComPtr<TDataObject> data(new TDataObject);
  CLIPFORMAT custom = static_cast<CLIPFORMAT>(RegisterClipboardFormatW(L"Lexaro Test Format"));
  data->SetText(L"Ab\x03A8");
  // The length is given because the data has a zero in the middle; built from the bare literal,
  // the string would end after its first byte.
  data->SetFormat(custom, std::string("\x01\x00\x02", 3));
  // Each refused case differs from the offered formats in one respect, so the expected code tells
  // which one: the format itself, the medium, the aspect or the index. CF_TEXT counts as offered
  // although SetText was given wide text once.
  struct TCase {
    FORMATETC Format;
    HRESULT Expected;
  } cases[] = {
      {MakeFormatEtc(CF_UNICODETEXT), S_OK},
      {MakeFormatEtc(CF_TEXT, TYMED_ISTREAM), S_OK},
      {MakeFormatEtc(custom), S_OK},
      {MakeFormatEtc(CF_HDROP), DV_E_FORMATETC},
      {MakeFormatEtc(CF_TEXT, TYMED_GDI), DV_E_TYMED},
      {MakeFormatEtc(CF_TEXT, TYMED_HGLOBAL, DVASPECT_ICON), DV_E_DVASPECT},
      {MakeFormatEtc(CF_TEXT, TYMED_HGLOBAL, DVASPECT_CONTENT, 0), DV_E_LINDEX},
  };
  for (TCase& c : cases) {
    // The query and the real request must answer alike, refusals included; a caller that asks
    // first relies on that.
    EXPECT_EQ(data->QueryGetData(&c.Format), c.Expected) << c.Format.cfFormat;
    TStgMedium m;
    EXPECT_EQ(data->GetData(&c.Format, &m.Medium), c.Expected);
  }
  // The bytes, from global memory and from a stream.
  EXPECT_EQ(GetDataBytes(data.Get(), CF_UNICODETEXT), Bytes(L"Ab\x03A8"));
  EXPECT_EQ(GetDataBytes(data.Get(), custom), std::string("\x01\x00\x02", 3));
  FORMATETC asStream = MakeFormatEtc(CF_TEXT, TYMED_ISTREAM);
  TStgMedium m;
  ASSERT_EQ(data->GetData(&asStream, &m.Medium), S_OK);
  EXPECT_EQ(m.Medium.tymed, static_cast<DWORD>(TYMED_ISTREAM));
  // Four bytes are expected: A, b, the question mark that stands in for the psi, and the
  // terminating null, which the explicit length keeps in the comparison.
  EXPECT_EQ(BytesFromMedium(m.Medium), std::string("Ab?\0", 4)) << "the system code page has no psi";

  // SetData adds a format, taking the medium when told to.
  FORMATETC csv = MakeFormatEtc(static_cast<CLIPFORMAT>(RegisterClipboardFormatW(L"CSV")));
  STGMEDIUM given{};
  given.tymed = TYMED_HGLOBAL;
  given.hGlobal = GlobalFromBytes(std::string("a;b\0", 4));
  // With TRUE, a successful call hands the global memory to the data object, so the test must not
  // free given.hGlobal afterwards.
  EXPECT_EQ(data->SetData(&csv, &given, TRUE), S_OK);
  EXPECT_EQ(GetDataBytes(data.Get(), csv.cfFormat), std::string("a;b\0", 4));
  FORMATETC canonical{};
  EXPECT_EQ(data->GetCanonicalFormatEtc(&csv, &canonical), DATA_S_SAMEFORMATETC);
}

TEST(OleDataObject, EnumeratesItsFormatsInOrder) {
  TComPtr<TDataObject> data(new TDataObject);
  data->SetText(L"x");
  data->SetFormat(CF_DIB, "bm");
  TComPtr<IEnumFORMATETC> e;
  // The set direction would list what SetData accepts; it is refused, and the enumerator is asked
  // for again with the get direction.
  EXPECT_EQ(data->EnumFormatEtc(DATADIR_SET, e.Put()), E_NOTIMPL);
  ASSERT_EQ(data->EnumFormatEtc(DATADIR_GET, e.Put()), S_OK);
  FORMATETC got[4]{};
  ULONG n = 0;
  // Four are asked for and three exist: two from the single SetText call and one from SetFormat. A
  // short answer is S_FALSE with the true number in n, so a caller has to look at n and not just
  // at the result.
  EXPECT_EQ(e->Next(4, got, &n), S_FALSE);
  ASSERT_EQ(n, 3u);
  EXPECT_EQ(got[0].cfFormat, CF_UNICODETEXT);
  EXPECT_EQ(got[1].cfFormat, CF_TEXT);
  EXPECT_EQ(got[2].cfFormat, CF_DIB);
  EXPECT_EQ(e->Next(1, got, &n), S_FALSE);
  EXPECT_EQ(n, 0u);
  // Skip and a clone that goes on from where the original stands.
  EXPECT_EQ(e->Reset(), S_OK);
  EXPECT_EQ(e->Skip(2), S_OK);
  TComPtr<IEnumFORMATETC> clone;
  // The original stands at index 2 here, so the clone's first item is CF_DIB. Reading from the
  // clone must not move the original, which is why the Skip(2) on it below still finds one item
  // and answers S_FALSE.
  ASSERT_EQ(e->Clone(clone.Put()), S_OK);
  // The count pointer may be null because one item is asked for; the COM contract wants it for
  // larger requests.
  EXPECT_EQ(clone->Next(1, got, nullptr), S_OK);
  EXPECT_EQ(got[0].cfFormat, CF_DIB);
  EXPECT_EQ(e->Skip(2), S_FALSE) << "one left";
  EXPECT_EQ(e->Reset(), S_OK);
  EXPECT_EQ(e->Skip(3), S_OK) << "exactly what is left";
  EXPECT_EQ(e->Next(1, got, &n), S_FALSE);
}

// A memory stream that says when it is freed.
class TWatchedStream : public TMemoryStream {
public:
  // The flag is held by reference and written in the destructor, so it has to outlive the stream;
  // the test declares it outside the block that ends the adapter.
  explicit TWatchedStream(bool& freed) : FFreed(freed) {}
  ~TWatchedStream() override { FFreed = true; }

private:
  bool& FFreed;
};

TEST(OleStreamAdapter, ReadsWritesSeeksAndCopiesLikeAnIStream) {
  bool freed = false;
  // The raw pointer is kept to look at the stream behind the adapter's back. It is valid as long
  // as the adapter lives, since soOwned passes the ownership on.
  auto* stream = new TWatchedStream(freed);
  {
    TComPtr<IStream> s(new TStreamAdapter(stream, soOwned));
    ULONG n = 0;
    ASSERT_EQ(s->Write("abcdef", 6, &n), S_OK);
    EXPECT_EQ(n, 6u);
    EXPECT_EQ(stream->Size(), 6);
    LARGE_INTEGER to{};
    ULARGE_INTEGER at{};
    to.QuadPart = -2;
    // Two back from the end of six bytes is position 4, so the read of eight that follows finds
    // just "ef" and reports 2 in n, still with S_OK.
    ASSERT_EQ(s->Seek(to, STREAM_SEEK_END, &at), S_OK);
    EXPECT_EQ(at.QuadPart, 4u);
    char buf[8]{};
    ASSERT_EQ(s->Read(buf, 8, &n), S_OK);
    EXPECT_EQ(std::string(buf, n), "ef");
    to.QuadPart = -1;
    EXPECT_EQ(s->Seek(to, STREAM_SEEK_SET, &at), STG_E_INVALIDFUNCTION) << "before the start";
    // 7 is none of the three origins IStream defines, so the adapter has to refuse it and not fall
    // back on one of them.
    EXPECT_EQ(s->Seek(to, 7, &at), STG_E_INVALIDFUNCTION);
    STATSTG st{};
    // STATFLAG_NONAME means no name is allocated, so there is nothing in st to free.
    ASSERT_EQ(s->Stat(&st, STATFLAG_NONAME), S_OK);
    EXPECT_EQ(st.type, static_cast<DWORD>(STGTY_STREAM));
    EXPECT_EQ(st.cbSize.QuadPart, 6u);
    // CopyTo from position 1, three bytes, into the system's own stream.
    to.QuadPart = 1;
    s->Seek(to, STREAM_SEEK_SET, nullptr);
    TComPtr<IStream> target;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, target.Put()), S_OK);
    ULARGE_INTEGER count{}, read{}, written{};
    count.QuadPart = 3;
    ASSERT_EQ(s->CopyTo(target.Get(), count, &read, &written), S_OK);
    EXPECT_EQ(read.QuadPart, 3u);
    EXPECT_EQ(written.QuadPart, 3u);
    // This medium borrows target's pointer without a reference of its own and so is not released
    // here. The copy left target's position at 3, behind the last byte; getting "bcd" therefore
    // also shows that BytesFromMedium reads from the start.
    STGMEDIUM m{};
    m.tymed = TYMED_ISTREAM;
    m.pstm = target.Get();
    EXPECT_EQ(BytesFromMedium(m), "bcd");
    ULARGE_INTEGER size{};
    size.QuadPart = 2;
    ASSERT_EQ(s->SetSize(size), S_OK);
    EXPECT_EQ(stream->Size(), 2);
    TComPtr<IStream> clone;
    EXPECT_EQ(s->Clone(clone.Put()), E_NOTIMPL);
    EXPECT_FALSE(freed);
  }
  EXPECT_TRUE(freed) << "an owned stream goes with the adapter";
}

// A stream of another program's: it gives total bytes ('x') in reads that
// each claim `claim` bytes more than they wrote, then says it has no more
// (or never does, with total UINT64_MAX).
class TForeignStream : public TComObject<IStream> {
public:
  TForeignStream(uint64_t total, ULONG claim) : FTotal(total), FClaim(claim) {}
  uint64_t Given = 0;

  // Writes no more than was asked for, whatever it claims. With a claim of 904, a read of 4096
  // from a total of 5000 writes 4096 bytes and reports 5000. At the end n is 0 and no claim is
  // added, so the last read honestly reports nothing.
  HRESULT STDMETHODCALLTYPE Read(void* into, ULONG asked, ULONG* read) override {
    const ULONG n = static_cast<ULONG>(std::min<uint64_t>(asked, FTotal - Given));
    std::memset(into, 'x', n);
    Given += n;
    if (read) *read = n + (n ? FClaim : 0);
    return n < asked ? S_FALSE : S_OK;
  }
  HRESULT STDMETHODCALLTYPE Write(const void*, ULONG, ULONG*) override { return E_NOTIMPL; }
  // Says yes without moving, so that a reader which rewinds first goes on to Read. Stat gives no
  // size, so the length can be learned just by reading.
  HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER, DWORD, ULARGE_INTEGER*) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Commit(DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Revert() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Stat(STATSTG*, DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Clone(IStream**) override { return E_NOTIMPL; }

private:
  uint64_t FTotal;
  ULONG FClaim;
};

// A medium from another program is read within bounds: a read that claims
// more than the buffer it was given, and a stream over the limit (one that
// never ends among them), refuse the whole medium instead of reading past
// the buffer or until memory runs out. A stream within bounds reads whole.
TEST(OleMedium, StreamsOfOtherProgramsAreReadWithinBounds) {
  // The two cases around 8192 fix the limit as inclusive: 8192 bytes pass and 8193 are refused. A
  // refused medium gives no bytes at all, not a shortened text, hence size 0 in those rows.
  const struct {
    const char* what;
    uint64_t total;
    ULONG claim;
    size_t limit;
    bool ok;
    size_t size;
  } cases[] = {
      {"within bounds, several reads", 10000, 0, MaxMediumBytes, true, 10000},
      {"exactly the limit", 8192, 0, 8192, true, 8192},
      {"one byte over the limit", 8193, 0, 8192, false, 0},
      {"a read claims 904 bytes more than it wrote", 5000, 904, MaxMediumBytes, false, 0},
      {"a stream that never ends", UINT64_MAX, 0, MaxMediumBytes, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TComPtr<TForeignStream> stream(new TForeignStream(c.total, c.claim));
    STGMEDIUM m{};
    m.tymed = TYMED_ISTREAM;
    m.pstm = stream.Get();
    // Starts as the opposite of what is expected, so a call that leaves it untouched fails the
    // check.
    bool ok = !c.ok;
    const std::string bytes = BytesFromMedium(m, &ok, c.limit);
    EXPECT_EQ(c.ok, ok);
    EXPECT_EQ(c.size, bytes.size());
    // A byte other than 'x' would have come from outside what the stream wrote. The check also
    // holds for the empty result of a refused medium.
    EXPECT_EQ(std::string::npos, bytes.find_first_not_of('x'));
    // Reading stops at the first read past the limit.
    EXPECT_LE(stream->Given, std::min<uint64_t>(c.total, c.limit + 4096));
  }
}

// The rich edit's OLE callback is one more interface on the base.
class TCallback : public TComObject<IRichEditOleCallback> {
public:
  // The methods give fixed answers, mostly refusals, because the test looks at who holds the
  // object and not at what the edit does with it.
  HRESULT STDMETHODCALLTYPE GetNewStorage(LPSTORAGE*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetInPlaceContext(LPOLEINPLACEFRAME*, LPOLEINPLACEUIWINDOW*,
                                              LPOLEINPLACEFRAMEINFO) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE ShowContainerUI(BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE QueryInsertObject(LPCLSID, LPSTORAGE, LONG) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE DeleteObject(LPOLEOBJECT) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE QueryAcceptData(LPDATAOBJECT, CLIPFORMAT*, DWORD, BOOL, HGLOBAL) override {
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE GetClipboardData(CHARRANGE*, DWORD, LPDATAOBJECT*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetDragDropEffect(BOOL, DWORD, LPDWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetContextMenu(WORD, LPOLEOBJECT, CHARRANGE*, HMENU*) override { return E_NOTIMPL; }
};

TEST(OleComObject, ARichEditTakesOurCallbackAndGivesItBack) {
  ASSERT_TRUE(OleInitializeMainThread());
  // Loading the library registers the window class RICHEDIT_CLASSW; without it CreateWindowExW
  // below would find no such class.
  LoadLibraryW(L"riched20.dll");
  // The counts are compared with this one and not with zero, so objects that were alive before the
  // test do not matter.
  long alive = ComObjectsAlive();
  {
    TComPtr<TCallback> callback(new TCallback);
    EXPECT_EQ(ComObjectsAlive(), alive + 1);
    TComPtr<IUnknown> unknown;
    ASSERT_EQ(callback->QueryInterface(IID_IRichEditOleCallback, reinterpret_cast<void**>(unknown.Put())), S_OK);
    // Gives back the reference from QueryInterface. Otherwise RefCount would be above 1 without
    // the edit, and the two checks around DestroyWindow would prove nothing.
    unknown = TComPtr<IUnknown>();
    HWND edit = CreateWindowExW(0, RICHEDIT_CLASSW, L"", ES_MULTILINE, 0, 0, 100, 40, nullptr, nullptr, nullptr,
                                nullptr);
    ASSERT_NE(edit, nullptr);
    EXPECT_TRUE(SendMessageW(edit, EM_SETOLECALLBACK, 0, reinterpret_cast<LPARAM>(callback.Get())));
    EXPECT_GT(callback->RefCount(), 1) << "the edit holds it";
    DestroyWindow(edit);
    EXPECT_EQ(callback->RefCount(), 1) << "and lets it go with its window";
  }
  EXPECT_EQ(ComObjectsAlive(), alive);
  OleUninitializeMainThread();
}

// Brings RecreateWnd within a test's reach, so that the control can be given a new window while
// the object stays the same.
class TOlePad : public TCustomControl {
public:
  explicit TOlePad(TComponent* owner) : TCustomControl(owner) {}
  using TWinControl::RecreateWnd;
};

// Whether OLE holds a drop target for the window (asked by trying to register
// another one).
bool HasDropTarget(HWND wnd) {
  TComPtr<IDropTarget> probe(new TDropTarget);
  // OLE allows one target per window, so a window that has one refuses the probe with
  // DRAGDROP_E_ALREADYREGISTERED. Another failure, such as an invalid window, counts as no target.
  HRESULT hr = RegisterDragDrop(wnd, probe.Get());
  // The probe got in, so the window had none; it is taken out again at once to leave the window as
  // it was found.
  if (SUCCEEDED(hr)) RevokeDragDrop(wnd);
  return hr == DRAGDROP_E_ALREADYREGISTERED;
}

class OleDrop : public TGuiTest {
protected:
  void SetUp() override {
    // OLE is started before the base class sets up and stopped after it has torn down, because
    // RegisterDragDrop and RevokeDragDrop need it on the thread for as long as there are windows
    // with targets.
    ASSERT_TRUE(OleInitializeMainThread());
    TGuiTest::SetUp();
  }
  void TearDown() override {
    TGuiTest::TearDown();
    OleUninitializeMainThread();
  }
};

TEST_F(OleDrop, ATargetFollowsItsControlsWindows) {
  auto* pad = new TOlePad(Form);
  pad->SetParent(Form);
  pad->SetBounds(0, 0, 50, 50);
  long alive = ComObjectsAlive();
  {
    TComPtr<IDropTarget> target(new TDropTarget);
    // Declared after the target and so destroyed before it: the link revokes the registration
    // while the target still has its owner's reference.
    TDropTargetLink link(pad, target.Get());
    HWND first = pad->Handle();
    EXPECT_EQ(link.RegisteredWindow(), first);
    EXPECT_TRUE(HasDropTarget(first));
    // A registration belongs to the window handle, not to the control. The link must therefore
    // move it to the new window, and the old handle says nothing any more.
    pad->RecreateWnd();
    HWND second = pad->Handle();
    EXPECT_EQ(link.RegisteredWindow(), second);
    EXPECT_TRUE(HasDropTarget(second));
    pad->DestroyHandle();
    // Without a window the link reports null but stays tied to the control: the next window is
    // registered again without a call from the test.
    EXPECT_EQ(link.RegisteredWindow(), nullptr);
    pad->HandleNeeded();
    EXPECT_TRUE(HasDropTarget(pad->Handle()));
  }
  EXPECT_FALSE(HasDropTarget(pad->Handle())) << "the link revokes it when it goes";
  EXPECT_EQ(ComObjectsAlive(), alive);
  // A control freed before its link leaves the link nothing to do.
  auto* gone = new TOlePad(Form);
  gone->SetParent(Form);
  {
    TComPtr<IDropTarget> target(new TDropTarget);
    TDropTargetLink link(gone, target.Get());
    // The link's destructor runs at the end of this block, after its control is gone, and must not
    // reach for the control or its window.
    delete gone;
  }
  EXPECT_EQ(ComObjectsAlive(), alive);
}

TEST_F(OleDrop, ExceptionsStayInsideTheTarget) {
  TComPtr<TDropTarget> target(new TDropTarget);
  // An exception must not cross a COM call, whose caller may be the system or another process.
  // DragOver has to catch it and turn it into a result code; effect starts as a copy to show that
  // it is reset to none.
  target->OnDragOver = [](IDataObject*, DWORD, TPoint, DWORD&) { throw std::runtime_error("broken"); };
  DWORD effect = DROPEFFECT_COPY;
  EXPECT_EQ(target->DragOver(0, POINTL{1, 1}, &effect), E_UNEXPECTED);
  EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_NONE));
}


// A drop target that records its steps and the text dropped on it; it takes
// copies only.
struct TRecordingTarget {
  std::vector<std::string> Heard;
  std::wstring Dropped;
  TComPtr<TDropTarget> Target{new TDropTarget};
  // The handlers keep this object's address, so a recorder has to stay where it was made; handlers
  // taken along in a copy would go on writing to the first one.
  TRecordingTarget() {
    Target->OnDragEnter = [this](IDataObject*, DWORD, TPoint, DWORD&) { Heard.push_back("enter"); };
    Target->OnDragOver = [this](IDataObject*, DWORD, TPoint, DWORD& effect) {
      // How often DragOver comes depends on timing, so repeats are folded into one entry and the
      // tests can compare an exact list. Looking at back() needs an earlier entry, which the
      // protocol supplies by calling DragEnter first.
      if (Heard.back() != "over") Heard.push_back("over");
      effect &= DROPEFFECT_COPY;
    };
    Target->OnDragLeave = [this] { Heard.push_back("leave"); };
    Target->OnDrop = [this](IDataObject* data, DWORD, TPoint, DWORD& effect) {
      Heard.push_back("drop");
      std::string bytes = GetDataBytes(data, CF_UNICODETEXT);
      Dropped.assign(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / sizeof(wchar_t));
      // Cuts the text at its first null. The bytes include the terminator, which would otherwise
      // make the string one character longer than the expected literal.
      Dropped = Dropped.c_str();
      effect = DROPEFFECT_COPY;
    };
  }
};

// The left button's source with a bound. The drag loop asks it at every
// tick; one that still has the button down long after the test's last step
// has lost the button's release to another window and would wait for ever.
// It is cancelled then, and Stalled says what the loop saw.
class TBoundedDropSource : public TDropSource {
public:
  HRESULT STDMETHODCALLTYPE QueryContinueDrag(BOOL escapePressed, DWORD keyState) override {
    // The clock starts at the first call and starts anew as long as steps are waiting, so the
    // limit of 10 s times WaitPatience is measured from about the last step and a slow sequence is
    // not cut short.
    if (!FSince || (PendingSteps && !PendingSteps->empty())) FSince = GetTickCount();
    else if (GetTickCount() - FSince > 10000u * testsupport::WaitPatience) {
      POINT at{};
      GetCursorPos(&at);
      Stalled = "the drag loop still had the button down (key state " + std::to_string(keyState) + ") " +
                std::to_string((GetTickCount() - FSince) / 1000) + " s after the last step; the cursor at " +
                std::to_string(at.x) + "," + std::to_string(at.y) + " over " + WindowDescription(WindowFromPoint(at)) +
                "; the capture: " + WindowDescription(GetCapture()) +
                "; the foreground: " + WindowDescription(GetForegroundWindow());
      // Cancelling ends the modal loop, so the test gets back to its checks, where the text in
      // Stalled makes it fail with a reason instead of hanging.
      return DRAGDROP_S_CANCEL;
    }
    return TDropSource::QueryContinueDrag(escapePressed, keyState);
  }
  std::string Stalled;

private:
  DWORD FSince = 0;
};

TEST_F(OleDrop, OurDataObjectDraggedByTheMouseReachesOurTarget) {
  TInputLock lock;
  Form->SetBounds(80, 80, 400, 300);
  auto* source = new TOlePad(Form);
  source->SetParent(Form);
  source->SetBounds(10, 10, 80, 80);
  auto* pad = new TOlePad(Form);
  pad->SetParent(Form);
  pad->SetBounds(200, 10, 120, 120);
  Form->Show();
  SetForegroundWindow(Form->Handle());
  PumpMessages();

  // The recorder comes before the link so that it outlives it: while the window is registered, a
  // call may still arrive and write into the recorder.
  TRecordingTarget recorder;
  auto& heard = recorder.Heard;
  auto& dropped = recorder.Dropped;
  TDropTargetLink link(pad, recorder.Target.Get());

  // These are the middles of the 80 x 80 source and the 120 x 120 pad, in screen coordinates as
  // the mouse input needs them.
  TPoint from = source->ClientToScreen({40, 40}), to = pad->ClientToScreen({60, 60});
  for (bool escape : {false, true}) {
    heard.clear();
    dropped.clear();
    TComPtr<TDataObject> data(new TDataObject);
    data->SetText(L"\x03A8\x03B1\x03BB\x03BC\x03CC\x03C2 23");
    SetCursorPos(from.X, from.Y);
    SendMouse(MOUSEEVENTF_LEFTDOWN);
    PumpMessages();
    // OleDragDrop returns when the drag is over, so the input cannot simply follow the call. The
    // steps are queued beforehand and carried out by the timer, whose messages the drag's own loop
    // dispatches.
    std::vector<std::function<void()>> steps = {
        [&] { SendMouse(MOUSEEVENTF_MOVE, {from.X + 20, from.Y}); },
        [&] { SendMouse(MOUSEEVENTF_MOVE, to); },
        [&] { SendMouse(MOUSEEVENTF_MOVE, {to.X + 3, to.Y + 3}); },
        [&] { SendMouse(MOUSEEVENTF_MOVE, {to.X + 5, to.Y + 5}); },
        [&] {
          if (escape) {
            SendKey(VK_ESCAPE, false);
            SendKey(VK_ESCAPE, true);
          } else {
            SendMouse(MOUSEEVENTF_LEFTUP);
          }
        },
    };
    PendingSteps = &steps;
    UINT_PTR timer = SetTimer(nullptr, 0, 30, StepTimer);
    // Begins as a failure, so a call that never sets it cannot pass for a drop or a cancel.
    HRESULT hr = E_FAIL;
    TComPtr<TBoundedDropSource> bounded(new TBoundedDropSource);
    DWORD effect = OleDragDrop(data.Get(), DROPEFFECT_COPY | DROPEFFECT_MOVE, bounded.Get(), &hr);
    KillTimer(nullptr, timer);
    // The steps are a local of this round; the global pointer must be cleared before they go.
    PendingSteps = nullptr;
    EXPECT_EQ(bounded->Stalled, "");
    // Escape ended the drag with the button still down. It is released here, or the pressed state
    // would carry over into whatever uses the mouse next.
    if (escape) SendMouse(MOUSEEVENTF_LEFTUP);
    PumpMessages();
    if (escape) {
      EXPECT_EQ(hr, DRAGDROP_S_CANCEL);
      EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_NONE));
      ASSERT_FALSE(heard.empty());
      EXPECT_EQ(heard.back(), "leave");
      EXPECT_TRUE(dropped.empty());
    } else {
      EXPECT_EQ(hr, DRAGDROP_S_DROP);
      EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_COPY));
      EXPECT_EQ(heard, (std::vector<std::string>{"enter", "over", "drop"}));
      EXPECT_EQ(dropped, L"\x03A8\x03B1\x03BB\x03BC\x03CC\x03C2 23");
    }
  }
}

// The child process's events: its window is up, its drag loop runs.
struct TChildEvents {
  // Both events are manual-reset and start unset: once the child sets one it stays set, so polling
  // does not use it up. They must exist before the child is started, or it could find no event of
  // that name.
  HANDLE Ready = CreateEventW(nullptr, TRUE, FALSE, ExchangeEventName(L"Ready").c_str());
  HANDLE Dragging = CreateEventW(nullptr, TRUE, FALSE, ExchangeEventName(L"Dragging").c_str());
  ~TChildEvents() {
    CloseHandle(Ready);
    CloseHandle(Dragging);
  }
  static bool Set(HANDLE e) { return WaitForSingleObject(e, 0) == WAIT_OBJECT_0; }
};

TEST_F(OleDrop, TextDraggedFromAnotherProcessReachesOurTarget) {
  TInputLock lock;
  Form->SetBounds(80, 80, 400, 300);
  auto* pad = new TOlePad(Form);
  pad->SetParent(Form);
  pad->SetBounds(200, 10, 120, 120);
  Form->Show();
  PumpMessages();
  TRecordingTarget recorder;
  auto& heard = recorder.Heard;
  auto& dropped = recorder.Dropped;
  TDropTargetLink link(pad, recorder.Target.Get());

  TChildEvents events;
  PROCESS_INFORMATION child{};
  ASSERT_TRUE(StartExchangeChild("drag 600 420", child));
  ASSERT_TRUE(PumpUntil([&] { return TChildEvents::Set(events.Ready); }, 10000 * testsupport::WaitPatience))
      << "the child program did not get ready";
  SetCursorPos(650, 470);
  SendMouse(MOUSEEVENTF_MOVE, {650, 470});
  SendMouse(MOUSEEVENTF_LEFTDOWN);
  // Here the drag loop runs in the child, so the test sends the input itself and needs no timer.
  // It has to pump all the while, because OLE delivers another process's calls to the target
  // through this thread's messages.
  bool dragging = PumpUntil([&] { return TChildEvents::Set(events.Dragging); }, 5000 * testsupport::WaitPatience);
  TPoint to = pad->ClientToScreen({60, 60});
  if (dragging) {
    SendMouse(MOUSEEVENTF_MOVE, {640, 460});
    SendMouse(MOUSEEVENTF_MOVE, to);
    // Waiting for "enter" and then for "over" before going on keeps the order fixed; a release
    // sent too early could drop before the pad has heard the move.
    PumpUntil([&] { return !heard.empty(); });
    SendMouse(MOUSEEVENTF_MOVE, {to.X + 4, to.Y + 4});
    PumpUntil([&] { return heard.size() >= 2; });
  }
  // Sent even if no drag began, so that the button does not stay down. For the same reason the
  // assertion on dragging waits until the process has ended and its handles are closed; an earlier
  // one would return past that.
  SendMouse(MOUSEEVENTF_LEFTUP);
  bool ended =
      PumpUntil([&] { return WaitForSingleObject(child.hProcess, 0) == WAIT_OBJECT_0; }, 10000 * testsupport::WaitPatience);
  DWORD code = 0;
  if (!ended) TerminateProcess(child.hProcess, 99);
  GetExitCodeProcess(child.hProcess, &code);
  CloseHandle(child.hThread);
  CloseHandle(child.hProcess);
  ASSERT_TRUE(dragging) << "the child's drag loop started";
  EXPECT_EQ(code, 1u) << "the child's drag ended in a copy";
  EXPECT_EQ(heard, (std::vector<std::string>{"enter", "over", "drop"}));
  EXPECT_EQ(dropped, L"\x03A8 from the child");
}

TEST_F(OleDrop, OurDataObjectIsAcceptedByAnotherProcessesTarget) {
  TInputLock lock;
  Form->SetBounds(80, 80, 400, 300);
  auto* source = new TOlePad(Form);
  source->SetParent(Form);
  source->SetBounds(10, 10, 80, 80);
  Form->Show();
  SetForegroundWindow(Form->Handle());
  PumpMessages();
  testsupport::TempDir dir;
  std::string file = dir.File("dropped.txt");
  TChildEvents events;
  PROCESS_INFORMATION child{};
  // The path is put in quotes so that a space in the folder's name does not split it into two
  // arguments.
  ASSERT_TRUE(StartExchangeChild("target 600 420 \"" + file + "\"", child));
  ASSERT_TRUE(PumpUntil([&] { return TChildEvents::Set(events.Ready); }, 10000 * testsupport::WaitPatience))
      << "the child program did not get ready";
  // The drag holds the mouse only while this window is in front.
  ASSERT_EQ(BringToFront(Form->Handle()), "");

  TComPtr<TDataObject> data(new TDataObject);
  data->SetText(L"\x03A8\x03B1\x03BB\x03BC\x03CC\x03C2 23");
  TPoint from = source->ClientToScreen({40, 40});
  SetCursorPos(from.X, from.Y);
  SendMouse(MOUSEEVENTF_MOVE, from);
  SendMouse(MOUSEEVENTF_LEFTDOWN);
  PumpMessages();
  std::vector<std::function<void()>> steps = {
      [&] { SendMouse(MOUSEEVENTF_MOVE, {from.X + 20, from.Y}); },
      [&] { SendMouse(MOUSEEVENTF_MOVE, {650, 470}); },
      [&] { SendMouse(MOUSEEVENTF_MOVE, {654, 474}); },
      [&] { SendMouse(MOUSEEVENTF_MOVE, {656, 476}); },
      [&] { SendMouse(MOUSEEVENTF_LEFTUP); },
  };
  PendingSteps = &steps;
  UINT_PTR timer = SetTimer(nullptr, 0, 50, StepTimer);
  HRESULT hr = E_FAIL;
  TComPtr<TBoundedDropSource> bounded(new TBoundedDropSource);
  DWORD effect = OleDragDrop(data.Get(), DROPEFFECT_COPY, bounded.Get(), &hr);
  KillTimer(nullptr, timer);
  PendingSteps = nullptr;
  EXPECT_EQ(bounded->Stalled, "");
  // The drop has had its answer: the child may go.
  PostThreadMessageW(child.dwThreadId, WM_QUIT, 0, 0);
  bool ended =
      PumpUntil([&] { return WaitForSingleObject(child.hProcess, 0) == WAIT_OBJECT_0; }, 10000 * testsupport::WaitPatience);
  if (!ended) TerminateProcess(child.hProcess, 99);
  CloseHandle(child.hThread);
  CloseHandle(child.hProcess);
  EXPECT_EQ(hr, DRAGDROP_S_DROP);
  EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_COPY));
  // Read after the child has ended, so the file is as the child left it. It holds two-byte
  // characters without a terminator: a null at the end would make the strings differ in length.
  std::string bytes = testsupport::ReadFileBytes(file);
  EXPECT_EQ(std::wstring(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / 2),
            L"\x03A8\x03B1\x03BB\x03BC\x03CC\x03C2 23");
}

TEST_F(OleDrop, AThousandDropCyclesLeaveNothingBehind) {
  // Each cycle: a data object, a target registered for a window, the
  // target's steps as the system calls them, then everything let go.
  auto* pad = new TOlePad(Form);
  pad->SetParent(Form);
  pad->SetBounds(0, 0, 50, 50);
  pad->HandleNeeded();
  // The target's methods are called directly, without mouse or drag loop. The effect starts as
  // copy and move, DragOver leaves copy, and OnDrop does not touch it, so the final check needs
  // that value to come through Drop. c_str() drops the terminator from the bytes received.
  auto cycle = [&](int i) {
    TComPtr<TDataObject> data(new TDataObject);
    data->SetText(L"cycle " + std::to_wstring(i));
    TComPtr<TDropTarget> target(new TDropTarget);
    std::string got;
    target->OnDragOver = [](IDataObject*, DWORD, TPoint, DWORD& effect) { effect &= DROPEFFECT_COPY; };
    target->OnDrop = [&](IDataObject* d, DWORD, TPoint, DWORD&) { got = GetDataBytes(d, CF_TEXT); };
    TDropTargetLink link(pad, target.Get());
    DWORD effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
    target->DragEnter(data.Get(), MK_LBUTTON, POINTL{1, 1}, &effect);
    target->DragOver(MK_LBUTTON, POINTL{2, 2}, &effect);
    target->Drop(data.Get(), 0, POINTL{2, 2}, &effect);
    return effect == DROPEFFECT_COPY && got.c_str() == "cycle " + std::to_string(i);
  };
  // One cycle runs before counting, so that whatever is made on first use and then kept is not
  // taken for a leak. Its number, -1, does not occur in the loop.
  cycle(-1);
  int gdi = GdiObjectCount(), windows = ThreadWindowCount();
  long alive = ComObjectsAlive();
  int good = 0;
  for (int i = 0; i < 1000; ++i) good += cycle(i);
  EXPECT_EQ(good, 1000);
  EXPECT_EQ(GdiObjectCount(), gdi);
  EXPECT_EQ(ThreadWindowCount(), windows);
  EXPECT_EQ(ComObjectsAlive(), alive);
  // The pad's window outlives the cycles, so a link that failed to revoke its target would show
  // here.
  EXPECT_FALSE(HasDropTarget(pad->Handle()));
}

TEST_F(OleDrop, TheShellsDragImageHelperIsThere) {
  EXPECT_TRUE(CreateDragSourceHelper());
  EXPECT_TRUE(CreateDropTargetHelper());
  TBitmap picture(32, 24);
  TComPtr<TDataObject> data(new TDataObject);
  data->SetText(L"with a picture");
  // Counted after the picture and the data object exist, so a difference below can come only from
  // the call to SetDragImage.
  int gdi = GdiObjectCount();
  bool set = SetDragImage(data.Get(), picture, {4, 4});
  // Wine's helper takes no picture (InitializeFromBitmap fails there).
  if (!set) {
    EXPECT_EQ(GdiObjectCount(), gdi) << "a refused copy is freed";
  }
}

} // namespace
