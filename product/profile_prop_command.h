// CProfilePropCommand: the command behind a pop-up that chooses an ICC profile for a property of
// its target. Its choices come from a list provider (the application's profile lists); the
// choice whose value is the tag 0 stands for a profile file of the user's: choosing it asks for
// the file, and its title shows the name of the file chosen now.
#pragma once

#include "components/commands/enum_prop_command.h"

#include <cstdint>

constexpr uint32_t kCProfilePropCommandClassTag = 0x239842;
// The texts of list 700: the file choice's name while no file is chosen, and the prompt.
constexpr int32_t kStrProfileNoFile = 90;
constexpr int32_t kStrProfileChooseFile = 91;

class CProfilePropCommand : public CEnumPropCommand {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CProfilePropCommand() = default;
    CProfilePropCommand(int16_t id, CObject* target, uint32_t partCode, ICommandScript* script,
                        uint32_t propertyTag, TListProvider* provider, const CStr* header,
                        int16_t size, uint16_t commandFlags);

    CObject* Clone(TClonePB* pb) override;
    bool Setup(CObject* context, uint16_t flags) override;
    void GetInfo(CObject* context, TCommandInfo* info) override;
    int32_t Perform(CObject* context, const TValue* parameter, int16_t item,
                    uint16_t flags) override;

    // The row of the file choice; -1 while the provider has none.
    int16_t FileRow() const { return fileRow; }
    // The file name a profile value names (a file, or an entry of a file list); false for a
    // built-in profile.
    static bool FileNameOf(const TValue& value, CStr* out);

private:
    int16_t fileRow = -1;
};
