// The conversion session of the methods that make the PDF file themselves (Ghostscript and
// Distiller): they share the after-export action, which starts as 'pdfE' (nothing happens) and
// is written into the settings only when it is another action. `TList` is the session's own
// face order.
#pragma once

#include "core/dictionaries/tagged_access.h"
#include "core/kernel/value_list.h"
#include "extensions/pdfwriter/conversion/method_base.h"

namespace Pdfwriter {

// Whether the value is one of the three after-export actions.
bool IsAfterExportAction(uint32_t action);

template <class TList>
class TAfterExportSession : public TConversionSession<TList> {
public:
    using TConversionSession<TList>::TConversionSession;

    void ReadSettings(TRecord* settings) override {
        if (!settings) return;
        TValue* stored = settings->LookupElement(kPropAfterExportAction);
        if (!stored) return;
        const uint32_t action = static_cast<uint32_t>(stored->GetEnumeration());
        stored->Release();
        if (IsAfterExportAction(action)) afterExport = action;
    }
    void WriteSettings(uint32_t, TRecord* settings) override {
        if (!settings) return;
        if (afterExport == kAfterExportNothing) {
            settings->DeleteElement(kPropAfterExportAction);
            return;
        }
        TValue action;
        action.Set(kTypeAfterExportAction, afterExport);
        settings->SetElement(kPropAfterExportAction, &action, true);
    }
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override {
        if (tag == kPropAfterExportAction && !parameter) {
            if (out) out->Set(kTypeAfterExportAction, afterExport);
            return 0;
        }
        return TConversionSession<TList>::GetProperty(tag, out, parameter, flag);
    }
    // The options dialog sets the action; a value that is no action is refused.
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override {
        if (tag == kPropAfterExportAction && !parameter) {
            if (!value || value->Type() == 0) return kStatusRefused;
            const auto action = static_cast<uint32_t>(value->GetEnumeration());
            if (!IsAfterExportAction(action)) return kStatusRefused;
            if (action == afterExport) return 0;
            afterExport = action;
            return kStatusChanged;
        }
        return TConversionSession<TList>::SetProperty(tag, value, parameter);
    }

    uint32_t AfterExportAction() const { return afterExport; }

private:
    uint32_t afterExport = kAfterExportNothing;
};

} // namespace Pdfwriter
