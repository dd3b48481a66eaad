// The crash reporter's build-time settings: one block of constants compiled
// into the program. The reporter reads no settings file; tests swap the block
// for one of their own (short freeze timeout, small report cap) through
// TZorSettingsOverride.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct TZorSettings {
  bool CatchExceptions = true;
  bool PatchRunTime = true;
  uint32_t FreezeTimeout = 100000; // milliseconds; 0 disables the watchdog
  bool BoxEnabled = false;
  bool PauseOtherThreads = false;
  bool SaveSilently = true;
  bool MailSilently = false;
  bool ClipboardOnShow = false;
  bool ContinueCountdown = true;
  uint32_t RestartRule = 0; // 0 never, 1 always, N: ten reports within N seconds
  uint32_t CloseRule = 0;
  uint32_t CountdownSeconds = 60;
  std::string MailTo = "bugs@lexaro.org";
  std::string MailSubject = "Bug report for \"Lexaro\"";
  bool AttachReportFile = true;
  bool DeleteFileAfterMail = false;
  uint32_t ScreenshotMode = 0;
  bool SmtpToExchanger = false;
  bool SmtpToServer = false;
  bool MailThroughMapi = true;
  bool MailThroughShell = true;
  std::string SmtpServerName;
  uint32_t SmtpServerPort = 25;
  std::string SmtpAccountName;
  std::string SmtpAccountPassword; // enciphered
  std::string MailSentText = "The mail was sent successfully.";
  std::string MailFailedText = "Sorry, sending the mail didn't work.";
  std::string ReportFilePattern = "bugreport.txt";
  uint32_t ReportFileLimit = 200000; // bytes; 0 keeps only the latest report
  std::string BoxCaptionText = "%appname%";
  std::string ErrorBoxText = "An error occurred in the application.";
  std::string FrozenBoxText = "The application seems to be frozen.";
  std::string MailButtonCaption = "mail bug report";
  std::string SaveButtonCaption = "save bug report";
  std::string PrintButtonCaption; // empty: the box has no print button
  std::string ShowButtonCaption = "show bug report";
  std::string ContinueButtonCaption = "continue application";
  std::string RestartButtonCaption = "restart application";
  std::string CloseButtonCaption = "close application";
  uint32_t FocusedButton = 4; // 4 continue, 5 restart, 6 close
  bool ReportOpenAtStart = false;
  bool AllThreadsInReport = true;
  bool ModulesInReport = true;
  bool StackFlag1 = false; // after the first item with a line, list only items with lines
  bool StackFlag2 = false; // addresses relative to the function start
  bool StackFlag3 = true;  // line numbers relative to the function's first line
  bool DisasmFlag = true;
  uint32_t DisasmLimit = 50;
  bool CommandLineInReport = true;
  bool DrawnButtons = true;
  bool ConsoleOutput = true;
  bool ResetFpuAfterException = false;
};

// The block in force: the program's own values unless a test swapped it.
const TZorSettings& ZorSettings();
// The values the program is built with.
const TZorSettings& DefaultZorSettings();

// Empty when every text fits its fixed capacity, else the name of the first
// setting that does not.
std::string SettingsTextTooLong(const TZorSettings& settings);

// Replaces "%appname%", "%exceptMsg%" (the message followed by ".") and
// "%LF%" (a line break).
std::string ExpandSettingText(std::string_view text, std::string_view appName, std::string_view exceptMsg);

// Puts another block in force for its lifetime; raises ZorException when a
// text does not fit its capacity, as the built program could not hold it.
class TZorSettingsOverride {
public:
  explicit TZorSettingsOverride(const TZorSettings& settings);
  ~TZorSettingsOverride();
  TZorSettingsOverride(const TZorSettingsOverride&) = delete;
  TZorSettingsOverride& operator=(const TZorSettingsOverride&) = delete;

private:
  const TZorSettings* FPrevious;
  TZorSettings FSettings;
};
