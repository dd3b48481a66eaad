// The cipher unit registers its cipher and its text formats at start-up and
// drops both registries at shutdown.
#include "db/cipher/CipherUnits.h"

#include "db/cipher/CipherRijndael.h"
#include "db/cipher/TextFormats.h"
#include "platform/rtl/Units.h"

namespace db {

void RegisterCipherUnits(TUnitRegistry& registry) {
  registry.Add({"EdbCipher", ulDatabase,
                [] {
                  AddStringFormats({&TStringFormat::Instance(), &TStringFormat_HEX::Instance(),
                                    &TStringFormat_HEXL::Instance(), &TStringFormat_MIME64::Instance(),
                                    &TStringFormat_UU::Instance(), &TStringFormat_XX::Instance()});
                  RegisterCipherClass(TCipherRijndael::Class(), "", "");
                },
                [] {
                  ClearCipherRegistry();
                  ClearStringFormats();
                }});
}

} // namespace db
