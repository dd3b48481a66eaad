// Form descriptions: the bytes the writer produces for each kind of value
// and property, the storage rules (defaults, stored predicates, defined
// properties), and the reader's answer to damaged and hostile descriptions.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gui/Collection.h"
#include "platform/gui/Component.h"
#include "platform/gui/Filer.h"
#include "platform/gui/Properties.h"
#include "platform/rtl/Streams.h"
#include "tests/platform/gui/FormBytes.h"

namespace {

// Checks form storage by building descriptions byte by byte with TFormBytes and comparing them
// with what the writer makes of a sample component, or by feeding them to the reader. The sample's
// property tables give names, accessors and defaults, and its DefineStoredProperties adds two
// entries handled by callbacks. Data goes from a TSample through Written to bytes and through
// ReadInto back into another TSample, whose fields are then inspected. The sample also records
// what happens during loading, so the tests can tell whether a callback ran and whether Loaded
// came before csLoading was cleared.
enum TSide { sdNone, sdLeft, sdRight };
// Names stand in the order of the enumerators, since a value is matched to its name by position:
// sdRight is 2 and is stored as the third name.
const TEnumInfo SideInfo{"TSide", {"sdNone", "sdLeft", "sdRight"}};
// Here the position is a bit number: the mask 0b1010 has bits 1 and 3 set and is stored as akTop
// and akBottom.
const TEnumInfo AnchorInfo{"TAnchorKind", {"akLeft", "akTop", "akRight", "akBottom"}};

// A nested object without an entry of its own in the stream: its values appear in the owner's
// property list under dotted names such as "Font.Size".
class TSampleFont : public TPersistent {
  LEXARO_CLASS(TSampleFont)
  std::string Name = "Tahoma";
  int Size = 8;
};
LEXARO_CLASS_IMPL(TSampleFont, TPersistent) {
  // No default is declared, so "Tahoma" is written even when nobody changed it.
  props.String("Name", &TSampleFont::Name, &TSampleFont::Name);
  // The declared default has to equal the field's initial value. An omitted Size is not set on
  // reading, so a fresh object must already hold 8.
  props.Integer("Size", &TSampleFont::Size, &TSampleFont::Size).Default(8);
}

class TSampleItem : public TCollectionItem {
  LEXARO_CLASS(TSampleItem)
  using TCollectionItem::TCollectionItem;
  std::wstring Caption;
  int Value = 0;
};
// An item stores only what differs: one with just a Caption writes no Value, and one with just a
// Value writes no Caption.
LEXARO_CLASS_IMPL(TSampleItem, TCollectionItem) {
  props.WideString("Caption", &TSampleItem::Caption, &TSampleItem::Caption);
  props.Integer("Value", &TSampleItem::Value, &TSampleItem::Value).Default(0);
}

class TSample : public TComponent {
  LEXARO_CLASS(TSample)
  explicit TSample(TComponent* owner) : TComponent(owner) {}

  int Width = 75;
  TSide Side = sdNone;
  bool Visible = true;
  uint8_t Anchors = 3; // akLeft, akTop
  bool Framed = false;
  int FrameWidth = 1;  // stored only while Framed
  double Ratio = 0;
  std::string Caption;
  std::wstring Hint;
  int ReadOnlyCount = 5;
  // Hands out a plain pointer; the sample keeps ownership, and callers change the font in place.
  TSampleFont* Font() const { return FFont.get(); }
  TCollectionOf<TSampleItem>* Items() const { return FItems.get(); }
  // Kept by the class itself under "Extra"; "Legacy" is only ever read.
  std::wstring Extra;
  std::vector<std::string> Legacy;
  bool LegacySeen = false;
  std::vector<std::string> LoadedWhileLoading; // states seen by Loaded

  void DefineStoredProperties(TFiler& filer) override {
    TComponent::DefineStoredProperties(filer);
    // The last argument decides whether the entry is written at all, so an empty Extra leaves no
    // trace in the bytes.
    filer.DefineProperty(
        "Extra", [this](TReader& r) { Extra = r.ReadWideString(); },
        [this](TWriter& w) { w.WriteWideString(Extra); }, !Extra.empty());
    // Without a write callback nothing is stored, even though the last argument is true.
    filer.DefineProperty(
        "Legacy",
        [this](TReader& r) {
          LegacySeen = true;
          // Either branch must consume exactly one value. If the callback returned without
          // reading, the next property name would be looked for inside the unread value.
          if (r.NextValue() == TValueType::vaSet)
            Legacy = r.ReadSetNames();
          else
            r.SkipValue();
        },
        nullptr, true);
  }

protected:
  void Loaded() override {
    // Noted before the base call, so the entry shows the state on arrival; the vector's length
    // also tells how often Loaded ran.
    LoadedWhileLoading.push_back((ComponentState() & csLoading) ? "loading" : "done");
    TComponent::Loaded();
  }

private:
  std::unique_ptr<TSampleFont> FFont = std::make_unique<TSampleFont>();
  std::unique_ptr<TCollectionOf<TSampleItem>> FItems = std::make_unique<TCollectionOf<TSampleItem>>();
};
// Properties are written in the order declared here, followed by the defined ones, so moving a
// line changes the bytes the tests expect.
LEXARO_CLASS_IMPL(TSample, TComponent) {
  props.Integer("Width", &TSample::Width, &TSample::Width).Default(75);
  props.Enum("Side", SideInfo, &TSample::Side, &TSample::Side).Default(sdNone);
  props.Boolean("Visible", &TSample::Visible, &TSample::Visible).Default(1);
  props.SetOf("Anchors", AnchorInfo, &TSample::Anchors, &TSample::Anchors).Default(3);
  props.Boolean("Framed", &TSample::Framed, &TSample::Framed).Default(0);
  // The predicate alone decides: with Framed false even a changed width is dropped, with Framed
  // true even the initial 1 is written.
  props.Integer("FrameWidth", &TSample::FrameWidth, &TSample::FrameWidth).Stored([](const TSample& s) {
    return s.Framed;
  });
  // Ratio, Caption and Hint declare no default, yet a zero or empty value is still left out, as
  // the fresh sample shows.
  props.Float("Ratio", &TSample::Ratio, &TSample::Ratio);
  props.String("Caption", &TSample::Caption, &TSample::Caption);
  props.WideString("Hint", &TSample::Hint, &TSample::Hint);
  // Only a getter is given: the value is never written, and a description that names it is
  // refused.
  props.Integer("ReadOnlyCount", &TSample::ReadOnlyCount);
  props.Object("Font", &TSample::Font);
  props.Object("Items", &TSample::Items);
}

// Makes mismatches readable in a failure message: the two bytes "ab" become "61 62 ", with a space
// after each byte.
std::string Hex(const std::string& s) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  // The unsigned type matters: a negative char would give a negative index after the shift.
  for (unsigned char c : s) {
    out += digits[c >> 4];
    out += digits[c & 15];
    out += ' ';
  }
  return out;
}

TEST(Filer, EachValueIsWrittenInItsFewestBytes) {
  struct TCase {
    const char* What;
    std::function<void(TWriter&)> Write;
    std::string Expected;
  };
  // Longer than the 255 bytes a short string can count in its single length byte, so it needs the
  // long form.
  std::string longText(300, 'x');
  // The integers sit at the edges of each width: -128 still fits one byte, 128 needs two, -32769
  // needs four. 2^40 needs eight, low half first: 0, then 0x100, because 0x100 times 2^32 is 2^40.
  // Wide text is counted in 16-bit units, so one letter and a surrogate pair count as 3.
  const TCase cases[] = {
      {"0", [](TWriter& w) { w.WriteInteger(0); }, TFormBytes().Int8(0).Bytes()},
      {"-128", [](TWriter& w) { w.WriteInteger(-128); }, TFormBytes().Int8(-128).Bytes()},
      {"128", [](TWriter& w) { w.WriteInteger(128); }, TFormBytes().Int16(128).Bytes()},
      {"-32769", [](TWriter& w) { w.WriteInteger(-32769); }, TFormBytes().Int32(-32769).Bytes()},
      {"2^40", [](TWriter& w) { w.WriteInteger(int64_t(1) << 40); },
       TFormBytes().U8(19).U32(0).U32(0x100).Bytes()},
      {"true", [](TWriter& w) { w.WriteBoolean(true); }, TFormBytes().True().Bytes()},
      {"short text", [](TWriter& w) { w.WriteString("ab"); }, TFormBytes().String("ab").Bytes()},
      {"255 bytes", [](TWriter& w) { w.WriteString(std::string(255, 'y')); },
       TFormBytes().String(std::string(255, 'y')).Bytes()},
      {"300 bytes", [&](TWriter& w) { w.WriteString(longText); }, TFormBytes().LString(longText).Bytes()},
      {"wide text with a surrogate pair", [](TWriter& w) { w.WriteWideString(L"\u03B1\xD83D\xDE00"); },
       TFormBytes().U8(18).U32(3).U16(0x03B1).U16(0xD83D).U16(0xDE00).Bytes()},
      {"empty wide text", [](TWriter& w) { w.WriteWideString(L""); }, TFormBytes().U8(18).U32(0).Bytes()},
      {"identifier", [](TWriter& w) { w.WriteIdent("alClient"); }, TFormBytes().Ident("alClient").Bytes()},
      {"set", [](TWriter& w) { w.WriteSet({"akLeft", "akBottom"}); }, TFormBytes().Set("akLeft", "akBottom").Bytes()},
      {"empty set", [](TWriter& w) { w.WriteSet({}); }, TFormBytes().Set().Bytes()},
      {"1.5", [](TWriter& w) { w.WriteDouble(1.5); }, TFormBytes().U8(21).U32(0).U32(0x3FF80000).Bytes()},
  };
  for (const TCase& c : cases) {
    TStringStream stream;
    TWriter writer(stream);
    c.Write(writer);
    EXPECT_EQ(Hex(stream.DataString()), Hex(c.Expected)) << c.What;
    // And the reader gives the same value back.
    TStringStream in(stream.DataString());
    TReader reader(in);
    reader.SkipValue();
    // Ending exactly at the end shows that SkipValue measured the value at the same length the
    // writer gave it.
    EXPECT_EQ(in.Position(), in.Size()) << c.What;
  }
}

TEST(Filer, AComponentIsWrittenWithoutItsDefaultsAndReadBack) {
  TSample fresh(nullptr);
  // Nothing differs from the defaults: only the names and "Items" (a
  // collection is always written) appear, and "Legacy" never.
  EXPECT_EQ(Hex(Written(fresh)),
            Hex(TFormBytes().Head("TSample").Short("Font.Name").String("Tahoma").Short("Items").Collection().Null()
                    .Null().Null().Bytes()));

  TSample s(nullptr);
  s.SetName("sample1");
  s.Width = 300;
  s.Side = sdRight;
  s.Visible = false;
  s.Anchors = 0b1010; // akTop, akBottom
  s.Framed = true;
  s.FrameWidth = 1;   // no default: written because Framed says so
  s.Ratio = 0.25;
  s.Caption = "Title";
  s.Hint = L"\u05D0\u05D1";
  // Only the size changes, but both font entries are expected, because the name has no default.
  s.Font()->Size = 12;
  s.Items()->Add()->Caption = L"\u0391";
  s.Items()->Add()->Value = -2;
  s.Extra = L"x";
  // The last two Nulls close the property list and the empty list of children; the one before
  // Extra closes the collection. 0.25 is the double 0x3FD0000000000000, stored low half first.
  std::string expected = TFormBytes()
                             .Head("TSample", "sample1")
                             .Short("Width").Int16(300)
                             .Short("Side").Ident("sdRight")
                             .Short("Visible").False()
                             .Short("Anchors").Set("akTop", "akBottom")
                             .Short("Framed").True()
                             .Short("FrameWidth").Int8(1)
                             .Short("Ratio").U8(21).U32(0).U32(0x3FD00000)
                             .Short("Caption").String("Title")
                             .Short("Hint").WString(L"\u05D0\u05D1")
                             .Short("Font.Name").String("Tahoma")
                             .Short("Font.Size").Int8(12)
                             .Short("Items").Collection()
                             .List().Short("Caption").WString(L"\u0391").Null()
                             .List().Short("Value").Int8(-2).Null()
                             .Null()
                             .Short("Extra").WString(L"x")
                             .Null()
                             .Null()
                             .Bytes();
  std::string bytes = Written(s);
  EXPECT_EQ(Hex(bytes), Hex(expected));

  TSample back(nullptr);
  // Three items against two stored ones: appending would give 5 and overwriting in place would
  // leave 3, so a count of 2 proves the replacement.
  back.Items()->Add(); // replaced by the stored items
  back.Items()->Add();
  back.Items()->Add();
  ReadInto(bytes, back);
  EXPECT_EQ(back.Name(), "sample1");
  EXPECT_EQ(back.Width, 300);
  EXPECT_EQ(back.Side, sdRight);
  EXPECT_FALSE(back.Visible);
  EXPECT_EQ(back.Anchors, 0b1010);
  EXPECT_TRUE(back.Framed);
  // Exact comparison works because 0.25 has an exact binary form.
  EXPECT_EQ(back.Ratio, 0.25);
  EXPECT_EQ(back.Caption, "Title");
  EXPECT_EQ(back.Hint, L"\u05D0\u05D1");
  EXPECT_EQ(back.Font()->Size, 12);
  // Stops the test on a wrong count, before the items are indexed.
  ASSERT_EQ(back.Items()->Count(), 2);
  EXPECT_EQ(back.Items()->Items(0)->Caption, L"\u0391");
  EXPECT_EQ(back.Items()->Items(1)->Value, -2);
  EXPECT_EQ(back.Extra, L"x");
  EXPECT_FALSE(back.LegacySeen);
  // One entry saying "loading": Loaded ran once, with the flag still set, and the next check shows
  // the flag gone afterwards.
  EXPECT_EQ(back.LoadedWhileLoading, std::vector<std::string>{"loading"});
  EXPECT_FALSE(back.ComponentState() & csLoading);
}

TEST(Filer, OlderValueKindsAreAcceptedWhereTheyMeanTheSame) {
  TSample s(nullptr);
  ReadInto(TFormBytes()
               .Head("TSample")
               .Short("Hint").String("plain")                // an ANSI string into a wide property
               .Short("Caption").WString(L"wide")           // a wide string into an ANSI one
               .Short("Extra").LString("long form")         // a defined property reading wide text
               .Short("Ratio").Int8(3)                      // an integer into a float
               .Short("Items").Collection().Int8(0).List().Short("Value").Int32(7).Null().Null()
               .Short("Legacy").Int16(1000)                 // not a set: passed over
               .Short("Width").Int8(9)
               .Null()
               .Null()
               .Bytes(),
           s);
  EXPECT_EQ(s.Hint, L"plain");
  EXPECT_EQ(s.Caption, "wide");
  EXPECT_EQ(s.Extra, L"long form");
  EXPECT_EQ(s.Ratio, 3.0);
  // The integer ahead of the item's list is accepted without becoming an item, so the count is 1.
  ASSERT_EQ(s.Items()->Count(), 1);
  EXPECT_EQ(s.Items()->Items(0)->Value, 7);
  // The callback did run; Legacy stays empty because the value was not a set.
  EXPECT_TRUE(s.LegacySeen);
  EXPECT_TRUE(s.Legacy.empty());
  EXPECT_EQ(s.Width, 9); // read after the skipped value: the reader stayed in step
}

TEST(Filer, DamagedDescriptionsRaiseAStreamErrorAndEndTheLoading) {
  // Mixes value kinds so that cuts fall inside names, numbers, wide text, a set, a collection and
  // nested lists. Legacy holds a list within a list, which SkipValue has to follow to the matching
  // end.
  const std::string good = TFormBytes()
                               .Head("TSample", "a")
                               .Short("Width").Int16(300)
                               .Short("Hint").WString(L"h\u00E9")
                               .Short("Anchors").Set("akTop")
                               .Short("Items").Collection().List().Short("Caption").WString(L"c").Null().Null()
                               .Short("Legacy").List().List().Int8(1).Null().Null()
                               .Null()
                               .Null()
                               .Bytes();
  {
    // Proves the uncut bytes load, so the errors below come from the cutting alone.
    TSample s(nullptr);
    ReadInto(good, s);
    EXPECT_EQ(s.Width, 300);
  }
  // Every cut of a good description.
  for (size_t n = 0; n < good.size(); ++n) {
    TSample s(nullptr);
    // Runs from the empty string to the description lacking just its final Null, so even the end
    // mark of the child list is required.
    EXPECT_THROW(ReadInto(good.substr(0, n), s), EStreamError) << "cut at " << n;
    EXPECT_FALSE(s.ComponentState() & csLoading) << "cut at " << n;
  }
  // Each byte opens a list inside the previous one. The reader has to answer 100000 levels with a
  // stream error instead of exhausting the stack.
  std::string deepList;
  for (int i = 0; i < 100000; ++i) deepList += char(1);
  struct TCase {
    const char* What;
    std::string Bytes;
  };
  // Each entry breaks one rule. The out-of-range integer is 2^32, too large for an int. The huge
  // strings announce far more than the few bytes that follow, so a length cannot be believed
  // before the data is there. The odd-byte case announces two units, which need four bytes, and
  // supplies three.
  const TCase cases[] = {
      {"signature", TFormBytes().Raw("TPF1").Short("TSample").Short("").Null().Null().Bytes()},
      {"another class", TFormBytes().Head("TOther").Null().Null().Bytes()},
      {"unknown property", TFormBytes().Head("TSample").Short("Height").Int8(1).Null().Null().Bytes()},
      {"read-only property", TFormBytes().Head("TSample").Short("ReadOnlyCount").Int8(1).Null().Null().Bytes()},
      {"unknown nested object", TFormBytes().Head("TSample").Short("Pen.Width").Int8(1).Null().Null().Bytes()},
      {"text for an integer", TFormBytes().Head("TSample").Short("Width").String("9").Null().Null().Bytes()},
      {"unknown enumeration name", TFormBytes().Head("TSample").Short("Side").Ident("sdUp").Null().Null().Bytes()},
      {"unknown set element", TFormBytes().Head("TSample").Short("Anchors").Set("akLeft", "akMiddle").Null().Null()
                                  .Bytes()},
      {"integer out of the property's range",
       TFormBytes().Head("TSample").Short("Width").U8(19).U32(0).U32(1).Null().Null().Bytes()},
      {"huge long string", TFormBytes().Head("TSample").Short("Caption").U8(12).U32(0xFFFFFFF0).Raw("abc").Bytes()},
      {"huge wide string", TFormBytes().Head("TSample").Short("Hint").U8(18).U32(0x7FFFFFFF).Raw("ab").Bytes()},
      {"wide string with an odd byte", TFormBytes().Head("TSample").Short("Hint").U8(18).U32(2).Raw("abc").Bytes()},
      {"unknown value type", TFormBytes().Head("TSample").Short("Legacy").U8(99).Null().Null().Bytes()},
      {"lists nested without end", TFormBytes().Head("TSample").Short("Legacy").Raw(deepList).Bytes()},
      {"collection item without its list", TFormBytes().Head("TSample").Short("Items").Collection().Short("Value")
                                               .Int8(1).Null().Null().Null().Bytes()},
      {"children", TFormBytes().Head("TSample").Null().Raw("TPF0").Bytes()},
  };
  for (const TCase& c : cases) {
    // A new sample for each case keeps a half-finished load from influencing the next one.
    TSample s(nullptr);
    EXPECT_THROW(ReadInto(c.Bytes, s), EStreamError) << c.What;
    // The loading state has to end on the error path too, not only after a complete read.
    EXPECT_FALSE(s.ComponentState() & csLoading) << c.What;
  }
}

} // namespace
