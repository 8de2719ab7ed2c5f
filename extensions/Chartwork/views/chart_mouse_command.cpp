/*
 * Implements the chart's mouse tools and their entry in the application's command list. A tool
 * bound to a target sends it a boolean under the command's own tag in Activated, and asks it in
 * Setup whether rotation is possible. The program's own three commands have no target, so Setup
 * looks up the chart being edited each time instead. RegisterClass also describes the constructor
 * to the constructor list, so that a command can be built from parameters.
 */
#include "extensions/Chartwork/views/chart_mouse_command.h"

#include "core/kernel/class_list.h"
#include "core/kernel/constructor_list.h"
#include "components/commands/command_script.h"
#include "core/kernel/value.h"

#include <algorithm>
#include <iterator>
#include "components/commands/command_list.h"
#include "core/kernel/temp_ref.h"
#include "extensions/Chartwork/model/chart_selection.h"
#include "extensions/Chartwork/model/contents.h"
#include "extensions/Chartwork/views/gallery_command.h"

TClass CGMouseCommand::sClass(kCGMouseCommandClassTag, kCGenericMouseCommandClassTag, 0,
                              &CGMouseCommand::RegisterClass);

namespace {

// The constructor's parameters, in the order of its arguments.
constexpr uint32_t kParamNumber = 0x0006A08A;
constexpr uint32_t kParamTarget = 0x0009101A;
constexpr uint32_t kParamScript = 0x0006A06A;
constexpr uint32_t kParamCursor = 0x000A101A;
constexpr uint32_t kParamTag = 0x000A102A;
constexpr uint32_t kParamFlags = 0x0006A017;
constexpr uint32_t kTypeNumber = 0x0003B880;
constexpr uint32_t kTypeTargetObject = 0x0003C052;
constexpr uint32_t kTypeScript = 0x00197852;
constexpr uint32_t kTypeCursor = 0x001F7050;
constexpr uint32_t kTypeCommandTag = 0x0003E800;
constexpr uint32_t kTypeFlags = 0x00034080;

// Arguments arrive as plain machine words and are cast back to the constructor's types. The script
// goes through CObject and a dynamic_cast because its interface may lie at another address within
// the object; an object that is no ICommandScript becomes null.
CObject* MakeMouseCommand(uintptr_t number, uintptr_t target, uintptr_t script, uintptr_t cursor,
                          uintptr_t tag, uintptr_t flags) {
    return new CGMouseCommand(static_cast<int16_t>(number), reinterpret_cast<CObject*>(target),
                              dynamic_cast<ICommandScript*>(reinterpret_cast<CObject*>(script)),
                              reinterpret_cast<const TResSpec*>(cursor), static_cast<uint32_t>(tag),
                              static_cast<uint16_t>(flags));
}

} // namespace

void CGMouseCommand::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(CGMouseCommand), nullptr);
    // Without a constructor list the class is still registered, only without a maker.
    if (!gConstructorList) return;
    const int32_t maker = RegisterMaker(kCGMouseCommandClassTag, &MakeMouseCommand);
    // The rows must keep the order of MakeMouseCommand's arguments, since parameters are added one
    // by one in this order. The sizes follow the constructor: 2 for the 16-bit number and flags, 4
    // for the others.
    const struct {
        uint32_t tag, type;
        int16_t size;
    } parameters[] = {{kParamNumber, kTypeNumber, 2},  {kParamTarget, kTypeTargetObject, 4},
                      {kParamScript, kTypeScript, 4},  {kParamCursor, kTypeCursor, 4},
                      {kParamTag, kTypeCommandTag, 4}, {kParamFlags, kTypeFlags, 2}};
    for (const auto& p : parameters)
        gConstructorList->AddParameter(maker, p.tag, p.type, 0, p.size, 0);
}

CGMouseCommand::CGMouseCommand(int16_t number, CObject* target_, ICommandScript* script,
                               const TResSpec* cursor, uint32_t tag, uint16_t flags)
    : CGenericMouseCommand(number, script, cursor, tag, flags), target(target_) {
    if (target) target->AddRef();
}

CGMouseCommand::~CGMouseCommand() {
    if (target) target->Release();
}

bool CGMouseCommand::Setup(CObject* context, uint16_t flags) {
    // The base set-up comes first, and the state bits cleared below are taken from its result. Its
    // answer is returned unchanged, even when rotation is made unavailable.
    const bool answer = CCommand::Setup(context, flags);
    CObject* judge = target;
    if (!judge) {
        // The chart being edited, if any, says whether it turns. Nothing tells the command
        // when that chart changes: it asks every time.
        SetStateFlags(static_cast<uint16_t>(StateFlags() & ~kStateUpToDate));
        CGContents* chart = GalleryChartOf(context);
        // A menu asks with its own context: the chart is then the one the user works in.
        if (!chart && context) chart = GalleryChartOf(nullptr);
        // The selection stands in for the missing target. With no chart it stays null, and the
        // rotation command keeps the state the base set-up gave it.
        judge = chart ? chart->GetSelection(1, nullptr) : nullptr;
    }
    if (CommandTag() == kPropCgRotationMode && judge) {
        TValue turns;
        // A failed query counts as no: a negative status disables the command just as a false
        // value does. The enabled bit is only cleared here, not set.
        const int32_t status = judge->HandleGetProp(kPropCgCanRotate, &turns, nullptr, false);
        if (status < 0 || !turns.GetBoolean())
            SetStateFlags(static_cast<uint16_t>(StateFlags() & ~kStateEnabled));
    }
    return answer;
}

void CGMouseCommand::Activated(bool on, CMouseCommand* other, uint16_t flags) {
    // The target hears of the change before the base class handles it. Commands without a target
    // go straight to the base.
    if (target) {
        TValue state;
        state.Set(kTypeBoolean, on ? 1 : 0);
        target->HandleSetProp(CommandTag(), &state, nullptr);
    }
    CGenericMouseCommand::Activated(on, other, flags);
}

namespace {

constexpr uint32_t kChartMouseCommands[] = {kPropCgSizingMode, kPropCgRotationMode,
                                            kPropCgWholeChartMode};

} // namespace

void CgMakeChartMouseCommands(CCommandList* list) {
    if (!list) return;
    for (const uint32_t tag : kChartMouseCommands) {
        // Made with a null target, which is what sends Setup to the chart being edited; the tag
        // set next decides which of the three modes the command is.
        TempRef<CGMouseCommand> command(new CGMouseCommand(0, nullptr, nullptr, nullptr, 0, 0));
        command->SetCommandTag(tag);
        list->AddCommand(command.Get());
    }
}

void CgInstallChartMouseCommands(bool on) {
    CCommandList* list = ApplicationCommandList();
    if (on) {
        // The maker serves lists created later, while the direct call below serves one that
        // already exists.
        AddApplicationCommandsMaker(&CgMakeChartMouseCommands);
        // A list made before the module came gets them now.
        if (list) CgMakeChartMouseCommands(list);
        return;
    }
    // Withdrawn before the list is looked at, so that it happens even when there is no list.
    RemoveApplicationCommandsMaker(&CgMakeChartMouseCommands);
    if (!list) return;
    for (int32_t index = 1; index <= list->CommandCount(); ++index) {
        const uint32_t tag = list->CommandTag(index);
        if (std::find(std::begin(kChartMouseCommands), std::end(kChartMouseCommands), tag) ==
            std::end(kChartMouseCommands))
            continue;
        CMouseCommand* current = CMouseCommand::Current();
        // Both tag and class are compared, so a current mouse command of another class that shares
        // the tag is left running.
        if (current && current->CommandTag() == tag &&
            CObject::IsA(current, kCGMouseCommandClassTag))
            current->SwitchTo(nullptr, 0);
        list->RemoveCommandObject(static_cast<int16_t>(index));
    }
}
