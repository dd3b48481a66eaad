// The extended wrapper over the layer's tree view, apart from XcBase.h: the
// tree's sort names (stText...) would meet the rich edit's selection names
// in every unit that includes the base.
#pragma once

#include "controls/XcBase.h"
#include "platform/gui/TreeView.h"

extern template class TXcExtended<TTreeView>;

class TXcExTreeView : public TXcExtended<TTreeView> {
public:
  LEXARO_CLASS_NAME(TXcExTreeView)
  using TXcExtended::TXcExtended;
};
