// The notes panel's dock changes: at the left or right edge the panel is
// tall and narrow, so the categories roll-out moves above the viewer; at
// the top or bottom, or floating, it stands left of it. Each placement
// keeps the size the roll-out last had there.
#include <algorithm>

#include "commandbars/CbDock.h"
#include "platform/gui/ExtCtrls.h"
#include "themes/CbxDockPanel.h"
#include "ui/notes/CategoriesPane.h"
#include "ui/mainwindow/Layouts.h"
#include "ui/mainwindow/MainForm.h"
#include "ui/navigation/BibleTree.h"
#include "ui/navigation/BibleTreePane.h"
#include "ui/notes/NotesPane.h"

namespace {

bool DockedAtSide(const TCbxDockablePanel* panel) {
  const TCbDock* dock = panel->IsFloating() ? nullptr : panel->CurrentDock();
  return dock && (dock->Position() == dpLeft || dock->Position() == dpRight);
}

// The room the roll-out is sized against. In a top or bottom dock the
// panel's width is known only once the dock lays out its row, after the
// change is told: the dock's width is that room.
TPoint NotesPanelRoom(const TCbxDockablePanel* panel) {
  const TCbDock* dock = panel->IsFloating() ? nullptr : panel->CurrentDock();
  if (dock && (dock->Position() == dpTop || dock->Position() == dpBottom))
    return TPoint(std::max(panel->Width(), dock->Width()), panel->Height());
  return TPoint(panel->Width(), panel->Height());
}

} // namespace

void TMainReaderForm::dckpnlNotesDockChanging(TObject*, bool, TCbDock*) {
  if (NotesPane && CategoriesPane) CategoriesPane->RememberSize(DockedAtSide(NotesPane->dckpnlNotes));
}

void TMainReaderForm::dckpnlNotesDockChanged(TObject* sender) {
  if (NotesPane && CategoriesPane) {
    TCbxDockablePanel* panel = NotesPane->dckpnlNotes;
    CategoriesPane->PlaceForNotesPanel(DockedAtSide(panel));
    const TPoint room = NotesPanelRoom(panel);
    CategoriesPane->FitToNotesPanel(room.X, room.Y);
  }
  GeneralDockChanged(sender);
}

void TMainReaderForm::InstallNotesDockHandling() {
  TCbxDockablePanel* panel = NotesPane->dckpnlNotes;
  panel->OnDockChanging = [this](TObject* sender, bool floating, TCbDock* to) { dckpnlNotesDockChanging(sender, floating, to); };
  panel->OnDockChanged = [this](TObject* sender) { dckpnlNotesDockChanged(sender); };
  // The panel takes its size in its new dock only as the docks lay out,
  // after the change is told: the roll-out follows that room until the user
  // sizes it or the panel moves again.
  const auto resized = [this](TObject*) {
    if (!CategoriesPane || !CategoriesPane->FitPending()) return;
    const TPoint room = NotesPanelRoom(NotesPane->dckpnlNotes);
    CategoriesPane->FitToNotesPanel(room.X, room.Y);
  };
  NotesPane->pnlNotes->OnResize = resized;
  panel->OnResize = resized;
}

void TMainReaderForm::UninstallNotesDockHandling() {
  if (!NotesPane) return;
  TCbxDockablePanel* panel = NotesPane->dckpnlNotes;
  panel->OnDockChanging = nullptr;
  panel->OnDockChanged = nullptr;
  panel->OnResize = nullptr;
  NotesPane->pnlNotes->OnResize = nullptr;
  if (CategoriesPane) CategoriesPane->splCat->OnMoved = nullptr;
}

bool TMainReaderForm::LayoutApplying() { return Layouts && Layouts->Applying(); }

void TMainReaderForm::NoteMarksChanged() {
  if (BibleTree && BibleTree->bTree) BibleTree->bTree->Invalidate();
}
