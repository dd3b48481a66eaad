// Utils::ReadIniFileValue: one value of an INI-like file without loading it
// whole. The reader uses it on every language file at start-up to learn the
// language's name. Its rules: lines are trimmed; "#" lines are comments; a
// value may go on over following lines, each ending in "\"; values are
// taken as written (no unquoting).
#include "core/text/Utils.h"

#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TextFile.h"

namespace {

bool IsSectionLine(const std::string& line) {
  return line.size() > 2 && line.front() == '[' && line.back() == ']';
}

bool EndsWithBackslash(const std::string& s) { return !s.empty() && s.back() == '\\'; }

} // namespace

std::string Utils::ReadIniFileValue(const std::string& fileName, const std::string& section,
                                    const std::string& key, const std::string& defaultValue) {
  std::string result = defaultValue;
  try {
    TTextReader reader(fileName);
    bool inSection = false;
    std::string line;
    while (reader.ReadLine(line)) {
      line = Trim(line);
      if (!line.empty() && line.front() == '#') continue;
      if (IsSectionLine(line)) {
        if (inSection) break;
        inSection = AnsiSameText(line.substr(1, line.size() - 2), section);
        continue;
      }
      if (!inSection) continue;
      size_t eq = line.find('=');
      if (eq == std::string::npos || eq == 0) continue;
      if (!AnsiSameText(Trim(line.substr(0, eq)), key)) continue;
      result = Trim(line.substr(eq + 1));
      // Continuation: every line ending in "\" is joined with the next.
      while (EndsWithBackslash(result)) {
        result.pop_back();
        std::string next;
        if (!reader.ReadLine(next)) break;
        result += Trim(next);
      }
      break;
    }
  } catch (...) {
    // A missing or unreadable file leaves the result reached so far.
  }
  return result;
}
