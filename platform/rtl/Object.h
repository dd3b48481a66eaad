// TObject: the common base of the class library's objects, so that owners,
// lists and property values can hold any of them and free them polymorphically.
#pragma once

class TObject {
public:
  virtual ~TObject() = default;
  virtual const char* ClassName() const { return "TObject"; }
};
