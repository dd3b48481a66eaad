// A counted reference to an interface of the extended controls' object
// model, and the interface query that goes with it. The framework's objects
// are handed around through interfaces derived from the platform's IUnknown;
// every reference taken through TXcPtr is released when the pointer goes.
#pragma once

#include "platform/gui/Win.h"

#include <unknwn.h>

#include <cstddef>
#include <utility>

template <class I>
class TXcPtr {
public:
  TXcPtr() = default;
  TXcPtr(std::nullptr_t) {}
  // Takes a new reference to raw.
  explicit TXcPtr(I* raw) : FPtr(raw) {
    if (FPtr) FPtr->AddRef();
  }
  TXcPtr(const TXcPtr& other) : TXcPtr(other.FPtr) {}
  TXcPtr(TXcPtr&& other) noexcept : FPtr(std::exchange(other.FPtr, nullptr)) {}
  template <class J>
  TXcPtr(const TXcPtr<J>& other) : TXcPtr(static_cast<I*>(other.Get())) {}
  ~TXcPtr() { Reset(); }
  TXcPtr& operator=(const TXcPtr& other) {
    TXcPtr(other).Swap(*this);
    return *this;
  }
  TXcPtr& operator=(TXcPtr&& other) noexcept {
    TXcPtr(std::move(other)).Swap(*this);
    return *this;
  }
  TXcPtr& operator=(std::nullptr_t) {
    Reset();
    return *this;
  }
  // Takes over a reference the caller already holds.
  static TXcPtr Adopt(I* raw) {
    TXcPtr p;
    p.FPtr = raw;
    return p;
  }

  I* Get() const { return FPtr; }
  I* operator->() const { return FPtr; }
  explicit operator bool() const { return FPtr != nullptr; }
  void Reset() {
    if (I* p = std::exchange(FPtr, nullptr)) p->Release();
  }
  // Gives up the reference without releasing it.
  I* Detach() { return std::exchange(FPtr, nullptr); }
  void Swap(TXcPtr& other) noexcept { std::swap(FPtr, other.FPtr); }
  // For an out parameter that receives a counted reference.
  void** Out() {
    Reset();
    return reinterpret_cast<void**>(&FPtr);
  }

private:
  I* FPtr = nullptr;
};

template <class I, class J>
bool operator==(const TXcPtr<I>& a, const TXcPtr<J>& b) {
  return static_cast<const void*>(a.Get()) == static_cast<const void*>(b.Get());
}

// The interface I of obj, or null when obj is null or does not answer it.
template <class I, class From>
TXcPtr<I> XcQuery(From* obj) {
  TXcPtr<I> result;
  if (obj) obj->QueryInterface(__uuidof(I), result.Out());
  return result;
}
template <class I, class J>
TXcPtr<I> XcQuery(const TXcPtr<J>& obj) {
  return XcQuery<I>(obj.Get());
}

// Whether two interface references name the same object (their IUnknown).
bool XcSameObject(IUnknown* a, IUnknown* b);
