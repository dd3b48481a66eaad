// The crash reporter's settings block and its test override.
#include "crashreport/ZorSettings.h"

#include <atomic>
#include <utility>

#include "crashreport/ZorStrings.h"
#include "crashreport/ZorTypes.h"

namespace {

// Keeps the settings block in force behind one atomic pointer, which starts at the built-in
// defaults. ZorSettings() hands out the block it points to; TZorSettingsOverride checks its own
// copy against the capacity table, swaps it in and puts the earlier block back when it ends.
const TZorSettings ProgramSettings{};
std::atomic<const TZorSettings*> CurrentSettings{&ProgramSettings};

struct TTextCapacity {
  const char* Name;
  std::string TZorSettings::*Field;
  std::size_t Capacity;
};

// The order of the rows decides which name is reported first, and a text setting without a row
// goes unchecked. Capacities are inclusive: a MailSubject of 50 bytes passes, 51 does not.
const TTextCapacity TextCapacities[] = {
    {"MailTo", &TZorSettings::MailTo, 75},
    {"MailSubject", &TZorSettings::MailSubject, 50},
    {"SmtpServerName", &TZorSettings::SmtpServerName, 50},
    {"SmtpAccountName", &TZorSettings::SmtpAccountName, 50},
    {"SmtpAccountPassword", &TZorSettings::SmtpAccountPassword, 75},
    {"MailSentText", &TZorSettings::MailSentText, 200},
    {"MailFailedText", &TZorSettings::MailFailedText, 200},
    {"ReportFilePattern", &TZorSettings::ReportFilePattern, 255},
    {"BoxCaptionText", &TZorSettings::BoxCaptionText, 100},
    {"ErrorBoxText", &TZorSettings::ErrorBoxText, 255},
    {"FrozenBoxText", &TZorSettings::FrozenBoxText, 255},
    {"MailButtonCaption", &TZorSettings::MailButtonCaption, 30},
    {"SaveButtonCaption", &TZorSettings::SaveButtonCaption, 30},
    {"PrintButtonCaption", &TZorSettings::PrintButtonCaption, 30},
    {"ShowButtonCaption", &TZorSettings::ShowButtonCaption, 30},
    {"ContinueButtonCaption", &TZorSettings::ContinueButtonCaption, 30},
    {"RestartButtonCaption", &TZorSettings::RestartButtonCaption, 30},
    {"CloseButtonCaption", &TZorSettings::CloseButtonCaption, 30},
};

} // namespace

const TZorSettings& ZorSettings() { return *CurrentSettings.load(); }

const TZorSettings& DefaultZorSettings() { return ProgramSettings; }

std::string SettingsTextTooLong(const TZorSettings& settings) {
  for (const TTextCapacity& t : TextCapacities)
    if ((settings.*t.Field).size() > t.Capacity) return t.Name;
  return {};
}

std::string ExpandSettingText(std::string_view text, std::string_view appName, std::string_view exceptMsg) {
  std::string r(text);
  ReplaceAllStr(r, "%appname%", appName);
  ReplaceAllStr(r, "%exceptMsg%", std::string(exceptMsg) + ".");
  // Coming last, this also turns a "%LF%" inside the exception message into a line break.
  ReplaceAllStr(r, "%LF%", "\r\n");
  return r;
}

TZorSettingsOverride::TZorSettingsOverride(const TZorSettings& settings) : FSettings(settings) {
  const std::string tooLong = SettingsTextTooLong(FSettings);
  if (!tooLong.empty()) throw ZorException("The setting " + tooLong + " is longer than its capacity");
  // Swapped in only after the check, as a constructor that throws gets no destructor call to undo
  // it.
  FPrevious = CurrentSettings.exchange(&FSettings);
}

// Nested overrides must end in reverse order of their making, or a block already destroyed is put
// back in force.
TZorSettingsOverride::~TZorSettingsOverride() { CurrentSettings.store(FPrevious); }
