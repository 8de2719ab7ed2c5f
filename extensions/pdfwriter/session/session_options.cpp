// The options dialog of an export: the conversion method among those that can run here,
// Ghostscript's quality preset and what happens once the file is made. OK gives the session the
// choices, remembers them for the next export and records them in the request; Cancel ends the
// export before any file is asked for.
#include "extensions/pdfwriter/session/pdf_session.h"

#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value_list.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "desktop/windows/dialog_texts.h"
#include "desktop/windows/modal_window.h"
#include "extensions/pdfwriter/conversion/conversion_interfaces.h"
#include "extensions/pdfwriter/conversion/method_base.h"
#include "extensions/pdfwriter/methods/gs_method.h"
#include "extensions/pdfwriter/module_entry.h"
#include "extensions/pdfwriter/service/pdf_export_service.h"
#include "ui/views/windows/window.h"

#include <functional>
#include <iterator>

namespace Pdfwriter {

namespace {

// The dialog's template, and the static texts its pop-up menus stand over.
constexpr uint32_t kDialogExportOptions = 0x1C07017;
constexpr uint32_t kViewMethod = kPropMethodTag;
constexpr uint32_t kViewPreset = kPropGhostscriptPreset;
constexpr uint32_t kViewAfterExport = kPropAfterExportAction;
// The dialog's texts: the presets' names from entry 6 on (1 to 6), the after-export actions'
// from entry 12 on (in the order of kAfterExportActions).
constexpr int16_t kStringsOptions = 1990;
constexpr int32_t kStringFirstPreset = 6;
constexpr int32_t kStringFirstAction = 12;
constexpr uint32_t kAfterExportActions[] = {kAfterExportNothing, kAfterExportAskOpen,
                                            kAfterExportOpen};
constexpr int32_t kActionCount = static_cast<int32_t>(std::size(kAfterExportActions));
// The labels and buttons, and their texts of the list.
constexpr TDialogText kOptionLabels[] = {
    {1991, 1}, {1992, 2}, {1993, 3}, {0x71014, 4}, {0x71024, 5}};

std::u16string OptionText(int32_t entry) {
    CStr text;
    ResGetString(entry, kStringsOptions, PdfwriterDomain(), &text);
    return text.ToUTF16();
}

TModalChoice PopUp(uint32_t tag, int32_t firstText, int32_t count, int32_t chosen) {
    TModalChoice choice;
    choice.tag = tag;
    for (int32_t i = 0; i < count; ++i)
        choice.choices.push_back(OptionText(firstText + i));
    choice.chosen = chosen;
    return choice;
}

} // namespace

TPDFExportOptions CPDFSession::CurrentOptions() {
    TPDFExportOptions options;
    if (service) {
        service->EnsureMethodTable();
        for (const TMethodEntry& entry : service->MethodTable()) {
            // Only the methods that can run on this computer are offered.
            TValue id;
            SetClassIDValue(&id, entry.classId);
            try {
                TempRef<IVLUnknown> made(
                    service->AcquireConversionMethod(&id, IID_IConversionMethod));
                static_cast<IConversionMethod*>(made.Get())->CheckAvailable();
            } catch (CException* e) {
                e->Release();
                continue;
            }
            options.methods.push_back(entry.classId);
            options.methodNames.push_back(entry.name ? entry.name->ToUTF16() : std::u16string());
            if (method && method->ClassID() == entry.classId)
                options.method = static_cast<int32_t>(options.methods.size());
        }
    }
    TValue preset;
    if (GetProperty(kPropGhostscriptPreset, &preset, nullptr, false) >= 0 && preset.Type() != 0) {
        const int16_t value = preset.GetInt16();
        if (value >= kPresetDefault && value <= kPresetLast) options.preset = value;
    }
    TValue action;
    if (GetProperty(kPropAfterExportAction, &action, nullptr, false) >= 0 && action.Type() != 0) {
        const auto value = static_cast<uint32_t>(action.GetEnumeration());
        for (int32_t i = 0; i < kActionCount; ++i)
            if (kAfterExportActions[i] == value) options.action = i + 1;
    }
    return options;
}

void CPDFSession::ApplyOptions(const TPDFExportOptions& options) {
    const auto methods = static_cast<int32_t>(options.methods.size());
    if (options.method >= 1 && options.method <= methods) {
        TValue id;
        SetClassIDValue(&id, options.methods[static_cast<size_t>(options.method - 1)]);
        SetProperty(kPropMethodClassId, &id, nullptr);
    }
    // A method without a preset or an action refuses them, and keeps none.
    if (options.preset >= kPresetDefault && options.preset <= kPresetLast) {
        TValue preset;
        preset.Set(kTypePreset, static_cast<uint32_t>(static_cast<uint16_t>(options.preset)));
        SetProperty(kPropGhostscriptPreset, &preset, nullptr);
    }
    if (options.action >= 1 && options.action <= kActionCount) {
        TValue action;
        action.Set(kTypeAfterExportAction,
                   kAfterExportActions[static_cast<size_t>(options.action - 1)]);
        SetProperty(kPropAfterExportAction, &action, nullptr);
    }
}

void CPDFSession::RunOptionsDialog() {
    if (!printHandler) ThrowError(kStatusMissing);
    TPDFExportOptions options = CurrentOptions();
    std::vector<TModalChoice> choices;
    TModalChoice methods;
    methods.tag = kViewMethod;
    methods.choices = options.methodNames;
    methods.chosen = options.method > 0 ? options.method : 1;
    choices.push_back(methods);
    choices.push_back(PopUp(kViewPreset, kStringFirstPreset, kPresetLast, options.preset));
    choices.push_back(PopUp(kViewAfterExport, kStringFirstAction, kActionCount, options.action));
    // The window is titled for what is exported.
    TValue title;
    CStr* titleText = GetProperty(kPropTitle, &title, nullptr, false) >= 0 && title.Type() != 0
                          ? title.AcquireStr()
                          : nullptr;
    const CStr shownTitle = titleText ? *titleText : CStr();
    if (titleText) titleText->Release();
    const std::function<void(CWindow*)> prepare = [&shownTitle](CWindow* window) {
        SetDialogTexts(window, kStringsOptions, PdfwriterDomain(), kOptionLabels,
                       std::size(kOptionLabels));
        window->SetTitle(shownTitle);
    };
    if (AskWithWindow(kDialogExportOptions, nullptr, this, nullptr, &choices, &prepare) ==
        kModalCancelAnswer)
        Cancel();
    if (!options.methods.empty()) options.method = choices[0].chosen;
    options.preset = choices[1].chosen;
    options.action = choices[2].chosen;
    ApplyOptions(options);
    RememberSettings();
    // The request carries the settings chosen, as the print reads them.
    TempRef<TRecord> settings(RequestSettings());
    const bool made = !settings;
    if (made) settings.Attach(new TRecord(0));
    WriteSettings(0, settings.Get());
    if (made && message && message->Type() != 0)
        message->SetElement(kElemSettings, settings.Get(), true);
}

} // namespace Pdfwriter
