// ui/clipboard: the viewer of the verses named in copied text.
//
// TfrmClipboardViewer: watches the system clipboard. Whenever a program puts
// text there that holds verse references, a small borderless topmost window
// pops up at an edge of the work area with the verses, without taking the
// keyboard from the program the user works in. Each reference can be stepped
// verse by verse (or chapter by chapter), reset and copied; the window closes
// after a set time or when the mouse moves away. Made at start-up, it joins
// the clipboard-viewer chain at once and leaves it when its window goes.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "core/ui_services/UiServices.h"
#include "platform/gui/Forms.h"
#include "ui/clipboard/ClipboardReferences.h"

class THtmlView;
class TCustomImageList;
class TLabel;
class TMemoryStream;
class TPanel;
class TCbxPopupMenu;
class TMyToolPalette;
class TProgressBar;
class TShadows;
class TSpeedButton;
class TTimer;
class TVolume;
class TbsLangTranslator;

class TfrmClipboardViewer : public TForm, public IClipboardViewer {
  LEXARO_CLASS(TfrmClipboardViewer)

public:
  explicit TfrmClipboardViewer(TComponent* owner);
  ~TfrmClipboardViewer() override;

  THtmlView* html = nullptr;
  TPanel* cbxdckTop = nullptr;
  TPanel* tlbxTop = nullptr;
  TSpeedButton* cmdOptions = nullptr;
  TSpeedButton* cmdNext = nullptr;
  TSpeedButton* cmdPrev = nullptr;
  TSpeedButton* cmdDropMenu = nullptr;
  TSpeedButton* cmdZoomIn = nullptr;
  TSpeedButton* cmdZoomOut = nullptr;
  TSpeedButton* cmdClose = nullptr;
  TPanel* CbxToolbar1 = nullptr;
  TProgressBar* prg = nullptr;
  TLabel* lblTop = nullptr;
  TTimer* tmr = nullptr;
  TTimer* tmrMouse = nullptr;
  TbsLangTranslator* polTr = nullptr;
  // The reference list's images: 0 an Old Testament book, 1 a New one.
  TCustomImageList* imgLst = nullptr;

  void EnableWatching() override;
  void DisableWatching() override { FWatching = false; }
  bool Watching() const { return FWatching; }

  // Shows the references found in a text of code page 1253.
  void clpViewerText(const std::string& text);
  // What a clipboard change does: reads the clipboard's text (cut at
  // "maxsize" KB) and shows its references.
  void ClipboardChanged();
  // The module the verses come from, by [clipview] "text".
  TVolume* ClipboardViewerModule();
  int AutoCloseSeconds() const;
  void CloseViewer();
  void UpdateShadows();
  bool Showing() const;

  // The main window's default and current module; the mouse position; the
  // preferences dialog on its clipboard page (true for OK). Set by the
  // program; tests put their own.
  std::function<TVolume*()> DefaultModule;
  std::function<TVolume*()> CurrentModule;
  std::function<TPoint()> CursorPos;
  std::function<bool()> ShowOptions;
  // Opens the reference list at a screen point; tests look at the list
  // without running its loop.
  std::function<void(TCbxPopupMenu* menu, TPoint screen)> PopupDropMenu;
  TMyToolPalette* DropPalette() const { return FDropPalette; }
  // A cell of the reference list chosen: that reference comes into view.
  void DropMenuChoose(int index);

  TClipboardReferences& Refs() { return FRefs; }
  const std::string& PageHtml() const { return FPageHtml; }
  // The next viewer in the chain (null when this one is the last).
  HWND NextViewer() const { return FNextViewer; }
  TShadows* Shadows() const { return FShadows.get(); }

  void FormCreate(TObject* sender);
  void FormHide(TObject* sender);
  void FormResize(TObject* sender);
  void tmrTimer(TObject* sender);
  void tmrMouseTimer(TObject* sender);
  void cmdCloseClick(TObject* sender);
  void cmdNextClick(TObject* sender);
  void cmdPrevClick(TObject* sender);
  void cmdDropMenuClick(TObject* sender);
  void cmdZoomInClick(TObject* sender);
  void cmdZoomOutClick(TObject* sender);
  void cmdOptionsClick(TObject* sender);
  void htmlHotSpotClick(TObject* sender, const std::string& src, bool& handled);
  void htmlImageRequest(TObject* sender, const std::string& src, TMemoryStream*& stream);
  void htmlMouseMove(TObject* sender);
  void htmlMouseWheel(int delta, bool ctrl);
  void prgMouseDown(TObject* sender);
  void pnlTopMouseDown(TObject* sender);
  void cbxdckTopResize(TObject* sender);

  // Before the window exists: inside the frame it will draw.
  TRect ClientRect() const override;

protected:
  void CreateParams(TCreateParams& params) override;
  void CreateWnd() override;
  void DestroyWnd() override;
  void HandleMessage(TMessage& msg) override;

private:
  void Zoom(int delta);
  void ReloadKeepingPlace();
  void StopCountdown();
  void RestartMouseWatch();
  void ScrollToReference(int index);
  // The toolbar's notice: the text was cut, or references were left out.
  void ShowNotice(const std::string& text);
  // Whether this copy of the program may show its viewer now: no other copy
  // shows one. Taken until the viewer hides.
  bool TakeShowing();
  void LeaveShowing();

  std::unique_ptr<TShadows> FShadows;
  HWND FForeground = nullptr;
  int FUserHeight = 200;
  int FUserWidth = 370;
  bool FListOpen = false;
  HWND FNextViewer = nullptr;
  bool FInChain = false;
  TCbxPopupMenu* FDropMenu = nullptr;
  TMyToolPalette* FDropPalette = nullptr;
  std::string FPageHtml;
  TClipboardReferences FRefs;
  bool FWatching = false;
  // The clipboard's sequence number when the window joined the chain or
  // after the program's own last write: a notice of that content is no copy
  // of the user's.
  DWORD FIgnoredSequence = 0;
  // The change last read: a second notice of it shows nothing again.
  DWORD FHandledSequence = 0;
  TPoint FMouseAtShow{0, 0};
  int FMouseTicks = 0;
  bool FPlacing = false;
  uint8_t FPageCharset = 1;
  // The mutex every copy of the program names alike, owned while the
  // viewer shows (null before the first showing).
  HANDLE FShowingMutex = nullptr;
  bool FShowingOwned = false;
};

// The viewer made at start-up; null before and after.
TfrmClipboardViewer* ClipboardViewerForm();
