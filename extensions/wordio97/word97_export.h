// CWord97Exp: the Word 97 export translator. The registry sends it the translate request of a
// Word 97 export; until the writer is here it answers that the export is unavailable.
#pragma once

#include "core/kernel/object.h"

#include <cstdint>

class TMessage;

namespace Word97 {

constexpr uint32_t kCWord97ExpClassTag = 0x01B50842;

class CWord97Exp final : public CObject {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // The handler of the translate message: always kStatusNotAvailable.
    int32_t HandleTranslate(TMessage* message);
};

} // namespace Word97
