// TbsLangTranslator: placed on a form (its owner), it applies the language
// file's section for the form's class whenever it is asked to translate,
// and its manager asks it again at every language change.
#pragma once

#include "platform/gui/Component.h"

class TbsLangManager;

class TbsLangTranslator : public TComponent {
  LEXARO_CLASS(TbsLangTranslator)

public:
  explicit TbsLangTranslator(TComponent* owner);
  // Leaves its manager.
  ~TbsLangTranslator() override;

  TbsLangManager* Manager() const { return FManager; }
  // Leaves the old manager and registers with the new one (null: none).
  void SetManager(TbsLangManager* manager);

  // BeforeTranslate, the owner's translation (when there is an owner of a
  // translatable kind and a manager), AfterTranslate. Nothing while the
  // form is being designed.
  void Translate();

  TNotifyEvent BeforeTranslate;
  TNotifyEvent AfterTranslate;

protected:
  // A form built from its description is translated once it is complete.
  void Loaded() override;
  void Notification(TComponent* component, TOperation operation) override;

private:
  friend class TbsLangManager;
  TbsLangManager* FManager = nullptr;
};
