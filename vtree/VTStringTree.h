// The tree whose cells show text. It keeps no text: every cell's text is
// asked of the owner (OnGetText) when it is painted, measured, searched or
// edited. The main column's text width is cached per node. Cells are edited
// in place by an edit link; the default one is a single edit control that
// keeps the exact UTF-16 text.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/gui/StdCtrls.h"
#include "vtree/BaseVTree.h"

enum TVSTTextType { ttNormal, ttStatic };

enum TVTStringOption : uint8_t {
  toSaveCaptions = 1u << 0,
  toShowStaticText = 1u << 1,
  toAutoAcceptEditChange = 1u << 2,
};
using TVTStringOptions = uint8_t;

class TCustomVStringTree;

// The nodes an export walks, in tree order.
enum TExportNodeSource { ensAll, ensInitialized, ensSelected, ensCutCopySet, ensVisible };

// Text built up in steps of 4096 units, so that a large export copies its
// text only a few times.
class TBufferedString {
public:
  void PutText(std::string_view s);
  void AppendLineBreak() { PutText("\r\n"); }
  std::string AsText() const& { return FBuffer; }
  std::string AsText() && { return std::move(FBuffer); }
  // Room for size units in all, taken at once.
  void Reserve(size_t size) { FBuffer.reserve(size); }
  size_t Length() const { return FBuffer.size(); }

private:
  std::string FBuffer;
};
class TWideBufferedString {
public:
  void PutText(std::wstring_view s);
  void AppendLineBreak() { PutText(L"\r\n"); }
  std::wstring AsText() const { return FBuffer; }

private:
  std::wstring FBuffer;
};

// "#RRGGBB" of a colour (system colours resolved).
std::string AppendHexColor(TColor color);
// A font as CSS: a class rule ".name{font:...}" or, without a name, an
// inline style attribute.
std::string AppendCssFont(const std::string& className, const TFont& font);
// The clipboard's "HTML Format" around an HTML fragment: a header whose
// eight-digit offsets point at the document and at the fragment markers.
std::string WrapHtmlFragment(const std::string& html);

class TCustomStringTreeOptions : public TCustomVTreeOptions {
public:
  LEXARO_CLASS(TCustomStringTreeOptions)
  explicit TCustomStringTreeOptions(TBaseVTree* owner) : TCustomVTreeOptions(owner) {}
  TVTStringOptions StringOptions() const { return FStringOptions; }
  void SetStringOptions(TVTStringOptions value);

protected:
  void AssignTo(TPersistent& dest) const override;

private:
  TVTStringOptions FStringOptions = toSaveCaptions | toAutoAcceptEditChange;
};
using TStringTreeOptions = TCustomStringTreeOptions;

using TVSTGetTextEvent =
    std::function<void(TBaseVTree*, PVNode, TColumnIndex, TVSTTextType, std::wstring& CellText)>;
using TVTPaintText = std::function<void(TBaseVTree*, TCanvas* TargetCanvas, PVNode, TColumnIndex, TVSTTextType)>;
using TVSTNewTextEvent = std::function<void(TBaseVTree*, PVNode, TColumnIndex, const std::wstring& NewText)>;
using TVSTShortenStringEvent =
    std::function<void(TBaseVTree*, TCanvas*, PVNode, TColumnIndex, const std::wstring& S, int TextSpace,
                       bool RightToLeft, std::wstring& Result, bool& Done)>;

class TStringEditLink;

// The edit control of the default edit link.
class TVTEdit : public TCustomEdit {
  LEXARO_CLASS(TVTEdit)

public:
  explicit TVTEdit(const std::shared_ptr<TStringEditLink>& link);
  // Frees the control on the next pass of the message loop (never inside one
  // of its own handlers).
  virtual void DeferredFree();
  void Unlink();
  TStringEditLink* OwnerLink() const { return FOwnerLink; }

protected:
  void CreateParams(TCreateParams& params) override;
  void HandleMessage(TMessage& msg) override;
  void DoExit() override;

private:
  friend class TStringEditLink;
  std::shared_ptr<TStringEditLink> FKeepAlive;
  TStringEditLink* FOwnerLink = nullptr;
  bool FRecreating = false;
};

// Posted by the edit to itself after its text changed: it fits itself to the
// text.
constexpr UINT EditAutoAdjustMessage = 0xB7D5;

class TStringEditLink : public IVTEditLink, public std::enable_shared_from_this<TStringEditLink> {
public:
  // Made through Create, so that the edit can keep the link alive.
  static std::shared_ptr<TStringEditLink> Create();
  ~TStringEditLink() override;

  bool StartEdit() override;
  bool AbortEdit() override;
  bool FinishEdit() override;
  bool PrepareForNode(TBaseVTree* tree, PVNode node, TColumnIndex column) override;
  virtual TRect QueryBounds();
  virtual void RelayMessage(TMessage& msg);
  void PlaceEditor(const TRect& r) override;
  // Fits a single-line editor to its text (never narrower than 30 pixels).
  void FitEditToText();

  TVTEdit* EditorControl() const { return FEdit; }
  TCustomVStringTree* EditedTree() const { return FTree; }
  PVNode EditedNode() const { return FNode; }
  TColumnIndex EditedColumn() const { return FColumn; }
  TAlignment EditedAlignment() const { return FAlignment; }
  TRect EditedTextBounds() const { return FTextBounds; }
  bool EditStopped() const { return FStopped; }

protected:
  TStringEditLink() = default;
  // Makes the edit of a link made by a derived class (Create does it for
  // the plain link); self is the link's own shared pointer.
  static void MakeEditor(const std::shared_ptr<TStringEditLink>& self);

private:
  friend class TVTEdit;
  TVTEdit* FEdit = nullptr;
  TCustomVStringTree* FTree = nullptr;
  PVNode FNode = nullptr;
  TColumnIndex FColumn = ColumnNone;
  TAlignment FAlignment = taLeftJustify;
  TRect FTextBounds;
  bool FStopped = false;
};

class TCustomVStringTree : public TBaseVTree {
  LEXARO_CLASS(TCustomVStringTree)

public:
  explicit TCustomVStringTree(TComponent* owner);
  ~TCustomVStringTree() override;

  const std::wstring& DefaultText() const { return FDefaultText; }
  void SetDefaultText(const std::wstring& value);
  TCustomStringTreeOptions* StringTreeOptions() const;
  // Form storage: "WideDefaultText", and the string options of older forms.
  void DefineStoredProperties(TFiler& filer) override;
  int FontTextHeight() const { return FFontTextHeight; }
  int DotsWidth() const { return FDotsWidth; }
  // The cached width of the main column's text (0: not measured).
  int CachedTextWidth(PVNode node) const;

  std::wstring FetchCellText(PVNode node, TColumnIndex column);
  std::wstring Text(PVNode node, TColumnIndex column) { return FetchCellText(node, column); }
  virtual void RequestCellText(PVNode node, TColumnIndex column, TVSTTextType type, std::wstring& text);
  void ApplyNewCellText(PVNode node, TColumnIndex column, const std::wstring& text);
  virtual void NotifyNewText(PVNode node, TColumnIndex column, const std::wstring& text);
  virtual void NotifyPaintText(PVNode node, TCanvas* canvas, TColumnIndex column, TVSTTextType type);
  virtual std::wstring ShortenCellText(TCanvas* canvas, PVNode node, TColumnIndex column, const std::wstring& s,
                                       int width, bool rightToLeft, int dotsWidth);
  virtual int MeasureCellTextWidth(TCanvas* canvas, PVNode node, TColumnIndex column, const std::wstring& text);
  virtual int MeasureMultilineHeight(TCanvas* canvas, PVNode node, TColumnIndex column);
  // The font, text and text rectangle of a cell, as an editor needs them.
  virtual void CellTextInfo(PVNode node, TColumnIndex column, TFont& font, TRect& r, std::wstring& text);
  std::wstring NodeHintText(PVNode node, TColumnIndex column) override;
  std::wstring NodeTooltipText(PVNode node, TColumnIndex column) override { return FetchCellText(node, column); }
  void InvalidateNodeRow(PVNode node) override;
  void ReinitializeNode(PVNode node, bool recursive) override;
  void MainColumnChanged() override;

  // ---- content export and the text clipboard formats (VTExport.cpp) ----
  std::string ExportText(TExportNodeSource source, char separator);
  std::wstring ExportUnicodeText(TExportNodeSource source, wchar_t separator);
  // UTF-8 text of an HTML table.
  std::string ExportHtml(TExportNodeSource source, const std::wstring& caption);
  std::string ExportRtf(TExportNodeSource source);
  // The first node of a walk and the function that steps it.
  std::pair<PVNode, PVNode (TCustomVStringTree::*)(PVNode)> StartExportWalk(TExportNodeSource source);
  std::vector<PVNode> ExportNodes(TExportNodeSource source, int& maxLevel);
  // The visible columns in position order (none without columns).
  std::vector<TColumnIndex> ExportColumns() const;
  // The bytes of a text format with its terminator (empty for other formats).
  std::string ClipboardText(unsigned format, TExportNodeSource source);
  HGLOBAL RenderClipboardText(unsigned format, TExportNodeSource source);
  HRESULT RenderNativeFormat(const FORMATETC& format, STGMEDIUM& medium, bool forClipboard) override;
  bool LoadChunk(TStream& stream, int version, PVNode node, int chunkType, int chunkSize) override;
  struct TRtfState {
    std::vector<std::string> Fonts;
    std::vector<TColor> Colors;
    int CurrentFont = -1;
    int CurrentColor = -1;
    int CurrentSize = -1;
  };
  std::string AppendRtfText(TRtfState& state, const std::wstring& text, const TFont& font);
  std::string SelectRtfFont(TRtfState& state, const std::string& name);
  std::string SelectRtfColor(TRtfState& state, TColor color);

  TVSTGetTextEvent OnGetText;
  TVTPaintText OnPaintText;
  TVSTGetTextEvent OnGetHint;
  TVSTNewTextEvent OnNewText;
  TVSTShortenStringEvent OnShortenString;

protected:
  void StoreDescendantChunks(TStream& stream, PVNode node) override;
  bool DoGetCellIsEmpty(PVNode node, TColumnIndex column) override;
  std::shared_ptr<IVTEditLink> DoCreateEditor(PVNode node, TColumnIndex column) override;
  int DoIncrementalSearch(PVNode node, const std::wstring& text) override;
  int NodeContentWidth(PVNode node, TColumnIndex column, TCanvas* canvas) override;
  void DoPaintNode(TVTPaintInfo& info) override;
  void HandleMessage(TMessage& msg) override;
  std::wstring NodeText(PVNode node) override;

private:
  // The cell the paint pass measured just before painting it: its text is
  // asked for and measured once.
  struct TMeasuredCell {
    PVNode Node = nullptr;
    TColumnIndex Column = ColumnInvalid;
    std::wstring Text;
    int Width = 0;
  };
  TMeasuredCell FMeasuredCell;
  PVNode NextInitializedForExport(PVNode node);
  void SetCachedTextWidth(PVNode node, int width);
  void ForgetAllWidths();
  void MeasureFont(HFONT font);
  void PrepareTextFont(TVTPaintInfo& info);
  std::wstring FDefaultText = L"Node";
  int FFontTextHeight = 0;
  int FDotsWidth = 0;
  uint32_t FTextWidthOffset = 0;
};

class TVStringTree : public TCustomVStringTree {
  LEXARO_CLASS(TVStringTree)

public:
  explicit TVStringTree(TComponent* owner) : TCustomVStringTree(owner) {}
};
