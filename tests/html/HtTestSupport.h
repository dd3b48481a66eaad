// Fixtures of the HTML engine tests: a fixed-metrics measurer (so results do
// not depend on the installed fonts), a document with the default fonts, a
// page painted into a memory bitmap, and walks over the parsed document.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "html/HtDocument.h"
#include "html/HtLayout.h"
#include "html/HtMeasure.h"
#include "html/HtReader.h"

namespace htmltest {

class HtmlTest : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;
  // A fresh document with the default fonts, text parsed into it.
  TSectionList& Parse(const std::string& html, const THtmlParseEvents& events = {});
  std::string Dump(const std::string& html) { return Parse(html).Dump(); }

  TFixedTextMeasurer FMeasurer;
  std::unique_ptr<TSectionList> FDoc;
};

class PaintedHtmlTest : public HtmlTest {
protected:
  // The start of a page without margins.
  static inline const std::string Body = "<body marginwidth=0 marginheight=0>";
  // The page parsed, laid out width pixels wide and painted on white into a
  // width x height bitmap from viewTop down, selStart to selEnd selected.
  std::unique_ptr<TBitmap> Render(const std::string& html, int width, int height, int viewTop = 0, int selStart = -1,
                                  int selEnd = -1);
  std::unique_ptr<THtLayout> FLayout;
};

// Every node below cell, depth first, in document order.
void ForEachSection(const TCellBasic& cell, const std::function<void(const TSectionBase&)>& visit);
std::vector<const TSection*> TextSections(const TCellBasic& cell);
std::vector<const TBlock*> BlocksOfTag(const TCellBasic& cell, const std::string& tag);
std::vector<const ThtmlTable*> Tables(const TCellBasic& cell);
// All text of the document, sections joined by "|".
std::string AllText(const TCellBasic& cell);
std::string Narrow(const std::wstring& text);

} // namespace htmltest
