// CRTFExport: the RTF export translator. The registry sends it the translate request of an RTF
// export; until the writer is here it answers that the export is unavailable.
#pragma once

#include "core/kernel/object.h"

#include <cstdint>

class TMessage;

constexpr uint32_t kCRTFExportClassTag = 0x01A7E042;

class CRTFExport : public CObject {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // The handler of the translate message: always kStatusNotAvailable.
    int32_t HandleTranslate(TMessage* message);
};
