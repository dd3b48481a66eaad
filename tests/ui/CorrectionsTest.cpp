// Corrections from a saved update answer applied to a copy of a real module:
// the corrected lines and nothing else change, the index is rebuilt; a
// damaged or hostile answer leaves the module file byte for byte as it was.
#include <gtest/gtest.h>

#include <memory>

#include "core/modules/ModuleIndex.h"
#include "core/modules/Volume.h"
#include "platform/rtl/Unicode.h"
#include "tests/TestSupport.h"
#include "ui/update/Corrections.h"

namespace {

// Each test gets its own copy of a New Testament module in a temporary directory, with an index
// built for it and a TVolume opened on it. A test writes an answer file, hands it to
// ProcessCorrections with false to display or true to apply, then checks the result and the
// module. Changes are looked for in two places: the file's bytes, whole or decoded by Lines, and
// the open TVolume, which must give the new text without being reopened. FFind links a section's
// id to that volume.
class CorrectionsAnswerTest : public ::testing::Test {
protected:
  void SetUp() override {
    // A real module: UTF-16 with line feeds.
    const std::string source = testsupport::TestDataPath("modules/rv1909.nt");
    // A fatal failure in SetUp keeps the test body from running, so no test uses FModule while it
    // is still null.
    ASSERT_FALSE(source.empty());
    FPath = FDir.File("rv1909.nt");
    testsupport::WriteFileBytes(FPath, testsupport::ReadFileBytes(source));
    TIndexHeader header;
    BuildModuleIndex(FPath, header);
    FModule = std::make_unique<TVolume>(FPath, mkNewTestament);
    // The pointer is borrowed, FModule keeps ownership. Null means the module is not installed, as
    // for [text.notinstalled].
    FFind = [this](const std::string& id) { return id == FModule->Id() ? FModule.get() : nullptr; };
  }
  std::string Section() const { return "[text." + FModule->Id() + "]\r\n"; }
  std::string WriteAnswer(const std::string& text) {
    const std::string path = FDir.File("autoupd.dat");
    testsupport::WriteFileBytes(path, text);
    return path;
  }
  // The module's lines, decoded independently of the engine: UTF-16 LE after
  // the byte-order mark, split at line feeds, a carriage return before one dropped.
  std::vector<std::wstring> Lines() const {
    const std::string bytes = testsupport::ReadFileBytes(FPath);
    std::wstring text;
    // Starts past the two-byte mark. The unsigned casts prevent sign extension: bytes F1 00 must
    // give 00F1, but a negative char would set the higher bits too.
    for (size_t i = 2; i + 1 < bytes.size(); i += 2)
      text += static_cast<wchar_t>(static_cast<unsigned char>(bytes[i]) | static_cast<unsigned char>(bytes[i + 1]) << 8);
    std::vector<std::wstring> lines;
    size_t start = 0;
    // For "a\r\nb", start is 0 and at is 2, so "a" is stored and start becomes 3. Testing at >
    // start first keeps an empty first line from reading before the text.
    for (size_t at; (at = text.find(L'\n', start)) != std::wstring::npos; start = at + 1)
      lines.push_back(text.substr(start, at > start && text[at - 1] == L'\r' ? at - 1 - start : at - start));
    lines.push_back(text.substr(start));
    return lines;
  }

  // Declared before FModule, so it is destroyed after it: the volume goes before its directory
  // does.
  testsupport::TempDir FDir;
  std::string FPath;
  std::unique_ptr<TVolume> FModule;
  TFindVolume FFind;
};

} // namespace

TEST_F(CorrectionsAnswerTest, AppliedCorrectionsChangeOnlyTheirLines) {
  const std::vector<std::wstring> before = Lines();
  const std::string answer = WriteAnswer("valid=true\r\n[app.update]\r\nlatest=n/a\r\n" + Section() +
                                         "verse.23146=Libro nuevo \xC3\xB1\r\nverse.31102=Am\xC3\xA9n.\r\npatch=7\r\n"
                                         "[text.notinstalled]\r\nverse.23146=x\r\n");
  std::string page;
  EXPECT_EQ(1, ProcessCorrections(false, answer, FFind, &page));
  EXPECT_NE(std::string::npos, page.find("Libro nuevo \xC3\xB1"));
  EXPECT_NE(std::string::npos, page.find("(" + FModule->Id() + ")</div>"));
  EXPECT_EQ(0u, page.find("<html><meta HTTP-EQUIV"));
  // Display mode changed nothing.
  EXPECT_EQ(before, Lines());

  EXPECT_EQ(0, ProcessCorrections(true, answer, FFind));
  const std::vector<std::wstring> after = Lines();
  ASSERT_GE(after.size(), 7957u);
  EXPECT_EQ(L"Libro nuevo \u00f1", after[0]);
  EXPECT_EQ(L"Am\u00e9n.", after[7956]);
  for (size_t i = 1; i < 7956; ++i) ASSERT_EQ(before[i], after[i]) << i;
  EXPECT_EQ("7", FModule->Patch());
  EXPECT_EQ("Libro nuevo \xC3\xB1", FModule->GetVerse(23146, false, true, false));
  EXPECT_FALSE(IndexIsStale(FPath));
}

TEST_F(CorrectionsAnswerTest, KeyOrderAndAMissingPatch) {
  // The patch key comes before the verse here and has no value; the verse must still be applied.
  const std::string answer = WriteAnswer(Section() + "patch=\r\nverse.23150=uno\r\n");
  EXPECT_EQ(0, ProcessCorrections(true, answer, FFind));
  EXPECT_EQ("uno", FModule->GetVerse(23150, false, true, false));
  EXPECT_EQ("", FModule->Patch());
}

TEST_F(CorrectionsAnswerTest, HostileAnswersChangeNothing) {
  const std::string original = testsupport::ReadFileBytes(FPath);
  const struct {
    const char* what;
    // Several bodies would reach a real verse under lenient parsing: 0x5A6A is 23146, and so is "
    // 23146" once trimmed.
    std::string body;
    int failed;
  } cases[] = {
      {"a verse the module does not hold", "verse.23146=ok\r\nverse.5=old testament\r\n", 1},
      {"verse 0", "verse.0=x\r\n", 1},
      {"past the last verse", "verse.31103=x\r\n", 1},
      {"a huge number", "verse.99999999999999999999=x\r\n", 1},
      {"a negative number", "verse.-23146=x\r\n", 1},
      {"not a number", "verse.abc=x\r\n", 1},
      {"a hexadecimal number", "verse.0x5A6A=x\r\n", 1},
      {"blanks in the number", "verse. 23146=x\r\n", 1},
      {"an empty number", "verse.=x\r\n", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string answer = WriteAnswer(Section() + c.body + "patch=9\r\n");
    EXPECT_EQ(0, ProcessCorrections(false, answer, FFind));
    // Applying is all or nothing: in the first case verse 23146 is valid, yet the one bad key
    // beside it keeps both out of the file.
    EXPECT_EQ(c.failed, ProcessCorrections(true, answer, FFind));
    EXPECT_EQ(original, testsupport::ReadFileBytes(FPath));
  }
  // Answers that name no installed module, or are not INI text at all.
  for (const std::string& other : {std::string("[text.x]\r\nverse.23146=x\r\n"), std::string("[text.]\r\n"),
                                   std::string("\x01\xff garbage [text.", 17), std::string()}) {
    const std::string answer = WriteAnswer(other);
    std::string page;
    EXPECT_EQ(0, ProcessCorrections(false, answer, FFind, &page));
    EXPECT_EQ(0, ProcessCorrections(true, answer, FFind));
    EXPECT_EQ(original, testsupport::ReadFileBytes(FPath));
  }
  // A missing answer file changes nothing either.
  EXPECT_EQ(0, ProcessCorrections(true, FDir.File("none.dat"), FFind));
  EXPECT_EQ(original, testsupport::ReadFileBytes(FPath));
}
