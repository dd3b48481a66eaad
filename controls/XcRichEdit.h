// The rich edit box: a memo whose window is the system's rich edit control,
// with its character and paragraph attributes, its text as a list of lines,
// loading and saving through conversions (plain text and RTF, files and
// streams) and the container side of embedded OLE objects.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "controls/XcBase.h"
#include "controls/XcRichEditFrame.h"
#include "platform/gui/Graphics.h"
#include "platform/gui/Menus.h"
#include "platform/gui/Ole.h"
#include "platform/rtl/StringList.h"

#include <richedit.h>

class TXcCustomRichEdit;
class TStream;
class TMemoryStream;
class TCustomForm;

// ---- The library --------------------------------------------------------------------

// The rich edit library's version: 1 when only the old library could be
// loaded, 2 and up from the newer library's version resource; 0 when none
// is loaded. The library is loaded on first use (the first control made),
// which registers its window classes, and stays for the process.
int XcRichEditVersion();
// The four clipboard formats of rich text and embedded objects.
struct TXcRichEditFormats {
  UINT EmbeddedObject = 0, LinkSource = 0, RichText = 0, RichTextNoObjects = 0;
};
const TXcRichEditFormats& XcRichEditClipboardFormats();
// The version for a library's version resource (major * 65536 + minor):
// the minor divided by 10, 0 giving 2.
int XcRichEditVersionFromFileVersion(uint32_t fileVersion);
// The old library (version 1) leaves the 3 pixels along the right edge of
// its client area unpainted when only part of them is updated: the strip to
// invalidate as well for an update rectangle, or an empty rectangle when
// the update does not reach it.
TRect XcRichEditRightStrip(const TRect& client, const TRect& update);

// The name the objects' servers are given for the program: the
// application's title, trimmed, or the executable's file name.
std::string XcApplicationTitle();

// ---- Attributes ---------------------------------------------------------------------

enum TXcAttributeKind : uint8_t { akDefault = 0, akSelection = 1, akWord = 2 };

class TXcTextAttributes : public TPersistent {
public:
  TXcTextAttributes(TXcCustomRichEdit* richEdit, TXcAttributeKind kind);
  const char* ClassName() const noexcept override { return "TXcTextAttributes"; }
  TXcAttributeKind Kind() const { return FKind; }

  TFontCharset Charset() const;
  void SetCharset(TFontCharset v);
  TColor Color() const;
  void SetColor(TColor v);
  std::string Name() const;
  void SetName(const std::string& v);
  TFontPitch Pitch() const;
  void SetPitch(TFontPitch v);
  TFontStyles Style() const;
  void SetStyle(TFontStyles v);
  // In points.
  int Size() const;
  void SetSize(int v);
  // The face's weight (CHARFORMAT2 only; 0 without).
  int Weight() const;

  // From a font or from another attributes object; anything else raises
  // the assignment error.
  void Assign(const TPersistent& source) override;

protected:
  // Into a font (colour, name, character set, style, size and pitch).
  void AssignTo(TPersistent& dest) const override;

public:

  // The whole format as the window reports it (zero-filled without one).
  CHARFORMAT2W ReadFormat() const;
  void WriteFormat(CHARFORMAT2W& format) const;

private:
  WPARAM Target() const;
  TXcCustomRichEdit* FRichEdit;
  TXcAttributeKind FKind;
};

enum TXcAlignment : uint8_t { xaLeft, xaRight, xaCenter, xaJustify };
enum TXcNumbering : uint8_t { nsNone = 0, nsBullet = 1 };

class TXcParaAttributes : public TPersistent {
public:
  explicit TXcParaAttributes(TXcCustomRichEdit* richEdit);
  const char* ClassName() const noexcept override { return "TXcParaAttributes"; }

  TXcAlignment Alignment() const;
  void SetAlignment(TXcAlignment v);
  // In points.
  int FirstIndent() const;
  void SetFirstIndent(int v);
  int LeftIndent() const;
  void SetLeftIndent(int v);
  int RightIndent() const;
  void SetRightIndent(int v);
  int Numbering() const;
  void SetNumbering(int v);
  int TabCount() const;
  // Tab stop 0..30 in points; writes of 31 and above are ignored.
  int Tab(int index) const;
  void SetTab(int index, int v);
  // False: the first indent from the margin, the left indent the offset of
  // the following lines; True: the first indent relative to the left one.
  bool RelativeFirstIndent() const { return FRelative; }
  void SetRelativeFirstIndent(bool v) { FRelative = v; }

  void Assign(const TPersistent& source) override;
  PARAFORMAT2 ReadFormat() const;
  void WriteFormat(PARAFORMAT2& format) const;

private:
  TXcCustomRichEdit* FRichEdit;
  bool FRelative = false;
};

// ---- Lines, loading and saving ----------------------------------------------------

enum TXcStreamFormat : uint8_t { sfDefault, sfRichText, sfPlainText };
enum TXcStreamModeFlag : uint8_t { smSelection = 1, smPlainRtf = 2, smNoObjects = 4, smUnicode = 8 };
using TXcStreamMode = uint8_t;

// The conversions that move the content in and out: each reads or writes a
// file or a stream and reports progress.
class TXcConversion {
public:
  virtual ~TXcConversion() = default;
  virtual bool AcceptsExtension(const std::string& ext, bool forWriting) const;
  virtual bool CanConvert(bool forWriting) const;
  virtual std::string Filter() const;
  // 1 any, 2 plain text, 3 rich text.
  virtual int TextKind() const;
  virtual bool IsFileOfFormat(const std::string& fileName) const;
  virtual bool IsStreamOfFormat(TStream& stream) const;
  virtual bool OpenFile(const std::string& fileName, bool forWriting);
  virtual bool OpenStream(TStream& stream, bool forWriting);
  virtual void SetParentWindow(HWND wnd) { FParentWindow = wnd; }
  virtual void Close() { FParentWindow = nullptr; }
  virtual bool Rewind();
  virtual int64_t ReadBuffer(void* buffer, int64_t count);
  virtual int64_t WriteBuffer(const void* buffer, int64_t count);
  virtual bool UserCancel() const { return false; }
  virtual bool Failed() const { return false; }
  virtual std::string FailureMessage() const { return {}; }

  HWND ParentWindow() const { return FParentWindow; }
  int PercentDone() const { return FPercentDone; }
  std::function<void(int percent)> OnProgress;

protected:
  void ReportProgress(int percent);
  void ResetProgress() { FPercentDone = 0; }

private:
  HWND FParentWindow = nullptr;
  int FPercentDone = 0;
};

class TXcStreamConversion : public TXcConversion {
public:
  ~TXcStreamConversion() override;
  bool OpenFile(const std::string& fileName, bool forWriting) override;
  bool OpenStream(TStream& stream, bool forWriting) override;
  void Close() override;
  bool Rewind() override;
  int64_t ReadBuffer(void* buffer, int64_t count) override;
  int64_t WriteBuffer(const void* buffer, int64_t count) override;
  TStream* Stream() const { return FStream; }

private:
  void Advance(int64_t count);
  TStream* FStream = nullptr;
  int64_t FStart = 0;
  int64_t FSize = 0;
  bool FOwnsStream = false;
  int64_t FConverted = 0;
};

class TXcTextConversion : public TXcStreamConversion {
public:
  bool AcceptsExtension(const std::string& ext, bool forWriting) const override;
  std::string Filter() const override { return "Plain text (*.txt)|*.txt"; }
  int TextKind() const override { return 2; }
};

class TXcRTFConversion : public TXcStreamConversion {
public:
  bool AcceptsExtension(const std::string& ext, bool forWriting) const override;
  std::string Filter() const override { return "Rich Text Format (*.rtf)|*.rtf"; }
  int TextKind() const override { return 3; }
  bool IsFileOfFormat(const std::string& fileName) const override;
  bool IsStreamOfFormat(TStream& stream) const override;
};

// The process's conversions: the RTF one, then the plain-text one.
class TConversionFormatList {
public:
  TConversionFormatList();
  TXcRTFConversion& RTF() { return FRTF; }
  TXcTextConversion& Text() { return FText; }
  TXcConversion& Items(int index) { return index == 0 ? static_cast<TXcConversion&>(FRTF) : FText; }
  int Count() const { return 2; }
  // The conversion for a file name (by extension; for reading the file's
  // content must pass too), or for a stream; the RTF one when none fits.
  TXcConversion& ForFile(const std::string& fileName, bool forWriting);
  TXcConversion& ForStream(TStream& stream, bool forWriting);

private:
  TXcRTFConversion FRTF;
  TXcTextConversion FText;
};
TConversionFormatList& ConversionFormatList();

// The control's text as a list of lines. Reads ask the window; writes
// replace text in it.
class TXcRichEditStrings : public TStrings {
public:
  LEXARO_CLASS_NAME(TXcRichEditStrings)
  explicit TXcRichEditStrings(TXcCustomRichEdit* richEdit) : FRichEdit(richEdit) {}

  int GetCount() const override;
  std::string Get(int index) const override;
  void Put(int index, const std::string& s) override;
  void Insert(int index, const std::string& s) override;
  void Delete(int index) override;
  void Clear() override;
  void SetText(const std::string& text) override;
  void AddStrings(const TStrings& source) override;

  void LoadFromFile(const std::string& fileName) override;
  void SaveToFile(const std::string& fileName) const override;
  void LoadFromStream(TStream& stream) override;
  void SaveToStream(TStream& stream) const override;

  TXcStreamFormat Format() const { return FFormat; }
  void SetFormat(TXcStreamFormat v) { FFormat = v; }
  TXcStreamMode Mode() const { return FMode; }
  void SetMode(TXcStreamMode v) { FMode = v; }

protected:
  void SetUpdateState(bool updating) override;

private:
  friend class TXcCustomRichEdit;
  // The whole content as 16-bit plain text (plain) or RTF, whatever the
  // control's StreamFormat and StreamMode: what the control keeps for
  // itself across a new window or a change of text mode.
  void SaveWhole(TStream& stream, bool plain) const;
  void LoadWhole(TStream& stream, bool plain);
  void Load(TXcConversion& conversion, bool fromFile, const std::string& fileName, TStream* stream);
  void Save(TXcConversion& conversion, bool toFile, const std::string& fileName, TStream* stream) const;
  TXcStreamFormat EffectiveFormat(const TXcConversion& conversion) const;
  TXcCustomRichEdit* FRichEdit;
  TXcStreamFormat FFormat = sfDefault;
  TXcStreamMode FMode = 0;
};

// ---- OLE container side -------------------------------------------------------------

// The control's answers to the rich edit's questions about embedded objects.
// Its count only counts: the control makes it and frees it.
class TRichEditOleCallback : public IRichEditOleCallback {
public:
  explicit TRichEditOleCallback(TXcCustomRichEdit* richEdit) : FRichEdit(richEdit) {}
  virtual ~TRichEditOleCallback();
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** obj) override;
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++FRefCount); }
  ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(--FRefCount); }
  HRESULT STDMETHODCALLTYPE GetNewStorage(LPSTORAGE* storage) override;
  HRESULT STDMETHODCALLTYPE GetInPlaceContext(LPOLEINPLACEFRAME* frame, LPOLEINPLACEUIWINDOW* doc,
                                              LPOLEINPLACEFRAMEINFO frameInfo) override;
  HRESULT STDMETHODCALLTYPE ShowContainerUI(BOOL show) override;
  HRESULT STDMETHODCALLTYPE QueryInsertObject(LPCLSID, LPSTORAGE, LONG) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE DeleteObject(LPOLEOBJECT object) override;
  HRESULT STDMETHODCALLTYPE QueryAcceptData(LPDATAOBJECT, CLIPFORMAT*, DWORD, BOOL, HGLOBAL) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE GetClipboardData(CHARRANGE*, DWORD, LPDATAOBJECT* data) override;
  HRESULT STDMETHODCALLTYPE GetDragDropEffect(BOOL, DWORD, LPDWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetContextMenu(WORD, LPOLEOBJECT, CHARRANGE*, HMENU*) override { return E_NOTIMPL; }
  long RefCount() const { return FRefCount; }
  // The parent form's frame, which is also the document window, while an
  // object is (or is about to be) active in place; null otherwise.
  TXcOleFrame* FrameForm() const { return FFrameForm.Get(); }
  TXcOleFrame* DocForm() const { return FDocForm.Get(); }

private:
  void PrepareFrame();
  void MakeActiveOleControl();
  void EndActivation();
  TXcCustomRichEdit* FRichEdit;
  long FRefCount = 0;
  TComPtr<TXcOleFrame> FFrameForm, FDocForm;
  HACCEL FAccelTable = nullptr;
  int FAccelCount = 0;
};

// ---- The control --------------------------------------------------------------------

enum TXcLangOption : uint8_t { rlAutoKeyboard = 1, rlAutoFont = 2, rlImeCancelComplete = 4, rlImeAlwaysSendNotify = 8 };
using TXcLangOptions = uint8_t;
enum TXcSelectionTypeFlag : uint8_t { stText = 1, stObject = 2, stMultiChar = 4, stMultiObject = 8 };

using TRichEditProtectChange = std::function<void(TObject* sender, int startPos, int endPos, bool& allowChange)>;
using TRichEditProtectChangeEx =
    std::function<void(TObject* sender, const TMessage& msg, int startPos, int endPos, bool& allowChange)>;
using TRichEditResizeEvent = std::function<void(TObject* sender, const TRect& rect)>;
using TRichEditSaveClipboard = std::function<void(TObject* sender, int numObjects, int numChars, bool& saveClipboard)>;
using TRichEditURLClickEvent = std::function<void(TObject* sender, const std::string& urlText, TMouseButton button)>;
using TRichEditProgressEvent = std::function<void(TObject* sender, int percentDone)>;
using TRichEditFindErrorEvent = std::function<void(TObject* sender, const std::string& findText)>;
using TRichEditFindCloseEvent = std::function<void(TObject* sender, TObject* dialog)>;

class TXcCustomRichEdit : public TXcExCustomMemo {
public:
  LEXARO_CLASS_NAME(TXcCustomRichEdit)
  explicit TXcCustomRichEdit(TComponent* owner);
  ~TXcCustomRichEdit() override;

  // The library's version. The library is loaded when a control first asks,
  // most often as it makes its window: loading it cost a program that makes
  // a rich edit at start and shows it later as much as the rest of the form.
  int Version() const {
    if (FVersion < 0) FVersion = XcRichEditVersion();
    return FVersion;
  }

  TXcTextAttributes* DefAttributes() const { return FDefAttributes.get(); }
  TXcTextAttributes* SelAttributes() const { return FSelAttributes.get(); }
  TXcTextAttributes* WordAttributes() const { return FWordAttributes.get(); }
  TXcParaAttributes* Paragraph() const { return FParagraph.get(); }
  // Hides the memo's own list: the rich edit's lines.
  TXcRichEditStrings* Lines() const { return FLines.get(); }
  void SetLines(const TStrings* v);
  // The paragraph alignment given again whenever the reading direction
  // changes.
  TAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TAlignment v);

  bool AdvancedTypography() const;
  void SetAdvancedTypography(bool v);
  bool AutoAdvancedTypography() const { return FAutoAdvancedTypography; }
  void SetAutoAdvancedTypography(bool v) { FAutoAdvancedTypography = v; }
  bool AutoURLDetect() const;
  void SetAutoURLDetect(bool v);
  bool AutoVerbMenu() const { return FAutoVerbMenu; }
  void SetAutoVerbMenu(bool v) { FAutoVerbMenu = v; }
  bool AllowObjects() const { return FAllowObjects; }
  void SetAllowObjects(bool v);
  bool AllowInPlace() const { return FAllowInPlace; }
  void SetAllowInPlace(bool v) { FAllowInPlace = v; }
  bool ForceUndo() const { return FForceUndo; }
  void SetForceUndo(bool v) { FForceUndo = v; }
  bool HideSelection() const { return FHideSelection; }
  void SetHideSelection(bool v);
  bool HideScrollBars() const { return FHideScrollBars; }
  void SetHideScrollBars(bool v);
  TXcLangOptions LangOptions() const;
  void SetLangOptions(TXcLangOptions v);
  bool OLEDragDrop() const { return FOLEDragDrop; }
  void SetOLEDragDrop(bool v);
  bool PlainText() const { return FPlainText; }
  virtual void SetPlainText(bool v);
  bool SelectionBar() const { return FSelectionBar; }
  void SetSelectionBar(bool v);
  TXcStreamFormat StreamFormat() const { return FLines->Format(); }
  void SetStreamFormat(TXcStreamFormat v) { FLines->SetFormat(v); }
  TXcStreamMode StreamMode() const { return FLines->Mode(); }
  void SetStreamMode(TXcStreamMode v) { FLines->SetMode(v); }
  const std::string& Title() const { return FTitle; }
  void SetTitle(const std::string& v);
  int UndoLimit() const { return FUndoLimit; }
  void SetUndoLimit(int v);
  bool UseFixedPopup() const { return FUseFixedPopup; }
  void SetUseFixedPopup(bool v) { FUseFixedPopup = v; }
  bool WordSelection() const;
  void SetWordSelection(bool v);
  int Zoom() const;
  void SetZoom(int v);

  // The selection, in characters of the window's text.
  int SelStart() const;
  void SetSelStart(int v);
  int SelLength() const;
  void SetSelLength(int v);
  std::string SelText() const;
  std::wstring SelTextW() const;
  // Replaces the selection; the caret follows the new text.
  void SetSelText(const std::string& v);
  void SetSelTextW(const std::wstring& v);
  // Up to size - 1 characters of the selection and a closing zero; the count copied.
  int GetSelTextBuf(char* buffer, int size) const;
  // Column and row of the caret.
  TPoint CaretPos() const;
  std::wstring GetTextRange(int startPos, int endPos) const;
  // Flags of TXcSelectionTypeFlag; 0 without a window.
  int SelectionType() const;
  // Closes the embedded objects, empties the text, clears the modified state.
  void Clear();
  // In printer pixels; empty: the whole page.
  const TRect& PageRect() const { return FPageRect; }
  void SetPageRect(const TRect& r) { FPageRect = r; }
  // Prints the content on the printer as a document named caption; the
  // number of pages printed. Stops when the rich edit places nothing more
  // on a page (a page too small for one line), so it always ends.
  virtual int PrintContent(const std::string& caption);
  // The rectangle of the last resize request.
  const TRect& RequestedSize() const { return FRequestedSize; }
  // The object verbs menu of the last context menu (null when none).
  TPopupMenu* ObjectVerbMenu() const { return FVerbMenu.get(); }
  // The menu a context-menu request shows now (the control's own, the verb
  // menu, the standard edit menu, or none), built as the request builds it.
  TPopupMenu* ContextMenuFor();
  IRichEditOle* RichEditOle() const { return FRichEditOle.Get(); }
  TRichEditOleCallback* OleCallback() const { return FCallback.get(); }
  // Closes every embedded object (deactivated first when active in place).
  void CloseObjects();
  // The standard properties dialog of the selected object (not for one
  // active in place); true when it ended with OK.
  virtual bool ObjectPropertiesDialog();

  TNotifyEvent OnSelectionChange;
  TRichEditResizeEvent OnResizeRequest;
  TRichEditProtectChange OnProtectChange;
  TRichEditProtectChangeEx OnProtectChangeEx;
  TRichEditSaveClipboard OnSaveClipboard;
  TRichEditURLClickEvent OnURLClick;
  TRichEditFindErrorEvent OnTextNotFound;
  TRichEditFindCloseEvent OnCloseFindDialog;
  TNotifyEvent OnHorizontalScroll;
  TNotifyEvent OnVerticalScroll;
  TRichEditProgressEvent OnConversionProgress;

  // Sends a message to the window (created if needed).
  LRESULT Send(UINT msg, WPARAM wParam, LPARAM lParam) const;
  bool LineUpdating() const { return FLineUpdate; }

protected:
  virtual void NotifyTextNotFound(const std::string& findText);
  virtual void NotifyResizeRequest(const TRect& rect);
  virtual void NotifyFindDialogClosed(TObject* dialog);
  // One step of printing: EM_FORMATRANGE (the library's page formatting);
  // the first character of the next page.
  virtual LRESULT FormatRange(bool render, FORMATRANGE* range);

  void CreateParams(TCreateParams& params) override;
  void CreateWnd() override;
  void DestroyWnd() override;
  void HandleMessage(TMessage& msg) override;
  void OwnFontChanged() override;
  void OwnColorChanged() override;
  std::wstring GuardedText() override;
  std::wstring ReadBackText() override;
  bool PastedText(unsigned format, std::wstring& text) override;

private:
  friend class TXcRichEditStrings;
  friend class TXcParaAttributes;
  friend class TRichEditOleCallback;
  void ReplaceSelection(TMessage& msg);
  // Text set whole, which holds back the marks with no base (see
  // MarkBases.h); true when the message was answered here.
  bool GuardWholeText(TMessage& msg);
  // RTF coming in (loaded, set, or pasted at the selection): judged by the
  // text it shows, which pass gives the window as RTF when it can go in as
  // asked; true when the message was answered.
  bool GuardRtf(TMessage& msg, const std::string& rtf, bool selection, const std::function<void(std::string_view)>& pass);
  bool GuardRtfPaste(TMessage& msg);
  // The clipboard's RTF (format: the one asked for, 0 for the window's
  // choice): empty when there is none the window would take.
  std::string ClipboardRtf(unsigned format);
  void HandleNotify(TMessage& msg);
  void HandleLink(const ENLINK& link);
  void ApplyFontToDefault();
  void SetEventMaskBit(DWORD bit, bool on);
  void ApplyHostNames();
  void RecreateIfWindow();
  void PaintVersionOne(TMessage& msg);

  mutable int FVersion = -1;
  bool FHideScrollBars = true, FSelectionBar = true, FAutoURLDetect = true, FWordSelection = true, FPlainText = false;
  std::unique_ptr<TXcTextAttributes> FSelAttributes, FDefAttributes, FWordAttributes;
  std::unique_ptr<TXcParaAttributes> FParagraph;
  int FUndoLimit = 100;
  std::unique_ptr<TXcRichEditStrings> FLines;
  std::unique_ptr<TMemoryStream> FKeptContent;
  // Each paragraph's start and format, kept beside the RTF while the window
  // is re-created: the library's RTF writer does not keep every paragraph
  // attribute (Wine's swaps the indents).
  std::vector<std::pair<LONG, PARAFORMAT2>> FKeptParagraphs;
  bool FHideSelection = true;
  TXcLangOptions FLangOptions = rlAutoFont;
  bool FKeptModified = false;
  bool FLineUpdate = false;
  TRect FPageRect{};
  CHARRANGE FLinkRange{-1, -1};
  TMouseButton FLinkButton = mbLeft;
  bool FAllowObjects = true;
  std::unique_ptr<TRichEditOleCallback> FCallback;
  TComPtr<IRichEditOle> FRichEditOle;
  std::unique_ptr<TPopupMenu> FVerbMenu;
  TAlignment FAlignment = taLeftJustify;
  std::string FTitle;
  bool FAutoVerbMenu = true, FAllowInPlace = true, FAutoAdvancedTypography = true, FAdvancedTypography = false;
  bool FOLEDragDrop = true;
  bool FForceUndo = true, FUseFixedPopup = true;
  int FZoom = 100;
  TRect FRequestedSize{};
};

class TXcRichEdit : public TXcCustomRichEdit {
public:
  LEXARO_CLASS_NAME(TXcRichEdit)
  using TXcCustomRichEdit::TXcCustomRichEdit;
};
