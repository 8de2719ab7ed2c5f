#include "ui/views/controls/coloured_text.h"

#include "core/kernel/exception.h"
#include "core/kernel/type_registry.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "graphics/values/ink.h"

namespace {

struct TColouredTextBlock {
    CStr* text;    // counted, or null
    TInkData* ink; // one use, or null
};

const TColouredTextBlock* BlockOf(const TSimpleValue* v) {
    if (v->typeId != kTypeColouredText || !v->payload ||
        v->size != static_cast<int16_t>(sizeof(TColouredTextBlock)))
        return nullptr;
    return reinterpret_cast<const TColouredTextBlock*>(v->payload);
}

// Adds a use to the block's string and ink.
void Hold(const TColouredTextBlock* b) {
    if (b->text) b->text->AddRef();
    if (b->ink) RInk(b->ink).Detach(); // the handle's use stays with the block
}

void Unhold(const TColouredTextBlock* b) {
    if (b->text) b->text->Release();
    if (b->ink) {
        RInk drop(b->ink); // one use more, dropped here ...
        drop.Free();       // ... and the block's, dropped as the handle goes
    }
}

// The text of the value as a string object in `destination`.
void ColouredTextToString(const TSimpleValue* source, TValue* destination, uint32_t target) {
    const TColouredTextBlock* b = BlockOf(source);
    if (!b) ThrowConversionException(source->typeId, target);
    if (b->text) {
        destination->Set(b->text, kCStrClassTag);
    } else {
        CStr* empty = CStr::Create("");
        destination->Set(empty, kCStrClassTag);
        empty->Release();
    }
}

TTypeRegistrator sColouredTextType(kTypeColouredText, &ColouredTextTypeManager);

} // namespace

uint32_t ColouredTextTypeManager(int32_t operation, void* block) {
    // The block holds addresses: no stored form.
    if (IsStoredFormOperation(operation)) return kManagerNotHandled;
    switch (operation) {
    case kOpDispose: {
        auto* v = static_cast<TSimpleValue*>(block);
        if (!(v->flags & kValueDataNotOwned))
            if (const TColouredTextBlock* b = BlockOf(v)) Unhold(b);
        return DefaultLargeTypeManager(operation, block);
    }
    case kOpConvertTo: {
        // Converted to a string the value is its text.
        auto* b = static_cast<TConvertBlock*>(block);
        if (b->target != kTypeCStr) return DefaultLargeTypeManager(operation, block);
        ColouredTextToString(b->source, b->destination, b->target);
        return kManagerHandled;
    }
    case kOpCopy: {
        const uint32_t answer = DefaultLargeTypeManager(operation, block);
        if (const TColouredTextBlock* b = BlockOf(static_cast<TSimpleValue*>(block))) Hold(b);
        return answer;
    }
    default:
        return DefaultLargeTypeManager(operation, block);
    }
}

void SetColouredText(TValue* into, const CStr* text, const RInk& ink) {
    const TColouredTextBlock b{const_cast<CStr*>(text), ink.Record()};
    // The copy the value makes of the block takes its own uses.
    into->Set(kTypeColouredText, &b, static_cast<int16_t>(sizeof b), false);
}

bool GetColouredText(const TValue& value, CStr** text, RInk* ink) {
    const TColouredTextBlock* b = BlockOf(&value);
    if (!b) return false;
    if (text) {
        *text = b->text;
        if (b->text) b->text->AddRef();
    }
    if (ink) *ink = b->ink;
    return true;
}
