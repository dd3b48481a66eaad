/*
 * Runs a combo box whose list is filled either from its own strings or from the rows of a data
 * provider. When the provider changes, ConsumerNotified moves the strings out of or back into the
 * window and re-creates it; CreateWnd then gives it as many blank entries as there are rows, and
 * captions, drawing and searches are answered from the provider. Changing the strings drops the
 * provider first, which leads back through ConsumerNotified. HandleMessage passes each message
 * through the read-only filter, then the incremental search, then completion, before the
 * provider's answers and the base class. The mode flags must change before the window is
 * re-created, because window creation reads them.
 */
#include "controls/XcComboBox.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "controls/XcDataPainters.h"
#include "platform/gui/OwnerDraw.h"
#include "platform/gui/StdCtrls.h"
#include "platform/rtl/Unicode.h"

namespace {

// Stands in for the caption in EntryText and DrawItem when an item has none to offer; searches
// skip such an item instead.
constexpr const char* NoTextInterface = "(item does not support the IXcDataItemText interface)";

// The length test comes first, so the comparison of text.size() bytes is enough for both cases.
// Caption "Berlin" with text "ber" matches as a prefix but not exactly, since 6 differs from 3. An
// empty text is a prefix of every caption.
bool SameTextPrefix(const std::string& caption, const std::string& text, bool exact) {
  if (exact ? caption.size() != text.size() : caption.size() < text.size()) return false;
  return _strnicmp(caption.c_str(), text.c_str(), text.size()) == 0;
}

// The caption of item, or nothing when it has no caption interface.
bool ItemCaption(IXcDataItem* item, std::string& caption) {
  TXcPtr<IXcDataItemText> text = XcQuery<IXcDataItemText>(item);
  if (!text) return false;
  caption = text->ReadCaption();
  return true;
}

// The static lives inside the function so that it is constructed on first use, even if that
// happens during another file's static initialisation.
std::function<DWORD()>& TicksOverride() {
  static std::function<DWORD()> ticks;
  return ticks;
}

DWORD Ticks() { return TicksOverride() ? TicksOverride()() : GetTickCount(); }

// Keys typed further apart than this start a new search.
constexpr DWORD SearchPause = 500;

} // namespace

void SetXcComboTicksOverride(std::function<DWORD()> ticks) { TicksOverride() = std::move(ticks); }

// Asks for the length first, then for the text. An index the window rejects gives CB_ERR, which
// becomes the exception at either step.
std::string XcComboEntryText(HWND wnd, int index) {
  LRESULT length = SendMessageW(wnd, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
  if (length == CB_ERR) throw EListError("List index out of bounds (%d)", {index});
  // The message writes the whole entry whatever the buffer: size it to the entry.
  std::vector<wchar_t> buffer(static_cast<size_t>(length) + 1, L'\0');
  // The reported length leaves out the terminating null, hence the extra element in the buffer.
  // The returned count is clamped to that length below, so the string never reads past what was
  // allocated.
  LRESULT got = SendMessageW(wnd, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buffer.data()));
  if (got == CB_ERR) throw EListError("List index out of bounds (%d)", {index});
  return WideToAnsi(std::wstring(buffer.data(), static_cast<size_t>(std::clamp<LRESULT>(got, 0, length))));
}

LEXARO_CLASS_IMPL(TXcCustomComboBox, TXcExCustomComboBox) {}
LEXARO_CLASS_IMPL(TXcComboBox, TXcCustomComboBox) {}

// The base class takes ownership of the strings object, and FStrings stays behind as a plain
// pointer to it. The callbacks capture this, so the destructor has to detach those of the consumer
// before freeing it.
TXcCustomComboBox::TXcCustomComboBox(TComponent* owner)
    : TXcExCustomComboBox(owner), FEmptyFontColor(clGrayText) {
  auto strings = std::make_unique<TXcComboBoxStrings>(*this);
  FStrings = strings.get();
  SetItemsObject(std::move(strings));
  FProvider = XcNew<TXcDataConsumer>(this, std::vector<int>{1, 3});
  FProvider->OnAfterChange = [this](TObject* sender, int reason) { ConsumerNotified(sender, reason); };
  FProvider->OnServiceCreated = [this](TObject* sender, TAggregatedPersistentEx* service) {
    RowServiceCreated(sender, service);
  };
  FMaxPixel = std::make_unique<TXcMaxPixel>(this);
  FMaxPixel->OnChange = [this](TObject* sender) { MaxPixelSettingsChanged(sender); };
}

// FProvider is cleared before the consumer is freed, which makes Rows return nothing from then on.
// The handlers are removed so that freeing the consumer cannot call back into a box that is being
// destroyed.
TXcCustomComboBox::~TXcCustomComboBox() {
  FMaxPixel.reset();
  TXcDataConsumer* consumer = FProvider;
  FProvider = nullptr;
  consumer->OnAfterChange = nullptr;
  consumer->OnServiceCreated = nullptr;
  TExtensibleInterfacedPersistent::Free(consumer);
}

// A window created while properties were still being read may reflect only some of them;
// re-creating it runs CreateParams, the row count and the measuring again with the final values.
void TXcCustomComboBox::Loaded() {
  TXcExCustomComboBox::Loaded();
  if (HandleAllocated()) RecreateWnd();
}

bool TXcCustomComboBox::OwnerDrawn() const { return Style() == csOwnerDrawFixed || Style() == csOwnerDrawVariable; }

// Gives null without a window, when the query fails, and when the box reports itself as the item,
// as a style without an edit control does. Callers treat null as nothing to set.
HWND TXcCustomComboBox::EditPart() const {
  if (!HandleAllocated()) return nullptr;
  COMBOBOXINFO info{};
  info.cbSize = sizeof(info);
  if (!GetComboBoxInfo(Handle(), &info)) return nullptr;
  return info.hwndItem != Handle() ? info.hwndItem : nullptr;
}

// ---- Window -------------------------------------------------------------------

void TXcCustomComboBox::CreateParams(TCreateParams& params) {
  TXcExCustomComboBox::CreateParams(params);
  if (FProviderMode) {
    // Provider rows must keep the provider's order, so sorting goes. The entries carry no strings
    // of their own either, and a combo box without CBS_HASSTRINGS has to be owner-drawn, so the
    // fixed kind is added when neither style is present.
    params.Style &= ~static_cast<DWORD>(CBS_SORT | CBS_HASSTRINGS);
    if (!(params.Style & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE))) params.Style |= CBS_OWNERDRAWFIXED;
  }
  // Taken from the final style bits, and read later by MeasureEntry, MeasureAllEntries and
  // DrawItem; it has to be settled before CreateWnd starts measuring.
  FFixedHeight = !(params.Style & CBS_OWNERDRAWVARIABLE);
}

void TXcCustomComboBox::CreateWnd() {
  {
    // The layer fills a new window from the strings; waiting strings are no
    // entries of it (the rows come through SyncEntryCount).
    FStrings->BeginDestroy();
    // A destructor lowers the count, so it is balanced even when the base class throws while
    // creating the window.
    struct TEnd {
      TXcComboBoxStrings* Strings;
      ~TEnd() { Strings->EndDestroy(); }
    } end{FStrings};
    TXcExCustomComboBox::CreateWnd();
  }
  // Read-only is a state of the edit window and is lost with the old one, so it is applied again
  // to each new window.
  if (HWND edit = EditPart()) SendMessageW(edit, EM_SETREADONLY, FReadOnly, 0);
  SyncEntryCount();
  // Rows must exist before their heights can be set, hence after SyncEntryCount. With
  // cmsBeforeDraw and variable heights the measuring is left to DrawItem, one entry at a time.
  if (FProviderMode && (FMeasureStyle != cmsBeforeDraw || FFixedHeight)) MeasureAllEntries();
  if (Focused())
    HideEmptyValue();
  else
    ShowEmptyValue();
}

void TXcCustomComboBox::DestroyWnd() {
  // The placeholder is no text of the box's: the window must not keep it.
  if (FShowingEmptyValue && HandleAllocated()) SetWindowTextW(Handle(), L"");
  // The provider's rows go with the window; the waiting strings stay.
  FStrings->BeginDestroy();
  // The count stays raised until the base class has finished, so a clear that comes from tearing
  // down the window leaves the waiting strings alone.
  struct TEnd {
    TXcComboBoxStrings* Strings;
    ~TEnd() { Strings->EndDestroy(); }
  } end{FStrings};
  TXcExCustomComboBox::DestroyWnd();
}

// ---- Text and the placeholder --------------------------------------------------

std::string TXcCustomComboBox::Text() const { return FShowingEmptyValue ? std::string() : TControl::Text(); }

void TXcCustomComboBox::SetText(const std::string& v) {
  if (FShowingEmptyValue && !v.empty()) {
    // The flag and the normal font colour come back before the new text is written, so the real
    // text does not appear in the placeholder's colour.
    FShowingEmptyValue = false;
    Font()->SetColor(FSavedFontColor);
  }
  TControl::SetText(v);
  // Text set by code becomes the baseline for CompleteTyped: after "Ber" is set, typing "l" gives
  // 4 characters against 3 and counts as growth.
  FTyped = v;
  if (v.empty() && HandleAllocated() && !Focused()) ShowEmptyValue();
}

void TXcCustomComboBox::SetEmptyValue(const std::string& v) {
  // The old placeholder is removed while FEmptyValue still holds it. HideEmptyValue does nothing
  // for an empty value, so assigning "" first would leave the old text in the box.
  if (FShowingEmptyValue) HideEmptyValue();
  FEmptyValue = v;
  if (!HandleAllocated()) return;
  if (Focused())
    HideEmptyValue();
  else
    ShowEmptyValue();
}

// The check on FShowingEmptyValue also protects the saved colour: a second run would store the
// placeholder's colour as the normal one. At design time the font is left alone, so the
// placeholder's colour does not end up in the font property.
void TXcCustomComboBox::ShowEmptyValue() {
  if (FEmptyValue.empty() || FShowingEmptyValue || !Text().empty()) return;
  TControl::SetText(FEmptyValue);
  FShowingEmptyValue = true;
  if (!(ComponentState() & csDesigning)) {
    FSavedFontColor = Font()->Color();
    Font()->SetColor(FEmptyFontColor);
  }
}

void TXcCustomComboBox::HideEmptyValue() {
  if (FEmptyValue.empty() || !FShowingEmptyValue) return;
  FShowingEmptyValue = false;
  // Calls the base setter on purpose. The box's own SetText would bring the placeholder straight
  // back when the box is unfocused.
  TControl::SetText({});
  if (!(ComponentState() & csDesigning)) Font()->SetColor(FSavedFontColor);
}

void TXcCustomComboBox::DoEnter() {
  TXcExCustomComboBox::DoEnter();
  HideEmptyValue();
}

void TXcCustomComboBox::DoExit() {
  TXcExCustomComboBox::DoExit();
  ShowEmptyValue();
}

// ---- Read-only and the pixel limit ----------------------------------------------

void TXcCustomComboBox::SetReadOnly(bool v) {
  if (v == FReadOnly) return;
  FReadOnly = v;
  // Without a window or an edit part there is nothing to tell now; CreateWnd applies FReadOnly
  // when a window is made.
  if (HWND edit = EditPart()) SendMessageW(edit, EM_SETREADONLY, v, 0);
}

// True means the message goes no further. Cases that break are answered with 0 at the end, while
// the CN_ key cases set their own result of 1. Keys not listed, such as Tab, pass through, and at
// design time nothing is held back.
bool TXcCustomComboBox::SwallowedWhileReadOnly(TMessage& msg) {
  if (!FReadOnly || (ComponentState() & csDesigning)) return false;
  const WPARAM key = msg.WParam;
  switch (msg.Msg) {
  case WM_KEYDOWN:
    // The range covers the four arrow keys, whose codes are consecutive: left, up, right, down.
    // They would change the selection, and F4 would open the list.
    if ((key >= VK_LEFT && key <= VK_DOWN) || key == VK_F4) break;
    return false;
  case WM_CHAR: break;
  case WM_SYSKEYDOWN:
    if (key == VK_DOWN || key == VK_UP) break;
    return false;
  case WM_COMMAND:
    if (HiWord(static_cast<uintptr_t>(msg.WParam)) == 1) break;
    return false;
  case CN_KEYDOWN:
    if (key != VK_F4) return false;
    msg.Result = 1;
    return true;
  case CN_SYSKEYDOWN:
    if (key != VK_DOWN && key != VK_UP) return false;
    msg.Result = 1;
    return true;
  case WM_LBUTTONDOWN:
    // Only the focus: the list does not drop down.
    if (CanFocus()) SetFocus();
    break;
  case WM_LBUTTONDBLCLK: break;
  default: return false;
  }
  msg.Result = 0;
  return true;
}

// Text returns an empty string while the placeholder is shown, so the placeholder itself is not
// cut. A plain list is skipped because its text comes from an entry and cannot be shortened.
void TXcCustomComboBox::MaxPixelSettingsChanged(TObject*) {
  if (Style() == csDropDownList) return;
  std::string text = Text();
  std::string cut = text;
  FMaxPixel->FitTextToLength(cut, Font());
  if (cut == text) return;
  SetText(cut);
  if (HandleAllocated()) {
    // Edit positions count UTF-16 units, so the length is taken from the wide text. Equal start
    // and end put the caret behind the last character with nothing selected.
    const LPARAM end = static_cast<LPARAM>(AnsiToWide(cut).size());
    SendMessageW(Handle(), CB_SETEDITSEL, 0, MAKELPARAM(end, end));
  }
}

// ---- Searching --------------------------------------------------------------------

int TXcCustomComboBox::FindExactItem(const std::string& text, bool caseSensitive) const {
  return TXcItemsSearchs::FindExactText(*Items(), text, caseSensitive, -1);
}

// Empty once the destructor has cleared FProvider, or when the consumer offers no rows; callers
// have to test it.
TXcPtr<IXcDataConsumerRows> TXcCustomComboBox::Rows() {
  return FProvider ? XcQuery<IXcDataConsumerRows>(FProvider->AsConsumer()) : TXcPtr<IXcDataConsumerRows>();
}

int TXcCustomComboBox::FindRowText(int startIndex, const std::string& text, bool exact) {
  if (!FProviderMode) return -1;
  TXcPtr<IXcDataConsumerRows> rows = Rows();
  if (!rows) return -1;
  int found = -1;
  FProvider->WithAccess([&] {
    const int count = rows->RowCount();
    if (count <= 0) return;
    // An index out of range becomes the last row, so that the first step lands on row 0. With 5
    // rows, -1 gives the order 0, 1, 2, 3, 4, and 2 gives 3, 4, 0, 1, 2.
    int start = (startIndex < 0 || startIndex >= count) ? count - 1 : startIndex;
    for (int step = 1; step <= count; ++step) {
      const int row = (start + step) % count;
      std::string caption;
      if (ItemCaption(rows->ItemAtRow(row).Get(), caption) && SameTextPrefix(caption, text, exact)) {
        found = row;
        // Leaves only the lambda; the result travels out through found.
        return;
      }
    }
  });
  return found;
}

// ---- Completing what is typed ------------------------------------------------------

int TXcCustomComboBox::FindPrefix(const std::string& text) {
  if (FProviderMode) return FindRowText(-1, text, false);
  for (int i = 0; i < Items()->Count(); ++i)
    if (SameTextPrefix(Items()->Strings(i), text, false)) return i;
  return -1;
}

// Returns true when the key was used up, even if nothing matched. Styles with an edit part are
// left to CompleteTyped.
bool TXcCustomComboBox::SearchTyped(TMessage& msg) {
  if (msg.Msg != WM_CHAR || !FAutoComplete || Style() == csDropDown || Style() == csSimple) return false;
  const wchar_t typed = static_cast<wchar_t>(msg.WParam);
  const DWORD now = Ticks();
  // Unsigned subtraction keeps the difference right when the tick counter wraps past zero. A gap
  // of exactly 500 already starts a new search.
  if (now - FLastKeyTime >= SearchPause) FSearchText.clear();
  FLastKeyTime = now;
  // The key is tried on a copy, and FSearchText takes it over only after a match. With "Be" found,
  // an "x" that matches nothing leaves "Be", so a following "r" still searches for "Ber".
  std::string search = FSearchText;
  if (typed == VK_BACK) {
    if (!search.empty()) search.pop_back();
  } else if (typed >= L' ') {
    search += WideToAnsi(std::wstring(1, typed));
  } else {
    return false; // Enter, Escape and the like keep their meaning
  }
  msg.Result = 0;
  if (search.empty()) {
    FSearchText.clear();
    return true;
  }
  const int found = FindPrefix(search);
  if (found < 0) return true; // what was found so far stays
  FSearchText = search;
  // Finding the entry that is already selected raises no events.
  if (found != ItemIndex()) {
    SetItemIndex(found);
    // A Click handler may free the box, so it is watched and Select is called only if it still
    // exists.
    TControlWatch alive(this);
    Click();
    if (alive.Alive()) Select();
  }
  return true;
}

// Runs after the edit part has changed. With FTyped "B" and the text now "Be", the entry "Berlin"
// fills the box and "rlin" is selected. FTyped stays "Be", so typing "r" over the selection gives
// 3 characters against 2 and completes again, while deleting the selection gives "Be", which has
// not grown, and is left alone.
void TXcCustomComboBox::CompleteTyped() {
  const std::wstring wide = TextW();
  DWORD start = 0, end = 0;
  SendMessageW(Handle(), CB_GETEDITSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  const std::string text = WideToAnsi(wide);
  // Only a text that grew at its end is completed: deleting must stay possible.
  const bool grew = text.size() > FTyped.size() && end == wide.size() && start == end;
  FTyped = text;
  if (!grew || FReadOnly) return;
  const int found = FindPrefix(text);
  if (found < 0) return;
  const std::wstring full = AnsiToWide(EntryText(found));
  if (full.size() <= wide.size()) return;
  // While this is set, HandleMessage answers CBN_EDITCHANGE itself, so a notice caused by this
  // write neither starts another completion nor changes FTyped.
  FCompleting = true;
  // The typed part keeps its own case and only the remainder comes from the entry: "be" with
  // "Berlin" shows "berlin".
  SetWindowTextW(Handle(), (wide + full.substr(wide.size())).c_str());
  FCompleting = false;
  // An end of -1 extends the selection to the end of the text, so the next key replaces the part
  // that was filled in.
  SendMessageW(Handle(), CB_SETEDITSEL, 0, MAKELPARAM(wide.size(), -1));
}

// ---- Entries ----------------------------------------------------------------------

int TXcCustomComboBox::EntryCount() {
  if (!FProviderMode) return Items()->Count();
  TXcPtr<IXcDataConsumerRows> rows = Rows();
  if (!rows) return 0;
  int count = 0;
  FProvider->WithAccess([&] { count = rows->RowCount(); });
  return count;
}

// A bad index raises EListError in provider mode, whereas a missing rows service gives an empty
// text.
std::string TXcCustomComboBox::EntryText(int index) {
  if (!FProviderMode) return Items()->Strings(index);
  TXcPtr<IXcDataConsumerRows> rows = Rows();
  if (!rows) return {};
  std::string result;
  FProvider->WithAccess([&] {
    if (index < 0 || index >= rows->RowCount()) throw EListError("List index out of bounds (%d)", {index});
    if (!ItemCaption(rows->ItemAtRow(index).Get(), result)) result = NoTextInterface;
  });
  return result;
}

// Only the number of entries matters, as their content is fetched from the rows when needed; this
// is why any entry, here the first, can be deleted. With 3 entries and 5 rows it adds two. The
// strings of list mode are real entries and must not be touched, hence the mode test.
void TXcCustomComboBox::SyncEntryCount() {
  if (!HandleAllocated() || !FProviderMode) return;
  TXcPtr<IXcDataConsumerRows> rows = Rows();
  if (!rows) return;
  int target = 0;
  FProvider->WithAccess([&] { target = rows->RowCount(); });
  HWND wnd = Handle();
  for (int count = static_cast<int>(SendMessageW(wnd, CB_GETCOUNT, 0, 0)); count != target;
       count = static_cast<int>(SendMessageW(wnd, CB_GETCOUNT, 0, 0))) {
    LRESULT r = count < target ? SendMessageW(wnd, CB_ADDSTRING, 0, 0) : SendMessageW(wnd, CB_DELETESTRING, 0, 0);
    // CB_ERR and CB_ERRSPACE are both negative. Stopping here keeps the loop from running forever
    // when the window refuses a change.
    if (r < 0) throw EOutOfResources("Unable to insert a line");
  }
}

// ---- The strings ------------------------------------------------------------------

TXcComboBoxStrings::TXcComboBoxStrings(TXcCustomComboBox& combo)
    : TListControlItems(combo, TMessages{CB_INSERTSTRING, CB_DELETESTRING, CB_RESETCONTENT}), FCombo(combo),
      FInternalList(std::make_unique<TStringList>()) {}

bool TXcComboBoxStrings::LoadingInternally() const {
  return FInternalMode && (FCombo.ComponentState() & csLoading);
}

// Clearing the provider makes the consumer notify the box, whose ConsumerNotified restores the
// strings to the window. The consumer itself is null while the box is being destroyed.
void TXcComboBoxStrings::DropProvider() {
  if (TXcDataConsumer* consumer = FCombo.Provider(); consumer && consumer->Provider()) consumer->SetProvider(nullptr);
}

int TXcComboBoxStrings::GetCount() const {
  if (!FInternalMode) return TListControlItems::GetCount();
  // Reporting no strings keeps the base class from copying the waiting ones into a new window or
  // out of an old one.
  return FDestroyCount > 0 ? 0 : FInternalList->Count();
}

std::string TXcComboBoxStrings::Get(int index) const {
  return FInternalMode ? FInternalList->Get(index) : TListControlItems::Get(index);
}

void* TXcComboBoxStrings::GetObjectAt(int index) const {
  return FInternalMode ? FInternalList->GetObjectAt(index) : TListControlItems::GetObjectAt(index);
}

// Unlike inserting or deleting, this keeps the provider: a waiting string's object can change
// without altering the list.
void TXcComboBoxStrings::PutObjectAt(int index, void* object) {
  if (FInternalMode) FInternalList->PutObjectAt(index, object);
  else TListControlItems::PutObjectAt(index, object);
}

void TXcComboBoxStrings::InsertObject(int index, const std::string& s, void* object) {
  if (LoadingInternally()) {
    FInternalList->InsertObject(index, s, object);
    return;
  }
  // The provider has to go before the base call, because index refers to the strings and until
  // then the window holds the provider's rows.
  DropProvider();
  TListControlItems::InsertObject(index, s, object);
}

int TXcComboBoxStrings::AddObject(const std::string& s, void* object) {
  if (LoadingInternally()) return FInternalList->AddObject(s, object);
  DropProvider();
  return TListControlItems::AddObject(s, object);
}

void TXcComboBoxStrings::Delete(int index) {
  if (LoadingInternally()) {
    FInternalList->Delete(index);
    return;
  }
  DropProvider();
  TListControlItems::Delete(index);
}

void TXcComboBoxStrings::Clear() {
  if (FInternalMode && FDestroyCount > 0) return;
  if (LoadingInternally()) {
    FInternalList->Clear();
    return;
  }
  // Resetting the window's list also empties its edit part, so the text is read first and written
  // back afterwards.
  const std::string text = FCombo.Text();
  DropProvider();
  TListControlItems::Clear();
  FCombo.SetText(text);
  FCombo.Invalidate();
}

int TXcComboBoxStrings::IndexOf(const std::string& s) const {
  return FInternalMode ? FInternalList->IndexOf(s) : TListControlItems::IndexOf(s);
}

void TXcComboBoxStrings::SetUpdateState(bool updating) {
  // Remembered so that moving the entries inside an update block does not switch redrawing on
  // before the block ends.
  FUpdating = updating;
  TListControlItems::SetUpdateState(updating);
}

void TXcComboBoxStrings::Redraw(bool on) {
  if (FCombo.HandleAllocated()) SendMessageW(FCombo.Handle(), WM_SETREDRAW, on, 0);
}

void TXcComboBoxStrings::MoveEntriesToInternalList() {
  Redraw(false);
  FInternalList->Clear();
  // Taking entry 0 each time keeps the order: A, B, C arrive as A, B, C. Each string and its
  // object are copied before the entry is deleted, and internal mode starts only once the window
  // list is empty.
  while (TListControlItems::GetCount() > 0) {
    FInternalList->AddObject(TListControlItems::Get(0), TListControlItems::GetObjectAt(0));
    TListControlItems::Delete(0);
  }
  FInternalMode = true;
  if (!FUpdating) Redraw(true);
}

void TXcComboBoxStrings::RestoreEntriesToWindow() {
  Redraw(false);
  FInternalList->BeginUpdate();
  struct TEnd {
    TStringList& List;
    ~TEnd() { List.EndUpdate(); }
  } end{*FInternalList};
  // The layer's list counts through the virtual count: window mode from here.
  FInternalMode = false;
  // The base versions are called directly, here and in the loop; the class's own Clear and
  // AddObject would drop the provider and, for Clear, rewrite the text.
  TListControlItems::Clear();
  while (FInternalList->Count() > 0) {
    TListControlItems::AddObject(FInternalList->Get(0), FInternalList->GetObjectAt(0));
    FInternalList->Delete(0);
  }
  if (!FUpdating) Redraw(true);
}

// ---- The provider -----------------------------------------------------------------

void TXcCustomComboBox::ConsumerNotified(TObject*, int reason) {
  if (reason == xccProvider && !FSwitching) {
    // The rows are shown exactly while a provider is set: a change from one
    // provider to another stays in provider mode.
    const bool wanted = static_cast<bool>(FProvider->Provider());
    if (wanted != FProviderMode) {
      if (wanted)
        FStrings->MoveEntriesToInternalList();
      else
        FStrings->RestoreEntriesToWindow();
      // Set before RecreateWnd, since CreateParams and CreateWnd choose styles and fill rows by
      // it. FSwitching then holds back the other notifications that arrive while the window is
      // being rebuilt.
      FProviderMode = wanted;
      FSwitching = true;
      try {
        if (HandleAllocated()) RecreateWnd();
      } catch (...) {
        // Without this reset, an exception would leave later provider changes and row updates
        // ignored.
        FSwitching = false;
        throw;
      }
    }
  }
  // Any other change, such as rows added to the same provider, only adjusts the entry count and
  // repaints.
  if (!FSwitching || reason == xccProvider) {
    SyncEntryCount();
    Invalidate();
  }
  if (reason == xccProvider) FSwitching = false;
}

// Called for whatever service the consumer creates; those without the rows interface are left as
// they are. The expand settings go in before Rebuild so that the rows are built with them.
void TXcCustomComboBox::RowServiceCreated(TObject*, TAggregatedPersistentEx* service) {
  auto* unknown = dynamic_cast<IUnknown*>(service);
  TXcPtr<IXcDataConsumerRows> rows = XcQuery<IXcDataConsumerRows>(unknown);
  if (!rows) return;
  rows->SetExpandForNewItems(true);
  rows->SetExpandDepth(-1);
  rows->Rebuild();
}

// ---- Measuring and drawing -----------------------------------------------------------

void TXcCustomComboBox::SetItemHeight(int v) {
  // Kept because measuring overwrites the window's own heights; StartHeight begins from this value
  // instead, so repeated measuring does not build on earlier results.
  FLastItemHeight = v;
  TXcExCustomComboBox::SetItemHeight(v);
}

void TXcCustomComboBox::SetMeasureStyle(TXcComboBoxMeasureStyle v) {
  if (v == FMeasureStyle) return;
  FMeasureStyle = v;
  if (HandleAllocated()) RecreateWnd();
}

void TXcCustomComboBox::MeasureItem(int index, int& height) {
  // The base's variable-height measuring.
  if ((ComponentState() & csLoading) || FMeasureStyle != cmsStandard || FProviderMode) return;
  MeasureEntry(index, height);
}

// height is both the starting value and the result. A handler may set it freely, but a painter can
// only raise it: from 16, a painter's 20 gives 20 and its 12 leaves 16.
void TXcCustomComboBox::MeasureEntry(int index, int& height) {
  if (OnMeasureItem && OwnerDrawn()) {
    OnMeasureItem(this, index, height);
    return;
  }
  if (!FProviderMode) return;
  TSize size{0, height};
  FProvider->WithAccess([&] {
    // Index -1 is the selection field and belongs to no row, and with fixed heights one size
    // serves all rows, so the provider's typical size is used.
    if (index == -1 || FFixedHeight || !HandleAllocated()) {
      if (TXcPtr<IXcDataItemsPainter> painter = XcQuery<IXcDataItemsPainter>(FProvider->Provider().Get()))
        painter->TypicalSize(Canvas(), size);
      return;
    }
    TXcPtr<IXcDataConsumerRows> rows = Rows();
    if (!rows) return;
    TXcPtr<IXcDataItem> item = rows->ItemAtRow(index);
    if (!item) return;
    // An item's own painter takes precedence over the list's, in the same order as in DrawItem, so
    // that the measured height fits what is painted.
    if (TXcPtr<IXcDataItemPainter> own = XcQuery<IXcDataItemPainter>(item))
      own->Measure(Canvas(), size);
    else if (TXcPtr<IXcDataItemsPainter> list = FindListPainter(item.Get()))
      list->MeasureOne(Canvas(), item.Get(), size);
  });
  height = std::max(height, static_cast<int>(size.cy));
}

int TXcCustomComboBox::StartHeight(int index) const {
  if (FLastItemHeight > 0) return FLastItemHeight;
  LRESULT h = SendMessageW(Handle(), CB_GETITEMHEIGHT, static_cast<WPARAM>(index), 0);
  return h > 0 ? static_cast<int>(h) : 0;
}

void TXcCustomComboBox::MeasureAllEntries() {
  if (!HandleAllocated()) return;
  // With fixed heights entry 0 stands for the whole list, so only -1 and 0 are set. With variable
  // heights and 3 entries the loop covers -1, 0, 1 and 2.
  const int last = FFixedHeight ? 0 : static_cast<int>(SendMessageW(Handle(), CB_GETCOUNT, 0, 0)) - 1;
  for (int index = -1; index <= last; ++index) {
    int height = StartHeight(index);
    MeasureEntry(index, height);
    // CB_SETITEMHEIGHT accepts no height above 255, and a height of 0 would make the entry
    // invisible.
    SendMessageW(Handle(), CB_SETITEMHEIGHT, static_cast<WPARAM>(index), std::clamp(height, 1, 255));
  }
}

void TXcCustomComboBox::DrawItem(int index, const TRect& rect, TOwnerDrawState state) {
  if (ComponentState() & csDestroying) return;
  if (FMeasureStyle == cmsBeforeDraw && !FFixedHeight && HandleAllocated()) {
    // What is drawn in the selection field carries a real index, but its height is stored under
    // -1.
    const int measured = (state & odComboBoxEdit) ? -1 : index;
    int height = StartHeight(measured);
    MeasureEntry(measured, height);
    SendMessageW(Handle(), CB_SETITEMHEIGHT, static_cast<WPARAM>(measured), std::clamp(height, 1, 255));
  }
  if (OnDrawItem && OwnerDrawn()) {
    OnDrawItem(this, index, rect, state);
    return;
  }
  TXcProviderDrawState drawState = ProviderDrawState(state);
  if (!Enabled()) drawState |= 6;
  TCanvas* canvas = Canvas();
  TXcPtr<IXcDataConsumerRows> rows = FProviderMode ? Rows() : TXcPtr<IXcDataConsumerRows>();
  bool drawn = false;
  if (rows) {
    FProvider->WithAccess([&] {
      // Leaving here, or for a missing item, keeps drawn false, and the plain drawing at the end
      // takes over.
      if (index < 0 || index >= rows->RowCount()) return;
      TXcPtr<IXcDataItem> item = rows->ItemAtRow(index);
      if (!item) return;
      TRect r = rect;
      // Indents by depth: at level 2 with an indent of 16 the content starts 32 pixels further
      // right.
      r.Left += rows->RowLevel(index) * rows->LevelIndent();
      canvas->SetFont(*Font());
      if (state & odSelected) {
        canvas->Brush()->SetColor(clHighlight);
        canvas->Font()->SetColor(clHighlightText);
      } else {
        canvas->Brush()->SetColor(Color());
      }
      // Fills the full width, so the strip left of the indented content gets the row's background
      // too.
      canvas->FillRect(rect);
      canvas->FillRect(r);
      if (TXcPtr<IXcDataItemPainter> own = XcQuery<IXcDataItemPainter>(item)) {
        own->Paint(canvas, r, drawState);
      } else if (TXcPtr<IXcDataItemsPainter> list = FindListPainter(item.Get())) {
        list->PaintItem(canvas, r, item.Get(), drawState);
      } else {
        std::string caption;
        if (!ItemCaption(item.Get(), caption)) caption = NoTextInterface;
        canvas->TextRect(r, r.Left, r.Top, caption);
      }
      drawn = true;
    });
  }
  if (drawn) return;
  canvas->FillRect(rect);
  // An index of -1, as for an empty selection field, gets only the background.
  if (index >= 0 && index < EntryCount()) canvas->TextOut(rect.Left + 2, rect.Top, EntryText(index));
}

// ---- Messages ------------------------------------------------------------------------

void TXcCustomComboBox::HandleMessage(TMessage& msg) {
  // The read-only test must come first, or typed characters would still move the selection through
  // SearchTyped.
  if (SwallowedWhileReadOnly(msg)) return;
  if (SearchTyped(msg)) return;
  if (msg.Msg == CN_COMMAND && HiWord(static_cast<uintptr_t>(msg.WParam)) == CBN_EDITCHANGE) {
    if (FCompleting) {
      msg.Result = 0;
      return;
    }
    if (FAutoComplete && HandleAllocated()) CompleteTyped();
  }
  if (FProviderMode) {
    switch (msg.Msg) {
    case CB_FINDSTRING:
    case CB_SELECTSTRING:
    case CB_FINDSTRINGEXACT: {
      const std::string text = msg.LParam ? WideToAnsi(reinterpret_cast<const wchar_t*>(msg.LParam)) : std::string();
      // The window's entries hold no text to search, so the rows answer. The cast brings a start
      // of -1 back from the unsigned parameter, which FindRowText takes as a search from row 0.
      const int row = FindRowText(static_cast<int>(static_cast<intptr_t>(msg.WParam)), text, msg.Msg == CB_FINDSTRINGEXACT);
      if (msg.Msg == CB_SELECTSTRING && row >= 0) SendMessageW(Handle(), CB_SETCURSEL, static_cast<WPARAM>(row), 0);
      msg.Result = row;
      return;
    }
    case CN_COMMAND:
      if (HiWord(static_cast<uintptr_t>(msg.WParam)) == CBN_SELCHANGE) {
        TXcPtr<IXcDataConsumerRows> rows = Rows();
        TXcPtr<IXcDataItem> item;
        std::string caption;
        const int index = ItemIndex();
        if (rows) {
          FProvider->WithAccess([&] {
            if (index >= 0 && index < rows->RowCount()) item = rows->ItemAtRow(index);
            if (item) ItemCaption(item.Get(), caption);
          });
        }
        // The window cannot supply the text of a blank entry, so the selected row's caption is
        // written here; a row without a caption empties the box.
        TControl::SetText(caption);
        TControlWatch alive(this);
        Click();
        if (alive.Alive()) Select();
        // Click and Select can each run a handler that frees the box, so its existence is checked
        // again before FProvider is used.
        if (alive.Alive()) FProvider->ReportItemSelected(item.Get());
        msg.Result = 0;
        return;
      }
      break;
    }
  }
  TXcExCustomComboBox::HandleMessage(msg);
  // Measures only after the base class has handled the message, and gives list mode its single
  // full measuring under cmsAfterCreate.
  if (msg.Msg == WM_INITDIALOG && FMeasureStyle == cmsAfterCreate) MeasureAllEntries();
}
