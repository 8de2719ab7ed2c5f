#include "extensions/Chartwork/views/chart_mouse_command.h"

#include "core/kernel/class_list.h"
#include "core/kernel/constructor_list.h"
#include "components/commands/command_script.h"
#include "core/kernel/value.h"
#include "extensions/Chartwork/model/chart_selection.h"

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
    if (!gConstructorList) return;
    const int32_t maker = RegisterMaker(kCGMouseCommandClassTag, &MakeMouseCommand);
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
    const bool answer = CCommand::Setup(context, flags);
    if (CommandTag() == kPropCgRotationMode && target) {
        TValue turns;
        const int32_t status = target->HandleGetProp(kPropCgCanRotate, &turns, nullptr, false);
        if (status < 0 || !turns.GetBoolean())
            SetStateFlags(static_cast<uint16_t>(StateFlags() & ~kStateEnabled));
    }
    return answer;
}

void CGMouseCommand::Activated(bool on, CMouseCommand* other, uint16_t flags) {
    if (target) {
        TValue state;
        state.Set(kTypeBoolean, on ? 1 : 0);
        target->HandleSetProp(CommandTag(), &state, nullptr);
    }
    CGenericMouseCommand::Activated(on, other, flags);
}
