/*
 * Turns the style table of a Word document into one record per style, and those records into
 * styles of the document's text style list. The constructor parses the bytes slot by slot into
 * parallel vectors indexed by the Word style number, then fills in the default font and merges
 * paragraph and character styles with their bases. CreateStyles makes list styles from the merged
 * records under provisional names, renames them, and has LinkBaseStyles tie them to their bases
 * and fold equal ones together. The uses taken while linking stay with the sheet until
 * ReleaseStyles gives them back.
 */
#include "extensions/wordio97/word_style_sheet.h"

#include "components/styles/style.h"
#include "components/styles/style_list.h"
#include "components/styles/style_merge.h"
#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/stream.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/lists/use_var_list.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "extensions/wordio97/module_entry.h"
#include "extensions/wordio97/word_colours.h"
#include "extensions/wordio97/word_inks.h"
#include "text/styles/char_style.h"
#include "text/styles/para_style.h"
#include "text/styles/text_style_ref.h"
#include "text/styles/text_styles.h"

#include <algorithm>
#include <cstdint>

namespace Word97 {

// No fields and no constructor from a cluster: a style sheet lives for one import.
TClass CWordStyleSheet::sClass(kCWordStyleSheetClassTag, kCObjectClassTag, 0,
                               &CWordStyleSheet::RegisterClass);

void CWordStyleSheet::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(CWordStyleSheet), nullptr);
}

namespace {

constexpr uint16_t kOldStshiLength = 4;
constexpr size_t kStshiValues = 9;
constexpr size_t kStdBaseValues = 5;
constexpr uint32_t kRootCharMask = kChpMaskFtcAscii | kChpMaskHps;

const std::u16string kNoName;

// Rounds up to an even number: 7 becomes 8, and 8 stays 8.
size_t Even(size_t n) {
    return (n + 1) & ~size_t(1);
}

} // namespace

TWordStshPlace ReadStshPlace(const uint8_t* fib, size_t size) {
    // One check serves all three reads, which relies on the length field lying after the other
    // two.
    if (!fib || size < kFibLcbStshfOffset + 4) ThrowError(kWordErrorDamaged);
    TWordStshPlace place;
    place.nFib = Get16(fib + kFibNFibOffset);
    place.fcStshf = Get32(fib + kFibFcStshfOffset);
    place.lcbStshf = Get32(fib + kFibLcbStshfOffset);
    return place;
}

std::vector<uint8_t> ReadStshBytes(TStream& table, const TWordStshPlace& place) {
    if (place.lcbStshf == 0 || place.lcbStshf > kMaxStshBytes) ThrowError(kWordErrorDamaged);
    // Added in 64 bits because a 32-bit sum could wrap and pass the check: 0xFFFFFFF0 plus 0x20
    // would come out as 0x10.
    const int64_t end = int64_t(place.fcStshf) + place.lcbStshf;
    if (end > table.EoF()) ThrowError(kWordErrorDamaged);
    table.SetPos(int32_t(place.fcStshf));
    std::vector<uint8_t> bytes(place.lcbStshf);
    if (table.ReadMax(int32_t(bytes.size()), bytes.data()) != int32_t(bytes.size()))
        ThrowError(kWordErrorDamaged);
    return bytes;
}

CWordStyleSheet::CWordStyleSheet(const uint8_t* stsh, size_t size, uint16_t nFib, int32_t tabWidth,
                                 int fontCount, uint16_t para, uint16_t chr)
    : defaultPara(para), defaultChar(chr), defaultTabWidth(tabWidth) {
    if (!stsh || size == 0) ThrowError(kWordErrorDamaged);
    // Up to kNFibWithStshiLength the header length is taken as 4 and the stored word is not read,
    // though its two bytes are still skipped.
    uint16_t cbStshi = kOldStshiLength;
    if (nFib > kNFibWithStshiLength) {
        if (size < 2) ThrowError(kWordErrorDamaged);
        cbStshi = Get16(stsh);
    }
    const size_t stshiAt = 2;
    if (stshiAt + cbStshi > size) ThrowError(kWordErrorDamaged);
    // Values beyond the header's length stay zero. A length of 4 fills just the first two, the
    // style count and the fixed length of a style's base part, so all three default fonts are then
    // 0.
    uint16_t stshi[kStshiValues] = {};
    for (size_t i = 0; i < kStshiValues && 2 * i + 2 <= cbStshi; ++i)
        stshi[i] = Get16(stsh + stshiAt + 2 * i);
    styleCount = stshi[0];
    defaultFonts[0] = stshi[6];
    defaultFonts[1] = stshi[7];
    defaultFonts[2] = stshi[8];
    ReadStyles(stsh, size, stshiAt + cbStshi, stshi[1]);
    // Has to come before Inherit, which hands the font on to derived styles and sets the font's
    // mask bit on root styles, after which a missing font could no longer be told from a set one.
    GiveDefaultFont(fontCount);
    Inherit();
    // Until CreateStyles or SetStyleIndices says otherwise, a Word style stands for the default
    // styles.
    paraIndexOf.assign(records.size(), defaultPara);
    charIndexOf.assign(records.size(), defaultChar);
}

void CWordStyleSheet::ReadStyles(const uint8_t* stsh, size_t size, size_t at, uint16_t baseLength) {
    const size_t slots = std::min<size_t>(styleCount, kMaxStyles);
    // Every slot takes at least its two length bytes: a count the bytes cannot hold is damage.
    if (slots * 2 > size - std::min(size, at)) ThrowError(kWordErrorDamaged);
    records.reserve(slots);
    for (size_t slot = 0; slot < slots; ++slot) {
        if (at + 2 > size) ThrowError(kWordErrorDamaged);
        const size_t cbStd = Get16(stsh + at);
        at += 2;
        if (cbStd > size - at) ThrowError(kWordErrorDamaged);
        // An empty slot (length 0) is passed on as well, since it must still add a record: the
        // position in the vectors is the style number that other styles refer to.
        ReadStd(stsh + at, cbStd, baseLength);
        // Styles start at even distances, but the last one may lack its padding byte: with 7 bytes
        // left and a length of 7, the step is 7 and not 8.
        at += std::min(Even(cbStd), size - at);
    }
}

// Parses one style: the fixed base part, the name, then the exception lists its kind calls for. A
// truncated style is not an error; whatever was read before the break is kept and the rest stays
// at its reset values.
void CWordStyleSheet::ReadStd(const uint8_t* std, size_t length, uint16_t baseLength) {
    TWordStyleRecord record;
    record.para.Reset();
    record.chp.Reset();
    record.reference.Reset();
    int kind = 0;
    uint16_t base = kIstdNil;
    uint16_t next = 0;
    std::u16string name;
    if (length != 0) {
        uint16_t values[kStdBaseValues] = {};
        // Bounded by both lengths, so a shorter base part leaves the later values zero and a
        // longer one has its tail skipped through baseLength.
        for (size_t i = 0; i < kStdBaseValues && 2 * i + 2 <= std::min<size_t>(baseLength, length);
             ++i)
            values[i] = Get16(std + 2 * i);
        // Kind and base share a word, with the kind in the low four bits: 0x0051 gives kind 1 and
        // base 5.
        kind = values[1] & 0x0F;
        base = uint16_t(values[1] >> 4);
        next = uint16_t(values[2] >> 4);
        size_t at = baseLength;
        bool intact = at + 2 <= length;
        if (intact) {
            const uint16_t n = Get16(std + at);
            // The count word, the characters and a terminating zero character: a name of 6
            // characters takes 2 + 7 * 2 = 16 bytes.
            const size_t nameBytes = 2 + (size_t(n) + 1) * 2;
            intact = at + nameBytes <= length;
            // A name that is too long is left empty but still stepped over, so the lists after it
            // are found. CreateStyles later passes over a style without a name.
            if (intact && n <= kMaxStyleNameLength) {
                name.resize(n);
                for (size_t i = 0; i < n; ++i)
                    name[i] = char16_t(Get16(std + at + 2 + 2 * i));
            }
            at += nameBytes;
        }
        // An exception list runs at most to the end of the STD.
        auto upx = [&](size_t* position, size_t* start) -> size_t {
            *position = Even(*position);
            // Once one list is missing, intact stays false and the later ones read as empty too,
            // instead of being looked for at a meaningless position.
            if (!intact || *position + 2 > length) {
                intact = false;
                return 0;
            }
            const size_t upxLength =
                std::min<size_t>(Get16(std + *position), length - *position - 2);
            *start = *position + 2;
            *position = *start + upxLength;
            return upxLength;
        };
        CWordCharacterStyle chars;
        if (kind == kStyleKindParagraph) {
            size_t start = 0;
            const size_t papLength = upx(&at, &start);
            CWordParagraphStyle paras;
            // The first two bytes of the paragraph list come before its modifiers and are skipped,
            // so a list of two bytes or fewer has nothing to apply.
            if (papLength > 2) paras.ApplySprms(uint16_t(papLength - 2), std + start + 2, nullptr);
            record.para = paras.props;
            const size_t chpLength = upx(&at, &start);
            if (chpLength > 0) chars.ApplySprms(uint16_t(chpLength), std + start, nullptr);
            record.chp = chars.current;
            record.reference = chars.reference;
        } else if (kind == kStyleKindCharacter) {
            size_t start = 0;
            const size_t chpLength = upx(&at, &start);
            if (chpLength > 0) chars.ApplySprms(uint16_t(chpLength), std + start, nullptr);
            record.chp = chars.current;
            record.reference = chars.reference;
        }
    }
    // All five vectors grow together, even for an empty or unknown kind. The lookups depend on
    // their equal lengths.
    kindOf.push_back(uint8_t(kind));
    baseOf.push_back(base);
    nextOf.push_back(next);
    names.push_back(std::move(name));
    records.push_back(record);
}

// Writes the sheet's first default font into styles that name none and have no base in the sheet.
// A font number outside the font table changes nothing.
void CWordStyleSheet::GiveDefaultFont(int fontCount) {
    if (defaultFonts[0] >= fontCount) return;
    for (size_t i = 0; i < records.size(); ++i) {
        if (kindOf[i] != kStyleKindParagraph && kindOf[i] != kStyleKindCharacter) continue;
        // A style with a base in the sheet is left alone, because a font set here would count as
        // its own and override the inherited one.
        if (baseOf[i] < styleCount) continue;
        TWordCharProps& chp = records[i].chp;
        if (chp.maskA & kChpMaskFtcAscii) continue;
        chp.ftcAscii = defaultFonts[0];
        chp.maskA |= kChpMaskFtcAscii;
    }
}

// Completes each paragraph and character record with its base's values. Records are merged in
// sheet order and written back in place, so a base at a lower number passes on what it inherited
// itself.
void CWordStyleSheet::Inherit() {
    TWordStyleRecord fresh;
    fresh.para.Reset();
    fresh.chp.Reset();
    fresh.reference.Reset();
    for (size_t i = 0; i < records.size(); ++i) {
        const int kind = kindOf[i];
        if (kind != kStyleKindParagraph && kind != kStyleKindCharacter) continue;
        TWordStyleRecord record = records[i];
        const uint16_t base = baseOf[i];
        const TWordStyleRecord* b = &fresh;
        if (base < styleCount && base < records.size()) {
            b = &records[base];
        } else if (base == kIstdNil && kind == kStyleKindCharacter && !records.empty()) {
            // A character style without a base builds on style 0. Its own settings are laid over a
            // copy of that style's, so what style 0 sets counts as set here as well.
            b = &records[0];
            TWordCharProps own = records[0].chp;
            own.Overlay(record.chp);
            record.chp = own;
        }
        if (kind == kStyleKindParagraph) {
            CWordParagraphStyle paras;
            paras.props = record.para;
            paras.InheritFrom(b->para);
            record.para = paras.props;
        }
        TWordCharProps c = b->chp;
        // The base's values stay but its mask A bits go, so that the merged record can tell what
        // the style sets from what it inherits. A style without a base keeps the root bits, which
        // makes those properties count as set.
        c.maskA = base == kIstdNil ? kRootCharMask : 0;
        c.Overlay(record.chp);
        // From here on, reference holds the inherited character properties and chp the merged
        // ones; GetCharRecord puts the two together again.
        record.reference = b->chp;
        record.chp = c;
        records[i] = record;
    }
}

int CWordStyleSheet::KindOf(int istd) const {
    return istd >= 0 && size_t(istd) < kindOf.size() ? kindOf[size_t(istd)] : 0;
}

uint16_t CWordStyleSheet::BaseOf(int istd) const {
    return istd >= 0 && size_t(istd) < baseOf.size() ? baseOf[size_t(istd)] : kIstdNil;
}

uint16_t CWordStyleSheet::NextOf(int istd) const {
    return istd >= 0 && size_t(istd) < nextOf.size() ? nextOf[size_t(istd)] : 0;
}

// Answers a reference, so an unknown number needs a string that outlives the call, which is what
// kNoName provides.
const std::u16string& CWordStyleSheet::NameOf(int istd) const {
    return istd >= 0 && size_t(istd) < names.size() ? names[size_t(istd)] : kNoName;
}

uint16_t CWordStyleSheet::ParaStyleIndex(int32_t istd) const {
    if (istd < 0 || istd >= kIstdLimit || size_t(istd) >= records.size()) return defaultPara;
    return kindOf[size_t(istd)] == kStyleKindParagraph ? paraIndexOf[size_t(istd)] : defaultPara;
}

// Paragraph styles are accepted too, because CreateStyles can make a character style beside the
// paragraph style for one Word style.
uint16_t CWordStyleSheet::CharStyleIndex(int32_t istd) const {
    if (istd < 0 || istd >= kIstdLimit || size_t(istd) >= records.size()) return defaultChar;
    const int kind = kindOf[size_t(istd)];
    return kind == kStyleKindParagraph || kind == kStyleKindCharacter ? charIndexOf[size_t(istd)]
                                                                      : defaultChar;
}

void CWordStyleSheet::ReleaseStyles() {
    CTextStyles* list = linkedIn;
    // The members are emptied before anything is deleted, so a second call, such as the
    // destructor's after an explicit one, gives no use back twice.
    const std::vector<uint16_t> uses = std::move(heldUses);
    linkedIn = nullptr;
    heldUses.clear();
    if (!list) return;
    TempRef<CTextStyles> hold(list); // takes over the sheet's reference
    for (uint16_t index : uses)
        list->DeleteAt(index);
}

CWordStyleSheet::~CWordStyleSheet() {
    try {
        ReleaseStyles();
    } catch (CException* e) {
        e->Release(); // a destructor throws nothing; the uses left go with the list
    }
}

TWordInkCache::TNameLookup ModuleInkNames() {
    if (Word97ModuleEnded()) return {};
    TStringList list(kInkNameList, Word97ModuleDomain());
    return InkNamesOf(list);
}

namespace {

void SetStyleOf(CStyleList* list, uint16_t index, uint32_t tag, uint16_t to) {
    TValue value(kTypeTextStyleReference, to);
    TValue target(kTypeIndex, index);
    // A refused property is tolerated and the style keeps what it had; other failures are thrown.
    const int32_t status = list->SetProperty(tag, &value, &target);
    if (status < 0 && status != kStatusPropertyRefused) ThrowError(status);
}

} // namespace

// Gives each made style its base, merges it with an equal style if there is one, and takes a use
// of the result. The uses go back to the list remembered on the first call, so later calls must
// pass that same list.
void CWordStyleSheet::LinkBaseStyles(CTextStyles* textStyles) {
    if (!textStyles) return;
    if (!linkedIn) {
        linkedIn = textStyles;
        linkedIn->AddRef();
    }
    const size_t count = records.size();
    paraDone.assign(count, 0);
    charDone.assign(count, 0);
    // Character styles go first: the paragraph pass writes their indices into the paragraph
    // styles, and merging may still change those indices.
    for (const bool para : {false, true}) {
        std::vector<uint16_t>& indexOf = para ? paraIndexOf : charIndexOf;
        std::vector<uint16_t>& done = para ? paraDone : charDone;
        const uint16_t fallback = para ? defaultPara : defaultChar;
        // Sweeps until nothing moves, because a base may stand after its derived style. If style 5
        // is based on 7, the first sweep skips 5 and finishes 7, and the second finishes 5. Styles
        // based on each other in a circle never become ready and are left unlinked, which also
        // ends the loop.
        for (bool progress = true; progress;) {
            progress = false;
            for (size_t istd = 0; istd < count; ++istd) {
                const int kind = kindOf[istd];
                const bool takes = para
                                       ? kind == kStyleKindParagraph
                                       : kind == kStyleKindParagraph || kind == kStyleKindCharacter;
                const uint16_t index = indexOf[istd];
                if (!takes || index == fallback || done[istd] != 0) continue;
                const size_t base = baseOf[istd];
                const bool baseInList = base < count;
                const uint16_t baseIndex = baseInList ? indexOf[base] : fallback;
                // Waits for the base's final index, since merging the base may replace it. A base
                // that maps to the default style has nothing to wait for.
                if (baseInList && done[base] == 0 && baseIndex != fallback) continue;
                // Two Word styles may have been given the same index, and a style must not become
                // its own base.
                if (baseIndex != index) SetStyleOf(textStyles, index, kStylePropBase, baseIndex);
                if (para) SetStyleOf(textStyles, index, kParaPropCharStyle, charIndexOf[istd]);
                uint16_t result = index;
                if (const int16_t equal = MergeWithEqualStyle(textStyles, int16_t(index));
                    equal > 0)
                    result = static_cast<uint16_t>(equal);
                indexOf[istd] = result;
                // Doubles as the finished mark, with zero meaning still pending.
                done[istd] = result;
                if (result != fallback) {
                    textStyles->Elements()->UseAt(result);
                    heldUses.push_back(result);
                }
                progress = true;
            }
        }
    }
}

void SetWordStyleProperty(CTextStyles* styles, int16_t* slot, bool inPlace, uint32_t tag,
                          const TValue& value) {
    // Direct formatting may move the slot to another style, while the in-place form changes the
    // style the slot names and leaves the slot as it is.
    if (!inPlace) {
        styles->SetDirectProperty(slot, tag, &value, 0);
        return;
    }
    // Passing through uint16_t keeps the index from being sign-extended.
    TValue target(kTypeIndex, uintptr_t(uint16_t(*slot)));
    styles->SetProperty(tag, &value, &target);
}

namespace {

// The names new styles carry until every style of the sheet is made, so that no name of the
// document meets a style that is not finished yet.
constexpr char16_t kPendingNameMark = 0xE837;

void NameStyle(CTextStyles* styles, uint16_t index, const std::u16string& name) {
    TempRef<CStr> text(new CStr(name.c_str()));
    TValue value(text.Get(), kTypeCStr);
    TValue target(kTypeIndex, uintptr_t(index));
    const int32_t status = styles->SetProperty(kStylePropName, &value, &target);
    if (status < 0 && status != kStatusPropertyRefused) ThrowError(status);
}

} // namespace

// Makes a paragraph style, a character style or both for each named Word style, as the options
// ask. Either all are made or the sheet falls back to the default styles and the exception goes on
// to the caller.
void CWordStyleSheet::CreateStyles(CTextStyles* textStyles, const TWordFont* fonts,
                                   size_t fontCount, const CWord97LanguageList* languages,
                                   uint32_t options) {
    if (!textStyles || !(options & (kStyleOptionCharStyles | kStyleOptionParaStyles))) return;
    // Each style made, with its one use (its name's) and the Word style whose name it takes.
    struct TMade {
        uint16_t index;
        size_t istd;
    };
    std::vector<TMade> made;
    const auto newStyle = [&](uint32_t kind, size_t istd) {
        const CStr pending((names[istd] + kPendingNameMark).c_str());
        const int32_t index = textStyles->AddStyleElement(kind, 0, &pending, nullptr, 0);
        // A list too full for the text's 16-bit style numbers takes no more.
        if (index > INT16_MAX) textStyles->DeleteAt(index);
        if (index <= 0 || index > INT16_MAX) ThrowError(kWordErrorDamaged);
        return int16_t(index);
    };
    try {
        for (size_t istd = 0; istd < records.size(); ++istd) {
            const int kind = kindOf[istd];
            const bool para = kind == kStyleKindParagraph;
            if ((!para && kind != kStyleKindCharacter) || names[istd].empty()) continue;
            const TWordStyleRecord& r = records[istd];
            if (para && (options & kStyleOptionParaStyles)) {
                CWordParagraphStyle style;
                style.props = r.para;
                const int16_t index = newStyle(kCParaStyleClassTag, istd);
                // A failure takes the new style's use with it.
                style.ToTextStyle(textStyles, *this, uint16_t(istd), true, index);
                // Recorded only after ToTextStyle succeeds. Recorded earlier, a style whose
                // conversion failed would lose its use twice, there and in the handler below.
                made.push_back({uint16_t(index), istd});
                paraIndexOf[istd] = uint16_t(index);
            }
            // Not tied to the kind: a paragraph style's character properties get a character style
            // of their own.
            if (options & kStyleOptionCharStyles) {
                CWordCharacterStyle style;
                style.current = r.chp;
                style.reference = r.reference;
                const int16_t index = newStyle(kCCharStyleClassTag, istd);
                style.ToTextStyle(textStyles, *this, fonts, fontCount, languages, uint16_t(istd),
                                  true, index);
                made.push_back({uint16_t(index), istd});
                charIndexOf[istd] = uint16_t(index);
            }
        }
        for (const TMade& m : made)
            NameStyle(textStyles, m.index, names[m.istd]);
    } catch (...) {
        for (const TMade& m : made)
            textStyles->DeleteAt(m.index);
        // The indices may name styles just deleted, so all of them return to the defaults.
        paraIndexOf.assign(records.size(), defaultPara);
        charIndexOf.assign(records.size(), defaultChar);
        throw;
    }
    // Linking needs the indices of all styles, as a base can come later in the sheet than the
    // styles built on it.
    LinkBaseStyles(textStyles);
}

void CWordStyleSheet::SetStyleIndices(int istd, uint16_t para, uint16_t chr) {
    if (istd < 0 || size_t(istd) >= records.size()) return;
    paraIndexOf[size_t(istd)] = para;
    charIndexOf[size_t(istd)] = chr;
}

// Supplies the starting values for a paragraph of this style. An unknown number leaves the
// caller's values in place.
void CWordStyleSheet::GetParaRecord(int istd, TWordParaProps& out) const {
    if (istd >= 0 && istd < styleCount && size_t(istd) < records.size())
        out = records[size_t(istd)].para;
    // Cleared in either case, so that bits set afterwards in these two masks mark the paragraph's
    // own properties and not the style's.
    out.papMaskA = 0;
    out.sepMaskA = 0;
}

// Lays the style's record over the inherited one. For kIstdNil it answers style 0, and for other
// unknown numbers it leaves `out` untouched.
void CWordStyleSheet::GetCharRecord(int istd, TWordCharProps& out) const {
    if (istd >= 0 && istd < styleCount && size_t(istd) < records.size()) {
        const TWordStyleRecord& r = records[size_t(istd)];
        out = r.reference;
        out.Overlay(r.chp);
        // Copied whole after the overlay, so the style's merged flags stand whatever the overlay
        // made of them.
        if (r.chp.maskA & kChpMaskFlags0) out.flags0 = r.chp.flags0;
    } else if (istd == kIstdNil && !records.empty()) {
        out = records[0].chp;
    }
}

// Like GetCharRecord, but gives the merged record alone, without laying it over the reference.
void CWordStyleSheet::GetCharRecordPlain(int istd, TWordCharProps& out) const {
    if (istd >= 0 && istd < styleCount) {
        if (size_t(istd) < records.size()) {
            out = records[size_t(istd)].chp;
        } else {
            // Reached when the sheet declares more styles than kMaxStyles and the number lies
            // beyond those kept.
            out.Reset();
        }
    } else if (istd == kIstdNil && !records.empty()) {
        out = records[0].chp;
    }
}

void CWordStyleSheet::UseDrawStyles(CDrawStyleList* drawStyles, TWordInkCache::TNameLookup names) {
    // The old cache goes first, so a null list leaves none and InkFor then answers 0.
    inks.reset();
    if (drawStyles) inks = std::make_unique<TWordInkCache>(drawStyles, std::move(names));
}

void CWordStyleSheet::UseDrawStyles(CDrawStyleList* drawStyles) {
    UseDrawStyles(drawStyles, drawStyles ? ModuleInkNames() : TWordInkCache::TNameLookup());
}

int16_t CWordStyleSheet::InkFor(int ico, bool dotted, uint32_t rgb, bool hasRgb) {
    return inks ? inks->InkFor(ico, dotted, rgb, hasRgb) : 0;
}

} // namespace Word97
