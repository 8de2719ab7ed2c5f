// CSndResTranslator: the translator that brings waveform sounds into documents. From a file
// (File > Open, or an import into a target) or from transferred sound data it fills a sound
// component, making a new one when asked: placed at the target's place, or as the component
// of a new document that is then shown. A file is checked first: one that is no RIFF/WAVE file,
// or one that ends before its chunks do, is refused with its own error.
#pragma once

#include "transfer/translator_registry/translator_registry.h"

#include <cstdint>

class CSoundContents;
class CTransfer;
class TFileSpec;
class TToken;

constexpr uint32_t kCSndResTranslatorClassTag = 0x1D81042;
// What the import refuses: no waveform file; a damaged one.
constexpr int32_t kStatusSndNotWave = static_cast<int32_t>(0x81D81018);
constexpr int32_t kStatusSndDamaged = static_cast<int32_t>(0x81D81028);
// The class asking for a new component, and a new document.
constexpr uint32_t kSndTargetNewComponent = 0x1454842;

class CSndResTranslator : public CTranslator {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    explicit CSndResTranslator(CBaseTranslators* owner);

    // The translate message.
    int32_t HandleTranslate(TMessage* message);

    // Refuses a file that is no whole waveform file (kStatusSndNotWave, kStatusSndDamaged);
    // one that cannot be opened passes, and the sound then stays empty.
    static void CheckFile(TFileSpec* file);

private:
    CSoundContents* NewSound(CObject* document, TFileSpec* file);
    void Fill(CSoundContents* sound, uint16_t flags, TFileSpec* file, CTransfer* transfer,
              bool isNew);
};
