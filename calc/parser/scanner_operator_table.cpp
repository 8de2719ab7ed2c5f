/*
 * Matches operator spellings from a resource against input and turns operator ids back into text.
 * Build checks the resource, copies its characters into one array that the entries point into, and
 * ends with BuildIndex, which groups entries by first character. The stream and string lookups
 * just gather characters for the array version of LookupOperator, which finds the longest match
 * and notes in the variant where alternate characters were used. TranslateBackAppend reads those
 * notes to restore the spelling.
 */
#include "calc/parser/scanner_operator_table.h"

#include "core/kernel/exception.h"
#include "core/kernel/script_services.h"
#include "core/kernel/storage_item.h"
#include "core/kernel/stream.h"
#include "core/kernel/temp_ref.h"
#include "core/number_text/arithmetic.h"
#include "core/number_text/scan_value_info.h"
#include "core/strings/str.h"
#include "core/strings/unicode_conversion.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

constexpr uint16_t kDefault8BitEncoding = 256;
// The first byte is the number of entries; the second is not read.
constexpr int32_t kEntriesAt = 2;
// Entry kinds of the resource.
constexpr uint8_t kKindPlain8 = 0;
constexpr uint8_t kKindCase8 = 1;
constexpr uint8_t kKindPlain16 = 2;
constexpr uint8_t kKindAlternates16 = 3;
// From this kind on, an entry has no length byte and no characters of its own; its single
// character comes from the number settings.
constexpr uint8_t kKindFirstSetting = 4;
constexpr uint8_t kKindListSeparator = 5;
constexpr uint8_t kKindThousandsSeparator = 6;
constexpr uint8_t kKindDateSeparator = 7;
constexpr uint8_t kKindTimeSeparator = 8;
// Alternate positions that the variant can mark (bits 8 to 31).
constexpr int kMarkedPositions = 24;

[[noreturn]] void BadResource() {
    ThrowError(kStatusBadParameter);
}

char16_t LoadTable16(const uint8_t* p) {
    char16_t c;
    std::memcpy(&c, p, 2); // resources hold 16-bit numbers in the machine's byte order
    return c;
}

// The bytes of an entry's characters in the resource.
int32_t CharacterBytes(uint8_t kind, int32_t n) {
    switch (kind) {
    case kKindPlain8:
    case kKindCase8:
        return n;
    case kKindPlain16:
        return 2 * n;
    default:
        return 4 * n;
    }
}

char16_t SettingCharacter(uint8_t kind) {
    const TScanValueInfo* s = TArithmetic::ApplScanInfo();
    switch (kind) {
    case kKindListSeparator:
        return s->listSeparator;
    case kKindThousandsSeparator:
        return s->thousandsSeparator;
    case kKindDateSeparator:
        return s->dateSeparator;
    case kKindTimeSeparator:
        return s->timeSeparator;
    // Kind 4 lands here, and so does a kind above 8.
    default:
        return s->decimalSeparator;
    }
}

} // namespace

TScannerOperatorTable::TScannerOperatorTable(int16_t resourceId) {
    RItem item(kOperatorTableType, resourceId, static_cast<CDomain*>(nullptr));
    if (item.IsEmpty()) Sorvex::IHThrowNIL();
    Sorvex::IItemRecord* record = item.Record();
    const auto* data = static_cast<const uint8_t*>(record->LockPtr(false));
    if (!data) Sorvex::IHThrowNIL();
    // The characters are copied while the record is locked, so no entry points into it after the
    // unlock.
    try {
        Build(data, record->Size());
    } catch (...) {
        record->UnlockPtr(false);
        throw;
    }
    record->UnlockPtr(false);
}

TScannerOperatorTable::TScannerOperatorTable(const uint8_t* resource, int32_t size) {
    Build(resource, size);
}

TScannerOperatorTable::~TScannerOperatorTable() = default;

// Works in two passes: the first checks and counts, so that the second can read without checks and
// the character array gets its full size at once. Entries hold pointers into that array, which
// therefore must not be reallocated.
void TScannerOperatorTable::Build(const uint8_t* resource, int32_t size) {
    if (!resource || size < kEntriesAt) BadResource();
    const int32_t count = resource[0];
    // First pass: check every entry against the bytes there are and count the characters.
    int32_t characterCount = 0;
    bool needsCaseService = false;
    int32_t at = kEntriesAt;
    for (int32_t e = 0; e < count; ++e) {
        // An entry begins with three bytes: id, variant and kind.
        if (size - at < 3) BadResource();
        const uint8_t kind = resource[at + 2];
        at += 3;
        if (kind >= kKindFirstSetting) {
            characterCount += 1;
            continue;
        }
        if (size - at < 1) BadResource();
        const int32_t n = resource[at++];
        // The length limit also protects the fixed arrays that the stream and string lookups fill.
        if (n > kMaxOperatorLength || size - at < CharacterBytes(kind, n)) BadResource();
        at += CharacterBytes(kind, n);
        // Case and alternate entries store a second character for every position, so they count
        // double.
        characterCount += (kind == kKindCase8 || kind == kKindAlternates16) ? 2 * n : n;
        needsCaseService |= kind == kKindCase8 && n > 0;
    }
    TempRef<Sorvex::IUnicodeCompatibilityCaseMapping> cases;
    if (needsCaseService) {
        cases.Attach(AcquireUnicodeInterface<Sorvex::IUnicodeCompatibilityCaseMapping>());
        if (!cases) Sorvex::IHThrowNIL();
    }

    characters = std::make_unique<char16_t[]>(static_cast<size_t>(characterCount) + 1);
    char16_t* out = characters.get();
    entries.reserve(static_cast<size_t>(count));
    at = kEntriesAt;
    for (int32_t e = 0; e < count; ++e) {
        // Starts out as a one-character entry whose alternates are its own text. That suits the
        // settings kinds as it stands, and lets MatchesOperator compare alternates without asking
        // whether there are any.
        TEntry entry{resource[at], resource[at + 1], 0, 1, out, out};
        const uint8_t kind = resource[at + 2];
        at += 3;
        if (kind >= kKindFirstSetting) {
            *out++ = SettingCharacter(kind);
        } else {
            const int32_t n = resource[at++];
            entry.length = static_cast<uint8_t>(n);
            if (kind == kKindPlain8 || kind == kKindCase8) {
                // Without script services the bytes are widened unchanged. The advance by n below
                // relies on one 16-bit unit per byte.
                if (n > 0 && gScriptMngr)
                    gScriptMngr->TranslateToUnicode(kDefault8BitEncoding, resource + at, out, n);
                else
                    for (int32_t i = 0; i < n; ++i)
                        out[i] = resource[at + i];
            } else {
                for (int32_t i = 0; i < n; ++i)
                    out[i] = LoadTable16(resource + at + 2 * i);
            }
            out += n;
            if (kind == kKindCase8) {
                // Each position also accepts the character's other case.
                entry.hasAlternates = 1;
                entry.alternates = out;
                for (int32_t i = 0; i < n; ++i) {
                    char16_t c = entry.text[i];
                    cases->UpperInPlace(&c, 1);
                    // If upper case changes nothing, lower case is tried: 'a' gets 'A', 'A' gets
                    // 'a', and '+' keeps '+' as its alternate.
                    if (c == entry.text[i]) cases->LowerInPlace(&c, 1);
                    *out++ = c;
                }
            } else if (kind == kKindAlternates16) {
                entry.hasAlternates = 1;
                entry.alternates = out;
                // The alternates follow the n text characters, so the first of them is at index n.
                for (int32_t i = 0; i < n; ++i)
                    *out++ = LoadTable16(resource + at + 2 * (n + i));
            }
            at += CharacterBytes(kind, n);
        }
        longest = std::max(longest, static_cast<int>(entry.length));
        entries.push_back(entry);
    }
    BuildIndex();
}

void TScannerOperatorTable::BuildIndex() {
    // (first unit, entry) pairs; an empty entry matches nothing.
    std::vector<std::pair<char16_t, uint16_t>> pairs;
    // An entry can be listed under two first characters, its own and its alternate: "or" with case
    // alternates is found under both 'o' and 'O'.
    pairs.reserve(2 * entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        const TEntry& e = entries[i];
        if (e.length == 0) continue;
        pairs.emplace_back(e.text[0], static_cast<uint16_t>(i));
        if (e.hasAlternates && e.alternates[0] != e.text[0])
            pairs.emplace_back(e.alternates[0], static_cast<uint16_t>(i));
    }
    // Table order inside each unit keeps the first of equal matches the one that wins.
    std::sort(pairs.begin(), pairs.end());
    byFirstUnit.clear();
    firstUnits.clear();
    byFirstUnit.reserve(pairs.size());
    for (const auto& [unit, index] : pairs) {
        // The pairs are sorted, so entries with the same first character are neighbours and one
        // range from begin to end covers them.
        if (firstUnits.empty() || firstUnits.back().unit != unit)
            firstUnits.push_back({unit, static_cast<uint32_t>(byFirstUnit.size()), 0, 0});
        byFirstUnit.push_back(index);
        firstUnits.back().end = static_cast<uint32_t>(byFirstUnit.size());
        firstUnits.back().longest = std::max(firstUnits.back().longest, int{entries[index].length});
    }
}

const TScannerOperatorTable::TFirstUnit* TScannerOperatorTable::FindFirstUnit(char16_t c) const {
    const auto unit = std::lower_bound(firstUnits.begin(), firstUnits.end(), c,
                                       [](const TFirstUnit& f, char16_t u) { return f.unit < u; });
    return unit == firstUnits.end() || unit->unit != c ? nullptr : &*unit;
}

// Returns the length of the longest match, or 0 with opId and variant untouched. Both pointers may
// be null.
int TScannerOperatorTable::LookupOperator(const char16_t* chars, int count, int* opId,
                                          int* variant) const {
    if (count <= 0) return 0;
    const TFirstUnit* unit = FindFirstUnit(chars[0]);
    if (!unit) return 0;
    int exact = 0, any = 0;
    for (uint32_t k = unit->begin; k < unit->end; ++k) {
        const TEntry& e = entries[byFirstUnit[k]];
        const int length = e.length;
        // Skips entries that need more characters than there are or that cannot beat the match so
        // far.
        if (length > count || length <= exact) continue;
        if (std::memcmp(chars, e.text, static_cast<size_t>(length) * sizeof(char16_t)) == 0) {
            if (opId) *opId = e.opId;
            if (variant) *variant = e.variant;
            any = exact = length;
        } else if (e.hasAlternates && length > any) {
            uint32_t marks = 0;
            bool matches = true;
            for (int i = 0; i < length && matches; ++i) {
                if (chars[i] == e.text[i]) continue;
                if (chars[i] != e.alternates[i])
                    matches = false;
                else if (i < kMarkedPositions)
                    marks |= 1u << i;
            }
            if (!matches) continue;
            if (opId) *opId = e.opId;
            if (variant) *variant = static_cast<int>(e.variant | (marks << 8));
            any = length;
            // One less than the length, so a later exact match of the same length can still
            // replace this one. Another match through alternates cannot, because its length has to
            // exceed any.
            exact = length - 1;
        }
    }
    return any;
}

// Leaves the stream right behind the operator, or where it was when nothing matches.
int TScannerOperatorTable::LookupOperator(TStream* stream, int* opId, int* variant) const {
    char16_t chars[kMaxOperatorLength];
    int32_t positions[kMaxOperatorLength + 1];
    positions[0] = stream->GetPos();
    int count = 0;
    // Only as many characters as the operators of the first one can take.
    int most = 1;
    while (count < most) {
        const char16_t c = stream->ReadUnicode();
        if (c == kStreamEndCharacter) break;
        if (count == 0) {
            const TFirstUnit* unit = FindFirstUnit(c);
            if (!unit) break;
            // Starting from 1 lets the first character be read; its group then says how many are
            // worth reading.
            most = unit->longest;
        }
        chars[count++] = c;
        positions[count] = stream->GetPos();
    }
    const int length = LookupOperator(chars, count, opId, variant);
    // positions[i] is the stream position after i characters, so this gives back what was read
    // beyond the match.
    stream->SetPos(positions[length]);
    return length;
}

// Both bounds count from 1 and are included. With first 3, last 10 and a text of 5 characters,
// characters 3 to 5 are looked at, fewer if no operator is that long.
int TScannerOperatorTable::LookupOperator(const CStr* text, uint32_t first, uint32_t last,
                                          int* opId, int* variant) const {
    if (first < 1 || last < first) return 0;
    char16_t chars[kMaxOperatorLength];
    const uint32_t available = std::min<uint32_t>(last - first + 1, static_cast<uint32_t>(longest));
    int count = 0;
    for (uint32_t i = 0; i < available && first - 1 + i < static_cast<uint32_t>(text->Len()); ++i)
        chars[count++] = (*text)[static_cast<int32_t>(first + i)];
    return LookupOperator(chars, count, opId, variant);
}

// Tries the spellings of one id in table order and accepts the first that fits, not the longest.
// On success the stream stays behind it; otherwise it returns to the start.
bool TScannerOperatorTable::MatchesOperator(TStream* stream, int opId) const {
    const int32_t start = stream->GetPos();
    for (const TEntry& e : entries) {
        if (e.opId != opId) continue;
        bool matches = true;
        for (int i = 0; i < e.length && matches; ++i) {
            const char16_t c = stream->ReadUnicode();
            matches = c != kStreamEndCharacter && (c == e.text[i] || c == e.alternates[i]);
        }
        if (matches) return true;
        stream->SetPos(start);
    }
    return false;
}

void TScannerOperatorTable::TranslateBackAppend(int opId, int variant, CStr* text) const {
    const TEntry* chosen = nullptr;
    for (const TEntry& e : entries) {
        if (e.opId != opId) continue;
        // The first entry of the id serves when no entry has the given variant.
        if (!chosen || e.variant == variant) chosen = &e;
    }
    if (!chosen) return;
    // Undoes the marking in LookupOperator: 257 >> 8 is 1, so position 0 takes its alternate and
    // "or" comes back as "Or".
    const uint32_t marks = static_cast<uint32_t>(variant) >> 8;
    for (int i = 0; i < chosen->length; ++i) {
        const bool alternate = chosen->hasAlternates && i < kMarkedPositions && (marks & (1u << i));
        text->Concat(alternate ? chosen->alternates[i] : chosen->text[i]);
    }
}

void TScannerOperatorTable::TranslateBack(int opId, int variant, CStr* text) const {
    *text = u"";
    TranslateBackAppend(opId, variant, text);
}
