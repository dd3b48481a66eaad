// The main window's key routes: the table of its key handler (which sees
// every key first), the application's Alt short-cuts for the Bible views,
// and the action short-cuts. The tables decide; the window (or a test's
// fake) carries the commands out through IMainKeySink.
#pragma once

#include <cstdint>

#include "platform/gui/Controls.h"

// Where the keyboard focus is when a key arrives at the main window.
struct TKeyContext {
  bool NotesFocused = false;       // the notes pane (its viewer) has the focus
  bool NotesHasSelection = false;  // ... with a non-empty selection
  bool SearchListFocused = false;  // the quick-search result list
  bool ViewTextFocused = false;    // the text of a Bible view
  bool EditFocused = false;        // an edit box (quick search, reference box...)
  bool ViewInListMode = false;     // the active view shows its verse list
  int NotesTab = 0;                // the notes pane's tab (0: verse notes)
};

class IMainKeySink {
public:
  virtual ~IMainKeySink() = default;
  virtual void ShowQuickSearch() = 0;
  virtual void ActivateNextView() = 0;
  virtual void FocusVerseRefBox() = 0;
  virtual void CopyNotesSelection() = 0;
  virtual void CopyViewSelection() = 0;
  virtual void SelectAllNotes() = 0;
  virtual void SelectAllView() = 0;
  // True when the bookmark's action is enabled (it then ran).
  virtual bool GoToBookmark(int digit) = 0;
  virtual void AddBookmark(int digit) = 0;
  // 0 Bible tree, 1 quick search, 2 main Bible view, 3 notes: the pane's
  // command of the View menu runs.
  virtual void ToggleViewPane(int pane) = 0;
  virtual void EditNotes(bool verseNotes) = 0;
  virtual void ShowNotesIndex(bool verseNotes) = 0;
  virtual void ScrollNotesPage() = 0;
  // The active view's own key handler; key becomes 0 when it used the key.
  virtual void PassKeyToView(WORD& key, TShiftState shift) = 0;
};

// The main window's key handler table: runs the first row that matches;
// key becomes 0 when the key was used. Keys typed into an edit box keep
// their editing meaning: there only the function keys, Ctrl+F11 and the
// bookmark keys act.
void MainFormKeyDown(WORD& key, TShiftState shift, const TKeyContext& context, IMainKeySink& sink);

// The application's short-cut handler: true (the key is used and goes to
// the active view with Alt) for Alt+0..9, Alt+L and Alt+P, only while the
// main window is the active window, so that other windows keep their own
// Alt keys.
bool IsViewAltShortCut(WORD key, TShiftState shift, bool mainWindowActive);

// The modifiers held now, as the key messages carry them.
TShiftState ShiftOnlyModifiers(TShiftState shift);
