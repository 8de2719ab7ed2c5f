// CBorderDialogHandler: the actor behind the border panel of a sheet. It reads the borders of
// the sheet selection when the panel opens, serves the panel's side list (a tree list) with the
// names of the side items and their on, off or mixed states, and keeps what the user changes as
// pending border changes. When the panel is performed it sends one message to the selection,
// which applies the changes through the sheet's border manager as one undo step. The handler
// changes no border itself.
#pragma once

#include "components/styles/style_index_list.h"
#include "core/strings/str.h"
#include "runtime/application/actors/actor.h"

#include <cstdint>
#include <vector>

class CDrawStyleList;
class CFixedList;
class CPanel;
class CSpSelection;

constexpr uint32_t kCBorderDialogHandlerClassTag = 0x01663042;
// Sheet > Borders…: the selection's command that opens the border panel.
constexpr uint32_t kMsgSpBorderPanel = 0x01663020;
// The constructor's parameter: the panel served.
constexpr uint32_t kParamBorderPanel = 0x0009101A;
// An item's state as booleans (on: true, off: false, mixed: false and true).
constexpr uint32_t kPropBorderItemState = 0x0166301A;
// The selection's property that applies a list of border changes to its ranges.
constexpr uint32_t kPropSpBorderChanges = 0x0164532A;
// The value type of a list of border changes (a fixed list of TSpBorderChange elements, each
// value holding one reference until the list is applied).
constexpr uint32_t kTypeBorderChangeList = 0x000CF842;
// The side items the panel shows, from 1: the four sides, the inner lines, the outline, all
// lines, a separator and the default border.
constexpr int32_t kBorderItemCount = 10;
constexpr int32_t kBorderItemLeft = 1;
constexpr int32_t kBorderItemTop = 2;
constexpr int32_t kBorderItemRight = 3;
constexpr int32_t kBorderItemBottom = 4;
constexpr int32_t kBorderItemInnerVertical = 5;
constexpr int32_t kBorderItemInnerHorizontal = 6;
constexpr int32_t kBorderItemOutline = 7;
constexpr int32_t kBorderItemAll = 8;
constexpr int32_t kBorderItemSeparator = 9;
constexpr int32_t kBorderItemDefault = 10;
// The side set tag of the separator.
constexpr uint32_t kBorderSideSeparator = 0x01645207;
// Item states.
constexpr uint8_t kBorderStateNone = 0;
constexpr uint8_t kBorderStateOff = 1;
constexpr uint8_t kBorderStateOn = 2;
constexpr uint8_t kBorderStateMixed = 3;
// The sides (side sets that name one side of the cells): left, top, right, bottom, the four
// inner sides, the default border.
constexpr int32_t kBorderSideCount = 9;
// The kinds of a side.
constexpr int16_t kBorderSideKindBorder = 0;
constexpr int16_t kBorderSideKindNotApplicable = 1;
constexpr int16_t kBorderSideKindDefault = 2;
// The string list of the item names (items 1 to 8 take strings 1 to 8, item 10 string 9).
constexpr int16_t kBorderItemNames = 5507;
// What the handler answers besides the items' own properties.
constexpr int32_t kStatusBorderItemOff = static_cast<int32_t>(0x0003C0A8);
constexpr int32_t kStatusBorderRefusedOff = static_cast<int32_t>(0x8003C078);

class CBorderDialogHandler final : public CActor {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // The handler of the panel: the selection is the panel's target (or `selection` when one
    // is given); without a sheet selection the handler stays empty.
    explicit CBorderDialogHandler(CPanel* panel, CSpSelection* selection = nullptr);
    ~CBorderDialogHandler() override;
    CBorderDialogHandler(const CBorderDialogHandler&) = delete;
    CBorderDialogHandler& operator=(const CBorderDialogHandler&) = delete;

    // The item index comes in the parameter's datum.
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;

    // The panel is performed: the pending changes go to the selection as one message. Nothing
    // is sent without pending changes.
    void Apply();

    uint8_t ItemState(int32_t item) const;
    bool ItemDisabled(int32_t item) const;
    bool HasPendingChanges() const { return (flags & kPendingBit) != 0; }
    CSpSelection* Selection() const;
    // The item the list shows as current: all, or the default border when all is off.
    int32_t CurrentItem() const;

    // The border change list that Apply sends (one reference, the caller's); exposed for the
    // selection's tests and the recorder.
    CFixedList* BuildChangeList();

private:
    static constexpr uint8_t kPendingBit = 0x01;
    struct TItem {
        uint32_t tag = 0;
        uint8_t state = kBorderStateNone;
        bool disabled = false;
    };
    struct TSide {
        uint32_t tag = 0;
        int16_t style = -1; // -1 unknown
        int16_t kind = kBorderSideKindBorder;
        int16_t partial = -1; // -1 unknown, else 0 or 1
    };
    struct TCollected {
        TStyleIndexList styles;
        uint16_t partial = 0;  // 1 a full line seen, 2 a partial one
        uint16_t presence = 0; // 1 none seen, 2 one set seen
    };
    struct TPending {
        int32_t side = 0;
        uint32_t tag = 0;
        TValue* value = nullptr; // counted
    };

    void ReadBorders();
    // The sides (indexes 0 to 8) of an item (1 to 10).
    static std::vector<int32_t> SidesOf(int32_t item);
    static bool IsVerticalSide(int32_t side);
    static bool IsHorizontalItem(int32_t item);
    int32_t ItemOf(const TValue* parameter) const;

    int32_t SwitchItem(int32_t item, bool on);
    void ResolveMixed(int32_t switched);
    int32_t SetPartial(int32_t item, const TValue* value);
    int32_t SetLineProperty(int32_t item, uint32_t tag, const TValue* value);
    int32_t GetLineProperty(int32_t item, uint32_t tag, TValue* out, bool flag);
    int32_t GetPartial(int32_t item, TValue* out) const;

    // A style for the side: its own, else the single collected one, else the default border
    // style; the use taken is the side's.
    void GiveStyle(int32_t side);
    void ForgetSide(int32_t side);
    void DropPending(int32_t side, uint32_t tag, bool allButOnOff);
    void AddPending(int32_t side, uint32_t tag, const TValue* value);
    const TValue* PendingValue(int32_t side, uint32_t tag) const;
    CDrawStyleList* Styles() const;
    void UseStyle(int16_t index, bool use) const;
    // The state the side takes when applied, from the items that contain it; *derived when no
    // item decides it.
    uint8_t SideState(int32_t side, bool* derived) const;

    CPanel* panel = nullptr;           // zombie-held
    CSpSelection* selection = nullptr; // zombie-held
    CDrawStyleList* styles = nullptr;  // zombie-held
    CObject* listObject = nullptr;     // not counted: the panel's list
    uint8_t flags = 0;
    std::vector<TPending> pending;
    CStr names[kBorderItemCount];
    TItem items[kBorderItemCount];
    TSide sides[kBorderSideCount];
    TCollected collected[kBorderSideCount];
};
