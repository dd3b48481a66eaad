// The classes behind themed pop-ups: a themed pop-up window (and a chevron
// list) shows its items in a themed pop-up view, a plain one in the plain
// view; the themed pop-up menu, which has no window, answers the view-type
// query as a menu, and other components answer nothing.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/themes/CbxTesting.h"
#include "themes/CbxBars.h"
#include "themes/CbxPopups.h"

using namespace cbxtest;

namespace {

class CbxPopupClasses : public TCbxItemTest {};

} // namespace

TEST_F(CbxPopupClasses, ThemedPopupsShowTheirItemsInAThemedView) {
  auto* sub = Add<TCbxSubmenuItem>("More", false);
  auto* child = new TCbxItem(Form);
  child->SetCaption("Child");
  sub->Add(child);
  auto* bar = new TCbxToolbar(Form);
  struct TCase {
    const char* Name;
    std::unique_ptr<TCbPopupWindow> Window;
    bool Themed;
  } cases[] = {
      {"themed submenu", std::unique_ptr<TCbPopupWindow>(sub->NewPopupWindow(nullptr, false)), true},
      {"chevron list", std::unique_ptr<TCbPopupWindow>(bar->ChevronItem()->NewPopupWindow(nullptr, false)), true},
      {"plain pop-up", std::make_unique<TCbPopupWindow>(Form, nullptr, sub, false), false},
      {"themed window, its own item", std::make_unique<TCbxPopupWindow>(Form, nullptr, sub, false), true},
  };
  for (TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    ASSERT_NE(c.Window, nullptr);
    TCbView* view = c.Window->View();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(dynamic_cast<TCbxPopupView*>(view) != nullptr, c.Themed);
    EXPECT_NE(dynamic_cast<TCbPopupView*>(view), nullptr) << "every pop-up view is a pop-up view";
    EXPECT_EQ(std::string(view->ClassName()), c.Themed ? "TCbxPopupView" : "TCbPopupView");
    EXPECT_EQ(view->Window(), c.Window.get());
    // The view works as the plain one does: it lays out the item's children
    // and takes its font from its window.
    view->EnsureLayout();
    EXPECT_EQ(view->GetFont(), c.Window->Font());
  }
  // A themed submenu's view holds the submenu's child.
  EXPECT_NE(cases[0].Window->View()->Find(child), nullptr);
}

TEST_F(CbxPopupClasses, ComponentsWithoutAWindowAnswerTheViewTypeQuery) {
  auto* themedMenu = new TCbxPopupMenu(Form);
  auto* plainMenu = new TCbPopupMenu(Form);
  auto* component = new TComponent(Form);
  auto* bar = new TCbxToolbar(Form);
  bar->SetParent(Form);
  struct TCase {
    const char* Name;
    TComponent* Component;
    int ViewType;
  } cases[] = {
      {"themed pop-up menu", themedMenu, CBX_VT_POPUP},
      {"plain pop-up menu", plainMenu, 0},
      {"plain component", component, 0},
      {"nothing", nullptr, 0},
      // A control still answers through its window procedure chain (a
      // toolbar placed on a form: items on the form's background).
      {"themed toolbar on a form", bar, 0x1601},
  };
  for (const TCase& c : cases) EXPECT_EQ(GetWinViewType(c.Component), c.ViewType) << c.Name;
  TMessage other{WM_USER + 77, 1, 2, 0};
  themedMenu->Dispatch(other);
  EXPECT_EQ(other.Result, 0) << "other messages stay unanswered";
}
