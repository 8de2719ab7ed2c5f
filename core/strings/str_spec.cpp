/*
 * Turns a reference to text into a string at the moment it is asked for. Each setter clears the
 * previous source first, so at most one of held string, list and resource is set, with resource id
 * 0 meaning none. The Get overloads fetch through AsString into a temporary that then fills the
 * buffer; without a string they answer 0.
 */
#include "core/strings/str_spec.h"

#include "core/kernel/exception.h"
#include "core/strings/program_strings.h"
#include "core/strings/str.h"
#include "core/strings/str_list.h"
#include "core/kernel/value.h"

TStrSpec::~TStrSpec() {
    Clear();
}

void TStrSpec::Clear() {
    resourceId = 0;
    resourceWord = 0;
    list = nullptr;
    index = 0;
    if (CStr* held = str) {
        // Detached before Release, so the member does not point at a string that may already be
        // gone.
        str = nullptr;
        held->Release();
    }
}

void TStrSpec::Set(const TValue* value, bool) {
    Clear();
    if (!value || value->IsEmpty()) return;
    if (value->Type() == kTypeResStringRef) {
        // 0x03000080 names entry 3 of list 128; bits 16 to 23 are ignored.
        const auto payload = static_cast<uint32_t>(value->payload);
        resourceId = static_cast<int16_t>(payload & 0xFFFF);
        index = static_cast<int32_t>(payload >> 24);
        return;
    }
    str = value->AcquireStr(); // a string is held as it is; anything else converted
}

void TStrSpec::SetList(CStrList* l, int32_t i) {
    Clear();
    list = l;
    index = i;
}

void TStrSpec::SetResource(int16_t id, int32_t i) {
    Clear();
    resourceId = id;
    index = i;
}

CStr* TStrSpec::AsString(CStr* out) {
    if (str) {
        if (out) {
            *out = *str;
            return out;
        }
        str->AddRef();
        return str;
    }
    if (list) return list->GetAt(index, out);
    if (resourceId != 0) {
        // The program's own string lists until the resource dictionary reads them.
        CStr* text = AcquireProgramString(resourceId, index);
        if (!out) return text;
        *out = *text;
        text->Release();
        return out;
    }
    return nullptr;
}

int32_t TStrSpec::Get(void* buffer, int32_t size, int16_t encoding) {
    CStr text;
    if (!AsString(&text)) return 0;
    return text.Get(buffer, size, encoding);
}

int32_t TStrSpec::Get(char* buffer, int32_t size, int16_t encoding) {
    CStr text;
    if (!AsString(&text)) {
        if (buffer && size > 0) buffer[0] = 0;
        return 0;
    }
    return text.Get(buffer, size, encoding);
}

int32_t TStrSpec::Get(TLengthPrefixed buffer, int32_t size, int16_t encoding) {
    CStr text;
    if (!AsString(&text)) {
        if (buffer.bytes && size > 0) buffer.bytes[0] = 0;
        return 0;
    }
    return text.Get(buffer, size, encoding);
}

// A list or resource counts as not empty without a look at the element, so the text it names may
// still be empty.
bool TStrSpec::IsEmpty() {
    if (str) return str->IsEmpty();
    return !list && resourceId == 0;
}
