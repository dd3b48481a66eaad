// Forms: the kinds of form control an INPUT, SELECT or TEXTAREA element
// makes, each with the window control the user works with (an edit, a
// memo, a list, a drop-down list, a button, a check box or a radio
// button on the viewer's paint panel), what it submits, how it resets,
// how it tells the host of focus and change, and how it is printed.
//
// A control's window is made after the parse (MakeWindowControl); with no
// parent the window control still holds its state without a window, so
// forms work the same for documents that are never shown.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "html/HtDocument.h"
#include "platform/gui/StdCtrls.h"

using TFormSubmitEvent = std::function<void(TObject* sender, const std::string& action, const std::string& target,
                                            const std::string& encType, const std::string& method,
                                            const std::vector<std::string>& results)>;
using TObjectClickEvent = std::function<void(TObject* sender, TFormControlObj* obj, const std::string& script)>;
using TFileBrowseEvent = std::function<void(TObject* sender, TFormControlObj* obj, std::string& fileName)>;

// What the document's forms tell their host (the viewer sets them).
struct THtFormEvents {
  TObject* Viewer = nullptr; // the sender of the host's events
  // A submission; without it a form submits nothing.
  std::function<void(const std::string& action, const std::string& target, const std::string& encType,
                     const std::string& method, std::vector<std::string> pairs)>
      Submit;
  TObjectClickEvent OnObjectClick, OnObjectFocus, OnObjectBlur, OnObjectChange;
  TFileBrowseEvent OnFileBrowse;
  // A control got the focus (the viewer scrolls it into view).
  std::function<void(TFormControlObj* control)> ControlEntered;
  std::function<void()> InvalidatePanel;
  // Keys the controls leave to the viewer (scrolling).
  std::function<void(WORD& key, TShiftState shift)> ViewerKeyDown;
};

// Radio buttons that leave their group to the form: checking one unchecks
// nothing by itself. Arrow keys reach it.
class TFormRadioButton : public TRadioButton {
  LEXARO_CLASS(TFormRadioButton)

public:
  explicit TFormRadioButton(TComponent* owner) : TRadioButton(owner) {}
  std::string GroupName;
  void SetChecked(bool v) override;

protected:
  void HandleMessage(TMessage& msg) override;
};

class TFormCheckBox : public TCheckBox {
  LEXARO_CLASS(TFormCheckBox)

public:
  explicit TFormCheckBox(TComponent* owner) : TCheckBox(owner) {}

protected:
  void HandleMessage(TMessage& msg) override;
};

// What every control with a window shares: focus, blur and click.
class TWindowedFormControlObj : public TFormControlObj {
public:
  using TFormControlObj::TFormControlObj;
  void HandleEnter();
  void HandleExit();
  void HandleClick();
  bool Place(int x, int y) override;
  void BoxSize(int& width, int& height) const override;

protected:
  // Off-screen place, enabled state, font and focus events; the window is
  // not made yet.
  void SetUpWindow(TWinControl* control, int width, int height, bool withFont);
  // Last in each MakeWindowControl: sized, then given to its parent, so the
  // system makes the window once, with its style and size final.
  void AdoptWindow(TWinControl* parent);
  THtFormEvents* Events() const;
};

class TImageFormControlObj : public TWindowedFormControlObj {
public:
  using TWindowedFormControlObj::TWindowedFormControlObj;
  int ClickX = -1, ClickY = 0; // ClickX -1: nothing to submit
  int HitX = 0, HitY = 0;      // the point last found over the picture
  // The picture the input shows, in its section's image list; the
  // picture takes the room in the line, the control none.
  TImageObj* ImageObj = nullptr;
  void MakeWindowControl(TWinControl* parent) override;
  void ApplyStyle(TProperties* props) override;
  bool SubmissionPair(int index, std::string& pair) override;
  void BoxSize(int& width, int& height) const override;
  void HandleImageClick();
};

class THiddenFormControlObj : public TFormControlObj {
public:
  using TFormControlObj::TFormControlObj;
  bool SubmissionPair(int index, std::string& pair) override;
  void BoxSize(int& width, int& height) const override;
};

class TEditFormControlObj : public TWindowedFormControlObj {
public:
  TEditFormControlObj(ThtmlForm* form, const std::string& kind, TAttributeList* attributes, int pos);
  std::string TextOnEnter;
  int SizeChars = 15;
  int MaxLength = 0;
  TEdit* Edit() const { return static_cast<TEdit*>(WindowControl); }
  void MakeWindowControl(TWinControl* parent) override;
  void FireChange() override;
  void RememberState() override;
  void PaintForPrint(HDC dc, int x, int y, int width = 0) override;
  void ResetToInitial() override;
  bool SubmissionPair(int index, std::string& pair) override;
  void SetSizes() override;
};

class TButtonFormControlObj : public TWindowedFormControlObj {
public:
  TButtonFormControlObj(ThtmlForm* form, const std::string& kind, TAttributeList* attributes, int pos);
  int ButtonKind = 2; // 0 submit, 1 reset, 2 button, 3 file browse
  TFormControlObj* FileEdit = nullptr;
  void MakeWindowControl(TWinControl* parent) override;
  void PaintForPrint(HDC dc, int x, int y, int width = 0) override;
  void SetSizes() override;
  void HandleButtonClick();
};

class TCheckBoxFormControlObj : public TWindowedFormControlObj {
public:
  TCheckBoxFormControlObj(ThtmlForm* form, const std::string& kind, TAttributeList* attributes, int pos);
  bool CheckedOnEnter = false;
  bool InitiallyChecked() const { return Checked; }
  bool IsChecked() const;
  void MakeWindowControl(TWinControl* parent) override;
  void FireChange() override;
  void RememberState() override;
  void PaintForPrint(HDC dc, int x, int y, int width = 0) override;
  void ResetToInitial() override;
  bool SubmissionPair(int index, std::string& pair) override;
};

class TRadioButtonFormControlObj : public TCheckBoxFormControlObj {
public:
  using TCheckBoxFormControlObj::TCheckBoxFormControlObj;
  void MakeWindowControl(TWinControl* parent) override;
  void PaintForPrint(HDC dc, int x, int y, int width = 0) override;
  void HandleRadioClick();
};

class TListBoxFormControlObj : public TWindowedFormControlObj {
public:
  TListBoxFormControlObj(ThtmlForm* form, const std::string& kind, TAttributeList* attributes, int pos);
  int VisibleRows = -1; // SIZE; -1 when not given
  bool Multiple = false;
  int LongestText = 3;
  int CountOnEnter = 0;
  bool SelectedOnEnter[51] = {};
  // The option's text as shown, and the value it submits.
  std::string OptionText(int index) const;
  std::string OptionValueAt(int index) const;
  bool OptionSelectedAt(int index) const;
  void MakeWindowControl(TWinControl* parent) override;
  void FireChange() override;
  void RememberState() override;
  void PaintForPrint(HDC dc, int x, int y, int width = 0) override;
  void ResetToInitial() override;
  bool SubmissionPair(int index, std::string& pair) override;
  void SetSizes() override;

protected:
  TCustomListBox* List() const { return static_cast<TCustomListBox*>(WindowControl); }
  // LongestText over the options' texts.
  void MeasureOptions();
  // items made the options' texts; the last option marked selected, or -1.
  int FillItems(TStrings& items) const;
};

class TComboFormControlObj : public TListBoxFormControlObj {
public:
  using TListBoxFormControlObj::TListBoxFormControlObj;
  int IndexOnEnter = -1;
  void MakeWindowControl(TWinControl* parent) override;
  void FireChange() override;
  void RememberState() override;
  void PaintForPrint(HDC dc, int x, int y, int width = 0) override;
  void ResetToInitial() override;
  bool SubmissionPair(int index, std::string& pair) override;
  void SetSizes() override;

private:
  TComboBox* Combo() const { return static_cast<TComboBox*>(WindowControl); }
};

class TTextAreaFormControlObj : public TWindowedFormControlObj {
public:
  TTextAreaFormControlObj(ThtmlForm* form, const std::string& kind, TAttributeList* attributes, int pos);
  std::string TextOnEnter;
  int WrapMode = 1; // 0 off, 1 soft, 2 hard
  int RowCount = 5, ColCount = 30;
  // The element's content.
  std::string InitialText() const;
  TMemo* Memo() const { return static_cast<TMemo*>(WindowControl); }
  void MakeWindowControl(TWinControl* parent) override;
  void FireChange() override;
  void RememberState() override;
  void PaintForPrint(HDC dc, int x, int y, int width = 0) override;
  void ResetToInitial() override;
  bool SubmissionPair(int index, std::string& pair) override;
  void SetSizes() override;
};

// SIZE of a text edit: a number of 1 or more; else the number before the
// first blank or comma (20 when that is no number) unless the text starts
// with it; else none (-1).
int EditSizeChars(const std::string& size);
