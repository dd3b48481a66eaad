// The mouse resting on a link of a Bible view's page: the verses a link
// names show in the verse tip.
#include "core/modules/Volume.h"
#include "core/pages/HtmlPages.h"
#include "core/pages/Links.h"
#include "core/settings/Globals.h"
#include "core/text/Utils.h"
#include "platform/gui/Win.h"
#include "ui/bibleview/BibleView.h"
#include "ui/bibleview/HtmlViewEx.h"
#include "ui/bibleview/VerseTooltip.h"

void TfmBibleView::htmlHotSpotCovered(const std::string& link) {
  TToolTipForm* tip = ToolTipForm();
  if (!tip) return;
  if (link.empty()) {
    tip->ShowTip("", html, 0);
    return;
  }
  const bool altOrCtrl = GetKeyState(VK_MENU) < 0 || GetKeyState(VK_CONTROL) < 0;
  int from = 0, to = 0;
  TVolume* module = nullptr;
  if (link.starts_with(PageLinks::VersePrefix)) {
    int16_t f = -1, t = -1;
    PageLinks::ParseVerseLink(link, FModules, f, t, module);
    from = f;
    to = t;
    if (!module) module = FDefaultVolume;
  }
  else {
    // A link that reads as no reference leaves the tip as it is.
    if (!Utils::ParseVerseRange(link, from, to)) return;
    module = FDefaultVolume;
  }
  if (altOrCtrl) {
    // The module on screen was asked for; a parallel page has none.
    if (!FActiveVolume) return;
    module = FActiveVolume;
  }
  if (from > 0 && module) {
    tip->ShowTip(HtmlPages::BuildVerseRangeHtml(from, to, *module, true, FShowUserFormatting), html, module->Charset);
    return;
  }
  tip->ShowTip(LangMessage("rc_hmsg_invalid_verse_link"), html, SystemCharset);
}
