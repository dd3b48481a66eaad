// Text search over the laid-out document: each text section's characters
// are searched on their own, so a match lies within one section, as the
// positions it gives lie within one line of selectable text.
#include <algorithm>

#include "html/HtLayout.h"

namespace {

std::wstring SectionText(const TSection& s, bool matchCase) {
  return matchCase ? s.Buff : WideToLower(s.Buff);
}

} // namespace

int THtLayout::SearchForward(int from, std::wstring_view text, bool matchCase) const {
  if (text.empty()) return -1;
  for (const TSection* s : FSections) {
    int first = FSectionBoxes.at(s).FirstPos, len = static_cast<int>(s->Buff.size());
    if (len == 0 || from >= first + len) continue;
    std::wstring hay = SectionText(*s, matchCase);
    size_t at = hay.find(text, static_cast<size_t>(std::max(0, from - first)));
    if (at != std::wstring::npos) return first + static_cast<int>(at);
  }
  return -1;
}

int THtLayout::SearchBackward(int from, std::wstring_view text, bool matchCase) const {
  if (text.empty()) return -1;
  int need = static_cast<int>(text.size());
  for (auto it = FSections.rbegin(); it != FSections.rend(); ++it) {
    const TSection* s = *it;
    int first = FSectionBoxes.at(s).FirstPos, len = static_cast<int>(s->Buff.size());
    // Only what stands before from, all of the section when from is past it.
    int before = std::min(from - first, len);
    if (before < need) continue;
    std::wstring hay = SectionText(*s, matchCase);
    hay.resize(static_cast<size_t>(before));
    size_t at = hay.rfind(text);
    if (at != std::wstring::npos) return first + static_cast<int>(at);
  }
  return -1;
}
