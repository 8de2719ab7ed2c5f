// TScriptTranslator: the built-in translator between an 8-bit or double-byte encoding and
// UTF-16, driven by a 'ScUn' table of the program's resources. The script manager uses it for
// the encodings of family 0x300, and for Mac Roman and Windows Western when the Unicode service
// is missing.
#pragma once

#include "core/strings/unicode_conversion.h"
#include "text/unicode/unicode_table.h"

#include <cstdint>
#include <vector>

class TUnicodeAliases;

class TScriptTranslator final : public Sorvex::IScriptTranslator {
public:
    // The translator of the 'ScUn' resource `id` of the main program (one reference), or null
    // when there is none. Damaged data throw kStatusBadUnicodeTable.
    static TScriptTranslator* FromResource(int16_t id, const TUnicodeAliases* aliases);
    // From a stream of the resource's form for the encoding (one reference); the stream's bytes
    // are kept for the full load of a double-byte table.
    static TScriptTranslator* FromStream(TStream* stream, uint16_t encoding,
                                         const TUnicodeAliases* aliases);

    IVLUnknown* AcquireInterface(const TGUID& iid) override;
    int32_t AddRef() override { return ++refCount; }
    int32_t Release() override;

    uint16_t Encoding() override;
    bool SingleByte() override { return bytesPerCharacter == 1; }
    uint16_t SubstituteCode() override;
    char16_t TranslateByteToUnicode(uint8_t byte) override;
    char16_t TranslateDoubleByteToUnicode(uint8_t lead, uint8_t trail) override;
    int32_t TranslateFromUnicode(THandle* source, uint8_t* destination, int32_t count,
                                 int16_t* sourceToDestination, int16_t* destinationToSource,
                                 int32_t* missing) override;
    int32_t TranslateFromUnicode(THandle* source, TStream* stream, THandle* destination,
                                 int32_t count, int32_t* missing) override;
    int32_t TranslateFromUnicode(const char16_t* source, uint8_t* destination, int32_t count,
                                 int32_t* missing) override;
    int32_t TranslateToUnicode(uint16_t flags, THandle* source, TStream* stream,
                               THandle* destination, int32_t byteCount, int32_t* used) override;
    int32_t TranslateToUnicode(uint16_t flags, const uint8_t* source, char16_t* destination,
                               int32_t byteCount, int32_t* used) override;
    char16_t TranslateToUnicode(uint16_t flags, const uint8_t* source, int32_t byteCount,
                                int32_t* used) override;
    int32_t TranslateToUnicode(uint16_t flags, const uint8_t** source, TStream* stream,
                               int32_t byteCount, char16_t* destination,
                               int32_t mostUnits) override;
    int32_t TranslateToFakedDouble(THandle* source, TStream* stream, THandle* destination,
                                   int32_t byteCount, int32_t* used) override;
    int32_t CountFromUnicode(const char16_t* source, int32_t count, int32_t* missing) override;
    int32_t FitFromUnicode(uint16_t flags, THandle* source, TStream* stream, int32_t count,
                           int32_t byteLimit) override;
    int32_t CountCharacters(int32_t mostUnits, uint16_t flags, TStream* stream, int32_t byteCount,
                            int32_t* used) override;
    int32_t CountCharacters(int32_t mostUnits, uint16_t flags, THandle* source, int32_t byteCount,
                            int32_t* used) override;
    int32_t CountToUnicode(int32_t mostUnits, uint16_t flags, const uint8_t* source,
                           int32_t byteCount, int32_t* used) override;
    int32_t CodesAvailable(const char16_t* source, int32_t count) override;
    int32_t SniffScore(const uint8_t* source, TStream* stream, int32_t byteCount) override;
    bool IsWholeCharacter(uint8_t byte) override;
    int32_t MaxDestBytesForString(int32_t count) override;

    // Whether the double-byte values are loaded (the light load leaves them out).
    bool FullyLoaded() const { return full; }

private:
    TScriptTranslator() = default;
    ~TScriptTranslator() = default;
    void Read(TStream* stream, bool fullLoad);
    void EnsureFull();
    // Decodes one character of the bytes; *used gets 0 for a lead byte without its trail.
    char16_t DecodeOne(const uint8_t* bytes, int32_t count, int32_t* used);
    char16_t DecodeFaked(uint8_t lead, uint8_t byte);
    int32_t Decode(uint16_t flags, const uint8_t* bytes, int32_t count, char16_t* units,
                   int32_t mostUnits, int32_t* used);
    int32_t EncodeOne(char16_t u, uint8_t* out, int32_t* missing);
    uint16_t CodeOf(char16_t u) const;

    int32_t refCount = 1;
    int16_t resourceId = 0;
    const TUnicodeAliases* aliases = nullptr;
    std::vector<uint8_t> source; // the stream's bytes when there is no resource to read again
    bool full = false;

    TUnicodeTable reverse;
    uint16_t flags = 0;
    uint16_t encoding = 0;
    uint8_t bytesPerCharacter = 1;
    uint16_t replacement = '?';
    uint16_t letterFirst = 0, letterLast = 0;
    uint8_t wordLength = 127;
    std::vector<uint8_t> extra; // kept with the table, not used
    uint16_t singleByte[256] = {};
    std::vector<uint16_t> doubleByte;
    int16_t leadRow[256] = {};
    uint16_t trailIndex[256] = {};
    int32_t leadCount = 0;
    int32_t trailCount = 0;
};
