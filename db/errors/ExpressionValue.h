// The value of an expression attached to a dataset, asked through the
// expression's evaluator; an expression without one is a coded error (1070).
#pragma once

#include <cstdint>

class TDbDataset;

// The value record an evaluation fills; the filter code reads the type and
// the null flag afterwards.
struct TdbExpressionValue {
  int32_t ValueType = 0;
  bool IsNull = true;
  bool Evaluated = false;
};

class TdbExpressionEvaluator {
public:
  virtual ~TdbExpressionEvaluator() = default;
  virtual void Evaluate(TDbDataset* dataset, TdbExpressionValue& value) = 0;
};

struct TdbExpression {
  TdbExpressionEvaluator* Evaluator = nullptr; // not owned
};

void GetExpressionValue(const TdbExpression& expression, TDbDataset* dataset, TdbExpressionValue& value);
