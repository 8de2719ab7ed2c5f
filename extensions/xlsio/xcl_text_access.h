// XExcelTextAccess: one rich string of an Excel cell handed to the sheet's text, piece by piece.
// The string's formatting runs cut it into pieces: the first runs up to the first run's start in
// the font of the cell's XF, each later one in its run's font. Each piece is one run of the
// access, with the character style its font makes in the document.
//
// The source is outside data: counts beyond what it holds are cut to it, runs that do not fit
// are dropped (the whole text is then one piece), and no piece reaches past the characters.
#pragma once

#include "text/text_access/text_access.h"

#include <cstdint>
#include <string>
#include <vector>

class CTextStyles;
class CXCLFontServer;

// The longest text a rich string delivers, and the longest of BIFF5.
constexpr int32_t kXclRichTextLimit = 32000;
constexpr int32_t kXclRichTextLimit5 = 255;

class XExcelTextAccess final : public ISorvexTextAccess, public IVLTextAccessStyleInfo {
public:
    // Over a copy of the source, laid out for the BIFF version (0x0500 or 0x0600); `cellFont`
    // is the font of the cell's XF. `fonts` (may be null, which turns the formats off) is
    // referenced while the access lives; without text styles the pieces have no styles.
    XExcelTextAccess(std::vector<uint8_t> source, CTextStyles* styles, CXCLFontServer* fonts,
                     uint16_t cellFont, bool formats, uint16_t version, uint16_t textEncoding);

    IVLUnknown* AcquireInterface(const TGUID& iid) override;
    int32_t AddRef() override { return ++refCount; }
    int32_t Release() override;

    ISorvexTextRangeIterator* AcquireRangeIterator(const TGUID&, const TGUID&) override {
        return nullptr;
    }
    // Whether U+001F (an optional hyphen) is delivered; it is left out by default.
    void SetSoftHyphens(bool on) override { raw = on; }
    void Reset() override;
    bool NextRun() override;
    bool RunHasRanges() override { return false; }
    uint16_t SourceEncoding() override { return 0x8000; }
    int16_t RunLanguage() override { return 0; }
    int32_t RunLength() override { return static_cast<int32_t>(piece.size()); }
    int32_t GetCharacters(char16_t* buffer, int32_t most) override;
    int32_t ProgressUnitsRemaining() override;

    int32_t AcquireCharStyle(CDocument* target) override;
    int32_t AcquireParaStyle(CDocument* target) override;

    // What construction found, for tests.
    int32_t CharacterCount() const { return count; }
    int32_t RunCount() const { return runs; }
    uint16_t PieceFont() const { return pieceFont; }

private:
    ~XExcelTextAccess();
    uint32_t At(size_t offset, int bytes) const;

    std::vector<uint8_t> source;
    CTextStyles* styles = nullptr;
    CXCLFontServer* fonts = nullptr; // referenced
    uint16_t cellFont = 0;
    bool formats = false;
    bool wide = true; // BIFF8
    uint16_t textEncoding = 0;
    bool raw = false;
    int32_t refCount = 1;
    int32_t count = 0;
    int32_t runs = 0;
    size_t runsOffset = 0;
    int32_t pieceIndex = 0;
    int32_t pieceFirst = 0;
    uint16_t pieceFont = 0;
    size_t position = 0;
    std::u16string piece;
};
