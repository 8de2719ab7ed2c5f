#include "extensions/Chartwork/model/chart_value.h"

#include "core/kernel/class_descriptor.h"
#include "core/kernel/class_list.h"
#include "core/kernel/value.h"
#include "core/numeric/float_helpers.h"
#include "core/strings/str.h"
#include "core/strings/str_list.h"

#include <cfenv>
#include <cmath>
#include <cstring>

namespace {

// Runs a NaN-producing step with every floating-point exception masked and the flags it raised
// cleared again, whatever the caller's environment.
class TMaskedFloat {
public:
    TMaskedFloat() { std::feholdexcept(&saved); }
    ~TMaskedFloat() { std::fesetenv(&saved); }
    TMaskedFloat(const TMaskedFloat&) = delete;
    TMaskedFloat& operator=(const TMaskedFloat&) = delete;

private:
    std::fenv_t saved;
};

TStruct gTGValueRecord(kTGValueRecordTag, 0, 1, &TGValue::RegisterClass);
TStruct gTGTextValueRecord(kTGTextValueRecordTag, kTGValueRecordTag, 0,
                           &TGTextValue::RegisterClass);

} // namespace

uint64_t TGValue::EmptyBits() {
    return std::bit_cast<uint64_t>(VHNaN(kNaNNoValue));
}

void TGValue::Store(uint64_t b) {
    bits = static_cast<uint32_t>(b >> 32) == kCgTextHighWord ? EmptyBits() : b;
}

bool TGValue::GetNum(double* out, uint16_t flags) const {
    std::memcpy(out, &bits, sizeof bits);
    if (IsNaN()) return false;
    const double v = Raw();
    if (!(flags & kAcceptSignBits) || v > 0) return true;
    if (flags & kAcceptAbsolute) {
        // The sign bit flipped by hand: zero becomes -0.0, a negative its absolute value.
        const uint64_t flipped = bits ^ (uint64_t{1} << 63);
        std::memcpy(out, &flipped, sizeof flipped);
    }
    if (v != 0) return !(flags & kAcceptNegativeBits);
    return !(flags & kAcceptZeroBits);
}

TGValue* TGValue::SetNum(const double& x) {
    uint64_t b;
    std::memcpy(&b, &x, sizeof b);
    Store(b);
    return this;
}

TGValue* TGValue::SetNAN() {
    bits = EmptyBits();
    return this;
}

void TGValue::SetText(CStrList* pool, CStr* text) {
    const int32_t index = pool && text ? pool->InsertInOrder(*text) : 0;
    bits = (uint64_t{kCgTextHighWord} << 32) | static_cast<uint32_t>(index);
}

bool TGValue::GetText(CStrList* pool, CStr** text) const {
    const int32_t index = GetTextIndex();
    if (index <= 0 || !pool || !text || index > pool->Count()) return false;
    CStr* got = pool->GetAt(index, *text);
    if (!got) return false;
    *text = got;
    return true;
}

void TGValue::TransferTextIndex(CStrList* from, CStrList* to) {
    CStr* text = nullptr;
    if (!to || !GetText(from, &text)) return;
    try {
        const int32_t index = to->InsertInOrder(*text);
        bits = (uint64_t{kCgTextHighWord} << 32) | static_cast<uint32_t>(index);
    } catch (...) {
        text->Release();
        throw;
    }
    text->Release();
}

TGValue* TGValue::ReplaceNumIfSmaller(const double& x) {
    if (IsNaN() || std::isless(x, Raw())) SetNum(x);
    return this;
}

TGValue* TGValue::ReplaceNumIfBigger(const double& x) {
    if (IsNaN() || std::isgreater(x, Raw())) SetNum(x);
    return this;
}

TGValue* TGValue::AddNum(const double& x) {
    if (IsTextReference()) SetNAN();
    TMaskedFloat masked;
    // An empty cell stays the same NaN: its bits are kept rather than run through the sum.
    if (IsNaN()) return this;
    const double sum = Raw() + x;
    return SetNum(sum);
}

void TGValue::RegisterClass() {
    if (!gClassList) return;
    const int32_t c = gClassList->RegisterClass(&gTGValueRecord, 1, sizeof(TGValue), nullptr);
    gClassList->AddField(c, kTGValueCellField, kTypeDouble, 0, 0);
}

void TGTextValue::RegisterClass() {
    if (!gClassList) return;
    // Packed as the lists keep it: the part index lies at 10, straight after the kind.
    const int32_t c = gClassList->RegisterClass(&gTGTextValueRecord, 1 | kClassPackedFields,
                                                sizeof(TGTextValue), nullptr);
    // The cell is the base record's field.
    gClassList->AddField(c, kTGTextValueKindField, kTypeUInt16, 0, 8);
    gClassList->AddField(c, kTGTextValuePartField, kTypeIndex, 0, 10);
}
