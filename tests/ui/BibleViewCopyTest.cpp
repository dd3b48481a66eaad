// The text a Bible view copies: verse-number lines joined to their text.
#include <gtest/gtest.h>

#include "ui/bibleview/BibleView.h"

TEST(JoinVerseNumberLines, JoinsNumbersToTheirLines) {
  struct TCase {
    const wchar_t* Text;
    const wchar_t* Expected;
  };
  const TCase cases[] = {
      {L"1\u00a0\r\nIn the beginning\r\n2\u00a0\r\nAnd the earth", L"1 In the beginning\r\n2 And the earth\r\n"},
      {L"Genesis 1\r\n\r\n  \r\n12\nText", L"Genesis 1\r\n12 Text\r\n"},
      {L"7\r\n  indented text ", L"7   indented text \r\n"}, // the joined line is kept untrimmed
      {L"  plain  \rnext", L"plain\r\nnext\r\n"},
      {L"text\r\n42", L"text\r\n42\r\n"},                    // a lone number at the end stays alone
      {L"3\r\n4\r\nfour", L"3 4\r\nfour\r\n"},
      {L"", L""},
      {L"\u00a0\r\n\r\n", L""},
  };
  for (const TCase& c : cases) EXPECT_EQ(std::wstring(c.Expected), JoinVerseNumberLines(c.Text)) << c.Text;
}
