/*
 * Exercises the theme registry through a fake theme, then checks the arithmetic that places drag
 * handles, close buttons and floating captions. Registered names stay in the registry from one
 * test to the next, so each test registers a name of its own and compares counts with a reading
 * taken at its start. The fake's static counters show when an instance is built or destroyed, and
 * expected failures are compared by their message text.
 */
#include <gtest/gtest.h>

#include "platform/rtl/Exceptions.h"
#include "tests/themes/FakeTheme.h"

namespace {

// Turns a raised Exception into its message, and a normal return into a fixed text, so one
// comparison covers both outcomes. Other exception types pass through and fail the test.
std::string ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const Exception& e) {
    return e.what();
  }
  return "(no error)";
}

TEST(CbxThemeRegistry, RegistrationErrorsKeepTheRegistry) {
  RegisterTheme("RegOne", MakeFakeTheme);
  // Read after RegOne is in, so a refused registration must leave exactly this count.
  size_t before = RegisteredThemeNames().size();
  struct Case {
    std::string Name;
    TCbxThemeClass Class;
    // A duplicate is found regardless of case, yet the message repeats the caller's spelling.
    std::string Error;
  } cases[] = {
      {"", MakeFakeTheme, "Cannot register theme"},
      {"RegTwo", nullptr, "Cannot register theme"},
      {"regone", MakeFakeTheme, "Theme regone is already registered"},
      {"REGONE", MakeFakeTheme, "Theme REGONE is already registered"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ErrorOf([&] { RegisterTheme(c.Name, c.Class); }), c.Error) << c.Name;
    EXPECT_EQ(RegisteredThemeNames().size(), before) << c.Name;
  }
  EXPECT_EQ(FindThemeIndex("rEgOnE"), FindThemeIndex("RegOne"));
  EXPECT_GE(FindThemeIndex("RegOne"), 0);
  EXPECT_EQ(FindThemeIndex("RegTwo"), -1);
  EXPECT_FALSE(IsThemeRegistered("RegTwo"));
}

TEST(CbxThemeRegistry, UseCountSharesOneInstance) {
  RegisterTheme("RegShared", MakeFakeTheme);
  int alive = TFakeTheme::Alive;
  TCbxTheme* a = AcquireTheme("RegShared");
  TCbxTheme* b = AcquireTheme("regshared");
  EXPECT_EQ(a, b);
  EXPECT_EQ(a->Name(), "RegShared");
  EXPECT_EQ(TFakeTheme::Alive, alive + 1);
  // A new instance hears once whether the application is active.
  auto* fake = static_cast<TFakeTheme*>(a);
  ASSERT_EQ(fake->SysChanges.size(), 1u);
  EXPECT_LE(fake->SysChanges[0], 1u);

  // ReleaseTheme clears the caller's pointer only with the last use, so this copy outlives the
  // instance and lets a release too many be tried.
  TCbxTheme* keep = a;
  ReleaseTheme(a);
  EXPECT_EQ(a, keep) << "others still hold it";
  EXPECT_EQ(TFakeTheme::Alive, alive + 1);
  ReleaseTheme(b);
  EXPECT_EQ(b, nullptr);
  EXPECT_EQ(TFakeTheme::Alive, alive);
  EXPECT_EQ(ErrorOf([&] { ReleaseTheme(keep); }), "Cannot release theme");
  TCbxTheme* none = nullptr;
  EXPECT_EQ(ErrorOf([&] { ReleaseTheme(none); }), "Cannot release theme");

  // Acquiring again later builds a new instance.
  int built = TFakeTheme::Built;
  TCbxTheme* again = AcquireTheme("RegShared");
  EXPECT_EQ(TFakeTheme::Built, built + 1);
  ReleaseTheme(again);
}

TEST(CbxThemeRegistry, UnknownNamesRaise) {
  EXPECT_EQ(ErrorOf([] { AcquireTheme(""); }), "Unknown theme ");
  EXPECT_EQ(ErrorOf([] { AcquireTheme("NoSuchTheme"); }), "Unknown theme NoSuchTheme");
}

TEST(CbxThemeRegistry, LongNamesAreCutAndStillFound) {
  // 304 characters, of which the registry keeps 255; the full name must still find the entry and
  // count as a duplicate.
  std::string longName = "Long" + std::string(300, 'x');
  RegisterTheme(longName, MakeFakeTheme);
  int index = FindThemeIndex(longName);
  ASSERT_GE(index, 0) << "found under its own full name";
  EXPECT_EQ(RegisteredThemeNames()[static_cast<size_t>(index)].size(), 255u);
  EXPECT_NE(ErrorOf([&] { RegisterTheme(longName, MakeFakeTheme); }), "(no error)")
      << "the same long name registers only once";
  TCbxTheme* t = AcquireTheme(longName);
  EXPECT_EQ(t->Name().size(), 255u);
  ReleaseTheme(t);
}

TEST(CbxThemeRegistry, FailedConstructionLeavesEntryUsable) {
  RegisterTheme("RegFragile", MakeFakeTheme);
  int alive = TFakeTheme::Alive;
  // Makes the next construction throw; the acquire after it must succeed, and a single release
  // must then clear the pointer.
  TFakeTheme::FailNext = true;
  EXPECT_EQ(ErrorOf([] { AcquireTheme("RegFragile"); }), "glyphs missing");
  EXPECT_EQ(TFakeTheme::Alive, alive);
  TCbxTheme* t = AcquireTheme("RegFragile");
  ASSERT_NE(t, nullptr);
  ReleaseTheme(t);
  EXPECT_EQ(t, nullptr) << "a failed attempt left no use behind";
}

TEST(CbxThemeFrames, DragHandleAndCloseButton) {
  struct Case {
    bool AllowDrag;
    int Style;
    uint32_t Close;
    // The close button's 14 replaces the handle's 9 or 6 instead of adding to it, and without
    // dragging the size is 0.
    int Size;
  } cases[] = {
      {false, 0, 1, 0}, {true, 0, 0, 9}, {true, 1, 0, 0}, {true, 2, 0, 6},
      {true, 0, 1, 14}, {true, 1, 1, 14}, {true, 2, 3, 14},
  };
  for (const Case& c : cases) {
    TCbxBarFrameInfo info;
    info.AllowDrag = c.AllowDrag;
    info.DragHandleStyle = c.Style;
    info.CloseButtonState = c.Close;
    EXPECT_EQ(GetBarDragHandleSize(info), c.Size) << c.AllowDrag << " " << c.Style << " " << c.Close;
  }
  TCbxBarFrameInfo info;
  info.AllowDrag = true;
  info.CloseButtonState = 1;
  info.BorderSize = TPoint{2, 3};
  info.ClientWidth = 100;
  TRect r;
  GetBarCloseButtonRect(info, r);
  EXPECT_EQ(r, (TRect{2, 3, 15, 16}));
  info.IsVertical = true;
  GetBarCloseButtonRect(info, r);
  // Upright, the 13-pixel button sits at the right: 2 + 100 = 102, and 102 - 13 = 89.
  EXPECT_EQ(r, (TRect{89, 3, 102, 16}));

  TCbxFloatFrameInfo fl;
  fl.ClientWidth = 120;
  fl.FloatingBorderSize = TPoint{4, 5};
  int h = GetSystemMetrics(SM_CYSMCAPTION) - 1;
  GetFloatingCaptionRect(fl, false, false, r);
  EXPECT_EQ(r, (TRect{0, 0, 120, h}));
  GetFloatingCaptionRect(fl, true, true, r);
  // With both flags set, the caption shifts by the border (4, 5) and ends h short of 4 + 120,
  // leaving a square for the close button.
  EXPECT_EQ(r, (TRect{4, 5, 124 - h, 5 + h}));
  GetFloatingCloseButtonRect(fl, false, r);
  EXPECT_EQ(r, (TRect{120 - h, 0, 120, h}));
}

} // namespace
