// The tree whose cells show text. It keeps no text: every cell's text is
// asked of the owner (OnGetText) when it is painted, measured, searched or
// edited. The main column's text width is cached per node. Cells are edited
// in place by an edit link; the default one is a single edit control that
// keeps the exact UTF-16 text.
#pragma once

#include <memory>
#include <string>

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

class TCustomStringTreeOptions : public TCustomVTreeOptions {
public:
  explicit TCustomStringTreeOptions(TBaseVTree* owner) : TCustomVTreeOptions(owner) {}
  const char* ClassName() const noexcept override { return "TCustomStringTreeOptions"; }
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

  TVSTGetTextEvent OnGetText;
  TVTPaintText OnPaintText;
  TVSTGetTextEvent OnGetHint;
  TVSTNewTextEvent OnNewText;
  TVSTShortenStringEvent OnShortenString;

protected:
  bool DoGetCellIsEmpty(PVNode node, TColumnIndex column) override;
  std::shared_ptr<IVTEditLink> DoCreateEditor(PVNode node, TColumnIndex column) override;
  int DoIncrementalSearch(PVNode node, const std::wstring& text) override;
  int NodeContentWidth(PVNode node, TColumnIndex column, TCanvas* canvas) override;
  void DoPaintNode(TVTPaintInfo& info) override;
  void HandleMessage(TMessage& msg) override;
  std::wstring NodeText(PVNode node) override;

private:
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
