// The translator component placed on each form.
#include "core/lang/LangTranslator.h"

#include "core/lang/CoreLang.h"
#include "core/lang/FormTranslation.h"
#include "core/lang/LangManager.h"

LEXARO_CLASS_IMPL(TbsLangTranslator, TComponent) {
  props.Object("Manager", &TbsLangTranslator::Manager, &TbsLangTranslator::SetManager);
}

TbsLangTranslator::TbsLangTranslator(TComponent* owner) : TComponent(owner) {}

TbsLangTranslator::~TbsLangTranslator() { SetManager(nullptr); }

void TbsLangTranslator::SetManager(TbsLangManager* manager) {
  if (FManager) {
    FManager->UnregisterTranslator(this);
    FManager->RemoveFreeNotification(this);
  }
  FManager = manager;
  if (FManager) {
    FManager->RegisterTranslator(this);
    FManager->FreeNotification(this);
  }
}

void TbsLangTranslator::Translate() {
  if (ComponentState() & csDesigning) return;
  if (BeforeTranslate) BeforeTranslate(this);
  if (Owner() && FManager && IsTranslatableRoot(*Owner())) {
    if (TbsCoreLang* core = TbsCoreLang::GetCoreLang()) core->TranslateRoot(Owner());
  }
  if (AfterTranslate) AfterTranslate(this);
}

void TbsLangTranslator::Loaded() {
  TComponent::Loaded();
  Translate();
}

void TbsLangTranslator::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  // A manager that goes detaches its translators before it is destroyed, so
  // one still held here is alive - only taken out of its owner - and must
  // forget this translator as well.
  if (operation == opRemove && component == FManager) {
    FManager->UnregisterTranslator(this);
    FManager = nullptr;
  }
}
