// Sheet > Cell Size…: the size fields of the selection in a window of their own. Each field
// shows what the size command read from the selection; OK enters the fields the user changed
// (values refused are told and the window asked again) and applies them as one undo step.
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/strings/str.h"
#include "desktop/windows/modal_window.h"
#include "core/strings/string_list.h"
#include "extensions/Spreadsheet/module_entry.h"
#include "extensions/Spreadsheet/views/sp_coord_command.h"
#include "extensions/Spreadsheet/views/sp_dialog_texts.h"
#include "extensions/Spreadsheet/views/sp_selection.h"
#include "ui/views/controls/controls.h"
#include "ui/views/windows/window.h"

#include <functional>
#include <string>

namespace {

// The window's template; its edit fields are tagged with the fields' properties.
constexpr uint32_t kSpCellSizeWindow = 0x0167D0F7;
// The window's texts ('Str#' 880 of the module): the title, the labels of the fields (tagged
// one after the other from 0x167D027) and the buttons.
constexpr int16_t kCellSizeTexts = 880;
constexpr uint32_t kFirstLabel = 0x0167D027;
constexpr uint32_t kLabelStep = 0x10;
constexpr int32_t kTextFirstLabel = 2;
constexpr int32_t kTextOK = 12;
constexpr int32_t kTextCancel = 13;
constexpr uint32_t kViewOK = 0x71014;
constexpr uint32_t kViewCancel = 0x71024;

} // namespace

void SetSpDialogTexts(CWindow* window, int16_t list, const TSpDialogText* texts, size_t count) {
    SetDialogTexts(window, list, SpModuleDomain(), texts, count);
}

int32_t CSpSelection::OpenCellSize(TMessage* message) {
    if (!Sheet() || RangeCount() == 0) return kStatusSpNothingSelected;
    if (message && message->IsQuery()) return 0;
    AddRef();
    TempRef<CSpSelection> hold(this);
    TempRef<CSpCoordCommand> command(new CSpCoordCommand(this));
    command->Setup();
    std::u16string shown[kSpCoordFieldCount];
    TRecord answers;
    for (int i = 0; i < kSpCoordFieldCount; ++i) {
        CStr text;
        command->GetCoordText(i, &text);
        shown[i] = text.ToUTF16();
        PutRecordField(&answers, kSpCoordFieldTags[i], shown[i]);
    }
    const std::function<void(CWindow*)> prepare = [](CWindow* window) {
        TSpDialogText texts[kSpCoordFieldCount + 3] = {
            {0, 1}, {kViewOK, kTextOK}, {kViewCancel, kTextCancel}};
        for (int i = 0; i < kSpCoordFieldCount; ++i)
            texts[3 + i] = {kFirstLabel + kLabelStep * static_cast<uint32_t>(i),
                            kTextFirstLabel + i};
        SetSpDialogTexts(window, kCellSizeTexts, texts, std::size(texts));
    };
    AskUntilTaken(
        [&] {
            return AskWithWindow(kSpCellSizeWindow, nullptr, this, &answers, nullptr, &prepare) !=
                   kModalCancelAnswer;
        },
        [&] {
            // Only the fields the user changed are entered, the totals last so that a total
            // typed wins over the size of one line.
            for (const int pass : {0, 1})
                for (int i = 0; i < kSpCoordFieldCount; ++i) {
                    const bool total = i == kSpCoordTotalWidth || i == kSpCoordTotalHeight;
                    if (total != (pass == 1)) continue;
                    const std::u16string typed = RecordField(&answers, kSpCoordFieldTags[i]);
                    if (typed == shown[i]) continue;
                    command->EnterText(i, typed);
                    shown[i] = typed;
                }
            command->PerformCollected();
        });
    return 0;
}
