#include "extensions/pdfwriter/methods/after_export_session.h"

#include "core/kernel/value_list.h"

namespace Pdfwriter {

void TAfterExportSession::ReadSettings(TRecord* settings) {
    if (!settings) return;
    TValue* stored = settings->LookupElement(kPropAfterExportAction);
    if (!stored) return;
    const uint32_t action = static_cast<uint32_t>(stored->GetEnumeration());
    stored->Release();
    if (action == kAfterExportNothing || action == kAfterExportAskOpen ||
        action == kAfterExportOpen)
        afterExport = action;
}

void TAfterExportSession::WriteSettings(uint32_t, TRecord* settings) {
    if (!settings) return;
    if (afterExport == kAfterExportNothing) {
        settings->DeleteElement(kPropAfterExportAction);
        return;
    }
    TValue action;
    action.Set(kTypeAfterExportAction, afterExport);
    settings->SetElement(kPropAfterExportAction, &action, true);
}

int32_t TAfterExportSession::GetProperty(uint32_t tag, TValue* out, const TValue* parameter,
                                         bool flag) {
    if (tag == kPropAfterExportAction && !parameter) {
        if (out) out->Set(kTypeAfterExportAction, afterExport);
        return 0;
    }
    return TConversionSession::GetProperty(tag, out, parameter, flag);
}

} // namespace Pdfwriter
