// The commands with which palettes, dialogs and menus edit the styles a selection uses.
//
// CStyleCommand stands for the styles of one kind (fill, line, character or paragraph styles)
// that its target's property names. Its properties are the properties of those styles: reading
// one answers what the styles have, setting one changes the command's own copies of the styles
// at once (through the list's direct-property path, so that a dialog shows the result) and
// records the change. Performing the command sends every recorded change to the target as one
// undo step. A style that offers a preview style takes the changes instead; the preview then
// sends them itself when the command is performed.
//
// CInheritedPropCmd is an enumeration command for a property that a style may inherit from its
// base: two items stand before the enumeration's own, one that makes the property inherited
// (its text names the inherited value) and a separator.
#pragma once

#include "components/commands/enum_prop_command.h"
#include "components/commands/prop_command.h"
#include "components/styles/style.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"

#include <cstdint>
#include <vector>

class CStyle;
class CStyleList;

constexpr uint32_t kCStyleCommandClassTag = 0x147F042;
constexpr uint32_t kCInheritedPropCmdClassTag = 0x1478842;

// The style kinds.
constexpr uint32_t kStyleKindFill = 0x145E042;
constexpr uint32_t kStyleKindLine = 0x1460042;
constexpr uint32_t kStyleKindChar = 0x1474042;
constexpr uint32_t kStyleKindPara = 0x1475042;
// Properties of the style command.
constexpr uint32_t kPropStyleCmdTargets = 0x7110A;
// The base styles of a style, and the answer while the command performs.
constexpr uint32_t kPropStyleBaseObjects = 0x147F84A;
constexpr int32_t kStatusStyleCmdBusy = static_cast<int32_t>(0x8003B038);
// The texts of the inherit item: the item (^0 the inherited value) and "mixed".
constexpr int16_t kInheritTextsList = 3014;
constexpr int32_t kTextInheritItem = 7;
constexpr int32_t kTextInheritMixed = 8;
// The marks of the inherit item while its state is not known, and of a separator.
constexpr uint16_t kMarkUndetermined = 0x4000;
constexpr uint16_t kMarkSeparator = 0x2000;

class CStyleCommand : public CPropCommand, public IStyleChangeSender {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // `propertyTag` is the target's property that names its styles of the kind.
    CStyleCommand(CObject* target, ICommandScript* script, uint32_t propertyTag, uint32_t kind,
                  uint32_t registration, uint16_t commandFlags);
    ~CStyleCommand() override;

    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;
    bool Setup(CObject* context, uint16_t flags) override;
    int32_t Perform(CObject* context, const TValue* parameter, int16_t item,
                    uint16_t flags) override;

    // The previews send their changes through the command.
    void SendValueAs(CObject* performer, uint32_t tag, const TValue* value, bool copy) override {
        CPropCommand::SendValueAs(performer, tag, value, copy);
    }

    // Lets the previews and the uses of the targets go; whether there were targets.
    bool ReleaseTargets();

    uint32_t Kind() const { return kind; }
    CStyleList* List() const { return list; }
    bool DirectMode() const { return holdsUses; }
    const std::vector<CStyle*>& Previews() const { return previews; }
    // The changes recorded since the last perform.
    const TRecord& Changes() const { return changes; }
    // The targets' style indexes.
    std::vector<int16_t> TargetIndexes() const;

private:
    // The list of the kind in the document.
    CStyleList* ListOfKind(class CMivoDocument* document) const;
    // Changes one property for the style at *index (the index of its variant afterwards).
    int32_t SetTargetStyleProp(int16_t* index, uint32_t tag, const TValue* value);
    void RecordChange(uint32_t tag, const TValue* value);

    TValue targets;
    uint32_t kind = 0;
    uint32_t registration = 0;
    CStyleList* list = nullptr;    // counted
    std::vector<CStyle*> previews; // counted
    bool holdsUses = false;
    bool performing = false;
    TRecord changes;
};

class CInheritedPropCmd : public CEnumPropCommand {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    // As an enumeration command over the provider's choices, for the property and its inherit
    // flag.
    CInheritedPropCmd(CObject* target, ICommandScript* script, uint32_t propertyTag,
                      uint32_t inheritTag, TListProvider* provider, uint16_t commandFlags);

    bool Setup(CObject* context, uint16_t flags) override;
    void GetInfo(CObject* context, TCommandInfo* info) override;
    int32_t Perform(CObject* context, const TValue* parameter, int16_t item,
                    uint16_t flags) override;

    // The inherit item's text: text 7 of list 3014 with the inherited (or current, or mixed)
    // value in it.
    CStr DescribeValue(CObject* context);

    // 0 not known, 1 the targets have their own value, 2 they inherit, 3 mixed.
    uint8_t State() const { return state; }
    const TValue& InheritedValue() const { return inheritedValue; }

private:
    uint32_t inheritTag = 0;
    TValue inheritedValue;
    uint8_t state = 0;
};
