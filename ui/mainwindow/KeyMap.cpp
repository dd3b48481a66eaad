#include "ui/mainwindow/KeyMap.h"

#include "platform/gui/Win.h"

TShiftState ShiftOnlyModifiers(TShiftState shift) { return shift & (ssShift | ssAlt | ssCtrl); }

void MainFormKeyDown(WORD& key, TShiftState shift, const TKeyContext& context, IMainKeySink& sink) {
  const TShiftState mods = ShiftOnlyModifiers(shift);
  const bool ctrl = mods == ssCtrl;
  const bool ctrlShift = mods == (ssCtrl | ssShift);
  const auto used = [&] { key = 0; };

  if (key == VK_F3) return sink.ShowQuickSearch(), used();
  if (key == VK_F11 && ctrl) return sink.ActivateNextView(), used();
  // Alt+F4 stays the system's: it closes the window, as in every program.
  if (key == VK_F4 && mods == ssAlt) return;
  if (key == VK_F4) return sink.FocusVerseRefBox(), used();
  if (ctrl && key >= '0' && key <= '9') {
    if (sink.GoToBookmark(key - '0')) used();
    return;
  }
  if (ctrlShift && key >= '0' && key <= '9') return sink.AddBookmark(key - '0'), used();
  if (key == VK_F9) return sink.ToggleViewPane(0), used();
  if (key == VK_F10) return sink.ToggleViewPane(1), used();
  if (key == VK_F11 && !(mods & ssCtrl)) return sink.ToggleViewPane(2), used();
  // Ctrl+F12 is the short-cut of the captions' command: left to it.
  if (key == VK_F12 && !(mods & ssCtrl)) return sink.ToggleViewPane(3), used();
  // An edit box keeps its editing keys: copying, selecting, moving the
  // caret by word, and every key it types.
  if (context.EditFocused) return;

  if (ctrl && (key == 'C' || key == VK_INSERT)) {
    if (context.NotesFocused && context.NotesHasSelection) sink.CopyNotesSelection();
    else sink.CopyViewSelection();
    return used();
  }
  if (ctrl && key == 'A') {
    // The search list selects its rows itself.
    if (context.SearchListFocused) return;
    if (context.NotesFocused) sink.SelectAllNotes();
    else sink.SelectAllView();
    return used();
  }
  if (context.NotesFocused) {
    if (key == VK_F2) return sink.EditNotes(context.NotesTab == 0), used();
    if (ctrl && key == 'W') return sink.ShowNotesIndex(context.NotesTab == 0), used();
    if (key == VK_SPACE) return sink.ScrollNotesPage(), used();
  }
  if (key == VK_SPACE) return;
  // The view's own keys: only while it is not showing its verse list, and
  // not when its text has the focus (the view then got the key itself).
  if (!context.ViewInListMode && !context.ViewTextFocused) sink.PassKeyToView(key, shift);
}

bool IsViewAltShortCut(WORD key, TShiftState shift, bool mainWindowActive) {
  if (!mainWindowActive || ShiftOnlyModifiers(shift) != ssAlt) return false;
  return (key >= '0' && key <= '9') || key == 'L' || key == 'P';
}
