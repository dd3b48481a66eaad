/*
 * Checks the reporter's default settings, the scoped override that replaces them, the length limit
 * on setting texts and the filling in of placeholders. The tests share the current settings behind
 * ZorSettings(), so an override must end with its scope or later tests would see its values.
 */
#include <gtest/gtest.h>

#include "crashreport/ZorSettings.h"
#include "crashreport/ZorTypes.h"

namespace {

TEST(ZorSettings, ProgramValuesReportSilently) {
  const TZorSettings& s = DefaultZorSettings();
  EXPECT_TRUE(s.CatchExceptions);
  EXPECT_TRUE(s.SaveSilently);
  EXPECT_FALSE(s.BoxEnabled);
  EXPECT_FALSE(s.MailSilently);
  EXPECT_EQ(s.FreezeTimeout, 100000u);
  EXPECT_EQ(s.ReportFilePattern, "bugreport.txt");
  EXPECT_EQ(s.ReportFileLimit, 200000u);
  EXPECT_EQ(s.MailSubject, "Bug report for \"Lexaro\"");
  EXPECT_TRUE(s.PrintButtonCaption.empty());
  EXPECT_EQ(s.FocusedButton, 4u);
  EXPECT_FALSE(s.StackFlag1);
  EXPECT_FALSE(s.StackFlag2);
  EXPECT_TRUE(s.StackFlag3);
  EXPECT_TRUE(s.DisasmFlag);
  EXPECT_EQ(s.DisasmLimit, 50u);
  EXPECT_EQ(SettingsTextTooLong(s), "");
  // Compares addresses: with no override in force the current settings are the default object
  // itself, not an equal copy.
  EXPECT_EQ(&ZorSettings(), &DefaultZorSettings());
}

TEST(ZorSettings, OverrideNestsAndRestores) {
  TZorSettings test;
  test.FreezeTimeout = 2000;
  test.ReportFileLimit = 0;
  {
    TZorSettingsOverride outer(test);
    EXPECT_EQ(ZorSettings().FreezeTimeout, 2000u);
    TZorSettings inner = test;
    inner.BoxEnabled = true;
    {
      TZorSettingsOverride nested(inner);
      EXPECT_TRUE(ZorSettings().BoxEnabled);
    }
    // Ending the inner scope brings back the outer override, not the defaults.
    EXPECT_FALSE(ZorSettings().BoxEnabled);
    EXPECT_EQ(ZorSettings().ReportFileLimit, 0u);
  }
  EXPECT_EQ(ZorSettings().FreezeTimeout, 100000u);
}

TEST(ZorSettings, TextsBeyondCapacityAreRefused) {
  TZorSettings test;
  test.MailButtonCaption = std::string(31, 'x');
  EXPECT_EQ(SettingsTextTooLong(test), "MailButtonCaption");
  // The constructor throws at 31 characters, where 30 still fit, and the current settings stay the
  // defaults.
  EXPECT_THROW(TZorSettingsOverride o(test), ZorException);
  EXPECT_EQ(&ZorSettings(), &DefaultZorSettings());
  test.MailButtonCaption = std::string(30, 'x');
  EXPECT_EQ(SettingsTextTooLong(test), "");
}

TEST(ZorSettings, Placeholders) {
  // %LF% becomes CR LF, and the message, passed without a full stop, comes out with one.
  EXPECT_EQ(ExpandSettingText("%appname% failed:%LF%%exceptMsg%", "lexaro.exe", "File not found"),
            "lexaro.exe failed:\r\nFile not found.");
  EXPECT_EQ(ExpandSettingText("plain", "x", "y"), "plain");
}

} // namespace
