// How a document sets up a focus that prints it: the document's halftone screen (its kind,
// frequency and angle, as File > Page Setup's screen settings keep them) goes to the focus,
// whose PostScript writes it as the pages' screen. Installed with the print area.
#include "core/kernel/exception.h"
#include "core/kernel/interfaces.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "graphics/focus/focus_interfaces.h"
#include "print/postscript/ps_focus.h"
#include "print/postscript/ps_std_insertions.h"
#include "storage/documents/mivo_document.h"

#include <cstdint>
#include <iterator>

namespace {

// The document's print settings in the order the document hands them over.
constexpr uint32_t kSettingTags[] = {kPropScreenKind, kPropScreenFrequency, kPropScreenAngle};

// A PostScript focus prints when it was opened for a print job (an exported EPS is no print);
// any other focus when it says so.
bool IsPrintFocus(IFocus* focus) {
    if (!focus) return false;
    TempRef<Sorvex::IPSFocusControl> control;
    control.Attach(static_cast<Sorvex::IPSFocusControl*>(
        focus->AcquireInterface(Sorvex::IID_IPSFocusControl)));
    if (auto* ps = dynamic_cast<Sorvex::XPSFocus*>(control.Get())) return ps->PrintJob() != nullptr;
    return focus->IsPrinting();
}

void SetupFocus(CMivoDocument*, IFocus* focus, const TValue* settings, int32_t count) {
    if (!focus || !settings) return;
    TempRef<IVLProperty> properties;
    properties.Attach(static_cast<IVLProperty*>(focus->AcquireInterface(IID_IVLProperty)));
    if (!properties) return;
    const int32_t n =
        count < int32_t(std::size(kSettingTags)) ? count : int32_t(std::size(kSettingTags));
    for (int32_t i = 0; i < n; ++i)
        if (!settings[i].IsEmpty()) {
            // A setting the focus cannot take leaves the printer's own: the print goes on.
            try {
                properties->SetProperty(kSettingTags[i], &settings[i], nullptr);
            } catch (CException* e) {
                e->Release();
            }
        }
}

struct TInstallPrintFocusSetup {
    TInstallPrintFocusSetup() {
        CMivoDocument::TDocumentServices services = CMivoDocument::DocumentServices();
        services.setupFocus = &SetupFocus;
        services.isPrintFocus = &IsPrintFocus;
        CMivoDocument::SetDocumentServices(services);
    }
} sInstallPrintFocusSetup;

} // namespace
