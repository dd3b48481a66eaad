// The printer: the installed printers by name, a selection, print jobs page by
// page on a canvas. A page sink can stand in for the printers (where none is
// installed, and in tests): TEmfPageSink records each page as a metafile.
// Every misuse and a missing printer raise EPrinter with a text that says
// what is wrong; nothing is drawn on a null context.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/gui/Graphics.h"
#include "platform/gui/Metafiles.h"

LEXARO_EXCEPTION(EPrinter, Exception);

// What a print job needs of a device.
class TPrinterPageSink {
public:
  virtual ~TPrinterPageSink() = default;
  // The name TPrinter lists as its one printer.
  virtual std::string Name() const = 0;
  // The printable page in device pixels, and the device's resolution.
  virtual int PageWidth() const = 0;
  virtual int PageHeight() const = 0;
  virtual int PixelsPerInch() const = 0;
  // A context to measure with outside a page (owned by the sink).
  virtual HDC InformationContext() = 0;
  virtual void BeginDoc(const std::string& title) = 0;
  // A context for the new page (owned by the sink until EndPage).
  virtual HDC StartPage() = 0;
  virtual void EndPage() = 0;
  virtual void EndDoc() = 0;
  virtual void AbortDoc() = 0;
};

// Records pages as enhanced metafiles at the screen's resolution; a finished
// job's pages stay until the next job starts.
class TEmfPageSink : public TPrinterPageSink {
public:
  // Default page: 8.5 x 11 inches at the screen's resolution.
  explicit TEmfPageSink(int pageWidth = 0, int pageHeight = 0, std::string name = "Page recorder");
  ~TEmfPageSink() override;
  TEmfPageSink(const TEmfPageSink&) = delete;
  TEmfPageSink& operator=(const TEmfPageSink&) = delete;

  std::string Name() const override { return FName; }
  int PageWidth() const override { return FPageWidth; }
  int PageHeight() const override { return FPageHeight; }
  int PixelsPerInch() const override;
  HDC InformationContext() override;
  void BeginDoc(const std::string& title) override;
  HDC StartPage() override;
  void EndPage() override;
  void EndDoc() override;
  void AbortDoc() override;

  const std::string& Title() const { return FTitle; }
  // Pages of the current or last job; an aborted job keeps none.
  int PageCount() const { return static_cast<int>(FPages.size()); }
  // EListError for an index outside 0..PageCount-1.
  TMetafile& Pages(int index);
  bool Finished() const { return FFinished; }
  bool Aborted() const { return FAborted; }

private:
  void ClosePage(bool keep);

  std::string FName;
  int FPageWidth;
  int FPageHeight;
  std::string FTitle;
  std::vector<std::unique_ptr<TMetafile>> FPages;
  HDC FPage = nullptr;
  HDC FScreen = nullptr;
  bool FFinished = false;
  bool FAborted = false;
};

class TPrinterCanvas;

class TPrinter {
public:
  TPrinter();
  ~TPrinter();
  TPrinter(const TPrinter&) = delete;
  TPrinter& operator=(const TPrinter&) = delete;

  // Names of the installed printers, or the sink's name while one is set.
  const std::vector<std::string>& Printers();
  // Reads the installed printers again.
  void Refresh();
  // The selected printer; -1 selects the default one. EPrinter for an index
  // outside the list, or during a job.
  int PrinterIndex();
  void SetPrinterIndex(int index);

  // The document name the spooler shows.
  const std::string& Title() const { return FTitle; }
  void SetTitle(const std::string& title) { FTitle = title; }

  bool Printing() const { return FPrinting; }
  bool Aborted() const { return FAborted; }
  // 1 after BeginDoc, counting pages; 0 outside a job.
  int PageNumber() const { return FPageNumber; }

  // EPrinter "Printing in progress" during a job; "No printer is installed"
  // without printers; "Printer selected is not valid" when the system refuses it.
  void BeginDoc();
  // EPrinter "Printer is not currently printing" outside a job.
  void NewPage();
  void EndDoc();
  void Abort();

  // Draws on the current page; drawing outside a job raises EPrinter.
  TCanvas* Canvas();
  // The printable page in device pixels.
  int PageWidth();
  int PageHeight();
  // The device context of the job, or an information context outside one.
  HDC Handle();
  // Face names of the selected printer's fonts (sorted, as the screen's
  // list); read once per selected printer. EPrinter without a printer.
  const std::vector<std::string>& Fonts();

  // The selected printer's names and a device mode (global memory the
  // printer keeps owning; null when the driver gives none).
  void GetPrinter(std::string& device, std::string& driver, std::string& port, void*& deviceMode);
  // Selects a printer by device name (one not installed is added to the list);
  // the printer takes deviceMode (global memory) over.
  void SetPrinter(const std::string& device, const std::string& driver, const std::string& port, void* deviceMode);

  // Pages go to sink (not owned) instead of a printer; null goes back.
  void SetPageSink(TPrinterPageSink* sink);
  TPrinterPageSink* PageSink() const { return FSink; }

private:
  friend class TPrinterCanvas;
  void CheckPrinting(bool printing) const;
  void NeedPrinter();
  void FreeContexts();
  void FreeDeviceMode();
  HDC InformationContext();
  void AttachPage(HDC dc);

  TPrinterPageSink* FSink = nullptr;
  std::vector<std::string> FSinkNames;
  std::vector<std::string> FPrinters;
  std::vector<std::string> FPorts;
  bool FListed = false;
  int FIndex = -1;
  std::string FTitle;
  bool FPrinting = false;
  bool FAborted = false;
  int FPageNumber = 0;
  HDC FDC = nullptr;       // the job's context
  HDC FIC = nullptr;       // information context of the selected printer
  void* FDeviceMode = nullptr; // HGLOBAL
  std::unique_ptr<TPrinterCanvas> FCanvas;
  std::vector<std::string> FFonts;
  bool FFontsRead = false;
};

// The program's printer, made on first use.
TPrinter* Printer();
// Replaces the program's printer (tests); returns the previous one, which the
// caller then owns.
TPrinter* SetPrinter(TPrinter* printer);
