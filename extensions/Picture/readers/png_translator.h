// CPngTranslator: imports PNG files (and PNG data that a transfer brings) as TIFF pictures. The
// main program's PNG service converts the PNG into TIFF data, which a TIFF reader imports, so
// that the picture stores and reads a TIFF.
#pragma once

#include "extensions/Picture/conversion/pict_export.h"
#include "transfer/translator_registry/translator_registry.h"

#include <cstdint>

class CTransfer;
class TFileSpec;
class TMessage;
class TStream;
class TToken;
class TValue;

constexpr uint32_t kCPngTranslatorClassTag = 0x172A842;

class VL_PICT_EXPORT CPngTranslator : public CTranslator {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    explicit CPngTranslator(CBaseTranslators* registry = nullptr);
    ~CPngTranslator() override;

    // Imports the file (flag 0x4000) or the transfer's PNG data (flag 0x2000) into the target;
    // answers 0.
    int32_t Translate(TMessage* message, uint16_t flags, int16_t mode, TFileSpec* file,
                      CTransfer* transfer, TToken* target, uint32_t targetClass, TValue* result);
    // The translate message as the registry sends it.
    int32_t TranslateMessage(TMessage* message);

    // A new stream (the caller's) holding the PNG in `png` as TIFF data, made by the main
    // program's PNG service for `owner`; no service or converter throws 0x80041018.
    static TStream* ConvertToTIFF(const CObject* owner, TStream* png);
};
