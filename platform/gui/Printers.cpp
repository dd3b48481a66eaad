// Printing through the spooler (winspool contexts, StartDoc/StartPage), or
// through a page sink. The printer list comes from EnumPrinters; the selected
// printer's device mode is a private copy in global memory, so that settings
// made by the caller's dialogs survive until the next selection.
#include "platform/gui/Printers.h"

#include "platform/gui/ScreenFonts.h"
#include "platform/gui/SystemApi.h"

#include "platform/gui/Win.h"
#include <winspool.h>
#undef TextOut
#undef GetPrinter
#undef SetPrinter
#undef StartDoc

#include "platform/rtl/Unicode.h"

// ---------------------------------------------------------------------------
// TEmfPageSink

TEmfPageSink::TEmfPageSink(int pageWidth, int pageHeight, std::string name)
    : FName(std::move(name)), FPageWidth(pageWidth), FPageHeight(pageHeight) {
  // With the default size at 96 ppi this gives 96 * 85 / 10 = 816 pixels by 1056. Multiplying
  // before dividing keeps the half inch of 8.5 in integer arithmetic.
  int ppi = PixelsPerInch();
  if (FPageWidth <= 0) FPageWidth = ppi * 85 / 10;
  if (FPageHeight <= 0) FPageHeight = ppi * 11;
}

// A page still being recorded is thrown away. The screen context came from GetDC, so it goes back
// through ReleaseDC, not DeleteDC.
TEmfPageSink::~TEmfPageSink() {
  ClosePage(false);
  if (FScreen) ReleaseDC(nullptr, FScreen);
}

// Falls back to 96 when there is no screen context or it reports nothing usable, so the result is
// positive and StartPage can divide by it.
int TEmfPageSink::PixelsPerInch() const {
  HDC screen = GetDC(nullptr);
  int ppi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
  if (screen) ReleaseDC(nullptr, screen);
  return ppi > 0 ? ppi : 96;
}

// Fetched once and kept until the destructor; StartPage also uses it as the reference device for
// its metafiles.
HDC TEmfPageSink::InformationContext() {
  if (!FScreen) FScreen = GetDC(nullptr);
  return FScreen;
}

// Destroys the previous job's metafiles, so references obtained from Pages must not be used past
// this call.
void TEmfPageSink::BeginDoc(const std::string& title) {
  ClosePage(false);
  FPages.clear();
  FTitle = title;
  FFinished = FAborted = false;
}

// A page that was not ended first is discarded, not kept: EndPage has to come before the next
// StartPage.
HDC TEmfPageSink::StartPage() {
  ClosePage(false);
  // The frame in 0.01 mm, so that the page plays back at its own size.
  int ppi = PixelsPerInch();
  // An inch is 2540 hundredths of a millimetre: 816 pixels at 96 ppi become 816 * 2540 / 96 =
  // 21590, that is 215.9 mm.
  RECT frame{0, 0, MulDiv(FPageWidth, 2540, ppi), MulDiv(FPageHeight, 2540, ppi)};
  // The API wants two strings separated by a null and closed by a double null; the last null here
  // and the one c_str adds make up that end.
  std::wstring description = AnsiToWide(FName) + L'\0' + AnsiToWide(FTitle) + L'\0';
  FPage = CreateEnhMetaFileW(InformationContext(), nullptr, &frame, description.c_str());
  if (!FPage) throw EPrinter("Cannot record a page: out of system resources");
  return FPage;
}

// Closing turns the recording context into a metafile handle, which is then either deleted or
// handed to a TMetafile. FPage is cleared at once, so a second call does nothing and every entry
// point may call this first.
void TEmfPageSink::ClosePage(bool keep) {
  if (!FPage) return;
  HENHMETAFILE recorded = CloseEnhMetaFile(FPage);
  FPage = nullptr;
  if (!recorded) return;
  if (!keep) {
    DeleteEnhMetaFile(recorded);
    return;
  }
  auto page = std::make_unique<TMetafile>();
  page->SetHandle(recorded);
  FPages.push_back(std::move(page));
}

void TEmfPageSink::EndPage() { ClosePage(true); }

// Keeps a page that is still open. TPrinter::EndDoc relies on this, since it does not call EndPage
// on a sink beforehand.
void TEmfPageSink::EndDoc() {
  ClosePage(true);
  FFinished = true;
}

void TEmfPageSink::AbortDoc() {
  ClosePage(false);
  FPages.clear();
  FAborted = true;
}

TMetafile& TEmfPageSink::Pages(int index) {
  if (index < 0 || index >= PageCount()) throw EListError("List index out of bounds (%d)", {index});
  return *FPages[static_cast<size_t>(index)];
}

// ---------------------------------------------------------------------------
// TPrinterCanvas: the job's context, refused outside a job

class TPrinterCanvas : public TCanvas {
public:
  explicit TPrinterCanvas(TPrinter* printer) : FPrinter(printer) {}

protected:
  // Takes the context of the printer's current page. AttachPage and NewPage set the canvas handle
  // to null so that the next request for a handle comes back here and finds the new FDC.
  void CreateHandle() override {
    FPrinter->CheckPrinting(true);
    SetHandle(FPrinter->FDC);
  }
  void Changing() override {
    FPrinter->CheckPrinting(true);
    TCanvas::Changing();
  }

private:
  TPrinter* FPrinter;
};

// ---------------------------------------------------------------------------
// TPrinter

TPrinter::TPrinter() = default;

// Nothing may be thrown out of a destructor, hence the catch-all. The canvas goes before the
// contexts it may still refer to. The sink is not deleted, but a running job calls its AbortDoc,
// so it must still exist then.
TPrinter::~TPrinter() {
  try {
    if (FPrinting) Abort();
  } catch (...) {
    // A job that cannot be aborted is dropped with its context below.
  }
  FCanvas.reset();
  FreeContexts();
  FreeDeviceMode();
}

// The argument is the state the caller requires: true for work inside a job, false for anything
// that would change the selection or start a job.
void TPrinter::CheckPrinting(bool printing) const {
  if (FPrinting == printing) return;
  if (printing) throw EPrinter("Printer is not currently printing");
  throw EPrinter("Printing in progress");
}

void TPrinter::Refresh() {
  CheckPrinting(false);
  FPrinters.clear();
  FPorts.clear();
  // Set before the spooler is asked, so an empty result also counts as read and is not fetched
  // again on each access.
  FListed = true;
  DWORD needed = 0, count = 0;
  const TWinSpoolApi& spool = WinSpoolApi();
  if (!spool.EnumPrintersW) return;
  // The first call has no buffer and only reports the bytes needed; the second one fills a buffer
  // of that size.
  spool.EnumPrintersW(PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS, nullptr, 2, nullptr, 0, &needed, &count);
  if (needed) {
    std::vector<BYTE> buffer(needed);
    if (spool.EnumPrintersW(PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS, nullptr, 2, buffer.data(), needed, &needed,
                      &count)) {
      auto* info = reinterpret_cast<PRINTER_INFO_2W*>(buffer.data());
      for (DWORD i = 0; i < count; ++i) {
        // The names point into the buffer, so they are copied out. A null becomes an empty string,
        // which keeps FPrinters and FPorts parallel: one index serves both.
        FPrinters.push_back(WideToAnsi(info[i].pPrinterName ? info[i].pPrinterName : L""));
        FPorts.push_back(WideToAnsi(info[i].pPortName ? info[i].pPortName : L""));
      }
    }
  }
  if (FIndex >= static_cast<int>(FPrinters.size())) FIndex = -1;
}

const std::vector<std::string>& TPrinter::Printers() {
  if (FSink) {
    FSinkNames.assign(1, FSink->Name());
    return FSinkNames;
  }
  if (!FListed) Refresh();
  return FPrinters;
}

// With no explicit selection the default printer is looked up by name on each call and FIndex
// stays -1, so a changed default is noticed. A default that is not in the list gives entry 0.
int TPrinter::PrinterIndex() {
  if (FSink) return 0;
  if (!FListed) Refresh();
  const auto defaultPrinter = WinSpoolApi().GetDefaultPrinterW;
  if (FIndex < 0 && !FPrinters.empty() && defaultPrinter) {
    DWORD size = 0;
    defaultPrinter(nullptr, &size);
    std::wstring name(size, L'\0');
    if (size && defaultPrinter(name.data(), &size)) {
      // The reported size includes the terminating null; left in the string, it would make the
      // comparison with the listed names fail.
      name.resize(wcslen(name.c_str()));
      std::string wanted = WideToAnsi(name);
      for (size_t i = 0; i < FPrinters.size(); ++i)
        if (FPrinters[i] == wanted) return static_cast<int>(i);
    }
    return 0;
  }
  return FIndex;
}

// With a sink, 0 and -1 both mean its single entry, and FIndex is left alone so that the real
// selection is still there when the sink is removed.
void TPrinter::SetPrinterIndex(int index) {
  CheckPrinting(false);
  if (FSink) {
    if (index != 0 && index != -1) throw EPrinter("Printer index out of range (%d)", {index});
    return;
  }
  if (!FListed) Refresh();
  if (index < -1 || index >= static_cast<int>(FPrinters.size()))
    throw EPrinter("Printer index out of range (%d)", {index});
  // Selecting the current index again must not discard its device mode, which may hold settings
  // from a dialog.
  if (index == FIndex) return;
  FreeContexts();
  FreeDeviceMode();
  FIndex = index;
}

void TPrinter::SetPageSink(TPrinterPageSink* sink) {
  CheckPrinting(false);
  // The cached information context and font list describe the former device. The device mode and
  // index stay for a later return to the printer.
  FreeContexts();
  FSink = sink;
}

void TPrinter::NeedPrinter() {
  if (FSink) return;
  if (Printers().empty()) throw EPrinter("No printer is installed");
}

void TPrinter::FreeContexts() {
  // The canvas lets go of its handle before the context under it is deleted. The font list was
  // read from that device, so it is dropped too.
  if (FCanvas) FCanvas->SetHandle(nullptr);
  if (FDC) DeleteDC(FDC);
  if (FIC) DeleteDC(FIC);
  FDC = FIC = nullptr;
  FFonts.clear();
  FFontsRead = false;
}

void TPrinter::FreeDeviceMode() {
  if (FDeviceMode) GlobalFree(FDeviceMode);
  FDeviceMode = nullptr;
}

// The device mode is fetched from the driver once and then cached until the selection changes, so
// callers who edit it edit the settings that BeginDoc and InformationContext use.
void TPrinter::GetPrinter(std::string& device, std::string& driver, std::string& port, void*& deviceMode) {
  device.clear();
  driver.clear();
  port.clear();
  deviceMode = nullptr;
  if (FSink) {
    device = FSink->Name();
    return;
  }
  NeedPrinter();
  int index = PrinterIndex();
  device = FPrinters[static_cast<size_t>(index)];
  port = FPorts[static_cast<size_t>(index)];
  driver = "WINSPOOL";
  if (!FDeviceMode) {
    std::wstring name = AnsiToWide(device);
    HANDLE printer = nullptr;
    const TWinSpoolApi& spool = WinSpoolApi();
    if (spool.OpenPrinterW && spool.DocumentPropertiesW && spool.ClosePrinter &&
        spool.OpenPrinterW(name.data(), &printer, nullptr)) {
      // Called with no buffer this returns the full size, which includes the driver's private data
      // and so can exceed sizeof(DEVMODEW).
      LONG size = spool.DocumentPropertiesW(nullptr, printer, name.data(), nullptr, nullptr, 0);
      if (size > 0) {
        HGLOBAL memory = GlobalAlloc(GHND, static_cast<SIZE_T>(size));
        auto* mode = memory ? static_cast<DEVMODEW*>(GlobalLock(memory)) : nullptr;
        const bool ok =
            mode && spool.DocumentPropertiesW(nullptr, printer, name.data(), mode, nullptr, DM_OUT_BUFFER) == IDOK;
        if (mode) GlobalUnlock(memory);
        // On success the handle belongs to FDeviceMode; otherwise it is freed here and the mode
        // stays null, which makes the context use the driver's defaults.
        if (ok) {
          FDeviceMode = memory;
        } else if (memory) {
          GlobalFree(memory);
        }
      }
      spool.ClosePrinter(printer);
    }
  }
  deviceMode = FDeviceMode;
}

void TPrinter::SetPrinter(const std::string& device, const std::string& driver, const std::string& port,
                          void* deviceMode) {
  CheckPrinting(false);
  if (FSink) {
    // Ownership passes to the printer in this case as well, so the unused block is freed.
    if (deviceMode) GlobalFree(deviceMode);
    return;
  }
  if (!FListed) Refresh();
  int index = -1;
  for (size_t i = 0; i < FPrinters.size(); ++i)
    if (FPrinters[i] == device) index = static_cast<int>(i);
  // Name and port are appended together to keep the two lists parallel; the port argument matters
  // only for such a new entry.
  if (index < 0) {
    FPrinters.push_back(device);
    FPorts.push_back(port);
    index = static_cast<int>(FPrinters.size()) - 1;
  }
  FreeContexts();
  FreeDeviceMode();
  FIndex = index;
  FDeviceMode = deviceMode;
}

HDC TPrinter::InformationContext() {
  if (FSink) return FSink->InformationContext();
  NeedPrinter();
  if (!FIC) {
    std::string device, driver, port;
    void* mode = nullptr;
    GetPrinter(device, driver, port, mode);
    std::wstring name = AnsiToWide(device);
    auto* devmode = mode ? static_cast<DEVMODEW*>(GlobalLock(mode)) : nullptr;
    FIC = CreateICW(L"WINSPOOL", name.c_str(), nullptr, devmode);
    // Unlocked before the result is checked, so that the throw leaves no lock behind.
    if (mode) GlobalUnlock(mode);
    if (!FIC) throw EPrinter("Printer selected is not valid");
  }
  return FIC;
}

HDC TPrinter::Handle() {
  if (FPrinting) return FDC;
  return InformationContext();
}

const std::vector<std::string>& TPrinter::Fonts() {
  if (!FFontsRead) {
    FFonts = DeviceFontNames(Handle());
    // Set only after the names have arrived: if reading them throws, the next call tries again.
    FFontsRead = true;
  }
  return FFonts;
}

int TPrinter::PageWidth() {
  // The sink answers itself because a metafile context reports the capabilities of its reference
  // device, here the screen, and not the page size.
  if (FSink) return FSink->PageWidth();
  return GetDeviceCaps(Handle(), HORZRES);
}

int TPrinter::PageHeight() {
  if (FSink) return FSink->PageHeight();
  return GetDeviceCaps(Handle(), VERTRES);
}

TCanvas* TPrinter::Canvas() {
  if (!FCanvas) FCanvas = std::make_unique<TPrinterCanvas>(this);
  return FCanvas.get();
}

void TPrinter::AttachPage(HDC dc) {
  FDC = dc;
  TCanvas* canvas = Canvas();
  canvas->SetHandle(nullptr);
  // Lets the font scale points to the device: 10 points are about 83 pixels at 600 ppi but 13 at
  // 96.
  canvas->Font()->SetPixelsPerInch(GetDeviceCaps(dc, LOGPIXELSY));
}

void TPrinter::BeginDoc() {
  CheckPrinting(false);
  NeedPrinter();
  if (FSink) {
    FSink->BeginDoc(FTitle);
    HDC page = FSink->StartPage();
    AttachPage(page);
  } else {
    std::string device, driver, port;
    void* mode = nullptr;
    GetPrinter(device, driver, port, mode);
    std::wstring name = AnsiToWide(device);
    auto* devmode = mode ? static_cast<DEVMODEW*>(GlobalLock(mode)) : nullptr;
    HDC dc = CreateDCW(L"WINSPOOL", name.c_str(), nullptr, devmode);
    if (mode) GlobalUnlock(mode);
    if (!dc) throw EPrinter("Printer selected is not valid");
    // DOCINFOW only points at the title, so this string has to live until StartDocW returns.
    std::wstring title = AnsiToWide(FTitle);
    DOCINFOW info{};
    info.cbSize = sizeof(info);
    info.lpszDocName = title.c_str();
    // Both calls return a positive value on success. On failure the context is still local, so it
    // is deleted here.
    if (StartDocW(dc, &info) <= 0 || ::StartPage(dc) <= 0) {
      DeleteDC(dc);
      throw EPrinter("Printer selected is not valid");
    }
    AttachPage(dc);
  }
  // Reached only once a page is open; any earlier exception leaves the printer outside a job, and
  // BeginDoc can be tried again.
  FPrinting = true;
  FAborted = false;
  FPageNumber = 1;
}

void TPrinter::NewPage() {
  CheckPrinting(true);
  // Detached before the page ends, because a sink supplies another context for each page; the
  // spooler's stays the same throughout the job.
  Canvas()->SetHandle(nullptr);
  if (FSink) {
    FSink->EndPage();
    FDC = FSink->StartPage();
  } else {
    ::EndPage(FDC);
    ::StartPage(FDC);
  }
  ++FPageNumber;
}

// Also serves as the second half of Abort: with FAborted set it skips finishing the document and
// only releases the context. A sink's context is merely forgotten, as the sink owns it.
void TPrinter::EndDoc() {
  CheckPrinting(true);
  Canvas()->SetHandle(nullptr);
  if (FSink) {
    if (!FAborted) FSink->EndDoc();
    FDC = nullptr;
  } else {
    if (!FAborted) {
      ::EndPage(FDC);
      ::EndDoc(FDC);
    }
    DeleteDC(FDC);
    FDC = nullptr;
  }
  FPrinting = false;
  FPageNumber = 0;
}

void TPrinter::Abort() {
  CheckPrinting(true);
  Canvas()->SetHandle(nullptr);
  if (FSink) {
    FSink->AbortDoc();
  } else {
    AbortDoc(FDC);
  }
  // Must be set before EndDoc, which would otherwise complete the job just aborted.
  FAborted = true;
  EndDoc();
  FAborted = true;
}

// ---------------------------------------------------------------------------

namespace {
std::unique_ptr<TPrinter>& ProgramPrinter() {
  static std::unique_ptr<TPrinter> printer;
  return printer;
}
} // namespace

TPrinter* Printer() {
  auto& printer = ProgramPrinter();
  if (!printer) printer = std::make_unique<TPrinter>();
  return printer.get();
}

TPrinter* SetPrinter(TPrinter* printer) {
  auto& current = ProgramPrinter();
  // Released first so that reset does not delete the printer being returned. After a null
  // argument, the next Printer() call makes a new one.
  TPrinter* previous = current.release();
  current.reset(printer);
  return previous;
}
