#include "components/values/text_to_value.h"

#include "components/values/scaled_value.h"

#include "core/kernel/exception.h"
#include "core/kernel/handle.h"
#include "core/kernel/type_registry.h"
#include "core/number_text/arithmetic.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <string>

TText2ValueReg* TText2ValueReg::sText2ValueReg;

TText2ValueReg::TText2ValueReg(TConverter c) : next(sText2ValueReg), converter(c) {
    sText2ValueReg = this;
}

namespace {

// Number scanning: a sign and decimals, and the number may stand before more text.
constexpr uint16_t kText2ValueScan = kScanSign | kScanDecimals | kScanPrefix;

bool IsBlank(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == 0x00A0 || c == 0x2007 ||
           c == 0x202F || c == 0x3000;
}

void SkipBlanks(TText2ValuePB* pb) {
    while (pb->position < pb->end && IsBlank(pb->text[pb->position]))
        ++pb->position;
}

bool OnlyBlanksFrom(const TText2ValuePB* pb, int32_t at) {
    for (; at < pb->end; ++at)
        if (!IsBlank(pb->text[at])) return false;
    return true;
}

// The length of the text word `index` of the conversion's list when the text starts with it
// (any case), else 0.
int32_t StartsWithWord(const TText2ValuePB* pb, int32_t index) {
    CStr* word = NewResGetConstString(kText2ValueTexts, index, nullptr);
    if (!word) return 0;
    const std::u16string w = word->ToUTF16();
    word->Release();
    const auto length = static_cast<int32_t>(w.size());
    if (length == 0 || pb->end - pb->position < length) return 0;
    CStr given(std::u16string(pb->text + pb->position, pb->text + pb->position + length).c_str());
    CStr wanted(w.c_str());
    return given.Equal(wanted, kPosIgnoreCase) ? length : 0;
}

void EmptyResult(TText2ValuePB* pb) {
    pb->result->Dispose();
    pb->resultKind = kText2ValuePlain;
}

void DoubleResult(TText2ValuePB* pb, double number, uint32_t kind) {
    pb->result->DoSet(kTypeDouble, &number, static_cast<int16_t>(sizeof number), false);
    pb->resultKind = kind;
}

// A number followed by "%": the number as a fraction.
bool PercentConverter(TText2ValuePB* pb) {
    if (!pb->isNumber) return false;
    int32_t at = pb->position;
    while (at < pb->end && IsBlank(pb->text[at]))
        ++at;
    if (at >= pb->end || pb->text[at] != u'%' || !OnlyBlanksFrom(pb, at + 1)) return false;
    DoubleResult(pb, pb->number * 0.01, kTypePercentage);
    return true;
}

// The automatic word alone.
bool AutomaticConverter(TText2ValuePB* pb) {
    if (pb->isNumber) return false;
    const int32_t length = StartsWithWord(pb, kTextAutomaticWord);
    if (length == 0 || !OnlyBlanksFrom(pb, pb->position + length)) return false;
    pb->result->Set(kTypeAutomatic, 0);
    pb->resultKind = kTypeAutomatic;
    return true;
}

// A number followed by the unit word of points: a measure in points (internal units), which
// every length takes as it is. Other units are read by the unit lists of the measure kinds.
bool PointsConverter(TText2ValuePB* pb) {
    if (!pb->isNumber) return false;
    int32_t at = pb->position;
    while (at < pb->end && IsBlank(pb->text[at]))
        ++at;
    TText2ValuePB rest = *pb;
    rest.position = at;
    const int32_t length = StartsWithWord(&rest, kTextPointsUnit);
    if (length == 0 || !OnlyBlanksFrom(pb, at + length)) return false;
    DoubleResult(pb, pb->number, kTypeRelativeMeasure);
    return true;
}

TText2ValueReg sPercentText2Value(&PercentConverter);
TText2ValueReg sAutomaticText2Value(&AutomaticConverter);
TText2ValueReg sPointsText2Value(&PointsConverter);

int32_t StatusOf(CException* e) {
    const int32_t status = e->IsA(kCErrorExceptionClassTag)
                               ? static_cast<CErrorException*>(e)->ErrorCode()
                               : kStatusPropertyRefused;
    e->Release();
    return status;
}

// Whether `type` holds a 16.16 amount of a unit without conversions of its own (points,
// fractions): a 32-bit inline type with the plain manager, or of numeric kind.
bool IsUnitType(uint32_t type) {
    if ((type & (kTypeStorageMask | kTypeArrayBit)) != kTypeStored32) return false;
    if (TTypeRegistrator::LookupManager(type) == &DefaultSmallTypeManager) return true;
    const uint32_t kind = TTypeRegistrator::TypeKind(type);
    return kind == kKindNumeric || kind == kKindMeasureNumber;
}

// The input as a value of `type`: a number into 16.16 fixed or a unit type is rounded to the
// nearest 1/65536 (halves away from zero, so that -3 stays -3) and must fit 32 bits; other
// values take their own conversion.
TValue* ConvertedInto(const TValue& given, uint32_t type, CObject* context) {
    const bool fixedTarget = type == kTypeFixed || IsUnitType(type);
    if (fixedTarget && given.Type() == kTypeDouble && given.payload) {
        double number = 0;
        std::memcpy(&number, reinterpret_cast<const void*>(given.payload), sizeof number);
        const double scaled = std::round(number * 65536.0);
        if (!std::isfinite(scaled) || scaled > INT32_MAX || scaled < INT32_MIN) return nullptr;
        return new TValue(type, static_cast<uint32_t>(static_cast<int32_t>(scaled)));
    }
    TValue* converted = given.Convert(type, context);
    if (converted && converted->Type() == type) return converted;
    if (converted) converted->Release();
    if (!fixedTarget || type == kTypeFixed || given.Kind() != kKindNumeric) return nullptr;
    TValue* fixed = given.Convert(kTypeFixed, context);
    if (!fixed) return nullptr;
    TValue* typed = fixed->Type() == kTypeFixed ? new TValue(type, fixed->payload) : nullptr;
    fixed->Release();
    return typed;
}

} // namespace

bool TText2ValueReg::Text2Value(TText2ValuePB* pb) {
    if (!pb || !pb->result || !pb->text || pb->position < 0 || pb->end < pb->position) return false;
    SkipBlanks(pb);
    if (pb->position >= pb->end) {
        EmptyResult(pb);
        return true;
    }
    const int32_t none = StartsWithWord(pb, kTextNoValueWord);
    if (none > 0 && OnlyBlanksFrom(pb, pb->position + none)) {
        EmptyResult(pb);
        return true;
    }
    THandle text(const_cast<char16_t*>(pb->text));
    int intLength = 0;
    int intValue = 0;
    int numberLength = 0;
    double number = 0;
    ScanUniNumber(text, pb->position, pb->end, nullptr, kText2ValueScan, &intLength, &intValue,
                  &numberLength, &number);
    pb->isNumber = numberLength > 0 && std::isfinite(number);
    pb->number = pb->isNumber ? number : 0;
    if (pb->isNumber) {
        pb->position += numberLength;
        if (OnlyBlanksFrom(pb, pb->position)) {
            DoubleResult(pb, pb->number, kText2ValuePlain);
            return true;
        }
    }
    const int32_t from = pb->position;
    for (TText2ValueReg* reg = sText2ValueReg; reg; reg = reg->next) {
        pb->position = from;
        if (reg->converter && reg->converter(pb)) return true;
    }
    return false;
}

bool TText2ValueReg::ParseInput(const TValue* input, CObject* context, TValue* parsed,
                                uint32_t* kind, int32_t* status) {
    if (!input || input->Kind() != kKindText) return false;
    CStr* str = input->AcquireStr();
    const std::u16string text = str ? str->ToUTF16() : std::u16string();
    if (str) str->Release();
    TText2ValuePB pb;
    pb.context = context;
    pb.text = text.c_str();
    pb.end = static_cast<int32_t>(text.size());
    pb.result = parsed;
    if (!Text2Value(&pb)) {
        *status = kStatusUnreadableText;
        return false;
    }
    *kind = pb.resultKind;
    *status = 0;
    return true;
}

int32_t TText2ValueReg::ChangeValue(const TValue* input, TValue* destination, uint16_t options,
                                    CObject* context) {
    if (!input || !destination) return kStatusPropertyRefused;
    TValue parsed;
    const TValue* given = input;
    uint32_t kind = kText2ValuePlain;
    if (input->Kind() == kKindText && destination->Kind() != kKindText) {
        int32_t status = 0;
        if (!ParseInput(input, context, &parsed, &kind, &status)) return status;
        given = &parsed;
    }
    if (kind == kText2ValuePlain && destination->Kind() == kKindMeasureNumber) {
        kind = kKindMeasureNumber;
        if (given == input) options |= kChangeHandedOverNumber;
    }
    TValueChangeRecord record{destination->Type(), destination, context, options, given, kind, 0};
    if (destination->Manager()(kOpChangeValue, &record) != kManagerNotHandled) return record.result;
    // A type without changes of its own takes the input in its own type: a text read as a
    // number becomes that number of the type, never the text itself.
    if (given->IsEmpty()) return kStatusPropertyRefused;
    if (destination->IsEmpty() || given->Type() == destination->Type()) {
        if (given->Equal(*destination, 0, context)) return 0;
        destination->DoSet(const_cast<TValue*>(given), true);
        return kStatusValueChanged;
    }
    try {
        TValue* converted = ConvertedInto(*given, destination->Type(), context);
        if (!converted) return kStatusPropertyRefused;
        const bool typed = converted->Type() == destination->Type();
        const bool same = typed && converted->Equal(*destination, 0, context);
        if (typed && !same) destination->DoSet(converted, true);
        converted->Release();
        if (!typed) return kStatusPropertyRefused;
        return same ? 0 : kStatusValueChanged;
    } catch (CException* e) {
        return StatusOf(e);
    }
}

int32_t TText2ValueReg::ChangeFixed(const TValue* input, uint32_t type, CObject* context,
                                    int32_t* out) {
    if (!input || !out) return kStatusPropertyRefused;
    TValue value(type, 0);
    int32_t status = 0;
    try {
        status = ChangeValue(input, &value, 0, context);
    } catch (CException* e) {
        return StatusOf(e);
    }
    if (status < 0) return status;
    if (value.Type() != type) return kStatusPropertyRefused;
    *out = static_cast<int32_t>(static_cast<uint32_t>(value.payload));
    return status;
}

int32_t TText2ValueReg::ChangeAmount(const TValue* input, uint32_t fractionType,
                                     uint32_t pointsType, CObject* context, int32_t notAnAmount,
                                     int32_t* amount, bool* relative) {
    *relative = input->Type() == fractionType;
    TValue parsed;
    const TValue* given = input;
    if (input->Kind() == kKindText) {
        uint32_t kind = kText2ValuePlain;
        int32_t status = 0;
        if (!ParseInput(input, context, &parsed, &kind, &status)) return status;
        if (parsed.IsEmpty() ||
            (kind != kText2ValuePlain && kind != kTypePercentage && kind != kTypeRelativeMeasure))
            return notAnAmount;
        *relative = kind == kTypePercentage;
        // The text goes on to the type, so that its manager sees the kind of the input (a
        // percentage, a number in the field's unit, a measure with its unit).
    }
    return ChangeFixed(given, *relative ? fractionType : pointsType, context, amount);
}
