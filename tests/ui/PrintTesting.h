// The panes' printing as a test sees it: for the life of a TPrintedPages the
// printed pages go to a page recorder and the print dialog's answer is the
// test's; the pages offered are counted.
#pragma once

#include "platform/gui/Printers.h"
#include "ui/bibleview/HtmlViewEx.h"

class TPrintedPages {
public:
  // The dialog picks pages from..to (0: all the pages offered).
  explicit TPrintedPages(int from = 0, int to = 0) : FSaved(THtmlViewEx::ChoosePrintPages) {
    Printer()->SetPageSink(&Sink);
    THtmlViewEx::ChoosePrintPages = [this, from, to](int count, int& fromPage, int& toPage) {
      Offered = count;
      if (from > 0) fromPage = from;
      if (to > 0) toPage = to;
      return true;
    };
  }
  ~TPrintedPages() {
    Printer()->SetPageSink(nullptr);
    THtmlViewEx::ChoosePrintPages = FSaved;
  }
  TPrintedPages(const TPrintedPages&) = delete;
  TPrintedPages& operator=(const TPrintedPages&) = delete;

  TEmfPageSink Sink;
  int Offered = 0;

private:
  THtmlViewEx::TChoosePrintPages FSaved;
};
