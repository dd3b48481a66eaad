/*
 * Builds a one-row report list, owned by the form.
 */
#include "platform/gui/Forms.h"
#include "platform/gui/ListView.h"
#include "tests/ui/SystemKeysKinds.h"

TWinControl* NewListViewForKeys(TForm* form) {
  auto* list = new TListView(form);
  list->SetParent(form);
  list->SetViewStyle(vsReport);
  // Report view shows an item's caption under the first column.
  list->Columns()->Add()->SetCaption("Name");
  list->Items()->Add()->SetCaption("one");
  return list;
}
