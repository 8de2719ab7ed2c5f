// The button manager and the radio bar: both show a list command (a command whose information
// names several items) as one button per item. The button manager is a value box that makes
// its buttons the first time its sub-views are asked for: icon controls when the items have
// icons, radio buttons otherwise. The radio bar hands its items to the platform's radio bar (a
// row of icon segments of which one is chosen) and, without one, makes icon controls itself.
#pragma once

#include "components/commands/command_interfaces.h"
#include "ui/views/controls/item_box.h"

#include <cstdint>

class CIconControl;
class IRadioBarImpl;

constexpr uint32_t kCButtonManagerClassTag = 0x197042;
constexpr uint32_t kCRadioBarClassTag = 0x1C9042;
// The program's template formats of the two (tag, frame, the command's tag, and for the button
// manager an optional title).
constexpr uint32_t kFmtButtonManager = 0x197040;
constexpr uint32_t kFmtRadioBar = 0x1C9040;
// Elements of their construction messages: the radio option handed to the radio buttons, the
// native resource specification and the native option (segments of more than one item).
constexpr uint32_t kElemRadioOption = 0x19703A;
constexpr uint32_t kElemRadioBarNativeSpec = 0x19681A;
constexpr uint32_t kElemRadioBarNativeOption = 0x1C901A;
// Command information: the items have icons (with kCommandHasVariants, a list command).
constexpr uint16_t kInfoKindItemIcons = 0x10;
// Control flags of the two: no buttons at all; radio buttons even for items with icons; passed
// on to every button made; and, with 0x0200, an icon control option.
constexpr uint16_t kControlNoButtons = 0x1000;
constexpr uint16_t kControlRadioButtonsOnly = 0x2000;
constexpr uint16_t kControlButtonOption = 0x0200;
constexpr uint16_t kControlIconOption = 0x4000;
// The icon controls' option for kControlIconOption, and the text style of the buttons.
constexpr uint16_t kIconControlOption = 0x0800;
constexpr int16_t kButtonTextStyle = 24;
// The feature a radio bar without the platform's bar answers.
constexpr uint32_t kFeatureOwnButtons = 0x710B7;
// The property that the platform's bar makes the radio bar ignore.
constexpr uint32_t kPropIgnoredWithNativeBar = 0x6511A;
// Messages of the button manager: the 1-based index of a sub-view, the sub-view at an index.
constexpr uint32_t kMsgSubViewIndex = 0x71054;
constexpr uint32_t kMsgSubViewAtIndex = 0x71064;
constexpr uint32_t kElemSubView = 0x71087;
constexpr uint32_t kElemSubViewIndex = 0x710A7;

// The information a list command gives of itself: whether it lists items, whether they have
// icons, and how many.
struct TListCommandInfo {
    bool isList = false;
    bool icons = false;
    int16_t count = 0;
};
TListCommandInfo ListCommandInfo(CCommand* command, CObject* context);
// The icon (its id 0: none), the state and the name of item `index` (1-based); each output
// may be null.
void ListItemInfo(CCommand* command, CObject* context, int16_t index, TResSpec* icon,
                  uint16_t* state, CStr* name = nullptr);
// An icon button for item `index` of the command in `parent`: it shows the item's icon, performs
// the command with the item and is on while the item is the command's value. Without a layout
// of the parent's it takes the `position`th (0-based) square of a row below `top`. The answer
// holds one reference.
CIconControl* MakeItemIconControl(CView* parent, CCommand* command, int16_t index,
                                  const TResSpec& icon, uint16_t options, int32_t position,
                                  Fixed top);

class CButtonManager : public CValueBox {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CButtonManager(const CObject* owner, CView* parent, const TRect* frame, uint32_t viewTag,
                   uint32_t layoutClass, const TResSpec* resSpec, CObject* command,
                   uint32_t commandTag, CObject* target, CScript* script, const CStr* title,
                   int16_t textStyle, int16_t radioOption, uint16_t controlFlags,
                   uint16_t viewFlags, TMessage* message);

    int16_t RadioOption() const { return radioOption; }
    bool Built() const { return built != 0; }

    // Both make the buttons first (SubViews unless bit 0x2 of `flags` is set).
    int32_t SubViewCount() override;
    TViewIterator* SubViews(uint16_t flags, CView* start) override;

private:
    void BuildButtons();

    int16_t radioOption = 0;
    uint8_t built = 0;
};

class CRadioBar : public CControl {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CRadioBar(const CObject* owner, CView* parent, const TRect* frame, uint32_t viewTag,
              uint32_t layoutClass, const TResSpec* resSpec, CObject* command, uint32_t commandTag,
              CObject* target, const TResSpec* nativeResSpec, CScript* script, int16_t nativeOption,
              int16_t textStyle, uint16_t controlFlags, uint16_t viewFlags, TMessage* message);
    ~CRadioBar() override;

    IRadioBarImpl* Impl() const { return impl; }
    int32_t ItemCount() const { return itemCount; }
    // The items again when their number changed (always when `forced`).
    void RebuildItems(bool forced);

    void Setup(uint16_t flags) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;
    bool HasFeature(uint32_t feature) override;
    // The chosen item reaches the command through the bar (ICommandPerform).
    IVLUnknown* DoAcquireInterface(const TGUID& iid, bool* ownCount) override;

    // The chosen item performed: the bar's command, for the bar.
    int32_t PerformItem(const TValue* value, int16_t index, uint16_t flags);

private:
    // What the platform's bar performs with: a small object of its own that the bar lets go
    // of when it goes away (the platform part, which the bar's aggregate keeps, holds it).
    class XPerform;

    IRadioBarImpl* impl = nullptr;
    XPerform* perform = nullptr; // counted
    uint8_t itemCount = 0;
};
