// The in-place frame of a form for objects embedded in its rich edits: one
// frame per form, the accelerators of the form's menu, the border and menu
// answers, which rich edit holds the active object, and a frame that
// outlives its form.
#include <gtest/gtest.h>

#include <cwchar>
#include <iterator>
#include <stdexcept>
#include <vector>

#include "controls/XcRichEdit.h"
#include "controls/XcRichEditFrame.h"
#include "tests/GuiTesting.h"
#include "tests/controls/XcOleTesting.h"

namespace {

// Drives the in-place frame as an embedded server would: a test asks a rich edit's OLE callback
// for its context, then calls the frame it gets back and checks the form, its menu bar and the
// focus. Two records are watched: the TXcOleForm found through the form, which names the rich edit
// with the active object, and the TXcOleFrame it hands out, which is reference counted and can
// outlive the form. ShowContainerUI(FALSE) begins an activation and ShowContainerUI(TRUE) ends it,
// so the tests call them in that order. NewEdit, Ask and Identity serve the fixture's tests, while
// the accelerator table is also tested without a form.
class XcRichEditFrameTest : public TGuiTest {
protected:
  TXcRichEdit* NewEdit(TWinControl* parent) {
    auto* edit = new TXcRichEdit(parent);
    edit->SetParent(parent);
    edit->SetBounds(10, 10, 200, 100);
    // Creates the window now, since a test may use the control while its form has never been
    // shown.
    edit->HandleNeeded();
    return edit;
  }
  // Owns the two references that GetInPlaceContext returns and releases them at the end of the
  // scope. A test that releases one earlier must null the pointer, or the destructor releases it a
  // second time.
  struct TContext {
    HRESULT Result = E_FAIL;
    IOleInPlaceFrame* Frame = nullptr;
    IOleInPlaceUIWindow* Doc = nullptr;
    OLEINPLACEFRAMEINFO Info{};
    ~TContext() {
      if (Frame) Frame->Release();
      if (Doc) Doc->Release();
    }
  };
  // The callback must overwrite both pointers even when it refuses: a poisoned 1 left behind would
  // fail the null checks and then be released by the context's destructor.
  static void Ask(TXcCustomRichEdit* edit, TContext& context) {
    context.Info.cb = sizeof context.Info;
    // Poisoned, so that a slot left unset shows.
    context.Frame = reinterpret_cast<IOleInPlaceFrame*>(1);
    context.Doc = reinterpret_cast<IOleInPlaceUIWindow*>(1);
    context.Result = edit->OleCallback()->GetInPlaceContext(&context.Frame, &context.Doc, &context.Info);
  }
  // COM promises one IUnknown pointer per object whichever interface is asked, so comparing these
  // results tells whether two interfaces belong to the same object. The reference is given back at
  // once: the result is good for comparing only, while the caller still holds the object.
  static IUnknown* Identity(IUnknown* object) {
    IUnknown* unknown = nullptr;
    if (FAILED(object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)))) return nullptr;
    unknown->Release();
    return unknown;
  }
};

TMenuItem* AddItem(TMenuItem* parent, const char* caption, TShortCut key, bool visible = true) {
  auto* item = new TMenuItem(nullptr);
  item->SetCaption(caption);
  item->SetShortCut(key);
  item->SetVisible(visible);
  parent->Add(item);
  return item;
}

// Six items give four rows, in menu order with submenus walked in place: "File" has no shortcut
// and "Hidden" is invisible, so neither gets an entry. Ctrl+Shift+P, for instance, becomes
// FVIRTKEY | FCONTROL | FSHIFT with key 'P'.
TEST(XcRichEditFrame, MenuShortcutsBecomeAccelerators) {
  TPopupMenu menu(nullptr);
  TMenuItem* file = AddItem(menu.Items(), "File", 0);
  TMenuItem* save = AddItem(file, "Save", scCtrl | 'S');
  TMenuItem* find = AddItem(file, "Find next", VK_F3);
  AddItem(file, "Hidden", scCtrl | 'H', false);
  TMenuItem* print = AddItem(file, "Print", scCtrl | scShift | 'P');
  TMenuItem* back = AddItem(menu.Items(), "Back", scAlt | VK_LEFT);
  struct Row {
    BYTE flags;
    WORD key;
    TMenuItem* item;
  };
  const Row expected[] = {
      {FVIRTKEY | FCONTROL, 'S', save},
      {FVIRTKEY, VK_F3, find},
      {FVIRTKEY | FCONTROL | FSHIFT, 'P', print},
      {FVIRTKEY | FALT, VK_LEFT, back},
  };
  std::vector<ACCEL> table = XcMenuAccelerators(&menu);
  ASSERT_EQ(std::size(expected), table.size());
  for (size_t i = 0; i < table.size(); ++i) {
    EXPECT_EQ(expected[i].flags, table[i].fVirt) << i;
    EXPECT_EQ(expected[i].key, table[i].key) << i;
    // The command is the link back to the item: the frame's TranslateAccelerator is given this
    // number, not the key, to find what to run.
    EXPECT_EQ(expected[i].item->Command(), table[i].cmd) << i;
    EXPECT_NE(0, table[i].cmd) << i;
  }
  EXPECT_TRUE(XcMenuAccelerators(nullptr).empty());
}

TEST_F(XcRichEditFrameTest, InPlaceContextIsTheFormsOneFrame) {
  auto* first = NewEdit(Form);
  auto* second = NewEdit(Form);
  // Passing false only looks the record up; passing true would create it and spoil this check.
  EXPECT_EQ(nullptr, TXcOleForm::Of(Form, false)) << "made only when an object asks";

  TContext a;
  Ask(first, a);
  ASSERT_EQ(S_OK, a.Result);
  ASSERT_NE(nullptr, a.Frame);
  ASSERT_NE(nullptr, a.Doc);
  EXPECT_EQ(Identity(a.Frame), Identity(a.Doc)) << "the form is frame and document window at once";
  HWND wnd = nullptr;
  ASSERT_EQ(S_OK, a.Frame->GetWindow(&wnd));
  EXPECT_EQ(Form->Handle(), wnd);
  EXPECT_FALSE(a.Info.fMDIApp);
  EXPECT_EQ(Form->Handle(), a.Info.hwndFrame);
  EXPECT_EQ(nullptr, a.Info.haccel) << "a form without a menu has no accelerators";
  EXPECT_EQ(0u, a.Info.cAccelEntries);
  ASSERT_NE(nullptr, TXcOleForm::Of(Form, false));
  EXPECT_EQ(Identity(a.Frame), Identity(TXcOleForm::Of(Form, false)->Frame()));

  // The frame answers as a window and a document window too.
  for (REFIID iid : {IID_IOleWindow, IID_IOleInPlaceUIWindow}) {
    // QueryInterface adds a reference for each interface asked, which the loop must give back so
    // that the frame's count stays balanced.
    IUnknown* as = nullptr;
    ASSERT_EQ(S_OK, a.Frame->QueryInterface(iid, reinterpret_cast<void**>(&as)));
    EXPECT_EQ(Identity(a.Frame), Identity(as));
    as->Release();
  }

  TContext b;
  Ask(second, b);
  ASSERT_EQ(S_OK, b.Result);
  EXPECT_EQ(Identity(a.Frame), Identity(b.Frame)) << "one frame per form";

  RECT border{};
  ASSERT_EQ(S_OK, a.Frame->GetBorder(&border));
  RECT client{};
  GetClientRect(Form->Handle(), &client);
  EXPECT_TRUE(EqualRect(&client, &border));
  // The form gives up no border space: only all-zero widths are accepted. A toolbar 24 high is
  // refused by both calls, but with different codes, one for asking and one for setting.
  struct {
    BORDERWIDTHS widths;
    HRESULT request, set;
  } const borders[] = {
      {{0, 0, 0, 0}, S_OK, S_OK},
      {{0, 24, 0, 0}, INPLACE_E_NOTOOLSPACE, OLE_E_INVALIDRECT},
      {{5, 0, 0, 7}, INPLACE_E_NOTOOLSPACE, OLE_E_INVALIDRECT},
  };
  for (const auto& row : borders) {
    EXPECT_EQ(row.request, a.Frame->RequestBorderSpace(&row.widths)) << row.widths.top;
    EXPECT_EQ(row.set, a.Frame->SetBorderSpace(&row.widths)) << row.widths.top;
  }
  // A null pointer means the object wants no tools of its own, which costs the form nothing and is
  // accepted.
  EXPECT_EQ(S_OK, a.Frame->SetBorderSpace(nullptr));
  // Filled with nines so that a written zero can be told from an untouched slot. The container
  // owns groups 0, 2 and 4 and reports no menus in them; groups 1, 3 and 5 are for the object to
  // fill.
  OLEMENUGROUPWIDTHS widths{{9, 9, 9, 9, 9, 9}};
  HMENU shared = CreateMenu();
  ASSERT_EQ(S_OK, a.Frame->InsertMenus(shared, &widths));
  EXPECT_EQ(0, widths.width[0]);
  EXPECT_EQ(0, widths.width[2]);
  EXPECT_EQ(0, widths.width[4]);
  EXPECT_EQ(9, widths.width[1]) << "the object's groups are the object's";
  DestroyMenu(shared);

  // Without in-place activation the control offers no frame.
  auto* off = NewEdit(Form);
  off->SetAllowInPlace(false);
  TContext c;
  // Ask poisons both pointers, so the nulls below show that the refusal clears them.
  Ask(off, c);
  EXPECT_EQ(E_NOTIMPL, c.Result);
  EXPECT_EQ(nullptr, c.Frame);
  EXPECT_EQ(nullptr, c.Doc);
  EXPECT_EQ(E_NOTIMPL, off->OleCallback()->ShowContainerUI(FALSE));
}

TEST_F(XcRichEditFrameTest, AcceleratorsComeFromTheFormsMenuAndRunItsItems) {
  auto* edit = NewEdit(Form);
  auto* menu = new TPopupMenu(Form);
  int saved = 0;
  TMenuItem* save = AddItem(menu->Items(), "Save", scCtrl | 'S');
  save->OnClick = [&](TObject*) { ++saved; };
  TMenuItem* broken = AddItem(menu->Items(), "Broken", scCtrl | 'B');
  broken->OnClick = [](TObject*) { throw std::runtime_error("the command failed"); };
  TMenuItem* disabled = AddItem(menu->Items(), "Disabled", scCtrl | 'D');
  // Unlike a hidden item, a disabled one keeps its entry, hence the count of 3 below; its state is
  // looked at when the command arrives, which then gets S_FALSE.
  disabled->SetEnabled(false);
  // Creates the record ahead of any object, so the menu is in place before Ask has the accelerator
  // table built.
  TXcOleForm::Of(Form, true)->SetMenu(menu);

  TContext context;
  Ask(edit, context);
  ASSERT_EQ(S_OK, context.Result);
  ASSERT_EQ(3u, context.Info.cAccelEntries);
  // One slot more than expected, so that a fourth entry would be copied and counted instead of cut
  // off.
  ACCEL entries[4]{};
  ASSERT_EQ(3, CopyAcceleratorTableW(context.Info.haccel, entries, 4));
  EXPECT_EQ(FVIRTKEY | FCONTROL, entries[0].fVirt);
  EXPECT_EQ('S', entries[0].key);
  EXPECT_EQ(save->Command(), entries[0].cmd);
  EXPECT_EQ('B', entries[1].key);

  // The message stays Ctrl+S's key for all the calls below; the item that runs is picked by the
  // command argument alone.
  MSG msg{};
  msg.message = WM_KEYDOWN;
  msg.wParam = 'S';
  EXPECT_EQ(S_OK, context.Frame->TranslateAccelerator(&msg, save->Command()));
  EXPECT_EQ(1, saved);
  EXPECT_EQ(S_FALSE, context.Frame->TranslateAccelerator(&msg, disabled->Command()));
  EXPECT_EQ(S_FALSE, context.Frame->TranslateAccelerator(&msg, 0xFFF0)) << "no item has that command";
  // A failing command is the caller's failure, never an exception in the
  // object's code.
  EXPECT_EQ(E_UNEXPECTED, context.Frame->TranslateAccelerator(&msg, broken->Command()));
  EXPECT_EQ(1, saved);

  // The table is built once: the same handle until the object's UI goes.
  TContext again;
  Ask(edit, again);
  EXPECT_EQ(context.Info.haccel, again.Info.haccel);

  // A freed menu is forgotten.
  delete menu;
  EXPECT_EQ(nullptr, TXcOleForm::Of(Form, false)->Menu());
  // With the menu gone the lookup finds no item and answers S_FALSE, without reaching for the
  // freed ones.
  EXPECT_EQ(S_FALSE, context.Frame->TranslateAccelerator(&msg, 0x100));
}

TEST_F(XcRichEditFrameTest, ContainerUiMovesTheActiveOleControl) {
  // The window must be visible to take the keyboard focus, which the GetFocus checks below depend
  // on.
  Form->Show();
  auto* first = NewEdit(Form);
  auto* second = NewEdit(Form);
  int changes = 0;
  first->OnSelectionChange = [&](TObject*) { ++changes; };
  EXPECT_EQ(E_NOTIMPL, first->OleCallback()->ShowContainerUI(TRUE)) << "nothing was shown to hide";

  ASSERT_EQ(S_OK, first->OleCallback()->ShowContainerUI(FALSE));
  TXcOleForm* record = TXcOleForm::Of(Form, false);
  ASSERT_NE(nullptr, record);
  EXPECT_EQ(first, record->ActiveOleControl());
  EXPECT_EQ(first->Handle(), GetFocus()) << "the control with the active object takes the focus";
  ASSERT_NE(nullptr, first->OleCallback()->FrameForm());

  // The object puts its menu on the form's bar; showing the container's UI
  // again takes it off.
  TXcOleFrame* frame = first->OleCallback()->FrameForm();
  HMENU shared = CreateMenu();
  AppendMenuW(shared, MF_STRING, 1, L"Object");
  // The widths count top-level menus per group: one in group 1, matching the single item appended
  // above. The descriptor uses them to send menu messages to the object or to the container.
  OLEMENUGROUPWIDTHS groups{{0, 1, 0, 0, 0, 0}};
  HOLEMENU descriptor = OleCreateMenuDescriptor(shared, &groups);
  ASSERT_NE(nullptr, descriptor);
  ASSERT_EQ(S_OK, frame->SetMenu(shared, descriptor, first->Handle()));
  EXPECT_EQ(shared, GetMenu(Form->Handle()));
  EXPECT_EQ(shared, frame->SharedMenu());

  // Another control's object takes over the record.
  ASSERT_EQ(S_OK, second->OleCallback()->ShowContainerUI(FALSE));
  EXPECT_EQ(second, record->ActiveOleControl());
  EXPECT_EQ(second->Handle(), GetFocus());

  // The first one ends: the record names the second and stays.
  ASSERT_EQ(S_OK, first->OleCallback()->ShowContainerUI(TRUE));
  EXPECT_EQ(second, record->ActiveOleControl());
  EXPECT_EQ(nullptr, first->OleCallback()->FrameForm());
  EXPECT_EQ(nullptr, first->OleCallback()->DocForm());
  EXPECT_EQ(nullptr, GetMenu(Form->Handle()));
  EXPECT_EQ(nullptr, frame->SharedMenu());
  // The descriptor and the menu remain the test's to destroy, and only after the form's bar has
  // let go of them.
  OleDestroyMenuDescriptor(descriptor);
  DestroyMenu(shared);
  EXPECT_EQ(0, changes) << "the first is not the form's active control";

  ASSERT_EQ(S_OK, second->OleCallback()->ShowContainerUI(TRUE));
  EXPECT_EQ(nullptr, record->ActiveOleControl());

  // Ending while the control is the form's active control gives it the
  // focus back and reports the selection.
  ASSERT_EQ(S_OK, first->OleCallback()->ShowContainerUI(FALSE));
  // Being the active control is what makes the difference: the earlier end of this control's
  // activation left changes at 0, and this one raises it to 1.
  Form->SetActiveControl(first);
  SetFocus(Form->Handle());
  ASSERT_EQ(S_OK, first->OleCallback()->ShowContainerUI(TRUE));
  EXPECT_EQ(1, changes);
  EXPECT_EQ(first->Handle(), GetFocus());

  // A control freed while it holds the active object leaves no trace.
  ASSERT_EQ(S_OK, second->OleCallback()->ShowContainerUI(FALSE));
  EXPECT_EQ(second, record->ActiveOleControl());
  delete second;
  // Freeing the control has to clear the record, which would otherwise keep a pointer to a deleted
  // control.
  EXPECT_EQ(nullptr, record->ActiveOleControl());
  Form->Hide();
}

TEST_F(XcRichEditFrameTest, AFrameOutlivingItsFormAnswersFailure) {
  // The count covers live frames of the whole program, so the test compares against its starting
  // value and not against zero.
  const long before = TXcOleFrame::Live();
  // Has no owner, so the test can delete it halfway through, while the context still holds the
  // frame.
  auto* other = new TForm(nullptr);
  other->SetBounds(0, 0, 300, 200);
  other->HandleNeeded();
  auto* edit = NewEdit(other);
  TContext context;
  Ask(edit, context);
  ASSERT_EQ(S_OK, context.Result);
  // Frame and Doc are two references to one object, so the count rises by one only.
  EXPECT_EQ(before + 1, TXcOleFrame::Live());
  delete other;

  // Starts as a non-null value so that the check below proves GetWindow clears it even when it
  // fails.
  HWND wnd = reinterpret_cast<HWND>(1);
  EXPECT_EQ(E_FAIL, context.Frame->GetWindow(&wnd));
  EXPECT_EQ(nullptr, wnd);
  RECT border{};
  EXPECT_EQ(E_FAIL, context.Frame->GetBorder(&border));
  EXPECT_EQ(E_FAIL, context.Frame->SetActiveObject(nullptr, nullptr));
  EXPECT_EQ(E_FAIL, context.Frame->SetMenu(nullptr, nullptr, nullptr));
  MSG msg{};
  EXPECT_EQ(E_FAIL, context.Frame->TranslateAccelerator(&msg, 1));
  // Released by hand because the live count is read before the context goes out of scope; the
  // pointers are nulled so that its destructor skips them. Both references must go before the
  // frame is freed.
  context.Frame->Release();
  context.Frame = nullptr;
  context.Doc->Release();
  context.Doc = nullptr;
  EXPECT_EQ(before, TXcOleFrame::Live()) << "the last reference frees the frame";
}

// An object embedded in the control that goes active in place through the
// frame the control hands out, as a server does once the library's client
// site forwards to the control's callback (Wine's site refuses in-place
// activation, so the test forwards for it).
class TActiveObject : public TTestOleObject<IOleInPlaceActiveObject> {
public:
  // The options Close was called with, in order, so a test can check both how often the object was
  // closed and whether saving was asked for.
  std::vector<DWORD> Closed;
  HRESULT STDMETHODCALLTYPE Close(DWORD option) override {
    Closed.push_back(option);
    return S_OK;
  }
  // IOleInPlaceActiveObject
  HRESULT STDMETHODCALLTYPE GetWindow(HWND* wnd) override {
    *wnd = nullptr;
    return E_FAIL;
  }
  HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL) override { return S_OK; }
  // S_FALSE says the object did not use the key, leaving it to the caller.
  HRESULT STDMETHODCALLTYPE TranslateAccelerator(LPMSG) override { return S_FALSE; }
  HRESULT STDMETHODCALLTYPE OnFrameWindowActivate(BOOL) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnDocWindowActivate(BOOL) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE ResizeBorder(LPCRECT, IOleInPlaceUIWindow*, BOOL) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE EnableModeless(BOOL) override { return S_OK; }
};

TEST_F(XcRichEditFrameTest, AnEmbeddedObjectGoesActiveInPlaceAndBack) {
  auto* edit = NewEdit(Form);
  // Two letters, so that position 1, where the object goes in, lies between them.
  SendMessageW(edit->Handle(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"ab"));
  IRichEditOle* ole = edit->RichEditOle();
  ASSERT_NE(nullptr, ole);
  auto* object = new TActiveObject;
  // The test's own reference keeps the object alive after the control drops its own, since Closed
  // is read after the control is cleared.
  object->AddRef();
  ASSERT_EQ(S_OK, InsertStandInObject(ole, object, 1));
  ASSERT_EQ(1, ole->GetObjectCount());
  // Taken after the insertion, so it includes the references the control holds; the count after
  // deactivation must come back to exactly this.
  const long held = object->RefCount();

  // Going active: the container's UI away, the window context, the object
  // announced to the frame with its menu on the form's bar.
  TRichEditOleCallback* callback = edit->OleCallback();
  ASSERT_EQ(S_OK, callback->ShowContainerUI(FALSE));
  TContext context;
  Ask(edit, context);
  ASSERT_EQ(S_OK, context.Result);
  // The frame stores and returns the pointer as this interface, so the later comparison with
  // ActiveObject() uses the same type.
  IOleInPlaceActiveObject* active = object;
  ASSERT_EQ(S_OK, context.Frame->SetActiveObject(active, L"Test Sheet"));
  HMENU shared = CreateMenu();
  OLEMENUGROUPWIDTHS groups{};
  // The menu is built in the order OLE expects: the container fills in its groups first, then the
  // object adds its menu and sets its own count. The descriptor is made last, because it is
  // created from the final widths.
  ASSERT_EQ(S_OK, context.Frame->InsertMenus(shared, &groups));
  AppendMenuW(shared, MF_STRING, 1, L"Sheet");
  groups.width[1] = 1;
  HOLEMENU descriptor = OleCreateMenuDescriptor(shared, &groups);
  ASSERT_EQ(S_OK, context.Frame->SetMenu(shared, descriptor, edit->Handle()));
  TXcOleForm* record = TXcOleForm::Of(Form, false);
  ASSERT_NE(nullptr, record);
  EXPECT_EQ(edit, record->ActiveOleControl());
  EXPECT_EQ(active, record->Frame()->ActiveObject());
  EXPECT_EQ(shared, GetMenu(Form->Handle()));

  // Going back: the object leaves the frame, the container's UI returns.
  ASSERT_EQ(S_OK, context.Frame->SetActiveObject(nullptr, nullptr));
  ASSERT_EQ(S_OK, callback->ShowContainerUI(TRUE));
  EXPECT_EQ(nullptr, record->ActiveOleControl());
  EXPECT_EQ(nullptr, GetMenu(Form->Handle()));
  EXPECT_EQ(nullptr, record->Frame()->ActiveObject());
  EXPECT_EQ(held, object->RefCount()) << "the frame keeps no reference to a gone object";
  OleDestroyMenuDescriptor(descriptor);
  DestroyMenu(shared);

  // Clearing the control closes the object without saving.
  edit->Clear();
  EXPECT_EQ(0, ole->GetObjectCount());
  // Exactly one call: a second Close would show up as another entry.
  ASSERT_EQ(1u, object->Closed.size());
  EXPECT_EQ(static_cast<DWORD>(OLECLOSE_NOSAVE), object->Closed[0]);
  // Gives back the reference taken at the start, once Closed has been read.
  object->Release();
}

} // namespace
