// CRTFImportAccess: the older, sequential form of RTF text access. RTF is read only through
// the interface form (XRTFTextAccessInterface); this form refuses to be made, so that an
// importer that asks for it first turns to the interface form.
#pragma once

#include "transfer/text_export/text_access.h"

#include <cstdint>

class CMivoDocument;
class TStream;

class CRTFImportAccess final : public CTextAccess {
public:
    // Always throws 0x8003B018, before reading anything.
    CRTFImportAccess(TStream* input, CMivoDocument* document, uint32_t options);

    bool PlusPlus(TTextRunDesc*) override { return false; }
    int32_t GetCharacters(int32_t, uint16_t*, int32_t) override { return 0; }
};
