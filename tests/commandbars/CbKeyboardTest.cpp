// Accelerators typed in any keyboard language: captions are text in the
// user's code page and typed characters arrive as UTF-16, through the menu
// loop (WM_CHAR) and through a toolbar's dialog-character path.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commandbars/CbCommon.h"
#include "commandbars/CbToolbar.h"
#include "platform/gui/Application.h"
#include "platform/gui/UtilityWindow.h"
#include "tests/GuiTesting.h"
#include "tests/commandbars/CbTesting.h"

namespace {

struct TAccelCase {
  int CodePage;
  // Three captions, bytes in CodePage.
  const char* Captions[3];
  wchar_t Typed;
  // The item the character belongs to in a menu, or -1.
  int Item;
};

// Captions: 1252 "&Report", "&Œuvre", "&Édition"; 1253 "&Φάκελος", "&Επεξ",
// "&Vista"; 1251 "&Файл", "&Data", "Вид" (no marker: its first letter).
const TAccelCase AccelCases[] = {
    {1252, {"&Report", "&\x8C" "uvre", "&\xC9" "dition"}, L'\x0152', 1},
    {1252, {"&Report", "&\x8C" "uvre", "&\xC9" "dition"}, L'\x0153', 1},
    {1252, {"&Report", "&\x8C" "uvre", "&\xC9" "dition"}, L'\x00E9', 2},
    {1252, {"&Report", "&\x8C" "uvre", "&\xC9" "dition"}, L'r', 0},
    {1253, {"&\xD6\xDC\xEA\xE5\xEB\xEF\xF2", "&\xC5\xF0\xE5\xEE", "&Vista"}, L'\x03C6', 0},
    {1253, {"&\xD6\xDC\xEA\xE5\xEB\xEF\xF2", "&\xC5\xF0\xE5\xEE", "&Vista"}, L'\x03A6', 0},
    {1253, {"&\xD6\xDC\xEA\xE5\xEB\xEF\xF2", "&\xC5\xF0\xE5\xEE", "&Vista"}, L'\x03B5', 1},
    {1253, {"&\xD6\xDC\xEA\xE5\xEB\xEF\xF2", "&\xC5\xF0\xE5\xEE", "&Vista"}, L'v', 2},
    {1253, {"&\xD6\xDC\xEA\xE5\xEB\xEF\xF2", "&\xC5\xF0\xE5\xEE", "&Vista"}, L'\x0444', -1},
    {1251, {"&\xD4\xE0\xE9\xEB", "&Data", "\xC2\xE8\xE4"}, L'\x0444', 0},
    {1251, {"&\xD4\xE0\xE9\xEB", "&Data", "\xC2\xE8\xE4"}, L'\x0424', 0},
    {1251, {"&\xD4\xE0\xE9\xEB", "&Data", "\xC2\xE8\xE4"}, L'd', 1},
    {1251, {"&\xD4\xE0\xE9\xEB", "&Data", "\xC2\xE8\xE4"}, L'\x0432', 2},
    {1251, {"&\xD4\xE0\xE9\xEB", "&Data", "\xC2\xE8\xE4"}, L'\x03C6', -1},
};

std::string Describe(const TAccelCase& c) {
  char buf[64];
  snprintf(buf, sizeof(buf), "code page %d, typed U+%04X", c.CodePage, static_cast<unsigned>(c.Typed));
  return buf;
}

class CbKeyboard : public TCbGuiTest {
protected:
  TInputLock Lock;
};


} // namespace

TEST_F(CbKeyboard, MenuAcceleratorsCompareTheTypedCharacterInTheUsersCodePage) {
  for (const TAccelCase& c : AccelCases) {
    SCOPED_TRACE(Describe(c));
    CbSettingsOverride.InputCodePage = c.CodePage;
    auto* menu = new TCbPopupMenu(Form);
    int clicks[3] = {};
    for (int i = 0; i < 3; ++i) {
      auto* item = new TCbItem(Form);
      item->SetCaption(c.Captions[i]);
      item->OnClick = [&clicks, i](TObject*) { ++clicks[i]; };
      menu->Items()->Add(item);
    }
    TUtilityWindow poster([&](TMessage& msg) {
      if (msg.Msg != WM_USER + 5) return;
      TCbPopupWindow* p = FindRootPopup();
      ASSERT_NE(p, nullptr);
      PostMessageW(p->Handle(), WM_CHAR, c.Typed, 1);
      // A character that runs nothing leaves the menu open.
      PostMessageW(p->Handle(), WM_KEYDOWN, VK_ESCAPE, 1);
    });
    menu->OnPopup = [&](TObject*) { PostMessageW(poster.Handle(), WM_USER + 5, 0, 0); };
    menu->Popup(300, 200);
    PumpMessages();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(clicks[i], i == c.Item ? 1 : 0) << "item " << i;
    delete menu;
  }
}

TEST_F(CbKeyboard, ToolbarAcceleratorsCompareTheTypedCharacterInTheUsersCodePage) {
  Form->Show();
  for (const TAccelCase& c : AccelCases) {
    SCOPED_TRACE(Describe(c));
    CbSettingsOverride.InputCodePage = c.CodePage;
    auto* tb = new TCbToolbar(Form);
    tb->SetParent(Form);
    tb->HandleNeeded();
    int clicks[3] = {};
    for (int i = 0; i < 3; ++i) {
      auto* item = new TCbItem(Form);
      item->SetCaption(c.Captions[i]);
      item->OnClick = [&clicks, i](TObject*) { ++clicks[i]; };
      tb->Items()->Add(item);
    }
    TPoint size;
    tb->ArrangeContents(true, plNone, false, nullptr, size);
    // A plain toolbar answers only a caption's own accelerator, never its
    // first letter.
    int expected = c.Item >= 0 && c.Captions[c.Item][0] == '&' ? c.Item : -1;
    EXPECT_EQ(tb->Perform(CM_DIALOGCHAR, c.Typed, 0), expected >= 0 ? 1 : 0);
    PumpMessages();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(clicks[i], i == expected ? 1 : 0) << "item " << i;
    delete tb;
  }
}
