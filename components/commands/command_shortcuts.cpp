// The keyboard shortcuts reach the commands of the application's command list, and the user
// commands of the tables' user command lists, through the runtime's hook.
#include "components/commands/command_list.h"
#include "core/kernel/temp_ref.h"
#include "runtime/application/application.h"
#include "runtime/application/shortcuts/shortcuts.h"

#include <algorithm>
#include <vector>

namespace {

CCommandList* sApplicationCommands = nullptr; // counted

CCommand* CmdShortcutCommand(CObject* object) {
    return CObject::IsA(object, kCCommandClassTag) ? static_cast<CCommand*>(object) : nullptr;
}

class TCommandListShortcuts final : public IShortcutCommands {
public:
    bool Usable(uint32_t tag) override {
        TSafeObjPtr command(AcquireCommand(tag));
        return command.Get() &&
               !(static_cast<CCommand*>(command.Get())->SecondFlags() & kCommandNoShortcuts);
    }
    bool Available(uint32_t tag) override {
        TSafeObjPtr command(AcquireCommand(tag));
        return command.Get() && static_cast<CCommand*>(command.Get())->Available(gApplication);
    }
    bool Perform(uint32_t tag, int32_t) override {
        TSafeObjPtr command(AcquireCommand(tag));
        return command.Get() && PerformCommand(command, TValue(), 0);
    }
    uint32_t CommandGroup(uint32_t tag) override {
        TSafeObjPtr command(AcquireCommand(tag));
        return command.Get() ? CommandGroupOf(command) : 0;
    }
    bool CommandName(uint32_t tag, CStr* out) override {
        TSafeObjPtr command(AcquireCommand(tag));
        return command.Get() && CommandNameOf(command, out);
    }
    void ShortcutChange(uint32_t tag) override {
        if (sApplicationCommands) sApplicationCommands->ShortcutChange(tag);
    }
    CObject* AcquireCommand(uint32_t tag) override {
        return sApplicationCommands ? sApplicationCommands->LookupCommandObject(tag) : nullptr;
    }
    CObject* AcquireUserCommand(CObject* userCommands, const CStr& name) override {
        if (!CObject::IsA(userCommands, kCUserCommandListClassTag)) return nullptr;
        return static_cast<CUserCommandList*>(userCommands)->LookupCommand(name);
    }
    bool UsableNow(CObject* object) override {
        CCommand* command = CmdShortcutCommand(object);
        return command && !(command->SecondFlags() & kCommandNoShortcuts) &&
               command->Available(gApplication) != 0;
    }
    bool PerformCommand(CObject* object, const TValue& parameter, int16_t variant) override {
        CCommand* command = CmdShortcutCommand(object);
        if (!command || !command->Available(gApplication)) return false;
        command->Perform(gApplication, parameter.IsEmpty() ? nullptr : &parameter, variant, true);
        return true;
    }
    uint32_t CommandGroupOf(CObject* object) override {
        CCommand* command = CmdShortcutCommand(object);
        return command ? command->CommandGroup() : 0;
    }
    bool CommandNameOf(CObject* object, CStr* out) override {
        CCommand* command = CmdShortcutCommand(object);
        if (!command) return false;
        command->CommandName(out);
        return true;
    }
    void UserShortcutChange(CObject* userCommands, const CStr& name) override {
        if (CObject::IsA(userCommands, kCUserCommandListClassTag))
            static_cast<CUserCommandList*>(userCommands)->ShortcutChange(name);
    }

    IShortcutCommands* before = nullptr;
};

TCommandListShortcuts sCommandListShortcuts;

} // namespace

CCommandList* ApplicationCommandList() {
    return sApplicationCommands;
}

namespace {

std::vector<TApplicationCommandsMaker>& CommandsMakers() {
    static std::vector<TApplicationCommandsMaker> makers;
    return makers;
}

// The application's command list from start-up to shut-down; its default command with it.
void MakeApplicationCommandList(CApplication* application, bool make) {
    if (!make) {
        SetApplicationCommandList(nullptr);
        return;
    }
    if (ApplicationCommandList()) return;
    TempRef<CCommandList> list(new CCommandList(application));
    SetApplicationCommandList(list.Get());
    TSafeObjPtr fallback(list->LookupCommandObject(kDefaultCommandTag));
    if (application) application->SetDefaultCommand(fallback.Get());
    for (TApplicationCommandsMaker maker : CommandsMakers())
        maker(list.Get());
}

const struct TApplicationCommandListInstaller {
    TApplicationCommandListInstaller() { gApplicationCommandList = &MakeApplicationCommandList; }
} sApplicationCommandListInstaller;

} // namespace

void AddApplicationCommandsMaker(TApplicationCommandsMaker maker) {
    auto& makers = CommandsMakers();
    if (maker && std::find(makers.begin(), makers.end(), maker) == makers.end())
        makers.push_back(maker);
}

void RemoveApplicationCommandsMaker(TApplicationCommandsMaker maker) {
    auto& makers = CommandsMakers();
    makers.erase(std::remove(makers.begin(), makers.end(), maker), makers.end());
}

void SetApplicationCommandList(CCommandList* list) {
    if (list == sApplicationCommands) return;
    if (list) list->AddRef();
    CCommandList* old = sApplicationCommands;
    sApplicationCommands = list;
    if (list && !old) {
        sCommandListShortcuts.before = gShortcutCommands;
        gShortcutCommands = &sCommandListShortcuts;
    } else if (!list && old) {
        if (gShortcutCommands == &sCommandListShortcuts)
            gShortcutCommands = sCommandListShortcuts.before;
        sCommandListShortcuts.before = nullptr;
    }
    if (old) old->Release();
}
