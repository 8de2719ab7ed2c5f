/*
 * Turns the shared tables of a version-3 file into objects of the new document, which the readers
 * of its units then look up by number. Control runs in a fixed order: ReadSlotTable, then Init,
 * which finds the item directory right behind the slots, then InitLists, which takes the header's
 * settings, the document's text styles, colours, fonts, preferences and formats in turn. Later
 * steps lean on earlier ones: fonts resolve through the text styles, and preferences fall back on
 * the header's values. Damage in the slot table or in a slot's data block throws, while damage in
 * the lists is caught and leaves usable defaults.
 */
#include "extensions/legacyio/vl3_managers.h"

#include "core/kernel/exception.h"
#include "core/kernel/stream.h"
#include "extensions/legacyio/vl3_file_header.h"
#include "extensions/legacyio/vl3_list_item_handler.h"
#include "extensions/legacyio/vl3_char_formats.h"
#include "extensions/legacyio/vl3_file_header.h"
#include "extensions/legacyio/vl3_rulers.h"
#include "extensions/legacyio/vl3_slot_array.h"
#include "core/kernel/handle.h"
#include "core/kernel/script_services.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/strings/str.h"
#include "graphics/typography/font_interfaces.h"
#include "storage/documents/mivo_document.h"
#include "text/styles/char_style.h"
#include "text/styles/font_descriptor.h"
#include "text/styles/para_style.h"
#include "text/styles/text_styles.h"
#include "components/styles/unit_list.h"
#include "core/strings/string_list.h"
#include "extensions/legacyio/module_entry.h"
#include "storage/documents/measure_kind_units.h"

#include <algorithm>
#include <cstring>
#include <string>

TClass CVL3Managers::sClass(kCVL3ManagersClassTag, kCObjectClassTag, 0,
                            &CVL3Managers::RegisterClass);

CVL3Managers::CVL3Managers(TStream* s, bool named) : stream(s), createNamedStyles(named) {
    stream->AddRef();
    patterns = ModuleResource(kResTypeVL3Patterns, kVL3PatternTable);
}

// The body runs before the members are destroyed, so ReleaseColors still has the document token
// and the colour tables to work with.
CVL3Managers::~CVL3Managers() {
    ReleaseColors();
    if (charFormats) charFormats->Release();
    if (rulerList) rulerList->Release();
    if (textStyles) textStyles->Release();
    if (itemHandler) itemHandler->Release();
    if (slots) slots->Release();
    stream->Release();
}

CSlotArray* CVL3Managers::ReadSlotTable(int32_t position, int32_t count, uint16_t kindMask,
                                        int32_t* total) {
    // The new table is built before the old one is released: if reading throws, the earlier table
    // and its position stay in force. The managers keep the reference, so the caller gets a
    // borrowed pointer that lasts until the next ReadSlotTable or the managers' end.
    auto* table = new CSlotArray(position, count, stream, kindMask, total);
    if (slots) slots->Release();
    slots = table;
    slotTablePosition = position;
    return slots;
}

// Needs ReadSlotTable first and throws without it. A second call does nothing, and if the
// handler's constructor throws, itemHandler stays null and the call can be repeated.
void CVL3Managers::Init() {
    if (!slots) ThrowError(kStatusVL3Unreadable);
    if (itemHandler) return;
    stream->SetPos(slotTablePosition + slots->Count() * kVL3SlotRecordBytes);
    itemHandler = new CVL3ListItemHandler(stream);
}

// The width stays 0 on every path except full success, so a caller can tell a slot without data (0
// and 0) from an empty block (0 and 2 or 4). With a short length field at 1000 in a file of 1200
// bytes, the data starts at 1002 and its length may be at most 198.
int32_t CVL3Managers::SlotDataLength(const TVL3SlotRecord& slot, int16_t* lengthWidth) {
    *lengthWidth = 0;
    const int64_t at = slot.DataPosition();
    if (at == 0) return 0;
    const bool wide = (slot.Flags() & kVL3SlotLongLength) != 0;
    const int16_t width = wide ? 4 : 2;
    const int64_t fileLength = stream->EoF();
    // The sums are made in 64 bits, so they cannot wrap, and the position is narrowed for SetPos
    // only after it is known to lie inside the file.
    if (at < 0 || at + width > fileLength) ThrowError(kStatusVL3Unreadable);
    stream->SetPos(static_cast<int32_t>(at));
    int32_t length;
    if (wide) {
        *stream >> length;
    } else {
        int16_t shortLength;
        *stream >> shortLength;
        // The short field is signed: 0xFFFF widens to -1 and is refused below, so a block with a
        // short field holds at most 32767 bytes.
        length = shortLength;
    }
    // The data block lies inside the file, so no reader of it passes the file's end.
    if (length < 0 || length > fileLength - at - width) ThrowError(kStatusVL3Unreadable);
    *lengthWidth = width;
    return length;
}

int32_t CVL3Managers::FileLink(int16_t, uint32_t, uint16_t) {
    return 0;
}

namespace {

constexpr int32_t kVL3SourceStyleOffset = 4;
constexpr int32_t kVL3SourceStyleBytes = 8;
// Fixed head of a font entry: the font number takes bytes 6 and 7, the flags bytes 12 to 15. The
// font's name comes separately from the iterator.
constexpr int32_t kVL3FontEntryBytes = 16;
constexpr int kVL3FontNumberOffset = 6;
constexpr int kVL3FontFlagsOffset = 12;
constexpr uint32_t kVL3FontByNumber = 0x1;
// The property that a style resolves a font number through.
constexpr uint32_t kElemVL3FontNumber = 0xA7077;
// Preference items: the sub ids read, and their fields.
constexpr int16_t kVL3PrefUnits = 0;
constexpr int16_t kVL3PrefDefaults = 1;
constexpr int16_t kVL3PrefCharacter = 2;
constexpr int16_t kVL3PrefRuler = 4;
constexpr int16_t kVL3PrefOptions = 5;
// The document options of preference item 5, booleans of the document.
constexpr uint32_t kDocuPropVL3Option1 = 0x164503A;
constexpr uint32_t kDocuPropVL3Option2 = 0x164510A;
constexpr uint32_t kDocuPropVL3Option3 = 0x16451DA;
constexpr uint32_t kDocuPropVL3Option4 = 0x164505A;
constexpr uint32_t kDocuPropVL3Option5 = 0x164504A;
// Each preference item has its flag word at byte 2 and its fields from byte 6 on; the readers
// below use absolute offsets from the start of the item.
constexpr int kVL3PrefFlags = 2;
constexpr int kVL3PrefData = 6;
constexpr int32_t kVL3DefaultSize = 0xC0000; // 12 points
constexpr uint32_t kTypeVL3PrefRatio = 0xB6000;
constexpr uint32_t kTypeVL3DefaultTab = 0x1493800;
constexpr uint32_t kTypeVL3HyphenFewest = 0x3B880;

// Big-endian and signed: the bytes FF FE give -2.
int16_t PrefInt16(const uint8_t* p) {
    return static_cast<int16_t>((p[0] << 8) | p[1]);
}
// The bytes are widened to unsigned before shifting, so a top byte of 0x80 or more does not shift
// into the sign bit of an int.
int32_t PrefInt32(const uint8_t* p) {
    return static_cast<int32_t>((uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) |
                                (uint32_t(p[2]) << 8) | p[3]);
}

} // namespace

// The length must not be negative, as it is cast to size_t for the reservation.
std::u16string MacRomanString(const uint8_t* bytes, int32_t length) {
    // Mac Roman below 0x80 is ASCII; above it the characters are kept by the program's table
    // of the encoding when the script manager is there.
    std::u16string text;
    text.reserve(size_t(length));
    for (int32_t i = 0; i < length; ++i)
        text.push_back(char16_t(bytes[i]));
    // Translation writes over the widened bytes in place. This fits because Mac Roman needs one
    // UTF-16 unit per byte. Without a script manager, byte 0x8E simply stays U+008E.
    if (gScriptMngr && length > 0)
        gScriptMngr->TranslateToUnicode(kEncodingMacRoman, bytes, text.data(), length);
    return text;
}

CStr* MacRomanText(const uint8_t* bytes, int32_t length) {
    // The text is handed on without its length, so it ends at the first zero byte. The caller owns
    // the new string.
    return new CStr(MacRomanString(bytes, length).c_str());
}

void CVL3Managers::InitLists(const TToken& documentToken, const TVL3FileHeader& header) {
    document = documentToken;
    regionCode = header.Int16At(kVL3HdrManagerWord);
    headerUnitCode = header.ByteAt(kVL3HdrRulerTable);
    headerStepCount = header.ByteAt(kVL3HdrUnitSteps);
    // This is only the starting value: the preference item with sub id 1, if present, replaces it
    // in ReadPreferences.
    justifiedSpacing = (uint32_t(header.Int32At(kVL3HdrSpacingFlags)) & 0x4) == 0;
    if (header.Version() < kVL3LayoutVersion && regionCode == 2)
        defaultLanguageVariant = kVL3OlderLanguageVariant;
    auto* mivo = dynamic_cast<CMivoDocument*>(document.Object());
    CTextStyles* styles = mivo ? mivo->TextStyles() : nullptr;
    // The new reference is taken before the old one is dropped, and an unchanged list is left
    // alone, so the count stays at one reference held here.
    if (styles != textStyles) {
        if (styles) styles->AddRef();
        if (textStyles) textStyles->Release();
        textStyles = styles;
    }
    // Both lists are made once and are given the text styles known at that moment, so textStyles
    // has to be settled before this point.
    if (!charFormats) charFormats = new CTransFntStylList(this, textStyles, createNamedStyles);
    if (!rulerList) rulerList = new CTransRulerList(this, textStyles);
    // Colours are read only while both maps are empty, so calling InitLists again does not make
    // the same draw styles twice.
    if (colorMap.empty() && tintMap.empty()) {
        // A damaged colour list keeps the colours and tints read so far.
        try {
            ReadColors();
        } catch (CException* e) {
            e->Release();
        }
    }
    // Fonts and preferences both resolve fonts through textStyles, and ReadPreferences also uses
    // the region, unit and step values taken from the header above.
    ReadFonts();
    ReadPreferences();
    // Damaged format lists leave the formats read so far; cells then keep the general format.
    try {
        ReadFormats();
    } catch (CException* e) {
        // A cancel by the user has to end the import, so it is passed on instead of being treated
        // as damage.
        if (dynamic_cast<CCancelException*>(e)) throw;
        e->Release();
    }
}

// Fills two tables that the file addresses by 1-based number, so each element read must add
// exactly one entry, even a blank one; skipping one would shift all later numbers. The two lists
// are read in separate try blocks, so damage in the first does not cost the second.
void CVL3Managers::ReadFonts() {
    sources.clear();
    fonts.clear();
    if (!itemHandler) return;
    try {
        TVL3ListIterator it;
        it.Begin(itemHandler, itemHandler->FindItem(kVL3StyleSourceKey, 0));
        int32_t at = 0;
        while (it.Next(&at, nullptr, nullptr)) {
            // Only the eight bytes behind the element's first four are the source; an element
            // too short for them is a blank one.
            TVL3SourceStyle source;
            if (it.ElementSize() >= kVL3SourceStyleOffset + kVL3SourceStyleBytes) {
                const uint8_t* p = it.Data() + at + kVL3SourceStyleOffset;
                source.font = PrefInt16(p);
                source.size = PrefInt32(p + 2);
                source.style = static_cast<uint16_t>(PrefInt16(p + 6));
            }
            sources.push_back(source);
        }
    } catch (CException* e) {
        e->Release();
        // A damaged source list is dropped whole, after which SourceStyle answers with a blank
        // source for every number.
        sources.clear();
    }
    try {
        TVL3ListIterator it;
        it.Begin(itemHandler, itemHandler->FindItem(kVL3FontKey, 0));
        uint8_t entry[kVL3FontEntryBytes];
        std::vector<uint8_t> name;
        int32_t length = 0;
        while (it.NextCopy(entry, kVL3FontEntryBytes, &name, &length)) {
            // An entry marked this way is resolved by its number and its name is ignored.
            if (uint32_t(PrefInt32(entry + kVL3FontFlagsOffset)) & kVL3FontByNumber) {
                fonts.push_back(ResolveFontNumber(PrefInt16(entry + kVL3FontNumberOffset)));
                continue;
            }
            if (name.empty()) {
                // A nameless entry still takes its place in the table, as font 0.
                fonts.push_back(0);
                continue;
            }
            TempRef<CStr> text(MacRomanText(name.data(), static_cast<int32_t>(name.size())));
            fonts.push_back(ResolveFont(text.Get()));
        }
    } catch (CException* e) {
        e->Release(); // the fonts read so far stay
    }
}

// Describes the font by family name alone and lets the text styles find or make the match. 0 means
// that no name was given, while 1 is the fallback when there are no text styles or the lookup
// throws.
int32_t CVL3Managers::ResolveFont(const CStr* name) {
    if (!name || name->ByteLength() == 0) return 0;
    if (!textStyles) return 1;
    try {
        TRecord record(kTypeFontDescription, 0);
        TValue named(const_cast<CStr*>(name), kTypeCStr);
        record.SetElement(TPX::kNameFamily, &named, true);
        return textStyles->ResolveFontRecord(&record, 0);
    } catch (CException* e) {
        e->Release();
        return 1;
    }
}

int32_t CVL3Managers::ResolveFontNumber(int16_t number) {
    if (!textStyles) return 1;
    try {
        TRecord record(kTypeFontDescription, 0);
        // Going through uint16_t keeps a negative number from spreading its sign over the whole
        // value: -1 is stored as 0xFFFF.
        TValue value(kTypeInt16, uintptr_t(uint16_t(number)));
        record.SetElement(kElemVL3FontNumber, &value, true);
        return textStyles->ResolveFontRecord(&record, 0);
    } catch (CException* e) {
        e->Release();
        return 1;
    }
}

TVL3SourceStyle CVL3Managers::SourceStyle(int32_t n) const {
    if (sources.empty()) return TVL3SourceStyle();
    // With three sources, 3 gives the last one, while 0 and 4 both give the first.
    if (n < 1 || n > SourceStyleCount()) n = 1;
    return sources[size_t(n - 1)];
}

int32_t CVL3Managers::FontAt(int32_t n) const {
    // Unlike SourceStyle, a number outside the table is not moved to 1 but answers 0.
    if (n < 1 || n > FontCount()) return 0;
    return fonts[size_t(n - 1)];
}

// The token wins when both a token and a slot are given. A negative status and an exception both
// come back as false, so a property the document refuses does not stop the import.
bool CVL3Managers::SetStyleProperty(uint32_t tag, const TValue* value, const TToken* token,
                                    int16_t* slot) {
    try {
        if (token) return token->SetProperty(tag, const_cast<TValue*>(value), 0) >= 0;
        if (!textStyles || !slot) return false;
        return textStyles->SetDirectProperty(slot, tag, value, 0) >= 0;
    } catch (CException* e) {
        e->Release();
        return false;
    }
}

bool CVL3Managers::SetObjectProperty(uint32_t tag, const TValue* value, const TToken* token) {
    if (!token) return false;
    try {
        return token->SetProperty(tag, const_cast<TValue*>(value), 0) >= 0;
    } catch (CException* e) {
        e->Release();
        return false;
    }
}

// Not a plain getter: each call clears the list's memory of its last style. CharStyle uses the
// list directly and leaves that memory alone. Null until InitLists has run.
CTransFntStylList* CVL3Managers::CharFormatList() {
    if (charFormats) charFormats->ForgetLastStyle();
    return charFormats;
}

int32_t CVL3Managers::CharStyle(const TVL3StyleRef& reference) {
    return charFormats ? charFormats->CharStyleFor(reference) : 0;
}

// Gathers the character and ruler defaults from the items first and applies them to the default
// styles once at the end, so whatever the file leaves out keeps the values set here. Units, the
// default tab, hyphenation and the document options are set as their items are met.
void CVL3Managers::ReadPreferences() {
    TVL3CharFormat character;
    character.size = kVL3DefaultSize;
    character.language = static_cast<int8_t>(regionCode & 0xFF);
    character.color = 1;
    TVL3Ruler ruler;
    // The indices of the default styles are held for the whole method and given back through
    // DeleteAt at the end, after the last use of the tokens made from them.
    int32_t paraDefault = textStyles ? textStyles->DefaultParaStyle() : 0;
    int32_t charDefault = textStyles ? textStyles->DefaultCharStyle() : 0;
    TToken paraToken, charToken;
    if (textStyles && paraDefault > 0) textStyles->MakeStyleToken(paraDefault, &paraToken);
    if (textStyles && charDefault > 0) textStyles->MakeStyleToken(charDefault, &charToken);
    if (!paraToken.IsEmpty()) {
        // The default tab is cleared up front; only an item with flag 0x8 puts a value back.
        TValue none(kTypeVL3DefaultTab, uintptr_t(0));
        SetStyleProperty(kParaPropDefaultTab, &none, &paraToken, nullptr);
    }
    for (int16_t sub :
         {kVL3PrefUnits, kVL3PrefDefaults, kVL3PrefCharacter, kVL3PrefRuler, kVL3PrefOptions}) {
        const int32_t id = itemHandler ? itemHandler->FindItem(kVL3PreferenceKey, sub) : 0;
        if (sub == kVL3PrefUnits) {
            // Without the item the header's unit code and step count serve.
            const std::vector<uint8_t> units =
                id ? itemHandler->ReadItemData(id) : std::vector<uint8_t>();
            try {
                // Ten bytes are needed: the step count at 6 and the unit code at 8, the reverse of
                // the parameter order.
                if (units.size() >= size_t(kVL3PrefData + 4))
                    SetupUnits(PrefInt16(units.data() + 8), PrefInt16(units.data() + 6));
                else
                    SetupUnits(headerUnitCode, headerStepCount);
            } catch (CException* e) {
                e->Release(); // the document keeps its own units
            }
            continue;
        }
        // An id of 0 also stands for a missing handler, so past this line itemHandler is not null.
        if (id == 0) continue;
        // A preference item too short for its fields is passed over.
        const std::vector<uint8_t> item = itemHandler->ReadItemData(id);
        const auto size = static_cast<int32_t>(item.size());
        // Guarantees bytes 0 to 7; branches that read further check the size again themselves.
        if (size < kVL3PrefData + 2) continue;
        const uint8_t* p = item.data();
        const auto flags = static_cast<uint16_t>(PrefInt16(p + kVL3PrefFlags));
        if (sub == kVL3PrefDefaults) {
            // The tab value takes bytes 8 to 11, hence the minimum of 12.
            if (size >= kVL3PrefData + 6 && (flags & 0x8) && !paraToken.IsEmpty()) {
                TValue tab(kTypeVL3DefaultTab, uintptr_t(uint32_t(PrefInt32(p + 8))));
                SetStyleProperty(kParaPropDefaultTab, &tab, &paraToken, nullptr);
            }
            if (!charToken.IsEmpty()) {
                TValue fewest(kTypeVL3HyphenFewest, uintptr_t(uint16_t(PrefInt16(p + 6))));
                SetStyleProperty(kCharPropHyphenFewest, &fewest, &charToken, nullptr);
            }
            justifiedSpacing = (flags & 0x2) != 0;
        } else if (sub == kVL3PrefCharacter) {
            // The fixed part is 11 bytes: size at 6, language at 9, name length at 10. The name
            // follows from byte 11.
            if (size < 11) continue;
            // Whole points become 16.16: 10 gives 0xA0000.
            character.size = int32_t(PrefInt16(p + 6)) << 16;
            character.language = static_cast<int8_t>(p[9]);
            character.style = flags & 0x7F;
            // The stored name length is cut to what the item really holds: an item of 15 bytes
            // that claims 20 characters gives 4.
            const int32_t nameLength = std::min<int32_t>(p[10], size - 11);
            if (nameLength > 0) {
                TempRef<CStr> name(MacRomanText(p + 11, nameLength));
                defaultFont = ResolveFont(name.Get());
            }
        } else if (sub == kVL3PrefOptions) {
            auto* mivo = dynamic_cast<CMivoDocument*>(document.Object());
            if (!mivo) continue;
            const struct {
                uint32_t tag;
                // Options 1, 4 and 5 are on when their flag bit is clear, options 2 and 3 when
                // theirs is set. Flags of 0x5 therefore turn all five off, and 0x2 turns all five
                // on.
                bool on;
            } options[] = {{kDocuPropVL3Option1, !(flags & 0x1)},
                           {kDocuPropVL3Option2, (flags & 0x2) != 0},
                           {kDocuPropVL3Option3, (flags & 0x2) != 0},
                           {kDocuPropVL3Option4, !(flags & 0x4)},
                           {kDocuPropVL3Option5, !(flags & 0x4)}};
            for (const auto& o : options) {
                TValue value(kTypeBoolean, uintptr_t(o.on ? 1 : 0));
                try {
                    mivo->SetDocuProperty(o.tag, &value);
                } catch (CException* e) {
                    e->Release(); // the document keeps its own setting
                }
            }
        } else if (sub == kVL3PrefRuler) {
            // The highest byte read below is 13, so 14 bytes are needed.
            if (size < kVL3PrefData + 8) continue;
            // The flag word packs three two-bit fields: alignment in bits 4 and 5, line spacing in
            // bits 2 and 3, paragraph spacing in bits 0 and 1. For example, 0x24 gives alignment
            // 2, spacing case 1 and paragraph case 0.
            ruler.alignment = static_cast<uint8_t>((flags >> 4) & 3);
            switch ((flags >> 2) & 3) {
            case 0:
                ruler.spacingKind = 4;
                ruler.spacingValue = static_cast<int8_t>(p[9]);
                break;
            case 1:
                ruler.spacingValue = static_cast<int8_t>(p[7]);
                // A value of zero falls back to kind 0, so no spacing of kind 3 is made with
                // nothing in it.
                ruler.spacingKind = p[7] ? 3 : 0;
                break;
            case 2:
                ruler.spacingKind = 1;
                break;
            default:
                ruler.spacingKind = 2;
                break;
            }
            switch (flags & 3) {
            case 0:
                // The high bit is set on top of the stored value, so 6 becomes 0x86; cases 2 and 3
                // set that bit alone, on one side only. Case 1 leaves both sides at the ruler's
                // own defaults.
                ruler.spaceBefore = static_cast<uint8_t>(p[11] | 0x80);
                ruler.spaceAfter = static_cast<uint8_t>(p[13] | 0x80);
                break;
            case 2:
                ruler.spaceBefore = 0x80;
                break;
            case 3:
                ruler.spaceAfter = 0x80;
                break;
            default:
                break;
            }
        }
    }
    if (!charToken.IsEmpty()) {
        TValue whole(kTypeVL3PrefRatio, uintptr_t(0x10000));
        SetStyleProperty(kCharPropOffsetScale, &whole, &charToken, nullptr);
        ApplyCharFormat(&character, &charToken, nullptr);
    }
    if (!paraToken.IsEmpty()) ApplyRulerFormat(ruler, &paraToken, nullptr, 0, 0, 0);
    // Must stay last: the tokens used above refer to these styles.
    if (textStyles && paraDefault > 0) textStyles->DeleteAt(paraDefault);
    if (textStyles && charDefault > 0) textStyles->DeleteAt(charDefault);
}

namespace {

constexpr int16_t kVL3UnitNamesList = 20560;
constexpr int16_t kVL3UnitAbbreviationsList = 20562;
constexpr int16_t kVL3PointsCode = 4;
constexpr int32_t kVL3AcrossName = 9;
constexpr int32_t kVL3DownName = 10;
constexpr int16_t kVL3MostUnitSteps = kUnitMaxDecimals;

struct TVL3UnitFactors {
    int32_t numerator, denominator, numerator2, denominator2;
};
// By unit code 1 ... 8; codes 5 and 6 are made across and down.
constexpr TVL3UnitFactors kVL3UnitFactors[] = {
    {72, 1, 1, 1},  {72, 1, 254, 100}, {72, 1, 254, 10}, {1, 1, 1, 1},
    {72, 10, 1, 1}, {72, 12, 1, 1},    {12, 1, 1, 1},    {40608, 3175, 1, 1},
};

// Never returns null: a missing resource string gives an empty one. The caller releases the result
// in either case.
CStr* UnitString(int16_t list, int32_t n) {
    CStr* s = ResGetString(list, n, nullptr, LegacyModuleDomain());
    return s ? s : new CStr;
}

} // namespace

int32_t CVL3Managers::CreateUnit(const CStr* name, const CStr* abbreviation, int32_t numerator,
                                 int32_t denominator, int16_t steps, int32_t numerator2,
                                 int32_t denominator2) {
    auto* mivo = dynamic_cast<CMivoDocument*>(document.Object());
    CUnitList* units = mivo ? mivo->UnitList() : nullptr;
    // Without a document of the expected class, or with a zero denominator, no unit is made and
    // callers keep the index they had.
    if (!units || denominator == 0 || denominator2 == 0) return 0;
    const std::u16string shortName = abbreviation ? abbreviation->ToUTF16() : std::u16string();
    const CStr none;
    try {
        // Dividing as doubles keeps the fraction: 40608 / 3175 gives about 12.79, where integers
        // would give 12. The step count is clamped, so a negative one from the file becomes 0.
        return units->AddUnit(name ? *name : none, shortName,
                              double(numerator) / double(denominator),
                              double(numerator2) / double(denominator2), 0, false, 0,
                              std::clamp<int16_t>(steps, 0, kVL3MostUnitSteps));
    } catch (CException* e) {
        e->Release();
        return 0;
    }
}

// Can throw from the document's property setters; ReadPreferences catches that, and the two unit
// indices then keep their earlier values.
void CVL3Managers::SetupUnits(int16_t unitCode, int16_t steps) {
    {
        TempRef<CStr> name(UnitString(kVL3UnitNamesList, kVL3PointsCode));
        TempRef<CStr> abbreviation(UnitString(kVL3UnitAbbreviationsList, kVL3PointsCode));
        // The point unit comes first, as the document's default units are set to refer to it
        // whatever unit the file uses.
        const int32_t base = CreateUnit(name.Get(), abbreviation.Get(), 1, 1, 1, 1, 1);
        auto* mivo = dynamic_cast<CMivoDocument*>(document.Object());
        if (base > 0 && mivo) {
            TValue reference(kTypeUnitRef, uintptr_t(uint32_t(base)));
            mivo->SetDocuProperty(kDocuPropDefaultUnitAlt, &reference);
            mivo->SetDocuProperty(kDocuPropDefaultUnit, &reference);
        }
    }
    // Keeps the table index below within 0 to 7: codes such as 0 or 12 are taken as 4.
    if (unitCode < 1 || unitCode > 8) unitCode = kVL3PointsCode;
    const TVL3UnitFactors& f = kVL3UnitFactors[unitCode - 1];
    TempRef<CStr> name(UnitString(kVL3UnitNamesList, unitCode));
    TempRef<CStr> abbreviation(UnitString(kVL3UnitAbbreviationsList, unitCode));
    if (unitCode == 5 || unitCode == 6) {
        // Characters across and lines down: six lines to the inch down.
        TempRef<CStr> across(UnitString(kVL3UnitNamesList, kVL3AcrossName));
        TempRef<CStr> down(UnitString(kVL3UnitNamesList, kVL3DownName));
        // Concat changes its string, so each direction works on its own copy of the shared name.
        TempRef<CStr> downName(new CStr(*name.Get()));
        downName->Concat(*down.Get());
        TempRef<CStr> acrossName(new CStr(*name.Get()));
        acrossName->Concat(*across.Get());
        // The down unit is 72 / 6 = 12 points for both codes. The across unit comes from the
        // table: 72 / 10 = 7.2 points for code 5 and 72 / 12 = 6 points for code 6.
        const int32_t v = CreateUnit(downName.Get(), abbreviation.Get(), 72, 6, steps, 1, 1);
        const int32_t h = CreateUnit(acrossName.Get(), abbreviation.Get(), f.numerator,
                                     f.denominator, steps, 1, 1);
        // Each direction is stored on its own, so when one unit could not be made, only that
        // direction keeps its earlier index.
        if (v > 0) verticalUnit = static_cast<int16_t>(v);
        if (h > 0) horizontalUnit = static_cast<int16_t>(h);
        return;
    }
    const int32_t unit = CreateUnit(name.Get(), abbreviation.Get(), f.numerator, f.denominator,
                                    steps, f.numerator2, f.denominator2);
    if (unit > 0) horizontalUnit = verticalUnit = static_cast<int16_t>(unit);
}
