// Evaluation of an attached expression, with the coded error for a missing evaluator.
#include "db/errors/ExpressionValue.h"

#include "db/errors/EdbExcept.h"

void GetExpressionValue(const TdbExpression& expression, TDbDataset* dataset, TdbExpressionValue& value) {
  if (!expression.Evaluator) throw EdbException(dbeNoExpressionValue);
  expression.Evaluator->Evaluate(dataset, value);
  value.Evaluated = true;
}
