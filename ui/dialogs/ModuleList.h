// TfmBibleTexts: the module page of the preferences dialog. A grid of every
// installed module (visible check box, title, description, font) in which
// the user checks modules, moves and sorts them, edits titles and fonts in
// place and picks the default module. Only the frame's own copy (the node
// data) changes; the dialog writes the differences when closed with OK.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gui/Frames.h"
#include "vtree/VTStringTree.h"

class TAction;
class TActionList;
class TButton;
class TCbImageList;
class TCbxDock;
class TCbxItem;
class TCbxToolbar;
class TXcFontComboBox;
class TPanel;
class TVolume;
class TbsLangTranslator;

// What a node of the grid holds: the module, its font (empty: the module's
// default) and its title, as the user left them.
struct TModuleNodeData {
  TVolume* Module = nullptr;
  std::string Font;
  std::wstring Title;
};

// The frame's private edit message: start editing the focused node's
// focused column once the click that asked for it has finished.
constexpr unsigned ModuleListEditMessage = 0x0400 + 778;

class TfmBibleTexts : public TFrame {
  LEXARO_CLASS(TfmBibleTexts)

public:
  explicit TfmBibleTexts(TComponent* owner);
  ~TfmBibleTexts() override;

  TVStringTree* vt = nullptr;
  // The themed toolbar at the top, on a dock of its own.
  TCbxDock* cbxdc = nullptr;
  TCbxToolbar* tlbx = nullptr;
  TCbImageList* imgList = nullptr;
  TCbxItem *cmdUp_ = nullptr, *cmdDown_ = nullptr, *cmdSelAll_ = nullptr, *cmdDelAll_ = nullptr;
  TActionList* actList = nullptr;
  TAction *actUp = nullptr, *actDown = nullptr, *actSelAll = nullptr, *actDelAll = nullptr;
  TCbxItem* cmdSetAsDefault = nullptr;
  TbsLangTranslator* polTr = nullptr;

  // Keeps both, and fills the grid afresh (nodes are made when first shown).
  void Load(const std::vector<TVolume*>& modules, TVolume* defaultModule);
  int CheckedCount();
  TVolume* DefaultModule() const { return FDefault; }
  // The node's data; null for none.
  TModuleNodeData* NodeData(PVNode node) const;
  // The nodes in the grid's order.
  std::vector<PVNode> Nodes();
  // The module's title as the grid shows it, whole in any script.
  static std::wstring TitleOf(const TVolume& module);

  // A warning the user must see (message box by default; tests catch it).
  std::function<void(const std::string& text)> OnWarning;

  // Handlers.
  void vtInitNode(TBaseVTree* sender, PVNode parent, PVNode node, TVTInitialStates& states);
  void vtGetText(TBaseVTree* sender, PVNode node, TColumnIndex column, TVSTTextType type, std::wstring& text);
  void vtCompareNodes(TBaseVTree* sender, PVNode a, PVNode b, TColumnIndex column, int& result);
  void vtHeaderClick(TVTHeader* sender, TColumnIndex column, TMouseButton button, TShiftState shift, int x, int y);
  void vtChecking(TBaseVTree* sender, PVNode node, TCheckState& newState, bool& allowed);
  void vtPaintText(TBaseVTree* sender, TCanvas* canvas, PVNode node, TColumnIndex column, TVSTTextType type);
  void vtCreateEditor(TBaseVTree* sender, PVNode node, TColumnIndex column, std::shared_ptr<IVTEditLink>& link);
  void vtClick(TObject* sender);
  void vtKeyDown(TObject* sender, WORD& key, TShiftState shift);
  void vtScroll(TBaseVTree* sender, int dx, int dy);
  void vtChange(TBaseVTree*, PVNode) {}
  void actUpExecute(TObject* sender);
  void actDownExecute(TObject* sender);
  void actSelAllExecute(TObject* sender);
  void actDelAllExecute(TObject* sender);
  void cmdSetAsDefaultClick(TObject* sender);

protected:
  void HandleMessage(TMessage& msg) override;

private:
  void Warn(const std::string& text);
  void MoveFocused(bool up);
  std::vector<TVolume*> FModules;
  TVolume* FDefault = nullptr;
  std::vector<std::unique_ptr<TModuleNodeData>> FData;
};

// The title editor: the string tree's edit, whose text becomes the node's
// title when the edit is finished.
class TStringEditLinkEx : public TStringEditLink {
public:
  static std::shared_ptr<TStringEditLinkEx> CreateEx(TfmBibleTexts* frame);
  bool PrepareForNode(TBaseVTree* tree, PVNode node, TColumnIndex column) override;
  bool FinishEdit() override;

private:
  TfmBibleTexts* FFrame = nullptr;
  TModuleNodeData* FData = nullptr;
};

// The font editor of column 3: the scalable TrueType faces, each shown in
// its own face, sorted, first "[ Use default font ]", placed over the cell.
class TPropertyEditLink : public IVTEditLink, public std::enable_shared_from_this<TPropertyEditLink> {
public:
  explicit TPropertyEditLink(TfmBibleTexts* frame) : FFrame(frame) {}
  ~TPropertyEditLink() override;
  bool StartEdit() override;
  bool AbortEdit() override;
  bool FinishEdit() override;
  TRect QueryBounds();
  bool PrepareForNode(TBaseVTree* tree, PVNode node, TColumnIndex column) override;
  void RelayMessage(TMessage& msg);
  void PlaceEditor(const TRect& r) override;
  TXcFontComboBox* FontList() const { return FEdit; }

private:
  TfmBibleTexts* FFrame;
  TXcFontComboBox* FEdit = nullptr;
  TBaseVTree* FTree = nullptr;
  PVNode FNode = nullptr;
  TColumnIndex FColumn = -1;
};
