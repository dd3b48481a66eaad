/*
 * Checks that a TFrame descendant takes its texts from the section named after its own class, and
 * that a change of language translates it again. The frame owns its translator, which must be
 * given the manager before Translate is called; after that, SetCurrentLang on the same manager
 * reaches the frame without another call.
 */
#include <gtest/gtest.h>

#include "core/lang/FormTranslation.h"
#include "core/lang/LangTranslator.h"
#include "platform/gui/Actions.h"
#include "platform/gui/Frames.h"
#include "platform/gui/StdCtrls.h"
#include "tests/core/lang/LangTestSupport.h"

namespace {

// A frame class of the program, with a translator of its own as the reader's
// views have one.
class TfmView : public TFrame {
  LEXARO_CLASS(TfmView)

public:
  // These component names are the first part of the keys, so they must match the lines the test
  // writes.
  explicit TfmView(TComponent* owner) : TFrame(owner) {
    Title = new TLabel(this);
    Title->SetName("lblTitle");
    Title->SetParent(this);
    Go = new TAction(this);
    Go->SetName("actGo");
    Translator = new TbsLangTranslator(this);
    Translator->SetName("polTr");
  }
  TLabel* Title;
  TAction* Go;
  TbsLangTranslator* Translator;
};
LEXARO_CLASS_IMPL(TfmView, TFrame) {}

class FrameTranslation : public LangFixture {};

TEST_F(FrameTranslation, AFrameIsTranslatedFromItsClassesOwnSection) {
  // Both sections set lblTitle.Caption, so a lookup in [TForm] would show as a wrong caption.
  WriteLng("english", {"[TfmView]", "lblTitle.Caption='Genesis'", "actGo.Hint='Go|Goes to the verse'", "[TForm]",
                       "lblTitle.Caption='the form section'"});
  WriteLng("greek", {"[TfmView]", "lblTitle.Caption='Genesi'"});
  Manager->SetLangsDir(Dir.Path());
  Manager->SetCurrentLang("english");
  TForm form(nullptr);
  auto* frame = new TfmView(&form);
  frame->SetParent(&form);
  EXPECT_TRUE(IsTranslatableRoot(*frame));
  frame->Translator->SetManager(Manager.get());
  frame->Translator->Translate();
  EXPECT_EQ(frame->Title->Caption(), "Genesis");
  EXPECT_EQ(frame->Go->Hint(), "Go|Goes to the verse");
  // A change of language reaches the frame as it reaches forms.
  Manager->SetCurrentLang("greek");
  EXPECT_EQ(frame->Title->Caption(), "Genesi");
}

} // namespace
