#include "desktop/startup/init_instance.h"
#include "text/search/search_and_replace.h"
#include "core/kernel/temp_ref.h"
#include "ui/panels/sar_font_style_controller.h"
#include "ui/views/panels/panel.h"
#include "ui/views/windows/window.h"
#include "ui/views/controls/controls.h"
#include "core/strings/str.h"
#include "core/kernel/value.h"

#include "host/kernel/float_unit.h"
#include "calc/functions/calc_function_group.h"
#include "layout/pages/layout_function_group.h"
#include "calc/module/calc_module_document.h"
#include "calc/reference/reference_desc.h"
#include "desktop/dialogs/search_dialog.h"
#include "desktop/windows/alert_windows.h"
#include "desktop/windows/modal_window.h"
#include "desktop/services/module_file.h"
#include "pictures/pict/pict_drawer.h"
#include "pictures/wmf/wmf_drawer.h"
#include "runtime/hooks/alert_windows.h"
#include "runtime/entry/instance_setup.h"

#include <cstdlib>
#include <functional>
#include <cstring>
#include <sys/utsname.h>

HINSTANCE gPrevInstance = nullptr;

namespace {

TOSVersionInfo sSystemVersion;

// Reads the decimal number at the text and steps past it; false when there is none.
bool ReadNumber(const char** text, uint32_t* value) {
    const char* p = *text;
    *value = 0;
    if (*p < '0' || *p > '9') return false;
    for (; *p >= '0' && *p <= '9'; ++p) {
        const uint32_t digit = static_cast<uint32_t>(*p - '0');
        *value = *value > (UINT32_MAX - digit) / 10 ? UINT32_MAX : *value * 10 + digit;
    }
    *text = p;
    return true;
}

struct TInstallInitInstance {
    TInstallInitInstance() { gInitInstance = &InitInstance; }
} sInstallInitInstance;

} // namespace

void FillVersionRecord(TOSVersionInfo* record, const char* release, const char* version) {
    *record = TOSVersionInfo{};
    record->dwOSVersionInfoSize = sizeof(TOSVersionInfo);
    record->dwPlatformId = kVerPlatformNT;
    // The numbers run "major.minor.build"; the first one missing ends them.
    uint32_t* const fields[] = {&record->dwMajorVersion, &record->dwMinorVersion,
                                &record->dwBuildNumber};
    const char* p = release ? release : "";
    for (uint32_t* field : fields) {
        if (!ReadNumber(&p, field) || *p != '.') break;
        ++p;
    }
    if (version) std::strncpy(record->szCSDVersion, version, sizeof record->szCSDVersion - 1);
}

const TOSVersionInfo& SystemVersion() {
    if (sSystemVersion.dwOSVersionInfoSize != sizeof(TOSVersionInfo)) {
        struct utsname names {};
        if (uname(&names) == 0)
            FillVersionRecord(&sSystemVersion, names.release, names.version);
        else
            FillVersionRecord(&sSystemVersion, nullptr, nullptr);
    }
    return sSystemVersion;
}

// The search dialog's format windows. A format window's target is the search object's
// formats, which the font controller it carries edits when the window ends with OK.
static int32_t AskSearchWindow(const TSearchDialogAsk& ask) {
    const std::function<void(CWindow*)> prepare = [&ask](CWindow* window) {
        // The descriptions of the formats are the search object's.
        for (const uint32_t tag : {kPropSaRSearchFormatsText, kPropSaRReplaceFormatsText}) {
            CView* view = window->FindSubViewWithTag(tag, nullptr, 0);
            if (!CObject::IsA(view, kCStaticTextClassTag) || !ask.owner) continue;
            TValue text;
            ask.owner->GetProperty(tag, &text, nullptr, false);
            TempRef<CStr> described(text.IsEmpty() ? nullptr : text.AcquireStr());
            static_cast<CStaticText*>(view)->SetText(described ? *described.Get() : CStr());
        }
        if (!ask.formatsTag) return;
        window->SetPanelFlags(static_cast<uint16_t>(window->PanelFlags() | kPanelDelaysCommands));
        window->SetTargetAndMessage(ask.owner, ask.formatsTag, 0);
        TempRef<CSaRFontStyleController> fonts(new CSaRFontStyleController(window, nullptr));
        fonts->VisibilityWillChange(true);
    };
    // The choices (where to search, the fonts) are a pop-up in the place of the static text
    // tagged kModalChoicePopupTag.
    std::vector<TModalChoice> offered;
    if (ask.choices && !ask.choices->empty())
        offered.push_back({kModalChoicePopupTag, *ask.choices, ask.chosen ? *ask.chosen : 0});
    const int32_t answer =
        AskWithWindow(ask.templateId, ask.owner, ask.owner, ask.record, &offered, &prepare);
    if (ask.chosen && !offered.empty() && answer != kModalCancelAnswer)
        *ask.chosen = offered.front().chosen;
    return answer;
}

bool InitInstance(HINSTANCE instance, HINSTANCE previous, int32_t show) {
    (void)show;
    SetFloatUnitProgramMode();
    SystemVersion();
    gActInstance = instance;
    gPrevInstance = previous;
    // With the window layer up, cautions and alerts show as windows.
    if (!AlertWindows()) SetAlertWindows(&WinAlertWindows());
    InstallCloseWindowPump();
    // The search dialog stands open beside the documents; its format windows are asked with
    // the search object's record.
    SetSearchDialogAsker(&AskSearchWindow);
    InstallSearchDialog();
    // Metafile shapes are played by the picture formats' metafile drawer.
    InstallMetafilePlayer();
    // PICT shapes by the PICT drawer.
    InstallPICTPlayer();
    // Formulas that refer to entries of the module documents' lists hold uses of them.
    SetReferenceListUses(CCalcModule::ListUses());
    // The built-in calculation functions, for every document's formulas.
    CCalcFunctionGroup::Install();
    CLayoutFunctionGroup::Install();
    // The program's top-level exception filter would let every exception search on to the
    // system's own handling; this host has no such filter, so none is installed.
    return true;
}
