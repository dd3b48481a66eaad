// The tree's list of clipboard format descriptions, checked against the
// process's format registry as descriptions come in.
#include "vtree/BaseVTree.h"
#include "vtree/VTClipboard.h"

// Keeps the descriptions sorted and free of duplicates. AddIfSupported and InsertIfSupported let
// one in only when LookupFormat finds an entry for it whose class is the tree's own or an
// ancestor; the add answers -1 otherwise.
TClipboardFormats::TClipboardFormats(TBaseVTree* tree) : FTree(tree) {
  SetSorted(true);
  SetDuplicates(dupIgnore);
}

bool TClipboardFormats::Supported(const std::string& s) const {
  unsigned format = 0;
  const TClassInfo* treeClass = ClipboardFormatList().LookupFormat(s, format);
  return treeClass && FTree && FTree->ClassType().InheritsFrom(*treeClass);
}

int TClipboardFormats::AddIfSupported(const std::string& s) {
  return Supported(s) ? TStringList::Add(s) : -1;
}

void TClipboardFormats::InsertIfSupported(int index, const std::string& s) {
  if (Supported(s))
    TStringList::Insert(index, s);
}

void TBaseVTree::SetClipboardFormats(const TStrings& value) {
  // Passing the list to itself must end here: Clear would empty the source before it is read.
  if (&value == &FClipboardFormats)
    return;
  FClipboardFormats.BeginUpdate();
  FClipboardFormats.Clear();
  for (int i = 0; i < value.Count(); ++i)
    FClipboardFormats.Add(value.Strings(i));
  FClipboardFormats.EndUpdate();
}
