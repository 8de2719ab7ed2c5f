/*
 * Packs the index, the optional flags and a pointer to a local result into one message, so that
 * the list's handler writes the surviving index straight into that local; a failed message or a
 * result not above 0 reads as 0.
 */
#include "components/styles/style_merge.h"

#include "components/styles/style_list.h"
#include "core/kernel/message.h"
#include "core/kernel/value.h"

int16_t MergeWithEqualStyle(CStyleList* list, int16_t index, const uint16_t* flags) {
    if (!list) return 0;
    int16_t surviving = 0;
    TMessage message(kMsgMergeStyle, nullptr);
    TValue at(kTypeIndex16, static_cast<uint16_t>(index));
    message.AddElement(kParamMergeIndex, &at, true);
    if (flags) {
        TValue kind(kTypeUInt16, *flags);
        message.AddElement(kParamMergeFlags, &kind, true);
    }
    TValue out(kTypeIndex16Pointer, reinterpret_cast<uintptr_t>(&surviving));
    message.AddElement(kParamMergeSurviving, &out, true);
    return list->Message(&message) >= 0 && surviving > 0 ? surviving : 0;
}
