// The number and date formats of a version-3 document: their records translated into format
// pictures, and the value formats the managers make of them for the cells and fields that name
// them.
#include "extensions/legacyio/vl3_value_formats.h"

#include "calc/format/format_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "extensions/legacyio/module_entry.h"
#include "extensions/legacyio/vl3_list_item_handler.h"
#include "extensions/legacyio/vl3_managers.h"
#include "storage/documents/mivo_document.h"

namespace {

// Codes of format records: the end of a section's codes, a literal character behind it, and the
// codes the number sections treat apart (digits, the decimal point, the thousands separator).
constexpr uint8_t kCodeEnd = 1;
constexpr uint8_t kCodeLiteral = 2;
constexpr uint8_t kCodeDigit = 6;
constexpr uint8_t kCodeOptionalDigit = 7;
constexpr uint8_t kCodeDecimal = 9;
constexpr uint8_t kCodeThousands = 10;
constexpr uint8_t kCodeFirstTranslated = 6;
constexpr uint8_t kCodeLastTranslated = 31;
constexpr uint8_t kFirstLiteralByte = 32;
// Date codes with a literal of their own: five and three bytes behind the code.
constexpr uint8_t kCodeFiveLiteral = 22;
constexpr uint8_t kCodeThreeLiteral = 23;
// Characters of the code string: the section separator and the escape.
constexpr int kCharSection = 8;
constexpr int kCharEscape = 21;
// Characters of the code string around a section's colour: the bracket and the closing bracket.
constexpr int kCharColourOpen = 23;
constexpr int kCharColourClose = 25;
// The section descriptors of a number record: 12 bytes each from byte 24, the first int16 the
// tint number of the section's colour.
constexpr int32_t kSectionDescriptorsAt = 24;
constexpr int32_t kSectionDescriptorBytes = 12;
// The number record: three section starts and the end of the third, then 12-byte section
// descriptors from 24; the date record's codes start at 8.
constexpr int32_t kNumberHeaderBytes = 4;
constexpr int32_t kDateCodesAt = 8;
constexpr int kNumberSections = 3;
// Which module string serves entries 2 ... 22 of the code list (0: an empty entry).
constexpr int kEntryStrings[] = {2, 0, 0, 3,  4,  0,  5,  0,  6,  0, 7,
                                 8, 9, 0, 10, 11, 12, 13, 14, 15, 16};

// The code as pieces of a picture.
void TranslateCode(uint8_t code, bool dateMode, const TVL3FormatCodes& codes, std::u16string* out) {
    if (code == kCodeLiteral) {
        codes.AppendCharacter(kCharEscape, out);
        return;
    }
    if (code < kCodeFirstTranslated || code > kCodeLastTranslated) return;
    if (!dateMode) {
        if (code == 12)
            codes.AppendEntry(2, out);
        else if (code == 15)
            codes.AppendEntry(5, out);
        else
            codes.AppendCharacter(code - 5, out);
        return;
    }
    if (code == 6 || code == 8 || code == 10 || code == 12 || code == 16)
        codes.AppendCharacter(code + 4, out);
    else
        codes.AppendEntry(code - 1, out);
}

// True when a colour name from the file reads back as the name between the brackets: none of
// the brackets, the section separator, quotes or escapes in it, and no leading condition sign.
bool SafeColourName(const std::u16string& name, const TVL3FormatCodes& codes) {
    if (name.empty() || name[0] == u'<' || name[0] == u'>' || name[0] == u'=') return false;
    std::u16string awkward = u"[];\"\\";
    for (const int k : {kCharColourOpen, kCharColourClose, kCharSection, kCharEscape})
        codes.AppendCharacter(k, &awkward);
    return name.find_first_of(awkward) == std::u16string::npos;
}

// The run of literal bytes from `*at` (up to `end`), moved behind: one character escaped, a
// longer run (or a lone section separator) in quotes. A quote inside a run is escaped between
// two quoted parts, so that the picture reads the run back as it stands.
void TranslateLiteral(const uint8_t* record, int32_t end, int32_t* at, std::u16string* out) {
    const int32_t from = *at;
    int32_t to = from;
    while (to < end && record[to] >= kFirstLiteralByte)
        ++to;
    *at = to;
    const std::u16string run = MacRomanString(record + from, to - from);
    if (run.size() == 1 && run[0] != u';' && run[0] != u'"') {
        out->push_back(u'\\');
        out->push_back(run[0]);
        return;
    }
    out->push_back(u'"');
    for (char16_t c : run) {
        if (c == u'"')
            out->append(u"\"\\\"\"");
        else
            out->push_back(c);
    }
    out->push_back(u'"');
}

// Whether a digit code follows before the section's end.
bool DigitFollows(const uint8_t* record, int32_t from, int32_t end) {
    for (int32_t k = from; k < end && record[k] != kCodeEnd; ++k)
        if (record[k] == kCodeDigit || record[k] == kCodeOptionalDigit) return true;
    return false;
}

} // namespace

TVL3FormatCodes TVL3FormatCodes::FromStrings(const std::vector<std::u16string>& strings) {
    TVL3FormatCodes codes;
    const auto string = [&](int n) {
        return n >= 1 && size_t(n) <= strings.size() ? strings[size_t(n) - 1] : std::u16string();
    };
    codes.characters = string(1);
    codes.entries.push_back(codes.characters);
    for (int n : kEntryStrings)
        codes.entries.push_back(n ? string(n) : std::u16string());
    return codes;
}

void TVL3FormatCodes::AppendCharacter(int k, std::u16string* out) const {
    if (k >= 1 && size_t(k) <= characters.size()) out->push_back(characters[size_t(k) - 1]);
}

void TVL3FormatCodes::AppendEntry(int n, std::u16string* out) const {
    if (n >= 1 && size_t(n) <= entries.size()) out->append(entries[size_t(n) - 1]);
}

std::u16string TranslateVL3NumberFormat(const uint8_t* record, int32_t length,
                                        const TVL3FormatCodes& codes,
                                        const TVL3SectionColour& colour) {
    std::u16string out;
    length = std::min(length, kVL3MostFormatBytes);
    if (!record || length < kNumberHeaderBytes) return out;
    for (int i = 0; i < kNumberSections; ++i) {
        const int32_t start = record[i];
        const int32_t next = record[i + 1]; // the third's end is byte 3
        if (start >= next || start >= length) continue;
        // A picture separates its sections once: a doubled separator would be an empty section.
        if (i > 0) codes.AppendCharacter(kCharSection, &out);
        bool decimalSeen = false;
        int32_t at = start;
        while (at < length && record[at] != kCodeEnd) {
            const uint8_t code = record[at];
            if (code >= kFirstLiteralByte) {
                TranslateLiteral(record, length, &at, &out);
            } else if (code == kCodeThousands && decimalSeen) {
                ++at; // no grouping behind the decimal point
            } else if (code == kCodeThousands) {
                // Its second byte is the file's own; it groups only digits that follow.
                if (DigitFollows(record, at + 2, length)) TranslateCode(code, false, codes, &out);
                at += 2;
            } else if (code == kCodeLiteral) {
                TranslateCode(code, false, codes, &out);
                if (at + 1 < length) out.append(MacRomanString(record + at + 1, 1));
                at += 2;
            } else {
                if (code == kCodeDecimal) decimalSeen = true;
                TranslateCode(code, false, codes, &out);
                ++at;
            }
        }
        // The section's colour, named by its descriptor's tint number.
        const int32_t descriptor = kSectionDescriptorsAt + kSectionDescriptorBytes * i;
        if (!colour || descriptor + 2 > length) continue;
        const auto tint = static_cast<int16_t>((record[descriptor] << 8) | record[descriptor + 1]);
        std::u16string name;
        if (tint <= 0 || !colour(tint, &name) || !SafeColourName(name, codes)) continue;
        // A tint keeps its full colour: the picture names styles, and the tint has none.
        codes.AppendCharacter(kCharColourOpen, &out);
        out += name;
        codes.AppendCharacter(kCharColourClose, &out);
    }
    return out;
}

std::u16string TranslateVL3DateFormat(const uint8_t* record, int32_t length,
                                      const TVL3FormatCodes& codes) {
    std::u16string out;
    length = std::min(length, kVL3MostFormatBytes);
    if (!record) return out;
    int32_t at = kDateCodesAt;
    while (at < length && record[at] != kCodeEnd) {
        const uint8_t code = record[at];
        if (code == kCodeFiveLiteral || code == kCodeThreeLiteral) {
            const int32_t n = code == kCodeFiveLiteral ? 5 : 3;
            const int32_t count = std::min(n, length - at - 1);
            out.append(MacRomanString(record + at + 1, count));
            at += 1 + n;
        } else if (code >= kFirstLiteralByte) {
            TranslateLiteral(record, length, &at, &out);
        } else if (code == kCodeLiteral) {
            TranslateCode(code, true, codes, &out);
            if (at + 1 < length) out.append(MacRomanString(record + at + 1, 1));
            at += 2;
        } else {
            TranslateCode(code, true, codes, &out);
            ++at;
        }
    }
    return out;
}

std::u16string VL3FormatName(const uint8_t* record, int32_t length) {
    length = std::min(length, kVL3MostFormatBytes);
    if (!record || length < kNumberHeaderBytes) return std::u16string();
    int32_t at = record[3];
    if (at & 1) ++at;
    if (at >= length) return std::u16string();
    const int32_t count = std::min<int32_t>(record[at], length - at - 1);
    return MacRomanString(record + at + 1, count);
}

void CVL3Managers::ReadFormats() {
    if (formatsRead || !itemHandler) return;
    formatsRead = true;
    std::vector<std::u16string> strings;
    for (int32_t n = 1; n <= kVL3FormatCodePieces; ++n) {
        TempRef<CStr> piece(ResGetString(kVL3FormatCodeList, n, nullptr, LegacyModuleDomain()));
        strings.push_back(piece.Get() ? piece->ToUTF16() : std::u16string());
    }
    const TVL3FormatCodes codes = TVL3FormatCodes::FromStrings(strings);
    // A section's colour: its tint entry's colour by name, unless the entry is the full tint of
    // the colour -1.
    const TVL3SectionColour sectionColour = [this](int16_t tint, std::u16string* name) {
        TVL3Tint entry;
        if (!ReadTint(tint, &entry)) return false;
        if (entry.tint == kVL3FullTint && entry.color == -1) return false;
        TempRef<CStr> colourName;
        colourName.Attach(ColorName(tint));
        if (!colourName.Get()) return false;
        *name = colourName->ToUTF16();
        return true;
    };
    for (const int16_t sub : {kVL3NumberFormatSub, kVL3DateFormatSub}) {
        const int32_t id = itemHandler->FindItem(kVL3FormatKey, sub);
        if (id == 0) continue;
        std::vector<TFormatText>& list = sub == kVL3NumberFormatSub ? numberFormats : dateFormats;
        TVL3ListIterator it;
        it.Begin(itemHandler, id);
        std::vector<uint8_t> record;
        int32_t length = 0;
        while (it.NextCopy(nullptr, 0, &record, &length)) {
            const auto* bytes = record.data();
            const auto size = static_cast<int32_t>(record.size());
            TFormatText format;
            format.name = VL3FormatName(bytes, size);
            format.picture = sub == kVL3NumberFormatSub
                                 ? TranslateVL3NumberFormat(bytes, size, codes, sectionColour)
                                 : TranslateVL3DateFormat(bytes, size, codes);
            list.push_back(std::move(format));
        }
        it.End();
    }
    for (size_t n = 1; n <= numberFormats.size(); ++n)
        FormatFor(static_cast<int16_t>(n), 0);
    for (size_t m = 1; m <= dateFormats.size(); ++m)
        FormatFor(0, static_cast<int16_t>(m));
}

int32_t CVL3Managers::FormatFor(int16_t number, int16_t date) {
    // A format number past its list counts as the first format.
    const auto position = [](int16_t n, const std::vector<TFormatText>& list) -> int32_t {
        if (n == 0) return 0;
        return n >= 1 && size_t(n) <= list.size() ? n : 1;
    };
    const int32_t p = position(number, numberFormats);
    const int32_t q = position(date, dateFormats);
    const uint32_t key = (uint32_t(uint16_t(p)) << 16) | uint16_t(q);
    if (auto found = formatCache.find(key); found != formatCache.end()) return found->second;
    const auto entry = [](int32_t n, const std::vector<TFormatText>& list) {
        return n >= 1 && size_t(n) <= list.size() ? list[size_t(n) - 1] : TFormatText();
    };
    const TFormatText numbers = entry(p, numberFormats), dates = entry(q, dateFormats);
    std::u16string picture, name;
    if (p != 0 && q != 0) {
        picture = numbers.picture + u";" + dates.picture;
        name = numbers.name + u"/" + dates.name;
    } else if (p != 0) {
        picture = numbers.picture;
        name = numbers.name;
    } else {
        picture = dates.picture;
        name = dates.name;
    }
    if (picture.empty() && name.empty()) return 0;
    auto* mivo = dynamic_cast<CMivoDocument*>(document.Object());
    CFormatList* list = mivo ? mivo->FormatList() : nullptr;
    if (!list) return 0;
    // A format without a name stays unnamed: one name for all of them would make the list take
    // them for one format.
    TempRef<CStr> formatName(name.empty() ? nullptr : new CStr(name.c_str()));
    int32_t made = 0;
    try {
        const CStr text(picture.c_str());
        made = list->AddFormat(&text, kPictureNeutralNotation, formatName.Get());
    } catch (CException* e) {
        if (dynamic_cast<CCancelException*>(e)) throw;
        e->Release(); // a picture this program cannot read leaves the cells in the general format
        made = 0;
    }
    if (made < 0) made = 0;
    formatCache[key] = made;
    return made;
}
