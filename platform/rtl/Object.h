// TObject: the common root of the class library's objects, so that owning
// containers can free what they hold through one virtual destructor and
// messages can name an object's class.
#pragma once

#include <functional>

class TObject {
public:
  TObject() = default;
  TObject(const TObject&) = default;
  TObject& operator=(const TObject&) = default;
  virtual ~TObject() = default;
  virtual const char* ClassName() const noexcept { return "TObject"; }
};

// Declares ClassName for a class derived from TObject.
#define LEXARO_CLASS_NAME(Name) \
  const char* ClassName() const noexcept override { return #Name; }

// A parameterless event; the sender is the object that fires it.
using TNotifyEvent = std::function<void(TObject* sender)>;
