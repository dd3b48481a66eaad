// A module seen as the verse source that copying verses as text reads from.
#pragma once

#include "core/modules/Volume.h"
#include "core/text/VerseSource.h"

class TVolumeVerseSource : public IVerseSource {
public:
  explicit TVolumeVerseSource(TVolume& volume) : FVolume(volume) {}
  bool IsUnicode() const override { return FVolume.IsUnicode(); }
  uint8_t Charset() const override { return FVolume.Charset; }
  std::wstring VerseTextW(int verse) override { return FVolume.GetVerseW(verse, false); }
  std::string VerseText(int verse) override { return FVolume.GetVerse(verse, false, false, false); }

private:
  TVolume& FVolume;
};
