// The options dialog of an export: the conversion method among those that can run here,
// Ghostscript's quality preset, what happens once the file is made, the pages exported and
// whether each page goes into a file of its own. OK gives the session the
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
#include "ui/views/controls/controls.h"
#include "ui/views/windows/window.h"

#include <algorithm>
#include <functional>
#include <iterator>
#include <string>
#include <utility>

namespace Pdfwriter {

namespace {

// The dialog's template, and the static texts its pop-up menus stand over.
constexpr uint32_t kDialogExportOptions = 0x1C07017;
constexpr uint32_t kViewMethod = kPropMethodTag;
constexpr uint32_t kViewPreset = kPropGhostscriptPreset;
constexpr uint32_t kViewAfterExport = kPropAfterExportAction;
// The dialog's texts: the presets' names from entry 6 on (1 to 6), the after-export actions'
// from entry 12 on (in the order of kAfterExportActions).
constexpr int16_t kStringsOptions = kStringsExportOptions;
constexpr int32_t kStringFirstPreset = 6;
constexpr int32_t kStringFirstAction = 12;
constexpr uint32_t kAfterExportActions[] = {kAfterExportNothing, kAfterExportAskOpen,
                                            kAfterExportOpen};
constexpr int32_t kActionCount = static_cast<int32_t>(std::size(kAfterExportActions));
// The pages: all of them, or a range typed into the two fields; a file per page with its
// files' base name and first number.
constexpr uint32_t kViewPages = 2251;
constexpr uint32_t kViewFirstPage = kPropFirstPage;
constexpr uint32_t kViewLastPage = kPropLastPage;
constexpr uint32_t kViewFilePerPage = kPropMultipleFiles;
constexpr uint32_t kViewBaseName = kPropBaseName;
constexpr uint32_t kViewFirstNumber = kPropFirstNumber;
constexpr int32_t kStringFirstPagesChoice = 16;
constexpr int32_t kPagesChoiceCount = 2;
constexpr int32_t kPagesAll = 1;
constexpr int32_t kPagesRange = 2;
// Saving a PostScript file into the remembered folder (the method's own setting), the folder
// shown beside it, and the button that chooses another one (its answer shows the dialog again).
constexpr uint32_t kViewSaveToFolder = kPropSaveToFolder;
constexpr uint32_t kViewFolder = 2257;
constexpr uint32_t kViewChooseFolder = 2258;
constexpr int32_t kAnswerChooseFolder = 3;
constexpr uint32_t kMsgChooseFolder = 0x1C07004;
// The largest page a range names, and the largest first number of the files.
constexpr int32_t kMostPage = INT16_MAX;
constexpr int32_t kMostFirstNumber = 999999999;
// The labels, the check box and the buttons, and their texts of the list.
constexpr TDialogText kOptionLabels[] = {{1991, 1},
                                         {1992, 2},
                                         {1993, 3},
                                         {0x71014, 4},
                                         {0x71024, 5},
                                         {2250, 15},
                                         {2252, 18},
                                         {2253, 20},
                                         {2254, 21},
                                         {kViewFilePerPage, 19},
                                         {kViewSaveToFolder, 22},
                                         {kViewChooseFolder, 23}};

std::u16string NumberText(int32_t number) {
    std::u16string text;
    for (char c : std::to_string(number))
        text.push_back(static_cast<char16_t>(c));
    return text;
}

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

void CPDFSession::RecordPageRange(const TPDFExportOptions& options, TRecord* settings) {
    if (!settings) return;
    if (options.allPages) {
        settings->DeleteElement(kPropFirstPage);
        settings->DeleteElement(kPropLastPage);
        return;
    }
    int32_t first = options.firstPage >= 1 ? std::min(options.firstPage, kMostPage) : 1;
    int32_t last = options.lastPage >= 1 ? std::min(options.lastPage, kMostPage) : kNoPage;
    // A range typed backwards means the same pages.
    if (last != kNoPage && last < first) std::swap(first, last);
    const TValue firstValue(kTypeInt16, static_cast<uint16_t>(first));
    settings->SetElement(kPropFirstPage, const_cast<TValue*>(&firstValue), true);
    if (last == kNoPage) {
        settings->DeleteElement(kPropLastPage);
    } else {
        const TValue lastValue(kTypeInt16, static_cast<uint16_t>(last));
        settings->SetElement(kPropLastPage, const_cast<TValue*>(&lastValue), true);
    }
}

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
    // The pages the request names already.
    if (TempRef<TRecord> settings(RequestSettings()); settings) {
        TRecordElement first(settings.Get(), kPropFirstPage);
        TRecordElement last(settings.Get(), kPropLastPage);
        if (first.Present() || last.Present()) {
            options.allPages = false;
            if (first.Present()) options.firstPage = std::max<int32_t>(first.value->GetInt16(), 1);
            if (last.Present() && last.value->GetInt16() >= 1)
                options.lastPage = last.value->GetInt16();
        }
    }
    TValue intoFolder;
    options.saveToFolder = GetProperty(kPropSaveToFolder, &intoFolder, nullptr, false) >= 0 &&
                           intoFolder.Type() != 0 && intoFolder.GetBoolean();
    TValue folderText;
    if (GetProperty(kPropExportFolder, &folderText, nullptr, false) >= 0 &&
        folderText.Type() != 0) {
        if (CStr* text = folderText.AcquireStr()) {
            options.folder = text->ToUTF16();
            text->Release();
        }
    }
    options.filePerPage = multipleFiles;
    options.firstNumber = firstNumber;
    // "A file per page" turned on by settings loaded before there is a source has no name to
    // give its files (their name is not kept from an earlier export): the name proposed now.
    if (baseName && !baseName->IsEmpty()) {
        options.baseName = baseName->ToUTF16();
    } else if (CStr* proposed = ProposedFileName()) {
        options.baseName = proposed->ToUTF16();
        proposed->Release();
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
    // Only a method that saves into a folder of its own takes the choice.
    const TValue intoFolder(kTypeBoolean, options.saveToFolder ? 1u : 0u);
    SetProperty(kPropSaveToFolder, &intoFolder, nullptr);
    const TValue perPage(kTypeBoolean, options.filePerPage ? 1u : 0u);
    SetProperty(kPropMultipleFiles, &perPage, nullptr);
    if (options.filePerPage && !namesByFormula) {
        TempRef<CStr> name;
        name.Attach(new CStr(options.baseName.c_str()));
        TValue nameValue(name.Get(), kCStrClassTag);
        SetProperty(kPropBaseName, &nameValue, nullptr);
        if (options.firstNumber >= 0 && options.firstNumber <= kMostFirstNumber) {
            const TValue number(kTypeFileNumber, static_cast<uint32_t>(options.firstNumber));
            SetProperty(kPropFirstNumber, &number, nullptr);
        }
    }
}

void CPDFSession::RunOptionsDialog() {
    if (!printHandler) ThrowError(kStatusMissing);
    // The window is titled for what is exported.
    TValue title;
    CStr* titleText = GetProperty(kPropTitle, &title, nullptr, false) >= 0 && title.Type() != 0
                          ? title.AcquireStr()
                          : nullptr;
    const CStr shownTitle = titleText ? *titleText : CStr();
    if (titleText) titleText->Release();
    TPDFExportOptions options = CurrentOptions();
    for (;;) {
        std::vector<TModalChoice> choices;
        TModalChoice methods;
        methods.tag = kViewMethod;
        methods.choices = options.methodNames;
        methods.chosen = options.method > 0 ? options.method : 1;
        choices.push_back(methods);
        choices.push_back(PopUp(kViewPreset, kStringFirstPreset, kPresetLast, options.preset));
        choices.push_back(
            PopUp(kViewAfterExport, kStringFirstAction, kActionCount, options.action));
        TModalChoice pages = PopUp(kViewPages, kStringFirstPagesChoice, kPagesChoiceCount,
                                   options.allPages ? kPagesAll : kPagesRange);
        pages.radio = true;
        choices.push_back(pages);
        // The fields and the check boxes show what the session holds.
        TempRef<TRecord> fields;
        fields.Attach(new TRecord(0));
        PutRecordField(fields.Get(), kViewFirstPage,
                       options.allPages ? std::u16string() : NumberText(options.firstPage));
        PutRecordField(fields.Get(), kViewLastPage,
                       options.allPages || options.lastPage == kNoPage
                           ? std::u16string()
                           : NumberText(options.lastPage));
        PutRecordField(fields.Get(), kViewBaseName, options.baseName);
        PutRecordField(fields.Get(), kViewFirstNumber, NumberText(options.firstNumber));
        const TValue perPage(kTypeBoolean, options.filePerPage ? 1u : 0u);
        fields->SetElement(kViewFilePerPage, const_cast<TValue*>(&perPage), true);
        const TValue intoFolder(kTypeBoolean, options.saveToFolder ? 1u : 0u);
        fields->SetElement(kViewSaveToFolder, const_cast<TValue*>(&intoFolder), true);
        const CStr folderText(options.folder.c_str());
        const std::function<void(CWindow*)> prepare = [&](CWindow* window) {
            SetDialogTexts(window, kStringsOptions, PdfwriterDomain(), kOptionLabels,
                           std::size(kOptionLabels));
            window->SetTitle(shownTitle);
            CView* folderView = window->FindSubViewWithTag(kViewFolder, nullptr, 0);
            if (folderView && folderView->IsA(kCStaticTextClassTag))
                static_cast<CStaticText*>(folderView)->SetText(folderText);
            SetModalFieldAfterCheck(window, kViewFilePerPage, kViewBaseName);
        };
        const int32_t answer =
            AskWithWindow(kDialogExportOptions, nullptr, this, fields.Get(), &choices, &prepare);
        if (answer == kModalCancelAnswer) Cancel();
        if (!options.methods.empty()) options.method = choices[0].chosen;
        options.preset = choices[1].chosen;
        options.action = choices[2].chosen;
        // Pages typed that are no numbers leave the range open at that end.
        options.allPages = choices[3].chosen != kPagesRange;
        options.firstPage = TypedNumber(RecordField(fields.Get(), kViewFirstPage), kMostPage);
        options.lastPage = TypedNumber(RecordField(fields.Get(), kViewLastPage), kMostPage);
        if (options.lastPage < 1) options.lastPage = kNoPage;
        TRecordElement perPageChosen(fields.Get(), kViewFilePerPage);
        options.filePerPage = perPageChosen.Present() && perPageChosen.value->GetBoolean();
        options.baseName = RecordField(fields.Get(), kViewBaseName);
        const int32_t number =
            TypedNumber(RecordField(fields.Get(), kViewFirstNumber), kMostFirstNumber);
        if (number >= 0) options.firstNumber = number;
        TRecordElement folderChosen(fields.Get(), kViewSaveToFolder);
        options.saveToFolder = folderChosen.Present() && folderChosen.value->GetBoolean();
        if (answer != kAnswerChooseFolder) break;
        // Folder…: the method chosen takes the choices so far and asks for its folder; the
        // dialog then shows again (a cancelled folder dialog changes nothing).
        ApplyOptions(options);
        try {
            TMessage choose(kMsgChooseFolder, nullptr);
            HandleUnhandled(&choose);
        } catch (CException* e) {
            if (!e->IsA(kCCancelExceptionClassTag)) throw;
            e->Release();
        }
        const TPDFExportOptions chosen = options;
        options = CurrentOptions();
        options.allPages = chosen.allPages;
        options.firstPage = chosen.firstPage;
        options.lastPage = chosen.lastPage;
    }
    ApplyOptions(options);
    RememberSettings();
    // The request carries the settings chosen, as the print reads them.
    TempRef<TRecord> settings(RequestSettings());
    const bool made = !settings;
    if (made) settings.Attach(new TRecord(0));
    WriteSettings(0, settings.Get());
    RecordPageRange(options, settings.Get());
    if (made && message && message->Type() != 0)
        message->SetElement(kElemSettings, settings.Get(), true);
}

} // namespace Pdfwriter
