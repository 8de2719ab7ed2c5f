// The managers of the four colour value types: one family (answered as their kind) whose members
// convert into each other through a TDirectColor, and whose stored forms swap as 16-bit words.
#include "graphics/values/colour.h"

#include "core/kernel/type_registry.h"
#include "core/kernel/value.h"

#include <cstring>
#include <utility>

namespace {

// The colour a value of the family holds; false for a source outside the family.
bool ColourOf(const TSimpleValue* source, TDirectColor* out) {
    const auto* data = reinterpret_cast<const uint8_t*>(source->payload);
    switch (source->typeId) {
    case kTypeDirectColor:
        if (!data || source->size != kColorRecordBytes) return false;
        std::memcpy(static_cast<TColor*>(out), data, kColorRecordBytes);
        return true;
    case kTypeRGBColor: {
        if (!data || source->size != kRGBColorBytes) return false;
        TRGBColor rgb;
        std::memcpy(&rgb, data, kRGBColorBytes);
        *out = TDirectColor(kColorRGB, rgb.red, rgb.green, rgb.blue);
        return true;
    }
    case kTypeGreyColor:
        *out = TDirectColor(kColorGrey, static_cast<uint16_t>(source->payload));
        return true;
    case kTypeDocColor:
        *out = TDirectColor(kColorDocument, static_cast<uint16_t>(source->payload));
        return true;
    default:
        return false;
    }
}

uint32_t ConvertColour(TConvertBlock* b) {
    TDirectColor colour;
    if (!ColourOf(b->source, &colour)) return kManagerNotHandled;
    switch (b->target) {
    case kTypeDirectColor:
        // A colour of a colour set holds a handle: its bytes mean nothing elsewhere.
        if (colour.kind == kColorFromSet) return kManagerNotHandled;
        [[fallthrough]];
    case kTypeColorFamily:
        b->destination->Set(b->target, &colour, kColorRecordBytes, false);
        return kManagerHandled;
    case kTypeRGBColor: {
        TRGBColor rgb;
        colour.ConvertToRGB(&rgb);
        b->destination->Set(kTypeRGBColor, &rgb, kRGBColorBytes, false);
        return kManagerHandled;
    }
    default:
        return kManagerNotHandled;
    }
}

uint32_t SwapWords(TSwapBlock* b) {
    for (int32_t at = 0; at + 1 < b->length; at += 2)
        std::swap(b->data[b->offset + at], b->data[b->offset + at + 1]);
    return kManagerHandled;
}

// What the members of the family answer alike; kNotOurs for what each kind of storage answers.
constexpr uint32_t kNotOurs = 0xFFFFFFFF;

uint32_t FamilyOperation(int32_t operation, void* block) {
    switch (operation) {
    case kOpKind:
        return kTypeColorFamily;
    case kOpConvertTo:
        return ConvertColour(static_cast<TConvertBlock*>(block));
    case kOpSwapOne:
    case kOpSwapArray:
        return SwapWords(static_cast<TSwapBlock*>(block));
    default:
        return kNotOurs;
    }
}

uint32_t ColourBlockTypeManager(int32_t operation, void* block) {
    const uint32_t answer = FamilyOperation(operation, block);
    return answer != kNotOurs ? answer : DefaultLargeTypeManager(operation, block);
}

uint32_t ColourWordTypeManager(int32_t operation, void* block) {
    const uint32_t answer = FamilyOperation(operation, block);
    return answer != kNotOurs ? answer : DefaultSmallTypeManager(operation, block);
}

TTypeRegistrator sColourTypes[] = {
    {kTypeDirectColor, &ColourBlockTypeManager},
    {kTypeRGBColor, &ColourBlockTypeManager},
    {kTypeGreyColor, &ColourWordTypeManager},
    {kTypeDocColor, &ColourWordTypeManager},
};

} // namespace
