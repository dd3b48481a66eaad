#include "ui/notes/NotesEditor.h"

#include <algorithm>
#include <cwctype>

#include "core/modules/Volume.h"
#include "core/modules/VolumeManager.h"
#include "core/pages/HtmlPages.h"
#include "core/pages/Links.h"
#include "core/settings/Globals.h"
#include "core/settings/Types.h"
#include "core/settings/Versification.h"
#include "core/text/Utils.h"
#include "html/HtView.h"
#include "platform/gui/Application.h"
#include "platform/gui/Buttons.h"
#include "platform/gui/ExtCtrls.h"
#include "platform/gui/StdCtrls.h"
#include "platform/gui/Win.h"
#include "platform/rtl/MarkBases.h"
#include "platform/rtl/Unicode.h"
#include "themes/CbxEdits.h"
#include "ui/dialogs/SelectVerse.h"
#include "ui/bibleview/VerseTooltip.h"

LEXARO_CLASS_IMPL(TfrmEditNotes, TForm) {}

namespace {
std::wstring Lower(std::wstring s) {
  for (wchar_t& c : s) c = static_cast<wchar_t>(std::towlower(c));
  return s;
}

std::wstring Trim(const std::wstring& s) {
  size_t a = 0, b = s.size();
  while (a < b && s[a] <= L' ') ++a;
  while (b > a && s[b - 1] <= L' ') --b;
  return s.substr(a, b - a);
}

std::wstring Ref(int from, int to) { return Utf8ToWide(GlobalUtils::FormatVerseRef(from, bnLong, to)); }

std::wstring Target(int from, int to, TVolume* module, bool useDefault) {
  std::string id;
  if (!useDefault && module) id = module->Id();
  return Utf8ToWide(PageLinks::Verse(from, to, id));
}

std::wstring Anchor(const std::wstring& target, const std::wstring& text) {
  return L"<a href=" + target + L">" + text + L"</a>";
}

// The link around caret c (characters before the caret), as the positions
// of its "<" (i), the ">" of its opening tag (j), the "<" of its closing tag
// (p) and that tag's ">" (q). 0: no link; 1: a link; 2: a tag that is not a
// link's opening tag.
struct TLinkAt {
  size_t i = 0, j = 0, p = 0, q = 0;
};
int FindLink(const std::wstring& t, int c, TLinkAt& at) {
  if (c <= 0 || t.empty()) return 0;
  size_t k = std::min<size_t>(static_cast<size_t>(c), t.size()) - 1;
  while (k > 0 && t[k] != L'<') --k;
  if (t[k] != L'<') return 0;
  at.i = k;
  at.j = t.find(L'>', k + 1);
  if (at.j == std::wstring::npos) return 0;
  const std::wstring tag = Lower(Trim(t.substr(at.i + 1, at.j - at.i - 1)));
  if (tag.rfind(L"a ", 0) != 0) return 2;
  at.p = t.find(L'<', at.j + 1);
  if (at.p == std::wstring::npos) at.p = t.size();
  return 1;
}
// CR LF and a lone LF become the CR the control ends its lines with.
std::wstring OneCharLineBreaks(const std::wstring& text) {
  std::wstring out;
  out.reserve(text.size());
  for (size_t k = 0; k < text.size(); ++k) {
    if (text[k] == L'\r' && k + 1 < text.size() && text[k + 1] == L'\n') ++k;
    out += text[k] == L'\n' ? L'\r' : text[k];
  }
  return out;
}
} // namespace

bool EditOrInsertNoteLink(TNoteMemoState& memo, bool unto, const TNoteLinkServices& services) {
  if (!services.Choose) return false;
  const std::wstring& t = memo.Text;
  int c = memo.SelStart;
  TLinkAt at;
  int found = FindLink(t, c, at);
  // "Unto" also finds a link whose closing tag holds the caret, or which
  // ends a little before it: it looks again ten characters to the left.
  if (found == 2 && unto && c > 10) {
    TLinkAt left;
    if (FindLink(t, c - 10, left) == 1) {
      at = left;
      found = 1;
    }
  }
  if (found == 1) {
    memo.SelStart = static_cast<int>(at.j + 1);
    memo.SelLength = static_cast<int>(at.p - at.j - 1);
    const std::wstring oldText = t.substr(at.j + 1, at.p - at.j - 1);
    bool closed = false;
    if (at.p < t.size()) {
      at.q = t.find(L'>', at.p + 1);
      if (at.q != std::wstring::npos) {
        std::wstring name;
        for (wchar_t ch : t.substr(at.p + 1, at.q - at.p - 1))
          if (ch > L' ') name += ch;
        closed = Lower(name) == L"/a";
      }
    }
    if (closed) {
      const std::wstring tag = t.substr(at.i + 1, at.j - at.i - 1);
      const size_t eq = tag.find(L'=');
      const std::string target = eq == std::wstring::npos ? std::string() : WideToUtf8(Trim(tag.substr(eq + 1)));
      int16_t from = -1, to = -1;
      TVolume* module = nullptr;
      PageLinks::ParseVerseLink(target, services.Modules, from, to, module);
      if (!module) module = services.DefaultModule;
      const int preselect = unto && to > 0 ? to : from;
      int newFrom = from, newTo = from >= to ? 0 : to;
      const std::wstring oldRef = Ref(from, newTo);
      TNoteLinkChoice choice;
      if (!services.Choose(module, module == services.DefaultModule, preselect, choice)) return false;
      if (unto)
        newTo = std::max(choice.Verse, newFrom);
      else
        newFrom = choice.Verse;
      const std::wstring open = L"<a href=" + Target(newFrom, newTo, choice.Module, choice.Default) + L">";
      std::wstring text = oldText;
      const bool ownText = oldText.empty() || Lower(oldText) != Lower(oldRef);
      if (!ownText) text = Ref(newFrom, newTo);
      memo.Text = t.substr(0, at.i) + open + text + L"</a>" + t.substr(at.q + 1);
      if (ownText) {
        memo.SelStart = static_cast<int>(at.i + open.size());
        memo.SelLength = static_cast<int>(text.size());
      } else {
        memo.SelStart = static_cast<int>(at.i + open.size() + text.size() + 4);
        memo.SelLength = 0;
      }
      return true;
    }
    // Not a link after all: the selected text becomes the new link's text.
  }
  TNoteLinkChoice choice;
  if (!services.Choose(nullptr, true, 0, choice)) return false;
  const std::wstring selected = t.substr(static_cast<size_t>(memo.SelStart), static_cast<size_t>(memo.SelLength));
  const std::wstring text = selected.empty() ? Ref(choice.Verse, 0) : selected;
  const std::wstring link = Anchor(Target(choice.Verse, 0, choice.Module, choice.Default), text);
  memo.Text = t.substr(0, static_cast<size_t>(memo.SelStart)) + link +
              t.substr(static_cast<size_t>(memo.SelStart + memo.SelLength));
  memo.SelStart += static_cast<int>(link.size());
  memo.SelLength = 0;
  return true;
}

bool EditedNoteIsHtml(uint8_t format, const std::string& text) {
  // Saved, the reader's own choice (1 text, 2 HTML) stays; any other format
  // is told anew by the text.
  return HtmlPages::NoteIsHtml(format == 1 || format == 2 ? format : 0, text);
}

std::string NotePreviewHtml(const std::string& text, uint8_t format) {
  return Utils::LinkNoteReferences(HtmlPages::NoteAsHtml(text, EditedNoteIsHtml(format, text)));
}

namespace {
TSpeedButton* ToolButton(TfrmEditNotes* form, TPanel* bar, const char* name, const char* caption, int& left,
                         int width) {
  auto* b = new TSpeedButton(form);
  b->SetName(name);
  b->SetParent(bar);
  b->SetFlat(true);
  b->SetCaption(caption);
  b->SetBounds(left, 1, width, 22);
  left += width + 2;
  return b;
}
} // namespace

TfrmEditNotes::TfrmEditNotes(TComponent* owner) : TForm(owner) {
  SetName("frmEditNotes");
  SetBorderStyle(bsSizeToolWin);
  SetFormStyle(fsStayOnTop);
  SetPosition(poMainFormCenter);
  SetKeyPreview(true);
  SetBounds(0, 0, 753, 354);
  tlb = new TPanel(this);
  tlb->SetName("tlb");
  tlb->SetParent(this);
  tlb->SetAlign(alTop);
  tlb->SetHeight(24);
  tlb->SetBevelOuter(bvNone);
  tlb->SetCaption("");
  int x = 2;
  cmdClose = ToolButton(this, tlb, "cmdClose", "Close (Esc)", x, 80);
  cmdSave = ToolButton(this, tlb, "cmdSave", "Save (F2)", x, 76);
  lblInsertVerse = new TLabel(this);
  lblInsertVerse->SetName("lblInsertVerse");
  lblInsertVerse->SetParent(tlb);
  lblInsertVerse->SetCaption(" Insert verse link: ");
  lblInsertVerse->SetBounds(x, 5, 110, 16);
  x += 112;
  cmdInsertEditLinkFrom = ToolButton(this, tlb, "cmdInsertEditLinkFrom", "From (F3)", x, 76);
  cmdEditLinkTo = ToolButton(this, tlb, "cmdEditLinkTo", "Unto (F4)", x, 76);
  cmdSync = ToolButton(this, tlb, "cmdSync", "Preview (F5)", x, 90);
  cmdSync->SetGroupIndex(1);
  cmdSync->SetAllowAllUp(true);
  cmdClose->OnClick = [this](TObject* s) { cmdCloseClick(s); };
  cmdSave->OnClick = [this](TObject* s) { cmdSaveClick(s); };
  cmdInsertEditLinkFrom->OnClick = [this](TObject* s) { cmdInsertEditLinkFromClick(s); };
  cmdEditLinkTo->OnClick = [this](TObject* s) { cmdInsertEditLinkFromClick(s); };
  cmdSync->OnClick = [this](TObject* s) { actSyncExecute(s); };

  html = new THtmlView(this);
  html->SetName("html");
  html->SetParent(this);
  html->SetAlign(alRight);
  html->SetWidth(300);
  html->SetDefFontName("Tahoma");
  html->SetDefFontSize(8);
  html->SetDefBackground(clWindow);
  html->SetDefFontColor(clWindowText);
  spl = new TSplitter(this);
  spl->SetName("spl");
  spl->SetParent(this);
  spl->SetAlign(alRight);
  // The memo keeps to a panel of its own: the control sizes its window to
  // its parent's whole client area.
  auto* memoPanel = new TPanel(this);
  memoPanel->SetName("pnlComments");
  memoPanel->SetParent(this);
  memoPanel->SetAlign(alClient);
  memoPanel->SetBevelOuter(bvNone);
  memoPanel->SetCaption("");
  memComments = new TCbxXcRichEdit(this);
  memComments->SetName("memComments");
  memComments->SetParent(memoPanel);
  memComments->SetAlign(alClient);
  memComments->SetPlainText(true);
  memComments->OnChange = [this](TObject* s) { memCommentsChange(s); };
  memComments->OnKeyDown = [this](TObject* s, WORD& key, TShiftState shift) { memCommentsKeyDown(s, key, shift); };
  // The program's verse selection dialog, made on first use; it knows the
  // main window's default module.
  html->OnHotSpotCovered = [this](TObject*, const std::string& link) {
    htmlHotSpotCovered(link, GetKeyState(VK_MENU) < 0 || GetKeyState(VK_CONTROL) < 0);
  };
  LinkServices = [] {
    TNoteLinkServices services;
    if (VolumeManager) services.Modules = VolumeManager->Volumes();
    services.Choose = [](TVolume* module, bool defaultChecked, int preselect, TNoteLinkChoice& choice) {
      TFrmSelectVerse* dialog = FrmSelectVerse();
      dialog->Reset();
      if (module) {
        dialog->SelectModule(module);
        dialog->SetDefaultChecked(defaultChecked);
      }
      if (preselect > 0) dialog->setSelIndex(preselect);
      if (dialog->ShowModal() != mrOk || dialog->SelectedVerse() < 1) return false;
      choice.Verse = dialog->SelectedVerse();
      choice.Module = dialog->SelectedModule();
      choice.Default = dialog->DefaultChecked();
      return true;
    };
    TFrmSelectVerse* dialog = FrmSelectVerse();
    if (dialog->DefaultModule) services.DefaultModule = dialog->DefaultModule();
    return services;
  };
  OnKeyDown = [this](TObject* s, WORD& key, TShiftState shift) { FormKeyDown(s, key, shift); };
  OnCloseQuery = [this](TObject* s, bool& canClose) { FormCloseQuery(s, canClose); };
  OnShow = [this](TObject*) {
    memComments->Font()->SetName(NoteFace("Arial"));
    memComments->Font()->SetSize(9);
    RenderPreview();
  };
  OnHide = [this](TObject*) {
    if (FHandedOver) {
      FHandedOver = false;
      return;
    }
    if (OnEditorClosed) OnEditorClosed(FOpenCode, FOpenData);
  };
}

void TfrmEditNotes::OpenNoteEditor(int code, int data) {
  FSavedCaret = 0;
  FOpenCode = code;
  FOpenData = data;
  SetModalResult(mrCancel);
  memComments->SetModified(false);
  // The reader types at once, after what the note holds: the window, shown
  // for the first time, would otherwise keep its focus on itself.
  memComments->SetSelStart(static_cast<int>(memComments->GetUnicodeText().size()));
  memComments->SetSelLength(0); // and shows it there
  SetActiveControl(memComments);
  Show();
}

std::string TfrmEditNotes::NoteText() const {
  // The control ends its lines with CR alone; the store and every reader of
  // notes take CR LF, as the text was given.
  const std::wstring text = memComments->GetUnicodeText();
  std::wstring out;
  out.reserve(text.size() + text.size() / 16);
  for (size_t k = 0; k < text.size(); ++k) {
    out += text[k];
    if (text[k] == L'\r' && (k + 1 == text.size() || text[k + 1] != L'\n')) out += L'\n';
  }
  return WideToUtf8(out);
}

void TfrmEditNotes::SetNoteText(const std::string& text) {
  FSetting = true;
  memComments->SetUnicodeText(Utf8ToWide(text));
  FSetting = false;
  memComments->SetModified(false);
  if (FSync) RenderPreview();
}

bool TfrmEditNotes::NoteModified() const { return memComments->Modified(); }

bool TfrmEditNotes::NoteIsHtml() const { return EditedNoteIsHtml(FFormat, NoteText()); }

void TfrmEditNotes::InsertText(const std::string& text, bool html) {
  const bool noteHtml = NoteIsHtml();
  const std::string piece = noteHtml == html ? text : noteHtml ? HtmlPages::NoteAsHtml(text, false)
                                                               : HtmlPages::NoteAsText(text, true);
  // A selection begun between a Hebrew letter and its points brings the
  // points alone: the control refuses such text whole, with a beep.
  memComments->SetSelTextW(Utf8ToWide(piece));
  // Whatever the control makes of a replacement done in code, the text is
  // now not what the store holds.
  memComments->SetModified(true);
}

void TfrmEditNotes::OpenEditor(const std::string& text, uint8_t format, const std::wstring& caption, int code,
                               int data, bool modified) {
  FFormat = format;
  SetNoteText(text);
  SetTextW(caption);
  OpenNoteEditor(code, data);
  // A text handed back after a failed save is still the user's unsaved text.
  if (modified) memComments->SetModified(true);
}

void TfrmEditNotes::RenderPreview() { html->LoadFromString(Utf8NotePage(NotePreviewHtml(NoteText(), FFormat))); }

void TfrmEditNotes::actSyncExecute(TObject* sender) {
  if (sender != cmdSync) cmdSync->SetDown(!cmdSync->Down());
  FSync = cmdSync->Down();
  RenderPreview();
}

void TfrmEditNotes::memCommentsChange(TObject*) {
  if (!FSync || FSetting) return;
  const int position = html->VScrollPosition();
  RenderPreview();
  html->SetVScrollPosition(position);
}

void TfrmEditNotes::cmdSaveClick(TObject*) {
  SetModalResult(mrOk);
  Hide();
}

void TfrmEditNotes::cmdCloseClick(TObject*) { Close(); }

bool TfrmEditNotes::CloseEditor() {
  if (!Visible()) return true;
  // Asked from another window (the main window closing), the question
  // would belong to that window and lie under this one, which stays on top:
  // made active, the editor shows it above itself, beside the text it is about.
  if (NoteModified() && ModalResult() != mrOk && HandleAllocated()) ::SetActiveWindow(Handle());
  Close();
  // A save the store refused opens the window again with the text.
  return !Visible();
}

void TfrmEditNotes::HandleMessage(TMessage& msg) {
  // The end of the session closes the window as its close button does, so
  // that the text is asked about once, whichever window hears of it first.
  if (msg.Msg == WM_QUERYENDSESSION) {
    msg.Result = CloseEditor() ? 1 : 0;
    return;
  }
  if (msg.Msg == WM_ENDSESSION) {
    if (msg.WParam) CloseEditor();
    msg.Result = 0;
    return;
  }
  // Hiding hands the activation back to the main window; the frame of a
  // window on its way out need not be drawn inactive first (-1: no redraw),
  // a cost every save would pay. A box asked on the way out (a save that
  // failed keeps the window) takes the activation from a window that stays:
  // its frame is drawn inactive under the box.
  if (msg.Msg == WM_NCACTIVATE && !msg.WParam && !Visible() && !TModalDisabledForms::Running()) msg.LParam = -1;
  if (msg.Msg == CM_VISIBLECHANGED && !Visible() && HandleAllocated() && IsWindowVisible(Handle())) {
    // The text is handed over (and stored) while the window is still on
    // screen: whoever sees it gone may end the program at once, and the
    // note must be in the store by then.
    FHandedOver = true;
    TControlWatch alive(this);
    if (OnEditorClosed) OnEditorClosed(FOpenCode, FOpenData);
    if (!alive.Alive()) return;
    if (Visible()) {
      // Opened again with the text a failed save handed back: it stays.
      FHandedOver = false;
      return;
    }
  }
  TForm::HandleMessage(msg);
}

void TfrmEditNotes::FormCloseQuery(TObject*, bool& canClose) {
  if (ModalResult() == mrOk) return;
  if (!memComments->Modified()) {
    SetModalResult(mrCancel);
    return;
  }
  switch (Application->MessageBox(LangMessage("rc_edit_notes_changed"), LangMessage("rc_app_message_title"), MB_YESNOCANCEL | MB_ICONQUESTION)) {
  case IDYES:
    SetModalResult(mrOk);
    break;
  case IDNO:
    SetModalResult(mrCancel);
    break;
  default:
    canClose = false;
  }
}

void TfrmEditNotes::memCommentsKeyDown(TObject*, WORD& key, TShiftState) {
  if (key == VK_ESCAPE) {
    key = 0;
    Close();
  }
}

void TfrmEditNotes::FormKeyDown(TObject*, WORD& key, TShiftState shift) {
  if (key == VK_F3 || key == VK_F4) {
    TObject* sender = key == VK_F3 ? static_cast<TObject*>(cmdInsertEditLinkFrom) : cmdEditLinkTo;
    key = 0;
    cmdInsertEditLinkFromClick(sender);
  } else if (key == VK_F2 || (key == 'S' && (shift & (ssCtrl | ssAlt | ssShift)) == ssCtrl)) {
    key = 0;
    cmdSaveClick(cmdSave);
  } else if (key == VK_F5) {
    key = 0;
    actSyncExecute(this);
  }
}

void TfrmEditNotes::cmdInsertEditLinkFromClick(TObject* sender) {
  if (!LinkServices) return;
  TNoteMemoState memo;
  // The caret and the selection count the text the window holds: a line
  // break as one character, and without the marks a stored note may hold
  // back from it (a point with no letter before it). The link is placed in
  // that text.
  const std::wstring shown = OneCharLineBreaks(memComments->ShownText());
  memo.Text = shown;
  memo.SelStart = memComments->SelStart();
  memo.SelLength = memComments->SelLength();
  if (FSavedCaret == 0) FSavedCaret = memo.SelStart;
  const TNoteLinkServices services = LinkServices();
  if (EditOrInsertNoteLink(memo, sender == cmdEditLinkTo, services)) {
    // Only the stretch that changed is replaced, through the selection, so
    // that the change can be undone and counts as the user's, and the held
    // marks stay where they were (the whole text put back would bring them
    // in, and the edit refuses a mark with no letter before it).
    const TTextChange change = ChangeBetween(shown, memo.Text);
    memComments->SetSelStart(static_cast<int>(change.Start));
    memComments->SetSelLength(static_cast<int>(change.End - change.Start));
    memComments->SetSelTextW(change.Inserted);
    memComments->SetModified(true);
  }
  memComments->SetSelStart(memo.SelStart);
  memComments->SetSelLength(memo.SelLength);
  FSavedCaret = 0;
}

void TfrmEditNotes::htmlHotSpotCovered(const std::string& link, bool altOrCtrl) {
  TToolTipForm* tip = ToolTipForm();
  if (!tip) return;
  if (link.empty()) {
    tip->ShowTip("", html, 0);
    return;
  }
  TVolume* const defaultModule = DefaultModule ? DefaultModule() : nullptr;
  if (link.starts_with(PageLinks::VersePrefix)) {
    int16_t from = -1, to = -1;
    TVolume* module = nullptr;
    PageLinks::ParseVerseLink(link, VolumeManager ? VolumeManager->Volumes() : std::vector<TVolume*>{}, from, to,
                              module);
    if (!module) module = defaultModule;
    if (from > 0 && module)
      tip->ShowTip(HtmlPages::BuildVerseRangeHtml(from, to, *module, true, ConfigReadBool("bible.formatting", "", true)),
                   html, 1);
    else
      tip->ShowTip(LangMessage("rc_hmsg_invalid_verse_link"), html, 1);
    return;
  }
  int from = 0, to = 0;
  // A link that reads as no reference leaves the tip as it is.
  if (!Utils::ParseVerseRange(link, from, to)) return;
  TVolume* module = altOrCtrl && CurrentModule ? CurrentModule() : defaultModule;
  if (from > 0 && module) tip->ShowTip(HtmlPages::BuildVerseRangeHtml(from, to, *module, true, false), html, module->Charset);
  else tip->ShowTip(LangMessage("rc_hmsg_invalid_verse_link"), html, 1);
}
