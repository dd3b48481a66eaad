/*
 * Turns the corrected verses of a saved update answer into either an HTML preview or changes to
 * the installed modules. ProcessCorrections is the way in: ReadCorrections parses the whole file
 * into one entry per accepted section, then BuildCorrectionsPage lists them or each module's
 * ApplyCorrections receives them. Parsing comes first and only collects, so a refused section
 * never gets as far as ApplyCorrections. The module pointers come from findVolume and are not
 * owned here.
 */
#include "ui/update/Corrections.h"

#include "core/modules/Volume.h"
#include "core/modules/VolumeManager.h"
#include "core/settings/Versification.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Unicode.h"

namespace {

std::string AnsiToUtf8(const std::string& s) { return WideToUtf8(AnsiToWide(s)); }

// A verse index written as plain decimal digits; -1 otherwise.
int VerseIndexOf(const std::string& text) {
  // At most five digits keep std::stoi from overflowing: "31102" gives 31102, while "-5", "7a" and
  // "100000" give -1.
  if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos) return -1;
  return std::stoi(text);
}

} // namespace

TFindVolume InstalledVolumes() {
  // VolumeManager is looked at on every call, so the function may be made before the manager
  // exists.
  return [](const std::string& id) -> TVolume* { return VolumeManager ? VolumeManager->FindVolume(id) : nullptr; };
}

std::vector<TModuleCorrections> ReadCorrections(const std::string& answerFile, const TFindVolume& findVolume,
                                                int& refused) {
  refused = 0;
  std::vector<TModuleCorrections> result;
  TMemIniFile answer(answerFile);
  TStringList sections;
  answer.ReadSections(sections);
  for (int s = 0; s < sections.Count(); ++s) {
    const std::string name = Trim(sections[s]);
    if (name.rfind("text.", 0) != 0) continue;
    TVolume* module = findVolume(name.substr(5));
    if (!module) continue;
    TModuleCorrections corrections;
    corrections.Module = module;
    bool trusted = true;
    TStringList keys;
    answer.ReadSection(sections[s], keys);
    for (int k = 0; k < keys.Count(); ++k) {
      const std::string& key = keys[k];
      if (key.rfind("verse.", 0) != 0) continue;
      const int verse = VerseIndexOf(key.substr(6));
      const std::string text = answer.ReadString(sections[s], key, "");
      // The character list is built with its length, 3, because the zero byte would otherwise end
      // it. One bad entry stops the reading and drops the verses already collected from this
      // section.
      if (verse < 0 || !module->HasVerse(verse) || text.find_first_of(std::string("\r\n\0", 3)) != std::string::npos) {
        trusted = false;
        break;
      }
      corrections.Entries.push_back({verse, text});
    }
    if (!trusted) {
      ++refused;
      continue;
    }
    corrections.Patch = answer.ReadString(sections[s], "patch", "");
    result.push_back(std::move(corrections));
  }
  return result;
}

std::string BuildCorrectionsPage(const std::vector<TModuleCorrections>& corrections) {
  std::string page =
      "<html><meta HTTP-EQUIV=\"content-type\" CONTENT=\"text/html; charset=UTF-8\"><body marginheight=4 "
      "marginwidth=4>";
  for (const auto& c : corrections) {
    TVolume& module = *c.Module;
    page += "<div style=\"background:#dddddd; color:black;font-weight:bold; padding:3 3 3 3\">" +
            WideToUtf8(module.DescriptionW()) + "</b> (" + module.Id() + ")</div><table width=100%>";
    const std::string font = module.FirstFont();
    const std::string fontOpen = font.empty() ? "" : "<font face=\"" + font + "\">";
    const std::string fontClose = font.empty() ? "" : "</font>";
    for (const auto& e : c.Entries) {
      page += "<tr color=red><td colspan=3><b>" + AnsiToUtf8(GlobalUtils::FormatVerseRef(e.Verse, 1, 0)) +
              "</b></td></tr>";
      // The left column is the module's text at this moment, so the page has to be built before
      // the corrections are applied to show old beside new.
      page += "<tr><td width=50%>" + fontOpen + module.GetVerse(e.Verse, true, true, true) + fontClose + "</td>";
      // The page is UTF-8, so the arrow is written as UTF-8 too.
      page += "<td bgcolor=#eeeeee><font size=+1 color=black><b>\xC2\xBB</b></font></td>";
      page += "<td width=50%>" + fontOpen + e.Text + fontClose + "</td>";
      page += "<tr><td color=yellow colspan=3><hr noshade color=#dddddd size=1></td></tr>";
    }
    page += "</table>";
  }
  return page + "</body></html>";
}

int ProcessCorrections(bool apply, const std::string& answerFile, const TFindVolume& findVolume, std::string* page) {
  int refused = 0;
  std::vector<TModuleCorrections> corrections;
  try {
    corrections = ReadCorrections(answerFile, findVolume, refused);
  } catch (...) {
    // An answer that cannot be read counts as one failure when applying and as no modules when
    // displaying, with page left untouched.
    return apply ? 1 : 0;
  }
  if (!apply) {
    if (page) *page = BuildCorrectionsPage(corrections);
    return static_cast<int>(corrections.size());
  }
  // Refused sections count as failures from the start: one refused, one that throws and one that
  // returns 0 give 2.
  int failed = refused;
  for (const auto& c : corrections) {
    try {
      TStringList list;
      for (const auto& e : c.Entries) list.AddObject(e.Text, e.Verse);
      failed += c.Module->ApplyCorrections(list, c.Patch);
    } catch (...) {
      // The module keeps its old text under its own name.
      ++failed;
    }
  }
  return failed;
}
