// The colours and tints of a version-3 document: each colour of the file becomes a fill style
// of the new document's draw styles, each tint entry the colour's style or a tinted variant of
// it, and the unit readers' colour numbers (numbers of tint entries) choose those styles.
#include "extensions/legacyio/vl3_managers.h"

#include "components/styles/docu_color.h"
#include "components/styles/draw_style_list.h"
#include "components/styles/draw_styles.h"
#include "core/dictionaries/tagged_access.h"
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "draw/drawings/draw_contents.h"
#include "extensions/legacyio/module_entry.h"
#include "extensions/legacyio/vl3_list_item_handler.h"
#include "graphics/values/colour.h"
#include "storage/documents/mivo_document.h"

#include <algorithm>

namespace {

// A colour entry: kind, a word not read, red, green, blue, the name flag; its name is the
// variable data.
constexpr int32_t kVL3ColorEntryBytes = 12;
// Byte offsets into a colour entry; the word at offset 2 is skipped.
constexpr int kVL3ColorKind = 0;
constexpr int kVL3ColorRed = 4;
constexpr int kVL3ColorGreen = 6;
constexpr int kVL3ColorBlue = 8;
constexpr int kVL3ColorNameFlag = 10;
// The value of the name flag that makes a colour's style nameless, even if the entry carries name
// bytes.
constexpr int16_t kVL3ColorUnnamed = -3;
// A tint entry: the in-use word, the colour number, the tint.
constexpr int32_t kVL3TintEntryBytes = 8;
// The scale of SetColorAndShade, where a tint of 1000 is half: 1000 * 65536 / 2000 = 0x8000.
constexpr int16_t kVL3FullShade = 2000;
// Names of the module's list: the file's first colour, the paper colour.
constexpr int32_t kVL3FirstColorName = 1;
// This entry names the extra colour that ReadColors adds, not one from the file.
constexpr int32_t kVL3PaperColorName = 2;
// The program's name of a new fill style, for a colour stored without a name.
constexpr int16_t kProgramStylesList = 3000;

// Reads two bytes, high byte first, as a signed number: FF FD gives -3.
int16_t Int16At(const uint8_t* p) {
    return static_cast<int16_t>((p[0] << 8) | p[1]);
}
// The bytes are widened to unsigned first, so that a high byte of 0x80 or more is not shifted into
// the sign bit of an int.
int32_t Int32At(const uint8_t* p) {
    return static_cast<int32_t>((uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) |
                                (uint32_t(p[2]) << 8) | p[3]);
}

// The caller takes over the reference, and must expect null.
CStr* ModuleColorName(int32_t n) {
    return ResGetString(kVL3ColorNamesList, n, nullptr, LegacyModuleDomain());
}

// A tint as a fraction of `full`, exactly 1.0 (0x10000) for `full`.
Fixed TintFraction(int32_t tint, int32_t full) {
    // The product is taken in 64 bits because a tint of 32768 times 65536 already passes the
    // int32_t range. The division truncates, and full must not be 0.
    return static_cast<Fixed>(int64_t(tint) * 65536 / full);
}

} // namespace

// Null when the document is not a CMivoDocument, so callers test the result before using it.
CDrawStyleList* CVL3Managers::DrawStyles() const {
    auto* mivo = dynamic_cast<CMivoDocument*>(document.Object());
    return mivo ? mivo->DrawStyleList() : nullptr;
}

// The output is emptied first, so a missing handler or list leaves no entries. The entries keep
// the file's order, which their 1-based numbers depend on.
void ReadVL3ColorList(CVL3ListItemHandler* handler, int32_t id, std::vector<TVL3ColorEntry>* out) {
    out->clear();
    if (!handler || id == 0) return;
    TVL3ListIterator it;
    it.Begin(handler, id);
    uint8_t entry[kVL3ColorEntryBytes];
    TVL3ColorEntry color;
    int32_t length = 0;
    while (it.NextCopy(entry, kVL3ColorEntryBytes, &color.name, &length)) {
        color.kind = Int16At(entry + kVL3ColorKind);
        // The reader is signed, and the cast back restores the full range: FF FF is read as -1 and
        // kept as 65535.
        color.red = static_cast<uint16_t>(Int16At(entry + kVL3ColorRed));
        color.green = static_cast<uint16_t>(Int16At(entry + kVL3ColorGreen));
        color.blue = static_cast<uint16_t>(Int16At(entry + kVL3ColorBlue));
        color.nameFlag = Int16At(entry + kVL3ColorNameFlag);
        out->push_back(color);
    }
}

// Entries are eight bytes: a 32-bit in-use word, then the colour number at 4 and the tint at 6.
// ReadTint decodes the same layout for a single entry, so the two must change together.
void ReadVL3TintList(CVL3ListItemHandler* handler, int32_t id, std::vector<TVL3Tint>* out) {
    out->clear();
    if (!handler || id == 0) return;
    TVL3ListIterator it;
    it.Begin(handler, id);
    uint8_t entry[kVL3TintEntryBytes];
    int32_t length = 0;
    while (it.NextCopy(entry, kVL3TintEntryBytes, nullptr, &length))
        out->push_back({Int32At(entry), Int16At(entry + 4), Int16At(entry + 6)});
}

// Builds colorMap and colorNames, then tintMap from them. All three keep a place for empty
// entries, so that number n of the file is at index n - 1. The colours must come first, because
// the tints look their styles up with ColorStyle.
void CVL3Managers::ReadColors() {
    CDrawStyleList* styles = DrawStyles();
    if (!itemHandler || !styles) return;
    const int32_t colorList = itemHandler->FindItem(kVL3ColorKey, kVL3ColorListSub);
    const int32_t tintList = itemHandler->FindItem(kVL3ColorKey, kVL3TintListSub);
    // Both lists are needed. If one is missing, tintMap is left as it was; while that is empty,
    // TintStyle answers style 1.
    if (colorList == 0 || tintList == 0) return;
    tintListId = tintList;
    std::vector<TVL3ColorEntry> colors;
    ReadVL3ColorList(itemHandler, colorList, &colors);
    // The paper colour behind the file's colours.
    TVL3ColorEntry paper;
    // The kind must be positive, or the loop below would take the paper colour for an empty entry.
    paper.kind = 1;
    paper.red = paper.green = paper.blue = kComponentFull;
    colors.push_back(paper);
    // Added last, the paper colour does not shift the file's numbers: after three colours it is
    // number 4.
    paperColor = static_cast<int32_t>(colors.size());
    for (const TVL3ColorEntry& entry : colors) {
        if (entry.kind <= 0) {
            // Placeholders go into both lists; leaving them out would shift the number of every
            // later colour.
            colorNames.push_back(nullptr);
            colorMap.push_back(0);
            continue;
        }
        // The size of colorNames plus one is the number of the current entry, which holds because
        // each pass adds exactly one name or null.
        const bool isPaper = colorNames.size() + 1 == size_t(paperColor);
        const TDirectColor color{kColorRGB, entry.red, entry.green, entry.blue};
        TTaggedMallocAccess data(0);
        data.SetTypedData(kFillPropColor, kTypeDirectColor, &color, kColorRecordBytes);
        const uint8_t printed = 0;
        data.SetTypedData(kFillPropNonPrinting, kTypeBoolean, &printed, sizeof printed);
        TempRef<CStr> name;
        if (isPaper) {
            name.Attach(ModuleColorName(kVL3PaperColorName));
        } else if (entry.nameFlag != kVL3ColorUnnamed) {
            // The file's first entry takes the module's name in place of its own. An empty first
            // entry also fills a place in colorNames, so the second entry then keeps its own name.
            if (colorNames.empty())
                name.Attach(ModuleColorName(kVL3FirstColorName));
            else if (!entry.name.empty())
                name.Attach(
                    MacRomanText(entry.name.data(), static_cast<int32_t>(entry.name.size())));
            // Reached by named colours only; the nameless flag must leave the name null, as the
            // test for unnamedColors below relies on it.
            if (!name.Get())
                name.Attach(ResGetString(kProgramStylesList, kTextNewFillName, nullptr, nullptr));
        }
        int32_t index = 0;
        try {
            index = styles->AddStyleElement(kCFillStyleClassTag, kFillRootIndex, name.Get(),
                                            data.Buffer(), uint32_t(data.BufferSize()));
        } catch (CException* e) {
            e->Release(); // the colour stays empty
        }
        // A colour without a name holds its one use for the managers.
        if (index > 0 && !name.Get()) unnamedColors.push_back(index);
        CStr* kept = name.Get();
        // The TempRef gives its reference up at the end of the pass, so colorNames needs one of
        // its own, which ReleaseColors drops.
        if (kept) kept->AddRef();
        colorNames.push_back(kept);
        colorMap.push_back(index);
    }
    // The tints: each nonzero entry holds one use of its style.
    std::vector<TVL3Tint> tints;
    ReadVL3TintList(itemHandler, tintList, &tints);
    for (const TVL3Tint& entry : tints) {
        if (entry.used <= 0) {
            // An unused tint entry still takes a place in tintMap, with 0 for no style.
            tintMap.push_back(0);
            continue;
        }
        int32_t colour = entry.color;
        int32_t index = 0;
        if (entry.tint == 0) {
            // A tint of 0 shows nothing of its colour, so it becomes the paper colour whatever
            // colour number the entry holds.
            index = ColorStyle(paperColor);
        } else {
            // A colour number outside the list falls back to colour 1, and a colour without a
            // style to style 1.
            if (colour < 1 || colour > ColorCount()) colour = 1;
            index = ColorStyle(colour);
            if (index == 0) index = 1;
        }
        if (index > 0) {
            // The use is taken before the tint is set, since SetFillStyleProp may move it to a
            // derived style. Two entries with the same colour each take a use, and ReleaseColors
            // gives back one per entry.
            styles->UseFreeAt(index, true);
            if (entry.tint != 0 && entry.tint != kVL3FullTint) {
                // The derived style takes the use over.
                const Fixed fraction = TintFraction(entry.tint, kVL3FullTint);
                TValue value(kTypePercent, uintptr_t(uint32_t(fraction)));
                // SetFillStyleProp writes the index of the derived style through this pointer, so
                // index is updated from it afterwards.
                auto held = static_cast<int16_t>(index);
                try {
                    styles->SetFillStyleProp(&held, kFillPropTint, &value, 0);
                } catch (CException* e) {
                    e->Release(); // the entry keeps the colour's own style
                }
                index = held;
            }
        }
        tintMap.push_back(index);
    }
}

// Colour numbers start at 1. The result is 0 both for a number outside the list and for a colour
// that has no style.
int32_t CVL3Managers::ColorStyle(int32_t n) const {
    if (n < 1 || n > ColorCount()) return 0;
    return colorMap[size_t(n - 1)];
}

// Without tints the answer is style 1, and a number out of range counts as tint 1. An unused entry
// still gives 0, so a caller that needs a style must test for it.
int32_t CVL3Managers::TintStyle(int32_t tint) const {
    if (tintMap.empty()) return 1;
    if (tint < 1 || tint > TintCount()) tint = 1;
    return tintMap[size_t(tint - 1)];
}

bool CVL3Managers::SetOnToken(const TToken* token, uint32_t tag, const TValue* value) {
    TVL3FillTarget target;
    target.token = token;
    return SetOnTarget(target, tag, value);
}

// The first target present wins, in the order style, drawing, token. A negative result and a
// CException both become false, so the setters built on this report failure without throwing that
// exception. With no target at all it also returns false.
bool CVL3Managers::SetOnTarget(const TVL3FillTarget& target, uint32_t tag, const TValue* value) {
    try {
        if (target.style) {
            CDrawStyleList* styles = DrawStyles();
            // The style index is passed by pointer and may come back changed, as in ReadColors.
            return styles && *target.style > 0 &&
                   styles->SetFillStyleProp(target.style, tag, value, 0) >= 0;
        }
        if (target.drawing)
            return target.drawing->ChangeProperty(tag, value, target.reference, target.access) >= 0;
        if (!target.token) return false;
        return target.token->SetProperty(tag, const_cast<TValue*>(value), 0) >= 0;
    } catch (CException* e) {
        e->Release();
        return false;
    }
}

namespace {
TVL3FillTarget OnToken(const TToken* token) {
    TVL3FillTarget target;
    target.token = token;
    return target;
}
} // namespace

bool CVL3Managers::SetColor(int32_t color, const TToken* token) {
    return SetColor(color, OnToken(token));
}

bool CVL3Managers::SetColor(int32_t color, const TVL3FillTarget& target) {
    // Only the low 16 bits decide whether there is a colour: 0 makes the fill transparent, while a
    // nonzero number out of range goes through TintStyle and takes tint 1.
    if (color & 0xFFFF) {
        TValue style(kTypeDrawStyleIndex, uintptr_t(uint32_t(TintStyle(color))));
        return SetOnTarget(target, kFillPropSelf, &style);
    }
    const TDirectColor none{kColorTransparent, 0, 0, 0};
    TValue value(kTypeDirectColor, &none, kColorRecordBytes, false);
    return SetOnTarget(target, kFillPropColor, &value);
}

int32_t CVL3Managers::PatternCount() const {
    return PatternCount(patterns);
}

// The stored count is limited to the whole patterns that the bytes hold: a count of 10 with room
// for 3 gives 3, and a negative count gives 0. PatternIn relies on this for its bounds.
int32_t CVL3Managers::PatternCount(const std::vector<uint8_t>& table) {
    if (table.size() < 2) return 0;
    const int32_t count = Int16At(table.data());
    const auto room = static_cast<int32_t>((table.size() - 2) / kVL3PatternBytes);
    return std::clamp(count, 0, room);
}

bool CVL3Managers::SetPattern(const TToken* token, int32_t index) {
    return SetPattern(OnToken(token), index);
}

bool CVL3Managers::SetPattern(const TVL3FillTarget& target, int32_t index) {
    return SetPattern(target, index, patterns);
}

namespace {
// Patterns are numbered from 0, unlike colours and tints. The result points into the table and is
// valid only while the table is neither changed nor destroyed.
const uint8_t* PatternIn(const std::vector<uint8_t>& table, int32_t index) {
    if (index < 0 || index >= CVL3Managers::PatternCount(table)) return nullptr;
    return table.data() + 2 + size_t(index) * kVL3PatternBytes;
}
} // namespace

const uint8_t* CVL3Managers::PatternBytes(int32_t index) const {
    return PatternIn(patterns, index);
}

bool CVL3Managers::SetPattern(const TVL3FillTarget& target, int32_t index,
                              const std::vector<uint8_t>& table) {
    // The no-pattern number is tested before the lookup, which could otherwise refuse it as out of
    // range and leave an old pattern in place.
    if (index == kVL3NoPattern) {
        TValue none(kTypeEnumeration, uintptr_t(kCodeNoPattern));
        return SetOnTarget(target, kFillTriggerPatternKind, &none);
    }
    const uint8_t* bytes = PatternIn(table, index);
    // An index outside the table fails without touching the target.
    if (!bytes) return false;
    TValue pattern(kTypeVL3Pattern, bytes, kVL3PatternBytes, false);
    return SetOnTarget(target, kFillTriggerPatternKind, &pattern);
}

// Gives the colour as 0xRRGGBB from the high byte of each component: red 0xFFFF, green 0x8000 and
// blue 0 make 0xFF8000. A transparent fill or one without a colour gives false and leaves rgb
// alone.
bool CVL3Managers::TintRGB(int32_t tint, uint32_t* rgb) const {
    auto* mivo = dynamic_cast<CMivoDocument*>(document.Object());
    CDrawStyleList* styles = mivo ? mivo->DrawStyleList() : nullptr;
    if (!styles) return false;
    const auto index = static_cast<int16_t>(TintStyle(tint));
    TValue colour, fraction;
    TDirectColor direct;
    if (styles->GetFillStyleProp(index, kFillPropColor, &colour, false) < 0 ||
        !ColorOfValue(&colour, &direct) || direct.IsTransparent())
        return false;
    // Stays -1 when the style has no tint; otherwise it holds the 16.16 fraction from the tint
    // property.
    int32_t shade = -1;
    if (styles->GetFillStyleProp(index, kFillPropTint, &fraction, false) >= 0 &&
        !fraction.IsEmpty())
        shade = static_cast<int32_t>(fraction.payload);
    TRGBColor out;
    direct.TintedRGB(shade, &out);
    *rgb = (uint32_t(out.red >> 8) << 16) | (uint32_t(out.green >> 8) << 8) | (out.blue >> 8);
    return true;
}

bool CVL3Managers::SetFillPattern(const TToken* token, int32_t number) {
    return SetFillPattern(OnToken(token), number);
}

// True for the numbers that are drawn as a flat fill and so need no pattern bytes.
bool CVL3Managers::PlainFill(int32_t number) {
    if (number == kVL3NoPattern) return true;
    for (int32_t plain : kVL3PlainPatterns)
        if (number == plain) return true;
    return false;
}

// Null means either a plain fill or a number outside the table; PlainFill tells the two apart.
const uint8_t* CVL3Managers::FillPatternBytes(int32_t number) const {
    return PlainFill(number) ? nullptr : PatternBytes(number);
}

bool CVL3Managers::SetFillPattern(const TVL3FillTarget& target, int32_t number) {
    return SetPattern(target, PlainFill(number) ? kVL3NoPattern : number);
}

// Reads the entry from the file's own list, not from tintMap, so it needs the item handler and
// gives the stored numbers without the fallbacks of ReadColors. On failure the output holds a
// default entry.
bool CVL3Managers::ReadTint(int32_t n, TVL3Tint* out) {
    *out = TVL3Tint();
    if (!itemHandler || tintListId == 0 || n < 1 || n > itemHandler->ElementCount(tintListId))
        return false;
    uint8_t entry[kVL3TintEntryBytes];
    if (!itemHandler->CopyElement(tintListId, n, entry, kVL3TintEntryBytes, nullptr, false,
                                  nullptr))
        return false;
    out->used = Int32At(entry);
    out->color = Int16At(entry + 4);
    out->tint = Int16At(entry + 6);
    return true;
}

bool CVL3Managers::SetTintColor(int32_t tint, const TToken* token) {
    return SetTintColor(tint, OnToken(token));
}

// Sets the second colour of a fill. The colour comes from the untinted style of the entry's
// colour, and the tint follows as a separate fraction; taking the tinted style would hide that
// split.
bool CVL3Managers::SetTintColor(int32_t tint, const TVL3FillTarget& target) {
    TVL3Tint entry;
    CDrawStyleList* styles = DrawStyles();
    if (!ReadTint(tint, &entry) || !styles) return false;
    const int32_t style = ColorStyle(entry.color);
    TValue color;
    try {
        if (style <= 0 || styles->GetFillStyleProp(static_cast<int16_t>(style), kFillPropColor,
                                                   &color, false) < 0)
            return false;
    } catch (CException* e) {
        e->Release();
        return false;
    }
    // The value is passed on as a colour record, so a colour property of another type is refused
    // before anything is set.
    if (color.typeId != kTypeDirectColor) return false;
    if (!SetOnTarget(target, kFillPropSecondColor, &color)) return false;
    TValue fraction(kTypePercent, uintptr_t(uint32_t(TintFraction(entry.tint, kVL3FullTint))));
    return SetOnTarget(target, kFillPropSecondTint, &fraction);
}

// The colour is set even when the tint entry cannot be read, but the result is then false.
bool CVL3Managers::SetColorAndShade(int32_t n, const TToken* token) {
    const bool colored = SetColor(n, token);
    TVL3Tint entry;
    if (!ReadTint(n, &entry)) return false;
    TValue shade(kTypePercent, uintptr_t(uint32_t(TintFraction(entry.tint, kVL3FullShade))));
    // SetOnToken stands first, so the shade is set even if the colour failed.
    return SetOnToken(token, kFillPropTint, &shade) && colored;
}

bool CVL3Managers::SetFill(int32_t color, const TToken* token, int32_t tint, int32_t pattern) {
    return SetFill(color, OnToken(token), tint, pattern);
}

bool CVL3Managers::SetFill(int32_t color, const TVL3FillTarget& target, int32_t tint,
                           int32_t pattern) {
    // The three results are kept apart and joined at the end, so a failure in one does not stop
    // the others. The color argument chooses the main colour; tint names the entry for the second
    // one.
    const bool colored = SetColor(color, target);
    const bool patterned = SetFillPattern(target, pattern);
    const bool tinted = SetTintColor(tint, target);
    return colored && patterned && tinted;
}

// Goes from the tint number to its colour and returns a copy that the caller must release. Null
// stands for an unreadable entry, a colour number out of range or a colour without a name.
CStr* CVL3Managers::ColorName(int32_t tint) {
    TVL3Tint entry;
    if (!ReadTint(tint, &entry)) return nullptr;
    if (entry.color < 1 || entry.color > static_cast<int32_t>(colorNames.size())) return nullptr;
    CStr* name = colorNames[size_t(entry.color - 1)];
    return name ? new CStr(*name) : nullptr;
}

// Gives back what ReadColors took: the name references, one use per tint entry and the use of each
// nameless colour. Styles of named colours are not deleted through colorMap. It must run while the
// document still has its draw styles, as the lists are emptied even when there are none.
void CVL3Managers::ReleaseColors() {
    for (CStr* name : colorNames)
        if (name) name->Release();
    colorNames.clear();
    CDrawStyleList* styles = DrawStyles();
    if (styles) {
        for (int32_t index : tintMap)
            if (index > 0) styles->DeleteAt(index);
        for (int32_t index : unnamedColors)
            styles->DeleteAt(index);
    }
    tintMap.clear();
    unnamedColors.clear();
    colorMap.clear();
}
