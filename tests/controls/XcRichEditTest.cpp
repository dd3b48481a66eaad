// The rich edit box over the system's rich edit control: typed and loaded
// text in any script, loading and saving round trips (plain, Unicode, RTF;
// every line-end kind; chunk boundaries at every offset), re-creation, the
// replacement rules, plain-text switching, notifications, attributes, lines,
// the context menu and printing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cwchar>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "controls/XcEditMenu.h"
#include "controls/XcRichEdit.h"
#include "controls/XcRichEditOle.h"
#include "platform/gui/Clipboard.h"
#include "platform/gui/Printers.h"
#include "platform/gui/ScreenFonts.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Unicode.h"
#include "tests/GuiTesting.h"
#include "tests/MarkPlaces.h"
#include "tests/controls/XcOleTesting.h"

namespace {

// A memory stream that hands out at most Step bytes a read, so that the
// loading callback sees chunk boundaries where the test wants them.
class TShortReadStream : public TMemoryStream {
public:
  explicit TShortReadStream(int64_t step) : FStep(step) {}
  int64_t Read(void* buffer, int64_t count) override { return TMemoryStream::Read(buffer, std::min(count, FStep)); }

private:
  int64_t FStep;
};

std::string Bytes(TMemoryStream& stream) {
  return std::string(static_cast<const char*>(stream.Memory()), static_cast<size_t>(stream.Size()));
}

void Fill(TMemoryStream& stream, const std::string& bytes) {
  stream.SetSize(0);
  stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  stream.SetPosition(0);
}

std::string WideBytes(const std::wstring& text) {
  std::string bytes;
  for (wchar_t c : text) {
    bytes.push_back(static_cast<char>(c & 0xFF));
    bytes.push_back(static_cast<char>((c >> 8) & 0xFF));
  }
  return bytes;
}

// Line ends as loading makes them: every lone CR and lone LF becomes CR LF.
std::wstring WithCrLf(const std::wstring& text) {
  std::wstring out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == L'\r') {
      out += L"\r\n";
      if (i + 1 < text.size() && text[i + 1] == L'\n') ++i;
    } else if (text[i] == L'\n') {
      out += L"\r\n";
    } else {
      out += text[i];
    }
  }
  return out;
}

// The whole text as the window holds it (paragraph ends as CR).
std::wstring WindowText(TXcCustomRichEdit* edit) {
  GETTEXTLENGTHEX how{GTL_DEFAULT, 1200};
  auto length = static_cast<int>(SendMessageW(edit->Handle(), EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&how), 0));
  return edit->GetTextRange(0, length);
}

// The text saved as 16-bit plain text.
std::wstring SavedUnicode(TXcCustomRichEdit* edit) {
  TMemoryStream out;
  edit->SetStreamFormat(sfPlainText);
  edit->SetStreamMode(smUnicode);
  edit->Lines()->SaveToStream(out);
  std::string bytes = Bytes(out);
  std::wstring text(bytes.size() / 2, L'\0');
  for (size_t i = 0; i < text.size(); ++i)
    text[i] = static_cast<wchar_t>(static_cast<uint8_t>(bytes[2 * i]) | (static_cast<uint8_t>(bytes[2 * i + 1]) << 8));
  return text;
}

void LoadUnicode(TXcCustomRichEdit* edit, const std::wstring& text, int64_t step = 1 << 30) {
  TShortReadStream in(step);
  Fill(in, WideBytes(text));
  edit->SetStreamFormat(sfPlainText);
  edit->SetStreamMode(smUnicode);
  edit->Lines()->LoadFromStream(in);
}

// The verbs an object offers, in the order given.
class TVerbList : public TComObject<IEnumOLEVERB> {
public:
  explicit TVerbList(std::vector<std::pair<LONG, std::wstring>> verbs, std::vector<DWORD> attributes)
      : FVerbs(std::move(verbs)), FAttributes(std::move(attributes)) {}
  HRESULT STDMETHODCALLTYPE Next(ULONG count, OLEVERB* out, ULONG* fetched) override {
    ULONG n = 0;
    for (; n < count && FAt < FVerbs.size(); ++n, ++FAt) {
      const auto& [number, name] = FVerbs[FAt];
      auto* copy = static_cast<LPOLESTR>(CoTaskMemAlloc((name.size() + 1) * sizeof(wchar_t)));
      std::wmemcpy(copy, name.c_str(), name.size() + 1);
      out[n] = OLEVERB{number, copy, 0, FAttributes[FAt]};
    }
    if (fetched) *fetched = n;
    return n == count ? S_OK : S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE Skip(ULONG count) override {
    FAt += count;
    return FAt <= FVerbs.size() ? S_OK : S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE Reset() override {
    FAt = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Clone(IEnumOLEVERB**) override { return E_NOTIMPL; }

private:
  std::vector<std::pair<LONG, std::wstring>> FVerbs;
  std::vector<DWORD> FAttributes;
  size_t FAt = 0;
};

// An embedded object with verbs, of a made-up type "Test Sheet"; it records
// the verbs run on it.
class TVerbObject : public TTestOleObject<> {
public:
  std::vector<std::pair<LONG, HWND>> Run;
  HRESULT STDMETHODCALLTYPE DoVerb(LONG verb, LPMSG, IOleClientSite*, LONG, HWND parent, LPCRECT) override {
    Run.emplace_back(verb, parent);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE EnumVerbs(IEnumOLEVERB** list) override {
    // Shown on container menus: 0 and 1. Left out: a negative verb and one
    // not meant for container menus.
    auto* verbs = new TVerbList({{1, L"Open"}, {-1, L"Show"}, {0, L"Edit"}, {2, L"Convert"}},
                                {OLEVERBATTRIB_ONCONTAINERMENU, OLEVERBATTRIB_ONCONTAINERMENU,
                                 OLEVERBATTRIB_ONCONTAINERMENU, 0});
    verbs->AddRef();
    *list = verbs;
    return S_OK;
  }
};

// The caption of the properties dialog the last run found.
std::wstring& PropertiesSeen() {
  static std::wstring seen;
  return seen;
}

// A timer's call while a modal dialog runs: a visible dialog of this thread
// whose caption ends in "Properties" is remembered and cancelled.
void CALLBACK CloseThePropertiesDialog(HWND, UINT, UINT_PTR, DWORD) {
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND wnd, LPARAM) -> BOOL {
        wchar_t caption[200] = L"";
        GetWindowTextW(wnd, caption, 200);
        const std::wstring text = caption;
        const std::wstring tail = L"Properties";
        if (!IsWindowVisible(wnd) || text.size() < tail.size() || text.compare(text.size() - tail.size(), tail.size(), tail) != 0)
          return TRUE;
        PropertiesSeen() = text;
        PostMessageW(wnd, WM_COMMAND, IDCANCEL, 0);
        PostMessageW(wnd, WM_CLOSE, 0, 0);
        return FALSE;
      },
      0);
}

class XcRichEditTest : public TGuiTest {
protected:
  TXcRichEdit* NewEdit() {
    auto* edit = new TXcRichEdit(Form);
    edit->SetParent(Form);
    edit->SetBounds(10, 10, 300, 200);
    edit->HandleNeeded();
    return edit;
  }
  // An edit shown in a face with the Hebrew and Arabic marks (null when
  // the system has none).
  TXcRichEdit* NewMarksEdit(bool plain) {
    const std::string face = FaceWithGlyphs(L"\u05D1\u05B0\u05BC\u0628\u0651", false);
    if (face.empty()) return nullptr;
    auto* edit = NewEdit();
    edit->SetPlainText(plain);
    edit->Font()->SetName(face);
    Form->Show();
    return edit;
  }
};

TEST(XcRichEditLibrary, VersionFromTheLibraryFile) {
  struct {
    uint32_t FileVersion;
    int Want;
  } cases[] = {{0x0005001E, 3}, {0x00050028, 4}, {0x00050000, 2}, {0x00050009, 2}, {0x00060046, 7}};
  for (auto c : cases) EXPECT_EQ(c.Want, XcRichEditVersionFromFileVersion(c.FileVersion)) << std::hex << c.FileVersion;
  EXPECT_GE(XcRichEditVersion(), 2); // the newer library is there
  const TXcRichEditFormats& f = XcRichEditClipboardFormats();
  EXPECT_EQ(f.RichText, RegisterClipboardFormatW(L"Rich Text Format"));
  EXPECT_NE(0u, f.EmbeddedObject);
  EXPECT_NE(0u, f.LinkSource);
  EXPECT_NE(0u, f.RichTextNoObjects);
}

// The old library's right-edge strip: 3 pixels wide, the client's full
// height, invalidated only when the update reaches into it.
TEST(XcRichEditLibrary, RightStripOfTheOldLibrary) {
  const TRect client{0, 0, 100, 50};
  const TRect strip{97, 0, 100, 50};
  struct {
    TRect update;
    bool reaches;
  } const rows[] = {
      {{0, 0, 100, 50}, true},   // everything
      {{98, 40, 99, 41}, true},  // one pixel inside the strip
      {{90, 10, 98, 20}, true},  // overlapping its left edge
      {{0, 0, 97, 50}, false},   // ends where the strip starts
      {{10, 10, 40, 40}, false}, // far from it
      {{99, 10, 99, 20}, false}, // empty
  };
  for (const auto& row : rows)
    EXPECT_EQ(row.reaches ? strip : TRect{}, XcRichEditRightStrip(client, row.update))
        << row.update.Left << "," << row.update.Top << "," << row.update.Right << "," << row.update.Bottom;
  EXPECT_EQ((TRect{17, 5, 20, 45}), XcRichEditRightStrip({5, 5, 20, 45}, {0, 0, 30, 30}));
}

TEST_F(XcRichEditTest, WindowStylesAndSetUp) {
  auto* edit = NewEdit();
  HWND wnd = edit->Handle();
  wchar_t cls[64] = {};
  GetClassNameW(wnd, cls, 64);
  EXPECT_STREQ(RICHEDIT_CLASSW, cls);
  auto style = static_cast<DWORD>(GetWindowLongPtrW(wnd, GWL_STYLE));
  EXPECT_TRUE(style & ES_SAVESEL);
  EXPECT_TRUE(style & ES_SELECTIONBAR);
  EXPECT_FALSE(style & WS_HSCROLL); // word wrap
  EXPECT_FALSE(style & ES_DISABLENOSCROLL);
  EXPECT_FALSE(style & ES_NOOLEDRAGDROP);
  auto mask = static_cast<DWORD>(SendMessageW(wnd, EM_GETEVENTMASK, 0, 0));
  EXPECT_EQ(static_cast<DWORD>(0x2C0001 | ENM_LINK), mask);
  // MaxLength 0: the limit of 0xFFFFFF characters.
  EXPECT_EQ(0xFFFFFF, SendMessageW(wnd, EM_GETLIMITTEXT, 0, 0));
  EXPECT_TRUE(edit->WordSelection());
  EXPECT_EQ(100, edit->UndoLimit());
  EXPECT_NE(nullptr, edit->RichEditOle());
  EXPECT_EQ(185, TXcRichEdit(nullptr).Width());

  // Styles that re-create the window.
  edit->SetHideScrollBars(false);
  edit->SetOLEDragDrop(false);
  edit->SetSelectionBar(false);
  style = static_cast<DWORD>(GetWindowLongPtrW(edit->Handle(), GWL_STYLE));
  EXPECT_TRUE(style & ES_DISABLENOSCROLL);
  EXPECT_TRUE(style & WS_VSCROLL); // kept by ES_DISABLENOSCROLL
  EXPECT_TRUE(style & ES_NOOLEDRAGDROP);
  EXPECT_FALSE(style & ES_SELECTIONBAR);
  edit->SetAllowObjects(false);
  EXPECT_EQ(nullptr, edit->RichEditOle());
}

// Properties written before the window exists are stored and applied when
// it is made; with a window they go to it at once and read back from it.
TEST_F(XcRichEditTest, PropertiesBeforeAndAfterTheWindow) {
  auto* edit = new TXcRichEdit(Form);
  edit->SetAutoURLDetect(false);
  edit->SetWordSelection(false);
  edit->SetUndoLimit(7);
  edit->SetZoom(150);
  edit->SetMaxLength(40);
  edit->SetColor(0x00E0F0FF);
  EXPECT_FALSE(edit->HandleAllocated());
  EXPECT_FALSE(edit->AutoURLDetect());
  EXPECT_EQ(7, edit->UndoLimit());
  edit->SetParent(Form);
  edit->HandleNeeded();
  HWND wnd = edit->Handle();
  EXPECT_FALSE(SendMessageW(wnd, EM_GETAUTOURLDETECT, 0, 0));
  EXPECT_FALSE(SendMessageW(wnd, EM_GETOPTIONS, 0, 0) & ECO_AUTOWORDSELECTION);
  EXPECT_EQ(7, edit->UndoLimit()); // what the control accepted
  EXPECT_EQ(40, SendMessageW(wnd, EM_GETLIMITTEXT, 0, 0));
  EXPECT_EQ(150, edit->Zoom());
  EXPECT_EQ(static_cast<LRESULT>(0x00E0F0FF), SendMessageW(wnd, EM_SETBKGNDCOLOR, 0, 0x00E0F0FF));
  edit->SetAutoURLDetect(true);
  EXPECT_TRUE(edit->AutoURLDetect());
  edit->SetWordSelection(true);
  EXPECT_TRUE(edit->WordSelection());
  edit->SetZoom(0);
  EXPECT_EQ(100, edit->Zoom()); // no zoom
  // A new colour reaches the window's background.
  edit->SetColor(0x00102030);
  EXPECT_EQ(static_cast<LRESULT>(0x00102030), SendMessageW(wnd, EM_SETBKGNDCOLOR, 0, 0x00102030));
  // Typing stops at MaxLength.
  for (int i = 0; i < 50; ++i) SendMessageW(wnd, WM_CHAR, 'a', 1);
  EXPECT_EQ(40, GetWindowTextLengthW(wnd));
  // The stored values survive a new window.
  edit->SetAutoURLDetect(false);
  edit->RecreateWnd();
  EXPECT_FALSE(edit->AutoURLDetect());
  EXPECT_EQ(40, GetWindowTextLengthW(edit->Handle()));
}

TEST_F(XcRichEditTest, OleCallbackAnswers) {
  auto* edit = NewEdit();
  TRichEditOleCallback* callback = edit->OleCallback();
  ASSERT_NE(nullptr, callback);
  IRichEditOleCallback* asked = nullptr;
  ASSERT_EQ(S_OK, callback->QueryInterface(IID_IRichEditOleCallback, reinterpret_cast<void**>(&asked)));
  EXPECT_EQ(static_cast<IRichEditOleCallback*>(callback), asked);
  asked->Release();
  void* none = nullptr;
  EXPECT_EQ(E_NOINTERFACE, callback->QueryInterface(IID_IDataObject, &none));
  // A new storage in memory that takes a stream.
  IStorage* storage = nullptr;
  ASSERT_EQ(S_OK, callback->GetNewStorage(&storage));
  ASSERT_NE(nullptr, storage);
  IStream* stream = nullptr;
  EXPECT_EQ(S_OK, storage->CreateStream(L"Contents", STGM_READWRITE | STGM_SHARE_EXCLUSIVE | STGM_CREATE, 0, 0, &stream));
  if (stream) stream->Release();
  storage->Release();
  EXPECT_EQ(S_OK, callback->QueryInsertObject(nullptr, nullptr, 0));
  EXPECT_EQ(S_OK, callback->QueryAcceptData(nullptr, nullptr, 0, FALSE, nullptr));
  EXPECT_EQ(S_OK, callback->ContextSensitiveHelp(TRUE));
  IDataObject* data = reinterpret_cast<IDataObject*>(1);
  EXPECT_EQ(E_NOTIMPL, callback->GetClipboardData(nullptr, 0, &data));
  EXPECT_EQ(nullptr, data);
  EXPECT_EQ(E_NOTIMPL, callback->GetDragDropEffect(FALSE, 0, nullptr));
  EXPECT_EQ(E_NOTIMPL, callback->GetContextMenu(0, nullptr, nullptr, nullptr));
  IOleInPlaceFrame* frame = reinterpret_cast<IOleInPlaceFrame*>(1);
  IOleInPlaceUIWindow* doc = reinterpret_cast<IOleInPlaceUIWindow*>(1);
  // Without in-place activation there is no frame to give.
  edit->SetAllowInPlace(false);
  EXPECT_EQ(E_NOTIMPL, callback->GetInPlaceContext(&frame, &doc, nullptr));
  EXPECT_EQ(nullptr, frame);
  EXPECT_EQ(nullptr, doc);
  // The control holds the callback while its window lives; freeing the
  // control takes it back from the window first.
  EXPECT_GT(callback->RefCount(), 0);
  EXPECT_EQ(0, edit->RichEditOle()->GetObjectCount());
  edit->Clear();
  delete edit;
}

// An embedded picture object (a static object made from a bitmap): the
// selection type, the object count, the context menu and closing.
TEST_F(XcRichEditTest, EmbeddedObjectIsSelectedCountedAndClosed) {
  auto* edit = NewEdit();
  LoadUnicode(edit, L"ab");
  IRichEditOle* ole = edit->RichEditOle();
  ASSERT_NE(nullptr, ole);
  // An 8 x 8 red device-independent bitmap.
  BITMAPINFOHEADER header{sizeof(BITMAPINFOHEADER), 8, 8, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  std::string dib(reinterpret_cast<const char*>(&header), sizeof header);
  for (int i = 0; i < 64; ++i) dib += std::string("\x00\x00\xFF\x00", 4);
  auto* data = new TDataObject;
  data->AddRef();
  data->SetFormat(CF_DIB, dib);
  TComPtr<IOleClientSite> site;
  ASSERT_EQ(S_OK, ole->GetClientSite(site.Put()));
  TComPtr<IStorage> storage;
  ASSERT_EQ(S_OK, edit->OleCallback()->GetNewStorage(storage.Put()));
  FORMATETC format = MakeFormatEtc(CF_DIB);
  TComPtr<IOleObject> object;
  HRESULT made = OleCreateStaticFromData(data, IID_IOleObject, OLERENDER_FORMAT, &format, site.Get(), storage.Get(),
                                         reinterpret_cast<void**>(object.Put()));
  data->Release();
  ASSERT_EQ(S_OK, made);
  ASSERT_TRUE(object);
  REOBJECT info{};
  info.cbStruct = sizeof info;
  info.cp = 1;
  object->GetUserClassID(&info.clsid);
  info.poleobj = object.Get();
  info.pstg = storage.Get();
  info.polesite = site.Get();
  info.dvaspect = DVASPECT_CONTENT;
  ASSERT_EQ(S_OK, ole->InsertObject(&info));
  EXPECT_EQ(1, ole->GetObjectCount());
  CHARRANGE on{1, 2};
  SendMessageW(edit->Handle(), EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&on));
  EXPECT_EQ(stObject, edit->SelectionType());
  // A picture has no verbs for a menu: the standard edit menu still serves.
  EXPECT_EQ(StandardEditPopupFor(edit, false), edit->ContextMenuFor());
  // What the properties dialog would be told about it.
  REOBJECT selected{};
  selected.cbStruct = sizeof selected;
  ASSERT_EQ(S_OK, ole->GetObject(REO_IOB_SELECTION, &selected, REO_GETOBJ_POLEOBJ));
  TComPtr<IOleObject> held = TComPtr<IOleObject>::Attach(selected.poleobj);
  auto* objectInfo = new TOleUIObjInfo(edit, selected);
  objectInfo->AddRef();
  DWORD size = 0;
  LPWSTR label = nullptr, type = nullptr, shortType = nullptr, location = nullptr;
  EXPECT_EQ(S_OK, objectInfo->GetObjectInfo(0, &size, &label, &type, &shortType, &location));
  EXPECT_EQ(static_cast<DWORD>(-1), size);
  ASSERT_NE(nullptr, location);
  std::string savedTitle = Application->Title();
  Application->SetTitle("Lexaro");
  CoTaskMemFree(location);
  edit->SetTitle("Note");
  objectInfo->GetObjectInfo(0, nullptr, nullptr, nullptr, nullptr, &location);
  EXPECT_STREQ(L"Note - Lexaro", location);
  Application->SetTitle(savedTitle);
  for (LPWSTR p : {label, type, shortType, location}) CoTaskMemFree(p);
  CLSID cls{};
  EXPECT_EQ(S_OK, objectInfo->GetConvertInfo(0, &cls, nullptr, nullptr, nullptr, nullptr));
  EXPECT_TRUE(IsEqualCLSID(selected.clsid, cls));
  EXPECT_EQ(E_NOTIMPL, objectInfo->ConvertObject(0, CLSID_NULL));
  DWORD aspect = 0;
  int scale = -1;
  HGLOBAL picture = nullptr;
  EXPECT_EQ(S_OK, objectInfo->GetViewInfo(0, &picture, &aspect, &scale));
  EXPECT_EQ(static_cast<DWORD>(DVASPECT_CONTENT), aspect);
  EXPECT_EQ(0, scale);
  objectInfo->Release();
  // A picture is not a link: no link information for it.
  EXPECT_THROW(TOleUILinkInfo(edit, selected), EOleError);
  EXPECT_EQ(0u, XcLinkFilePrefixLength(nullptr));
  // Clearing closes the object and empties the text.
  edit->Clear();
  EXPECT_EQ(0, ole->GetObjectCount());
  EXPECT_EQ(L"", WindowText(edit));
}

// Characters typed reach the text whatever their script: the window is the
// wide class, so nothing passes the 8-bit code page on the way.
TEST_F(XcRichEditTest, TypedTextComesBackInAnyScript) {
  auto* edit = NewEdit();
  const std::wstring typed = L"Λόγος שלום Слово \xD835\xDD04 x";
  for (wchar_t c : typed) SendMessageW(edit->Handle(), WM_CHAR, c, 1);
  EXPECT_EQ(typed, WindowText(edit));
  EXPECT_EQ(typed, SavedUnicode(edit));
  EXPECT_TRUE(edit->Modified());
}

// Unicode text in every script and every kind of line end, through a
// stream cut at every offset: what comes back is the text with its line
// ends made CR LF, character for character.
TEST_F(XcRichEditTest, UnicodeRoundTripAtEveryChunkBoundary) {
  auto* edit = NewEdit();
  const std::wstring text = L"Ἐν ἀρχῇ\rבראשית\nВ начале\r\n\xD801\xDC37!\r\rz\n\n";
  const std::wstring want = WithCrLf(text);
  for (int64_t step = 1; step <= static_cast<int64_t>(2 * text.size()) + 1; ++step) {
    LoadUnicode(edit, text, step);
    ASSERT_EQ(want, SavedUnicode(edit)) << "chunks of " << step << " bytes";
  }
}

// 8-bit plain text: a carriage return that ends a chunk is a line break of
// its own, not dropped (it used to join two lines).
TEST_F(XcRichEditTest, PlainTextLineEndsAtEveryChunkBoundary) {
  auto* edit = NewEdit();
  const std::string text = "ab\rcd\r\ne\nf\r\rg";
  const std::string want = "ab\r\ncd\r\ne\r\nf\r\n\r\ng";
  for (int64_t step = 1; step <= static_cast<int64_t>(text.size()) + 1; ++step) {
    TShortReadStream in(step);
    Fill(in, text);
    edit->SetStreamFormat(sfPlainText);
    edit->SetStreamMode(0);
    edit->Lines()->LoadFromStream(in);
    TMemoryStream out;
    edit->Lines()->SaveToStream(out);
    ASSERT_EQ(want, Bytes(out)) << "chunks of " << step << " bytes";
    ASSERT_EQ(6, edit->Lines()->Count()) << step;
  }
}

TEST_F(XcRichEditTest, RoundTripsOfOneByteFourKilobytesAndFourMegabytes) {
  auto* edit = NewEdit();
  edit->SetWordWrap(false);
  edit->RecreateWnd();
  for (size_t size : {size_t{1}, size_t{4096}, size_t{4} << 20}) {
    std::wstring text;
    text.reserve(size);
    // Short lines without wrapping: the library lays out each line as it loads.
    std::wstring line;
    while (line.size() < 60) line += L"Αβγ שָׁלוֹם Жж abc ";
    line += L"\r\n";
    while (text.size() < size) text += line;
    text.resize(size);
    if (text.back() == L'\r') text.back() = L'.'; // a cut CR LF would read as a lone CR
    LoadUnicode(edit, text);
    std::wstring back = SavedUnicode(edit);
    ASSERT_EQ(text.size(), back.size()) << size;
    EXPECT_TRUE(text == back) << size;
  }
}

TEST_F(XcRichEditTest, RichTextRoundTripKeepsEveryScript) {
  auto* edit = NewEdit();
  const std::wstring text = L"Λόγος\rשלום\rСлово \xD835\xDD04";
  LoadUnicode(edit, text);
  edit->SelectAll();
  edit->SelAttributes()->SetStyle(fsBold);
  TMemoryStream rtf;
  edit->SetStreamFormat(sfRichText);
  edit->SetStreamMode(0);
  edit->Lines()->SaveToStream(rtf);
  ASSERT_TRUE(Bytes(rtf).starts_with("{\\rtf"));
  // Into a second control: the same text, the same bold.
  auto* other = NewEdit();
  rtf.SetPosition(0);
  other->SetStreamFormat(sfDefault);
  other->Lines()->LoadFromStream(rtf);
  EXPECT_EQ(WindowText(edit), WindowText(other));
  other->SelectAll();
  EXPECT_EQ(fsBold, other->SelAttributes()->Style());
}

// RTF as the library writes it, read back through chunks of every size:
// the same text in every script each time.
TEST_F(XcRichEditTest, RichTextLoadsAlikeAtEveryChunkBoundary) {
  auto* edit = NewEdit();
  LoadUnicode(edit, L"Ἐν ἀρχῇ\rבְּרֵאשִׁית\rВ начале \xD801\xDC37 end");
  edit->SetSelStart(3);
  edit->SetSelLength(5);
  edit->SelAttributes()->SetStyle(fsBold);
  TMemoryStream saved;
  edit->SetStreamFormat(sfRichText);
  edit->SetStreamMode(0);
  edit->Lines()->SaveToStream(saved);
  const std::string rtf = Bytes(saved);
  ASSERT_TRUE(rtf.starts_with("{\\rtf"));
  const std::wstring want = L"Ἐν ἀρχῇ\rבְּרֵאשִׁית\rВ начале \xD801\xDC37 end";
  ASSERT_EQ(want, WindowText(edit));
  auto* other = NewEdit();
  for (int64_t step = 1; step <= static_cast<int64_t>(rtf.size()) + 1; ++step) {
    TShortReadStream in(step);
    Fill(in, rtf);
    other->SetStreamFormat(sfDefault);
    other->Lines()->LoadFromStream(in);
    ASSERT_EQ(want, WindowText(other)) << "chunks of " << step << " bytes";
  }
  // Saved again, the same bytes.
  TMemoryStream again;
  other->SetStreamFormat(sfRichText);
  other->Lines()->SaveToStream(again);
  EXPECT_EQ(rtf, Bytes(again));
}

// Files in each form keep every script and every kind of line end.
TEST_F(XcRichEditTest, EveryScriptRoundTripsThroughFiles) {
  const std::wstring text = L"Λόγος\rשָׁלוֹם\nСлово\r\n\xD835\xDD04 z";
  const std::wstring inWindow = L"Λόγος\rשָׁלוֹם\rСлово\r\xD835\xDD04 z";
  std::string folder = IncludeTrailingPathDelimiter(GetTempDir());
  struct {
    const char* name;
    TXcStreamFormat format;
    TXcStreamMode mode;
  } const rows[] = {
      {"xc-rich-edit-scripts.txt", sfPlainText, smUnicode},
      {"xc-rich-edit-scripts.rtf", sfRichText, 0},
      {"xc-rich-edit-scripts.note", sfDefault, 0},
  };
  for (const auto& row : rows) {
    auto* edit = NewEdit();
    LoadUnicode(edit, text);
    ASSERT_EQ(inWindow, WindowText(edit)) << row.name;
    std::string file = folder + row.name;
    edit->SetStreamFormat(row.format);
    edit->SetStreamMode(row.mode);
    edit->Lines()->SaveToFile(file);
    auto* other = NewEdit();
    other->SetStreamFormat(row.format);
    other->SetStreamMode(row.mode);
    other->Lines()->LoadFromFile(file);
    EXPECT_EQ(inWindow, WindowText(other)) << row.name;
    if (row.mode & smUnicode) {
      // The file itself: 16-bit units, every line end CR LF.
      TFileStream f(file, fmOpenRead);
      std::string bytes(static_cast<size_t>(f.Size()), '\0');
      f.ReadBuffer(bytes.data(), f.Size());
      EXPECT_EQ(WideBytes(L"Λόγος\r\nשָׁלוֹם\r\nСлово\r\n\xD835\xDD04 z"), bytes);
    }
    DeleteFile(file);
    delete other;
    delete edit;
  }
}

TEST_F(XcRichEditTest, FilesChooseTheirConversion) {
  auto* edit = NewEdit();
  std::string folder = GetTempDir();
  std::string txt = IncludeTrailingPathDelimiter(folder) + "xc-rich-edit.txt";
  std::string rtf = IncludeTrailingPathDelimiter(folder) + "xc-rich-edit.rtf";
  std::string fake = IncludeTrailingPathDelimiter(folder) + "xc-rich-edit-fake.rtf";
  LoadUnicode(edit, L"one\rtwo");
  edit->SelectAll();
  edit->SelAttributes()->SetStyle(fsItalic);
  edit->SetStreamFormat(sfDefault);
  edit->SetStreamMode(0);
  edit->Lines()->SaveToFile(txt);
  edit->Lines()->SaveToFile(rtf);
  {
    TFileStream f(txt, fmOpenRead);
    std::string bytes(static_cast<size_t>(f.Size()), '\0');
    f.ReadBuffer(bytes.data(), f.Size());
    EXPECT_EQ("one\r\ntwo", bytes);
  }
  edit->Lines()->Clear();
  edit->Lines()->LoadFromFile(rtf);
  EXPECT_EQ(L"one\rtwo", WindowText(edit));
  edit->SelectAll();
  EXPECT_EQ(fsItalic, edit->SelAttributes()->Style());
  // A ".rtf" file that is plain text: the rich-text attempt fails and the
  // file is read again from its start as plain text.
  {
    TFileStream f(fake, fmCreate);
    f.WriteBuffer("plain\nwords", 11);
  }
  edit->Lines()->LoadFromFile(fake);
  EXPECT_EQ(L"plain\rwords", WindowText(edit));
  EXPECT_EQ(0, edit->SelStart()); // the caret at the start
  DeleteFile(txt);
  DeleteFile(rtf);
  DeleteFile(fake);
  // A stream that opens with "{\RTF" in capitals goes to the RTF
  // conversion; anything else to the plain-text one.
  TMemoryStream upper;
  Fill(upper, "{\\RTF1\\ansi {\\b bold}}");
  EXPECT_EQ(&ConversionFormatList().RTF(), &ConversionFormatList().ForStream(upper, false));
  EXPECT_EQ(0, upper.Position());
  // A stream that hands out a byte a read is tested on its first five too.
  TShortReadStream trickle(1);
  Fill(trickle, "{\\rtf1 x}");
  EXPECT_EQ(&ConversionFormatList().RTF(), &ConversionFormatList().ForStream(trickle, false));
  EXPECT_EQ(0, trickle.Position());
  Fill(upper, "{\\rtX");
  EXPECT_EQ(&ConversionFormatList().Text(), &ConversionFormatList().ForStream(upper, false));
  EXPECT_EQ(&ConversionFormatList().RTF(), &ConversionFormatList().ForStream(upper, true));
  EXPECT_EQ(&ConversionFormatList().Text(), &ConversionFormatList().ForFile("notes.TXT", true));
  EXPECT_EQ(&ConversionFormatList().RTF(), &ConversionFormatList().ForFile("notes.doc", true));
}

TEST_F(XcRichEditTest, ProgressIsReportedOncePerPercent) {
  auto* edit = NewEdit();
  std::vector<int> seen;
  edit->OnConversionProgress = [&](TObject*, int percent) { seen.push_back(percent); };
  std::string text(100000, 'a');
  for (size_t i = 800; i < text.size(); i += 801) text[i] = '\n';
  TMemoryStream in;
  Fill(in, text);
  edit->SetStreamFormat(sfPlainText);
  edit->Lines()->LoadFromStream(in);
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(100, seen.back());
  for (size_t i = 1; i < seen.size(); ++i) EXPECT_LT(seen[i - 1], seen[i]);
  seen.clear();
  TMemoryStream empty;
  edit->Lines()->LoadFromStream(empty);
  EXPECT_TRUE(seen.empty()); // a stream of size 0 reports nothing
}

// The window re-created keeps the whole text, the selection and the
// modified flag, whatever StreamFormat and StreamMode say (a kept
// selection alone used to become the whole text).
TEST_F(XcRichEditTest, RecreationKeepsTextSelectionAndModified) {
  struct {
    const char* What;
    bool PlainText;
    TXcStreamFormat Format;
    TXcStreamMode Mode;
  } cases[] = {
      {"rich, defaults", false, sfDefault, 0},
      {"rich, selection only", false, sfDefault, smSelection},
      {"rich, saved as plain text", false, sfPlainText, 0},
      {"plain text box", true, sfDefault, 0},
      {"plain text box, selection only", true, sfPlainText, smSelection},
  };
  for (const auto& c : cases) {
    auto* edit = NewEdit();
    edit->SetPlainText(c.PlainText);
    const std::wstring text = L"Ἐν ἀρχῇ\rבראשית\rfirst words";
    LoadUnicode(edit, text);
    if (!c.PlainText) {
      CHARRANGE word{0, 2};
      SendMessageW(edit->Handle(), EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&word));
      edit->SelAttributes()->SetStyle(fsBold);
    }
    edit->SetStreamFormat(c.Format);
    edit->SetStreamMode(c.Mode);
    CHARRANGE sel{3, 9};
    SendMessageW(edit->Handle(), EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&sel));
    edit->SetModified(true);
    HWND before = edit->Handle();
    edit->SetSelectionBar(false); // re-creates the window
    ASSERT_NE(before, edit->Handle()) << c.What;
    EXPECT_EQ(L"Ἐν ἀρχῇ\rבראשית\rfirst words", WindowText(edit)) << c.What;
    EXPECT_EQ(3, edit->SelStart()) << c.What;
    EXPECT_EQ(6, edit->SelLength()) << c.What;
    EXPECT_TRUE(edit->Modified()) << c.What;
    EXPECT_EQ(c.Format, edit->StreamFormat()) << c.What;
    EXPECT_EQ(c.Mode, edit->StreamMode()) << c.What;
    if (!c.PlainText) {
      CHARRANGE word{0, 2};
      SendMessageW(edit->Handle(), EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&word));
      EXPECT_EQ(fsBold, edit->SelAttributes()->Style()) << c.What;
    }
    edit->SetModified(false);
    edit->RecreateWnd();
    EXPECT_FALSE(edit->Modified()) << c.What;
    delete edit;
  }
}

// A window whose content cannot be kept still goes, and the next one
// shows the plain text; the failure reaches the caller.
TEST_F(XcRichEditTest, RecreationWhoseSaveFailsStillDestroysTheWindow) {
  auto* edit = NewEdit();
  LoadUnicode(edit, L"Ἐν ἀρχῇ\rfirst words");
  edit->OnConversionProgress = [](TObject*, int) { throw Exception("The disk is full"); };
  HWND before = edit->Handle();
  EXPECT_THROW(edit->DestroyHandle(), EStreamError);
  EXPECT_FALSE(edit->HandleAllocated());
  EXPECT_FALSE(IsWindow(before));
  edit->OnConversionProgress = nullptr;
  edit->HandleNeeded();
  EXPECT_EQ(L"Ἐν ἀρχῇ\rfirst words", WindowText(edit));
}

TEST_F(XcRichEditTest, ReplacementRules) {
  auto* edit = NewEdit();
  LoadUnicode(edit, L"abcdef");
  // SelText leaves the caret after the new text.
  edit->SetSelStart(2);
  edit->SetSelLength(2);
  edit->SetSelText("x");
  EXPECT_EQ(L"abxef", WindowText(edit));
  EXPECT_EQ(3, edit->SelStart());
  EXPECT_EQ(0, edit->SelLength());
  // EM_REPLACESEL sent directly leaves the new text selected; line breaks
  // in it are counted as the control counts them.
  edit->SetSelStart(1);
  edit->SetSelLength(1);
  SendMessageW(edit->Handle(), EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(L"1\r\n2"));
  EXPECT_EQ(L"a1\r2xef", WindowText(edit));
  EXPECT_EQ(1, edit->SelStart());
  EXPECT_EQ(3, edit->SelLength());
  EXPECT_EQ("1\r2", edit->SelText());
  // Undoable with the multi-level undo (WParam was 0).
  EXPECT_TRUE(SendMessageW(edit->Handle(), EM_CANUNDO, 0, 0));
  SendMessageW(edit->Handle(), EM_UNDO, 0, 0);
  EXPECT_EQ(L"abxef", WindowText(edit));
  // UndoLimit 1: single-level undo, and replacements by code are not undoable.
  edit->SetUndoLimit(1);
  EXPECT_EQ(1, edit->UndoLimit());
  edit->RecreateWnd();
  SendMessageW(edit->Handle(), EM_EMPTYUNDOBUFFER, 0, 0);
  edit->SetSelStart(0);
  edit->SetSelText("q");
  EXPECT_FALSE(SendMessageW(edit->Handle(), EM_CANUNDO, 0, 0));
  // The caret position and the selected text into a buffer.
  LoadUnicode(edit, L"one\rtwo three");
  edit->SetSelStart(8);
  edit->SetSelLength(5);
  EXPECT_EQ(TPoint(9, 1), edit->CaretPos());
  char buffer[4];
  EXPECT_EQ(3, edit->GetSelTextBuf(buffer, 4));
  EXPECT_STREQ("thr", buffer);
  EXPECT_EQ(stText | stMultiChar, edit->SelectionType());
}

TEST_F(XcRichEditTest, PlainTextSwitchingKeepsTextDropsFormatting) {
  auto* edit = NewEdit();
  LoadUnicode(edit, L"Ἐν ἀρχῇ\rbold");
  CHARRANGE word{8, 12};
  SendMessageW(edit->Handle(), EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&word));
  edit->SelAttributes()->SetStyle(fsBold);
  EXPECT_EQ(fsBold, edit->SelAttributes()->Style());
  int changes = 0;
  edit->OnChange = [&](TObject*) { ++changes; };
  edit->SetPlainText(true);
  EXPECT_TRUE(edit->PlainText());
  EXPECT_EQ(TM_PLAINTEXT, SendMessageW(edit->Handle(), EM_GETTEXTMODE, 0, 0) & 3);
  EXPECT_EQ(L"Ἐν ἀρχῇ\rbold", WindowText(edit));
  SendMessageW(edit->Handle(), EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&word));
  EXPECT_EQ(0, edit->SelAttributes()->Style());
  edit->SetPlainText(false);
  EXPECT_EQ(TM_RICHTEXT, SendMessageW(edit->Handle(), EM_GETTEXTMODE, 0, 0) & 3);
  EXPECT_EQ(L"Ἐν ἀρχῇ\rbold", WindowText(edit));
  // Before a window exists the flag is only stored.
  TXcRichEdit loose(nullptr);
  loose.SetPlainText(true);
  EXPECT_TRUE(loose.PlainText());
}

TEST_F(XcRichEditTest, NotificationsReachTheirEvents) {
  auto* edit = NewEdit();
  LoadUnicode(edit, L"protected text here");
  int selections = 0;
  edit->OnSelectionChange = [&](TObject*) { ++selections; };
  edit->SetSelStart(3);
  EXPECT_GT(selections, 0);

  // Protected text: the change is refused unless the event allows it
  // (the notification as the control sends it; the library here never
  // sends it for typing).
  auto protectedChange = [&](UINT attempted) {
    ENPROTECTED n{};
    n.nmhdr = {edit->Handle(), static_cast<UINT_PTR>(GetDlgCtrlID(edit->Handle())), EN_PROTECTED};
    n.msg = attempted;
    n.wParam = 'X';
    n.chrg = {0, 9};
    return SendMessageW(Form->Handle(), WM_NOTIFY, n.nmhdr.idFrom, reinterpret_cast<LPARAM>(&n));
  };
  EXPECT_EQ(1, protectedChange(WM_CHAR)); // no event: refused
  bool allow = false;
  int asked = 0, start = -1, end = -1;
  edit->OnProtectChange = [&](TObject*, int s, int e, bool& allowChange) {
    ++asked;
    start = s;
    end = e;
    allowChange = allow;
  };
  EXPECT_EQ(1, protectedChange(WM_CHAR));
  allow = true;
  EXPECT_EQ(0, protectedChange(WM_CHAR));
  EXPECT_EQ(2, asked);
  EXPECT_EQ(0, start);
  EXPECT_EQ(9, end);
  UINT seenMsg = 0;
  WPARAM seenWParam = 0;
  edit->OnProtectChangeEx = [&](TObject*, const TMessage& m, int, int, bool& allowChange) {
    seenMsg = m.Msg;
    seenWParam = m.WParam;
    allowChange = false;
  };
  EXPECT_EQ(1, protectedChange(WM_PASTE));
  EXPECT_EQ(static_cast<UINT>(WM_PASTE), seenMsg);
  EXPECT_EQ(static_cast<WPARAM>('X'), seenWParam);
  EXPECT_EQ(2, asked); // the extended event takes the place of the plain one

  // Resize requests.
  TRect requested{};
  edit->OnResizeRequest = [&](TObject*, const TRect& r) { requested = r; };
  SendMessageW(edit->Handle(), EM_REQUESTRESIZE, 0, 0);
  EXPECT_GT(requested.Bottom, requested.Top);
  EXPECT_EQ(requested, edit->RequestedSize());
}

// Link presses and releases as the control reports them: a click needs the
// press and the release of one button on one link.
TEST_F(XcRichEditTest, LinkClicksNeedPressAndReleaseOnOneLink) {
  auto* edit = NewEdit();
  LoadUnicode(edit, L"see http://a.example and http://b.example");
  std::vector<std::pair<std::string, TMouseButton>> clicks;
  edit->OnURLClick = [&](TObject*, const std::string& url, TMouseButton b) { clicks.emplace_back(url, b); };
  auto link = [&](UINT msg, LONG from, LONG to) {
    ENLINK n{};
    n.nmhdr.hwndFrom = edit->Handle();
    n.nmhdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(edit->Handle()));
    n.nmhdr.code = EN_LINK;
    n.msg = msg;
    n.chrg = {from, to};
    SendMessageW(Form->Handle(), WM_NOTIFY, n.nmhdr.idFrom, reinterpret_cast<LPARAM>(&n));
  };
  link(WM_LBUTTONDOWN, 4, 20);
  link(WM_LBUTTONUP, 4, 20);
  link(WM_RBUTTONDOWN, 4, 20);
  link(WM_RBUTTONUP, 25, 41); // released on another link
  link(WM_RBUTTONDOWN, 25, 41);
  link(WM_LBUTTONUP, 25, 41); // another button
  link(WM_RBUTTONUP, 25, 41); // the release before cleared the press
  link(WM_RBUTTONDOWN, 25, 41);
  link(WM_RBUTTONUP, 25, 41);
  ASSERT_EQ(2u, clicks.size());
  EXPECT_EQ("http://a.example", clicks[0].first);
  EXPECT_EQ(mbLeft, clicks[0].second);
  EXPECT_EQ("http://b.example", clicks[1].first);
  EXPECT_EQ(mbRight, clicks[1].second);

  // The save-clipboard question.
  ENSAVECLIPBOARD s{};
  s.nmhdr = {edit->Handle(), static_cast<UINT_PTR>(GetDlgCtrlID(edit->Handle())), EN_SAVECLIPBOARD};
  s.cch = 7;
  EXPECT_EQ(0, SendMessageW(Form->Handle(), WM_NOTIFY, s.nmhdr.idFrom, reinterpret_cast<LPARAM>(&s)));
  edit->OnSaveClipboard = [](TObject*, int, int chars, bool& save) { save = chars < 5; };
  EXPECT_EQ(1, SendMessageW(Form->Handle(), WM_NOTIFY, s.nmhdr.idFrom, reinterpret_cast<LPARAM>(&s)));
}

TEST_F(XcRichEditTest, AttributesRoundTripThroughRtf) {
  auto* edit = NewEdit();
  LoadUnicode(edit, L"first paragraph\rsecond one");
  CHARRANGE first{0, 5};
  SendMessageW(edit->Handle(), EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&first));
  TXcTextAttributes* a = edit->SelAttributes();
  a->SetName("Courier New");
  a->SetSize(15);
  a->SetColor(0x0000C0);
  a->SetStyle(fsBold | fsItalic | fsUnderline);
  TXcParaAttributes* p = edit->Paragraph();
  p->SetAlignment(xaCenter);
  p->SetFirstIndent(12);
  p->SetLeftIndent(30);
  p->SetRightIndent(18);
  // First and left indents read back (the library here writes them to RTF
  // swapped, so they are not compared after loading).
  EXPECT_EQ(12, p->FirstIndent());
  EXPECT_EQ(30, p->LeftIndent());
  p->SetFirstIndent(0);
  p->SetLeftIndent(0);
  p->SetTab(0, 36);
  p->SetTab(2, 100);

  auto check = [&](TXcCustomRichEdit* e, const char* where) {
    CHARRANGE r{0, 5};
    SendMessageW(e->Handle(), EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&r));
    TXcTextAttributes* s = e->SelAttributes();
    EXPECT_EQ("Courier New", s->Name()) << where;
    EXPECT_EQ(15, s->Size()) << where;
    EXPECT_EQ(TColor(0x0000C0), s->Color()) << where;
    EXPECT_EQ(fsBold | fsItalic | fsUnderline, s->Style()) << where;
    TXcParaAttributes* q = e->Paragraph();
    EXPECT_EQ(xaCenter, q->Alignment()) << where;
    EXPECT_EQ(18, q->RightIndent()) << where;
    EXPECT_EQ(3, q->TabCount()) << where;
    EXPECT_EQ(36, q->Tab(0)) << where;
    EXPECT_EQ(100, q->Tab(2)) << where;
    // The second paragraph kept its own look.
    CHARRANGE second{20, 22};
    SendMessageW(e->Handle(), EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&second));
    EXPECT_EQ(0, e->SelAttributes()->Style()) << where;
    EXPECT_EQ(xaLeft, e->Paragraph()->Alignment()) << where;
  };
  check(edit, "set");
  TMemoryStream rtf;
  edit->SetStreamFormat(sfRichText);
  edit->Lines()->SaveToStream(rtf);
  auto* other = NewEdit();
  rtf.SetPosition(0);
  other->Lines()->LoadFromStream(rtf);
  check(other, "loaded");
  // And the second control saves what the first saved.
  TMemoryStream again;
  other->SetStreamFormat(sfRichText);
  other->Lines()->SaveToStream(again);
  EXPECT_EQ(Bytes(rtf), Bytes(again));
}

// Re-creating the window keeps each paragraph's format, though the
// library's RTF writer (Wine's swaps the indents) does not carry them all.
TEST_F(XcRichEditTest, RecreationKeepsEachParagraphsFormat) {
  auto* edit = NewEdit();
  LoadUnicode(edit, L"first\rsecond\rthird");
  struct Para {
    LONG at; // a character of the paragraph
    int first, left, right;
    TXcAlignment alignment;
  };
  const Para paras[] = {{0, 36, 18, 10, xaLeft}, {7, 0, 0, 0, xaCenter}, {15, 12, 24, 30, xaRight}};
  const auto select = [&](LONG at) {
    CHARRANGE r{at, at};
    SendMessageW(edit->Handle(), EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&r));
  };
  for (const Para& p : paras) {
    select(p.at);
    edit->Paragraph()->SetFirstIndent(p.first);
    edit->Paragraph()->SetLeftIndent(p.left);
    edit->Paragraph()->SetRightIndent(p.right);
    edit->Paragraph()->SetAlignment(p.alignment);
  }
  edit->SetModified(false);
  HWND before = edit->Handle();
  edit->SetSelectionBar(false); // re-creates the window
  ASSERT_NE(before, edit->Handle());
  for (const Para& p : paras) {
    select(p.at);
    EXPECT_EQ(p.first, edit->Paragraph()->FirstIndent()) << "paragraph at " << p.at;
    EXPECT_EQ(p.left, edit->Paragraph()->LeftIndent()) << "paragraph at " << p.at;
    EXPECT_EQ(p.right, edit->Paragraph()->RightIndent()) << "paragraph at " << p.at;
    EXPECT_EQ(p.alignment, edit->Paragraph()->Alignment()) << "paragraph at " << p.at;
  }
  EXPECT_FALSE(edit->Modified());
}

// The library reports the pitch that comes with a face, whatever the face.
TEST_F(XcRichEditTest, ThePitchComesBackWithTheFace) {
  auto* edit = NewEdit();
  LoadUnicode(edit, L"abc");
  const struct {
    const char* face;
    TFontPitch pitch;
  } cases[] = {{"Courier New", fpFixed}, {"Tahoma", fpVariable}, {"Tahoma", fpFixed}, {"Courier New", fpVariable}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.face) + (c.pitch == fpFixed ? " fixed" : " variable"));
    edit->SelectAll();
    TFont font;
    font.SetName(c.face);
    font.SetSize(10);
    font.SetPitch(c.pitch);
    edit->SelAttributes()->Assign(font);
    EXPECT_EQ(c.pitch, edit->SelAttributes()->Pitch());
    TFont back;
    back.Assign(*edit->SelAttributes());
    EXPECT_EQ(c.pitch, back.Pitch());
    EXPECT_EQ(c.face, back.Name());
  }
}

TEST_F(XcRichEditTest, AttributeRulesAsATable) {
  auto* edit = NewEdit();
  LoadUnicode(edit, L"abc");
  edit->SelectAll();
  // Auto colour reads as clWindowText; clDefault writes auto colour.
  edit->SelAttributes()->SetColor(clDefault);
  EXPECT_EQ(clWindowText, edit->SelAttributes()->Color());
  // Tab stop 31 is ignored, 30 makes 31 stops.
  edit->Paragraph()->SetTab(31, 10);
  EXPECT_EQ(0, edit->Paragraph()->TabCount());
  edit->Paragraph()->SetTab(30, 10);
  EXPECT_EQ(31, edit->Paragraph()->TabCount());
  EXPECT_EQ(10, edit->Paragraph()->Tab(30));
  // Bullets on a paragraph with left indent 4 move it to 10; none to 0.
  edit->Paragraph()->SetLeftIndent(4);
  edit->Paragraph()->SetNumbering(nsBullet);
  EXPECT_EQ(nsBullet, edit->Paragraph()->Numbering());
  EXPECT_EQ(10, edit->Paragraph()->LeftIndent());
  edit->Paragraph()->SetNumbering(nsNone);
  EXPECT_EQ(0, edit->Paragraph()->LeftIndent());
  // The relative convention: first indent relative to the left indent.
  struct {
    bool Relative;
    int First, Left;
    LONG WantStart, WantOffset;
  } indents[] = {{false, 10, 25, 200, 500}, {true, 10, 25, 700, -200}, {true, -5, 20, 300, 100}};
  for (auto c : indents) {
    edit->Paragraph()->SetRelativeFirstIndent(false);
    edit->Paragraph()->SetFirstIndent(0);
    edit->Paragraph()->SetLeftIndent(0);
    edit->Paragraph()->SetRelativeFirstIndent(c.Relative);
    edit->Paragraph()->SetLeftIndent(c.Left);
    edit->Paragraph()->SetFirstIndent(c.First);
    PARAFORMAT2 f = edit->Paragraph()->ReadFormat();
    EXPECT_EQ(c.WantStart, f.dxStartIndent) << c.Relative << c.First;
    EXPECT_EQ(c.WantOffset, f.dxOffset) << c.Relative << c.First;
    EXPECT_EQ(c.First, edit->Paragraph()->FirstIndent());
    EXPECT_EQ(c.Left, edit->Paragraph()->LeftIndent());
  }
  edit->Paragraph()->SetRelativeFirstIndent(false);
  // The font goes to the default attributes and comes back from them.
  edit->Font()->SetName("Arial");
  edit->Font()->SetSize(13);
  edit->Font()->SetStyle(fsItalic);
  EXPECT_EQ("Arial", edit->DefAttributes()->Name());
  EXPECT_EQ(13, edit->DefAttributes()->Size());
  TFont font;
  font.Assign(*edit->DefAttributes());
  EXPECT_EQ("Arial", font.Name());
  EXPECT_EQ(13, font.Size());
  EXPECT_EQ(fsItalic, font.Style());
  // Without a window: zero-filled reads, lost character writes.
  TXcRichEdit loose(nullptr);
  loose.SelAttributes()->SetSize(40);
  EXPECT_EQ(0, loose.SelAttributes()->Size());
  EXPECT_EQ("", loose.SelAttributes()->Name());
  // Anything else than a font or attributes cannot be assigned.
  TStringList strings;
  EXPECT_THROW(edit->SelAttributes()->Assign(*edit->Paragraph()), EConvertError);
}

TEST_F(XcRichEditTest, RightToLeftSwapsLeftAndRightAlignment) {
  auto* edit = NewEdit();
  LoadUnicode(edit, L"abc");
  edit->SelectAll();
  // What the window holds, read past the control.
  auto windowAlignment = [&] {
    PARAFORMAT2 f{};
    f.cbSize = sizeof f;
    SendMessageW(edit->Handle(), EM_GETPARAFORMAT, 0, reinterpret_cast<LPARAM>(&f));
    return static_cast<int>(f.wAlignment);
  };
  struct Row {
    TBiDiMode mode;
    TXcAlignment written;
    int held;
  };
  const Row rows[] = {
      {bdLeftToRight, xaLeft, PFA_LEFT},
      {bdLeftToRight, xaRight, PFA_RIGHT},
      {bdLeftToRight, xaCenter, PFA_CENTER},
      {bdRightToLeft, xaLeft, PFA_RIGHT},
      {bdRightToLeft, xaRight, PFA_LEFT},
      {bdRightToLeft, xaCenter, PFA_CENTER},
      {bdRightToLeftNoAlign, xaLeft, PFA_LEFT},
      {bdRightToLeftReadingOnly, xaRight, PFA_RIGHT},
  };
  for (const Row& row : rows) {
    edit->SetBiDiMode(row.mode);
    edit->Paragraph()->SetAlignment(row.written);
    EXPECT_EQ(row.held, windowAlignment()) << row.mode << " " << row.written;
  }

  // A change of direction, its own or the form's, writes the control's
  // alignment again.
  edit->SetBiDiMode(bdLeftToRight);
  edit->SetAlignment(taRightJustify);
  EXPECT_EQ(PFA_RIGHT, windowAlignment());
  edit->SetBiDiMode(bdRightToLeft);
  EXPECT_EQ(PFA_LEFT, windowAlignment());
  edit->SetParentBiDiMode(true);
  EXPECT_EQ(PFA_RIGHT, windowAlignment());
  Form->SetBiDiMode(bdRightToLeft);
  EXPECT_EQ(PFA_LEFT, windowAlignment());
  edit->SetAlignment(taCenter);
  EXPECT_EQ(PFA_CENTER, windowAlignment());
  Form->SetBiDiMode(bdLeftToRight);
}

TEST_F(XcRichEditTest, AddingAListDoesNotReportSelectionChanges) {
  auto* edit = NewEdit();
  LoadUnicode(edit, L"one");
  int changes = 0;
  edit->OnSelectionChange = [&](TObject*) { ++changes; };
  TStringList more;
  more.Add("two");
  more.Add("three");
  // Through the plain list's interface, as any caller holding TStrings does.
  TStrings& lines = *edit->Lines();
  lines.AddStrings(more);
  EXPECT_EQ(0, changes);
  EXPECT_EQ(L"one\rtwo\rthree", WindowText(edit));
  // The handler is back afterwards.
  CHARRANGE at{1, 1};
  SendMessageW(edit->Handle(), EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&at));
  EXPECT_GE(changes, 1);
  edit->OnSelectionChange = nullptr;
}

// Lines and SelText are 8-bit in the system code page (1252 here): text
// the page holds comes back exactly, every character it lacks reads as
// "?", and the 16-bit paths keep the whole text.
TEST_F(XcRichEditTest, EightBitPathsKeepWhatTheCodePageHolds) {
  struct TCase {
    const wchar_t* Shown;
    const char* EightBit;
  } cases[] = {
      {L"Genesis 1:1", "Genesis 1:1"},
      {L"caf\u00E9 na\u00EFve \u20AC5 \u00BFqu\u00E9?", "caf\xE9 na\xEFve \x80" "5 \xBFqu\xE9?"},
      {L"\u03C0\u03B1\u03C1\u03AC\u03BA\u03BB\u03B7\u03C3\u03B9\u03C2", "??????????"},
      {L"Consolation \u2013 \u03C0\u03AC\u03C1", "Consolation \x96 ???"},
      {L"\u05D1\u05E8\u05D0 and \u0101", "??? and ?"}, // no look-alike "a" either
  };
  auto* edit = NewEdit();
  TXcRichEditStrings* lines = edit->Lines();
  for (const auto& c : cases) {
    const std::wstring shown = c.Shown;
    LoadUnicode(edit, L"before\r" + shown + L"\rafter");
    EXPECT_EQ(c.EightBit, lines->Get(1)) << c.EightBit;
    CHARRANGE line{7, 7 + static_cast<LONG>(shown.size())};
    SendMessageW(edit->Handle(), EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&line));
    EXPECT_EQ(c.EightBit, edit->SelText()) << c.EightBit;
    EXPECT_EQ(shown, edit->SelTextW()) << c.EightBit;
    // Written back, the 8-bit text is what the window then holds.
    std::wstring back;
    for (const char* p = c.EightBit; *p; ++p) {
      wchar_t w = 0;
      MultiByteToWideChar(1252, 0, p, 1, &w, 1);
      back += w;
    }
    lines->Put(1, c.EightBit);
    EXPECT_EQ(L"before\r" + back + L"\rafter", WindowText(edit)) << c.EightBit;
    SendMessageW(edit->Handle(), EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&line));
    edit->SetSelText(c.EightBit);
    EXPECT_EQ(L"before\r" + back + L"\rafter", WindowText(edit)) << c.EightBit;
    lines->Insert(0, c.EightBit);
    EXPECT_EQ(c.EightBit, lines->Get(0)) << c.EightBit;
  }
}

TEST_F(XcRichEditTest, LinesAsAList) {
  auto* edit = NewEdit();
  TXcRichEditStrings* lines = edit->Lines();
  EXPECT_EQ(0, lines->Count());
  LoadUnicode(edit, L"a\rb");
  ASSERT_EQ(2, lines->Count());
  lines->Insert(2, "c");
  ASSERT_EQ(3, lines->Count());
  EXPECT_EQ("a", lines->Get(0));
  EXPECT_EQ("b", lines->Get(1));
  EXPECT_EQ("c", lines->Get(2));
  EXPECT_EQ(L"a\rb\rc", WindowText(edit));
  lines->Insert(5, "nothing");
  lines->Insert(-1, "nothing");
  EXPECT_EQ(3, lines->Count());
  lines->Insert(0, "first");
  lines->Put(2, "B!");
  lines->Delete(1);
  EXPECT_EQ(L"first\rB!\rc", WindowText(edit));
  lines->Delete(2);
  EXPECT_EQ(2, lines->Count());
  // A line longer than 4096 characters comes back cut to 4096.
  edit->SetWordWrap(false);
  edit->RecreateWnd();
  LoadUnicode(edit, std::wstring(5000, L'w') + L"\rshort");
  EXPECT_EQ(4096u, lines->Get(0).size());
  EXPECT_EQ("short", lines->Get(1));
  // The whole text set at once: no change notifications meanwhile.
  int changes = 0;
  edit->OnChange = [&](TObject*) { ++changes; };
  lines->SetText("x\r\ny\r\nz");
  EXPECT_EQ(3, lines->Count());
  EXPECT_EQ("z", lines->Get(2));
  EXPECT_LE(changes, 1); // the emptying at most, not one per line
  EXPECT_EQ(static_cast<LRESULT>(0x2C0001 | ENM_LINK), SendMessageW(edit->Handle(), EM_GETEVENTMASK, 0, 0));
  lines->Clear();
  EXPECT_EQ(0, lines->Count());
  EXPECT_FALSE(edit->Modified());
}

// Counts the properties dialogs asked for.
class TPropertiesCounter : public TXcRichEdit {
public:
  using TXcRichEdit::TXcRichEdit;
  int PropertiesOpened = 0;
  bool ObjectPropertiesDialog() override {
    ++PropertiesOpened;
    return TXcRichEdit::ObjectPropertiesDialog();
  }
};

TEST_F(XcRichEditTest, ObjectVerbsMakeTheContextMenu) {
  auto* edit = new TPropertiesCounter(Form);
  edit->SetParent(Form);
  edit->SetBounds(10, 10, 300, 200);
  edit->HandleNeeded();
  LoadUnicode(edit, L"ab");
  IRichEditOle* ole = edit->RichEditOle();
  ASSERT_NE(nullptr, ole);
  auto* object = new TVerbObject;
  object->AddRef();
  ASSERT_EQ(S_OK, InsertStandInObject(ole, object, 1));
  CHARRANGE on{1, 2};
  SendMessageW(edit->Handle(), EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&on));
  ASSERT_EQ(stObject, edit->SelectionType());

  // No menu of its own: the verb menu, the properties item first.
  TPopupMenu* menu = edit->ContextMenuFor();
  ASSERT_NE(nullptr, menu);
  EXPECT_EQ(edit->ObjectVerbMenu(), menu);
  struct Row {
    const char* caption;
    int tag;
    bool isDefault;
  };
  auto expectItems = [](TMenuItem* items, int from, const std::vector<Row>& rows) {
    ASSERT_EQ(from + static_cast<int>(rows.size()), items->Count());
    for (size_t i = 0; i < rows.size(); ++i) {
      TMenuItem* item = items->Items(from + static_cast<int>(i));
      EXPECT_EQ(rows[i].caption, item->Caption()) << i;
      if (rows[i].tag >= 0) {
        EXPECT_EQ(rows[i].tag, item->Tag()) << i;
      }
      EXPECT_EQ(rows[i].isDefault, item->Default()) << rows[i].caption;
    }
  };
  expectItems(menu->Items(), 0, {{"Test Sheet Properties", -1, false}, {"Open", 1, false}, {"Edit", 0, true}});
  {
    // The properties item opens the system's properties dialog of the
    // object, titled with its type (closed here as soon as it shows; Wine's
    // library has no such dialog and answers at once).
    PropertiesSeen().clear();
    const int opened = edit->PropertiesOpened;
    const UINT_PTR timer = SetTimer(nullptr, 0, 50, CloseThePropertiesDialog);
    menu->Items()->Items(0)->Click();
    KillTimer(nullptr, timer);
    EXPECT_EQ(edit->PropertiesOpened, opened + 1);
    if (!PropertiesSeen().empty()) {
      EXPECT_EQ(PropertiesSeen(), L"Test Sheet Properties");
    }
  }
  menu->Items()->Items(1)->Click();
  menu->Items()->Items(2)->Click();
  ASSERT_EQ(2u, object->Run.size());
  EXPECT_EQ(1, object->Run[0].first);
  EXPECT_EQ(0, object->Run[1].first);
  EXPECT_EQ(edit->Handle(), object->Run[1].second);

  // A menu of its own gets a line, the properties item and the verbs as a
  // sub-menu; they go with the next request, which adds them afresh.
  auto* own = new TPopupMenu(Form);
  auto* first = new TMenuItem(own);
  first->SetCaption("Note");
  own->Items()->Add(first);
  edit->SetPopupMenu(own);
  for (int round = 0; round < 2; ++round) {
    ASSERT_EQ(own, edit->ContextMenuFor());
    expectItems(own->Items(), 0, {{"Note", -1, false}, {"-", -1, false}, {"Test Sheet Properties", -1, false},
                                  {"Test Sheet", -1, false}});
    expectItems(own->Items()->Items(3), 0, {{"Open", 1, false}, {"Edit", 0, true}});
  }
  const int opened = edit->PropertiesOpened;
  own->Items()->Items(2)->Click();
  EXPECT_EQ(edit->PropertiesOpened, opened + 1) << "the properties item of the own menu";
  // Without the automatic verb menu the object is left out.
  edit->SetAutoVerbMenu(false);
  ASSERT_EQ(own, edit->ContextMenuFor());
  expectItems(own->Items(), 0, {{"Note", -1, false}});
  edit->SetPopupMenu(nullptr);
  edit->Clear();
  object->Release();
}

TEST_F(XcRichEditTest, ContextMenuFallsBackToTheStandardEditMenu) {
  auto* edit = NewEdit();
  LoadUnicode(edit, L"words");
  EXPECT_EQ(StandardEditPopupFor(edit, false), edit->ContextMenuFor());
  EXPECT_EQ(edit, StandardEditPopupEdit());
  edit->SetUseFixedPopup(false);
  EXPECT_EQ(nullptr, edit->ContextMenuFor());
  auto* own = new TPopupMenu(Form);
  edit->SetPopupMenu(own);
  EXPECT_EQ(nullptr, edit->ContextMenuFor()); // an empty menu of its own does not count
  auto* item = new TMenuItem(own);
  item->SetCaption("Mine");
  own->Items()->Add(item);
  EXPECT_EQ(own, edit->ContextMenuFor());
  EXPECT_EQ(nullptr, edit->ObjectVerbMenu()); // no object selected
  // The right button asks for the context menu (the menu closes at once:
  // a posted Escape).
  edit->SetPopupMenu(nullptr);
  edit->SetUseFixedPopup(true);
  bool asked = false;
  TPopupMenu* standard = StandardEditPopupFor(edit, false);
  standard->OnPopup = [&](TObject*) {
    asked = true;
    PostMessageW(nullptr, WM_KEYDOWN, VK_ESCAPE, 0);
  };
  PostMessageW(edit->Handle(), WM_KEYDOWN, VK_ESCAPE, 0);
  SendMessageW(edit->Handle(), WM_RBUTTONUP, 0, MAKELPARAM(5, 5));
  standard->OnPopup = nullptr;
  EXPECT_TRUE(asked);
}

// The library here cannot format pages (its EM_FORMATRANGE is a stub that
// answers 0), so a stand-in formats them: each page takes the lines that
// fit its rectangle and draws them, as the library would.
class TPagedRichEdit : public TXcRichEdit {
public:
  using TXcRichEdit::TXcRichEdit;
  int LineHeightTwips = 300;
  std::vector<int> Starts; // the first character of each page rendered
  int Clears = 0;

protected:
  LRESULT FormatRange(bool render, FORMATRANGE* range) override {
    if (!range) {
      ++Clears;
      return 0;
    }
    std::wstring text = WindowText(this);
    int fits = (range->rc.bottom - range->rc.top) / LineHeightTwips;
    int pos = range->chrg.cpMin;
    if (render) Starts.push_back(pos);
    // A print loop that never ends is cut here, so that the test fails
    // rather than hangs.
    if (Starts.size() > 40) return static_cast<LRESULT>(text.size());
    int dpi = GetDeviceCaps(range->hdc, LOGPIXELSY);
    for (int line = 0; line < fits && pos < static_cast<int>(text.size()); ++line) {
      size_t end = text.find(L'\r', static_cast<size_t>(pos));
      if (end == std::wstring::npos) end = text.size();
      if (render)
        TextOutW(range->hdc, 10, MulDiv(range->rc.top + line * LineHeightTwips, dpi, 1440), text.c_str() + pos,
                 static_cast<int>(end - static_cast<size_t>(pos)));
      pos = static_cast<int>(end) + 1;
    }
    return std::min(pos, static_cast<int>(text.size()));
  }
};

TEST_F(XcRichEditTest, PrintingThroughThePageSink) {
  auto* edit = new TPagedRichEdit(Form);
  edit->SetParent(Form);
  edit->HandleNeeded();
  std::wstring text;
  for (int i = 0; i < 50; ++i) text += L"Line " + std::to_wstring(i) + L" of the note\r";
  LoadUnicode(edit, text);
  TEmfPageSink sink(400, 300);
  Printer()->SetPageSink(&sink);
  int pages = edit->PrintContent("A note");
  EXPECT_EQ("A note", sink.Title());
  EXPECT_TRUE(sink.Finished());
  // 300 pixels at 96 per inch are 4500 twips: 15 lines a page.
  EXPECT_EQ(4, pages);
  EXPECT_EQ(pages, sink.PageCount());
  ASSERT_EQ(4u, edit->Starts.size());
  EXPECT_EQ(0, edit->Starts[0]);
  EXPECT_EQ(static_cast<int>(text.find(L"Line 15 ")), edit->Starts[1]);
  EXPECT_EQ(2, edit->Clears); // the cache cleared before and after
  // Each page played back into a bitmap shows its lines.
  int lastInk = 0;
  for (int i = 0; i < sink.PageCount(); ++i) {
    TBitmap page;
    page.SetSize(400, 300);
    page.Canvas()->Brush()->SetColor(clWhite);
    page.Canvas()->FillRect(TRect(0, 0, 400, 300));
    page.Canvas()->StretchDraw(TRect(0, 0, 400, 300), &sink.Pages(i));
    int inkRows = 0;
    for (int y = 0; y < 300; ++y) {
      bool ink = false;
      for (int x = 0; x < 200 && !ink; ++x) ink = (BitmapPixel(page, x, y) & 0xFF) < 0x80;
      if (ink) {
        ++inkRows;
        lastInk = y;
      }
    }
    EXPECT_GT(inkRows, 10) << "page " << i;
    if (i == 0) {
      EXPECT_GT(lastInk, 200) << "a full first page";
      SaveTestArtifact(page, "xc-rich-edit-page");
    }
  }
  EXPECT_LT(lastInk, 150); // the last page holds 5 lines
  // A page rectangle too small for one line: the job ends with an error
  // after one page instead of printing pages without end.
  edit->SetPageRect(TRect(0, 0, 200, 10));
  edit->Starts.clear();
  EXPECT_THROW(edit->PrintContent("Tiny"), EPrinter);
  EXPECT_TRUE(sink.Finished());
  EXPECT_EQ(1, sink.PageCount());
  EXPECT_EQ(1u, edit->Starts.size());
  Printer()->SetPageSink(nullptr);
}

} // namespace

// Under Wine the rich edit ends the program as it lays out a line whose
// run starts with a mark and has letters after it. Every way in and out of
// the control keeps its text free of such marks and loses nothing the
// reader wrote; text loaded whole (a stream, as a note is loaded) or set
// whole comes back exactly.
TEST_F(XcRichEditTest, NoWayInOrOutLeavesAMarkWithNoBaseAndNothingIsLost) {
  auto* edit = NewMarksEdit(true);
  ASSERT_NE(nullptr, edit);
  for (int way = 0; way < 3; ++way) {
    markplaces::RunMarkCases(
        edit, [edit] { return edit->TextW(); },
        [edit, way](const std::wstring& text) {
          if (way == 0) return LoadUnicode(edit, text, 3);
          if (way == 1) return edit->SetTextW(text);
          SETTEXTEX how{ST_DEFAULT, 1200};
          SendMessageW(edit->Handle(), EM_SETTEXTEX, reinterpret_cast<WPARAM>(&how), reinterpret_cast<LPARAM>(text.c_str()));
        },
        EM_REDO);
  }
}

// A property that needs a new window, or a switch of the text mode, keeps
// the text: the marks held back from a loaded note come back with it, and
// the new window never holds them.
TEST_F(XcRichEditTest, HeldBackMarksOutliveANewWindowAndATextModeSwitch) {
  auto* edit = NewMarksEdit(true);
  ASSERT_NE(nullptr, edit);
  const std::wstring stored = L"\u05B0\u05D1\u05B8 and a\u0651b";
  const auto windowText = [edit] {
    GETTEXTLENGTHEX length{GTL_PRECISE | GTL_NUMCHARS, 1200};
    const LRESULT n = SendMessageW(edit->Handle(), EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&length), 0);
    std::wstring text(static_cast<size_t>(std::max<LRESULT>(n, 0)) + 1, L'\0');
    GETTEXTEX how{static_cast<DWORD>(text.size() * sizeof(wchar_t)), GT_DEFAULT, 1200, nullptr, nullptr};
    text.resize(static_cast<size_t>(
        SendMessageW(edit->Handle(), EM_GETTEXTEX, reinterpret_cast<WPARAM>(&how), reinterpret_cast<LPARAM>(text.data()))));
    return text;
  };
  const struct {
    const char* name;
    std::function<void()> renew;
  } cases[] = {
      {"a new selection bar", [edit] { edit->SetSelectionBar(!edit->SelectionBar()); }},
      {"re-created", [edit] { edit->RecreateWnd(); }},
      {"rich text and back", [edit] { edit->SetPlainText(false), edit->SetPlainText(true); }},
  };
  for (const auto& c : cases) {
    LoadUnicode(edit, stored);
    c.renew();
    PumpMessages();
    EXPECT_EQ(markplaces::Utf8(stored), markplaces::Utf8(edit->TextW())) << c.name;
    EXPECT_EQ(markplaces::Utf8(L"\u05D1\u05B8 and ab"), markplaces::Utf8(windowText())) << c.name;
    edit->SetSelStart(INT_MAX);
    SendMessageW(edit->Handle(), WM_CHAR, L'!', 1);
    EXPECT_EQ(markplaces::Utf8(stored + L"!"), markplaces::Utf8(edit->TextW())) << c.name << ", then typed at the end";
  }
}

// RTF is judged by the text the window makes of it: pasted (whatever plain
// text is beside it on the clipboard), loaded whole, set, or streamed into
// the selection. What would bring a mark with no base is refused with
// nothing changed, or held back and given back exactly when loaded whole;
// sound RTF goes in as RTF, its formatting kept.
TEST_F(XcRichEditTest, RtfComingInIsJudgedByTheTextItShows) {
  auto* edit = NewMarksEdit(false);
  ASSERT_NE(nullptr, edit);
  // A qamats before a bet, in the Hebrew code page; a bold bet with its
  // qamats, then x.
  const std::string pointFirst = "{\\rtf1\\ansi{\\fonttbl{\\f0\\fnil\\fcharset177 David;}}\\f0\\'c8\\'e1}";
  const std::string bold = "{\\rtf1\\ansi \\b \\u1489?\\u1464?\\b0 x}";
  const auto putRtf = [](const std::string& rtf) {
    Clipboard().Open();
    Clipboard().Clear();
    Clipboard().SetTextW(L"x");
    Clipboard().SetAsBytes(XcRichEditClipboardFormats().RichText, rtf + '\0');
    Clipboard().Close();
  };
  const auto boldAt = [edit](int at) {
    edit->SetSelStart(at);
    edit->SetSelLength(1);
    return (edit->SelAttributes()->Style() & fsBold) != 0;
  };
  const struct {
    const char* name;
    std::function<void()> paste;
  } ways[] = {
      {"WM_PASTE", [edit] { SendMessageW(edit->Handle(), WM_PASTE, 0, 0); }},
      {"Ctrl+V", [edit] { markplaces::Press(edit, 'V', VK_CONTROL); }},
      {"EM_PASTESPECIAL", [edit] { SendMessageW(edit->Handle(), EM_PASTESPECIAL, 0, 0); }},
  };
  const struct {
    const wchar_t* before;
    const std::string* rtf;
    const wchar_t* want;
  } pastes[] = {
      {L"ab", &pointFirst, L"ab"},
      {L"", &pointFirst, L""},
      {L"\u05D3", &pointFirst, L"\u05D3\u05B8\u05D1"},
      {L"ab", &bold, L"ab\u05D1\u05B8x"},
  };
  for (const auto& way : ways)
    for (const auto& p : pastes) {
      edit->SetTextW(p.before);
      edit->SetSelStart(static_cast<int>(std::wcslen(p.before)));
      putRtf(*p.rtf);
      way.paste();
      PumpMessages();
      const std::string where = std::string(way.name) + " after \"" + markplaces::Utf8(p.before) + "\"";
      EXPECT_EQ(markplaces::Utf8(p.want), markplaces::Utf8(WindowText(edit))) << where;
      EXPECT_EQ(markplaces::Utf8(p.want), markplaces::Utf8(edit->TextW())) << where;
      if (p.rtf == &bold) {
        EXPECT_TRUE(boldAt(2)) << where << ": pasted as RTF";
      }
    }

  // Loaded or set whole: shown without the marks, read back with them.
  const std::string stored = "{\\rtf1\\ansi \\u1456?\\b \\u1488?\\b0 ab\\u1617?c}";
  const std::wstring text = L"\u05B0\u05D0ab\u0651c", shown = L"\u05D0abc";
  const struct {
    const char* name;
    std::function<void()> load;
  } loads[] = {
      {"loaded", [&] {
         TMemoryStream in;
         Fill(in, stored);
         edit->SetStreamFormat(sfRichText);
         edit->Lines()->LoadFromStream(in);
       }},
      {"set with EM_SETTEXTEX", [&] {
         const std::wstring wide(stored.begin(), stored.end());
         SETTEXTEX how{ST_DEFAULT, 1200};
         SendMessageW(edit->Handle(), EM_SETTEXTEX, reinterpret_cast<WPARAM>(&how), reinterpret_cast<LPARAM>(wide.c_str()));
       }},
  };
  for (const auto& l : loads) {
    edit->SetTextW(L"");
    l.load();
    PumpMessages();
    EXPECT_EQ(markplaces::Utf8(shown), markplaces::Utf8(WindowText(edit))) << l.name;
    EXPECT_EQ(markplaces::Utf8(text), markplaces::Utf8(edit->TextW())) << l.name;
    EXPECT_TRUE(boldAt(0)) << l.name << ": its formatting kept";
  }

  // Streamed into the selection: refused whole.
  edit->SetTextW(L"ab");
  edit->SetSelStart(2);
  TMemoryStream in;
  Fill(in, pointFirst);
  edit->SetStreamFormat(sfRichText);
  edit->SetStreamMode(smSelection);
  edit->Lines()->LoadFromStream(in);
  edit->SetStreamMode(0);
  EXPECT_EQ("ab", markplaces::Utf8(WindowText(edit)));
}

// A clipboard of RTF alone (no plain text beside it), pasted into a rich
// edit holding plain text or rich text however the paste is asked for: its
// text goes in at the selection and the rest of the text stays. (The
// window's own paste of it puts it in place of the whole plain text.)
TEST_F(XcRichEditTest, RtfAlonePastedGoesInAtTheSelectionAndTheRestStays) {
  const std::wstring own = L"my own words", pasted = L"hello \u05D1\u05B8";
  const struct {
    const char* name;
    std::function<void(TXcRichEdit*)> paste;
  } ways[] = {
      {"WM_PASTE", [](TXcRichEdit* edit) { SendMessageW(edit->Handle(), WM_PASTE, 0, 0); }},
      {"Ctrl+V", [](TXcRichEdit* edit) { markplaces::Press(edit, 'V', VK_CONTROL); }},
      {"Shift+Insert", [](TXcRichEdit* edit) { markplaces::Press(edit, VK_INSERT, VK_SHIFT); }},
      {"EM_PASTESPECIAL", [](TXcRichEdit* edit) { SendMessageW(edit->Handle(), EM_PASTESPECIAL, 0, 0); }},
      {"EM_PASTESPECIAL of RTF",
       [](TXcRichEdit* edit) {
         SendMessageW(edit->Handle(), EM_PASTESPECIAL, XcRichEditClipboardFormats().RichText, 0);
       }},
  };
  const struct {
    size_t start, end;
  } places[] = {{0, 0}, {3, 3}, {12, 12}, {3, 7}};
  for (const bool plain : {true, false}) {
    auto* edit = NewMarksEdit(plain);
    ASSERT_NE(nullptr, edit);
    for (const auto& way : ways)
      for (const auto& place : places) {
        edit->SetTextW(own);
        markplaces::Select(edit, place.start, place.end);
        markplaces::PutRtfAloneOnClipboard(pasted);
        way.paste(edit);
        PumpMessages();
        const std::wstring want = own.substr(0, place.start) + pasted + own.substr(place.end);
        EXPECT_EQ(markplaces::Utf8(want), markplaces::Utf8(edit->TextW()))
            << (plain ? "plain text, " : "rich text, ") << way.name << " at " << place.start << ".." << place.end;
      }
    delete edit;
  }
}

// Text dropped with the mouse would come in past the rule: it cannot, as
// no edit's window here takes an OLE drop (the system's rich edit
// registers no drop target even with its drag and drop on, nor does a
// plain edit, a memo or a combo box's edit). Should a later system take
// drops, this says that they come in unguarded.
TEST_F(XcRichEditTest, NoEditWindowTakesADrop) {
  ASSERT_TRUE(OleInitializeMainThread());
  const auto takesDrops = [](HWND wnd) {
    TComPtr<IDropTarget> probe(new TDropTarget);
    const HRESULT hr = RegisterDragDrop(wnd, probe.Get());
    if (SUCCEEDED(hr)) RevokeDragDrop(wnd);
    return hr == DRAGDROP_E_ALREADYREGISTERED;
  };
  auto* rich = NewEdit();
  ASSERT_TRUE(rich->OLEDragDrop());
  EXPECT_FALSE(takesDrops(rich->Handle())) << "rich edit";
  rich->SetPlainText(true);
  rich->RecreateWnd();
  EXPECT_FALSE(takesDrops(rich->Handle())) << "rich edit, plain text";
  auto* edit = new TEdit(Form);
  edit->SetParent(Form);
  auto* memo = new TMemo(Form);
  memo->SetParent(Form);
  auto* box = new TComboBox(Form);
  box->SetParent(Form);
  box->HandleNeeded();
  EXPECT_FALSE(takesDrops(edit->Handle())) << "edit";
  EXPECT_FALSE(takesDrops(memo->Handle())) << "memo";
  ASSERT_NE(nullptr, box->EditPart());
  EXPECT_FALSE(takesDrops(box->EditPart()->Handle())) << "combo box";
  // The probe itself sees a target where there is one.
  TComPtr<IDropTarget> target(new TDropTarget);
  ASSERT_EQ(S_OK, RegisterDragDrop(edit->Handle(), target.Get()));
  EXPECT_TRUE(takesDrops(edit->Handle()));
  RevokeDragDrop(edit->Handle());
  OleUninitializeMainThread();
}

// Text pasted into a note goes in at the caret, in place of the selection,
// and the rest of the note stays: the system's rich edit holding plain text
// replaced the whole note by what was pasted. The caret is after it: the
// next character typed replaced what was pasted.
TEST_F(XcRichEditTest, PastedTextGoesInAtTheCaretAndTheRestStays) {
  const struct {
    const char* name;
    std::function<void(TXcRichEdit*)> paste;
  } ways[] = {
      {"WM_PASTE", [](TXcRichEdit* edit) { SendMessageW(edit->Handle(), WM_PASTE, 0, 0); }},
      {"Ctrl+V", [](TXcRichEdit* edit) { markplaces::Press(edit, 'V', VK_CONTROL); }},
      {"Shift+Insert", [](TXcRichEdit* edit) { markplaces::Press(edit, VK_INSERT, VK_SHIFT); }},
  };
  const struct {
    size_t start, end;
    const char* after;
  } places[] = {{3, 3, "abcXY def"}, {4, 7, "abc XY"}, {0, 0, "XYabc def"}, {0, 7, "XY"}};
  for (bool plain : {true, false}) {
    TXcRichEdit* edit = NewEdit();
    edit->SetPlainText(plain);
    Form->Show();
    for (const auto& way : ways)
      for (const auto& place : places) {
        edit->SetTextW(L"abc def");
        markplaces::Select(edit, place.start, place.end);
        markplaces::PutOnClipboard(L"XY");
        way.paste(edit);
        EXPECT_EQ(place.after, WideToUtf8(edit->TextW()))
            << way.name << " at " << place.start << "-" << place.end << (plain ? ", plain text" : ", rich text");
        // The caret after the paste, nothing selected: what is typed next goes after it.
        SendMessageW(edit->Handle(), WM_CHAR, L'Z', 1);
        std::string typed = place.after;
        typed.insert(typed.find("XY") + 2, "Z");
        EXPECT_EQ(typed, WideToUtf8(edit->TextW()))
            << way.name << " at " << place.start << "-" << place.end << (plain ? ", plain text" : ", rich text")
            << ", then Z typed";
      }
    delete edit;
  }
}
