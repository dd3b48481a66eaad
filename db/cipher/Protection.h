// TProtection: the reference-counted base of ciphers and hashes. Protections
// form a chain through Protection(); each link transforms or inspects data and
// passes it on. The drivers (buffer, string, stream, file) run one action over
// the whole chain: BeginAction, ProcessData per chunk, EndAction.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class TStream;

enum TPAction : uint8_t {
  actEncode = 0,    // transform data forwards
  actDecode = 1,    // transform data backwards
  actScramble = 2,  // transform irreversibly (protects a finished digest)
  actCalculate = 3, // read data without changing it (hash or MAC)
  actWipe = 4,      // transform irreversibly with random state
};

using TPActions = uint8_t; // bit n set: action n enabled
constexpr TPActions ActionBit(TPAction action) { return static_cast<TPActions>(1u << action); }
constexpr TPActions DefaultActions =
    ActionBit(actEncode) | ActionBit(actDecode) | ActionBit(actScramble) | ActionBit(actCalculate) | ActionBit(actWipe);

class TProtection {
public:
  explicit TProtection(std::shared_ptr<TProtection> protection = nullptr);
  virtual ~TProtection() = default;
  TProtection(const TProtection&) = delete;
  TProtection& operator=(const TProtection&) = delete;

  virtual const char* ClassName() const { return "TProtection"; }

  const std::shared_ptr<TProtection>& Protection() const { return FProtection; }
  // Raises EProtection when value's chain leads back to this object.
  void SetProtection(std::shared_ptr<TProtection> value);
  TPActions Actions() const { return FActions; }
  void SetActions(TPActions value) { FActions = value; }
  bool ActionEnabled(TPAction action) const { return (FActions & ActionBit(action)) != 0; }

  // Chain hooks; here they only pass the call on to the next protection.
  virtual void BeginAction(TPAction action);
  virtual void EndAction(TPAction action);
  virtual void ProcessData(void* buffer, int32_t size, TPAction action);

  // Drivers.
  // Runs the action over size bytes in place; gives size. EndAction runs also
  // when ProcessData fails.
  virtual int32_t ProcessBuffer(void* buffer, int32_t size, TPAction action);
  // Runs the action over count bytes of source (count < 0: all of it, from
  // position 0), writing each processed chunk back to dest (null: source
  // itself, processed in place). actCalculate only reads.
  virtual void ProcessStream(TStream* source, TStream* dest, TPAction action, int64_t count = -1);
  // In place when the names are equal ignoring case, or destName is blank
  // and the action writes; actCalculate only reads the source; otherwise
  // destName is created. The source is held against writers meanwhile, so a
  // destination that is the source under another name cannot truncate it.
  virtual void ProcessFile(const std::string& sourceName, const std::string& destName, TPAction action);
  // For actDecode text is first converted from the format to bytes and the
  // result is the raw processed bytes; otherwise the text's bytes are
  // processed and the result is written in the format (-1: MIME base 64).
  virtual std::string ProcessString(const std::string& text, TPAction action, int32_t format = -1);

private:
  std::shared_ptr<TProtection> FProtection;
  TPActions FActions = DefaultActions;
};
