// The text formats and their registry.
#include "db/cipher/TextFormats.h"

#include <cstring>
#include <optional>
#include <vector>

#include "db/cipher/CipherErrors.h"

namespace {

// Converts bytes to text and back through format objects looked up by number. BytesToFormat and
// FormatToBytes settle empty input, find the format, let IsValidInput check the data and only then
// call ToText or FromText. The base 64, UU and XX coders share the group helpers, and a subclass
// can change a coding through Alphabet alone, as the lowercase hexadecimal and XX formats do. The
// registry is shared state, built on first use and again after ClearStringFormats.
constexpr char kHexDigits[] = "0123456789ABCDEF";
constexpr char kHexDigitsLower[] = "0123456789abcdef";

char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Value of c among the first 64 characters of a coding alphabet, or -1.
int CodeValue(std::string_view alphabet, char c) {
  // Only the first 64 entries carry values. Tolerated characters behind them give -1, which lets
  // the decoders skip them.
  for (int i = 0; i < 64; ++i)
    if (alphabet[i] == c) return i;
  return -1;
}

// Decodes up to four 6-bit values into out (most significant bits first).
void DecodeGroup(const int* values, int count, uint8_t out[3]) {
  // Missing values count as 0 so that the others keep their place: 16 and 16 alone give 0x410000,
  // hence the bytes 0x41, 0, 0. The caller has to know how many of the three are real.
  uint32_t bits = 0;
  for (int i = 0; i < 4; ++i) bits = (bits << 6) | static_cast<uint32_t>(i < count ? values[i] : 0);
  out[0] = static_cast<uint8_t>(bits >> 16);
  out[1] = static_cast<uint8_t>(bits >> 8);
  out[2] = static_cast<uint8_t>(bits);
}

// Appends four alphabet characters for up to three bytes (missing bytes are 0).
void EncodeGroup(std::string_view alphabet, const uint8_t* p, int count, std::string& out) {
  // The byte 0x41 alone becomes the values 16, 16, 0, 0; marking or trimming the filler is left to
  // the caller.
  uint32_t bits = 0;
  for (int i = 0; i < 3; ++i) bits = (bits << 8) | (i < count ? p[i] : 0u);
  out += alphabet[(bits >> 18) & 63];
  out += alphabet[(bits >> 12) & 63];
  out += alphabet[(bits >> 6) & 63];
  out += alphabet[bits & 63];
}

std::optional<std::vector<TStringFormatClass>>& RegistrySlot() {
  static std::optional<std::vector<TStringFormatClass>> registry;
  return registry;
}

std::vector<TStringFormatClass>& FormatRegistry() {
  auto& slot = RegistrySlot();
  // An empty slot gets only the built-in formats, so those added before a clear must be added
  // again.
  if (!slot)
    slot = std::vector<TStringFormatClass>{&TStringFormat::Instance(),       &TStringFormat_HEX::Instance(),
                                           &TStringFormat_HEXL::Instance(),  &TStringFormat_MIME64::Instance(),
                                           &TStringFormat_UU::Instance(),    &TStringFormat_XX::Instance()};
  return *slot;
}

} // namespace

// ---- copy format

const TStringFormat& TStringFormat::Instance() {
  static const TStringFormat instance;
  return instance;
}

std::string TStringFormat::FromText(const char* text, int32_t len) const {
  return len > 0 ? std::string(text, static_cast<size_t>(len)) : std::string();
}

std::string TStringFormat::ToText(const void* bytes, int32_t len) const {
  return len > 0 ? std::string(static_cast<const char*>(bytes), static_cast<size_t>(len)) : std::string();
}

bool TStringFormat::IsValidInput(const void*, int32_t, int) const { return true; }

bool TStringFormat::AllInAlphabet(const char* text, int32_t len) const {
  std::string_view table = Alphabet();
  for (int32_t i = 0; i < len; ++i)
    if (table.find(text[i]) == std::string_view::npos) return false;
  return true;
}

// ---- hexadecimal

const TStringFormat_HEX& TStringFormat_HEX::Instance() {
  static const TStringFormat_HEX instance;
  return instance;
}

std::string_view TStringFormat_HEX::Alphabet() const {
  // Positions matter here: 0 to 15 are the digits ToText writes, 16 and 17 the prefix marks
  // FromText looks for. The rest only lets separators and lowercase digits pass IsValidInput.
  static constexpr char table[] = "0123456789ABCDEFX$ abcdefhHx()[]{},;:-_/\\*+\"'\t\n\r";
  return {table, sizeof(table) - 1};
}

bool TStringFormat_HEX::IsValidInput(const void* data, int32_t len, int direction) const {
  // Any bytes can be encoded, so only text about to be decoded is checked. The base 64 format
  // inherits this test and applies it to its own table.
  return direction != 1 || AllInAlphabet(static_cast<const char*>(data), len);
}

std::string TStringFormat_HEX::ToText(const void* bytes, int32_t len) const {
  // Taking the digits from the virtual Alphabet() is what makes the derived format write lowercase
  // without a ToText of its own.
  std::string_view digits = Alphabet().substr(0, 16);
  auto p = static_cast<const uint8_t*>(bytes);
  std::string out;
  out.reserve(len > 0 ? static_cast<size_t>(len) * 2 : 0);
  for (int32_t i = 0; i < len; ++i) {
    out += digits[p[i] >> 4];
    out += digits[p[i] & 15];
  }
  return out;
}

std::string TStringFormat_HEX::FromText(const char* text, int32_t len) const {
  std::string_view marks = Alphabet().substr(0, 18);
  std::string out;
  // Holds the first digit of a pair until the second arrives; -1 means none is waiting.
  int high = -1;
  bool markSeen = false;
  for (int32_t i = 0; i < len; ++i) {
    // Both sides are raised to upper case, so either case decodes with either hexadecimal table.
    char c = UpperAscii(text[i]);
    int index = -1;
    for (int k = 0; k < 18; ++k)
      if (UpperAscii(marks[k]) == c) {
        index = k;
        break;
      }
    if (index < 0) continue;
    if (index >= 16) {
      // A prefix mark ("0x1F", "$1F"): what came before it was not the number.
      if (!markSeen) {
        out.clear();
        high = -1;
        markSeen = true;
      }
      continue;
    }
    if (high < 0) {
      high = index;
    } else {
      out += static_cast<char>((high << 4) | index);
      high = -1;
    }
  }
  // An unpaired last digit is dropped: "ABC" gives the single byte 0xAB.
  return out;
}

const TStringFormat_HEXL& TStringFormat_HEXL::Instance() {
  static const TStringFormat_HEXL instance;
  return instance;
}

std::string_view TStringFormat_HEXL::Alphabet() const {
  static constexpr char table[] = "0123456789abcdefX$ ABCDEFhHx()[]{},;:-_/\\*+\"'\t\n\r";
  return {table, sizeof(table) - 1};
}

// ---- MIME base 64

const TStringFormat_MIME64& TStringFormat_MIME64::Instance() {
  static const TStringFormat_MIME64 instance;
  return instance;
}

std::string_view TStringFormat_MIME64::Alphabet() const {
  static constexpr char table[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/= $()[]{},;:-_\\*\"'\t\n\r";
  return {table, sizeof(table) - 1};
}

std::string TStringFormat_MIME64::ToText(const void* bytes, int32_t len) const {
  std::string_view alphabet = Alphabet();
  auto p = static_cast<const uint8_t*>(bytes);
  std::string out;
  if (len <= 0) return out;
  // Rounds up to whole groups: 4 bytes need (4 + 2) / 3 * 4 = 8 characters.
  out.reserve((static_cast<size_t>(len) + 2) / 3 * 4);
  for (int32_t i = 0; i < len; i += 3) {
    int count = len - i < 3 ? len - i : 3;
    EncodeGroup(alphabet, p + i, count, out);
    // Overwrites the characters that stand for missing bytes: 0x41 is first coded as "QQAA" and
    // then becomes "QQ==".
    if (count < 3) out.replace(out.size() - static_cast<size_t>(3 - count), static_cast<size_t>(3 - count), 3 - count, '=');
  }
  return out;
}

std::string TStringFormat_MIME64::FromText(const char* text, int32_t len) const {
  // Characters outside the alphabet (blanks, line breaks) are skipped, and
  // the length follows the padding of each group, so broken lines decode too.
  std::string_view alphabet = Alphabet();
  std::vector<int> values; // -1 stands for "="
  values.reserve(len > 0 ? static_cast<size_t>(len) : 0);
  for (int32_t i = 0; i < len; ++i) {
    // This test must come before CodeValue, which gives -1 for "=" and would have the padding
    // skipped as filler.
    if (text[i] == '=') {
      values.push_back(-1);
      continue;
    }
    int v = CodeValue(alphabet, text[i]);
    if (v >= 0) values.push_back(v);
  }
  while (values.size() % 4) values.push_back(-1);
  std::string out;
  out.reserve(values.size() / 4 * 3);
  for (size_t g = 0; g < values.size(); g += 4) {
    int group[4];
    int pads = 0;
    for (int k = 0; k < 4; ++k) {
      group[k] = values[g + k] < 0 ? 0 : values[g + k];
      if (values[g + k] < 0) ++pads;
    }
    uint8_t bytes[3];
    DecodeGroup(group, 4, bytes);
    // Each pad removes one byte, so "QQ==" gives only 0x41; a group with three or four pads gives
    // nothing.
    for (int k = 0; k < 3 - pads && k < 3; ++k) out += static_cast<char>(bytes[k]);
  }
  return out;
}

// ---- UU and XX

const TStringFormat_UU& TStringFormat_UU::Instance() {
  static const TStringFormat_UU instance;
  return instance;
}

std::string_view TStringFormat_UU::Alphabet() const {
  // Value 0 is the backtick, not the blank, so blanks can stand among the tolerated characters and
  // be skipped.
  static constexpr char table[] =
      "`!\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_ \t\n\r";
  return {table, sizeof(table) - 1};
}

std::string TStringFormat_UU::ToText(const void* bytes, int32_t len) const {
  std::string_view alphabet = Alphabet();
  auto p = static_cast<const uint8_t*>(bytes);
  std::string out;
  // Each line is a length character and its groups, with no line break. As 45 is a multiple of 3,
  // only the last line can have a partial group: 50 bytes give 45 with 60 characters, then 5 with
  // 8.
  for (int32_t pos = 0; pos < len; pos += 45) {
    int line = len - pos < 45 ? len - pos : 45;
    out += alphabet[line];
    for (int i = 0; i < line; i += 3) EncodeGroup(alphabet, p + pos + i, line - i < 3 ? line - i : 3, out);
  }
  return out;
}

bool TStringFormat_UU::IsValidInput(const void* data, int32_t len, int direction) const {
  if (direction != 1) return true;
  auto text = static_cast<const char*>(data);
  if (!AllInAlphabet(text, len)) return false;
  std::string_view alphabet = Alphabet();
  int need = -1; // alphabet characters still due in the current line; -1: a length comes next
  for (int32_t i = 0; i < len; ++i) {
    int v = CodeValue(alphabet, text[i]);
    if (v < 0) continue;
    if (need < 0) {
      if (v > 45) return false;
      // The fewest characters that carry v bytes: 2 for 1, 3 for 2, 4 for 3, 60 for 45. ToText
      // always writes whole groups, but its surplus characters have value 0 and are read here as
      // empty lines.
      need = (v * 4 + 2) / 3;
    } else {
      --need;
    }
    // A length of 0 also ends its line here at once, so the next character is taken as a length.
    if (need == 0) need = -1;
  }
  // Text that stops in the middle of a line is refused.
  return need < 0;
}

std::string TStringFormat_UU::FromText(const char* text, int32_t len) const {
  std::string_view alphabet = Alphabet();
  std::vector<int> values;
  for (int32_t i = 0; i < len; ++i) {
    int v = CodeValue(alphabet, text[i]);
    if (v >= 0) values.push_back(v);
  }
  std::string out;
  size_t i = 0;
  while (i < values.size()) {
    int line = values[i++];
    // Checked again because FromText is public and can be called without IsValidInput.
    if (line > 45) throw EStringFormat("Input is not an valid " + FormatName() + " Format.");
    int produced = 0;
    while (produced < line && i < values.size()) {
      int count = static_cast<int>(values.size() - i < 4 ? values.size() - i : 4);
      uint8_t bytes[3];
      DecodeGroup(&values[i], count, bytes);
      i += static_cast<size_t>(count);
      int usable = count - 1; // 4 characters carry 3 bytes, 3 carry 2, 2 carry 1
      // The length character decides how much of the last group is real: for a line of 1 byte, a
      // full group still yields one byte.
      if (usable > line - produced) usable = line - produced;
      for (int k = 0; k < usable; ++k) out += static_cast<char>(bytes[k]);
      produced += usable;
      if (count < 4) break;
    }
  }
  return out;
}

const TStringFormat_XX& TStringFormat_XX::Instance() {
  static const TStringFormat_XX instance;
  return instance;
}

std::string_view TStringFormat_XX::Alphabet() const {
  // As in UU, the 64 coding characters come first and their order gives the values; a full line of
  // 45 bytes therefore starts with "h".
  static constexpr char table[] =
      "+-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz \"()[]'\t\n\r";
  return {table, sizeof(table) - 1};
}

// ---- registry and conversions

void AddStringFormats(std::initializer_list<TStringFormatClass> classes) {
  auto& registry = FormatRegistry();
  for (TStringFormatClass format : classes) {
    // FindStringFormat turns -1 into the default number, so a format registered under -1 could
    // never be found.
    if (!format || format->FormatId() == -1) continue;
    bool replaced = false;
    for (auto& entry : registry)
      if (entry->FormatId() == format->FormatId()) {
        // Replacing in place keeps numbers unique. The registry stores bare pointers, so a format
        // must outlive its entry.
        entry = format;
        replaced = true;
        break;
      }
    if (!replaced) registry.push_back(format);
  }
}

TStringFormatClass FindStringFormat(int32_t id) {
  if (id == -1) id = DefaultStringFormat;
  for (TStringFormatClass format : FormatRegistry())
    if (format->FormatId() == id) return format;
  return nullptr;
}

void ClearStringFormats() { RegistrySlot().reset(); }

namespace {

TStringFormatClass FormatOrRaise(int32_t id) {
  TStringFormatClass format = FindStringFormat(id);
  if (!format) throw EStringFormat("String Format \"" + std::to_string(id) + "\" not exists.");
  return format;
}

} // namespace

std::string BytesToFormat(const void* bytes, int32_t len, int32_t id) {
  // Id 0 is settled before the lookup and so gives an empty result instead of an unknown-format
  // error.
  if (!bytes || id == 0) return {};
  // The count stops at the first zero byte, so binary data that may contain zeros needs an
  // explicit length.
  if (len < 0) len = static_cast<int32_t>(std::strlen(static_cast<const char*>(bytes)));
  if (len <= 0) return {};
  TStringFormatClass format = FormatOrRaise(id);
  if (!format->IsValidInput(bytes, len, 0))
    throw EStringFormat("Input can not be convert to " + format->FormatName() + " Format.");
  return format->ToText(bytes, len);
}

std::string FormatToBytes(const char* text, int32_t len, int32_t id) {
  if (!text || id == 0) return {};
  if (len < 0) len = static_cast<int32_t>(std::strlen(text));
  if (len <= 0) return {};
  TStringFormatClass format = FormatOrRaise(id);
  // Runs before FromText because the decoders skip characters they do not know instead of
  // reporting them.
  if (!format->IsValidInput(text, len, 1))
    throw EStringFormat("Input is not an valid " + format->FormatName() + " Format.");
  return format->FromText(text, len);
}
