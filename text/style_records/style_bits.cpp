/*
 * Converts masks of style bits to and from their four-character codes and implements the two value
 * types that carry such masks. One table pairs each bit with its code, and both directions search
 * it, so the table's order is also the order of the lists. Promoting a value gives either one lone
 * code or a record of code lists, and converting reads the same forms back into a block of masks.
 * The extended type shares the record type and the helpers of the on/off type and adds two
 * optional lists.
 */
#include "text/style_records/style_bits.h"

#include <cstring>

#include "core/kernel/exception.h"
#include "core/kernel/memory.h"
#include "core/kernel/type_registry.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/numeric/byte_order.h"

namespace {

// Packs a literal with its first character in the top byte, so "bold" becomes 0x626F6C64. The
// parameter type admits only arrays of five characters, which makes a literal of another length
// fail to compile.
constexpr uint32_t Code(const char (&c)[5]) {
    return static_cast<uint32_t>(static_cast<uint8_t>(c[0])) << 24 |
           static_cast<uint32_t>(static_cast<uint8_t>(c[1])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(c[2])) << 8 | static_cast<uint8_t>(c[3]);
}

struct TStyleCode {
    uint32_t bit;
    uint32_t code;
};

// In the order in which the codes of a mask are listed.
constexpr TStyleCode kStyleCodes[] = {
    {kStylePlain, Code("plan")},
    {kStyleBold, Code("bold")},
    {kStyleItalic, Code("ital")},
    {kStyleOutline, Code("outl")},
    {kStyleShadow, Code("shad")},
    {kStyleUnderline, Code("undl")},
    {kStyleDoubleUnderline, Code("Dund")},
    {kStyleAllCaps, Code("alcp")},
    {kStyleLowerCase, Code("lowc")},
    {kStyleInitialCaps, Code("Icas")},
    {kStyleStrikeThrough, Code("strk")},
    {kStyleSmallCaps, Code("smcp")},
    {kStyleKuro, Code("Kuro")},
    {kStyleWordUnderline, Code("WUnl")},
    {kStyleKern, Code("Kern")},
};

// The payload is read as the address of the mask block. A null payload or a size under 8 bytes
// gives null, and the callers then answer that they cannot handle the value.
const TOnOffStyleBits* Held(const TSimpleValue* v) {
    if (!v->payload || v->size < static_cast<int16_t>(sizeof(TOnOffStyleBits))) return nullptr;
    return reinterpret_cast<const TOnOffStyleBits*>(v->payload);
}

// The codes of one element of the record form, which must be a list; other items are skipped.
uint32_t BitsOfElement(const TRecord* record, uint32_t key) {
    // The element that the lookup returns is released on each way out, also when a list item
    // throws. A missing element is an error here, so a caller with an optional list must test for
    // it first.
    TValue* element = record->LookupElement(key);
    if (!element) ThrowError(kStatusStyleCodesNotList);
    uint32_t bits = 0;
    try {
        if (element->Kind() != kKindList) ThrowError(kStatusStyleCodesNotList);
        const auto* list = static_cast<const TValueList*>(element);
        for (int32_t i = 1; i <= list->ElementCount(); ++i) {
            TValue* item = list->NthElement(i);
            if (!item) continue;
            const bool isCode = item->typeId == kTypeEnumeration;
            // The code is copied out and the item released before the conversion, since an unknown
            // code throws and would otherwise leave the item held.
            const auto code = static_cast<uint32_t>(item->payload);
            item->Release();
            if (isCode) ENumToStyleBits(&bits, code);
        }
    } catch (...) {
        element->Release();
        throw;
    }
    element->Release();
    return bits;
}

void SetMasks(TValue* destination, const TOnOffStyleBits& masks) {
    void* block = SiMalloc(sizeof masks);
    std::memcpy(block, &masks, sizeof masks);
    destination->Set(kTypeOnOffStyleBits, block, sizeof masks, true);
}

TTypeRegistrator sOnOffStyleBitsType(kTypeOnOffStyleBits, &OnOffStyleBitsTypeManager);

} // namespace

void StyleBitsToList(uint32_t bits, TValueList* list) {
    // A set bit without a row in the table adds nothing. A mask of 0x3 gives the two codes "bold"
    // and "ital", and a mask of 0 leaves the list empty.
    list->SetList(0);
    for (const auto& s : kStyleCodes)
        if (bits & s.bit) list->AppendList(1, kEncode32, kTypeEnumeration, s.code);
}

// *bits is written only after a match, so it keeps its value when the code is unknown and the call
// throws.
void ENumToStyleBits(uint32_t* bits, uint32_t code) {
    for (const auto& s : kStyleCodes) {
        if (s.code == code) {
            *bits |= s.bit;
            return;
        }
    }
    ThrowError(kStatusUnknownStyleCode);
}

uint32_t OnOffStyleBitsTypeManager(int32_t operation, void* parameters) {
    switch (operation) {
    case kOpPromote: {
        auto* b = static_cast<TConvertBlock*>(parameters);
        const TOnOffStyleBits* masks = Held(b->source);
        // Only a promotion without a requested target is answered here; a named target is left to
        // others.
        if (b->target != 0 || !masks) return kManagerNotHandled;
        // The lone code needs the flag, an empty off mask and an on mask equal to exactly one
        // table bit. With on = 0x3 no row matches, and the value goes out as the record of two
        // lists.
        if ((b->source->flags & kOnOffStyleBitsSingleCode) && masks->off == 0) {
            for (const auto& s : kStyleCodes) {
                if (masks->on == s.bit) {
                    b->destination->Set(kTypeEnumeration, s.code);
                    return kManagerHandled;
                }
            }
        }
        TValueList on, off;
        StyleBitsToList(masks->on, &on);
        StyleBitsToList(masks->off, &off);
        auto* record = static_cast<TRecord*>(b->destination);
        record->SetRecord(kRecordTypeOnOffStyleBits, 2);
        record->AddElement(kKeyStylesOn, &on, false);
        record->AddElement(kKeyStylesOff, &off, false);
        return kManagerHandled;
    }
    case kOpConvertFrom: {
        auto* b = static_cast<TConvertBlock*>(parameters);
        TOnOffStyleBits masks;
        // A lone code fills only the on mask; off stays 0, so nothing is switched off by it.
        if (b->source->typeId == kTypeEnumeration) {
            ENumToStyleBits(&masks.on, static_cast<uint32_t>(b->source->payload));
        } else if (b->source->typeId == kTypeRecord &&
                   b->source->RecordType() == kRecordTypeOnOffStyleBits) {
            const auto* record = static_cast<const TRecord*>(b->source);
            // Both lists must be present in the record: BitsOfElement throws for a missing one,
            // and the destination is then not yet touched.
            masks.on = BitsOfElement(record, kKeyStylesOn);
            masks.off = BitsOfElement(record, kKeyStylesOff);
        } else {
            return kManagerNotHandled;
        }
        SetMasks(b->destination, masks);
        return kManagerHandled;
    }
    case kOpSwapOne: {
        auto* b = static_cast<TSwapBlock*>(parameters);
        // A block too short for both masks is refused before the first swap, so it is never left
        // half swapped.
        if (b->length < static_cast<int32_t>(sizeof(TOnOffStyleBits))) return kManagerNotHandled;
        ChangeSex(b->data + b->offset, 4);
        ChangeSex(b->data + b->offset + 4, 4);
        return kManagerHandled;
    }
    default:
        return DefaultLargeTypeManager(operation, parameters);
    }
}

// ---- the extended form ----

namespace {

// The keys stand in the order of the words that kOpPromote writes, and one index runs through
// both; the two lists must change together.
constexpr uint32_t kExtKeys[] = {kKeyStylesOn, kKeyStylesOff, kKeyStylesInherited,
                                 kKeyStylesInverted};

const TExtStyleBits* HeldExt(const TSimpleValue* v) {
    if (!v->payload || v->size < static_cast<int16_t>(sizeof(TExtStyleBits))) return nullptr;
    return reinterpret_cast<const TExtStyleBits*>(v->payload);
}

} // namespace

uint32_t ExtStyleBitsTypeManager(int32_t operation, void* parameters) {
    switch (operation) {
    case kOpPromote: {
        auto* b = static_cast<TConvertBlock*>(parameters);
        const TExtStyleBits* bits = HeldExt(b->source);
        if (b->target != 0 || !bits) return kManagerNotHandled;
        // A lone code cannot express an inherited or inverted bit, so both words must be 0 as well
        // for the short form.
        if ((b->source->flags & kOnOffStyleBitsSingleCode) && bits->off == 0 &&
            bits->inherited == 0 && bits->inverted == 0) {
            for (const auto& s : kStyleCodes) {
                if (bits->on == s.bit) {
                    b->destination->Set(kTypeEnumeration, s.code);
                    return kManagerHandled;
                }
            }
        }
        // The base's two words do not travel in the record. After a round trip through it baseBits
        // and baseLacks are therefore 0.
        const uint32_t words[] = {bits->on, bits->off, bits->inherited, bits->inverted};
        auto* record = static_cast<TRecord*>(b->destination);
        record->SetRecord(kRecordTypeOnOffStyleBits, 4);
        for (int i = 0; i < 4; ++i) {
            TValueList codes;
            StyleBitsToList(words[i], &codes);
            record->AddElement(kExtKeys[i], &codes, false);
        }
        return kManagerHandled;
    }
    case kOpConvertFrom: {
        auto* b = static_cast<TConvertBlock*>(parameters);
        TExtStyleBits bits;
        if (b->source->typeId == kTypeEnumeration) {
            ENumToStyleBits(&bits.on, static_cast<uint32_t>(b->source->payload));
        } else if (b->source->typeId == kTypeRecord &&
                   b->source->RecordType() == kRecordTypeOnOffStyleBits) {
            const auto* record = static_cast<const TRecord*>(b->source);
            bits.on = BitsOfElement(record, kKeyStylesOn);
            bits.off = BitsOfElement(record, kKeyStylesOff);
            // The last two lists are optional.
            if (TValue* e = record->LookupElement(kKeyStylesInherited)) {
                // The lookup only tests for presence and its reference is given back at once;
                // BitsOfElement looks the list up again and would throw if it were absent.
                e->Release();
                bits.inherited = BitsOfElement(record, kKeyStylesInherited);
            }
            if (TValue* e = record->LookupElement(kKeyStylesInverted)) {
                e->Release();
                bits.inverted = BitsOfElement(record, kKeyStylesInverted);
            }
        } else {
            return kManagerNotHandled;
        }
        void* block = SiMalloc(sizeof bits);
        std::memcpy(block, &bits, sizeof bits);
        b->destination->Set(kTypeExtStyleBits, block, sizeof bits, true);
        return kManagerHandled;
    }
    case kOpSwapOne: {
        auto* b = static_cast<TSwapBlock*>(parameters);
        if (b->length < static_cast<int32_t>(sizeof(TExtStyleBits))) return kManagerNotHandled;
        // All six words are swapped, the base's two included: 6 * 4 = 24 bytes.
        for (int i = 0; i < 6; ++i)
            ChangeSex(b->data + b->offset + 4 * i, 4);
        return kManagerHandled;
    }
    default:
        return DefaultLargeTypeManager(operation, parameters);
    }
}

namespace {
TTypeRegistrator sExtStyleBitsType(kTypeExtStyleBits, &ExtStyleBitsTypeManager);
} // namespace
