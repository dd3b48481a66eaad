// An edit box with an optional edit mask. Without a mask it is a plain
// edit; with one, each place of the text takes only the characters its mask
// character allows, literals stand where the mask puts them, typing
// overwrites blanks, and leaving the box checks that every required place
// is filled (ValidateEdit, the hook derived boxes override).
//
// Mask characters: 0 a digit, 9 a digit or blank, # a digit, sign or blank,
// L a letter, l a letter or blank, A a letter or digit, a the same or blank,
// C any character, c any or blank; > upper case from here, < lower case,
// <> neither; \ takes the next character as a literal; / and : are the
// user's date and time separators, _ a space; other characters are
// literals; ! anywhere in the mask puts the blanks of a field (the places
// between two literals) in front of its characters whenever text is
// shaped into the mask or the user leaves a field by typing its separator.
// The Insert key (or InsertMode) switches between overwriting places and
// inserting, where typing pushes the rest of the field on and erasing pulls
// it back. After the mask, ";1" or ";0" (literals kept in the text or not;
// the text always shows them) and ";" with the blank character (default _).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/gui/StdCtrls.h"
#include "platform/rtl/Exceptions.h"

// Text that does not fit the edit mask.
LEXARO_EXCEPTION(EDBEditError, Exception);

class TCustomMaskEdit : public TCustomEdit {
  LEXARO_CLASS(TCustomMaskEdit)

public:
  explicit TCustomMaskEdit(TComponent* owner);

  // Empty: no mask. A new mask re-shapes the present text into it.
  const std::string& EditMask() const { return FEditMask; }
  void SetEditMask(const std::string& v);
  bool IsMasked() const { return !FMask.empty(); }
  // The text as the box shows it: literals and blanks in their places.
  std::string EditText() const { return Text(); }
  // The characters typed, without the blanks (and without the literals
  // when the mask does not keep them).
  std::string MaskedText() const;
  // The text checked against the mask; on failure pos is the first place
  // that does not fit.
  virtual bool Validate(const std::string& value, int& pos) const;
  // Raises EDBEditError (and puts the caret on the place) when the text
  // does not fit; leaving the box calls it.
  virtual void ValidateEdit();
  // A character or key was refused.
  virtual void ValidateError();
  // Inserting (true) or overwriting places (false, the default); the
  // Insert key switches it.
  bool InsertMode() const { return FInsertMode; }
  void SetInsertMode(bool v) { FInsertMode = v; }

protected:
  void HandleMessage(TMessage& msg) override;
  void DoExit() override;
  bool TakePaste(const std::wstring& text) override;

private:
  enum TKind : uint8_t { mkLiteral, mkDigit, mkDigitOrSign, mkLetter, mkAlphaNum, mkAny };
  enum TCase : uint8_t { ccNone, ccUpper, ccLower };
  struct TPlace {
    TKind Kind;
    bool Required;
    TCase Case;
    char Literal;
  };
  bool Fits(const TPlace& place, char c) const;
  // The first editable place at or after pos (forward) or before pos; -1: none.
  int Editable(int pos, bool forward) const;
  std::string Blank() const;
  void Put(const std::string& text, int caret);
  void TypeChar(char c);
  void Erase(bool backwards);
  // The first and one past the last place of the field that holds pos.
  std::pair<size_t, size_t> FieldAt(size_t pos) const;
  // With !, the blanks of the field holding pos (or of every field) go to its front.
  void Justify(std::string& text, size_t pos) const;
  void JustifyAll(std::string& text) const;
  std::string FEditMask;
  std::vector<TPlace> FMask;
  bool FSaveLiterals = true;
  bool FInsertMode = false;
  bool FBlanksFirst = false;
  char FBlank = '_';
};

class TMaskEdit : public TCustomMaskEdit {
  LEXARO_CLASS(TMaskEdit)

public:
  explicit TMaskEdit(TComponent* owner) : TCustomMaskEdit(owner) {}
};
