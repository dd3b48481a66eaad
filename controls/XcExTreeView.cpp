/*
 * Holds the single instantiation that the header's extern declaration promises to other units.
 */
#include "controls/XcExTreeView.h"

template class TXcExtended<TTreeView>;
