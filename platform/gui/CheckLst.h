// A list box with a check box before each item. The check state travels
// with its item through inserts, deletes, moves and sorting, and comes back
// with a re-created window; Objects stay the caller's own.
#pragma once

#include <memory>

#include "platform/gui/StdCtrls.h"

class TCheckListBox : public TCustomListBox {
  LEXARO_CLASS(TCheckListBox)

public:
  explicit TCheckListBox(TComponent* owner);

  // EListError for a bad index.
  bool Checked(int index) const { return State(index) == cbChecked; }
  void SetChecked(int index, bool v) { SetState(index, v ? cbChecked : cbUnchecked); }
  TCheckBoxState State(int index) const;
  void SetState(int index, TCheckBoxState v);
  // A disabled item's check is drawn grey and does not toggle.
  bool ItemEnabled(int index) const;
  void SetItemEnabled(int index, bool v);
  // A user's toggles pass through the grey state too.
  bool AllowGrayed() const { return FAllowGrayed; }
  void SetAllowGrayed(bool v) { FAllowGrayed = v; }
  // The width of the check box's column.
  int CheckWidth() const;

  // A user toggled a check (mouse or space).
  TNotifyEvent OnClickCheck;

protected:
  void DrawItem(int index, const TRect& rect, TOwnerDrawState state) override;
  int BaseItemHeight() const override;
  void HandleMessage(TMessage& msg) override;
  // The user's toggle of one item: the next state in the cycle.
  virtual void ToggleClickCheck(int index);
  virtual void ClickCheck();

private:
  class TCheckItems;
  TCheckItems* FCheckItems = nullptr; // owned as the list's items
  bool FAllowGrayed = false;
};
