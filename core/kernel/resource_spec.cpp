// Resource specifications as values: the specification value holds the in-memory TResSpec (it is
// never written out or read in), and a plain resource number converts to one, so that a number may
// stand wherever a resource is expected.
#include "core/kernel/resource_spec.h"

#include "core/kernel/exception.h"
#include "core/kernel/type_registry.h"
#include "core/kernel/value.h"

#include <cstring>

namespace {

// A 16-bit integer becomes a specification of that id in the main program's domain.
void Int16ToResSpec(const TValue* source, TValue* destination, uint32_t) {
    TResSpec spec{};
    spec.id = static_cast<int16_t>(source->payload & 0xFFFF);
    destination->Set(kTypeResSpec, &spec, static_cast<int16_t>(sizeof spec), false);
}

TConverterRegistrator sResNumberConverter(kTypeInt16, kTypeResSpec, &Int16ToResSpec);

} // namespace

// A resource specification holds a resource file's and a domain's addresses: it has no stored
// form, so that stored bytes never become pointers. Everything else is a plain heap block.
uint32_t ResSpecTypeManager(int32_t operation, void* block) {
    if (IsStoredFormOperation(operation)) return kManagerNotHandled;
    return DefaultLargeTypeManager(operation, block);
}

void TValue::GetResSpec(TResSpec* out) const {
    *out = TResSpec{};
    if (IsEmpty()) return;
    if (Type() != kTypeResSpec) {
        TValue* converted = Convert(kTypeResSpec);
        // The converted value is released on every path, also when it holds no specification.
        struct TRelease {
            TValue* v;
            ~TRelease() { v->Release(); }
        } hold{converted};
        converted->GetResSpec(out);
        return;
    }
    if (size != static_cast<int16_t>(sizeof(TResSpec)) || payload == 0)
        ThrowConversionException(Type(), kTypeResSpec);
    std::memcpy(out, reinterpret_cast<const void*>(payload), sizeof(TResSpec));
}
