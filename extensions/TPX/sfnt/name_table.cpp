/*
 * Picks one record of the 'name' table for a name ID and turns its bytes into a Unicode string.
 * Both lookups walk the records in table order, decode each into a TRecord with an encoding and a
 * score, skip those that do not qualify, and hand the winner to Take. The records point into the
 * table's bytes, so the reference taken in the constructor must last as long as the object.
 */
#include "extensions/TPX/sfnt/name_table.h"

#include "core/kernel/script_services.h"
#include "core/strings/str.h"
#include "extensions/TPX/sfnt/sfnt_bytes.h"
#include "text/encodings/script_manager.h"

#include <cstdio>
#include <vector>

namespace TPX {

using namespace Sfnt;

namespace {

constexpr uint32_t kTagName = TableTag("name");
constexpr uint32_t kNameHeaderSize = 6;
constexpr uint16_t kPlatformMacintosh = 1;
constexpr uint16_t kPlatformMicrosoft = 3;
constexpr uint16_t kPlatformUnicode = 0;
constexpr uint16_t kMarkMask = 0xA000;
constexpr uint16_t kGermanMac = 2;
constexpr uint16_t kGermanWindows = 0x0407;
constexpr int32_t kScoreTakenAtOnce = 4;

// Leaves out the PostScript delimiters ( ) < > [ ] { } / and %, the backslash, and everything
// above 127.
bool IsPostScriptNameChar(char16_t c) {
    return (c >= 33 && c <= 36) || c == 38 || c == 39 || (c >= 42 && c <= 46) ||
           (c >= 48 && c <= 59) || c == 61 || (c >= 63 && c <= 90) || (c >= 94 && c <= 122) ||
           c == 124 || c == 126 || c == 127;
}

} // namespace

struct XTTNameTable::TRecord {
    uint16_t platformID = 0;
    uint16_t encodingID = 0;
    uint16_t languageID = 0;
    uint16_t nameID = 0;
    uint16_t length = 0;
    const uint8_t* text = nullptr; // null when the string runs past the table
    uint16_t encoding = 0;
    int32_t score = 0;

    // Empty strings, strings outside the table and encoding 0 are refused here, so such a record
    // cannot hide a usable one later in the table.
    bool Qualifies(uint16_t id) const {
        return nameID == id && length > 0 && text && encoding != 0;
    }
};

std::u16string MakePostScriptName(const std::u16string& text) {
    std::u16string out;
    for (char16_t c : text) {
        // "My Font" becomes "My-Font", and "A(B" becomes "A28B". The hexadecimal code is not
        // padded, and a 16-bit unit needs at most four digits, so the buffer is large enough.
        if (c <= 32) {
            out += u'-';
        } else if (IsPostScriptNameChar(c)) {
            out += c;
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "%x", unsigned(c));
            for (const char* h = hex; *h; ++h)
                out += char16_t(*h);
        }
    }
    return out;
}

XTTNameTable::XTTNameTable(ITTTableDataAccess* source) {
    table = RequireTable(source, kTagName, kStatusMissingObject);
    const TTableBytes bytes = BytesOf(table);
    // The table must be longer than its header and records: with 2 records, 6 + 24 = 30 bytes are
    // refused and 31 pass. This lets RecordAt read any index below the count unchecked.
    if (bytes.length < kNameHeaderSize ||
        kNameHeaderSize + uint64_t(kNameRecordSize) * bytes.U16At(2) >= bytes.length) {
        // The destructor does not run when a constructor throws, so the reference is given back
        // here.
        table->Release();
        table = nullptr;
        ThrowError(kStatusFontTableMalformed);
    }
    data = bytes.data;
    length = bytes.length;
    count = bytes.U16At(2);
    stringOffset = bytes.U16At(4);
}

XTTNameTable::~XTTNameTable() {
    if (table) table->Release();
}

XTTNameTable::TRecord XTTNameTable::RecordAt(uint16_t i) const {
    const uint8_t* at = data + kNameHeaderSize + kNameRecordSize * uint32_t(i);
    TRecord r;
    r.platformID = U16(at);
    r.encodingID = U16(at + 2);
    r.languageID = U16(at + 4);
    r.nameID = U16(at + 6);
    r.length = U16(at + 8);
    const uint64_t start = uint64_t(stringOffset) + U16(at + 10);
    // A string that runs past the table does not qualify.
    if (start + r.length <= length) r.text = data + start;
    // Microsoft encodings 0 and 1 are 16-bit text, others are taken as 8-bit. A Unicode-platform
    // string of odd length cannot be whole 16-bit units, so it is taken as 8-bit too.
    switch (r.platformID) {
    case kPlatformMacintosh:
        r.encoding = CScriptManager::MacScript2Encoding(static_cast<int16_t>(r.encodingID));
        break;
    case kPlatformMicrosoft:
        r.encoding = r.encodingID <= 1 ? kEncodingUnicode : kEncodingUnknown8Bit;
        break;
    case kPlatformUnicode:
        r.encoding = (r.length % 2 == 0) ? kEncodingUnicode : kEncodingUnknown8Bit;
        break;
    default:
        r.encoding = kEncodingUnknown8Bit;
        break;
    }
    // Every record scores at least 1, so the first qualifying one always beats the starting best
    // of 0. Microsoft Unicode text scores highest, and platforms other than Microsoft lowest.
    if (r.platformID != kPlatformMicrosoft)
        r.score = 1;
    else if (r.encoding == kEncodingUnicode)
        r.score = 4;
    else if (r.encoding == gSystemEncoding || r.encoding == gDefaultEncoding)
        r.score = 3;
    else
        r.score = 2;
    return r;
}

CStr* XTTNameTable::Take(const TRecord& record, CStr* out) const {
    // The string is the caller's own when given; otherwise the new one passes to the caller.
    CStr* result = out ? out : new CStr;
    if ((record.encoding & kMarkMask) == kEncodingUnicode) {
        // The table's 16-bit units are read one by one into native byte order. An odd last byte is
        // dropped: a length of 5 gives 2 units.
        std::vector<char16_t> units(record.length / 2);
        for (size_t i = 0; i < units.size(); ++i)
            units[i] = static_cast<char16_t>(U16(record.text + 2 * i));
        result->Set(units.data(), static_cast<int32_t>(units.size() * 2),
                    static_cast<int16_t>(record.encoding));
    } else {
        result->Set(record.text, record.length, static_cast<int16_t>(record.encoding));
    }
    result->ConvertToUnicode();
    // The name rule works on UTF-16 units, so it has to follow the conversion to Unicode.
    if (record.nameID == kNameIDPostScript) {
        const std::u16string safe = MakePostScriptName(result->ToUTF16());
        result->Set(safe.data(), static_cast<int32_t>(safe.size() * 2),
                    static_cast<int16_t>(kEncodingUnicode));
    }
    return result;
}

CStr* XTTNameTable::GetName(uint16_t nameID, CStr* out) {
    bool found = false;
    TRecord candidate;
    int32_t best = 0;
    uint16_t lastLanguage = 0;
    bool considered = false;
    for (uint16_t i = 0; i < count; ++i) {
        const TRecord r = RecordAt(i);
        if (!r.Qualifies(nameID)) continue;
        const bool otherLanguage = considered && r.languageID != lastLanguage;
        // The last language is not updated for skipped records, so it stays the candidate's. After
        // a Macintosh record of language 0, a Microsoft record of language 0x0409 is skipped
        // despite its higher score. In the reverse order, the language 0 record replaces the other
        // one, even with score 1 against 4.
        if (found && otherLanguage) {
            // Records of another language than the candidate's are passed over, except that
            // language 0 starts the choice anew.
            if (r.languageID != 0) continue;
            best = 0;
        }
        if (!found && otherLanguage) best = 0;
        lastLanguage = r.languageID;
        considered = true;
        // On equal scores the earlier record stays.
        if (r.score > best) {
            candidate = r;
            best = r.score;
            found = true;
            // No later record can replace this one: the score is the highest, and language 0 is
            // what would restart the choice.
            if (r.score == kScoreTakenAtOnce && r.languageID == 0) break;
        }
    }
    if (!found) {
        // The result is null even when a string was passed in, so callers must test the result and
        // not their own pointer.
        if (out) out->Set(nullptr, 0, static_cast<int16_t>(kEncodingUnicode));
        return nullptr;
    }
    return Take(candidate, out);
}

CStr* XTTNameTable::GetNameForLanguage(uint16_t nameID, uint16_t language, CStr* out) {
    bool found = false;
    TRecord candidate;
    for (uint16_t i = 0; i < count; ++i) {
        const TRecord r = RecordAt(i);
        if (!r.Qualifies(nameID)) continue;
        // Microsoft records use other language codes than Macintosh ones. Only German is
        // translated, 2 to 0x0407; any other code is compared as given.
        const uint16_t wanted = r.platformID == kPlatformMicrosoft && language == kGermanMac
                                    ? kGermanWindows
                                    : language;
        if (r.languageID != wanted) continue;
        if (!found || r.score > candidate.score) {
            candidate = r;
            found = true;
            // The language already matches here, so the highest score alone ends the search.
            if (r.score == kScoreTakenAtOnce) break;
        }
    }
    if (!found) {
        if (out) out->Set(nullptr, 0, static_cast<int16_t>(kEncodingUnicode));
        return nullptr;
    }
    return Take(candidate, out);
}

} // namespace TPX
