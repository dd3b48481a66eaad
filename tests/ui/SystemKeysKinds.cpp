/*
 * Builds an empty rich edit that the form owns; the caller sets its bounds.
 */
#include "tests/ui/SystemKeysKinds.h"

#include "controls/XcRichEdit.h"
#include "platform/gui/Forms.h"

TWinControl* NewRichEditForKeys(TForm* form) {
  auto* edit = new TXcRichEdit(form);
  edit->SetParent(form);
  return edit;
}
