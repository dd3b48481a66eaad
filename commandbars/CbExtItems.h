// Edit items: a text box in a toolbar or a menu, edited in place by a real
// edit control while the menu loop keeps running.
#pragma once

#include "commandbars/CbItem.h"
#include "platform/gui/StdCtrls.h"

class TCbEditItemViewer;

using TCbEditItemOptions = uint8_t;
enum : TCbEditItemOptions { cboUseEditWhenVertical = 0x1 };

using TCbAcceptTextEvent = std::function<void(TObject* sender, std::string& newText, bool& accept)>;
using TCbAcceptTextWEvent = std::function<void(TObject* sender, std::wstring& newText, bool& accept)>;
using TCbBeginEditEvent = std::function<void(class TCbEditItem* sender, TCbEditItemViewer* viewer, TEdit* edit)>;

class TCbEditItem : public TCbCustomItem {
  LEXARO_CLASS(TCbEditItem)

public:
  explicit TCbEditItem(TComponent* owner);

  TEditCharCase CharCase() const { return FCharCase; }
  void SetCharCase(TEditCharCase v);
  // The W forms are the texts as shown, in any script; the 8-bit forms are
  // kept beside them (an 8-bit text set unchanged keeps its wide form).
  const std::string& EditCaption() const { return FEditCaption; }
  void SetEditCaption(const std::string& v);
  const std::wstring& EditCaptionW() const { return FEditCaptionW; }
  void SetEditCaptionW(const std::wstring& v);
  TCbEditItemOptions EditOptions() const { return FEditOptions; }
  void SetEditOptions(TCbEditItemOptions v);
  int EditWidth() const { return FEditWidth; }
  void SetEditWidth(int v);
  bool ExtendedAccept() const { return FExtendedAccept; }
  void SetExtendedAccept(bool v) { FExtendedAccept = v; }
  int MaxLength() const { return FMaxLength; }
  void SetMaxLength(int v);
  const std::string& Text() const { return FText; }
  void SetText(const std::string& v) { SetTextEx(v, 0); }
  const std::wstring& TextW() const { return FTextW; }
  void SetTextW(const std::wstring& v) { SetTextExW(v, 0); }
  // Reasons: 0 the property was set, 1 an action, 2 the edit box's text.
  void SetTextEx(std::string value, int reason);
  void SetTextExW(std::wstring value, int reason);

  // The typed text before it is taken: OnAcceptTextW, when set, sees it
  // whole; else OnAcceptText sees its 8-bit form.
  TCbAcceptTextEvent OnAcceptText;
  TCbAcceptTextWEvent OnAcceptTextW;
  TCbBeginEditEvent OnBeginEdit;

  virtual bool DoAcceptText(std::wstring& newText);
  virtual void DoBeginEdit(TCbEditItemViewer* viewer);
  virtual void DoTextChanging(const std::wstring& oldText, std::wstring& newText, int reason);
  virtual void DoTextChanged(int reason) {}

  TCbItemViewer* CreateViewer(TCbView* view, int groupLevel) override;
  bool ViewerNeedsRecreate(TCbItemViewer* viewer) override;

private:
  bool WantsEditViewer(TCbView* view) const;
  TEditCharCase FCharCase = ecNormal;
  std::string FEditCaption;
  std::wstring FEditCaptionW;
  TCbEditItemOptions FEditOptions = 0;
  int FEditWidth = 64;
  bool FExtendedAccept = false;
  int FMaxLength = 0;
  std::string FText;
  std::wstring FTextW;
};

class TCbEditItemViewer : public TCbItemViewer {
public:
  using TCbItemViewer::TCbItemViewer;
  LEXARO_CLASS_NAME(TCbEditItemViewer)

  // Bits: 1 editing, 2 accepted by Tab or Enter, 4 close the whole menu.
  enum : int { esEditing = 1, esAccepted = 2, esCloseMenu = 4 };
  TEdit* EditControl() const { return FEdit; }
  int EditStatus() const { return FEditStatus; }

  void CalcSize(HDC dc, int& width, int& height) override;
  bool DoExecute() override;
  std::string GetCaptionText() const override;
  std::wstring GetCaptionTextW() const override;
  void GetCursor(TPoint p, HCURSOR& cursor) override;
  void MouseDown(TShiftState shift, int x, int y, bool& mouseDownOnMenu) override;
  void MouseUp(int x, int y, bool mouseWasDownOnMenu) override;
  void Paint(HDC dc, TRect r, bool selected, bool pushed, bool disabledShadow) override;
  bool UsesSameWidth() const override { return false; }
  bool CaptionShown() const override;

  virtual void GetEditControlBounds(TRect& r);
  // Runs the in-place edit; true when the whole menu is to close.
  bool DoEdit(HWND captureWnd);

protected:
  // The in-place edit control (a TCbInPlaceEdit of the edit class wanted).
  virtual TEdit* NewEditControl();

private:
  friend class TCbInPlaceEditLink;
  TCbEditItem* EditItem() const { return static_cast<TCbEditItem*>(FItem); }
  void MouseBeginEdit();
  void EditLoop(HWND captureWnd);
  bool EditContinues();
  void AcceptEdit();
  // The item's accept handler with text, behind which the window whose title
  // the edit keeps drawn active is drawn as it is: a box the handler shows
  // stands before a greyed title, as every box does.
  bool AskAccept(std::wstring& text);
  void EditMessage(TMessage& msg, bool& handled);
  TEdit* FEdit = nullptr;
  int FEditStatus = 0;
  // While editing: the window that was active, when its title is kept drawn active.
  HWND FTitleKeptActive = nullptr;
};

// What ties an in-place edit control to its viewer: the control hands each
// message to the viewer first, until the viewer lets go of it.
class TCbInPlaceEditLink {
public:
  explicit TCbInPlaceEditLink(TCbEditItemViewer* viewer) : Viewer(viewer) {}
  virtual ~TCbInPlaceEditLink() = default;
  TCbInPlaceEditLink(const TCbInPlaceEditLink&) = delete;
  TCbInPlaceEditLink& operator=(const TCbInPlaceEditLink&) = delete;
  TCbEditItemViewer* Viewer;

protected:
  void Route(TMessage& msg, const std::function<void(TMessage&)>& base);
};

// The in-place edit control over any edit class Base (constructed with an
// owner only).
template <class Base>
class TCbInPlaceEdit : public Base, public TCbInPlaceEditLink {
public:
  explicit TCbInPlaceEdit(TCbEditItemViewer* viewer) : Base(nullptr), TCbInPlaceEditLink(viewer) {}

protected:
  void WndProc(TMessage& msg) override {
    Route(msg, [this](TMessage& m) { Base::WndProc(m); });
  }
};
