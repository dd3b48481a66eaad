// What an anchor or ID may name: sections, pictures, positions.
#pragma once

#include "html/HtPool.h"

// Pooled: a page's sections, pictures and controls are made by the thousand.
class TIDObject : public THtPooled {
public:
  virtual ~TIDObject() = default;
  virtual int GetTopY() const { return 0; }
};
