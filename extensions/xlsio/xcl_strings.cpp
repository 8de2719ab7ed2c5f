// Strings of the Excel import: the byte-counted texts of cells and names (8-bit text in the
// workbook's code page; in BIFF8 an option byte says whether the characters are 16-bit and
// whether formatting runs and extension data follow) and the shared-string table of BIFF8, which
// the SST record and the CONTINUE records after it fill. A string may be split between records;
// each continued piece starts with its own option byte, so the width may change in mid-string.
#include "extensions/xlsio/xcl_translator.h"

#include "core/kernel/exception.h"
#include "core/kernel/stream.h"
#include "core/strings/str.h"

#include <algorithm>
#include <string>

namespace {

constexpr uint16_t kRecordContinue = 0x003C;
// The option byte of a BIFF8 string.
constexpr uint8_t kStringWideCharacters = 0x01;
constexpr uint8_t kStringHasExtension = 0x04;
constexpr uint8_t kStringHasRuns = 0x08;
// The SST record's head: total and unique string counts.
constexpr size_t kSSTHead = 8;
constexpr size_t kRunBytes = 4;

void LineFeedsToReturns(std::u16string* text) {
    std::replace(text->begin(), text->end(), u'\n', u'\r');
}

// Reads through a record and the CONTINUE records after it, one piece at a time: nothing is read
// across the end of a piece except by moving on to the next one.
class TPieceReader {
public:
    explicit TPieceReader(const std::vector<TBIFFRecord>& records) : pieces(records) {}
    size_t Left() const { return piece < pieces.size() ? pieces[piece].body.size() - at : 0; }
    bool Next() {
        if (piece < pieces.size()) ++piece;
        at = 0;
        return piece < pieces.size();
    }
    // Callers check Left() first.
    uint8_t U8() { return Body()[at++]; }
    uint16_t U16() {
        const uint16_t v = static_cast<uint16_t>(Body()[at] | (Body()[at + 1] << 8));
        at += 2;
        return v;
    }
    uint32_t U32() {
        const uint32_t low = U16();
        return low | (static_cast<uint32_t>(U16()) << 16);
    }
    void Skip(size_t n) { at += n; }

private:
    const uint8_t* Body() const { return pieces[piece].body.data(); }
    const std::vector<TBIFFRecord>& pieces;
    size_t piece = 0;
    size_t at = 0;
};

// Appends up to `wanted` characters of the piece (16-bit, or bytes widened with a zero high
// byte); a 16-bit piece with an odd byte left leaves that byte.
void ReadStringChars(TPieceReader& in, size_t wanted, bool wide, std::u16string* text) {
    const size_t count = std::min(wanted, wide ? in.Left() / 2 : in.Left());
    for (size_t i = 0; i < count; ++i)
        text->push_back(static_cast<char16_t>(wide ? in.U16() : in.U8()));
}

// Reads one shared string whose character count was read; false when the records ended inside
// it (what was read of its characters is kept, without runs).
bool ReadSSTString(TPieceReader& in, uint16_t count, CXCLTranslator::TSharedString* entry) {
    if (in.Left() < 1) return false;
    uint8_t options = in.U8();
    uint16_t runs = 0;
    uint32_t extension = 0;
    if (options & kStringHasRuns) {
        if (in.Left() < 2) return false;
        runs = in.U16();
    }
    if (options & kStringHasExtension) {
        if (in.Left() < 4) return false;
        extension = in.U32();
    }
    ReadStringChars(in, count, options & kStringWideCharacters, &entry->text);
    while (entry->text.size() < count) {
        if (!in.Next() || in.Left() < 1) return false;
        options = in.U8();
        ReadStringChars(in, count - entry->text.size(), options & kStringWideCharacters,
                        &entry->text);
    }
    LineFeedsToReturns(&entry->text);
    // Runs that continue in the next record have no option byte before them.
    for (uint16_t r = 0; r < runs; ++r) {
        if (in.Left() < kRunBytes && (!in.Next() || in.Left() < kRunBytes)) {
            entry->runs.clear();
            return false;
        }
        const uint16_t first = in.U16();
        entry->runs.push_back({first, in.U16()});
    }
    while (extension > 0) {
        const size_t n = std::min<size_t>(extension, in.Left());
        in.Skip(n);
        extension -= static_cast<uint32_t>(n);
        if (extension > 0 && !in.Next()) {
            entry->runs.clear();
            return false;
        }
    }
    return true;
}

} // namespace

CStr* CXCLTranslator::ReadBIFFString(TBIFFReader& in, int32_t length) {
    if (length < 0) ThrowError(kStatusXclUnreadable);
    if (version >= kBIFF8) {
        const uint8_t options = in.U8();
        // The runs and extension data after the characters are the caller's to pass over.
        if (options & kStringHasRuns) in.U16();
        if (options & kStringHasExtension) in.U32();
        const bool wide = options & kStringWideCharacters;
        if (static_cast<size_t>(length) * (wide ? 2 : 1) > in.Left())
            ThrowError(kStatusXclUnreadable);
        std::u16string text;
        text.reserve(static_cast<size_t>(length));
        for (int32_t i = 0; i < length; ++i)
            text.push_back(static_cast<char16_t>(wide ? in.U16() : in.U8()));
        LineFeedsToReturns(&text);
        return new CStr(text.c_str());
    }
    if (static_cast<size_t>(length) > in.Left()) ThrowError(kStatusXclUnreadable);
    const uint8_t* bytes = in.Here();
    in.Skip(static_cast<size_t>(length));
    return CStr::Create(bytes, length, static_cast<int16_t>(textEncoding));
}

int32_t CXCLTranslator::ReadSST(const TBIFFRecord& record) {
    std::vector<TBIFFRecord> pieces{record};
    int32_t next = record.position + 4 + static_cast<int32_t>(record.body.size());
    TBIFFRecord piece;
    while (ReadRecordAt(next, &piece) && piece.id == kRecordContinue) {
        next += 4 + static_cast<int32_t>(piece.body.size());
        pieces.push_back(std::move(piece));
    }
    if (record.body.size() <= kSSTHead) return next;
    TPieceReader in(pieces);
    in.U32();
    const uint32_t unique = in.U32();
    // Every string takes at least its count and option byte from the records, so the walk ends
    // with them whatever the count says.
    for (uint32_t i = 0; i < unique; ++i) {
        if (in.Left() == 0 && !in.Next()) break;
        if (in.Left() < 2) break;
        const uint16_t count = in.U16();
        TSharedString entry;
        const bool whole = ReadSSTString(in, count, &entry);
        if (!whole) LineFeedsToReturns(&entry.text);
        sharedStrings.push_back(std::move(entry));
        if (!whole) break;
    }
    return next;
}

const CXCLTranslator::TSharedString* CXCLTranslator::SharedString(uint32_t index) const {
    return index < sharedStrings.size() ? &sharedStrings[index] : nullptr;
}
