// Property commands whose value is one of a list of choices (pop-up menus, radio groups,
// submenus of values), and those whose value the user may also type (numbers, measures,
// texts): typed text goes through the text-to-value converters or the list, is converted into
// the command's value type and checked against its limits; an "other value" choice asks for the
// value in a dialog.
#pragma once

#include "components/commands/prop_command.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value_list.h"

#include <cstdint>

class TRecord;

constexpr uint32_t kCEnumPropCommandClassTag = ClassId(0x12E);    // 0x97042
constexpr uint32_t kCEnumPropCommandTemplateTag = ClassId(0x457); // 0x22B842
constexpr uint32_t kCContiPropCommandClassTag = ClassId(0x128);   // 0x94042

// Properties of the enumerated and continuous commands.
constexpr uint32_t kPropUISize = 0x6A15A;
constexpr uint32_t kPropContiName = 0x9407A;
constexpr uint32_t kPropValueType = 0x9408A;
// Command flags: the typed value is taken as it is when it has no kind (and an empty text
// stays empty); a resend tells the observers first.
constexpr uint16_t kContiCmdRawValues = 0x0080;
constexpr uint16_t kContiCmdAnnounceResend = 0x8000;
// The choice that asks for another value in a dialog, and the value type of enumerators.
constexpr uint32_t kTypeOtherValue = 0x760C0;
// Value types that stand for texts and that a continuous command never stores.
constexpr uint32_t kTypeSinglePrecision = 0x57040;
// No limit.
constexpr uint32_t kNoLimit = 0x80000000;
// The limits of a continuous command as a value (type 0x7E140, 10 bytes).
constexpr uint32_t kTypeMinMaxData = 0x7E140;
constexpr uint32_t kTypeLimitPair = 0x7E040;
// The dialog that asks for a value, and the sub-view that gets the command.
constexpr uint32_t kDefaultValueDialog = 0x9F0C7;
constexpr uint32_t kValueDialogCommandView = 0x94017;
// Errors of typed values that cannot be read as a number or as a measure.
constexpr int32_t kStatusNumberUnreadable = static_cast<int32_t>(0x80049818);
// Texts of list 700: the enumerated command's name, and the name of its one chosen entry.
constexpr int32_t kTextChoiceName = 5;
constexpr int32_t kTextChosenEntry = 44;
// The constructor tags of the standard elements.
constexpr uint32_t kEnumPopUpConstructor = 0x1A3016;
constexpr uint32_t kEditTextConstructor = 0x194026;
constexpr uint32_t kElemCreationStyle = 0x71047;
constexpr uint32_t kElemCreationSize = 0xFA0CA;

#pragma pack(push, 2)
struct TMinMaxData {
    uint32_t minimum = kNoLimit;
    uint32_t maximum = kNoLimit;
    uint16_t limitFlags = 0;
};
#pragma pack(pop)
static_assert(sizeof(TMinMaxData) == 10, "limits keep their stored width");

class CEnumPropCommand : public CPropCommand {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CEnumPropCommand() = default;
    CEnumPropCommand(int16_t resourceNumber, CObject* target, uint32_t partCode,
                     ICommandScript* script, uint32_t propertyTag, CObject* listTarget,
                     uint32_t listProperty, const TResSpec* listResource, const CStr* headerText,
                     int16_t size, uint16_t commandFlags, const CStr* valueTextTemplate = nullptr,
                     uint32_t dialogTemplate = 0);
    // With a ready provider (which the command takes over).
    CEnumPropCommand(int16_t resourceNumber, CObject* target, uint32_t partCode,
                     ICommandScript* script, uint32_t propertyTag, TListProvider* provider,
                     const CStr* headerText, int16_t size, uint16_t commandFlags);

    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;
    CObject* Clone(TClonePB* pb) override;
    bool Setup(CObject* context, uint16_t flags) override;
    int32_t RegisterUI(int operation, CObject* element, CObject* other, uint16_t flags) override;
    void GetInfo(CObject* context, TCommandInfo* info) override;
    int32_t Perform(CObject* context, const TValue* parameter, int16_t item,
                    uint16_t flags) override;
    // The creation message of the standard element, and the element made in the parent.
    virtual void AugmentUICreation(TMessage* creation);
    virtual CObject* CreateStdUI(CObject* parent);

    // The value of a 1-based user-interface index (0: the default choice); false when the index
    // gives none.
    bool UIIndexToValue(int16_t index, TValue* value);
    // Takes a new current value and brings the list's selection up to date.
    void SetValue(TValue* value, bool adopt);

    const TValue& Value() const { return value; }
    uint32_t PartCode() const { return partCode; }
    uint32_t DialogTemplate() const { return dialogTemplate; }

protected:
    // Runs the script's changed event with the value.
    void RunChangedEvent(const TValue* value);
    // The current value into the preferences (a preference command that performed before).
    void StoreValuePreference();
    void CopyFields(CEnumPropCommand* clone) const;

    TValue value; // the value last read or performed
    int16_t size = 0;
    CStr header;
    bool hasHeader = false;
    TempRef<TValueList> multipleValues;
    CStr valueTextTemplate;
    bool hasValueTextTemplate = false;
    uint32_t dialogTemplate = 0;
    uint32_t partCode = 0;
};

class CContiPropCommand : public CEnumPropCommand {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // Asks for a value in the dialog of the template: the record holds the current value under
    // the property tag and, when the dialog was confirmed, the new one. The clone is the
    // command the dialog's value field works with. The desktop installs the real one.
    using TValueDialog = void (*)(CContiPropCommand* clone, uint32_t dialogTemplate,
                                  TRecord* record, const CStr& title);
    static void SetValueDialog(TValueDialog dialog);

    CContiPropCommand() = default;
    CContiPropCommand(int16_t resourceNumber, CObject* target, uint32_t partCode,
                      ICommandScript* script, uint32_t propertyTag, uint32_t valueType,
                      const TMinMaxData* limits, uint32_t dialogTemplate, uint32_t textFilter,
                      CObject* listTarget, uint32_t listProperty, const TResSpec* listResource,
                      const CStr* valueTextTemplate, const CStr* headerText, int16_t size,
                      uint16_t commandFlags);
    ~CContiPropCommand() override;

    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;
    CObject* Clone(TClonePB* pb) override;
    bool Setup(CObject* context, uint16_t flags) override;
    void GetInfo(CObject* context, TCommandInfo* info) override;
    int32_t Perform(CObject* context, const TValue* parameter, int16_t item,
                    uint16_t flags) override;
    void AugmentUICreation(TMessage* creation) override;
    CObject* CreateStdUI(CObject* parent) override;

    // The object that filters typed text (the caller releases it), or null.
    CObject* AcquireTextFilter();

    uint32_t ValueType() const { return valueType; }
    const TMinMaxData& Limits() const { return limits; }

private:
    void LearnValueType();
    // The typed or chosen value converted into the value type; false turns the range check
    // off (the value came from the list as it is).
    bool ConvertWorking(TValue* work, bool* checkRange);
    void CheckRange(const TValue& work) const;
    void LimitValue(uint32_t limit, TValue* out) const;
    // Shows the value dialog; true when it was confirmed (`work` then holds the new value).
    bool AskForValue(CObject* performer, TValue* work);
    void ObserveMeasureChanges(bool on);

    uint32_t valueType = 0;
    TMinMaxData limits;
    uint32_t textFilter = 0;
    bool observesMeasures = false;
};
