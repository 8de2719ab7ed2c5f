// CPropCommand: a command that stands for one property of its target. Elements bound to it
// show the target's current value; performing it changes the value. It carries the road of
// every property change from the user interface to the document: a SetData message with the
// property token, the value and the command (which stays alive until the message is disposed)
// posted to the application's dispatcher, whose user thread opens the undo group and hands it
// to the target. Targets that are not document content are set directly.
#pragma once

#include "components/commands/command.h"
#include "core/kernel/temp_ref.h"

#include <cstdint>

class TToken;
class TValueList;

constexpr uint32_t kCPropCommandClassTag = ClassId(321); // 0xA0842
// The command's property tag as a property of its own.
constexpr uint32_t kPropPropertyTag = 0x8E84A;
// A target that answers this property (status 0 or more) is set directly.
constexpr uint32_t kPropSetDirectly = 0xA081A;
// Elements of the SetData message beyond the target and the value.
constexpr uint32_t kElemSetDataCommand = 0x6A077;
constexpr uint32_t kElemSetDataPerformer = 0x6A087;
// The command inside a message (its manager reports the message's end to the command).
constexpr uint32_t kTypeCommandInMessage = 0xAD040;
// Elements of a multiple target's answer: every value, and the value they share.
constexpr uint32_t kElemAllValues = 0x97017;
constexpr uint32_t kElemCommonValue = 0xA0817;
// The UI kind bits: a property command; a target of several values.
constexpr uint16_t kUIKindProperty = 0x0001;
constexpr uint16_t kUIKindSeveralValues = 0x0200;
// Notice of a failed message's reply.
constexpr uint32_t kNoticeMessageFailed = 0x67019;
// Value types with a meaning to property commands.
constexpr uint32_t kTypeMixedValues = 0x788C0;
constexpr uint32_t kTypeNoValue = 0xB4800;
constexpr uint32_t kTypeNoPropertyValue = 0x35000;
// The string of list 700 shown for mixed values.
constexpr int32_t kStringMixedValues = 22;

// Command flags of property commands.
constexpr uint16_t kPropCmdRecordable = 0x0001;
constexpr uint16_t kPropCmdEmptyAllowed = 0x0020;
constexpr uint16_t kPropCmdRefusalAnswers = 0x0400;
constexpr uint16_t kPropCmdOnMainThread = 0x0008;
constexpr uint16_t kPropCmdUIPreference = 0x1000;
constexpr uint16_t kPropCmdAlwaysDirect = 0x2000;
constexpr uint16_t kPropCmdKeptByClone = 0x3400;
// Perform flags (besides kPerformFeedback): a continuing change; the choice toggles (choosing
// the current one again empties the value).
constexpr uint16_t kPerformSticky = 0x02;
constexpr uint16_t kPerformToggle = 0x08;
// The value that elements show for the command.
constexpr uint32_t kPropUIValue = 0x7110A;

class CPropCommand : public CCommand {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CPropCommand() = default;
    CPropCommand(uint16_t uiKind, int16_t resourceNumber, CObject* target, ICommandScript* script,
                 uint32_t propertyTag, uint16_t commandFlags);

    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;
    CObject* Clone(TClonePB* pb) override;
    bool Setup(CObject* context, uint16_t flags) override;
    // Performs a value (the parameter; an item's value from the list; item -32768 resends the
    // pending value). A dialog's command only keeps it pending.
    int32_t Perform(CObject* context, const TValue* parameter, int16_t item,
                    uint16_t flags) override;

    // Sends a new value to the target: directly when it answers kPropSetDirectly, else as a
    // SetData message. A direct set's exception reaches the caller after the state is restored.
    void SendValue(CObject* performer, const TValue* value, bool copy, bool modalAllowed);
    // Sends the value as the property `tag` of the command's target: the command's property
    // tag stands switched for the send (and is restored, also when the send throws).
    void SendValueAs(CObject* performer, uint32_t tag, const TValue* value, bool copy);
    // Posts a SetData message of the sender (held by the message) with the property token, the
    // value and the performer through the application's dispatcher.
    static void PostSetData(CCommand* sender, TToken* token, const TValue* value, bool copy,
                            CObject* performer, uint16_t postFlags);
    // Reads the target's value: 1 when `value` changed, -1 unchanged, 0 no value available.
    int32_t GetValue(CObject* performer, TValue* value, TempRef<TValueList>* multipleValues);
    // The display text of the value, handed to `send` with `data`.
    void SendValueText(const TValue* value, uint16_t format, TValueTextSend send, uintptr_t data,
                       int16_t entry);

    int32_t ChangedNotification(TMessage* message, CObject* changed, uint32_t notice);

    uint32_t PropertyTag() const { return propertyTag; }
    const TValue& CurrentValue() const { return current; }

protected:
    // A command of several properties sends each under its own tag.
    void SetPropertyTag(uint32_t tag) { propertyTag = tag; }

private:
    uint16_t PostFlags(bool modalAllowed) const;

    uint32_t propertyTag = 0;
    TValue current; // the value last read or performed
};
