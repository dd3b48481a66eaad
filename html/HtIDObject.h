// What an anchor or ID may name: sections, pictures, positions.
#pragma once

class TIDObject {
public:
  virtual ~TIDObject() = default;
  virtual int GetTopY() const { return 0; }
};
