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
  // The whole version shows: its text drawn alone, unclipped, with the
  // label's font has as many inked pixels as the box shows in the label.
  const TRect at = box->lblVersion->BoundsRect();
  TBitmap alone(at.Width() + 200, at.Height() + 10, pf24bit);
  alone.Canvas()->Brush()->SetColor(clWhite);
  alone.Canvas()->FillRect(TRect{0, 0, alone.Width(), alone.Height()});
  alone.Canvas()->Font()->Assign(*box->lblVersion->Font());
  alone.Canvas()->Brush()->SetStyle(bsClear);
  alone.Canvas()->TextOut(2, 2, box->lblVersion->Caption());
  const auto count = [](TBitmap& b, const TRect& r, TColor ink) {
    int n = 0;
    for (int y = r.Top; y < r.Bottom; ++y)
      for (int x = r.Left; x < r.Right; ++x)
        if (ColorToRGB(BitmapPixel(b, x, y)) == ColorToRGB(ink)) ++n;
    return n;
  };
  const TColor navy = box->lblVersion->Font()->Color();
  const int whole = count(alone, TRect{0, 0, alone.Width(), alone.Height()}, navy);
  ASSERT_GT(whole, 20);
  EXPECT_GE(count(*picture, at, navy), whole) << "the version \"" << box->lblVersion->Caption() << "\" is cut in its box "
                                               << at.Left << "," << at.Top << " " << at.Width() << "x" << at.Height();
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
