// The exception box.
#include "crashreport/ZorBox.h"

TReportAction ShowExceptionBox(bool, const TZorFailure*, bool canContinue, const std::string&, const std::string&) {
  return canContinue ? TReportAction::Continue : TReportAction::Close;
}
