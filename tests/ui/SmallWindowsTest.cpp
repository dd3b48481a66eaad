// The small windows: the link label (opening, its font under the mouse),
// the about box's version line and Esc, the wait window's animation, the
// HTML page dialog's version line and Close button; the addresses the help
// commands open.
#include <gtest/gtest.h>

#include <cstdio>

#include "core/settings/Globals.h"
#include "html/HtView.h"
#include "platform/gui/Animate.h"
#include "platform/gui/Application.h"
#include "platform/gui/Messages.h"
#include "platform/gui/Shell.h"
#include "platform/gui/Win.h"
#include "tests/GuiTesting.h"
#include "ui/dialogs/SmallWindows.h"

namespace {

// Records what would have been opened, in place of the system.
class TOpened {
public:
  TOpened() {
    FSaved = SetShellOpener([this](const std::string& target) {
      Targets.push_back(target);
      return true;
    });
  }
  ~TOpened() { SetShellOpener(FSaved); }
  std::vector<std::string> Targets;

private:
  TShellOpener FSaved;
};

using SmallWindows = TGuiTest;

TEST_F(SmallWindows, ALinkLabelOpensItsLinkAndNothingWithoutOne) {
  TOpened opened;
  auto* link = new TURLLink(Form);
  link->SetParent(Form);
  link->Click();
  EXPECT_TRUE(opened.Targets.empty());
  link->SetLink("mailto:someone@example.org");
  link->Click();
  link->SetLink("http://example.org/" + std::string(300, 'x'));
  EXPECT_EQ(link->Link().size(), 255u);
  link->Click();
  ASSERT_EQ(opened.Targets.size(), 2u);
  EXPECT_EQ(opened.Targets[0], "mailto:someone@example.org");
  EXPECT_EQ(opened.Targets[1], ("http://example.org/" + std::string(300, 'x')).substr(0, 255));
}

TEST_F(SmallWindows, TheMouseOverALinkLabelShowsTheFocusFontAndLeavingRestoresTheFontExactly) {
  auto* link = new TURLLink(Form);
  link->SetParent(Form);
  link->Font()->SetName("Arial");
  link->Font()->SetSize(11);
  link->Font()->SetColor(0x808000);
  link->Font()->SetStyle(fsUnderline);
  TFont focus;
  focus.SetName("Tahoma");
  focus.SetSize(9);
  focus.SetColor(0x000080);
  focus.SetStyle(fsBold | fsUnderline);
  link->SetFocusFont(&focus);
  focus.SetColor(0); // the label keeps its own copy
  int entered = 0, left = 0;
  link->OnMouseEnter = [&](TObject*) { ++entered; };
  link->OnMouseLeave = [&](TObject*) { ++left; };
  for (int round = 0; round < 2; ++round) {
    link->Perform(CM_MOUSEENTER, 0, 0);
    EXPECT_EQ(link->Font()->Name(), "Tahoma");
    EXPECT_EQ(link->Font()->Size(), 9);
    EXPECT_EQ(link->Font()->Color(), 0x000080);
    EXPECT_EQ(link->Font()->Style(), fsBold | fsUnderline);
    link->Perform(CM_MOUSELEAVE, 0, 0);
    EXPECT_EQ(link->Font()->Name(), "Arial");
    EXPECT_EQ(link->Font()->Size(), 11);
    EXPECT_EQ(link->Font()->Color(), 0x808000);
    EXPECT_EQ(link->Font()->Style(), fsUnderline);
  }
  EXPECT_EQ(entered, 2);
  EXPECT_EQ(left, 2);
}

TEST_F(SmallWindows, TheAboutBoxShowsTheProgramsVersionEachTimeAndEscClosesIt) {
  // Independently: the version resource of this test program, if it has one.
  const std::wstring exe = [] {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    return std::wstring(path);
  }();
  std::string version = "X.X.X.X";
  DWORD ignored = 0;
  if (const DWORD size = GetFileVersionInfoSizeW(exe.c_str(), &ignored)) {
    std::vector<BYTE> data(size);
    VS_FIXEDFILEINFO* info = nullptr;
    UINT length = 0;
    if (GetFileVersionInfoW(exe.c_str(), 0, size, data.data()) &&
        VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&info), &length) && info) {
      char text[64];
      std::snprintf(text, sizeof text, "%u.%u.%u.%u", HIWORD(info->dwFileVersionMS), LOWORD(info->dwFileVersionMS),
                    HIWORD(info->dwFileVersionLS), LOWORD(info->dwFileVersionLS));
      version = text;
    }
  }
  auto* box = new TfrmSplash(Form);
  EXPECT_EQ(box->ClientWidth(), 550);
  EXPECT_EQ(box->ClientHeight(), 214);
  EXPECT_TRUE(box->lblVersion->Caption().find("0.99") != std::string::npos);
  box->Show();
  box->FormActivate(box);
  EXPECT_EQ(box->lblVersion->Caption(), LangMessage("rc_version") + " " + version);
  box->lblVersion->SetCaption("changed");
  box->FormActivate(box);
  EXPECT_EQ(box->lblVersion->Caption(), LangMessage("rc_version") + " " + version);
  char other = 'a';
  box->FormKeyPress(box, other);
  EXPECT_TRUE(box->Visible());
  char esc = 27;
  box->FormKeyPress(box, esc);
  EXPECT_FALSE(box->Visible());
  EXPECT_FALSE(box->lblLink->Link().empty());
  EXPECT_EQ(box->lblMail->Link().rfind("mailto:", 0), 0u);
  std::unique_ptr<TBitmap> picture = PaintControlToBitmap(box);
  SaveTestArtifact(*picture, "about-box");
  // The whole version shows as the system draws it: the text drawn alone,
  // left-aligned and unclipped, with the label's font has the same columns
  // of ink as the label. The system measured a bold face's full stops
  // narrower than it draws them, and the right-aligned label lost its last
  // letter.
  const TRect at = box->lblVersion->BoundsRect();
  const std::wstring caption = AnsiToWide(box->lblVersion->Caption());
  TBitmap alone(at.Width() + 200, at.Height() + 10, pf32bit); // the pixel probe reads 32 bits
  alone.Canvas()->Brush()->SetColor(clWhite);
  alone.Canvas()->FillRect(TRect{0, 0, alone.Width(), alone.Height()});
  alone.Canvas()->Font()->Assign(*box->lblVersion->Font());
  {
    HDC dc = alone.Canvas()->Handle();
    HGDIOBJ old = SelectObject(dc, alone.Canvas()->Font()->Handle());
    SetTextColor(dc, static_cast<COLORREF>(ColorToRGB(box->lblVersion->Font()->Color())));
    SetBkMode(dc, TRANSPARENT);
    TextOutW(dc, 2, 2, caption.c_str(), static_cast<int>(caption.size()));
    SelectObject(dc, old);
  }
  const TColor navy = box->lblVersion->Font()->Color();
  // The columns that hold ink, from the first such column on, and how much.
  const auto columns = [navy](TBitmap& b, const TRect& r) {
    std::vector<int> ink;
    for (int x = r.Left; x < r.Right; ++x) {
      int n = 0;
      for (int y = r.Top; y < r.Bottom; ++y)
        if (ColorToRGB(BitmapPixel(b, x, y)) == ColorToRGB(navy)) ++n;
      if (n || !ink.empty()) ink.push_back(n);
    }
    while (!ink.empty() && ink.back() == 0) ink.pop_back();
    return ink;
  };
  const std::vector<int> whole = columns(alone, TRect{0, 0, alone.Width(), alone.Height()});
  ASSERT_GT(whole.size(), 20u);
  const std::vector<int> shown = columns(*picture, at);
  // Nothing cut: every pixel of ink is there. Nothing spread: the line is as
  // wide as drawn alone, give or take the one pixel by which the system's
  // whole-line drawing and a glyph's own advance may place a letter after a
  // slanted capital ("Ve").
  int shownInk = 0, wholeInk = 0;
  for (int n : shown) shownInk += n;
  for (int n : whole) wholeInk += n;
  EXPECT_EQ(shownInk, wholeInk) << "the version \"" << box->lblVersion->Caption() << "\" is cut in its box";
  EXPECT_LE(std::abs(static_cast<int>(shown.size()) - static_cast<int>(whole.size())), 1)
      << "the version \"" << box->lblVersion->Caption() << "\" is spread in its box " << at.Left << "," << at.Top << " "
      << at.Width() << "x" << at.Height() << ": " << shown.size() << " columns from its first ink, drawn alone "
      << whole.size();
  delete box;
}

TEST_F(SmallWindows, TheWaitWindowAnimatesOnlyWhileItShows) {
  auto* wait = new TfrmWait(Form);
  EXPECT_EQ(wait->ClientWidth(), 215);
  EXPECT_EQ(wait->ClientHeight(), 54);
  EXPECT_EQ(wait->ani->CommonAVI(), aviFindFile);
  EXPECT_EQ(wait->ani->StopFrame(), 8);
  EXPECT_FALSE(wait->ani->Active());
  wait->Show();
  EXPECT_TRUE(wait->ani->Active());
  wait->Hide();
  EXPECT_FALSE(wait->ani->Active());
  delete wait;
}

// The system's clip, whatever its size, shows whole, and the text beside it.
TEST_F(SmallWindows, TheWaitWindowShowsTheWholeClipAndItsText) {
  auto* wait = new TfrmWait(Form);
  TAnimate* ani = wait->ani;
  ASSERT_TRUE(ani->Open()) << "the system has no find-file clip";
  wait->Show();
  PumpMessages();
  const TRect clip = ani->ClientRect();
  EXPECT_GE(clip.Width(), ani->FrameWidth());
  EXPECT_GE(clip.Height(), ani->FrameHeight());
  EXPECT_GE(ani->Left(), 0);
  EXPECT_GE(ani->Top(), 0);
  EXPECT_LE(ani->Left() + ani->Width(), wait->ClientWidth());
  EXPECT_LE(ani->Top() + ani->Height(), wait->ClientHeight());
  EXPECT_GT(wait->lblWait->Left(), ani->Left() + ani->Width());
  EXPECT_LE(wait->lblWait->Left() + wait->lblWait->Canvas()->TextWidth(wait->lblWait->Caption()), wait->ClientWidth());
  EXPECT_GE(wait->ClientWidth(), 215);
  EXPECT_GE(wait->ClientHeight(), 54);
  std::unique_ptr<TBitmap> picture = PaintControlToBitmap(wait);
  SaveTestArtifact(*picture, "wait-window");
  wait->Hide();
  delete wait;
}

TEST_F(SmallWindows, TheHtmlDialogShowsItsPageAndKeepsCloseTenPixelsFromTheRight) {
  auto* dialog = new TfrmHtmlView(Form);
  dialog->LoadPage("<p>Changes of <b>this</b> version</p>");
  dialog->ShowVersionLine("2.0.1");
  dialog->Show();
  EXPECT_NE(dialog->html->DocumentText().find(L"Changes of this version"), std::wstring::npos);
  EXPECT_TRUE(dialog->lblVer->Visible());
  EXPECT_TRUE(dialog->lblVerInfo->Visible());
  EXPECT_EQ(dialog->lblVer->Caption(), "2.0.1");
  for (int width : {610, 900, 400, 1200}) {
    dialog->SetWidth(width);
    EXPECT_EQ(dialog->cmdClose->Left() + dialog->cmdClose->Width() + 10, dialog->pnlBottom->Width()) << width;
  }
  dialog->HideVersionLine();
  EXPECT_FALSE(dialog->lblVer->Visible());
  EXPECT_FALSE(dialog->lblVerInfo->Visible());
  dialog->cmdClose->Click();
  EXPECT_FALSE(dialog->Visible());
  delete dialog;
}

TEST(HelpAddresses, TheSitesPagesCarryTheLanguage) {
  EXPECT_EQ(MakerPageFor("/app/onlinehelp/", "english"), MakerWebSite() + "/app/onlinehelp/?lang=english");
  EXPECT_EQ(MakerPageFor("/app/getbibles/", "greek"), MakerWebSite() + "/app/getbibles/?lang=greek");
}

} // namespace
