/*
 * Keeps a document's measuring units as styles, each with a factor to the internal unit, and turns
 * numbers into text with a unit and back. A unit's properties live in its record; Validate works
 * them into cached values, which Refresh renews once the generation shared by the lists has moved
 * on, so code that alters units calls CUnitList::Changed. A reference holds an index and the
 * number of an inherited list, index 0 standing for the internal unit. Static objects here
 * register the value type, the text converter and the document hooks.
 */
#include "components/styles/unit_list.h"

#include "components/kernel/mivo_component.h"
#include "components/styles/style_list_messages.h"
#include "components/styles/style_reference_type.h"
#include "components/styles/unit_ui_list.h"
#include "components/values/text_to_value.h"
#include "core/dictionaries/tagged_access.h"
#include "core/kernel/class_list.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/data_exchange.h"
#include "core/kernel/drop_types.h"
#include "core/kernel/exception.h"
#include "core/kernel/memory.h"
#include "core/kernel/message.h"
#include "core/kernel/module_resources.h"
#include "core/kernel/parameter_record.h"
#include "core/kernel/resource_spec.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/storage_item.h"
#include "core/kernel/token.h"
#include "core/kernel/type_registry.h"
#include "core/kernel/types_array.h"
#include "core/kernel/value.h"
#include "core/lists/ind_list.h"
#include "core/lists/use_var_list.h"
#include "core/number_text/arithmetic.h"
#include "core/number_text/decimal_record.h"
#include "core/number_text/scan_value_info.h"
#include "core/persistence/cluster.h"
#include "core/streams/item_stream.h"
#include "core/strings/named_reference.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "storage/documents/mivo_document.h"

#include <cmath>
#include <cstring>
#include <vector>

TClass CUnit::sClass(kCUnitClassTag, kCStyleClassTag, 0, &CUnit::RegisterClass);
TClass CUnitList::sClass(kCUnitListClassTag, kCStyleListClassTag, 0, &CUnitList::RegisterClass);

namespace {

// The list's answers about its units: the palette that shows them.
constexpr uint32_t kUnitPalette = 0x145D067;
// The list flags of a new unit list.
constexpr uint16_t kUnitListFlags = 0x480;
// The longest abbreviation kept, in bytes.
constexpr int32_t kAbbreviationRoom = 128;
// Readers of a 'Unit' resource stop at this many units (the count is a signed 16-bit word).
constexpr int16_t kMostResourceUnits = 1000;
// Blank and tab separate a number from its unit.
bool IsBlankChar(char16_t c) {
    // 0xA0 is the no-break space, which may stand between a number and its unit as well.
    return c == u' ' || c == u'\t' || c == 0xA0;
}
// Coarse: everything from 0xC0 up counts as a letter, signs among them. It serves to keep a
// compound unit's abbreviation from matching the start of a longer word.
bool IsLetter(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c >= 0xC0;
}
// Folds A to Z alone; accented and non-Latin letters must match in their exact case.
char16_t Folded(char16_t c) {
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

CObject* MakeUnit(uintptr_t owner) {
    return new CUnit(reinterpret_cast<const CObject*>(owner));
}
CObject* MakeStoredUnitList(const RItem& item, TClassInstanceSize size) {
    return new CUnitList(item, size);
}

// Strips the list number in the top bits, so entry 5 of an inherited list gives 5 as well. Code
// that must stay within this list has to test the top bits separately.
int32_t RefIndex(int32_t reference) {
    return static_cast<int32_t>(static_cast<uint32_t>(reference) & kStyleIndexMask);
}

// A unit reference out of a value: the payload of a unit reference, else the value as a number.
int32_t RefOf(const TValue* value) {
    // No value or an empty one reads as 0, which as a reference means no unit, that is, the
    // internal one.
    if (!value || value->IsEmpty()) return 0;
    if (value->Type() == kTypeUnitRef) return static_cast<int32_t>(value->payload);
    return value->GetInt32();
}

// A number formatted as the general number format does, with that many decimals.
std::u16string Formatted(double number, int decimals, TScanValueInfo* settings) {
    CStr text;
    TDecimalRecord::TNumToGeneral(number, decimals, false, &text, settings, 0);
    return text.ToUTF16();
}

// The length of `word` when the text at `at` starts with it, in any case; else 0.
int32_t StartsWith(const char16_t* text, int32_t at, int32_t end, const std::u16string& word) {
    const auto length = static_cast<int32_t>(word.size());
    // An empty word answers 0, the same as no match, so a unit without an abbreviation is not
    // recognised in text.
    if (length == 0 || end - at < length) return 0;
    for (int32_t k = 0; k < length; ++k)
        if (Folded(text[at + k]) != Folded(word[static_cast<size_t>(k)])) return 0;
    return length;
}

bool OnlyBlanks(const char16_t* text, int32_t at, int32_t end) {
    for (; at < end; ++at)
        if (!IsBlankChar(text[at])) return false;
    return true;
}

// The number at `at` (blanks skipped first); moves `at` behind it.
bool ReadNumber(const char16_t* text, int32_t end, int32_t* at, double* out) {
    // The caller's position moves over the blanks even if no number follows, so after a failure it
    // must not be taken as unchanged.
    while (*at < end && IsBlankChar(text[*at]))
        ++*at;
    if (*at >= end) return false;
    THandle handle(const_cast<char16_t*>(text));
    int intLength = 0;
    int intValue = 0;
    int numberLength = 0;
    double number = 0;
    ScanUniNumber(handle, *at, end, nullptr, kScanSign | kScanDecimals, &intLength, &intValue,
                  &numberLength, &number);
    // A length of 0 means that no number starts here. Infinite and undefined numbers are refused
    // too, so callers can calculate with the result unchecked.
    if (numberLength <= 0 || !std::isfinite(number)) return false;
    *at += numberLength;
    *out = number;
    return true;
}

// The drag's verdict when it offers units.
constexpr int32_t kDropAccepted = 40;
// The list's plain title.
constexpr uint32_t kUnitListPropTitle = 0x6A03A;

// Reads the unit of the text behind a number for every context that belongs to a document with
// a unit list (or is one).
CUnitList* UnitListOf(CObject* context) {
    if (!context) return nullptr;
    // A list serves as its own context, which TextToPoints relies on when it passes itself.
    if (context->IsA(kCUnitListClassTag)) return static_cast<CUnitList*>(context);
    // A document is its own; any other object lies in one.
    auto* document = dynamic_cast<CMivoDocument*>(
        context->IsA(kCDocumentClassTag) ? context : context->SearchDocument());
    if (!document) return nullptr;
    return document->UnitList();
}

// ---- unit references in values ----

// The name of the unit a reference names in the context's unit list (the internal unit's name
// for index 0), a new string; null without such a unit.
CStr* UnitNameOf(CObject* context, uint32_t reference) {
    CUnitList* list = UnitListOf(context);
    if (!list) return nullptr;
    // Index 0 skips the lookup because it names the internal unit. Any other index must lead to a
    // unit: UnitName falls back to the internal unit's text, and a dangling reference would
    // otherwise pass for the internal unit.
    if (RefIndex(static_cast<int32_t>(reference)) != 0 &&
        !list->UnitAt(static_cast<int32_t>(reference)))
        return nullptr;
    auto* name = new CStr;
    list->UnitName(static_cast<int32_t>(reference), name);
    return name;
}

// C++ does not convert a pointer to a function returning CUnitList* into one returning
// CStyleList*, so the kind record needs this wrapper.
CStyleList* UnitStyleListOf(CObject* context) {
    return UnitListOf(context);
}
// The last member is false: a name that no unit bears fails to convert and does not create a unit.
const TStyleReferenceKind kUnitReferences{kTypeUnitRef, kCUnitClassTag, &UnitStyleListOf, false};

// A reference equals the same reference or the unit's name; its text is the unit's name; a name
// becomes the reference of the named unit of the context's list.
uint32_t UnitReferenceTypeManager(int32_t operation, void* block) {
    switch (operation) {
    case kOpEqual:
        return CompareNamedReference(static_cast<TCompareBlock*>(block), kTypeUnitRef, &UnitNameOf);
    case kOpPromote:
    case kOpConvertTo:
        return PromoteNamedReference(static_cast<TConvertBlock*>(block), &UnitNameOf);
    default:
        return StyleReferenceTypeManager(kUnitReferences, operation, block);
    }
}
TTypeRegistrator sUnitReferenceType(kTypeUnitRef, &UnitReferenceTypeManager);

// The units of the object's measures read a number's unit (a view's list, else the document's).
bool UnitConverter(TText2ValuePB* pb) {
    TempRef<IVLMeasureKind2Unit> units(static_cast<IVLMeasureKind2Unit*>(
        AcquireMeasureKind2Unit(pb->context, kIID_IVLMeasureKind2Unit)));
    // `own` lives until the conversion is done, so a list acquired from the view cannot go while
    // it is read. Without such a list the context's own document supplies one.
    TempRef<CUnitList> own;
    if (units) own.Attach(units->AcquireUnitList());
    CUnitList* list = own ? own.Get() : UnitListOf(pb->context);
    return list && list->UITextToValue(pb);
}
TText2ValueReg sUnitConverter(&UnitConverter);

// A document that goes lets go of its unit list's registrations first, while the list's
// cluster is still there (the document's own registrations go only after its clusters).
// The hook installed before this one (another list's) is called first.
CMivoDocument::TUnitListRelease sReleaseBeforeUnits = nullptr;
// Its constructor runs during static initialisation and hands the document class two functions, so
// that class can recognise and release unit lists without this file's types.
struct TUnitListReleaseInstaller {
    TUnitListReleaseInstaller() {
        CMivoDocument::SetUnitListOf([](CObject* head) {
            return head && head->IsA(kCUnitListClassTag) ? static_cast<CUnitList*>(head) : nullptr;
        });
        sReleaseBeforeUnits = CMivoDocument::SetUnitListRelease([](CMivoDocument* document) {
            // The earlier hook is kept in a file-level variable because a lambda passed as a plain
            // function pointer cannot capture it.
            if (sReleaseBeforeUnits) sReleaseBeforeUnits(document);
            // The list may be registered under both tags, and each is cleared separately. A
            // registration that holds something other than a unit list is left alone.
            for (const uint32_t tag : {kRespUnits, kRespUnitRefs})
                if (dynamic_cast<CUnitList*>(document->ObjectResp(tag)))
                    document->UnRegObjectResp(tag);
        });
    }
};
TUnitListReleaseInstaller sUnitListReleaseInstaller;

} // namespace

CObject gMeasureChangeInformer;

// ---- units ----

void CUnit::RegisterClass() {
    // The maker's number ties the parameter declaration to MakeUnit, which receives the style home
    // as its single argument.
    const int32_t maker = RegisterMaker(sClass.tag, &MakeUnit);
    gConstructorList->AddParameter(maker, kParamStyleHome, kTypeObjectPtr, 0, 4, 0);
}

CUnit::CUnit(const CObject* owner) : CStyle(owner) {}

// The token belongs to the set although it can just be read: GetStyleProp answers it, SetStyleProp
// refuses it.
bool CUnit::IsUnitProp(uint32_t tag) {
    switch (tag) {
    case kUnitPropDivisor:
    case kUnitPropMultiplier:
    case kUnitPropBase:
    case kUnitPropAbbreviation:
    case kUnitPropCompound:
    case kUnitPropSubUnit:
    case kUnitPropDecimals:
    case kUnitPropToken:
        return true;
    default:
        return false;
    }
}

CUnitList* CUnit::UnitList() const {
    // Null while the unit lies in no list or in one of another class; callers test for that.
    return dynamic_cast<CUnitList*>(List());
}

// Reads the unit's own record, not the cached value. An absent element, or one of another size,
// counts as 0, the reference to no unit.
int32_t CUnit::StoredRef(uint32_t tag) {
    TStyleOwnData own(this);
    int32_t ref = 0;
    if (!own.Get() || own.Get()->GetTypedData(tag, kTypeUnitRef, &ref, sizeof ref) !=
                          static_cast<int32_t>(sizeof ref))
        return 0;
    return ref;
}

double CUnit::StoredDouble(uint32_t tag, double fallback) {
    TStyleOwnData own(this);
    double d = 0;
    if (!own.Get() ||
        own.Get()->GetTypedData(tag, kTypeDouble, &d, sizeof d) != static_cast<int32_t>(sizeof d))
        return fallback;
    // Zero, negative and non-finite values give way to the fallback, so Validate can divide by the
    // result.
    return std::isfinite(d) && d > 0 ? d : fallback;
}

// Works the record into the cached values. The factor says how many internal units one unit holds:
// the base's factor / divisor * multiplier, or multiplier / divisor without a base. On a base of
// factor 72, a multiplier of 12 and a divisor of 1 give 864.
void CUnit::Validate(uint16_t flags) {
    divisor = StoredDouble(kUnitPropDivisor, 1);
    multiplier = StoredDouble(kUnitPropMultiplier, 1);
    baseUnit = StoredRef(kUnitPropBase);
    compound = (StyleFlags() & kUnitCompoundFlag) != 0;
    // The sub-unit counts for compound units alone; a reference still in the record of a plain
    // unit is ignored.
    subUnit = compound ? StoredRef(kUnitPropSubUnit) : 0;
    decimals = 0;
    if (TStyleOwnData own(this); own.Get()) {
        int16_t d = 0;
        if (own.Get()->GetTypedData(kUnitPropDecimals, kTypeInt16, &d, sizeof d) ==
            static_cast<int32_t>(sizeof d))
            decimals = d < 0 ? 0 : (d > kUnitMaxDecimals ? kUnitMaxDecimals : d);
    }
    // The value for a unit without a usable base. It also stands when the reference leads nowhere,
    // to the unit itself or into a loop.
    factor = multiplier / divisor;
    CUnitList* list = UnitList();
    CUnit* base = list && RefIndex(baseUnit) > 0 ? list->UnitAt(baseUnit) : nullptr;
    // Asking the base for its factor may validate it and so climb the whole chain; `computing`
    // marks the units on the way. If A and B are based on each other and A is asked, B finds A
    // marked, keeps its own quotient, and A builds on that.
    if (base && base != this && !computing) {
        // A chain of bases that leads back here is damaged: the unit then counts alone.
        computing = true;
        try {
            if (!base->computing) factor = base->Factor() / divisor * multiplier;
        } catch (...) {
            // The mark must go on an exception too. Left standing, it would make this unit and
            // those based directly on it ignore their bases from then on.
            computing = false;
            throw;
        }
        computing = false;
    }
    // Long chains can overflow or shrink to 0 although each step is valid. The conversions divide
    // by the factor, so it must stay finite and above 0.
    if (!std::isfinite(factor) || factor <= 0) factor = 1;
    abbreviation.clear();
    if (TStyleOwnData own(this); own.Get()) {
        char16_t buffer[kAbbreviationRoom / 2] = {};
        const int32_t n =
            own.Get()->GetTypedData(kUnitPropAbbreviation, kTypeUnicodeText, buffer, sizeof buffer);
        // The answer is a size in bytes, two for each UTF-16 unit: 4 bytes make two characters.
        if (n > 0) abbreviation.assign(buffer, static_cast<size_t>(n) / 2);
    }
    // Noted after the values are read, so an exception further up does not mark old values as
    // current.
    generation = CUnitList::Generation();
    CStyle::Validate(flags);
}

void CUnit::Refresh() {
    // The generation is shared because a factor depends on other units: a change to one unit may
    // outdate any unit based on it, and this one cannot tell which. The price is that a single
    // change makes every unit validate again at its next use.
    if (generation != CUnitList::Generation() || !IsValid()) Validate(0);
}

double CUnit::Factor() {
    Refresh();
    return factor;
}
bool CUnit::Compound() {
    Refresh();
    return compound;
}
int16_t CUnit::Decimals() {
    Refresh();
    return decimals;
}
int32_t CUnit::BaseRef() {
    Refresh();
    return baseUnit;
}
// Null for a plain unit, for the internal unit as sub-unit and for a unit naming itself. Callers
// then take the part behind the abbreviation as internal units.
CUnit* CUnit::SubUnit() {
    Refresh();
    CUnitList* list = UnitList();
    if (!compound || !list || RefIndex(subUnit) == 0) return nullptr;
    CUnit* sub = list->UnitAt(subUnit);
    return sub == this ? nullptr : sub;
}

// Refers to the cached string, which the next Validate overwrites; a caller that changes units in
// between needs a copy.
const std::u16string& CUnit::Abbreviation() {
    Refresh();
    return abbreviation;
}

int32_t CUnit::Conversion(int32_t fixed, bool toUnit) {
    const double f = Factor();
    const double converted = toUnit ? fixed / f : fixed * f;
    const double rounded = std::trunc(converted + 0.5);
    // Converting a double beyond the range of int32_t is undefined in C++, so the result stops at
    // the limits instead.
    if (rounded >= 2147483647.0) return INT32_MAX;
    if (rounded <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(rounded);
}

// An integer argument picks the rounding overload above, so a whole number that should keep its
// fraction must be passed as a double.
double CUnit::Conversion(double value, bool toUnit) {
    const double f = Factor();
    return toUnit ? value / f : value * f;
}

double CUnit::ConversionFx2TNum(int32_t fixed, bool toUnit) {
    // Reads 16.16 fixed point: 98304 is 1.5. Dividing by a double also selects the overload that
    // does not round.
    return Conversion(fixed / 65536.0, toUnit);
}

double CUnit::TNumConversion(const TValue* value, bool toUnit) {
    if (!value) return 0;
    return Conversion(value->GetDouble(), toUnit);
}

int32_t CUnit::FixedConversion(const TValue* value, bool toUnit) {
    // The value comes as an ordinary number and leaves as 16.16 fixed point, rounded to the
    // nearest step. With a factor of 72, the value 36 becomes 0.5 of the unit, so 32768.
    const double scaled = std::floor(TNumConversion(value, toUnit) * 65536.0 + 0.5);
    if (scaled >= 2147483647.0) return INT32_MAX;
    if (scaled <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(scaled);
}

int32_t CUnit::GetStyleProp(uint32_t tag, TValue* out, bool flag) {
    switch (tag) {
    case kUnitPropDivisor:
    case kUnitPropMultiplier: {
        // Read from the record with 1 as fallback, so the answer matches what Validate calculates
        // with.
        const double d = StoredDouble(tag, 1);
        out->AddToList(kTypeDouble, &d, static_cast<int16_t>(sizeof d), false, false);
        return 0;
    }
    case kUnitPropBase:
    case kUnitPropSubUnit:
        // Compound() refreshes first, so the answer follows the current flag and not an outdated
        // cache.
        if (tag == kUnitPropSubUnit && !Compound()) return kStatusPropertyRefused;
        out->AddToList(kTypeUnitRef, static_cast<uint32_t>(StoredRef(tag)), false);
        return 0;
    case kUnitPropAbbreviation: {
        CStr* text = new CStr(Abbreviation().c_str());
        out->AddToList(text, kTypeCStr, false);
        text->Release();
        return 0;
    }
    case kUnitPropCompound:
        out->AddToList(kTypeBoolean, Compound() ? 1u : 0u, false);
        return 0;
    case kUnitPropDecimals:
        out->AddToList(kTypeInt16, static_cast<uint16_t>(Decimals()), false);
        return 0;
    case kUnitPropToken: {
        // The token is made by the list from the unit's index, so a unit outside a list has none.
        if (!List()) return kStatusPropertyRefused;
        TToken token;
        List()->MakeStyleToken(Index(), &token);
        out->AddToList(&token, true, false);
        return 0;
    }
    default:
        return CStyle::GetStyleProp(tag, out, flag);
    }
}

int32_t CUnit::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    // Units answer a fixed text here and do not describe their difference from a base style.
    if (!parameter && tag == kStylePropDifference) {
        CStr* text = NewResGetConstString(kUnitTextsList, kUnitTextDifference, nullptr);
        if (!text) return kStatusPropertyRefused;
        out->AddToList(text, kTypeCStr, false);
        text->Release();
        return 0;
    }
    return CStyle::GetProperty(tag, out, parameter, flag);
}

int32_t CUnit::SetStyleProp(uint32_t tag, const TValue* value, CStyle*, Sorvex::ITaggedAccess* data,
                            uint16_t) {
    if (!data) return kStatusPropertyRefused;
    CUnitList* list = UnitList();
    int32_t status = 0;
    switch (tag) {
    case kUnitPropDivisor:
    case kUnitPropMultiplier: {
        // The test below is written as !(d > 0) because comparisons with NaN are false: it catches
        // NaN together with 0 and negative numbers. A missing value counts as 0.
        const double d = value ? value->GetDouble() : 0;
        // Both must be greater than 0.
        if (!(d > 0) || !std::isfinite(d)) IntRangeCheck(0, 0, INT32_MAX, 0x1, kTypeInt32, this);
        status = data->SetTypedData(tag, kTypeDouble, &d, sizeof d);
        break;
    }
    case kUnitPropBase:
    case kUnitPropSubUnit: {
        const int32_t ref = RefOf(value);
        // Index 5 of an inherited list is another unit than index 5 here, so the own index counts
        // as self-based just when the top bits are 0. A unit naming itself as sub-unit passes this
        // test; SubUnit() answers null for it.
        if (tag == kUnitPropBase && RefIndex(ref) == Index() && (ref >> kStyleChainShift) == 0)
            return kStatusUnitSelfBased;
        if (ref >> kStyleChainShift) return kStatusPropertyRefused; // only units of this list
        // Index 0 needs no entry: it sets the internal unit as base, or no sub-unit.
        if (list && RefIndex(ref) > 0 && !list->UnitAt(ref)) return kStatusNoStyleAtIndex;
        const int32_t before = StoredRef(tag);
        // The new use is taken before the old one is given back. When the same unit is set again,
        // the other order could let its count drop to nothing and the unit go before it is used
        // anew.
        if (list && RefIndex(ref) > 0) list->UseFreeAt(RefIndex(ref), true);
        status = data->SetTypedData(tag, kTypeUnitRef, &ref, sizeof ref);
        if (list && RefIndex(before) > 0) list->UseFreeAt(RefIndex(before), false);
        // Giving a unit a sub-unit makes it compound, otherwise Validate would ignore the
        // reference just stored.
        if (tag == kUnitPropSubUnit && !(StyleFlags() & kUnitCompoundFlag))
            SetStyleFlags(kUnitCompoundFlag, false);
        break;
    }
    case kUnitPropAbbreviation: {
        CStr* text = value ? value->AcquireStr() : nullptr;
        std::u16string abbreviation = text ? text->ToUTF16() : std::u16string();
        if (text) text->Release();
        // The limit is in bytes: 128 bytes are 64 UTF-16 units, exactly the room of the buffer
        // that Validate reads into.
        if (abbreviation.size() * 2 > static_cast<size_t>(kAbbreviationRoom))
            abbreviation.resize(kAbbreviationRoom / 2);
        status = data->SetTypedData(tag, kTypeUnicodeText, abbreviation.data(),
                                    static_cast<uint32_t>(abbreviation.size() * 2));
        break;
    }
    case kUnitPropCompound: {
        const bool on = value && value->GetBoolean();
        // The second argument of SetStyleFlags clears the flag when true, hence the negation.
        SetStyleFlags(kUnitCompoundFlag, !on);
        if (!on) {
            // The reference has to be read before the element is removed, or the use it holds
            // could not be given back.
            const int32_t sub = StoredRef(kUnitPropSubUnit);
            data->Remove(kUnitPropSubUnit);
            if (list && RefIndex(sub) > 0) list->UseFreeAt(RefIndex(sub), false);
        }
        status = kStatusStyleChanged;
        break;
    }
    case kUnitPropDecimals: {
        const int32_t d = value ? value->GetInt32() : 0;
        // The range is checked on the full 32-bit number, before the cast to 16 bits could turn a
        // large one into a small valid one.
        IntRangeCheck(0, d, kUnitMaxDecimals, 0, kTypeInt16, this);
        const auto d16 = static_cast<int16_t>(d);
        status = data->SetTypedData(tag, kTypeInt16, &d16, sizeof d16);
        break;
    }
    default:
        return kStatusPropertyRefused;
    }
    // Caches of other units may build on this value, so the generation moves on for all of them.
    CUnitList::Changed();
    if (list) list->DocumentDirty(true);
    // A success is reported as a change even if the stored value was the same.
    return status < 0 ? status : kStatusStyleChanged;
}

void CUnit::UseFreeRefs(bool use, Sorvex::ITaggedAccess* data) {
    CStyle::UseFreeRefs(use, data);
    CUnitList* list = UnitList();
    if (!list || !data) return;
    // Takes or gives back the uses held by the references in `data`, which need not be the unit's
    // current record. The unit's own index and entries of inherited lists are passed over.
    for (uint32_t tag : {kUnitPropBase, kUnitPropSubUnit}) {
        int32_t ref = 0;
        if (data->GetTypedData(tag, kTypeUnitRef, &ref, sizeof ref) ==
                static_cast<int32_t>(sizeof ref) &&
            RefIndex(ref) > 0 && RefIndex(ref) != Index() && (ref >> kStyleChainShift) == 0)
            list->UseFreeAt(RefIndex(ref), use);
    }
    CUnitList::Changed();
}

void CUnit::CloneRefs(CStyle* source, TStyleClonePB* pb) {
    auto* from = dynamic_cast<CUnit*>(source);
    CUnitList* list = UnitList();
    if (!from || !from->UnitList() || !list) return;
    // The compound property is a style flag and not an element of the record, so it has to be
    // carried over by itself.
    if (from->Compound()) SetStyleFlags(kUnitCompoundFlag, false);
    // Inside one list the copied indexes still name the same units, and the base class can treat
    // them.
    if (from->UnitList() == list) {
        CStyle::CloneRefs(source, pb);
        CUnitList::Changed();
        return;
    }
    TStyleOwnData own(this);
    Sorvex::ITaggedAccess* data = own.Get();
    if (!data) return;
    for (uint32_t tag : {kUnitPropBase, kUnitPropSubUnit}) {
        int32_t ref = 0;
        const bool had = data->GetTypedData(tag, kTypeUnitRef, &ref, sizeof ref) ==
                         static_cast<int32_t>(sizeof ref);
        if (!had) continue;
        // The copied index counts in the source's list and could name an unrelated unit here, so
        // it goes first. If nothing is transferred, the unit is left without the reference and not
        // with a wrong one.
        data->Remove(tag);
        if (RefIndex(ref) <= 0 || (ref >> kStyleChainShift) != 0 || RefIndex(ref) == from->Index())
            continue;
        // The transfer may move the list's elements: the record is let go meanwhile.
        data->Detach(true);
        // Brings the referenced unit into this list and answers its index here, which is stored
        // under the same tag once the record is attached again.
        const int32_t moved = list->Transfer(from->UnitList(), RefIndex(ref),
                                             kStyleTransferBetweenLists, kCUnitClassTag);
        data->Detach(false);
        if (moved > 0) data->SetTypedData(tag, kTypeUnitRef, &moved, sizeof moved);
    }
    CUnitList::Changed();
    Invalidate(0, kInvalNoDocuReport);
}

int32_t CUnit::CollectTitle(TValue* out) {
    if (!out || !Named()) return 0;
    CStr* name = Name(nullptr);
    if (!name) return 0;
    // The name is not released here, since the receiver of the title comes to own it.
    AddStyleIconTitle(out, kUnitTitleIcon, BaseDomain(), name);
    return 0;
}

uint16_t CUnit::InitializeNew(uint16_t flags, const TValue*, const TRecord*, TMessage*) {
    if (!Named() && List() && Index() > 0) {
        CStr name;
        ResGetString(kUnitTextNewName, kUnitTextsList, nullptr, &name);
        if (!name.IsEmpty()) {
            // Both the unit and the list's entry take the name index. The filters of the lists
            // shown to the user test the entry's header and pass over styles whose name index is
            // 0.
            const int32_t n = List()->AddName(name, static_cast<uint32_t>(Index()));
            SetNameIndex(n);
            List()->SetStyleNameIndex(Index(), n);
        }
    }
    // Fills in a default where there is no abbreviation; one that came with the new unit stays.
    if (Abbreviation().empty()) {
        TStyleOwnData own(this);
        CStr* text = NewResGetConstString(kUnitTextsList, kUnitTextNewAbbreviation, nullptr);
        if (own.Get() && text) {
            const std::u16string a = text->ToUTF16();
            own.Get()->SetTypedData(kUnitPropAbbreviation, kTypeUnicodeText, a.data(),
                                    static_cast<uint32_t>(a.size() * 2));
        }
        if (text) text->Release();
        CUnitList::Changed(); // the cached abbreviation is read again
    }
    return flags;
}

// ---- the list ----

void CUnitList::RegisterClass() {
    // The messages first: the class's method table is made as the class is registered.
    CObject::RegisterMessageMethod(&sClass, kMsgStyleListDropTest,
                                   &StyleListDropTestMessage<CUnitList>);
    // The handler unpacks the class tag from the message and calls SetDataFromToken of this class.
    CObject::RegisterMessageMethod(&sClass, kMsgSetDataFromToken,
                                   &StyleListSetDataFromTokenMessage<CUnitList>);
    gClassList->RegisterClass(&sClass, 1, sizeof(CUnitList), &MakeStoredUnitList);
}

int32_t CUnitList::DropTest(IDropTypes* drag, TActaDropTestResult* result) {
    return StyleKindDropTest(drag, result, kCUnitClassTag, kDropAccepted);
}

int32_t CUnitList::SetDataFromToken(TMessage* message, uint32_t classTag) {
    if (message && classTag == kCUnitListClassTag) {
        TToken token(this, nullptr);
        message->SetElement(kElemDirectObject, &token, true);
    }
    // Passed on in either case: the base goes on with the message, which by now may carry this
    // list's token as its direct object.
    return kStatusPassToBase;
}

void CUnitList::FlattenExtra(int16_t phase, void* parameterBlock) {
    FlattenAsDocumentList(phase, parameterBlock, kRespUnits, kRespUnitRefs, kUnitListCompFlagsSet,
                          kUnitListCompFlagsCleared);
}

void CUnitList::ForgetDocument(CDocument* document) {
    ForgetResponsibilities(document, kRespUnits, kRespUnitRefs);
}

CObject* CUnitList::Clone(TClonePB* pb) {
    // CloneAsNewList calls this function to make the empty target list in the destination.
    CObject* made = CloneAsNewList(
        pb, [](CObject* destination) -> CStyleList* { return new CUnitList(destination); });
    Changed(); // the copied units' factors are worked out anew
    return made;
}

CUnitList::CUnitList(const CObject* owner) : CStyleList(owner, nullptr, kUnitListFlags, 0) {
    SetStyleRefType(kTypeUnitRef);
}

CUnitList::~CUnitList() {
    // Gives back the list's own reference to the shared list; holders elsewhere keep theirs.
    if (sharedUIList) sharedUIList->Release();
}

CIndList* CUnitList::AcquireUIList(uint32_t classTag, int16_t options) {
    if (classTag != kCUnitClassTag) return CStyleList::AcquireUIList(classTag, options);
    // Compared as a whole and not as a bit, so a request that adds further options gets a list of
    // its own.
    const bool shared = options == kUnitUIShared;
    if (shared && sharedUIList) {
        // Each caller receives a reference of its own and must release it, whether the list is new
        // or shared.
        sharedUIList->AddRef();
        return sharedUIList;
    }
    // Menus list the units alone; every other list leads with the internal unit.
    CIndList* made = (options & kUnitUIForMenus)
                         ? NewKindUIList(kCUnitClassTag, kIndListChainObserved)
                         : NewKindUIList(kCUnitClassTag, kIndListChainObserved, &CUnitUIList::Make);
    // A new shared list needs two references, one kept here until the destructor and one for the
    // caller. A failed attempt leaves nothing behind, so the next request tries again.
    if (made && shared) {
        sharedUIList = made;
        made->AddRef();
    }
    return made;
}

std::u16string CUnitList::Text(int32_t entry) {
    CStr* text = NewResGetConstString(kUnitTextsList, entry, nullptr);
    if (!text) return {};
    std::u16string t = text->ToUTF16();
    text->Release();
    return t;
}

const std::u16string& CUnitList::InternalText() {
    // A flag, not an empty string, tells whether the texts were read, so a text missing from the
    // resources is not looked up at each call.
    if (!textsRead) {
        internalText = Text(kUnitTextInternal);
        angleText = Text(kUnitTextAngle);
        textsRead = true;
    }
    return internalText;
}

const std::u16string& CUnitList::AngleText() {
    // Called for its side effect: it reads both texts.
    InternalText();
    return angleText;
}

CStyleList* CUnitList::InheritList() {
    CMivoDocument* document = StyleDocument();
    CMivoDocument* from = document ? document->InheritDocu() : nullptr;
    // A document that names itself as its source would make the chain endless, so it counts as
    // having none.
    if (!from || from == document) return nullptr;
    RClusterItem item = from->UnitListItem();
    // The record is tested before the cluster is asked for its head; a document without a stored
    // unit list ends the chain here.
    CObject* head = item.Item().Record() ? item.ClusterHead() : nullptr;
    if (!head || head == this || !head->IsA(kCUnitListClassTag)) return nullptr;
    return static_cast<CUnitList*>(head);
}

uint32_t CUnitList::GetInfo(int what, TStyleInfo* info) {
    if (what == kStyleInfoPalette) return kUnitPalette;
    if (what == kStyleInfoTag) return kCUnitClassTag;
    return CStyleList::GetInfo(what, info);
}

int32_t CUnitList::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    // The list's own row (a style-list part) is titled as the list.
    if (parameter && parameter->typeId == kTypeStyleListPart &&
        (tag == kStylePropName || tag == kUnitListPropTitle))
        parameter = nullptr;
    if (!parameter && tag == kStylePropName) {
        auto* name = new CStr;
        ResGetString(kUnitTextListName, kUnitTextsList, nullptr, name);
        AddStyleIconTitle(out, kUnitListTitleIcon, BaseDomain(), name);
        return 0;
    }
    if (!parameter && (tag == kUnitListPropTitle || tag == kStyleListPropOther)) {
        CStr* name = NewResGetConstString(kUnitTextsList, kUnitTextListName, nullptr);
        if (!name) return kStatusPropertyRefused;
        out->AddToList(name, kTypeCStr, false);
        name->Release();
        return 0;
    }
    if (!parameter && tag == kRespUnitRefs) {
        // The document's units, as its shared list of them shows them.
        TempRef<CIndList> shown(AcquireUIList(kCUnitClassTag, kUnitUIShared));
        // The shared list does not exist as long as this list has no elements.
        if (!shown) return kStatusPropertyRefused;
        return shown->GetProperty(tag, out, nullptr, flag);
    }
    return CStyleList::GetProperty(tag, out, parameter, flag);
}

int32_t CUnitList::DeleteStyle(int32_t index, bool force) {
    // `force` lifts this test alone. Without it, a unit with two or more uses is refused, while
    // one with a single use still goes to the base class.
    if (!force && UnitAt(index) && UseCountAt(index) >= 2) return kStatusUnitInUse;
    const int32_t status = CStyleList::DeleteStyle(index, false);
    Changed();
    return status;
}

int32_t CUnitList::AddUnit(const CStr& name, const std::u16string& abbreviation, double multiplier,
                           double divisor, int32_t base, bool compound, int32_t sub,
                           int16_t decimals) {
    if (!(multiplier > 0) || !(divisor > 0) || !std::isfinite(multiplier) ||
        !std::isfinite(divisor))
        IntRangeCheck(0, 0, INT32_MAX, 0x1, kTypeInt32, this);
    IntRangeCheck(0, decimals, kUnitMaxDecimals, 0, kTypeInt16, this);
    // The index the new unit will get. Base and sub-unit must lie below it, so a unit cannot refer
    // to itself or to one added later.
    const int32_t next = Elements() ? Elements()->Count() + 1 : 1;
    for (int32_t ref : {base, compound ? sub : 0})
        if (RefIndex(ref) > 0 && (RefIndex(ref) >= next || !UnitAt(ref)))
            ThrowError(kStatusNoStyleAtIndex);
    TTaggedMallocAccess data(0);
    data.SetTypedData(kUnitPropMultiplier, kTypeDouble, &multiplier, sizeof multiplier);
    data.SetTypedData(kUnitPropDivisor, kTypeDouble, &divisor, sizeof divisor);
    // Index 0 is not stored, because an absent reference reads as 0 anyway.
    if (base) data.SetTypedData(kUnitPropBase, kTypeUnitRef, &base, sizeof base);
    if (compound && sub) data.SetTypedData(kUnitPropSubUnit, kTypeUnitRef, &sub, sizeof sub);
    const std::u16string a = abbreviation.substr(0, kAbbreviationRoom / 2);
    data.SetTypedData(kUnitPropAbbreviation, kTypeUnicodeText, a.data(),
                      static_cast<uint32_t>(a.size() * 2));
    data.SetTypedData(kUnitPropDecimals, kTypeInt16, &decimals, sizeof decimals);
    // The record is complete before the entry is made, so the list never holds a half-filled unit.
    const int32_t index = AddStyleElement(kCUnitClassTag, 0, &name, data.Buffer(),
                                          data.BufferSize(), compound ? kUnitCompoundFlag : 0);
    // The uses are taken after the entry exists; if adding it throws, the counts of the other
    // units are still right.
    for (int32_t ref : {base, compound ? sub : 0})
        if (RefIndex(ref) > 0) UseFreeAt(RefIndex(ref), true);
    Changed();
    return index;
}

void CUnitList::InitList(int16_t resourceId) {
    if (resourceId == 0) return; // an inheriting list takes its units from the chain
    RItem item(kResTypeUnit, resourceId, static_cast<CDomain*>(nullptr));
    if (item.IsEmpty()) return;
    CMivoDocument* document = StyleDocument();
    try {
        TItemStream stream(&item);
        int16_t encoding = 0;
        int16_t count = 0;
        stream >> encoding >> count;
        // A negative count needs no test of its own, as the loop then does not run.
        if (count > kMostResourceUnits) count = kMostResourceUnits;
        // Taken once, before units are added: the offset from the resource's own numbering to this
        // list's. With 3 units present, the resource's unit 2 becomes index 5.
        const int32_t first = Elements() ? Elements()->Count() : 0;
        for (int16_t k = 0; k < count; ++k) {
            CStr name;
            name.Unflatten(&stream, 0, encoding, 0);
            CStr abbreviation;
            abbreviation.Unflatten(&stream, 0, encoding, 0);
            int32_t a = 0, b = 0, c = 0, e = 0;
            int16_t base = 0, sub = 0, decimals = 0;
            uint16_t flags = 0;
            stream >> a >> b >> base >> c >> e >> flags >> sub >> decimals;
            // Both values are stored as fractions, and a denominator of 0 ends the reading. The
            // multiplier is a / b and the divisor c / e: 72 / 1 and 254 / 10 give 72 / 25.4, a
            // factor of about 2.835.
            if (b == 0 || e == 0) break;
            // Indexes in the resource count from the list's first unit it adds.
            const int32_t baseRef = base > 0 ? first + base : 0;
            const int32_t subRef = sub > 0 ? first + sub : 0;
            const bool compound = (flags & kUnitResCompound) != 0;
            // AddUnit demands that base and sub-unit exist already, so a resource must list a unit
            // before those built on it. Units added before a failure stay in the list.
            const int32_t index = AddUnit(name, abbreviation.ToUTF16(), double(a) / b,
                                          double(c) / e, baseRef, compound, subRef, decimals);
            // The defaults are stored by the index in this list, not by the resource's number, so
            // they can be set once the unit is in.
            if (document && (flags & (kUnitResDefault | kUnitResDefaultAlt))) {
                TValue at(kTypeInt16, static_cast<uint16_t>(index));
                if (flags & kUnitResDefault) document->SetDocuProperty(kDocuPropDefaultUnit, &at);
                if (flags & kUnitResDefaultAlt)
                    document->SetDocuProperty(kDocuPropDefaultUnitAlt, &at);
            }
        }
    } catch (CException* e) {
        e->Release(); // a damaged resource stops the filling
    }
}

CUnit* CUnitList::UnitAt(int32_t reference) {
    // Shifted as unsigned so that a set top bit does not give a negative list number. 0 is this
    // list, higher numbers are the lists it inherits from.
    const int chain = static_cast<int>(static_cast<uint32_t>(reference) >> kStyleChainShift);
    const int32_t index = RefIndex(reference);
    if (index <= 0) return nullptr;
    CStyleList* list = chain == 0 ? this : ChainList(chain);
    if (!list || !list->Elements() || index > list->Elements()->Count()) return nullptr;
    // Null for an entry that is not a unit, just as for index 0 or one past the end.
    return dynamic_cast<CUnit*>(list->StyleAt(index, 0));
}

void CUnitList::UnitName(int32_t reference, CStr* out) {
    // A reference that leads nowhere is named like the internal unit; a caller that must tell them
    // apart asks UnitAt first.
    CUnit* unit = UnitAt(reference);
    if (!unit) {
        *out = Text(kUnitTextInternal).c_str();
        return;
    }
    if (!unit->Name(out)) *out = "";
}

void CUnitList::Abbrevation(int32_t reference, CStr* out) {
    // Both branches yield a temporary string that lasts to the end of the statement, so its
    // characters stay valid during the assignment.
    CUnit* unit = UnitAt(reference);
    *out = (unit ? unit->Abbreviation() : Text(kUnitTextInternal)).c_str();
}

int32_t CUnitList::Conversion(int32_t from, int32_t to, int32_t fixed) {
    // Goes through the internal unit: multiplied by one factor, then divided by the other. From
    // factor 72 to factor 2, 3 becomes 216 and then 108. Index 0 on either side skips that step.
    // Each step rounds and stops at the integer limits; the overload for doubles does neither.
    if (CUnit* u = RefIndex(from) ? UnitAt(from) : nullptr) fixed = u->Conversion(fixed, false);
    if (CUnit* u = RefIndex(to) ? UnitAt(to) : nullptr) fixed = u->Conversion(fixed, true);
    return fixed;
}

double CUnitList::Conversion(int32_t from, int32_t to, double value) {
    if (CUnit* u = RefIndex(from) ? UnitAt(from) : nullptr) value = u->Conversion(value, false);
    if (CUnit* u = RefIndex(to) ? UnitAt(to) : nullptr) value = u->Conversion(value, true);
    return value;
}

CStr* CUnitList::UIText(int32_t unit, int32_t fixed, uint16_t options, CStr* out) {
    return UIText(unit, fixed / 65536.0, options, out);
}

CStr* CUnitList::UIText(int32_t unitRef, double value, uint16_t, CStr* out) {
    CMivoDocument* document = StyleDocument();
    TScanValueInfo* settings = document ? document->ScanControlChars() : nullptr;
    // The sign is put aside so that cutting off the fraction and taking the remainder work on a
    // positive amount; it returns with the text.
    const bool negative = value < 0;
    const double magnitude = std::fabs(value);
    CUnit* unit = RefIndex(unitRef) > 0 ? UnitAt(unitRef) : nullptr;
    double number = magnitude;
    // Holds for the internal unit and for a reference that leads to no unit.
    int decimals = 2;
    bool compound = false;
    double remainder = 0;
    int remainderDecimals = 0;
    if (unit) {
        const double factor = unit->Factor();
        number = magnitude / factor;
        decimals = unit->Decimals();
        // A compound unit shows whole units, its abbreviation and the rest in sub-units. With
        // factor 12, abbreviation p, a sub-unit of factor 1 and no decimals, 30 gives 2 whole
        // units and a remainder of 6: 2 p 6.
        if (unit->Compound()) {
            compound = true;
            decimals = 0;
            number = std::trunc(number);
            remainder = magnitude - number * factor;
            if (CUnit* sub = unit->SubUnit()) {
                // The decimals of a compound unit apply to the part behind the abbreviation; the
                // number in front has none.
                remainderDecimals = unit->Decimals();
                const double inSub = remainder / sub->Factor();
                const double scale = std::pow(10.0, remainderDecimals);
                // Rounded the way it will be shown, before the whole units are final. In the
                // example above 35.8 leaves 11.8, which would show as 2 p 12; the carry makes it 3
                // p 0. The small tolerance absorbs the error of the multiplication.
                const double rounded = std::floor(inSub * scale + 0.5) / scale;
                // A remainder that rounds to a whole unit makes the next number.
                if (rounded * sub->Factor() >= factor * (1 - 1e-12)) {
                    number += 1;
                    remainder = 0;
                } else {
                    remainder = inSub;
                }
            }
        }
    }
    std::u16string text;
    if (negative && number != 0) {
        text = Formatted(-number, decimals, settings);
    } else if (negative && compound && remainder != 0) {
        // With 0 whole units the formatted number carries no sign, so the minus is set by hand: -6
        // shows as -0 p 6. TextToPoints understands this form.
        const char16_t minus = settings && settings->minusSign ? settings->minusSign : u'-';
        text = minus + Formatted(0, decimals, settings);
    } else {
        text = Formatted(number, decimals, settings);
    }
    text += u' ';
    text += unit ? unit->Abbreviation() : InternalText();
    if (compound) {
        text += u' ';
        text += Formatted(remainder, remainderDecimals, settings);
    }
    // Without a string to fill, a new one is made, and the caller has to release it.
    if (!out) out = new CStr;
    *out = text.c_str();
    return out;
}

void CUnitList::ValueToUIText(int32_t unit, TUnitTextPB* pb, int32_t fixed) {
    if (!pb) return;
    // In doubles: the difference of two fixed values may not fit one.
    const double difference = (static_cast<double>(fixed) - pb->reference) / 65536.0;
    CStr text;
    // The callback sees the text of the difference from the reference, not of the value itself.
    UIText(unit, difference, pb->options, &text);
    if (pb->callback) pb->callback(pb, text);
}

void CUnitList::TNumValueToUIText(int32_t unit, TUnitTextPB* pb, double value) {
    if (!pb) return;
    CStr text;
    // Works in plain doubles and with the reference kept for them; no fixed-point scaling takes
    // part.
    UIText(unit, value - pb->numReference, pb->options, &text);
    if (pb->callback) pb->callback(pb, text);
}

bool CUnitList::UITextToValue(TText2ValuePB* pb) {
    if (!pb || !pb->isNumber || !pb->text || pb->position >= pb->end) return false;
    const char16_t* text = pb->text;
    const int32_t end = pb->end;
    int32_t at = pb->position;
    while (at < end && IsBlankChar(text[at]))
        ++at;
    // A number with nothing but blanks behind it has no unit and is left to others.
    if (at >= end) return false;
    double result = 0;
    uint32_t kind = 0;
    bool matched = false;
    // The internal unit and the angle come before the list's units, so a unit that shares one of
    // their texts cannot take it over.
    if (const int32_t n = StartsWith(text, at, end, InternalText());
        n > 0 && OnlyBlanks(text, at + n, end)) {
        result = pb->number;
        kind = kTypeRelativeMeasure;
        matched = true;
    } else if (const int32_t m = StartsWith(text, at, end, AngleText());
               m > 0 && OnlyBlanks(text, at + m, end)) {
        // An angle is kept as a part of the full circle: 90 becomes 0.25.
        result = pb->number / 360.0;
        kind = kTypeAngle;
        matched = true;
    }
    // This list's units, then those of the lists it inherits from.
    for (int chain = 0; !matched; ++chain) {
        CStyleList* list = chain == 0 ? this : ChainList(chain);
        if (!list || !list->Elements()) break;
        // The chain has come back to its start. A loop that does not include this list is ended by
        // the limit further down.
        if (chain > 0 && list == this) break;
        // The lowest index wins among units with the same abbreviation, and this list wins over
        // inherited ones.
        for (int32_t i = 1; !matched && i <= list->Elements()->Count(); ++i) {
            auto* unit = dynamic_cast<CUnit*>(list->StyleAt(i, 0));
            if (!unit) continue;
            const int32_t n = StartsWith(text, at, end, unit->Abbreviation());
            if (n == 0) continue;
            const int32_t behind = at + n;
            if (!unit->Compound()) {
                // The abbreviation must be the whole rest: m matches the start of mm, but the
                // second m makes the search go on.
                if (!OnlyBlanks(text, behind, end)) continue;
                result = pb->number * unit->Factor();
            } else {
                // A digit may follow directly, as in 2p6, while a letter means that a longer word
                // begins here.
                if (behind < end && IsLetter(text[behind])) continue;
                int32_t from = behind;
                double second = 0;
                // A compound unit needs its second number; the abbreviation with nothing behind it
                // does not match.
                if (!ReadNumber(text, end, &from, &second) || !OnlyBlanks(text, from, end))
                    continue;
                CUnit* sub = unit->SubUnit();
                const double rest = sub ? second * sub->Factor() : second;
                // The sign holds for both parts: with factors 12 and 1, -2 p 6 is -(24 + 6) = -30.
                // signbit also sees the sign of a negative zero, which a comparison with 0 would
                // miss.
                result = (std::signbit(pb->number) ? -1 : 1) *
                         (std::fabs(pb->number) * unit->Factor() + rest);
            }
            kind = kTypeRelativeMeasure;
            matched = true;
        }
        if (chain > 32) break; // a chain longer than any document's
    }
    if (!matched) return false;
    // The caller may leave out the result to learn just whether the text fits and of which kind it
    // is.
    if (pb->result)
        pb->result->DoSet(kTypeDouble, &result, static_cast<int16_t>(sizeof result), false);
    pb->resultKind = kind;
    return true;
}

bool CUnitList::TextToPoints(const std::u16string& text, double* points) {
    TValue result;
    TText2ValuePB pb;
    pb.context = this;
    pb.text = text.c_str();
    pb.end = static_cast<int32_t>(text.size());
    pb.result = &result;
    int32_t at = 0;
    double number = 0;
    // A negative compound value may show the minus character alone before 0.
    bool minusOnly = false;
    // 0x2212 is the Unicode minus sign.
    if (at < pb.end && (text[0] == u'-' || text[0] == 0x2212)) {
        int32_t probe = 1;
        double zero = 0;
        // A number of 0 can lose its sign when read, so the minus is remembered here for the
        // compound rest.
        if (ReadNumber(pb.text, pb.end, &probe, &zero) && zero == 0) minusOnly = true;
    }
    if (!ReadNumber(pb.text, pb.end, &at, &number)) return false;
    pb.number = number;
    pb.isNumber = true;
    pb.position = at;
    // Angles are refused, since they have no length.
    if (!UITextToValue(&pb) || pb.resultKind != kTypeRelativeMeasure) return false;
    double value = result.GetDouble();
    // Reads -0 p 6 as -6. The test for a positive value prevents a second reversal when the reader
    // kept the sign of the zero and the conversion has applied it already.
    if (minusOnly && value > 0) value = -value;
    // `points` may be null when the caller wants just to know whether the text is a length.
    if (points) *points = value;
    return true;
}
