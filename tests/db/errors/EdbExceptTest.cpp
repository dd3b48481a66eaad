/*
 * Checks how an error code becomes the text of an EdbException: the code is looked up in
 * TblErrorCodes, which gives an index into TblErrorMessages, and the text found there gets an
 * optional component name in front and the native code behind. Sampled codes are compared with
 * their full text, and the two tables are walked for order, gaps and blank entries. The last tests
 * cover the form of generated names and the evaluation of expressions, which reports a missing
 * evaluator through the same exception.
 */
#include <gtest/gtest.h>

#include <set>

#include "db/errors/EdbConst.h"
#include "db/errors/EdbExcept.h"
#include "db/errors/ExpressionValue.h"
#include "platform/rtl/Format.h"

namespace {

const std::string kSuffix = " - Native error: ";

// Text is the raw template with its placeholders, because the test raises the codes without
// arguments. Codes and indexes run independently: 33 leads to message 84, while 4 and 50 both lead
// to message 4.
struct CodeCase {
  int32_t Code;
  int32_t Index;
  const char* Text;
};

// A spread over all three ranges: first and last codes, ranges inside a
// message's list, shared texts and the texts with quotes in them.
const CodeCase kCodes[] = {
    {0, 0, "Unknown error"},
    {1, 1, "Missing right parenthesis at line %d, column %d"},
    {4, 4, "Cannot open table '%s'. DatabaseName = %s, DatabaseFileName = %s, InMemory = %d."},
    {50, 4, "Cannot open table '%s'. DatabaseName = %s, DatabaseFileName = %s, InMemory = %d."},
    {19, 8, "Record buffer is nil. Table name = '%s'."},
    {42, 9, "Invalid field number. Table name = '%s', FieldNo = %d"},
    {32, 26, "Distinct index not created. FTableName = '%s', FDistinctFields = '%s'."},
    {33, 84, "Field '%s' not found"},
    {34, 86, "Ambiguous field reference to '%s'"},
    {53, 32, "Using Non-Aggregate expressions in queries with GROUP BY option is prohibited. Field name = '%s', FieldNo = %d"},
    {54, 30, "Filter expression should be Boolean. Filter type = %d"},
    {1001, 71, "Blank SQL command"},
    {1058, 110, "Quoted password expected (for PASSWORD \"passwordData\"), but '%s' found at line %d, column %d"},
    {1067, 89, "Cannot add index. Field '%s' not found"},
    {1070, 92, "Cannot get expression value"},
    {1071, 30, "Filter expression should be Boolean. Filter type = %d"},
    {2000, 101, "Non-insert SQL command"},
    {2007, 105, "Unknown fileld type '%s' at line %d, column %d"},
    {2030, 71, "Blank SQL command"},
    {2076, 73, "Unexpected end of SQL command found at line %d"},
    {2112, 28, "Invalid field name. Table name = '%s', field name = '%s', FieldCount = %d"},
    {2117, 134, "Cannot create table. Table '%s' already exists"},
    {2120, 111, "')' or ',' symbol expected, but '%s' found at line %d, column %d"},
};

TEST(EdbException, CodesGiveTheirMessagesAndFiveDigitSuffix) {
  for (const CodeCase& c : kCodes) {
    SCOPED_TRACE(c.Code);
    EdbException e(c.Code);
    EXPECT_EQ(e.MessageIndex(), c.Index);
    EXPECT_EQ(e.NativeError(), c.Code);
    char digits[16];
    // Pads to five digits, so code 4 ends in "00004". This matches the exception's own suffix for
    // codes from zero up; negative ones are padded differently, as the test of unknown codes
    // shows.
    snprintf(digits, sizeof digits, "%05d", c.Code);
    EXPECT_EQ(e.Message(), std::string(c.Text) + kSuffix + digits);
  }
}

TEST(EdbException, CodeTableCoversEveryCodeOnceInOrder) {
  std::set<int32_t> seen;
  // One below the lowest code, so that code 0 passes the first comparison. Strictly rising codes
  // also rule out duplicates.
  int32_t previous = -1;
  for (const TdbErrorCode& pair : TblErrorCodes) {
    EXPECT_GT(pair.Code, previous);
    previous = pair.Code;
    seen.insert(pair.Code);
    const bool noText = pair.Code == 1072 || pair.Code == 1073 || pair.Code == 1074 || pair.Code == 2121 ||
                        pair.Code == 2122;
    if (noText) {
      EXPECT_EQ(pair.MessageIndex, -1) << pair.Code;
    } else {
      // These two are assertions, not expectations, because the next line indexes the message
      // table: an index out of range must end the test before it is used.
      ASSERT_GE(pair.MessageIndex, 0) << pair.Code;
      ASSERT_LT(pair.MessageIndex, 143) << pair.Code;
      EXPECT_STRNE(TblErrorMessages[pair.MessageIndex], "") << pair.Code;
    }
  }
  // One term for each range of codes, 252 in all. A code added to the table needs its range's term
  // raised here.
  EXPECT_EQ(seen.size(), 55u + 74u + 123u);
  int empty = 0;
  // The comparison adds 1 for each blank text. The total must be 54, so filling a blank message or
  // blanking a used one shows up here.
  for (const char* text : TblErrorMessages) empty += *text == 0;
  EXPECT_EQ(empty, 38 + 8 + 8);
}

// Index 0 means the code is not in the table, -1 that it is there without a text; both read the
// same to the user. The number is padded as text, so -5 becomes "000-5" where "%05d" would give
// "-0005", and 123456 keeps all six digits.
TEST(EdbException, UnknownAndTextlessCodesReadAsUnknownError) {
  struct {
    int32_t Code;
    int32_t Index;
    const char* Message;
  } cases[] = {
      {99, 0, "Unknown error - Native error: 00099"},
      {-5, 0, "Unknown error - Native error: 000-5"},
      {123456, 0, "Unknown error - Native error: 123456"},
      {1072, -1, "Unknown error - Native error: 01072"},
      {2122, -1, "Unknown error - Native error: 02122"},
  };
  for (const auto& c : cases) {
    EdbException e(c.Code);
    EXPECT_EQ(e.MessageIndex(), c.Index) << c.Code;
    EXPECT_EQ(e.NativeError(), c.Code);
    EXPECT_EQ(e.Message(), c.Message);
  }
}

TEST(EdbException, ComponentNameComesFirstUnlessEmpty) {
  EXPECT_EQ(EdbException(1070, "tblNotes").Message(),
            "tblNotes: Cannot get expression value - Native error: 01070");
  // With an empty name the colon and space go too, not just the name.
  EXPECT_EQ(EdbException(1070, "").Message(), "Cannot get expression value - Native error: 01070");
  // Without arguments the placeholders stay as they are.
  EXPECT_EQ(EdbException(1067).Message(), "Cannot add index. Field '%s' not found - Native error: 01067");
  // Binding the temporary to a const reference keeps it alive to the end of the test, so the base
  // class can be asked after this statement.
  const Exception& base = EdbException(7);
  EXPECT_EQ(base.HelpContext(), 0);
}

TEST(EdbException, ArgumentsFillTheTemplate) {
  // The template ends in a full stop of its own, which stays in front of the suffix. The second
  // case shows a number filling %d.
  EXPECT_EQ(EdbException(32, {"notes", "vid;title"}, "dsNotes").Message(),
            "dsNotes: Distinct index not created. FTableName = 'notes', FDistinctFields = 'vid;title'. - Native "
            "error: 00032");
  EXPECT_EQ(EdbException(1071, {3}).Message(),
            "Filter expression should be Boolean. Filter type = 3 - Native error: 01071");
}

TEST(MakeUniqueName, PrefixThenAtMostFiveDigits) {
  // The digits may differ from call to call, so many names are sampled. What is checked is their
  // form, not that they differ from one another.
  for (int i = 0; i < 2000; ++i) {
    std::string name = MakeUniqueName("$_IDX_");
    ASSERT_EQ(name.rfind("$_IDX_", 0), 0u);
    // 6 is the length of "$_IDX_". The size check that follows must come before number[0] is
    // looked at.
    std::string number = name.substr(6);
    ASSERT_GE(number.size(), 1u);
    ASSERT_LE(number.size(), 5u) << name;
    ASSERT_EQ(number.find_first_not_of("0123456789"), std::string::npos) << name;
    ASSERT_TRUE(number == "0" || number[0] != '0') << name; // no leading zeros
  }
}

TEST(GetExpressionValue, WithoutEvaluatorRaises1070AndWithOneMarksEvaluated) {
  // No evaluator is set, which is what makes the first call fail. The same value object serves
  // both calls, so Evaluated is seen to stay false after the failure and to turn true after the
  // success.
  TdbExpression none;
  TdbExpressionValue value;
  try {
    GetExpressionValue(none, nullptr, value);
    FAIL() << "no exception";
  } catch (const EdbException& e) {
    EXPECT_EQ(e.NativeError(), 1070);
    EXPECT_EQ(e.Message(), "Cannot get expression value - Native error: 01070");
  }
  EXPECT_FALSE(value.Evaluated);

  struct TrueEvaluator : TdbExpressionEvaluator {
    // Leaves Evaluated alone, so the flag checked below can only have been set by
    // GetExpressionValue. The dataset is ignored, which is why nullptr will do.
    void Evaluate(TDbDataset*, TdbExpressionValue& v) override {
      v.ValueType = 5;
      v.IsNull = false;
    }
  } evaluator;
  TdbExpression expression{&evaluator};
  GetExpressionValue(expression, nullptr, value);
  EXPECT_TRUE(value.Evaluated);
  EXPECT_EQ(value.ValueType, 5);
  EXPECT_FALSE(value.IsNull);
}

} // namespace
