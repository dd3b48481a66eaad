// The other process of the data-exchange tests, written on the system's
// functions alone (none of the program's code), so that what it reads and
// writes checks the program's side independently:
//   exchange_child put             puts text, "HTML Format" and a registered
//                                  format on the clipboard
//   exchange_child get FILE        writes what the clipboard holds in those
//                                  formats to FILE (length-prefixed records)
//   exchange_child drag X Y        a window at X, Y (100 x 100) that starts
//                                  an OLE drag of text when pressed; exit code
//                                  1 dropped (copy), 2 cancelled, 3 otherwise
//   exchange_child target X Y FILE a window at X, Y registered as drop target;
//                                  writes the text dropped on it to FILE
#include <windows.h>

#include <ole2.h>
#include <shlobj.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const wchar_t ChildText[] = L"\x03A8 from the child";
const char ChildFragment[] = "<b>\xCE\xA8</b> child";
const unsigned char ChildBytes[] = {0x00, 0x01, 0x02, 0xFF};

UINT Format(const wchar_t* name) { return RegisterClipboardFormatW(name); }

HGLOBAL Global(const void* data, size_t size) {
  HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, size);
  std::memcpy(GlobalLock(g), data, size);
  GlobalUnlock(g);
  return g;
}

int Put() {
  if (!OpenClipboard(nullptr)) return 10;
  EmptyClipboard();
  SetClipboardData(CF_UNICODETEXT, Global(ChildText, sizeof ChildText));
  // The header's numbers, counted here: each line has a fixed length.
  const char open[] = "<html><body><!--StartFragment-->";
  std::string doc = std::string(open) + ChildFragment + "<!--EndFragment--></body></html>";
  const char* format = "Version:0.9\r\nStartHTML:%08u\r\nEndHTML:%08u\r\nStartFragment:%08u\r\nEndFragment:%08u\r\n";
  char header[200];
  unsigned headerSize = static_cast<unsigned>(std::snprintf(header, sizeof header, format, 0u, 0u, 0u, 0u));
  unsigned startFragment = headerSize + static_cast<unsigned>(std::strlen(open)), endFragment = startFragment + static_cast<unsigned>(std::strlen(ChildFragment));
  std::snprintf(header, sizeof header, format, headerSize, headerSize + static_cast<unsigned>(doc.size()), startFragment,
                endFragment);
  std::string html = header + doc;
  SetClipboardData(Format(L"HTML Format"), Global(html.c_str(), html.size() + 1));
  SetClipboardData(Format(L"Lexaro Test Format"), Global(ChildBytes, sizeof ChildBytes));
  CloseClipboard();
  return 0;
}

int Get(const char* file) {
  if (!OpenClipboard(nullptr)) return 10;
  FILE* out = std::fopen(file, "wb");
  if (!out) return 11;
  for (UINT f : {static_cast<UINT>(CF_UNICODETEXT), Format(L"HTML Format"), Format(L"Lexaro Test Format")}) {
    HANDLE h = GetClipboardData(f);
    unsigned size = h ? static_cast<unsigned>(GlobalSize(h)) : 0xFFFFFFFFu;
    std::fwrite(&size, 4, 1, out);
    if (h) {
      std::fwrite(GlobalLock(h), 1, size, out);
      GlobalUnlock(h);
    }
  }
  std::fclose(out);
  CloseClipboard();
  return 0;
}

// A data object with one format, Unicode text.
class TTextData : public IDataObject {
public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** p) override {
    if (riid == IID_IUnknown || riid == IID_IDataObject) {
      *p = this;
      AddRef();
      return S_OK;
    }
    *p = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++Refs; }
  ULONG STDMETHODCALLTYPE Release() override { return --Refs; } // lives on the stack
  HRESULT STDMETHODCALLTYPE GetData(FORMATETC* f, STGMEDIUM* m) override {
    if (QueryGetData(f) != S_OK) return DV_E_FORMATETC;
    m->tymed = TYMED_HGLOBAL;
    m->hGlobal = Global(ChildText, sizeof ChildText);
    m->pUnkForRelease = nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* f) override {
    return f->cfFormat == CF_UNICODETEXT && (f->tymed & TYMED_HGLOBAL) ? S_OK : DV_E_FORMATETC;
  }
  HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) override {
    out->ptd = nullptr;
    return DATA_S_SAMEFORMATETC;
  }
  HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD dir, IEnumFORMATETC** e) override {
    if (dir != DATADIR_GET) return E_NOTIMPL;
    FORMATETC f{CF_UNICODETEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    return SHCreateStdEnumFmtEtc(1, &f, e);
  }
  HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override { return OLE_E_ADVISENOTSUPPORTED; }
  HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
  HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override { return OLE_E_ADVISENOTSUPPORTED; }
  ULONG Refs = 1;
};

class TSource : public IDropSource {
public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** p) override {
    if (riid == IID_IUnknown || riid == IID_IDropSource) {
      *p = this;
      return S_OK;
    }
    *p = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE QueryContinueDrag(BOOL escape, DWORD keys) override {
    if (escape) return DRAGDROP_S_CANCEL;
    return (keys & MK_LBUTTON) ? S_OK : DRAGDROP_S_DROP;
  }
  HRESULT STDMETHODCALLTYPE GiveFeedback(DWORD) override { return DRAGDROP_S_USEDEFAULTCURSORS; }
};

class TTarget : public IDropTarget {
public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** p) override {
    if (riid == IID_IUnknown || riid == IID_IDropTarget) {
      *p = this;
      AddRef();
      return S_OK;
    }
    *p = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE DragEnter(IDataObject*, DWORD, POINTL, DWORD* e) override {
    *e &= DROPEFFECT_COPY;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE DragOver(DWORD, POINTL, DWORD* e) override {
    *e &= DROPEFFECT_COPY;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE DragLeave() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD, POINTL, DWORD* e) override {
    FORMATETC f{CF_UNICODETEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM m{};
    if (SUCCEEDED(data->GetData(&f, &m))) {
      if (FILE* out = std::fopen(File, "wb")) {
        auto* text = static_cast<const wchar_t*>(GlobalLock(m.hGlobal));
        std::fwrite(text, sizeof(wchar_t), wcslen(text), out);
        GlobalUnlock(m.hGlobal);
        std::fclose(out);
      }
      ReleaseStgMedium(&m);
    }
    *e = DROPEFFECT_COPY;
    // The parent ends this program once its drag has returned: quitting here
    // could end the process before the drop's answer has gone back to it.
    return S_OK;
  }
  const char* File = nullptr;
};

// The parent's events, named after the parent's process: a child left
// behind by an earlier run that was ended can never set the events of the
// next run's test.
std::wstring EventName(const wchar_t* what) {
  wchar_t parent[32] = {};
  GetEnvironmentVariableW(L"LEXARO_EXCHANGE_PARENT", parent, 32);
  return std::wstring(L"Lexaro.ExchangeChild.") + what + L"." + parent;
}

int DragResult = 3;

LRESULT CALLBACK WindowProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_LBUTTONDOWN && GetPropW(wnd, L"source")) {
    TTextData data;
    TSource source;
    DWORD effect = 0;
    HANDLE dragging = OpenEventW(EVENT_MODIFY_STATE, FALSE, EventName(L"Dragging").c_str());
    if (dragging) SetEvent(dragging);
    HRESULT hr = DoDragDrop(&data, &source, DROPEFFECT_COPY, &effect);
    DragResult = hr == DRAGDROP_S_DROP && effect == DROPEFFECT_COPY ? 1 : hr == DRAGDROP_S_CANCEL ? 2 : 3;
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcW(wnd, msg, wp, lp);
}

int Window(int x, int y, bool source, const char* file) {
  OleInitialize(nullptr);
  WNDCLASSW wc{};
  wc.lpfnWndProc = WindowProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH));
  wc.lpszClassName = L"LexaroExchangeChild";
  RegisterClassW(&wc);
  HWND wnd = CreateWindowExW(WS_EX_TOPMOST, wc.lpszClassName, L"", WS_POPUP, x, y, 100, 100, nullptr, nullptr,
                             wc.hInstance, nullptr);
  // A drop target stays out of the foreground: the parent's drag holds the
  // mouse only while its window is in front, and a window of this process
  // that took the front late (its display's focus event on its way) got the
  // button's release instead. A source is made the foreground by the click
  // that starts its drag.
  ShowWindow(wnd, source ? SW_SHOW : SW_SHOWNOACTIVATE);
  TTarget target;
  target.File = file;
  if (source) SetPropW(wnd, L"source", reinterpret_cast<HANDLE>(1));
  else RegisterDragDrop(wnd, &target);
  // Ready: the parent waits for this event before it moves the mouse.
  if (HANDLE ready = OpenEventW(EVENT_MODIFY_STATE, FALSE, EventName(L"Ready").c_str())) SetEvent(ready);
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  if (!source) RevokeDragDrop(wnd);
  DestroyWindow(wnd);
  OleUninitialize();
  return source ? DragResult : 0;
}

} // namespace

int main(int argc, char** argv) {
  std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "put") return Put();
  if (mode == "get" && argc > 2) return Get(argv[2]);
  if (mode == "drag" && argc > 3) return Window(std::atoi(argv[2]), std::atoi(argv[3]), true, nullptr);
  if (mode == "target" && argc > 4) return Window(std::atoi(argv[2]), std::atoi(argv[3]), false, argv[4]);
  return 20;
}
