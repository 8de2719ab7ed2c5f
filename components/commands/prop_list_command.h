// A property command whose value is a set of tags, edited through a group of check boxes: each
// check box stands for one tag, a click toggles that tag in the working set, and the set goes to
// the target as a list when the command is performed from elsewhere (an apply button).
#pragma once

#include "components/commands/prop_command.h"

#include <cstdint>
#include <vector>

constexpr uint32_t kCPropListCommandClassTag = ClassId(0x18B); // 0xC5842
// Check boxes and controls: the classes whose elements the command keeps.
constexpr uint32_t kPropListCheckBoxClass = 0x192842;
constexpr uint32_t kPropListControlClass = 0x71042;
// A check box's control tag: the tag it stands for.
constexpr uint32_t kPropControlTag = 0x7105A;

class CPropListCommand : public CPropCommand {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    struct TItem {
        uint32_t tag = 0;
        CObject* element = nullptr; // the check box (not counted), or null
        bool chosen = false;
    };

    CPropListCommand(CObject* target, uint32_t viewTag, ICommandScript* script,
                     uint32_t propertyTag, uint16_t commandFlags);

    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    // Not cloned.
    CObject* Clone(TClonePB* pb) override;
    bool Setup(CObject* context, uint16_t flags) override;
    void PerformPending(uint16_t flags) override;
    int32_t RegisterUI(int operation, CObject* element, CObject* other, uint16_t flags) override;
    void GetInfo(CObject* context, TCommandInfo* info) override;
    int32_t Perform(CObject* context, const TValue* parameter, int16_t item,
                    uint16_t flags) override;

    const std::vector<TItem>& Items() const { return items; }

private:
    // The chosen tags in item order.
    void ChosenTags(TValue* out) const;

    std::vector<TItem> items;
};
