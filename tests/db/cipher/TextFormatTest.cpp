// Binary-to-text formats: known encodings, round trips over many lengths,
// tolerant decoding, errors and the format registry.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "db/cipher/CipherErrors.h"
#include "db/cipher/TextFormats.h"

namespace {

// The values are passed as integers so that zero and bytes above 127 can be written plainly; a
// string literal would end at its first zero.
std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s += static_cast<char>(v);
  return s;
}

TEST(TextFormats, KnownEncodings) {
  // Each case is checked in both directions, so the text must be exactly what the encoder writes.
  // For "Cat" in UU, '#' is 32 + 3 for the length, and the 24 bits split into 16, 54, 5 and 52,
  // which plus 32 are "0V%T". XX codes the same numbers with another alphabet.
  struct Case {
    int id;
    std::string bytes, text;
  } cases[] = {
      {-1, "Man", "TWFu"},
      {4196, "Ma", "TWE="},
      {4196, "M", "TQ=="},
      {-1, Bytes({0xC2, 0x41, 0x24, 0x35}), "wkEkNQ=="},
      {-1, "A", "QQ=="},
      {16, Bytes({0xAB, 0x01, 0xF0}), "AB01F0"},
      {1016, Bytes({0xAB, 0x01, 0xF0}), "ab01f0"},
      {1, Bytes({0, 1, 0xFF}), Bytes({0, 1, 0xFF})},
      {0x5555, "Cat", "#0V%T"},
      {0x5858, "Cat", "1Eq3o"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(BytesToFormat(c.bytes, c.id), c.text);
    EXPECT_EQ(FormatToBytes(c.text, c.id), c.bytes);
  }
}

TEST(TextFormats, RoundTripsOverLengthsAndRandomBytes) {
  // The seed is fixed and the generator's output is set by the C++ standard, so a failing length
  // fails again on the next run.
  std::mt19937 random(20240611);
  for (int id : {1, 16, 1016, 4196, 0x5555, 0x5858}) {
    // Lengths up to 70 cover each remainder of the three-byte groups many times and go past 45,
    // where UU begins a second line.
    for (int len = 1; len <= 70; ++len) {
      std::string data;
      for (int i = 0; i < len; ++i) data += static_cast<char>(random() & 0xFF);
      std::string text = BytesToFormat(data, id);
      EXPECT_EQ(FormatToBytes(text, id), data) << "format " << id << " length " << len;
    }
    std::string all;
    // The string holds each byte value once, zero included, so a gap in a decoding table or a sign
    // error on high bytes would show.
    for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
    EXPECT_EQ(FormatToBytes(BytesToFormat(all, id), id), all) << "format " << id;
  }
}

TEST(TextFormats, EmptyInputsGiveEmptyResults) {
  EXPECT_EQ(BytesToFormat(nullptr, 5, -1), "");
  // Format 0 gives an empty result even though there are bytes to encode.
  EXPECT_EQ(BytesToFormat("abc", 3, 0), "");
  EXPECT_EQ(BytesToFormat("abc", 0, -1), "");
  EXPECT_EQ(BytesToFormat("abc", 0, 777), ""); // no bytes: the number is not even looked up
  EXPECT_EQ(FormatToBytes(nullptr, 4, -1), "");
  EXPECT_EQ(FormatToBytes("", -1, -1), "");
  // A negative length means zero-terminated.
  EXPECT_EQ(BytesToFormat("Man", -1, -1), "TWFu");
  EXPECT_EQ(FormatToBytes("TWFu", -1, -1), "Man");
}

TEST(TextFormats, HexadecimalDecodingIsTolerant) {
  // These texts are only decoded, since the encoder would not write them this way. In "0x1F" the
  // mark drops the 0 read before it; otherwise the digits would pair as 01 and a lone F. In "01
  // $02 x03" the '$' drops 01 and the later 'x' is skipped, which leaves 02 and 03.
  struct Case {
    int id;
    std::string text, bytes;
  } cases[] = {
      {16, "0x1F", Bytes({0x1F})},
      {16, "$1f", Bytes({0x1F})},
      {16, "ABC", Bytes({0xAB})},            // an unpaired digit is dropped
      {16, "12 34-56:78", Bytes({0x12, 0x34, 0x56, 0x78})},
      {16, "FFh", Bytes({0xFF})},
      {16, "01 $02 x03", Bytes({0x02, 0x03})}, // only the first mark restarts
      {1016, "ab", Bytes({0xAB})},
      {1016, "AB", Bytes({0xAB})},
      {16, "ab", Bytes({0xAB})},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatToBytes(c.text, c.id), c.bytes) << c.text;
}

TEST(TextFormats, Mime64SkipsBlanksAndMissingPadding) {
  // Blanks and line breaks do not count towards the groups of four: "TWFu" gives three bytes, and
  // the last three characters give two even without their '='.
  EXPECT_EQ(FormatToBytes("TW Fu\r\nTWE", -1), "ManMa");
  EXPECT_EQ(FormatToBytes("QQ", -1), "A");
}

TEST(TextFormats, UuWritesLinesOf45Bytes) {
  std::string data(46, 'x');
  std::string text = BytesToFormat(data, 0x5555);
  // The first line is one length character and 60 characters for 45 bytes, 61 in all. The last
  // byte still takes a full group of four and its own length character, so 61 + 5 = 66 and the
  // second line starts at index 61.
  ASSERT_EQ(text.size(), 66u);
  EXPECT_EQ(text[0], 'M');
  EXPECT_EQ(text[61], '!');
  EXPECT_EQ(FormatToBytes(text, 0x5555), data);
  // The UU alphabet writes zero as a grave accent, never as a blank.
  EXPECT_EQ(BytesToFormat(std::string(3, '\0'), 0x5555), "#````");
  // Blanks and line breaks between lines are passed over.
  EXPECT_EQ(FormatToBytes(text.substr(0, 61) + "\r\n" + text.substr(61), 0x5555), data);
}

TEST(TextFormats, InvalidInputIsRejectedWithTheFormatsName) {
  // In the UU case, 'N' is 32 + 46, and the 64 characters after it are just enough for 46 bytes,
  // so only the length can be the reason for refusal. "#0V" announces three bytes, which need four
  // characters, but has two.
  struct Case {
    int id;
    std::string text, message;
  } cases[] = {
      {16, "12G4", "Input is not an valid Hexadecimal Format."},
      {1016, "1g", "Input is not an valid Hexadecimal lowercase Format."},
      {4196, "TW!u", "Input is not an valid MIME Base 64 Format."},
      {0x5555, "N" + std::string(64, '!'), "Input is not an valid UU Coding Format."}, // length 46
      {0x5555, "#0V", "Input is not an valid UU Coding Format."},                      // line cut short
      {0x5858, "1Eq~o", "Input is not an valid XX Coding Format."},
  };
  for (const auto& c : cases) {
    try {
      FormatToBytes(c.text, c.id);
      // ADD_FAILURE records the failure without leaving the test, so the remaining cases still
      // run.
      ADD_FAILURE() << "accepted " << c.text;
    } catch (const EStringFormat& e) {
      EXPECT_EQ(e.Message(), c.message);
    }
  }
  // A length above 45 met by the decoder itself is refused the same way.
  EXPECT_THROW(TStringFormat_UU::Instance().FromText("N", 1), EStringFormat);
}

TEST(TextFormats, UnknownFormatNumber) {
  try {
    BytesToFormat("abc", 3, 1234);
    FAIL() << "no exception";
  } catch (const EStringFormat& e) {
    EXPECT_EQ(e.Message(), "String Format \"1234\" not exists.");
  }
  EXPECT_THROW(FormatToBytes("abc", 3, 99), EStringFormat);
}

// Reversing text is its own inverse, so FromText can reuse ToText. The result is easy to tell from
// the output of the built-in formats.
class Reversed : public TStringFormat {
public:
  Reversed(int id) : FId(id) {}
  std::string ToText(const void* bytes, int32_t len) const override {
    std::string s(static_cast<const char*>(bytes), static_cast<size_t>(len));
    return std::string(s.rbegin(), s.rend());
  }
  std::string FromText(const char* text, int32_t len) const override { return ToText(text, len); }
  std::string FormatName() const override { return "reversed"; }
  int32_t FormatId() const override { return FId; }

private:
  int FId;
};

TEST(TextFormats, RegistryReplacesInPlaceAppendsAndSkipsUnnumbered) {
  // The registry is shared by the whole program, so the test starts by putting it back to the
  // built-in formats whatever ran before.
  ClearStringFormats();
  EXPECT_EQ(FindStringFormat(-1), &TStringFormat_MIME64::Instance());
  EXPECT_EQ(FindStringFormat(0x5858), &TStringFormat_XX::Instance());
  EXPECT_EQ(FindStringFormat(5), nullptr);
  Reversed replacing(16), appended(77), unnumbered(-1);
  // Number 16 is taken and gets replaced, 77 is new and gets added, and the object numbered -1
  // must not displace the default format. The null entry is passed over.
  AddStringFormats({&replacing, &appended, &unnumbered, nullptr});
  EXPECT_EQ(BytesToFormat("abc", 16), "cba");
  EXPECT_EQ(BytesToFormat("abc", 77), "cba");
  EXPECT_EQ(FindStringFormat(-1), &TStringFormat_MIME64::Instance());
  // The registered objects are local variables. They have to leave the registry before this
  // function ends, or later lookups would reach destroyed objects.
  ClearStringFormats();
  EXPECT_EQ(BytesToFormat("abc", 16), "616263");
  EXPECT_EQ(FindStringFormat(77), nullptr);
}

} // namespace
