/*
 * Checks the two kinds of settings file against literal file bytes and against the Windows profile
 * functions. A TIniFile write reaches the disk at once and its reads follow the file as it stands,
 * while a TMemIniFile works on lines in memory until UpdateFile saves them. CheckTypedReads and
 * CheckWideText run the same checks on both kinds through TCustomIniFile. Within a test the order
 * of steps matters, because later expectations build on what earlier writes left in the file or in
 * memory.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/Unicode.h"
#include "tests/ScriptSamples.h"
#include "tests/TestSupport.h"

namespace {

using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;

// Copies the entries in list order, so one comparison covers both the content and the sequence.
std::vector<std::string> IniItems(const TStrings& list) {
  std::vector<std::string> v;
  for (int i = 0; i < list.Count(); ++i) v.push_back(list.Strings(i));
  return v;
}

TEST(IniFile, WritesAreSeenAtOnceByAnotherObjectAndFromOutside) {
  testsupport::TempDir dir;
  std::string name = dir.File("config.ini");
  // Both objects are made before the file exists; the first write creates it.
  TIniFile a(name), b(name);
  EXPECT_EQ(b.ReadString("general", "lang", "none"), "none"); // no file yet
  a.WriteString("general", "lang", "english");
  EXPECT_EQ(b.ReadString("general", "lang", "none"), "english");
  b.WriteInteger("general", "lang", 7);
  EXPECT_EQ(a.ReadInteger("GENERAL", "LANG", 0), 7); // names ignore case
  // The file changed behind the objects' backs is read as it is now.
  WriteFileBytes(name, "[general]\r\nlang=greek\r\n");
  EXPECT_EQ(a.ReadString("general", "lang", ""), "greek");
  // These are code page bytes above 0x7F, which the narrow calls must hand on unchanged.
  a.WriteString("general", "x", "\xE9t\xE9");
  EXPECT_EQ(b.ReadString("general", "x", ""), "\xE9t\xE9");
}

// What the system's own profile function reads: the independent answer.
std::string ProfileRead(const std::string& file, const std::string& section, const std::string& key,
                        const std::string& defaultValue) {
  // The call returns the length without the closing zero, and the string is built from that. A
  // value of 8192 characters or more would be cut, so this serves short values only.
  std::vector<char> buffer(8192);
  DWORD n = GetPrivateProfileStringA(section.c_str(), key.c_str(), defaultValue.c_str(), buffer.data(),
                                     static_cast<DWORD>(buffer.size()), file.c_str());
  return std::string(buffer.data(), n);
}

TEST(IniFile, ReadsWhatTheProfileFunctionsReadInEveryKindOfFile) {
  // Plain text, then the kinds the profile functions read in ways of their
  // own: each file is read through one object twice (the second time from
  // what it kept) and compared key by key with the system's own answer.
  const std::string plain =
      "[S]\r\n\tk8\t=\tv8\t\r\n  =empty\r\nmy key = 1 2 \r\nk9=a=b\r\nq1=\"\r\nq2=\"\"\r\nq3=\" x \"\r\n"
      "q4='a\"\r\nq5=  'x'  \r\nK10=up\r\nk10=low\r\nnoeq\r\nnoeq=later\r\nk5=\r\n;c=1\r\nsemi=v ; not a comment\r\n"
      "  [ T ] junk\r\nx=1\r\n[s]\r\nk1=second\r\nk6=in the second\r\n[a]b]\r\nab=1\r\n[S3]\n e=unix\n"
      "\r\n   \r\nlast=no line end";
  // The first text packs many odd lines into one file: blanks around names and values, single and
  // paired quotes, keys that differ only in case, lines without "=", a repeated section and a last
  // line with no line end. The others have one peculiarity each, and the label names it in a
  // failure message.
  const std::vector<std::pair<std::string, std::string>> files = {
      {"plain", plain},
      {"utf-8 mark", "\xEF\xBB\xBF[S]\r\nk8=caf\xC3\xA9\r\n"},
      {"accented", "[S]\r\nk8=caf\xE9\r\n[T]\r\nx=\xCE\xB1\r\n"},
      {"lone carriage return", "[S]\rk8=1\r[T]\r\nx=2\r\n"},
      {"keys before a section", "a=top\r\n[S]\r\nk8=1\r\n"},
      {"unclosed section", "[S]\r\nk8=1\r\n[T\r\nx=2\r\n"},
      {"nameless section", "[S]\r\nk8=1\r\n[ ]\r\nx=2\r\n[T]\r\nx=3\r\n"},
      {"empty", ""},
  };
  // The names asked for are odd as well: empty, blank, padded, in other case, or with a bracket
  // inside. "[a]b]" is asked for both as "a" and as "a]b". No answers are listed here, since
  // ProfileRead supplies them.
  const std::vector<std::pair<std::string, std::string>> reads = {
      {"S", "k8"},    {"S", "\tk8"},  {"S", ""},      {"S", " "},    {"S", "my key"}, {"S", "my  key"},
      {"S", "k9"},    {"S", "q1"},     {"S", "q2"},    {"S", "q3"},   {"S", "q4"},     {"S", "q5"},
      {"S", "k10"},   {"S", "noeq"},   {"S", "k5"},    {"S", ";c"},   {"S", "semi"},   {"s", "K1"},
      {"S", "k6"},    {"T", "x"},      {" T ", "X"},   {"a", "ab"},   {"a]b", "ab"},   {"S3", "e"},
      {"\tS3", " e "}, {"S3", "last"}, {"none", "k8"}, {"", "a"},     {" ", "x"},      {"S", "caf\xE9"},
      {"T", "missing"}};
  for (const auto& [kind, text] : files) {
    // Each kind of file gets a folder of its own, so nothing kept for one path can answer for the
    // next.
    testsupport::TempDir dir;
    const std::string name = dir.File("read.ini");
    WriteFileBytes(name, text);
    TIniFile ini(name);
    // The third default ends in a tab and blanks because the profile function strips trailing
    // blanks from a default too, and the object must do the same.
    for (int round = 0; round < 2; ++round)
      for (const auto& [section, key] : reads)
        for (const std::string defaultValue : {"", "dflt", "dflt\t  "})
          EXPECT_EQ(ini.ReadString(section, key, defaultValue), ProfileRead(name, section, key, defaultValue))
              << kind << ": [" << section << "] \"" << key << "\" default \"" << defaultValue << "\"";
  }
}

// An object may keep what it has read as long as it notices each change. The steps make the change
// harder to notice: first another size, then only another time, then writes from this process that
// neither may reveal.
TEST(IniFile, ReadsFollowTheFileWhoeverChangesIt) {
  testsupport::TempDir dir;
  const std::string name = dir.File("changing.ini");
  WriteFileBytes(name, "[general]\r\nlang=greek\r\n");
  TIniFile ini(name);
  EXPECT_EQ(ini.ReadString("general", "lang", ""), "greek");
  // Another program writes a longer file.
  WriteFileBytes(name, "[general]\r\nlang=english\r\n");
  EXPECT_EQ(ini.ReadString("general", "lang", ""), "english");
  // ... a file of the same size, at a later time.
  FILETIME before{};
  {
    HANDLE h = CreateFileA(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // The old time is kept so that the next version can be given one that is surely later, however
    // coarse the file system's clock is.
    GetFileTime(h, nullptr, nullptr, &before);
    CloseHandle(h);
  }
  // "spanish" has as many letters as "english", so the file size stays the same and only the write
  // time tells the two apart.
  WriteFileBytes(name, "[general]\r\nlang=spanish\r\n");
  {
    HANDLE h = CreateFileA(name.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // A FILETIME counts units of 100 nanoseconds in two 32-bit halves. Adding through the 64-bit
    // member carries from the low half into the high one, which adding to the low half alone would
    // lose.
    ULARGE_INTEGER later{};
    later.LowPart = before.dwLowDateTime;
    later.HighPart = before.dwHighDateTime;
    later.QuadPart += 10'000'000; // a second on
    FILETIME t{later.LowPart, later.HighPart};
    SetFileTime(h, nullptr, nullptr, &t);
    CloseHandle(h);
  }
  EXPECT_EQ(ini.ReadString("general", "lang", ""), "spanish");
  // Writers in this process: at once, even with the same size and time.
  TMemIniFile mem(name);
  mem.WriteString("general", "lang", "italian");
  // The file changes only here; until this call the new value lives in mem alone and ini would
  // still read "spanish".
  mem.UpdateFile();
  EXPECT_EQ(ini.ReadString("general", "lang", ""), "italian");
  TIniFile other(name);
  // The new value is again seven letters long, so the size does not give the change away.
  other.WriteString("general", "lang", "catalan");
  EXPECT_EQ(ini.ReadString("general", "lang", ""), "catalan");
  other.DeleteKey("general", "lang");
  EXPECT_EQ(ini.ReadString("general", "lang", "gone"), "gone");
  // The key is put back first, so that erasing the section has something to remove.
  other.WriteString("general", "lang", "latin");
  other.EraseSection("general");
  EXPECT_EQ(ini.ReadString("general", "lang", "gone"), "gone");
  // A file that went away gives defaults; one that comes back is read again.
  ASSERT_TRUE(DeleteFileA(name.c_str()));
  EXPECT_EQ(ini.ReadString("general", "lang", "gone"), "gone");
  WriteFileBytes(name, "[general]\r\nlang=greek\r\n");
  EXPECT_EQ(ini.ReadString("general", "lang", ""), "greek");
}

// The profile functions look for a bare file name in the Windows folder, not in the current one.
// The object therefore has to make a full path of the name before it uses it.
TEST(IniFile, NameWithoutFolderMeansTheCurrentFolder) {
  testsupport::TempDir dir;
  // The current folder is shared by the whole process, so it is saved here and put back before the
  // results are checked.
  char old[MAX_PATH] = {};
  GetCurrentDirectoryA(MAX_PATH, old);
  ASSERT_TRUE(SetCurrentDirectoryA(dir.Path().c_str()));
  std::string fileName;
  {
    TIniFile ini("relative.ini");
    fileName = ini.FileName();
    ini.WriteString("s", "k", "v");
  }
  SetCurrentDirectoryA(old);
  // The two paths may differ in letter case although they name the same file, so case is ignored.
  // A length of -1 means the text ends at its zero.
  EXPECT_EQ(CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, fileName.c_str(), -1,
                           dir.File("relative.ini").c_str(), -1),
            CSTR_EQUAL)
      << fileName;
  EXPECT_NE(ReadFileBytes(dir.File("relative.ini")).find("k=v"), std::string::npos);
}

TEST(IniFile, LongValuesAndLongSectionsAreReadWhole) {
  testsupport::TempDir dir;
  TIniFile ini(dir.File("long.ini"));
  std::string value(5000, 'x');
  // The different ending shows that the tail of the 5003 characters arrived, not just the right
  // number of them.
  value += "end";
  ini.WriteString("s", "long", value);
  EXPECT_EQ(ini.ReadString("s", "long", ""), value);
  // With its closing zero this makes 2048 characters. The profile function returns the same length
  // for text that just fits and for text it has cut, so this is the length at which a reader can
  // stop too early or drop a character.
  std::string exact(2047, 'y'); // fills the first buffer exactly
  ini.WriteString("s", "exact", exact);
  EXPECT_EQ(ini.ReadString("s", "exact", ""), exact);
  // The names have 12 to 14 characters, 4090 in all, and 4390 with a zero after each. That is more
  // than twice 2048, so a key list that is cut short shows in the count or in the last name.
  for (int i = 0; i < 300; ++i) ini.WriteString("many", "key.number." + std::to_string(i), "1");
  TStringList keys;
  ini.ReadSection("many", keys);
  ASSERT_EQ(keys.Count(), 300);
  EXPECT_EQ(keys[299], "key.number.299");
}

TEST(IniFile, SectionsKeysAndErasing) {
  testsupport::TempDir dir;
  std::string name = dir.File("s.ini");
  WriteFileBytes(name, "[one]\r\nb=2\r\na=1\r\n[two]\r\nc=3\r\n[empty]\r\n");
  TIniFile ini(name);
  TStringList list;
  ini.ReadSections(list);
  // Sections come in file order, and one without keys is listed too.
  EXPECT_EQ(IniItems(list), (std::vector<std::string>{"one", "two", "empty"}));
  ini.ReadSection("ONE", list);
  // The lookup ignores case. The list is used again from the call before, so each read must
  // replace its content and not add to it.
  EXPECT_EQ(IniItems(list), (std::vector<std::string>{"b", "a"}));
  ini.ReadSectionValues("one", list);
  EXPECT_EQ(IniItems(list), (std::vector<std::string>{"b=2", "a=1"}));
  EXPECT_TRUE(ini.SectionExists("Two"));
  EXPECT_FALSE(ini.SectionExists("three"));
  EXPECT_TRUE(ini.ValueExists("one", "A"));
  EXPECT_FALSE(ini.ValueExists("one", "c"));
  ini.DeleteKey("one", "b");
  ini.EraseSection("two");
  ini.ReadSections(list);
  EXPECT_EQ(IniItems(list), (std::vector<std::string>{"one", "empty"}));
  ini.ReadSectionValues("one", list);
  EXPECT_EQ(IniItems(list), (std::vector<std::string>{"a=1"}));
  ini.UpdateFile();
  // Erasing in a file that does not exist is nothing to do.
  TIniFile missing(dir.File("missing.ini"));
  EXPECT_NO_THROW(missing.EraseSection("x"));
}

// The typed reads follow the same rules over either kind of settings file.
void CheckTypedReads(TCustomIniFile& ini) {
  // The default 99 differs from the numbers stored, so getting 99 back means the text was not
  // taken as a number. "$1F" and "0x10" are both read as hexadecimal, 31 and 16, while "12abc" is
  // refused whole instead of giving 12.
  struct IntCase {
    const char* key;
    int expected;
  } ints[] = {{"dec", 12}, {"neg", -3}, {"dollar", 31}, {"hex", 16}, {"text", 99},
              {"trail", 99}, {"empty", 99}, {"absent", 99}, {"zero", 0}};
  for (const IntCase& c : ints) EXPECT_EQ(ini.ReadInteger("n", c.key, 99), c.expected) << c.key;

  // Each key is read with both defaults, because a result that follows the default shows that no
  // value was recognised. Only numbers count: 0 is false and -3 is true, while the word "true"
  // yields whichever default is given.
  struct BoolCase {
    const char* key;
    bool ifDefaultFalse;
    bool ifDefaultTrue;
  } bools[] = {{"zero", false, false}, {"dec", true, true},    {"neg", true, true},
               {"dollar", true, true}, {"text", false, true},  {"true", false, true},
               {"empty", false, true}, {"absent", false, true}};
  for (const BoolCase& c : bools) {
    EXPECT_EQ(ini.ReadBool("n", c.key, false), c.ifDefaultFalse) << c.key;
    EXPECT_EQ(ini.ReadBool("n", c.key, true), c.ifDefaultTrue) << c.key;
  }
  EXPECT_EQ(ini.ReadFloat("n", "float", 0), 1.5);
  EXPECT_EQ(ini.ReadFloat("n", "comma", -1), -1); // "." is the only separator
  // 0.1 has no exact binary form; it must be written in its short form without stray digits.
  ini.WriteFloat("n", "written", 0.1);
  EXPECT_EQ(ini.ReadString("n", "written", ""), "0.1");
  ini.WriteBool("n", "flag", true);
  EXPECT_EQ(ini.ReadString("n", "flag", ""), "1");
  ini.WriteBool("n", "flag", false);
  EXPECT_EQ(ini.ReadString("n", "flag", ""), "0");
}

// Both typed-read tests start from this content, each in a file of its own, because the checks
// also write to it. It has no line for the key "absent", which must behave as the empty value
// does.
const char* const TypedFile =
    "[n]\r\ndec=12\r\nneg=-3\r\ndollar=$1F\r\nhex=0x10\r\ntext=abc\r\ntrail=12abc\r\nempty=\r\n"
    "zero=0\r\ntrue=true\r\nfloat=1.5\r\ncomma=1,5\r\n";

TEST(IniFile, TypedReads) {
  testsupport::TempDir dir;
  WriteFileBytes(dir.File("t.ini"), TypedFile);
  TIniFile ini(dir.File("t.ini"));
  CheckTypedReads(ini);
}

TEST(MemIniFile, TypedReads) {
  testsupport::TempDir dir;
  WriteFileBytes(dir.File("t.ini"), TypedFile);
  TMemIniFile ini(dir.File("t.ini"));
  CheckTypedReads(ini);
}

// Text of any script over either kind of settings file, read back whole by
// a fresh object. What the system code page holds is stored as its code
// page text (what a file of before and an older reader hold); the rest in
// printable ASCII, which no code page reads otherwise.
void CheckWideText(const std::string& name, const std::function<std::unique_ptr<TCustomIniFile>()>& open) {
  // The accented letters must exist in the system code page, since the stored bytes are compared
  // with what WideToAnsi makes of them. The percent sign and inner quotes show that neither alone
  // calls for the special form.
  const std::wstring held[] = {L"Kjv", L"Caf\u00E9 \u00FCber", L"100% \"sure\""};
  // Also code page text that a file would not give back as written: blanks
  // at its ends, quotes around it.
  const std::wstring whole[] = {scriptsamples::John1v1, scriptsamples::Genesis1v1, L"\u03B1 ", L"\"\u05D0\" 50%",
                                L"%utf8%41", L"%utf8%\u03B1", L" c>d", L"[a<b & ", L"\tx", L"'q'", L"\"q\"", L" "};
  {
    // The first object lives only in this block. Whatever the second one reads must therefore have
    // come from the file and not from memory shared between them.
    std::unique_ptr<TCustomIniFile> ini = open();
    int n = 0;
    for (const std::wstring& text : held) ini->WriteStringW("w", "held" + std::to_string(n++), text);
    n = 0;
    for (const std::wstring& text : whole) ini->WriteStringW("w", "whole" + std::to_string(n++), text);
    // A TMemIniFile would lose its writes without this call; a TIniFile has already stored them.
    ini->UpdateFile();
  }
  std::unique_ptr<TCustomIniFile> ini = open();
  for (size_t i = 0; i < std::size(held); ++i) {
    const std::string key = "held" + std::to_string(i);
    EXPECT_EQ(ini->ReadStringW("w", key, L""), held[i]) << key;
    // Text the code page holds must be readable by a plain profile call, without knowledge of the
    // special form.
    EXPECT_EQ(ProfileRead(name, "w", key, ""), WideToAnsi(held[i])) << key;
  }
  for (size_t i = 0; i < std::size(whole); ++i) {
    const std::string key = "whole" + std::to_string(i);
    EXPECT_EQ(ini->ReadStringW("w", key, L""), whole[i]) << key;
    const std::string stored = ProfileRead(name, "w", key, "");
    // Blanks are excluded as well, since a profile read strips them from the ends of a value. An
    // accented byte fails one of the two bounds whether char is signed or not: it is negative in
    // one case and above 0x7F in the other.
    EXPECT_TRUE(std::all_of(stored.begin(), stored.end(), [](char c) { return c > ' ' && c < 0x7F; }))
        << key << " is stored as " << stored;
  }
  // A default is handed back as given, even when the code page cannot hold it.
  EXPECT_EQ(ini->ReadStringW("w", "absent", scriptsamples::John1v1), scriptsamples::John1v1);
}

TEST(IniFile, TextOfAnyScriptIsReadBackWhole) {
  testsupport::TempDir dir;
  const std::string name = dir.File("w.ini");
  // The function is called twice, once for the object that writes and once for the one that reads,
  // and both open the same path.
  CheckWideText(name, [&] { return std::make_unique<TIniFile>(name); });
}

TEST(MemIniFile, TextOfAnyScriptIsReadBackWhole) {
  testsupport::TempDir dir;
  const std::string name = dir.File("w.ini");
  CheckWideText(name, [&] { return std::make_unique<TMemIniFile>(name); });
}

// A file of before holds code page text, also text that only begins like
// the stored form of other text; each reads as the code page reads it.
TEST(IniFile, CodePageTextOfBeforeReadsAsItDid) {
  testsupport::TempDir dir;
  const std::string name = dir.File("old.ini");
  // The rows fail to be the stored form in different ways: nothing after the mark, "ZZ" which is
  // not hexadecimal, a C3 byte without the second byte UTF-8 requires, a lone percent sign at the
  // end, and digits without a percent sign before them. Each must come back as literal text.
  const std::string values[] = {"Caf\xE9", "%utf8%", "%utf8%%ZZ", "%utf8%%C3", "%utf8%%C3%A9%", "%utf8%41", "100%"};
  std::string file = "[old]\r\n";
  for (size_t i = 0; i < std::size(values); ++i) file += "v" + std::to_string(i) + "=" + values[i] + "\r\n";
  WriteFileBytes(name, file);
  TIniFile ini(name);
  for (size_t i = 0; i < std::size(values); ++i)
    EXPECT_EQ(ini.ReadStringW("old", "v" + std::to_string(i), L"<none>"), AnsiToWide(values[i])) << values[i];
}

TEST(IniFile, LineBreaksCannotBeWritten) {
  testsupport::TempDir dir;
  std::string name = dir.File("b.ini");
  WriteFileBytes(name, "[general]\r\nlang=english\r\n");
  TIniFile ini(name);
  // Written as it stands, the text after the line break would become lines of its own, here a new
  // section with a key.
  EXPECT_THROW(ini.WriteString("general", "note", "line\r\n[evil]\r\nx=1"), EIniFileException);
  // A line is split at its first "=", so "a=b=1" would read back as key "a" with the value "b=1".
  EXPECT_THROW(ini.WriteString("general", "a=b", "1"), EIniFileException);
  // The section name would end at its first "]", and the key would land under "gen".
  EXPECT_THROW(ini.WriteString("gen]eral", "a", "1"), EIniFileException);
  // The file is unchanged byte for byte, so the names and the value are checked before anything is
  // written.
  EXPECT_EQ(ReadFileBytes(name), "[general]\r\nlang=english\r\n");
  TMemIniFile mem(name);
  EXPECT_THROW(mem.WriteString("general", "note", "two\nlines"), EIniFileException);
  // A refused write must not mark the object as changed, because there is nothing new to save.
  EXPECT_FALSE(mem.Modified());
}

// The text mixes three line ends: CR LF, a lone LF after "[Messages]" and a lone CR after the line
// of rc_hello. It also has a key given twice and a section that comes back later, each differing
// only in case from the first.
const char* const LangFile =
    "# language file\r\n"
    "[_main_]\r\n"
    "name='English (EN)'\r\n"
    "\r\n"
    "[TMainForm]\r\n"
    "Caption = 'Reader' \r\n"
    "# a comment without equals\r\n"
    "; a=commented out\r\n"
    "btnOk.Caption='&OK'\r\n"
    "caption='second, not used'\r\n"
    "[Messages]\n"
    "rc_hello='Hello'\r"
    "[tmainform]\r\n"
    "lblInfo.Caption='Info'\r\n";

TEST(MemIniFile, CaseInsensitiveLookupsInFileOrder) {
  testsupport::TempDir dir;
  WriteFileBytes(dir.File("english.lng"), LangFile);
  TMemIniFile ini(dir.File("english.lng"));
  EXPECT_FALSE(ini.Modified());
  // The quotes stay part of the value here. A TIniFile answers as the profile functions do, and
  // those strip a pair of enclosing quotes.
  EXPECT_EQ(ini.ReadString("tmainform", "CAPTION", "-"), "'Reader'"); // the first of two, trimmed
  EXPECT_EQ(ini.ReadString("MESSAGES", "rc_hello", "-"), "'Hello'");
  EXPECT_EQ(ini.ReadString("TMainForm", "lblInfo.caption", "-"), "'Info'"); // from the repeated section
  EXPECT_EQ(ini.ReadString("TMainForm", "# a comment without equals", "-"), "-");
  // This line does contain "=", but the leading semicolon makes it a comment and not a key.
  EXPECT_EQ(ini.ReadString("TMainForm", "; a", "-"), "-");
  EXPECT_EQ(ini.ReadString("none", "x", "-"), "-");
  TStringList list;
  ini.ReadSections(list);
  // The repeated section appears once, in its first spelling.
  EXPECT_EQ(IniItems(list), (std::vector<std::string>{"_main_", "TMainForm", "Messages"}));
  ini.ReadSection("tmainFORM", list);
  // Repeated keys are listed one by one, and the keys of the later section follow those of the
  // first.
  EXPECT_EQ(IniItems(list), (std::vector<std::string>{"Caption", "btnOk.Caption", "caption", "lblInfo.Caption"}));
  ini.ReadSectionValues("_MAIN_", list);
  EXPECT_EQ(IniItems(list), (std::vector<std::string>{"name='English (EN)'"}));
  EXPECT_TRUE(ini.SectionExists("messages"));
  EXPECT_TRUE(ini.ValueExists("messages", "RC_HELLO"));
  EXPECT_FALSE(ini.ValueExists("messages", "rc_other"));
}

TEST(MemIniFile, ChangesUpdateFileAndReadBack) {
  testsupport::TempDir dir;
  std::string name = dir.File("english.lng");
  WriteFileBytes(name, LangFile);
  TMemIniFile ini(name);
  // The key is found whatever its case, and the line keeps the spelling it had in the file, as the
  // saved text below shows.
  ini.WriteString("TMAINFORM", "btnok.caption", "'&Yes'"); // changes the line in place
  EXPECT_TRUE(ini.Modified());
  ini.WriteString("New", "k", "v");
  ini.DeleteKey("tmainform", "caption"); // the first "Caption"; the second now answers
  EXPECT_EQ(ini.ReadString("TMainForm", "Caption", "-"), "'second, not used'");
  ini.EraseSection("messages");
  ini.UpdateFile();
  EXPECT_FALSE(ini.Modified());
  // Saving puts the file in a regular form: the repeated section is merged into the first, line
  // ends become CR LF and a blank line closes each section. The blank line that "[_main_]" already
  // had is not doubled. Comment lines keep their places among the keys.
  EXPECT_EQ(ReadFileBytes(name),
            "# language file\r\n"
            "[_main_]\r\n"
            "name='English (EN)'\r\n"
            "\r\n"
            "[TMainForm]\r\n"
            "# a comment without equals\r\n"
            "; a=commented out\r\n"
            "btnOk.Caption='&Yes'\r\n"
            "caption='second, not used'\r\n"
            "lblInfo.Caption='Info'\r\n"
            "\r\n"
            "[New]\r\n"
            "k=v\r\n"
            "\r\n");
  // A new object shows that the saved text can be parsed again, not only that the bytes are right.
  TMemIniFile again(name);
  EXPECT_EQ(again.ReadString("tmainform", "BTNOK.CAPTION", "-"), "'&Yes'");
  EXPECT_EQ(again.ReadString("new", "K", "-"), "v");
  EXPECT_FALSE(again.SectionExists("Messages"));
}

TEST(MemIniFile, MissingFileIsEmptyAndUpdateFileCreatesIt) {
  testsupport::TempDir dir;
  std::string name = dir.File("new.ini");
  // A file that does not exist is no error at this point; the object just starts without sections.
  TMemIniFile ini(name);
  TStringList list;
  ini.ReadSections(list);
  EXPECT_EQ(list.Count(), 0);
  EXPECT_FALSE(ini.Modified());
  ini.WriteString("a", "x", "1");
  ini.WriteString("b", "y", "2");
  EXPECT_EQ(GetFileAttributesA(name.c_str()), INVALID_FILE_ATTRIBUTES); // nothing written yet
  ini.UpdateFile();
  EXPECT_EQ(ReadFileBytes(name), "[a]\r\nx=1\r\n\r\n[b]\r\ny=2\r\n\r\n");
  // Only the file itself: no temporary file is left beside it.
  WIN32_FIND_DATAA fd;
  HANDLE h = FindFirstFileA(dir.File("*").c_str(), &fd);
  int files = 0;
  // A failed search leaves the count at 0, and the check below reports it. FindFirstFileA has
  // already filled in the first entry, so the loop counts before it asks for the next one.
  if (h != INVALID_HANDLE_VALUE) {
    do {
      // "*" also brings "." and "..", which are folders and must not be counted.
      if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) ++files;
    } while (FindNextFileA(h, &fd));
    FindClose(h);
  }
  EXPECT_EQ(files, 1);
}

TEST(MemIniFile, FailedUpdateKeepsTheOldFile) {
  testsupport::TempDir dir;
  std::string name = dir.File("ro.ini");
  WriteFileBytes(name, "[a]\r\nx=1\r\n");
  TMemIniFile ini(name);
  ini.WriteString("a", "x", "2");
  // The attribute is set only after the object has read the file and holds a change, so that
  // saving is the one step that fails.
  ASSERT_TRUE(SetFileAttributesA(name.c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_THROW(ini.UpdateFile(), EFCreateError);
  SetFileAttributesA(name.c_str(), FILE_ATTRIBUTE_NORMAL);
  // The change is still marked as unsaved, so a later UpdateFile can try again.
  EXPECT_TRUE(ini.Modified());
  EXPECT_EQ(ReadFileBytes(name), "[a]\r\nx=1\r\n");
}

TEST(MemIniFile, StringsClearAndRename) {
  testsupport::TempDir dir;
  TMemIniFile ini(dir.File("a.ini"));
  TStringList lines;
  lines.SetText("[S]\nk = v\n\n[T]\nz=1\n");
  // The lines replace the content of the object only. No file is written, so this counts as a
  // change.
  ini.SetStrings(lines);
  EXPECT_TRUE(ini.Modified());
  EXPECT_EQ(ini.ReadString("s", "K", ""), "v");
  TStringList out;
  ini.GetStrings(out);
  // The blanks around "=" are gone from "k = v", and the last section gets the closing blank line
  // that the source text lacked.
  EXPECT_EQ(IniItems(out), (std::vector<std::string>{"[S]", "k=v", "", "[T]", "z=1", ""}));

  WriteFileBytes(dir.File("b.ini"), "\xEF\xBB\xBF[B]\r\nq=9\r\n");
  ini.Rename(dir.File("b.ini"), false); // keeps the content
  EXPECT_EQ(ini.FileName(), dir.File("b.ini"));
  EXPECT_EQ(ini.ReadString("s", "k", ""), "v");
  ini.Rename(dir.File("b.ini"), true); // reads the new file, past its byte-order mark
  // The object was marked as changed since SetStrings. Reading the new file drops that content, so
  // nothing is left to save.
  EXPECT_FALSE(ini.Modified());
  EXPECT_FALSE(ini.SectionExists("S"));
  EXPECT_EQ(ini.ReadInteger("b", "Q", 0), 9);
  ini.WriteString("b", "q", "10");
  ini.UpdateFile();
  // The byte-order mark skipped on reading is written back, so the file keeps the mark it came
  // with.
  EXPECT_EQ(ReadFileBytes(dir.File("b.ini")), "\xEF\xBB\xBF[B]\r\nq=10\r\n\r\n");

  // Emptying the object is a change like any other and must be saved to reach the file.
  ini.Clear();
  EXPECT_TRUE(ini.Modified());
  ini.GetStrings(out);
  EXPECT_EQ(out.Count(), 0);
}

TEST(MemIniFile, EmptySectionExists) {
  testsupport::TempDir dir;
  WriteFileBytes(dir.File("e.ini"), "[empty]\r\n[full]\r\na=1\r\n");
  TMemIniFile ini(dir.File("e.ini"));
  // The header line alone makes a section exist, even when another header follows at once.
  EXPECT_TRUE(ini.SectionExists("EMPTY"));
  TStringList keys;
  ini.ReadSection("empty", keys);
  EXPECT_EQ(keys.Count(), 0);
}

} // namespace
