// What a screen reader hears of themed items, asked through the system's own
// calls as a client would (WM_GETOBJECT answered in process).
#include <gtest/gtest.h>

#include <oleacc.h>

#include "commandbars/CbAccessible.h"
#include "platform/gui/Ole.h"
#include "tests/themes/CbxTesting.h"
#include "themes/CbxBars.h"

using namespace cbxtest;

namespace {

class CbxAccessible : public TCbxItemTest {
protected:
  void SetUp() override {
    TCbxItemTest::SetUp();
    ASSERT_TRUE(OleInitializeMainThread());
    ASSERT_TRUE(InitAccessibility());
    Form->Show();
  }
  void TearDown() override {
    Form->Hide();
    TCbxItemTest::TearDown();
    OleUninitializeMainThread();
  }
};

// The role of child n of the toolbar's client object; -1 when it cannot be had.
long ChildRole(IAccessible* bar, long n) {
  VARIANT child;
  VariantInit(&child);
  child.vt = VT_I4;
  child.lVal = n;
  IDispatch* d = nullptr;
  if (bar->get_accChild(child, &d) != S_OK || !d) return -1;
  IAccessible* item = nullptr;
  d->QueryInterface(__uuidof(IAccessible), reinterpret_cast<void**>(&item));
  d->Release();
  if (!item) return -1;
  VARIANT self, role;
  VariantInit(&self);
  VariantInit(&role);
  self.vt = VT_I4;
  self.lVal = CHILDID_SELF;
  HRESULT hr = item->get_accRole(self, &role);
  item->Release();
  return SUCCEEDED(hr) && role.vt == VT_I4 ? role.lVal : -1;
}

} // namespace

// A tool-box submenu is a drop-down grid button to a screen reader; the
// other themed items keep the roles the command bars give them.
TEST_F(CbxAccessible, ToolBoxSubmenuIsADropDownGridToScreenReaders) {
  auto* bar = new TCbxToolbar(Form);
  bar->SetParent(Form);
  bar->SetBounds(0, 0, 300, 26);
  auto add = [&](TCbCustomItem* item, const char* caption) {
    item->SetCaption(caption);
    bar->Items()->Add(item);
  };
  add(new TCbxItem(Form), "Open");
  auto* grid = new TCbxSubmenuItem(Form);
  grid->SetToolBoxPopup(true);
  grid->Add(new TCbxItem(Form));
  add(grid, "Colours");
  auto* more = new TCbxSubmenuItem(Form);
  more->Add(new TCbxItem(Form));
  add(more, "More");
  bar->Show();
  bar->View()->EnsureLayout();

  IAccessible* client = nullptr;
  ASSERT_EQ(AccessibleObjectFromWindow(bar->Handle(), static_cast<DWORD>(OBJID_CLIENT), __uuidof(IAccessible),
                                       reinterpret_cast<void**>(&client)),
            S_OK);
  ASSERT_NE(client, nullptr);
  long count = 0;
  EXPECT_EQ(client->get_accChildCount(&count), S_OK);
  ASSERT_EQ(count, 3);
  EXPECT_EQ(ChildRole(client, 1), ROLE_SYSTEM_PUSHBUTTON);
  EXPECT_EQ(ChildRole(client, 2), ROLE_SYSTEM_BUTTONDROPDOWNGRID);
  EXPECT_EQ(ChildRole(client, 3), ROLE_SYSTEM_BUTTONMENU);
  // The role follows the item without the client asking anew for its object.
  grid->SetToolBoxPopup(false);
  EXPECT_EQ(ChildRole(client, 2), ROLE_SYSTEM_BUTTONMENU);
  client->Release();
}
