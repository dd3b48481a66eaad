// The colour pickers: a clickable colour square, a button face with a
// drop-down arrow area, the colour button that shows a colour and owns a
// small palette window (20 fixed colours, a custom colour and a button that
// runs the system's colour dialog).
#pragma once

#include <functional>
#include <string>

#include "controls/XcBase.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/Forms.h"
#include "platform/gui/Menus.h"

// Kept out of this header: the speed button's layout names clash with the
// virtual tree's header, and the dialogs that use this button include both.
class TSpeedButton;
class TBevel;

using TXcColorClickEvent = std::function<void(TObject* sender, TMouseButton button, TShiftState shift, TColor color)>;

// The palette's colours in grid order, four per row.
extern const TColor XcPaletteColors[20];

class TXcColorSquare : public TXcGraphicControl {
  LEXARO_CLASS(TXcColorSquare)

public:
  explicit TXcColorSquare(TComponent* owner);

  TBorderStyle BorderStyle() const { return FBorderStyle; }
  void SetBorderStyle(TBorderStyle v);
  bool Hot() const { return FHot; }

  TNotifyEvent OnChange;
  TXcColorClickEvent OnColorClick;

protected:
  void Paint() override;
  void MouseEntered(TControl* control) override;
  void MouseExited(TControl* control) override;
  void OwnColorChanged() override;
  void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;

private:
  TBorderStyle FBorderStyle = bsSingle;
  bool FHot = false;
};

class TXcCustomDropButton : public TXcCustomControl {
  LEXARO_CLASS(TXcCustomDropButton)

public:
  explicit TXcCustomDropButton(TComponent* owner);

  TPopupMenu* DropDownMenu() const { return FDropDownMenu; }
  void SetDropDownMenu(TPopupMenu* v) { FDropDownMenu = v; }
  int ArrowWidth() const { return FArrowWidth; }
  void SetArrowWidth(int v);
  bool Pressed() const { return FPressed; }

protected:
  void Paint() override;
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
  void MouseEntered(TControl* control) override;
  void MouseExited(TControl* control) override;
  void EnabledStateChanged() override;
  void HandleMessage(TMessage& msg) override;

  TPopupMenu* FDropDownMenu = nullptr;
  bool FPressed = false;
  int FArrowWidth = 13;
};

// The class library's colour dialog with OnShow and OnClose published.
class TXcColorDialog : public TColorDialog {
  LEXARO_CLASS(TXcColorDialog)

public:
  using TColorDialog::TColorDialog;
  bool Execute() override;
};
// Answers every TXcColorDialog instead of the system (tests): gets the
// dialog while it is "showing", returns whether OK was pressed. Null
// restores the system's dialog.
void SetXcColorDialogAnswer(std::function<bool(TXcColorDialog& dialog)> answer);

class TXcColorButton;

class TXcColorForm : public TForm {
  LEXARO_CLASS(TXcColorForm)

public:
  explicit TXcColorForm(TComponent* owner);

  TXcColorButton* ColorButton() const { return FColorButton; }
  void SetColorButton(TXcColorButton* v) { FColorButton = v; }
  TXcColorDialog* ColorDialog() const { return FColorDialog; }
  TSpeedButton* OtherButton() const { return FOtherButton; }
  TXcColorSquare* CustomSquare() const { return FLastSquare; }
  // The 20 palette squares in grid order.
  TXcColorSquare* Square(int index) const;
  TColor SelectedColor() const { return FSelectedColor; }
  bool DialogShowing() const { return FDialogShowing; }

  void OtherBtnClick(TObject* sender);
  void DoColorClick(TObject* sender, TMouseButton button, TShiftState shift, TColor color);
  void DoColorChange(TObject* sender);
  void FormKeyUp(TObject* sender, WORD& key, TShiftState shift);
  void FormClose(TObject* sender, TCloseAction& action);
  void FormActivate(TObject* sender);
  void FormDeactivate(TObject* sender);

protected:
  void CreateParams(TCreateParams& params) override;
  void HandleMessage(TMessage& msg) override;

private:
  void BuildGrid();
  void FitSize();

  TXcColorButton* FColorButton = nullptr;
  int FSquareSize = 22;
  TXcColorSquare* FLastSquare = nullptr;
  TXcColorDialog* FColorDialog = nullptr;
  bool FDialogShowing = false;
  TColor FSelectedColor = clWhite;
  TSpeedButton* FOtherButton = nullptr;
  TBevel* FBevel = nullptr;
};

class TXcColorButton : public TXcCustomDropButton {
  LEXARO_CLASS(TXcColorButton)

public:
  explicit TXcColorButton(TComponent* owner);
  ~TXcColorButton() override;

  // The colour shown and chosen (not the face's background).
  TColor Color() const { return FColor; }
  void SetColor(TColor v);
  const std::string& OtherCaption() const { return FOtherCaption; }
  void SetOtherCaption(const std::string& v);
  int EdgeWidth() const { return FEdgeWidth; }
  void SetEdgeWidth(int v);
  TColorDialogOptions Options() const { return FOptions; }
  void SetOptions(TColorDialogOptions v) { FOptions = v; }
  TStrings* CustomColors() const { return FCustomColors.get(); }
  void SetCustomColors(const TStrings& v) { FCustomColors->Assign(v); }
  TXcColorForm* ColorForm() const { return FColorForm; }
  bool ArrowPressed() const { return FArrowPressed; }

  virtual void OpenPicker();

  TNotifyEvent OnChange;

protected:
  friend class TXcColorForm;
  void Paint() override;
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
  void KeyDown(WORD& key, TShiftState shift) override;
  void KeyUp(WORD& key, TShiftState shift) override;

private:
  TXcColorForm* FColorForm = nullptr;
  bool FArrowPressed = false;
  std::string FOtherCaption = "&Other...";
  std::unique_ptr<TStringList> FCustomColors;
  int FEdgeWidth = 4;
  TColor FColor = 0;
  TColorDialogOptions FOptions = 0;
};
