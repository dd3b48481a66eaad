// The standard dialogs through comdlg32 (wide calls), and the input query.
#include "platform/gui/Dialogs.h"

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <vector>

#include "platform/gui/Application.h"
#include "platform/gui/Forms.h"
#include "platform/gui/Printers.h"
#include "platform/gui/StdCtrls.h"
#include "platform/gui/SystemApi.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Unicode.h"

namespace {

// The dialogs that are running on this thread, innermost last: the hook
// procedure finds its component here when the window is being made.
thread_local std::vector<TCommonDialog*> Running;

// The window a hook procedure was given: the file dialogs hook a child.
HWND DialogWindowOf(HWND hooked) {
  // A file dialog's hook gets a child window that sits inside the real dialog, while the colour
  // and print hooks get the dialog itself. The child style tells them apart, so Handle() ends up
  // with the top-level dialog in either case.
  if (GetWindowLongPtrW(hooked, GWL_STYLE) & WS_CHILD) return GetParent(hooked);
  return hooked;
}

// A component's form: the owner chain up to a control, then its form.
TCustomForm* FormOfOwner(const TComponent* component) {
  // A control that has no parent form does not stop the search: the loop goes on to its owner. A
  // null component gives null at once.
  for (const TComponent* c = component; c; c = c->Owner()) {
    if (auto* form = dynamic_cast<const TCustomForm*>(c)) return const_cast<TCustomForm*>(form);
    if (auto* control = dynamic_cast<const TControl*>(c))
      if (TCustomForm* form = GetParentForm(control)) return form;
  }
  return nullptr;
}

} // namespace

// ---- TCommonDialog ----------------------------------------------------------

LEXARO_CLASS_IMPL(TCommonDialog, TComponent) {
  props.Integer("HelpContext", &TCommonDialog::HelpContext, &TCommonDialog::SetHelpContext);
}

TCommonDialog::TCommonDialog(TComponent* owner) : TComponent(owner) {}

// The entry is set to null, not erased, so the stack keeps its depth. RunSystemDialog then still
// pops its own slot and sees from the null that its component is gone.
TCommonDialog::~TCommonDialog() {
  // A dialog freed while shown (by its own OnShow) is forgotten by the hook.
  std::replace(Running.begin(), Running.end(), static_cast<TCommonDialog*>(this), static_cast<TCommonDialog*>(nullptr));
}

HWND TCommonDialog::OwnerWindow() const {
  if (TCustomForm* form = FormOfOwner(Owner())) return form->Handle();
  if (TCustomForm* active = Screen->ActiveCustomForm()) return active->Handle();
  return Application->Handle();
}

void TCommonDialog::DoShow() {
  if (OnShow) OnShow(this);
}

void TCommonDialog::DoClose() {
  if (OnClose) OnClose(this);
}

// FHandle is set before DoShow so that an OnShow handler can already use Handle().
void TCommonDialog::Shown(HWND wnd) {
  FHandle = wnd;
  DoShow();
}

UINT_PTR CALLBACK TCommonDialog::DialogHook(HWND wnd, UINT msg, WPARAM, LPARAM) {
  // No exception may leave the system's dialog procedure.
  try {
    // With nested dialogs the last entry is the one whose window is being made. It may be null if
    // that component was destroyed meanwhile, hence the second test.
    if (msg == WM_INITDIALOG && !Running.empty() && Running.back()) Running.back()->Shown(DialogWindowOf(wnd));
  } catch (...) {
    Application->HandleCurrentException();
  }
  return 0; // the system's own handling goes on
}

// Pairs one push on Running with one pop, on the normal path and on an exception alike. The hook
// calls Shown while run is still executing, so run must be the blocking system call, and the owner
// is worked out before the push.
template <class F> bool TCommonDialog::RunSystemDialog(F run) {
  HWND owner = OwnerWindow();
  Running.push_back(this);
  bool ok = false;
  try {
    // The system dialog disables only its owner; the program's other windows
    // (the dialog the owner was opened from among them) are held too.
    TModalDisabledForms disabled(nullptr, owner);
    // The guard on the other windows lives only in this try block, so it has ended by the time
    // DoClose runs the OnClose handler.
    ok = run(owner);
  } catch (...) {
    Running.pop_back();
    FHandle = nullptr;
    throw;
  }
  // Only the pointer is compared here, nothing is read through it: the component may have been
  // destroyed while its dialog was up. In that case the result is false, whatever the user chose,
  // and no member may be touched after this line. Callers rely on that and use their members only
  // after a true result.
  bool alive = Running.back() == this;
  Running.pop_back();
  if (!alive) return false;
  // Cleared before DoClose, so an OnClose handler finds Handle() null.
  FHandle = nullptr;
  DoClose();
  return ok;
}

// ---- TColorDialog -----------------------------------------------------------

LEXARO_CLASS_IMPL(TColorDialog, TCommonDialog) {
  props.Integer("Color", &TColorDialog::Color, &TColorDialog::SetColor);
}

TColorDialog::TColorDialog(TComponent* owner)
    : TCommonDialog(owner), FCustomColors(std::make_unique<TStringList>()) {}

TColorDialog::~TColorDialog() = default;

// Turns the text lines into the 16-entry array the system needs, runs the dialog, and writes
// colour and lines back only on OK. After Cancel both stay as they were, even if the user edited
// custom colours.
bool TColorDialog::Execute() {
  COLORREF custom[16];
  for (int i = 0; i < 16; ++i) {
    std::string text = FCustomColors->Values(std::string("Color") + static_cast<char>('A' + i));
    char* end = nullptr;
    unsigned long value = text.empty() ? 0xFFFFFFul : std::strtoul(text.c_str(), &end, 16);
    // The empty test must come first, because end is still null then. "12G" fails on *end, which
    // points at the G, and "1000000" fails on the range; both become white.
    if (text.empty() || *end || value > 0xFFFFFFul) value = 0xFFFFFFul;
    custom[i] = static_cast<COLORREF>(value);
  }
  CHOOSECOLORW cc{};
  cc.lStructSize = sizeof(cc);
  // The system takes plain RGB values, so a system colour is resolved first. CC_RGBINIT below
  // makes the dialog start from this value.
  cc.rgbResult = static_cast<COLORREF>(ColorToRGB(FColor));
  cc.lpCustColors = custom;
  cc.Flags = CC_RGBINIT | CC_ENABLEHOOK;
  if (FOptions & cdFullOpen) cc.Flags |= CC_FULLOPEN;
  if (FOptions & cdPreventFullOpen) cc.Flags |= CC_PREVENTFULLOPEN;
  if (FOptions & cdShowHelp) cc.Flags |= CC_SHOWHELP;
  if (FOptions & cdSolidColor) cc.Flags |= CC_SOLIDCOLOR;
  if (FOptions & cdAnyColor) cc.Flags |= CC_ANYCOLOR;
  cc.lpfnHook = DialogHook;
  bool ok = RunSystemDialog([&](HWND owner) {
    cc.hwndOwner = owner;
    const auto choose = ComDlg32Api().ChooseColorW;
    // If the system function could not be had, the result is the same as a Cancel.
    return choose && choose(&cc) != FALSE;
  });
  if (!ok) return false;
  FColor = static_cast<TColor>(cc.rgbResult);
  FCustomColors->Clear();
  // Writes the form that the parsing above reads: six hex digits padded with zeros, so a first
  // entry of 255 (pure red) becomes "ColorA=0000FF".
  for (int i = 0; i < 16; ++i)
    FCustomColors->Add(Format("Color%s=%.6X", {std::string(1, static_cast<char>('A' + i)), static_cast<int>(custom[i])}));
  return true;
}

// ---- file dialogs -----------------------------------------------------------

std::wstring FileDialogFilter(const std::string& filter) {
  // An empty filter stays empty rather than becoming a run of nulls, and Execute then passes a
  // null pointer for it.
  if (filter.empty()) return {};
  std::wstring out = AnsiToWide(filter);
  std::replace(out.begin(), out.end(), L'|', L'\0');
  // A description without its pattern gets an empty one; the list ends
  // with two nulls.
  size_t parts = static_cast<size_t>(std::count(out.begin(), out.end(), L'\0')) + 1;
  // "Text|*.txt" holds one null and so two parts, an even number, and needs no filling. "Text"
  // alone is one part, so a null is added that serves as its empty pattern.
  if (parts % 2) out.push_back(L'\0');
  out.push_back(L'\0');
  out.push_back(L'\0');
  return out;
}

// Reads no further than size characters, even if the buffer has no closing null. An empty buffer
// leaves the list empty. With multiple set, "C:\dir\0a.txt\0b.txt\0\0" gives C:\dir\a.txt and
// C:\dir\b.txt.
void SplitFileDialogResult(const wchar_t* buffer, size_t size, bool multiple, TWideStringList& files) {
  files.Clear();
  size_t first = wcsnlen(buffer, size);
  if (first == 0) return;
  std::wstring head(buffer, first);
  size_t pos = first + 1;
  // Even when several files are allowed, choosing just one gives a full path with nothing after
  // it. The second null right behind it shows that the head is a file and not a folder.
  if (!multiple || pos >= size || buffer[pos] == L'\0') {
    files.AddW(head);
    return;
  }
  // A folder, then the names chosen in it.
  if (head.back() != L'\\') head.push_back(L'\\');
  while (pos < size && buffer[pos]) {
    size_t length = wcsnlen(buffer + pos, size - pos);
    files.AddW(head + std::wstring(buffer + pos, length));
    pos += length + 1;
  }
}

LEXARO_CLASS_IMPL(TOpenDialog, TCommonDialog) {
  props.String("DefaultExt", &TOpenDialog::DefaultExt, &TOpenDialog::SetDefaultExt);
  props.String("FileName", &TOpenDialog::FileName, &TOpenDialog::SetFileName);
  props.String("Filter", &TOpenDialog::Filter, &TOpenDialog::SetFilter);
  props.Integer("FilterIndex", &TOpenDialog::FilterIndex, &TOpenDialog::SetFilterIndex);
  props.String("InitialDir", &TOpenDialog::InitialDir, &TOpenDialog::SetInitialDir);
  props.String("Title", &TOpenDialog::Title, &TOpenDialog::SetTitle);
}

TOpenDialog::TOpenDialog(TComponent* owner) : TCommonDialog(owner), FFiles(std::make_unique<TWideStringList>()) {}

TOpenDialog::~TOpenDialog() = default;

// The name is held as UTF-16 and converted at each call. Passing FileName() back to SetFileName
// can therefore lose characters that the code page lacks; the W members keep them.
std::string TOpenDialog::FileName() const { return WideToAnsi(FFileName); }
void TOpenDialog::SetFileName(const std::string& v) { FFileName = AnsiToWide(v); }
std::string TOpenDialog::InitialDir() const { return WideToAnsi(FInitialDir); }
void TOpenDialog::SetInitialDir(const std::string& v) { FInitialDir = AnsiToWide(v); }

// Execute does everything else for both file dialogs. TSaveDialog overrides just this call.
BOOL TOpenDialog::ShowSystemDialog(OPENFILENAMEW& ofn) {
  const auto open = ComDlg32Api().GetOpenFileNameW;
  return open ? open(&ofn) : FALSE;
}

// Nothing in the component changes unless the user confirms. The local strings and the buffer must
// outlive the dialog, because ofn only points into them.
bool TOpenDialog::Execute() {
  const bool multiple = (FOptions & ofAllowMultiSelect) != 0;
  // A multiple choice returns the folder and all the names in this one buffer, so it gets far more
  // room.
  std::vector<wchar_t> buffer(multiple ? 65536 : 4096, L'\0');
  // A name that does not fit with its closing null is left out, and the dialog then opens with no
  // proposed name.
  if (FFileName.size() < buffer.size()) std::copy(FFileName.begin(), FFileName.end(), buffer.begin());
  std::wstring filter = FileDialogFilter(FFilter);
  std::wstring title = AnsiToWide(FTitle);
  // The system takes the extension without its dot.
  std::wstring defaultExt = AnsiToWide(FDefaultExt);
  if (!defaultExt.empty() && defaultExt[0] == L'.') defaultExt.erase(0, 1);

  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof(ofn);
  ofn.lpstrFilter = filter.empty() ? nullptr : filter.c_str();
  // The field is unsigned, so a negative index would turn into a huge one without the lower limit.
  ofn.nFilterIndex = static_cast<DWORD>(std::max(FFilterIndex, 0));
  ofn.lpstrFile = buffer.data();
  ofn.nMaxFile = static_cast<DWORD>(buffer.size());
  ofn.lpstrInitialDir = FInitialDir.empty() ? nullptr : FInitialDir.c_str();
  ofn.lpstrTitle = title.empty() ? nullptr : title.c_str();
  ofn.lpstrDefExt = defaultExt.empty() ? nullptr : defaultExt.c_str();
  // ofExtensionDifferent is a result and not a request, so a value left from an earlier run is not
  // passed in. OFN_EXPLORER also sets the null-separated result format that SplitFileDialogResult
  // expects; without it a multiple choice would come back separated by spaces.
  ofn.Flags = (FOptions & ~ofExtensionDifferent) | OFN_EXPLORER | OFN_ENABLEHOOK;
  ofn.lpfnHook = reinterpret_cast<LPOFNHOOKPROC>(DialogHook);
  bool ok = RunSystemDialog([&](HWND owner) {
    ofn.hwndOwner = owner;
    return ShowSystemDialog(ofn) != FALSE;
  });
  if (!ok) return false;

  SplitFileDialogResult(buffer.data(), buffer.size(), multiple, *FFiles);
  FFileName = FFiles->Count() ? FFiles->GetW(0) : std::wstring();
  FFilterIndex = static_cast<int>(ofn.nFilterIndex);
  // Both result bits are cleared first, so that neither survives from the previous run.
  FOptions = (FOptions & ~(ofReadOnly | ofExtensionDifferent)) | (ofn.Flags & OFN_READONLY);
  // The chosen name's extension against DefaultExt, letter case ignored.
  const size_t slash = FFileName.find_last_of(L"\\/");
  // The dot is looked for in the file name alone: "C:\v1.2\readme" has no extension, although its
  // folder holds a dot.
  const std::wstring file = FFileName.substr(slash == std::wstring::npos ? 0 : slash + 1);
  const size_t dot = file.rfind(L'.');
  const std::string ext = dot == std::wstring::npos ? std::string() : WideToAnsi(file.substr(dot + 1));
  // DefaultExt may be given as ".txt" or "txt"; both compare as "txt".
  std::string wanted = FDefaultExt.empty() || FDefaultExt[0] != '.' ? FDefaultExt : FDefaultExt.substr(1);
  if (!SameText(ext, wanted)) FOptions |= ofExtensionDifferent;
  return true;
}

LEXARO_CLASS_IMPL(TSaveDialog, TOpenDialog) {}

TSaveDialog::TSaveDialog(TComponent* owner) : TOpenDialog(owner) {}

BOOL TSaveDialog::ShowSystemDialog(OPENFILENAMEW& ofn) {
  const auto save = ComDlg32Api().GetSaveFileNameW;
  return save ? save(&ofn) : FALSE;
}

// ---- TPrintDialog -----------------------------------------------------------

LEXARO_CLASS_IMPL(TPrintDialog, TCommonDialog) {
  props.Integer("MinPage", &TPrintDialog::MinPage, &TPrintDialog::SetMinPage);
  props.Integer("MaxPage", &TPrintDialog::MaxPage, &TPrintDialog::SetMaxPage);
  props.Integer("FromPage", &TPrintDialog::FromPage, &TPrintDialog::SetFromPage);
  props.Integer("ToPage", &TPrintDialog::ToPage, &TPrintDialog::SetToPage);
  props.Integer("Copies", &TPrintDialog::Copies, &TPrintDialog::SetCopies);
}

TPrintDialog::TPrintDialog(TComponent* owner) : TCommonDialog(owner) {}

BOOL TPrintDialog::ShowSystemDialog(PRINTDLGW& pd) {
  const auto print = ComDlg32Api().PrintDlgW;
  return print ? print(&pd) : FALSE;
}

namespace {

// Limits the page to what a WORD can hold. 70000 becomes 65535, where a bare cast would wrap it to
// 4464.
WORD PageNumber(int page) {
  return static_cast<WORD>(std::clamp(page, 0, 0xFFFF));
}

// The program's printer as the dialog's starting selection: names and a
// copy of its device mode (the dialog may free and replace both).
void SelectedPrinter(PRINTDLGW& pd) {
  if (Printer()->PageSink()) return; // no system printer stands behind a sink
  std::string device, driver, port;
  void* mode = nullptr;
  try {
    Printer()->GetPrinter(device, driver, port, mode);
  } catch (const EPrinter&) {
    return; // none installed: the dialog says so itself
  }
  std::wstring names[3] = {AnsiToWide(driver), AnsiToWide(device), AnsiToWide(port)};
  // The 3 makes room for one closing null per name. GHND zeroes the block, so the loop below needs
  // to copy only the characters.
  size_t chars = names[0].size() + names[1].size() + names[2].size() + 3;
  HGLOBAL memory = GlobalAlloc(GHND, sizeof(DEVNAMES) + chars * sizeof(wchar_t));
  if (auto* dn = memory ? static_cast<DEVNAMES*>(GlobalLock(memory)) : nullptr) {
    auto* text = reinterpret_cast<wchar_t*>(dn + 1);
    // DEVNAMES offsets count characters from the start of the structure, not bytes. Its four WORDs
    // take 8 bytes, so the first name is at 4; if the driver name has 8 characters, the device
    // name starts at 4 + 8 + 1 = 13.
    WORD offset = sizeof(DEVNAMES) / sizeof(wchar_t);
    WORD* offsets[3] = {&dn->wDriverOffset, &dn->wDeviceOffset, &dn->wOutputOffset};
    for (int i = 0; i < 3; ++i) {
      *offsets[i] = offset;
      std::copy(names[i].begin(), names[i].end(), text);
      text += names[i].size() + 1;
      offset = static_cast<WORD>(offset + names[i].size() + 1);
    }
    GlobalUnlock(memory);
    pd.hDevNames = memory;
  }
  // The copy belongs to pd and is released by Execute or handed to SetPrinter; mode itself is not
  // freed here.
  if (mode) {
    SIZE_T size = GlobalSize(mode);
    HGLOBAL copy = GlobalAlloc(GHND, size);
    void* from = GlobalLock(mode);
    void* to = copy ? GlobalLock(copy) : nullptr;
    if (from && to) std::memcpy(to, from, size);
    if (to) GlobalUnlock(copy);
    if (from) GlobalUnlock(mode);
    // If the copy cannot be locked it is freed, and since GlobalFree returns null on success the
    // field ends up null as well.
    pd.hDevMode = to ? copy : (copy ? GlobalFree(copy) : nullptr);
  }
}

std::string DevName(const DEVNAMES* dn, WORD offset) {
  return WideToAnsi(reinterpret_cast<const wchar_t*>(dn) + offset);
}

} // namespace

// Clears the whole structure, so it must run before SelectedPrinter, whose handles would otherwise
// be lost. Several system flags switch a feature off, which is why the matching options are tested
// for being absent.
void TPrintDialog::Prepare(PRINTDLGW& pd) const {
  pd = {};
  pd.lStructSize = sizeof(pd);
  pd.Flags = PD_ENABLEPRINTHOOK;
  switch (FPrintRange) {
  case prAllPages: pd.Flags |= PD_ALLPAGES; break;
  case prSelection: pd.Flags |= PD_SELECTION; break;
  case prPageNums: pd.Flags |= PD_PAGENUMS; break;
  }
  if (!(FOptions & poPrintToFile)) pd.Flags |= PD_HIDEPRINTTOFILE;
  if (FOptions & poDisablePrintToFile) pd.Flags |= PD_DISABLEPRINTTOFILE;
  if (!(FOptions & poPageNums)) pd.Flags |= PD_NOPAGENUMS;
  if (!(FOptions & poSelection)) pd.Flags |= PD_NOSELECTION;
  if (!(FOptions & poWarning)) pd.Flags |= PD_NOWARNING;
  if (FOptions & poHelp) pd.Flags |= PD_SHOWHELP;
  if (FCollate) pd.Flags |= PD_COLLATE;
  if (FPrintToFile) pd.Flags |= PD_PRINTTOFILE;
  // The system refuses to open with a range outside the allowed pages, so
  // the range is brought inside it (an upside-down allowed range is turned).
  int minPage = std::min(FMinPage, FMaxPage), maxPage = std::max(FMinPage, FMaxPage);
  pd.nMinPage = PageNumber(minPage);
  pd.nMaxPage = PageNumber(maxPage);
  // With allowed pages 1 to 10, a range of 0 to 0 becomes 1 to 1. A range of 8 to 3 is already
  // inside, and the next check turns it into 8 to 8.
  pd.nFromPage = PageNumber(std::clamp(FFromPage, minPage, maxPage));
  pd.nToPage = PageNumber(std::clamp(FToPage, minPage, maxPage));
  if (pd.nToPage < pd.nFromPage) pd.nToPage = pd.nFromPage;
  pd.nCopies = static_cast<WORD>(std::clamp(FCopies, 1, 0xFFFF));
  pd.lpfnPrintHook = reinterpret_cast<LPPRINTHOOKPROC>(DialogHook);
}

void TPrintDialog::Accept(const PRINTDLGW& pd) {
  FFromPage = pd.nFromPage;
  FToPage = pd.nToPage;
  FCopies = pd.nCopies;
  FCollate = (pd.Flags & PD_COLLATE) != 0;
  FPrintToFile = (pd.Flags & PD_PRINTTOFILE) != 0;
  // PD_ALLPAGES is zero and cannot be tested for, so "all pages" is what remains when neither of
  // the other flags is set.
  FPrintRange = (pd.Flags & PD_SELECTION) ? prSelection : (pd.Flags & PD_PAGENUMS) ? prPageNums : prAllPages;
}

// The two handles in pd belong to this method whatever the answer, and the dialog may have
// replaced them. After a false result only the local pd is used, as the component may be gone.
bool TPrintDialog::Execute() {
  PRINTDLGW pd;
  Prepare(pd);
  SelectedPrinter(pd);
  bool ok = RunSystemDialog([&](HWND owner) {
    pd.hwndOwner = owner;
    return ShowSystemDialog(pd) != FALSE;
  });
  if (ok) {
    Accept(pd);
    // The chosen printer becomes the program's; it takes the device mode.
    auto* dn = pd.hDevNames ? static_cast<const DEVNAMES*>(GlobalLock(pd.hDevNames)) : nullptr;
    if (dn && !Printer()->PageSink()) {
      std::string device = DevName(dn, dn->wDeviceOffset), driver = DevName(dn, dn->wDriverOffset),
                  port = DevName(dn, dn->wOutputOffset);
      // The names are already copied into strings, so the block can be unlocked before SetPrinter
      // runs. Clearing dn keeps the unlock below from happening twice; that one serves the case
      // where a page sink is set.
      GlobalUnlock(pd.hDevNames);
      dn = nullptr;
      Printer()->SetPrinter(device, driver, port, pd.hDevMode);
      // SetPrinter has taken the handle over. Without this line the cleanup below would free it a
      // second time.
      pd.hDevMode = nullptr;
    }
    if (dn) GlobalUnlock(pd.hDevNames);
  }
  if (pd.hDevNames) GlobalFree(pd.hDevNames);
  if (pd.hDevMode) GlobalFree(pd.hDevMode);
  return ok;
}

// ---- input query ------------------------------------------------------------

bool InputQueryW(const std::wstring& caption, const std::wstring& prompt, std::wstring& value) {
  auto form = std::make_unique<TForm>(nullptr);
  form->SetBorderStyle(bsDialog);
  form->SetPosition(poScreenCenter);
  form->SetTextW(caption);
  // Wide enough for the prompt and a comfortable edit, no wider than a
  // third of the screen.
  int promptWidth = 0;
  {
    // The form is not shown yet, so the prompt is measured on the screen's context with the form's
    // font. The old font is put back before the context is released.
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, form->Font()->Handle());
    SIZE extent{};
    GetTextExtentPoint32W(dc, prompt.c_str(), static_cast<int>(prompt.size()), &extent);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    promptWidth = extent.cx;
  }
  // The inner max keeps the upper limit from falling below 260, which std::clamp does not allow: a
  // screen 600 wide would give 200. On one 1920 wide the limit is 640, and a prompt of 300 gives
  // 316, leaving 8 at either side.
  const int width = std::clamp(promptWidth + 16, 260, std::max(260, Screen->Width() / 3));
  form->SetClientWidth(width);
  form->SetClientHeight(96);

  auto* label = new TLabel(form.get());
  label->SetParent(form.get());
  label->SetTextW(prompt);
  label->SetBounds(8, 8, width - 16, 16);
  auto* edit = new TEdit(form.get());
  edit->SetParent(form.get());
  edit->SetBounds(8, 28, width - 16, 22);
  edit->SetTextW(value);
  // Done after the text is set, so the first key typed replaces the proposed value.
  edit->SelectAll();
  auto* ok = new TButton(form.get());
  ok->SetParent(form.get());
  ok->SetCaption("OK");
  ok->SetDefault(true);
  ok->SetModalResult(mrOk);
  // Both buttons are placed from the right edge. At a width of 316, OK covers 150 to 225 and
  // Cancel 233 to 308, leaving gaps of 8 between them and at the edge.
  ok->SetBounds(width - 166, 62, 75, 25);
  auto* cancel = new TButton(form.get());
  cancel->SetParent(form.get());
  cancel->SetCaption("Cancel");
  cancel->SetCancel(true);
  cancel->SetModalResult(mrCancel);
  cancel->SetBounds(width - 83, 62, 75, 25);
  form->SetActiveControl(edit);

  // Any result other than mrOk counts as a Cancel. The edit's text is read while the form still
  // exists; it is destroyed on return.
  if (form->ShowModal() != mrOk) return false;
  value = edit->TextW();
  return true;
}

// Works on a UTF-16 copy, so value is written only after OK. Typed characters outside the code
// page do not survive the conversion back.
bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value) {
  std::wstring text = AnsiToWide(value);
  if (!InputQueryW(AnsiToWide(caption), AnsiToWide(prompt), text)) return false;
  value = WideToAnsi(text);
  return true;
}

std::string InputBox(const std::string& caption, const std::string& prompt, const std::string& defaultValue) {
  std::string value = defaultValue;
  // The result can be ignored because value still holds the default after a Cancel. The caller
  // cannot tell that from OK with the text unchanged.
  InputQuery(caption, prompt, value);
  return value;
}
