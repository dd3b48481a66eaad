// A tab control over the system's tab class. The tab captions live in the
// object (TTabStrings) and are copied into every new window; the selected
// tab is read from the window while it exists and kept in the object
// while it does not.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/gui/Controls.h"
#include "platform/gui/ImageLists.h"
#include "platform/gui/ScreenFonts.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/WideStringList.h"

enum TTabStyle { tsTabs, tsButtons, tsFlatButtons };
extern const TEnumInfo TTabStyleInfo;
// The side the tabs run along (left and right: in rows from top to bottom).
enum TTabPosition { tpTop, tpBottom, tpLeft, tpRight };
extern const TEnumInfo TTabPositionInfo;
class TCustomTabControl;
// Paints tab tabIndex of an owner-drawn control into rect with control's Canvas.
using TDrawTabEvent = std::function<void(TCustomTabControl* control, int tabIndex, const TRect& rect, bool active)>;
// imageIndex comes in as the control's choice; the handler may change it.
using TTabGetImageEvent = std::function<void(TObject* sender, int tabIndex, int& imageIndex)>;

// allowChange comes in true; a handler that sets it false keeps the tab.
using TTabChangingEvent = std::function<void(TObject* sender, bool& allowChange)>;

class TCustomTabControl;

// The captions of a tab control's tabs; objects ride along with them.
class TTabStrings : public TStrings {
public:
  LEXARO_CLASS_NAME(TTabStrings)
  explicit TTabStrings(TCustomTabControl& control) : FControl(control) {}

  int GetCount() const override { return FList.Count(); }
  std::string Get(int index) const override { return FList.Get(index); }
  void* GetObjectAt(int index) const override { return FList.GetObjectAt(index); }
  void PutObjectAt(int index, void* object) override { FList.PutObjectAt(index, object); }
  void Put(int index, const std::string& s) override;
  void Insert(int index, const std::string& s) override { InsertObject(index, s, static_cast<void*>(nullptr)); }
  void InsertObject(int index, const std::string& s, void* object) override;
  using TStrings::InsertObject;
  void Delete(int index) override;
  void Clear() override;
  // Captions whole in any script (a Greek or Hebrew module title); the
  // 8-bit calls read and write them in the code page.
  std::wstring GetW(int index) const { return FList.GetW(index); }
  int AddW(const std::wstring& s);
  void InsertW(int index, const std::wstring& s, void* object = nullptr);
  void PutW(int index, const std::wstring& s);
  // Fills a new window with the tabs.
  void LoadWindow();

private:
  // The window's side of the index-th tab as the list now has it.
  void WindowInsert(int index);
  void WindowInsertOrUndo(int index);
  void WindowSet(int index);
  TCustomTabControl& FControl;
  TWideStringList FList;
};

class TCustomTabControl : public TWinControl {
  LEXARO_CLASS(TCustomTabControl)

public:
  explicit TCustomTabControl(TComponent* owner);
  ~TCustomTabControl() override;

  TTabStrings* Tabs() const;
  void SetTabs(TStrings* v);
  // -1: none. Setting it fires neither OnChanging nor OnChange.
  int TabIndex() const;
  void SetTabIndex(int v);
  // Changing these re-creates the window.
  bool MultiLine() const { return FMultiLine; }
  void SetMultiLine(bool v);
  TTabStyle Style() const { return FStyle; }
  void SetStyle(TTabStyle v);
  bool HotTrack() const { return FHotTrack; }
  void SetHotTrack(bool v);
  // Rows of a multi-line control keep their tabs' own widths.
  bool RaggedRight() const { return FRaggedRight; }
  void SetRaggedRight(bool v);
  // The client area the tabs leave free, in client coordinates.
  TRect DisplayRect() const;
  // The tab under a client point; -1 for none.
  int IndexOfTabAt(int x, int y) const;
  TTabPosition TabPosition() const { return FTabPosition; }
  void SetTabPosition(TTabPosition v);
  // The images before the tabs' captions (GetImageIndex says which).
  TCustomImageList* Images() const { return FImages; }
  void SetImages(TCustomImageList* v);
  // Asks every tab for its image again.
  void UpdateTabImages();
  // The tabs are painted by DrawTab (OnDrawTab); changing it re-creates the window.
  bool OwnerDraw() const { return FOwnerDraw; }
  void SetOwnerDraw(bool v);
  TCanvas* Canvas() const { return FCanvas.get(); }
  // The tab under the mouse while HotTrack is on, else -1. An owner-drawn
  // control draws the tabs it leaves and enters again, so that DrawTab can
  // show it (the default draws its caption in the hot-track colour).
  int HotTab() const { return FHotTab; }

  TDrawTabEvent OnDrawTab;

  TTabGetImageEvent OnGetImageIndex;

  // A user picks another tab: OnChanging may refuse, OnChange follows.
  TTabChangingEvent OnChanging;
  TNotifyEvent OnChange;

protected:
  void CreateParams(TCreateParams& params) override;
  void CreateWnd() override;
  void DestroyWnd() override;
  void HandleMessage(TMessage& msg) override;
  virtual bool CanChange();
  virtual void Change();
  // The image of a tab: its own index, or what OnGetImageIndex makes of it.
  virtual int GetImageIndex(int tabIndex);
  // An owner-drawn tab: OnDrawTab, else the tab's caption on the control's colour.
  virtual void DrawTab(int tabIndex, const TRect& rect, bool active);
  void Notification(TComponent* component, TOperation operation) override;

private:
  std::unique_ptr<TTabStrings> FTabs;
  int FTabIndex = -1; // kept while there is no window
  bool FMultiLine = false;
  TTabStyle FStyle = tsTabs;
  bool FHotTrack = false;
  bool FRaggedRight = false;
  bool FRefused = false; // OnChanging refused during the key being handled
  TTabPosition FTabPosition = tpTop;
  TCustomImageList* FImages = nullptr;
  std::unique_ptr<TChangeLink> FImageLink;
  std::unique_ptr<TControlCanvas> FCanvas;
  bool FOwnerDraw = false;
  int FHotTab = -1;
  void SetHotTab(int v);
  // The window's font follows the captions' script.
  TWindowTextFace FCaptionFace;
  void FollowCaptionFace(bool fontChanged = false);
  friend class TTabStrings;
};

class TTabControl : public TCustomTabControl {
  LEXARO_CLASS(TTabControl)

public:
  explicit TTabControl(TComponent* owner) : TCustomTabControl(owner) {}
};
