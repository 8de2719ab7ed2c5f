#include "components/styles/measured_values.h"

#include "components/kernel/mivo_sel.h"
#include "components/styles/unit_list.h"
#include "components/values/scaled_value.h"
#include "components/values/text_to_value.h"
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/type_registry.h"
#include "core/kernel/value.h"
#include "core/number_text/decimal_record.h"
#include "core/numeric/compare_bits.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "storage/documents/measure_kind_units.h"

#include <climits>
#include <cmath>
#include <cstring>

namespace {

// The decimals an angle shows in degrees, and a length without a unit list in points.
constexpr int kAnglePlaces = 2;
constexpr int kInternalPlaces = 2;

bool IsFixedMeasure(uint32_t type) {
    switch (type) {
    case kMeasureHorizontal:
    case kMeasureVertical:
    case kMeasureHorizontalSize:
    case kMeasureVerticalSize:
    case kMeasureUnitA:
    case kMeasureUnitB:
        return true;
    default:
        return false;
    }
}

bool IsDoubleMeasure(uint32_t type) {
    return type == kMeasureHorizontalDouble || type == kMeasureVerticalDouble;
}

uint32_t Order(double a, double b) {
    return a == b ? kCompareEqual : (a < b ? kCompareLess : kCompareGreater);
}

double DoubleOf(const TSimpleValue* v) {
    double d = 0;
    if (v->payload && v->size >= static_cast<int16_t>(sizeof d))
        std::memcpy(&d, reinterpret_cast<const void*>(v->payload), sizeof d);
    return d;
}

void SetDouble(TValue* v, uint32_t type, double d) {
    v->DoSet(type, &d, static_cast<int16_t>(sizeof d), false);
}

// A number as 16.16 fixed, rounded to the nearest (halves away from zero); false when it does
// not fit.
bool FixedOfNumber(double x, int32_t* out) {
    const double scaled = std::round(x * 65536.0);
    if (!std::isfinite(scaled) || scaled > INT32_MAX || scaled < INT32_MIN) return false;
    *out = static_cast<int32_t>(scaled);
    return true;
}

// The number of a value: the 16.16 amount of a fixed value (of any 16.16 type), a double, or the
// value's conversion to a number. `fixed` says which of the two it was. False when it is none.
bool NumberOf(const TSimpleValue* v, CObject* context, double* number, bool* fixed) {
    const uint32_t type = v->typeId;
    if (type == kTypeEmpty) return false;
    if (type == kTypeFixed || IsFixedMeasure(type) || type == kTypeAngle ||
        type == kTypePercentage) {
        *number = static_cast<int32_t>(static_cast<uint32_t>(v->payload)) / 65536.0;
        *fixed = true;
        return true;
    }
    if (type == kTypeDouble || IsDoubleMeasure(type)) {
        if (!v->payload) return false;
        *number = DoubleOf(v);
        *fixed = false;
        return std::isfinite(*number);
    }
    try {
        TempRef<TValue> converted(static_cast<const TValue*>(v)->Convert(kTypeDouble, context));
        if (!converted) return false;
        if (converted->Type() == kTypeDouble) {
            *number = DoubleOf(converted.Get());
            *fixed = false;
            return std::isfinite(*number);
        }
    } catch (CException* e) {
        e->Release();
    }
    return false;
}

// The units the object's measures of a kind are shown in: its unit interface's unit for the
// kind, where the kind's positions count from, and the unit list.
struct TKindUnits {
    TempRef<CUnitList> list;
    int32_t unit = 0;
    int32_t zeroOffset = 0;
};

bool ZeroOffsetApplies(CObject* context) {
    if (!CObject::IsA(context, kCMivoSelClassTag)) return true;
    return !static_cast<CMivoSel*>(context)->ZeroOffsetSuppressed();
}

bool LookupKindUnits(CObject* context, uint32_t kind, TKindUnits* out) {
    TempRef<IVLMeasureKind2Unit> units(static_cast<IVLMeasureKind2Unit*>(
        AcquireMeasureKind2Unit(context, kIID_IVLMeasureKind2Unit)));
    if (!units) return false;
    // Without a unit list (a document still being made) every kind shows in internal units.
    out->list.Attach(units->AcquireUnitList());
    out->unit = units->LookupUnit(kind);
    // A kind without a unit of its own is shown in the internal unit.
    if (out->unit == kNoMeasureUnit || out->unit < 0) out->unit = 0;
    out->zeroOffset =
        IsFixedMeasure(kind) && ZeroOffsetApplies(context) ? units->LookupZeroOffset(kind) : 0;
    return true;
}

struct TSendPB : TUnitTextPB {
    const TValueTextBlock* block = nullptr;
};

void SendUnitText(TUnitTextPB* pb, const CStr& text) {
    const TValueTextBlock* b = static_cast<TSendPB*>(pb)->block;
    if (b->send) b->send(b->data, text);
}

// The text of a length or position: in the kind's unit, less the kind's zero offset.
void SendMeasureText(const TValueTextBlock* b) {
    const uint32_t type = b->value->typeId;
    TKindUnits units;
    if (!LookupKindUnits(b->context, type, &units)) ThrowError(kStatusNoMeasureUnits);
    TSendPB pb;
    pb.block = b;
    pb.callback = &SendUnitText;
    if (!units.list) {
        const double points =
            IsDoubleMeasure(type)
                ? DoubleOf(b->value)
                : (static_cast<int32_t>(static_cast<uint32_t>(b->value->payload)) -
                   static_cast<double>(units.zeroOffset)) /
                      65536.0;
        CStr text;
        TDecimalRecord::TNumToGeneral(points, kInternalPlaces, false, &text, nullptr, 0);
        text.Concat(u' ');
        if (CStr* abbreviation = NewResGetConstString(kUnitTextsList, kUnitTextInternal, nullptr)) {
            text.Concat(*abbreviation);
            abbreviation->Release();
        }
        if (b->send) b->send(b->data, text);
        return;
    }
    if (IsDoubleMeasure(type)) {
        units.list->TNumValueToUIText(units.unit, &pb, DoubleOf(b->value));
    } else {
        pb.reference = units.zeroOffset;
        units.list->ValueToUIText(units.unit, &pb,
                                  static_cast<int32_t>(static_cast<uint32_t>(b->value->payload)));
    }
}

// The text of an angle: its degrees and the degree sign.
void SendAngleText(const TValueTextBlock* b) {
    const int32_t fraction = static_cast<int32_t>(static_cast<uint32_t>(b->value->payload));
    CStr text;
    TDecimalRecord::TNumToGeneral(fraction / 65536.0 * 360.0, kAnglePlaces, false, &text, nullptr,
                                  0);
    if (CStr* sign = NewResGetConstString(kUnitTextsList, kUnitTextAngle, nullptr)) {
        text.Concat(*sign);
        sign->Release();
    }
    if (b->send) b->send(b->data, text);
}

// The value a change gives a length or position, in internal units (a double for the double
// types): a typed number without a unit is one of the kind's unit, a typed measure (with a
// unit) is already in internal units, and both count from the kind's zero point; a value handed
// over is taken as it is meant, in internal units.
int32_t ChangedMeasure(const TValueChangeRecord* r, double* out) {
    const TSimpleValue* in = r->input;
    if (!in || in->typeId == kTypeEmpty) return kStatusNoMeasureInput;
    bool typed = false;
    bool inUnit = false;
    switch (r->inputKind) {
    case kText2ValuePlain:
        break;
    case kTypeRelativeMeasure:
        typed = true;
        break;
    case kKindMeasureNumber:
        typed = !(r->options & kChangeHandedOverNumber);
        inUnit = typed;
        break;
    default:
        return kStatusUnusableInput;
    }
    // An angle or a fraction is no length.
    if (in->typeId == kTypeAngle || in->typeId == kTypePercentage) return kStatusUnusableInput;
    double number = 0;
    bool fixed = false;
    if (!NumberOf(in, r->context, &number, &fixed)) return kStatusUnusableInput;
    if (typed) {
        // Without units for the object (no document) the number has the internal unit.
        TKindUnits units;
        if (!LookupKindUnits(r->context, r->type, &units)) {
            *out = number;
            return 0;
        }
        if (inUnit && units.unit >= 1 && units.list)
            if (CUnit* unit = units.list->UnitAt(units.unit))
                number = unit->Conversion(number, false);
        number += units.zeroOffset / 65536.0;
    }
    *out = number;
    return 0;
}

int32_t ChangeMeasure(TValueChangeRecord* r) {
    double points = 0;
    if (const int32_t status = ChangedMeasure(r, &points); status < 0) return status;
    TValue* d = r->destination;
    if (IsDoubleMeasure(r->type)) {
        if (d->Type() == r->type && d->payload && DoubleOf(d) == points) return 0;
        SetDouble(d, r->type, points);
        return kStatusValueChanged;
    }
    int32_t fixed = 0;
    if (!FixedOfNumber(points, &fixed)) return kStatusPropertyRefused;
    if (d->Type() == r->type && static_cast<int32_t>(static_cast<uint32_t>(d->payload)) == fixed)
        return 0;
    d->Set(r->type, static_cast<uint32_t>(fixed));
    return kStatusValueChanged;
}

// The turn fraction a change gives an angle: a typed angle as read; a typed number in degrees;
// a fraction handed over as it is.
int32_t ChangeAngle(TValueChangeRecord* r) {
    const TSimpleValue* in = r->input;
    if (!in || in->typeId == kTypeEmpty) return kStatusNoMeasureInput;
    bool degrees = false;
    switch (r->inputKind) {
    case kText2ValuePlain:
    case kTypeAngle:
        break;
    case kKindMeasureNumber:
        degrees = !(r->options & kChangeHandedOverNumber);
        break;
    default:
        return kStatusUnusableInput;
    }
    // A length is no angle.
    if (IsMeasuredType(in->typeId) && in->typeId != kTypeAngle) return kStatusUnusableInput;
    double number = 0;
    bool fixed = false;
    if (!NumberOf(in, r->context, &number, &fixed)) return kStatusUnusableInput;
    if (degrees) number /= 360.0;
    int32_t fraction = 0;
    if (!FixedOfNumber(number, &fraction)) return kStatusPropertyRefused;
    TValue* d = r->destination;
    if (d->Type() == kTypeAngle &&
        static_cast<int32_t>(static_cast<uint32_t>(d->payload)) == fraction)
        return 0;
    d->Set(kTypeAngle, static_cast<uint32_t>(fraction));
    return kStatusValueChanged;
}

// A number into a measured type (a conversion): 16.16 types take a fixed number as it is and a
// double scaled and rounded; the double types keep a double.
uint32_t ConvertInto(TConvertBlock* b) {
    if (!b->source) return kManagerNotHandled;
    double number = 0;
    bool fixed = false; // a 16.16 number turns into 16.16 exactly
    if (!NumberOf(b->source, b->context, &number, &fixed)) return kManagerNotHandled;
    if (IsDoubleMeasure(b->target)) {
        SetDouble(b->destination, b->target, number);
        return kManagerHandled;
    }
    int32_t f = 0;
    if (!FixedOfNumber(number, &f)) return kManagerNotHandled;
    b->destination->Set(b->target, static_cast<uint32_t>(f));
    return kManagerHandled;
}

// Comparing two values of the same measured type by their amount; other pairs as their
// base numbers compare.
uint32_t CompareSame(int32_t operation, TCompareBlock* b, bool isDouble) {
    if (isDouble)
        return CompareAnswer(operation, b, Order(DoubleOf(b->first), DoubleOf(b->second)));
    const auto x = static_cast<int32_t>(static_cast<uint32_t>(b->first->payload));
    const auto y = static_cast<int32_t>(static_cast<uint32_t>(b->second->payload));
    return CompareAnswer(operation, b, Order(x, y));
}

// The 16.16 kinds and the angle: alike but for the angle's text in degrees and its input.
uint32_t FixedBasedManager(int32_t operation, void* block, bool angle) {
    switch (operation) {
    case kOpKind:
        return kKindMeasureNumber;
    case kOpCompare:
    case kOpEqual: {
        auto* b = static_cast<TCompareBlock*>(block);
        if (b->second->typeId == b->first->typeId) return CompareSame(operation, b, false);
        return FixedTypeManager(operation, block);
    }
    case kOpPromote:
    case kOpConvertTo: {
        // Its number is a 16.16 fixed one.
        auto* b = static_cast<TConvertBlock*>(block);
        if (b->target == kTypeFixed || b->target == kTypeArithmetic ||
            (b->target == 0 && operation == kOpPromote)) {
            b->destination->Set(kTypeFixed, static_cast<uint32_t>(b->source->payload));
            return kManagerHandled;
        }
        return FixedTypeManager(operation, block);
    }
    case kOpConvertFrom:
        return ConvertInto(static_cast<TConvertBlock*>(block));
    case kOpText:
        if (angle)
            SendAngleText(static_cast<TValueTextBlock*>(block));
        else
            SendMeasureText(static_cast<TValueTextBlock*>(block));
        return kManagerHandled;
    case kOpChangeValue: {
        auto* r = static_cast<TValueChangeRecord*>(block);
        r->result = angle ? ChangeAngle(r) : ChangeMeasure(r);
        return kManagerHandled;
    }
    default:
        return FixedTypeManager(operation, block);
    }
}

uint32_t FixedMeasureManager(int32_t operation, void* block) {
    return FixedBasedManager(operation, block, false);
}

uint32_t DoubleMeasureManager(int32_t operation, void* block) {
    switch (operation) {
    case kOpKind:
        return kKindMeasureNumber;
    case kOpCompare:
    case kOpEqual: {
        auto* b = static_cast<TCompareBlock*>(block);
        if (b->second->typeId == b->first->typeId) return CompareSame(operation, b, true);
        return TNumTypeManager(operation, block);
    }
    case kOpPromote:
    case kOpConvertTo: {
        // Its number is a double.
        auto* b = static_cast<TConvertBlock*>(block);
        if (b->target == kTypeDouble || b->target == kTypeArithmetic ||
            (b->target == 0 && operation == kOpPromote)) {
            SetDouble(b->destination, kTypeDouble, DoubleOf(b->source));
            return kManagerHandled;
        }
        if (b->target == kTypeFixed) {
            int32_t fixed = 0;
            if (!FixedOfNumber(DoubleOf(b->source), &fixed)) return kManagerNotHandled;
            b->destination->Set(kTypeFixed, static_cast<uint32_t>(fixed));
            return kManagerHandled;
        }
        return TNumTypeManager(operation, block);
    }
    case kOpConvertFrom:
        return ConvertInto(static_cast<TConvertBlock*>(block));
    case kOpText:
        SendMeasureText(static_cast<TValueTextBlock*>(block));
        return kManagerHandled;
    case kOpChangeValue: {
        auto* r = static_cast<TValueChangeRecord*>(block);
        r->result = ChangeMeasure(r);
        return kManagerHandled;
    }
    default:
        return TNumTypeManager(operation, block);
    }
}

uint32_t AngleManager(int32_t operation, void* block) {
    return FixedBasedManager(operation, block, true);
}

const TTypeRegistrator sHorizontalType(kMeasureHorizontal, &FixedMeasureManager);
const TTypeRegistrator sVerticalType(kMeasureVertical, &FixedMeasureManager);
const TTypeRegistrator sHorizontalSizeType(kMeasureHorizontalSize, &FixedMeasureManager);
const TTypeRegistrator sVerticalSizeType(kMeasureVerticalSize, &FixedMeasureManager);
const TTypeRegistrator sUnitAType(kMeasureUnitA, &FixedMeasureManager);
const TTypeRegistrator sUnitBType(kMeasureUnitB, &FixedMeasureManager);
const TTypeRegistrator sHorizontalDoubleType(kMeasureHorizontalDouble, &DoubleMeasureManager);
const TTypeRegistrator sVerticalDoubleType(kMeasureVerticalDouble, &DoubleMeasureManager);
const TTypeRegistrator sAngleType(kTypeAngle, &AngleManager);

} // namespace

bool IsMeasuredType(uint32_t type) {
    return IsFixedMeasure(type) || IsDoubleMeasure(type) || type == kTypeAngle;
}
