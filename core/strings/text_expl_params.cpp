#include "core/strings/text_expl_params.h"

#include "core/kernel/exception.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"

void TTextExplParams::Append(const CStr* text) {
    if (!result) ThrowError(kStatusMissing);
    if (!first && separator) result->Concat(*separator);
    if (text) result->Concat(*text);
    first = false;
}

void TTextExplParams::AppendResText(const CStr* value, int32_t index) {
    if (!scratch) ThrowError(kStatusMissing);
    ResGetString(index, stringList, domain, scratch);
    scratch->ReplaceParam(value, 0);
    Append(scratch);
}
