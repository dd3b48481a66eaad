// The extended combo box: a read-only mode, a grey placeholder while empty
// and unfocused, a pixel limit on the typed text, an exact search over its
// strings, and a second way of filling the list: from a data provider, whose
// item tree it shows as indented rows drawn by the provider's painters.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "controls/XcBase.h"
#include "controls/XcDataConsumer.h"
#include "controls/XcEditMenu.h"

enum TXcComboBoxMeasureStyle { cmsStandard, cmsAfterCreate, cmsBeforeDraw };

// The clock of the list styles' incremental search. Tests replace it; an
// empty function puts GetTickCount back.
void SetXcComboTicksOverride(std::function<DWORD()> ticks);

// The text of entry index of a combo box window, however long it is (the
// buffer is sized from the entry's own length). EListError for a bad index.
std::string XcComboEntryText(HWND wnd, int index);

class TXcCustomComboBox;

// The combo box's strings. In window mode they are the layer's list, shown
// by the window; in internal mode (while a provider's rows fill the window)
// they wait in an internal list. Changing them from outside drops the
// provider first, which brings them back to the window.
class TXcComboBoxStrings : public TListControlItems {
public:
  LEXARO_CLASS_NAME(TXcComboBoxStrings)
  explicit TXcComboBoxStrings(TXcCustomComboBox& combo);

  int GetCount() const override;
  std::string Get(int index) const override;
  void* GetObjectAt(int index) const override;
  void PutObjectAt(int index, void* object) override;
  void InsertObject(int index, const std::string& s, void* object) override;
  using TListControlItems::InsertObject;
  int AddObject(const std::string& s, void* object) override;
  using TListControlItems::AddObject;
  void Delete(int index) override;
  void Clear() override;
  int IndexOf(const std::string& s) const override;

  bool InternalMode() const { return FInternalMode; }
  TStringList* InternalList() const { return FInternalList.get(); }
  // While above zero in internal mode, the strings count none and a clear
  // does nothing (the window is going away, the strings stay).
  void BeginDestroy() { ++FDestroyCount; }
  void EndDestroy() {
    if (FDestroyCount > 0) --FDestroyCount;
  }
  virtual void MoveEntriesToInternalList();
  virtual void RestoreEntriesToWindow();

protected:
  void SetUpdateState(bool updating) override;

private:
  // Loading a stored form while in internal mode: changes go to the internal list.
  bool LoadingInternally() const;
  void DropProvider();
  void Redraw(bool on);
  TXcCustomComboBox& FCombo;
  std::unique_ptr<TStringList> FInternalList;
  bool FInternalMode = false;
  bool FUpdating = false;
  int FDestroyCount = 0;
};

class TXcCustomComboBox : public TXcExCustomComboBox {
  LEXARO_CLASS(TXcCustomComboBox)

public:
  explicit TXcCustomComboBox(TComponent* owner);
  ~TXcCustomComboBox() override;

  TXcMaxPixel* MaxPixel() const { return FMaxPixel.get(); }
  // Typing completes from the entries: in a box with an edit part the first
  // entry that begins with the typed text fills the rest, selected; in a
  // list the keys typed within half a second are searched together.
  bool AutoComplete() const { return FAutoComplete; }
  void SetAutoComplete(bool v) { FAutoComplete = v; }
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool v);
  // Streamed as a sub-object; assigning the property itself does nothing.
  TXcDataConsumer* Provider() const { return FProvider; }
  // Whether the list shows the provider's rows: exactly while a provider is set.
  bool ProviderModeActive() const { return FProviderMode; }
  TXcComboBoxMeasureStyle MeasureStyle() const { return FMeasureStyle; }
  // Re-creates the window.
  void SetMeasureStyle(TXcComboBoxMeasureStyle v);
  const std::string& EmptyValue() const { return FEmptyValue; }
  void SetEmptyValue(const std::string& v);
  TColor EmptyFontColor() const { return FEmptyFontColor; }
  void SetEmptyFontColor(TColor v) { FEmptyFontColor = v; }
  bool EmptyValueShown() const { return FShowingEmptyValue; }
  // Empty while the placeholder is shown.
  virtual std::string Text() const;
  virtual void SetText(const std::string& v);
  // The strings of list mode, kept here while the provider's rows are shown.
  TStrings* InternalList() const { return FStrings->InternalList(); }
  TXcComboBoxStrings* ComboStrings() const { return FStrings; }

  // The first entry equal to text, from index 0; -1 when none.
  int FindExactItem(const std::string& text, bool caseSensitive = true) const;
  // The first row after startIndex (wrapping, startIndex itself last) whose
  // caption equals text (exact) or begins with it, ignoring case; -1 when none.
  int FindRowText(int startIndex, const std::string& text, bool exact);
  // Rows in provider mode, else the strings.
  int EntryCount();
  virtual std::string EntryText(int index);
  virtual void MeasureEntry(int index, int& height);
  void MeasureAllEntries();
  // Makes the window's entry count the row count in provider mode.
  void SyncEntryCount();
  virtual void HideEmptyValue();
  virtual void ShowEmptyValue();
  void SetItemHeight(int v);

protected:
  void CreateParams(TCreateParams& params) override;
  void CreateWnd() override;
  void DestroyWnd() override;
  void HandleMessage(TMessage& msg) override;
  void DrawItem(int index, const TRect& rect, TOwnerDrawState state) override;
  void MeasureItem(int index, int& height) override;
  void DoEnter() override;
  void DoExit() override;
  void Loaded() override;

private:
  void ConsumerNotified(TObject* sender, int reason);
  void RowServiceCreated(TObject* sender, TAggregatedPersistentEx* service);
  void MaxPixelSettingsChanged(TObject* sender);
  TXcPtr<IXcDataConsumerRows> Rows();
  bool SwallowedWhileReadOnly(TMessage& msg);
  // The first entry that begins with text, ignoring case; -1 when none.
  int FindPrefix(const std::string& text);
  bool SearchTyped(TMessage& msg);
  void CompleteTyped();
  HWND EditPart() const;
  bool OwnerDrawn() const;
  // The last written ItemHeight, else the window's height of entry index.
  int StartHeight(int index) const;
  std::unique_ptr<TXcMaxPixel> FMaxPixel;
  TXcDataConsumer* FProvider = nullptr;
  TXcComboBoxStrings* FStrings; // the base's Items, owned there
  bool FAutoComplete = true;
  bool FCompleting = false;
  std::string FSearchText;
  DWORD FLastKeyTime = 0;
  std::string FTyped; // the edit part's text as last typed
  bool FReadOnly = false;
  bool FProviderMode = false;
  bool FSwitching = false;
  bool FFixedHeight = true;
  TXcComboBoxMeasureStyle FMeasureStyle = cmsStandard;
  int FLastItemHeight = 0;
  std::string FEmptyValue;
  bool FShowingEmptyValue = false;
  TColor FEmptyFontColor;
  TColor FSavedFontColor = clWindowText;
};

class TXcComboBox : public TXcCustomComboBox {
  LEXARO_CLASS(TXcComboBox)

public:
  using TXcCustomComboBox::TXcCustomComboBox;
};
