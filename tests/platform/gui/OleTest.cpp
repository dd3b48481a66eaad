/*
 * Checks the COM base class TDispatchObject and the start and stop of OLE on a thread. A small
 * IAccessible implementation, whose destructor sets a flag in the test, is asked for its
 * interfaces and released step by step while its count is compared. The second test starts OLE
 * through a unit registry, uses the clipboard as proof, and stops it again. The third tries the
 * same start on a thread that has already joined the multithreaded model, where it must answer
 * false.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <oleacc.h>

#include "platform/gui/Ole.h"

namespace {

// An accessibility object as the command bars make them: one more
// interface on the base, which must answer for all three.
class TProbeAccessible : public TDispatchObject<IAccessible> {
public:
  explicit TProbeAccessible(bool& freed) : FFreed(freed) {}
  ~TProbeAccessible() override { FFreed = true; }
  HRESULT STDMETHODCALLTYPE get_accParent(IDispatch**) override { return E_NOTIMPL; }
  // The one method with an answer of its own: reading 3 shows that a call through the queried
  // IAccessible pointer lands in this object.
  HRESULT STDMETHODCALLTYPE get_accChildCount(long* count) override {
    *count = 3;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_accChild(VARIANT, IDispatch**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_accName(VARIANT, BSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_accValue(VARIANT, BSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT, BSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_accRole(VARIANT, VARIANT*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_accState(VARIANT, VARIANT*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT, BSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR*, VARIANT, long*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT, BSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT, BSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE accSelect(long, VARIANT) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE accLocation(long*, long*, long*, long*, VARIANT) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE accNavigate(long, VARIANT, VARIANT*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE accHitTest(long, long, VARIANT*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_accName(VARIANT, BSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_accValue(VARIANT, BSTR) override { return E_NOTIMPL; }

private:
  // Refers to a variable of the test, which must outlive the object because the destructor writes
  // to it.
  bool& FFreed;
};

TEST(ComObject, InterfacesReferenceCountAndDispatchStubs) {
  bool freed = false;
  long liveBefore = TProbeAccessible::Live();
  auto* object = new TProbeAccessible(freed);
  EXPECT_EQ(TProbeAccessible::Live(), liveBefore + 1);
  // The count starts at zero. Without this reference the third Release below would already destroy
  // the object.
  EXPECT_EQ(object->AddRef(), 1u); // the creator's reference

  IUnknown* unknown = nullptr;
  IDispatch* dispatch = nullptr;
  IAccessible* accessible = nullptr;
  // Each successful query adds a reference, so 1 + 3 = 4. The last one goes through unknown, to
  // show that one interface leads to another.
  ASSERT_EQ(object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
  ASSERT_EQ(object->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)), S_OK);
  ASSERT_EQ(unknown->QueryInterface(IID_IAccessible, reinterpret_cast<void**>(&accessible)), S_OK);
  EXPECT_EQ(object->RefCount(), 4);
  long count = 0;
  EXPECT_EQ(accessible->get_accChildCount(&count), S_OK);
  EXPECT_EQ(count, 3);

  // Starts non-null so that the check can see a refused query clear it. The exact counts further
  // down also show that refused queries add no reference.
  void* other = reinterpret_cast<void*>(1);
  EXPECT_EQ(object->QueryInterface(IID_IOleWindow, &other), E_NOINTERFACE);
  EXPECT_EQ(other, nullptr);
  EXPECT_EQ(object->QueryInterface(IID_IUnknown, nullptr), E_POINTER);

  UINT infos = 7;
  EXPECT_EQ(dispatch->GetTypeInfoCount(&infos), E_NOTIMPL);
  EXPECT_EQ(dispatch->Invoke(0, IID_NULL, 0, DISPATCH_METHOD, nullptr, nullptr, nullptr, nullptr), E_NOTIMPL);

  EXPECT_EQ(unknown->Release(), 3u);
  EXPECT_EQ(dispatch->Release(), 2u);
  EXPECT_EQ(accessible->Release(), 1u);
  EXPECT_FALSE(freed);
  // Takes the count from 1 to 0, which runs the destructor, so object must not be touched
  // afterwards.
  EXPECT_EQ(object->Release(), 0u);
  EXPECT_TRUE(freed);
  EXPECT_EQ(TProbeAccessible::Live(), liveBefore);
}

TEST(Ole, InitialisedByItsUnitAndBalanced) {
  TUnitRegistry units;
  units.Add(OleUnit());
  units.InitializeAll();
  EXPECT_TRUE(OleInitialized());
  // OLE's clipboard works only on an OLE thread.
  IDataObject* data = nullptr;
  HRESULT hr = OleGetClipboard(&data);
  EXPECT_TRUE(SUCCEEDED(hr)) << std::hex << hr;
  // A successful call hands over a reference that the caller must release.
  if (data) data->Release();
  units.FinalizeAll();
  EXPECT_FALSE(OleInitialized());
  OleUninitializeMainThread(); // one too many: nothing happens
  EXPECT_FALSE(OleInitialized());
}

TEST(Ole, AThreadInTheMultithreadedModelIsRefused) {
  // Starts as true, so a thread that never wrote its answer would fail the test.
  bool result = true;
  HANDLE thread = CreateThread(
      nullptr, 0,
      [](void* p) -> DWORD {
        // OLE needs a single-threaded apartment, and a thread cannot change its model while it is
        // in one.
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        *static_cast<bool*>(p) = OleInitializeMainThread();
        CoUninitialize();
        return 0;
      },
      &result, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  // The thread writes to a local of this function, so the function must not go on before the
  // thread has ended.
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  EXPECT_FALSE(result);
}

} // namespace
