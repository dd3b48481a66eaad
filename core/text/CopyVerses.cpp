// Utils::CopyVersesAsText: the reader's plain-text copy of one or more
// verses. Several verses are numbered "n. "; a heading names the chapter of
// the first. 8-bit text stays 8-bit when the system code page can show it,
// otherwise everything goes to the clipboard as Unicode.
#include "core/text/Utils.h"

#include "core/settings/Globals.h"
#include "core/settings/Versification.h"
#include "core/text/Filters.h"
#include "core/text/VerseSource.h"
#include "platform/rtl/SysUtils.h"

void Utils::CopyVersesAsText(int first, int last, bool withHeading, IVerseSource& module) {
  if (last == 0) last = first;
  const bool numbered = first < last;
  const std::string heading = withHeading ? GlobalUtils::FormatChapterRef(GlobalUtils::VerseToChapter(first)) : "";
  const uint8_t charset = module.Charset();

  if (module.IsUnicode()) {
    std::wstring text;
    if (withHeading) text += CodePageToWide(heading, 0) + L"\n";
    for (int v = first; v <= last; ++v) {
      if (numbered) text += IntToStrW(GlobalUtils::VerseNumber(v)) + L". ";
      text += module.VerseTextW(v) + L"\n";
    }
    // Tags are found in the UTF-8 form, where every byte below 0x80 is the character itself.
    CopyWideText(Utf8ToWide(Filters::StripTags(WideToUtf8(text))), charset, true);
    return;
  }

  std::string verses;
  for (int v = first; v <= last; ++v) {
    if (numbered) verses += IntToStr(GlobalUtils::VerseNumber(v)) + ". ";
    verses += Filters::StripTags(module.VerseText(v)) + "\r\n";
  }
  if (!withHeading) {
    CopyAnsiText(verses, charset, true);
  } else if (charset == SystemCharset) {
    CopyAnsiText(heading + "\r\n" + verses, charset, true);
  } else {
    // The heading is in the system code page, the verses in the module's.
    CopyWideText(CodePageToWide(heading, 0) + L"\n" + CodePageToWide(verses, CharsetToCodePage(charset)), charset,
                 true);
  }
}
