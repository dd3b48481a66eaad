// The behaviour switches of a tree in five sets; each setter applies its
// change to the owning tree at once.
#pragma once

#include "platform/gui/Component.h"
#include "vtree/VTTypes.h"

class TCustomVTreeOptions : public TPersistent {
  LEXARO_CLASS(TCustomVTreeOptions)

public:
  explicit TCustomVTreeOptions(TBaseVTree* owner);

  TBaseVTree* Owner() const { return FOwner; }
  // Each getter returns its complete set by value; to change one flag, combine it with this result
  // and hand the whole set to the setter.
  TVTPaintOptions PaintOptions() const { return FPaintOptions; }
  void SetPaintOptions(TVTPaintOptions value);
  TVTAnimationOptions AnimationOptions() const { return FAnimationOptions; }
  void SetAnimationOptions(TVTAnimationOptions value);
  TVTAutoOptions AutoOptions() const { return FAutoOptions; }
  void SetAutoOptions(TVTAutoOptions value);
  TVTSelectionOptions SelectionOptions() const { return FSelectionOptions; }
  void SetSelectionOptions(TVTSelectionOptions value);
  TVTMiscOptions MiscOptions() const { return FMiscOptions; }
  void SetMiscOptions(TVTMiscOptions value);

protected:
  // Another options object receives the five sets through its own setters.
  void AssignTo(TPersistent& dest) const override;

private:
  friend class TBaseVTree;
  bool OwnerActive() const;
  TBaseVTree* FOwner;
  // The initialisers fill the fields directly, so they run no setter and do not touch the tree.
  // toShowBackground is not among these flags, so PaintTree drops rpBackground until it is
  // switched on.
  TVTPaintOptions FPaintOptions = toShowButtons | toShowDropmark | toShowRoot | toShowTreeLines | toThemeAware |
                                  toUseBlendedImages;
  TVTAnimationOptions FAnimationOptions = 0;
  // toAutoSpanColumns is absent, so by default PaintTree keeps every text in its own column's
  // cell.
  TVTAutoOptions FAutoOptions = toAutoDropExpand | toAutoScrollOnExpand | toAutoTristateTracking |
                                toAutoDeleteMovedNodes;
  // With no toFullRowSelect and no toGridExtensions by default, the selection mark is fitted to
  // the content.
  TVTSelectionOptions FSelectionOptions = 0;
  TVTMiscOptions FMiscOptions = toAcceptOLEDrop | toFullRepaintOnResize | toInitOnSave | toToggleOnDblClick |
                                toWheelPanning;
};
