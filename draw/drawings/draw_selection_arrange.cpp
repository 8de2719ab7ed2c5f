// The selection's commands that rearrange the selected objects as a whole: their stacking order
// and flipping them. A query (the tag with the query bit) asks only whether the command is
// available: 0, or kStatusNotAvailable.
#include "core/kernel/message.h"
#include "core/kernel/parameter_record.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/lists/list32.h"
#include "draw/drawings/draw_contents.h"
#include "draw/drawings/draw_object.h"
#include "draw/drawings/draw_selection.h"
#include "draw/drawings/draw_tool.h"
#include "components/commands/command.h"
#include "runtime/application/undo/undo_behavior.h"

namespace {

constexpr uint32_t kMsgSelArrange = 0x014E6820;
constexpr uint32_t kMsgSelFlip = 0x014E6880;
constexpr uint32_t kParamArrangeCode = 0x014E68E7;
constexpr uint32_t kParamFlipCode = 0x014E68D7;
constexpr uint32_t kTypeFourChars = 0x0008D000;
constexpr uint32_t kFlipHorizontal = 0x466C7058; // 'FlpX'
constexpr uint32_t kFlipVertical = 0x466C7059;   // 'FlpY'
constexpr int32_t kStatusNotHandledCode = static_cast<int32_t>(0x8003B028);

// The command's code: its own parameter, else the value of the menu item that sent it.
uint32_t CodeOf(uintptr_t code, const TValue* perform) {
    if (code) return static_cast<uint32_t>(code);
    if (perform && perform->Type() == kTypeFourChars) return static_cast<uint32_t>(perform->payload);
    return 0;
}

// The drawing's observers and its document hear of the change.
void MarkChanged(CDrawContents* drawing) {
    drawing->Changed(0, true);
    drawing->IncDirty();
}

uintptr_t ArrangeHandler(CObject* self, uintptr_t code, const TValue* perform, TMessage* message) {
    auto* selection = static_cast<CDrawSelection*>(self);
    CDrawContents* drawing = selection->Contents();
    if (!drawing || selection->Selected().empty()) return StatusAnswer(kStatusNotAvailable);
    if (message && message->IsQuery()) return 0;
    drawing->KillUndo();
    const int32_t want = selection->WantChange(0, 0, nullptr);
    if (want < 0) return StatusAnswer(want);
    TempRef<CList32> indexes(drawing->PrimitiveSelection(
        selection, CDrawContents::kPrimitiveSelSorted | CDrawContents::kPrimitiveSelMembers));
    if (!drawing->DoArrange(CodeOf(code, perform), indexes.Get())) return 0;
    drawing->InvalidateViews(nullptr, 0);
    MarkChanged(drawing);
    return StatusAnswer(kStatusDrawChanged);
}

uintptr_t FlipHandler(CObject* self, uintptr_t code, const TValue* perform, TMessage* message) {
    auto* selection = static_cast<CDrawSelection*>(self);
    CDrawContents* drawing = selection->Contents();
    const std::vector<int32_t> chosen = selection->Selected();
    if (!drawing || chosen.empty()) return StatusAnswer(kStatusNotAvailable);
    if (message && message->IsQuery()) return 0;
    const uint32_t direction = CodeOf(code, perform);
    if (direction == 0) return 0;
    const int32_t want = selection->WantChange(0, 0, nullptr);
    if (want < 0) return StatusAnswer(want);
    if (const int32_t refused = CDrawSelection::MasterRefusal(selection, true))
        return StatusAnswer(refused);
    if (direction != kFlipHorizontal && direction != kFlipVertical)
        return StatusAnswer(kStatusNotHandledCode);
    // Undo gives every object back the matrix it has now.
    if (CUndoBehavior* undo = drawing->UndoBehavior())
        selection->MakePropertyUndo(kPropObjectMatrix, nullptr, undo, kMsgSelFlip);
    int32_t answer = 0;
    bool changed = false;
    for (const int32_t index : chosen) {
        const int32_t status =
            CDrawTool::FlipObject(drawing, index, direction == kFlipHorizontal);
        if (status == kStatusDrawChanged) changed = true;
        answer = status;
    }
    if (changed) answer = kStatusDrawChanged;
    if (answer > 0) {
        selection->SelectionPropertyChanged(kPropObjectMatrix);
        MarkChanged(drawing);
    }
    return StatusAnswer(answer);
}

void Enter(TClass* cls, uint32_t tag, uintptr_t (*handler)(CObject*, uintptr_t, const TValue*,
                                                           TMessage*),
           uint32_t codeTag) {
    for (const uint32_t form : {tag, tag | kMsgQueryBit}) {
        const int32_t at = CObject::RegisterMethod(cls, form, THandlerCall::Of(handler));
        CObject::AddParameter(cls, at, codeTag, kTypeFourChars, kParamOptional, 4, 0);
        CObject::AddParameter(cls, at, kElemPerformParameter, kElementItself, kParamOptional, 4,
                              0);
        CObject::AddParameter(cls, at, kParamMessage, 0, 0, static_cast<int16_t>(sizeof(void*)),
                              0);
    }
}

} // namespace

void CDrawSelection::RegisterArrangeMessages(TClass* cls) {
    Enter(cls, kMsgSelArrange, &ArrangeHandler, kParamArrangeCode);
    Enter(cls, kMsgSelFlip, &FlipHandler, kParamFlipCode);
}
