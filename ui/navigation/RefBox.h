// The verse reference box: the "Verse reference" toolbar with the edit box
// txtRef and the suggestion drop-down lstVerseRef on a TPopupForm. Typing
// lists the verses the text can mean in the current module; Enter or a click
// moves the active view there. The main window owns one and answers its host
// calls.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/gui/Component.h"
#include "platform/gui/Controls.h"

class TCbDock;
class TCbxItem;
class TCbxLabelItem;
class TCbxToolbar;
class TCustomForm;
class TEdit;
class TListBox;
class TPopupForm;
class TVolume;

// The drop-down's height for count suggestions: at most 15 rows and the frame.
int VerseRefPopupHeight(int count, int itemHeight);

// What the box needs of the main window.
class IVerseRefHost {
public:
  virtual ~IVerseRefHost() = default;
  virtual TVolume* VerseRefModule() = 0;
  // As the Bible tree's verse command: the active view shows the verse.
  virtual void ShowVerseFromRefBox(int verse) = 0;
  virtual void FocusActiveViewText() = 0;
};

class TVerseRefBox : public TComponent {
  LEXARO_CLASS(TVerseRefBox)

public:
  // form: the main window (the pop-up hooks it); the toolbar goes to dock.
  TVerseRefBox(TCustomForm* form, IVerseRefHost& host, TCbDock* dock);
  ~TVerseRefBox() override;

  TCbxToolbar* tlbxVerseRef = nullptr;
  TCbxLabelItem* tlbxLblVerse = nullptr;
  TEdit* txtRef = nullptr;
  TCbxItem* cmdGo2Verse = nullptr;
  TPopupForm* Popup = nullptr;
  TListBox* lstVerseRef = nullptr;

  // F4: the focus into the box, its whole text selected, so that what the
  // reader types replaces the last reference.
  void Focus();
  // The placeholder text (after a language change too).
  void SetPlaceholder(const std::string& text);
  const std::vector<int>& Suggestions() const { return FSuggestions; }
  // txtRef's Tag: the verse picked with the arrows or the mouse; 0 for none.
  int ChosenVerse() const;

  void txtRefEnter(TObject* sender);
  void txtRefExit(TObject* sender);
  void txtRefKeyDown(TObject* sender, WORD& key, TShiftState shift);
  void txtRefKeyPress(TObject* sender, char& key);
  void txtRefKeyUp(TObject* sender, WORD& key, TShiftState shift);
  void txtRefMouseUp(TObject* sender, TMouseButton button, TShiftState shift, int x, int y);
  void lstVerseRefMouseDown(TObject* sender, TMouseButton button, TShiftState shift, int x, int y);
  void lstVerseRefMouseMove(TObject* sender, TShiftState shift, int x, int y);
  void tlbxVerseRefMove(TObject* sender);
  // The main window moved: the open drop-down follows the box.
  void WMMove();

private:
  void ShowUnderBox(int height);
  // The focus back into the box while the reader types: the caret stays.
  void KeepFocus();
  void SetChosen(int verse);

  TCustomForm* FForm;
  IVerseRefHost& FHost;
  std::vector<int> FSuggestions;
  std::string FPlaceholder;
};
