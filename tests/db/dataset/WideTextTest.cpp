// Wide text fields hold UTF-16: every character survives, 8-bit text goes
// through the system's code page, and what earlier versions wrote (each
// 8-bit character as its byte value) reads back as it was written.
#include <gtest/gtest.h>

#include <string>

#include "TableTestSupport.h"
#include "db/dataset/DbTable.h"
#include "platform/rtl/Unicode.h"
#include "tests/TestSupport.h"

namespace {

// The text's UTF-16 little-endian bytes, as a file holds them.
std::string Utf16Bytes(const std::wstring& w) {
  std::string bytes;
  for (wchar_t c : w) {
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>((c >> 8) & 0xFF);
  }
  return bytes;
}

} // namespace

TEST(WideText, WideFieldsKeepEveryCharacterAsUtf16) {
  tabletest::FolderDb f;
  {
    TDbTable t(*f.Db);
    t.TableName = "w";
    t.FieldDefs.Add("n", ftInteger);
    t.FieldDefs.Add("w", ftWideString, 10);
    t.IndexDefs.Add("w", "w", 0);
    t.CreateTable();
  }
  const std::wstring greek = L"\x03A9\x03BC\x03AD\x03B3\x03B1 \x2713";
  struct Case {
    const char* What;
    std::wstring Written, Read;
  };
  const Case cases[] = {
      {"beyond 8 bits", greek, greek},
      {"cut to ten characters", L"0123456789AB", L"0123456789"},
      {"plain", L"grace", L"grace"},
  };
  {
    TDbTable t(*f.Db);
    t.TableName = "w";
    t.Open();
    int n = 0;
    for (const Case& c : cases) {
      t.Append();
      t.FieldByName("n").SetAsInteger(++n);
      t.FieldByName("w").SetAsWideString(c.Written);
      t.Post();
    }
    t.Append();
    t.FieldByName("n").SetAsInteger(++n);
    t.FieldByName("w").SetAsWideString(L"");
    t.Post();
  }
  f.Reopen();
  const std::string file = f.Bytes("w.dat");
  EXPECT_NE(file.find(Utf16Bytes(greek)), std::string::npos);
  TDbTable t(*f.Db);
  t.TableName = "w";
  t.Open();
  t.First();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    EXPECT_TRUE(t.FieldByName("w").AsWideString() == c.Read);
    t.Next();
  }
  EXPECT_TRUE(t.FieldByName("w").IsNull()); // an empty text is no value
  // Key searches compare the units themselves.
  t.SetIndexName("w");
  t.SetKey();
  t.FieldByName("w").SetAsWideString(greek);
  EXPECT_TRUE(t.GotoKey());
  EXPECT_EQ(t.FieldByName("n").AsInteger(), 1);
}

TEST(WideText, EightBitTextGoesThroughTheCodePageAndEarlierFilesReadAsWritten) {
  if (SystemCodePage() != 1252) GTEST_SKIP() << "the cases are written for code page 1252";
  tabletest::FolderDb f;
  TDbTable t(*f.Db);
  t.TableName = "w";
  t.FieldDefs.Add("w", ftWideString, 12);
  t.CreateTable();
  t.Open();
  t.Append();
  t.FieldByName("w").SetAsString("caf\xE9 \x80 \x9C"); // e acute, euro sign, oe
  t.Post();
  EXPECT_TRUE(t.FieldByName("w").AsWideString() == L"caf\x00E9 \x20AC \x0153");
  EXPECT_EQ(t.FieldByName("w").AsString(), "caf\xE9 \x80 \x9C");
  // An earlier version stored every byte as its value: 0x80 as U+0080.
  t.Edit();
  t.FieldByName("w").SetAsWideString(L"\x0080\x009C caf\x00E9");
  t.Post();
  EXPECT_EQ(t.FieldByName("w").AsString(), "\x80\x9C caf\xE9");
  // What no 8-bit character can show reads as '?'.
  t.Edit();
  t.FieldByName("w").SetAsWideString(L"a\x03A9" L"b");
  t.Post();
  EXPECT_EQ(t.FieldByName("w").AsString(), "a?b");
}

TEST(WideText, RepairAndRestructureKeepEveryCharacter) {
  tabletest::FolderDb f;
  const std::wstring greek = L"\x03A9\x03BC\x03AD\x03B3\x03B1";
  {
    TDbTable t(*f.Db);
    t.TableName = "w";
    t.FieldDefs.Add("n", ftInteger);
    t.FieldDefs.Add("w", ftWideString, 10);
    t.CreateTable();
    t.Open();
    t.Append();
    t.FieldByName("n").SetAsInteger(1);
    t.FieldByName("w").SetAsWideString(greek);
    t.Post();
  }
  auto stored = [&] {
    TDbTable t(*f.Db);
    t.TableName = "w";
    t.Open();
    return t.FieldByName("w").AsWideString();
  };
  TDbTable t(*f.Db);
  t.TableName = "w";
  std::string log;
  ASSERT_TRUE(t.RepairTable(log)) << log;
  EXPECT_TRUE(stored() == greek);
  TFieldDefs fields;
  fields.Add("n", ftInteger);
  fields.Add("w", ftWideString, 12);
  fields.Add("added", ftInteger);
  t.RestructureTable(fields, TIndexDefs());
  EXPECT_TRUE(stored() == greek);
}
