/*
 * Puts values into text parameters and builds property answers. An answer takes its shape on the
 * first `AddWithPossibleList`: a bare value, or a record when a possible list is given. Later
 * calls tell the two apart by the list element alone, then add to the record's elements or to the
 * plain answer.
 */
#include "components/values/value_utilities.h"

#include "components/values/text_to_value.h"
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"

#include <cstdarg>

bool VHReplaceStrParam(CStr* text, const TValue* value, int32_t n, bool usePlaceholder) {
    if (!text) return false;
    if (value && !value->IsEmpty()) {
        try {
            TempRef<CStr> piece(value->AcquireStr());
            // A null string falls through to the placeholder, just as a thrown conversion error
            // does.
            if (piece) return text->ReplaceParam(piece.Get(), n);
        } catch (CException* e) {
            e->Release(); // shown as an empty value
        }
    }
    CStr placeholder;
    if (usePlaceholder)
        ResGetString(kTextEmptyValuePlaceholder, kText2ValueTexts, nullptr, &placeholder);
    return text->ReplaceParam(&placeholder, n);
}

void InsertValueSendProc(uintptr_t target, const CStr& piece) {
    auto* into = reinterpret_cast<CStr*>(target);
    if (!into) return;
    if (into->IsEmpty())
        *into = piece;
    else
        into->ReplaceParam(&piece, 0);
}

namespace {

// A record without the possible list counts as an ordinary value, so nothing is added inside it.
bool IsAnswerWithPossible(const TValue* answer) {
    if (answer->Type() != kTypeRecord) return false;
    TempRef<TValue> possible(static_cast<const TRecord*>(static_cast<const TSimpleValue*>(answer))
                                 ->LookupElement(kElemPossibleValues));
    return possible.Get() != nullptr;
}

// The element under the key with `add` added to it (each element of a list).
void AddToElement(TRecord* record, uint32_t key, TValue* add, bool eachElement) {
    // Stays empty when the key is missing, so the same path starts an element and extends one. The
    // record changes only at the final `SetElement`.
    TValue merged;
    {
        TempRef<TValue> old(record->LookupElement(key));
        if (old) merged.Set(old.Get(), true);
    }
    if (eachElement && add->Type() == kTypeValueList) {
        auto* list = static_cast<TValueList*>(add);
        // List elements are numbered from 1.
        for (int32_t i = 1; i <= list->ElementCount(); ++i) {
            TempRef<TValue> element(list->NthElement(i));
            if (element) merged.AddToList(element.Get(), true, true);
        }
    } else {
        merged.AddToList(add, true, true);
    }
    record->SetElement(key, &merged, false);
}

} // namespace

void AddWithPossibleList(TValue* answer, TValueList* possible, int encoding, ...) {
    if (!answer) return;
    TValue value;
    va_list cursor;
    va_start(cursor, encoding);
    try {
        value.Set(encoding, &cursor);
    } catch (...) {
        // `va_end` has to run on the throwing path too, so it comes before the rethrow.
        va_end(cursor);
        throw;
    }
    va_end(cursor);
    if (!answer->IsEmpty()) {
        if (IsAnswerWithPossible(answer)) {
            auto* record = static_cast<TRecord*>(static_cast<TSimpleValue*>(answer));
            if (possible) AddToElement(record, kElemPossibleValues, possible, true);
            AddToElement(record, kElemCurrentValue, &value, false);
        } else {
            // A plain answer stays plain: only the value is added and `possible` is not used.
            answer->AddToList(&value, false, true);
        }
        return;
    }
    if (!possible) {
        answer->Set(&value, false);
        return;
    }
    TRecord record;
    record.SetElement(kElemCurrentValue, &value, false);
    record.SetElement(kElemPossibleValues, possible, true);
    answer->Set(&record, false);
}
