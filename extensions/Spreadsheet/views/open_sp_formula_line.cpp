/*
 * Stacks a formula field of fixed height over the sheet's panes and keeps one formula command
 * pointed at the selection of the window they are in. A change in the view hierarchy leads to
 * FollowWindow, which hangs the targeteer on the context target found through the panes. From then
 * on a target change reaches the command through the targeteer. Size requests and resizes both end
 * in Arrange, which divides the height between the field and the panes.
 */
#include "extensions/Spreadsheet/views/open_sp_formula_line.h"

#include "calc/editing/formula_command.h"
#include "calc/editing/formula_edit.h"
#include "core/kernel/class_list.h"
#include "core/kernel/temp_ref.h"
#include "extensions/Spreadsheet/contents/sp_contents.h"
#include "extensions/Spreadsheet/views/sp_selection.h"
#include "runtime/application/actors/context_target.h"
#include "runtime/application/actors/targeteer.h"
#include "ui/views/layout/layouter.h"

#include <algorithm>

TClass COpenSpFormulaLine::sClass(kCOpenSpFormulaLineClassTag, kCContainerClassTag, 0,
                                  &COpenSpFormulaLine::RegisterClass);

namespace {

// The formula line's height in points.
constexpr Fixed kLineHeight = 26 << 16;
// The formula command: registered while its window's selection is current; OK sends the text.
constexpr uint16_t kLineCommandFlags = kFormulaCmdRegisterActive | kCmdRegistered;

} // namespace

// Follows the window's sheet selection; each new one makes the line's command the active one.
class TSpFormulaLineTargeteer final : public CTargeteer {
public:
    explicit TSpFormulaLineTargeteer(COpenSpFormulaLine* line) : line(line) {}
    // The command is still null while the constructor runs, and the line is null after Forget, so
    // a call at either time stops after the base class's work. Losing the target leaves the
    // command's registration as it is.
    void TargetChanged() override {
        CTargeteer::TargetChanged();
        if (!line || !line->Command()) return;
        if (TargetObject()) {
            line->Command()->MarkStateDirty(true);
            line->Command()->RegisterAsActive(true);
        }
    }
    void Forget() { line = nullptr; }

private:
    COpenSpFormulaLine* line; // not counted: the line goes first
};

void COpenSpFormulaLine::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(COpenSpFormulaLine), nullptr);
}

Fixed COpenSpFormulaLine::LineHeight() {
    return kLineHeight;
}

// The targeteer must exist before the command, which is built on it. If the command's UI is not a
// formula edit, field stays null, yet Arrange still keeps the strip free above the panes.
COpenSpFormulaLine::COpenSpFormulaLine(const CObject* owner, CView* panes_)
    : CContainer(owner, nullptr, nullptr, 0) {
    SetStateA(kStateDoesLayout, true);
    targeteer = new TSpFormulaLineTargeteer(this);
    command = new CFormulaCommand(0, targeteer, kPropSpEntryLineText, kLineCommandFlags);
    CObject* made = command->CreateStdUI(this);
    field = CObject::IsA(made, kCFormulaEditClassTag) ? static_cast<CFormulaEdit*>(made) : nullptr;
    if (field) field->SetReturnHandsOn(true);
    // The field took itself into the line, which holds it as its sub-view.
    if (made) made->Release();
    panes = panes_;
    if (panes) AddSubView(panes, nullptr, 0);
}

// Unfollow comes first because it still needs the targeteer. Forget precedes ClearTargetPiece so
// that a target change raised by the clearing cannot reach the half-destroyed line.
COpenSpFormulaLine::~COpenSpFormulaLine() {
    Unfollow();
    if (command) {
        command->RegisterAsActive(false);
        command->Release();
        command = nullptr;
    }
    if (targeteer) {
        targeteer->Forget();
        targeteer->ClearTargetPiece(true);
        targeteer->Release();
        targeteer = nullptr;
    }
}

void COpenSpFormulaLine::Unfollow() {
    if (!followed) return;
    followed->RemoveTargeteer(targeteer);
    followed->Release();
    followed = nullptr;
}

void COpenSpFormulaLine::FollowWindow() {
    uint16_t flags = 0;
    CContextTarget* target = panes ? panes->DispatchTargetObject(&flags) : nullptr;
    // An unchanged target keeps its targeteer, so repeated hierarchy changes cost nothing. A null
    // target, as without panes, only detaches from the old one.
    if (target == followed) return;
    Unfollow();
    // Held until the targeteer is taken off again: a closing window lets its context target go
    // before its views leave the window.
    if (target) {
        target->AddRef();
        target->AddTargeteer(targeteer);
    }
    followed = target;
}

void COpenSpFormulaLine::HierachyChange(THierachyInfo* info, int32_t kind) {
    CContainer::HierachyChange(info, kind);
    FollowWindow();
}

void COpenSpFormulaLine::Arrange(Fixed width, Fixed height, TLayouter* layouter) {
    // At a height of 400 points the field takes 0 to 26 and the panes 26 to 400. At 20 points the
    // field takes all 20 and the panes get zero height, never a negative one.
    const Fixed line = std::min(kLineHeight, height);
    if (field) {
        if (layouter)
            layouter->Resize(field, 0, 0, width, line, 0);
        else
            field->Resize(0, 0, width, line, 0);
    }
    if (panes) {
        TLayoutPB pass;
        pass.kindX = kLayoutPBFixed;
        pass.kindY = kLayoutPBFixed;
        pass.desired = TPoint(width, height - line);
        pass.layouter = layouter;
        if (layouter) {
            layouter->DesiredSize(panes, &pass);
            layouter->Resize(panes, 0, line, width, height, 0);
        } else {
            panes->Resize(0, line, width, height, 0);
        }
    }
}

void COpenSpFormulaLine::ResizeSelf(Fixed left, Fixed top, Fixed right, Fixed bottom,
                                    uint16_t flags) {
    CContainer::ResizeSelf(left, top, right, bottom, flags);
    Arrange(right - left, bottom - top, nullptr);
}

void COpenSpFormulaLine::DesiredSizeSelf(TLayoutPB* request) {
    if (!request) return;
    // A request that is not a query hands down a size, which is laid out only when both directions
    // are fixed.
    if (!request->query) {
        if (request->kindX == kLayoutPBFixed && request->kindY == kLayoutPBFixed)
            Arrange(request->desired.x, request->desired.y, request->layouter);
        return;
    }
    if (!panes) return;
    TLayoutPB sub = *request;
    // The panes are asked without the strip, which is added back to their answer: 400 points
    // become 374 for them, and an answer of 374 returns as 400. A height of 26 points or less is
    // passed on uncut, so it cannot reach zero or below here.
    if (sub.desired.y > kLineHeight) sub.desired.y -= kLineHeight;
    if (request->layouter)
        request->layouter->DesiredSize(panes, &sub);
    else
        panes->DesiredSize(&sub);
    request->desired = TPoint(sub.desired.x, sub.desired.y + kLineHeight);
}
