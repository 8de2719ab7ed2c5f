// The format records of search and replace: the character and paragraph attributes a match must
// carry, or a replacement gets, kept as a record of values by tag.
#include "text/styles/text_styles.h"

#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"

namespace {

constexpr int32_t kStatusRecordChanged = 0x3C028;

} // namespace

int32_t CTextStyles::SetSaRProp(TRecord** record, uint32_t tag, const TValue* value) {
    if (!record) return kStatusPropertyRefused;
    if (TextStylesInfo(tag) == 0) return kStatusPropertyRefused;
    const bool remove = !value || value->IsEmpty();
    if (remove) {
        if (!*record) return 0;
        TempRef<TValue> present((*record)->LookupElement(tag));
        if (!present) return 0;
        (*record)->DeleteElement(tag);
        if (TValueList::CountOf(*record) == 0) {
            (*record)->Release();
            *record = nullptr;
        }
        return kStatusRecordChanged;
    }
    if (*record) {
        TempRef<TValue> present((*record)->LookupElement(tag));
        if (present && present->Equal(*value)) return 0;
    } else {
        *record = new TRecord(kTypeRecord);
    }
    (*record)->SetElement(tag, const_cast<TValue*>(value), true);
    return kStatusRecordChanged;
}
