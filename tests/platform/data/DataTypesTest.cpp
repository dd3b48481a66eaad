/*
 * Pins down what the data layer's basic types promise: the numbers behind field types and index
 * options, how variants convert and compare, and how definitions are looked up by name. The
 * numbers are written out because stored data uses them, so reordering an enum must fail here.
 */
#include <gtest/gtest.h>

#include "platform/data/DataTypes.h"
#include "platform/rtl/Exceptions.h"

TEST(DataTypes, FieldTypeOrdinalsAreTheStoredCodes) {
  const std::pair<TFieldType, int> cases[] = {{ftString, 1},  {ftSmallint, 2}, {ftInteger, 3},  {ftWord, 4},
                                              {ftBoolean, 5}, {ftFloat, 6},    {ftDateTime, 11}, {ftBytes, 12},
                                              {ftAutoInc, 14}, {ftBlob, 15},   {ftMemo, 16},     {ftGraphic, 17},
                                              {ftFmtMemo, 18}, {ftWideString, 24}, {ftLargeint, 25}};
  for (auto [type, code] : cases) EXPECT_EQ(static_cast<int>(type), code);
  // Six options that together give 63 fill the six lowest bits, so none of those bits is left
  // without an option.
  EXPECT_EQ(ixPrimary | ixUnique | ixDescending | ixCaseInsensitive | ixExpression | ixNonMaintained, 63);
  EXPECT_TRUE(IsBlobFieldType(ftMemo));
  EXPECT_FALSE(IsBlobFieldType(ftString));
}

TEST(DataTypes, VariantNullAndConversions) {
  EXPECT_TRUE(VarIsNull(Null));
  EXPECT_EQ(TVariant().AsString(), "");
  // An empty variant reads as empty text but has no number to give, so it throws rather than
  // returning 0.
  EXPECT_THROW(TVariant().AsInt64(), EConvertError);
  EXPECT_EQ(TVariant("42").AsInt64(), 42);
  EXPECT_THROW(TVariant("4x").AsInt64(), EConvertError);
  EXPECT_DOUBLE_EQ(TVariant("2.5").AsFloat(), 2.5);
  // 2^40 does not fit in 32 bits, so a conversion that narrows on the way would show.
  EXPECT_EQ(TVariant(int64_t{1} << 40).AsInt64(), int64_t{1} << 40);
  EXPECT_TRUE(TVariant("True").AsBoolean());
  EXPECT_EQ(TVariant(7).AsString(), "7");
  EXPECT_FALSE(TVariant(0) == TVariant("0"));
}

TEST(DataTypes, DefinitionsFindNamesIgnoringCase) {
  TFieldDefs fields;
  fields.Add("vindex", ftInteger);
  fields.Add("Title", ftString, 150, true);
  EXPECT_EQ(fields.IndexOf("TITLE"), 1);
  EXPECT_EQ(fields.Find("title")->Size, 150);
  EXPECT_EQ(fields.Find("nope"), nullptr);
  TIndexDefs indexes;
  indexes.Add("PrimaryKey", "id", ixPrimary);
  EXPECT_EQ(indexes.Find("primarykey")->Options, ixPrimary);
  // Both semicolon and comma separate names, blanks around a name are dropped, and the empty piece
  // after the last semicolon gives no name.
  EXPECT_EQ(SplitFieldNames(" volume_id ; verse_idx,pos1 ;"), (std::vector<std::string>{"volume_id", "verse_idx", "pos1"}));
}
