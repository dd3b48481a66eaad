// TToolTipForm: the one tip window of the program. While the mouse rests on
// a reference, a search hit, a note link or a tree node, that control's owner
// passes an HTML fragment (usually the verse text); the tip shows below and
// right of the mouse, sized to its content, on a gradient with a shadow, and
// hides itself once the mouse leaves the control or enters the tip.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/gui/Forms.h"
#include "platform/gui/WindowHandle.h"

class THtmlViewEx;
class TShadows;
class TTimer;
class TbsLangTranslator;
class TMemoryStream;

struct TTipPlace {
  int Left = 0, Top = 0, Height = 0;
};

class TToolTipForm : public TForm {
  LEXARO_CLASS(TToolTipForm)

public:
  explicit TToolTipForm(TComponent* owner);
  ~TToolTipForm() override;

  THtmlViewEx* html = nullptr;
  TTimer* timer = nullptr;
  TbsLangTranslator* polTr = nullptr;

  // An empty text (after trimming) hides the tip.
  void ShowTip(const std::string& htmlText, TWinControl* control, uint8_t charset);
  const std::string& TipText() const { return FText; }

  void FormCreate(TObject* sender);
  void FormDestroy(TObject* sender);
  void timerTimer(TObject* sender);
  void htmlImageRequest(TObject* sender, const std::string& src, TMemoryStream*& stream);

  // Where a tip width x height goes for the mouse at mouse on a screen of
  // that rectangle: (10, 15) past the mouse, kept inside; a tip higher than
  // the screen less 10 is cut to that and put 5 below the top.
  static TTipPlace PlaceTip(TPoint mouse, int width, int height, const TRect& screen);
  // The mouse position; tests put the mouse where they want it.
  std::function<TPoint()> CursorPos;
  TShadows* Shadows() const { return FShadows.get(); }
  int CachedBackgrounds() const { return static_cast<int>(FBackgrounds.size()); }

protected:
  void HandleMessage(TMessage& msg) override;

private:
  void KeepWantedOnScreen();
  void SupplyBackground();
  void HideTip();
  void SpareShadows();
  bool MouseOver(HWND wnd, TPoint mouse) const;

  std::map<int, std::unique_ptr<TMemoryStream>> FBackgrounds; // by height
  int FTipHeight = 0;
  TPoint FShown{-1, -1};
  TPoint FWanted{0, 0};
  // The control's window, not the control: it may be freed while the timer runs.
  HWND FControlWnd = nullptr;
  std::string FText;
  std::unique_ptr<TShadows> FShadows;
  std::unique_ptr<TShadows> FSpareShadows; // hidden, for the next tip
};

// The tip window made at start-up; null before and after.
TToolTipForm* ToolTipForm();
void SetToolTipForm(TToolTipForm* form);
