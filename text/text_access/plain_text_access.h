// XPlainTextAccess: delivers a byte stream in a named encoding as UTF-16 text in composed
// normal form through ISorvexTextAccess, chunk by chunk (each chunk a run), each paragraph ending
// with CR: CR LF, LF, U+2028 and U+2029 become CR. The conversion and normalisation are the Unicode
// service's; text whose every unit is one that composition leaves as it is skips the normaliser.
#pragma once

#include "text/text_access/text_access.h"

#include <cstdint>
#include <vector>

class CStr;
class TStream;

constexpr int32_t kPlainTextChunkUnits = 8192;

// Whether composition leaves the unit as it is wherever it stands: it has no combining class,
// no decomposition that composes to another character, and nothing composes with a character
// before it. True for the characters of the common scripts (a range list); false for the rest
// and for surrogates, whose text goes through the normaliser.
bool StaysComposed(char16_t unit);

class XPlainTextAccess final : public ISorvexTextAccess {
public:
    // Opens the text access over the source (one reference taken) in the named encoding
    // ("UTF-16", "UTF-8", "windows-1252", ...). A missing source or name throws 0x8003B018;
    // without the Unicode service 0x80041018, without its conversion interface the
    // missing-interface error.
    XPlainTextAccess(TStream* source, const CStr* encodingName);

    IVLUnknown* AcquireInterface(const TGUID& iid) override;
    int32_t AddRef() override { return ++refCount; }
    int32_t Release() override;

    // Plain text has no ranges, no runs with styles and no languages; a chunk stands for a
    // run, and its length is what is left from the chunk's start.
    ISorvexTextRangeIterator* AcquireRangeIterator(const TGUID&, const TGUID&) override {
        return nullptr;
    }
    // Whether U+001F is delivered.
    void SetSoftHyphens(bool on) override { keepUnitSeparator = on ? 1 : 0; }
    void Reset() override;
    bool NextRun() override;
    bool RunHasRanges() override { return false; }
    uint16_t SourceEncoding() override;
    int16_t RunLanguage() override { return 0; }
    int32_t RunLength() override { return total - chunkStart; }
    int32_t GetCharacters(char16_t* buffer, int32_t most) override;
    int32_t ProgressUnitsRemaining() override;

    int32_t Total() const { return total; }

private:
    ~XPlainTextAccess();

    int32_t refCount = 1;
    TStream* source = nullptr;     // one reference
    TStream* text = nullptr;       // one reference: UTF-16 units, composed
    uint8_t keepUnitSeparator = 0; // 0: U+001F is not delivered
    std::vector<char16_t> chunk;
    int32_t chunkStart = 0;
    int32_t position = 0;
    int32_t index = 0;
    int32_t total = 0;
};
