/*
 * Models the rows of a border panel over a cell selection and turns the user's edits into one
 * border change message. The constructor reads the selection's borders into two layers: the items,
 * which are the rows shown, and the sides, which are the border positions the items share. Edits
 * arrive through SetProperty, which updates items, sides and the pending list and sets
 * kPendingBit; GetProperty answers from that same state. When the panel performs its delayed
 * items, Apply builds a change list from the sides and sends it to the selection. An item's state
 * can differ from its sides until SwitchItem and ResolveMixed have run, so the sides must be
 * updated first.
 */
#include "extensions/Spreadsheet/views/border_dialog_handler.h"

#include "components/styles/draw_style_list.h"
#include "components/styles/draw_styles.h"
#include "core/kernel/class_list.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/data_exchange.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/lists/fixed_list.h"
#include "core/lists/list.h"
#include "core/strings/string_list.h"
#include "extensions/Spreadsheet/contents/sp_contents.h"
#include "extensions/Spreadsheet/model/border_matrix.h"
#include "extensions/Spreadsheet/model/union_list.h"
#include "extensions/Spreadsheet/module_entry.h"
#include "extensions/Spreadsheet/views/sp_selection.h"
#include "runtime/application/application.h"
#include "runtime/application/dispatch/msg_dispatcher.h"
#include "ui/tree_list/acta.h"
#include "ui/tree_list/acta_node.h"
#include "ui/tree_list/acta_selection.h"
#include "ui/views/panels/panel.h"

#include <algorithm>

TClass CBorderDialogHandler::sClass(kCBorderDialogHandlerClassTag, kCActorClassTag, 0,
                                    &CBorderDialogHandler::RegisterClass);

namespace {

// What the handler answers for the tree list: the nodes show the items with their topic info.
constexpr uint32_t kBorderListNodeFlags = 4096;
constexpr uint32_t kTypeWord = 0x00034080;
// The topic info of the separator and of a disabled item.
constexpr int32_t kInfoSeparator = 3;
constexpr int32_t kInfoDisabled = 1;
// The property the panel's list is told the handler through.
constexpr uint32_t kPropPanelList = 0x0010488A;
// Answered as 0 for the panel.
constexpr uint32_t kPropNoHelp = 0x000A081A;
// The message with which a panel performs its delayed items.
constexpr uint32_t kMsgBorderPanelDone = kMsgCloseOK;
// Partial bits of a side.
constexpr uint16_t kPartialFull = 1;
// Both partial bits can be set for one side, which means that its cells differ; GetPartial then
// answers a list holding false and true.
constexpr uint16_t kPartialSome = 2;
// Presence bits of a side.
constexpr uint16_t kPresenceNone = 1;
// ReadBorders stores the combined presence bits directly as an item's state, with no translation,
// so these values must stay in step with the kBorderState constants.
constexpr uint16_t kPresenceSet = 2;

// Row order matters: items are reached as items[item - 1], so the entry for item 1 stands at index
// 0. A new row must keep this table, the item numbers and the name entries in step.
constexpr uint32_t kItemTags[kBorderItemCount] = {
    kBorderSideLeft,    kBorderSideTop,           kBorderSideRight,
    kBorderSideBottom,  kBorderSideInnerVertical, kBorderSideInnerHorizontal,
    kBorderSideOutline, kBorderSideAll,           kBorderSideSeparator,
    kBorderSideDefault};
// Indexed by the side numbers below, which also index `sides` and `collected`. A change of order
// here must be made there too.
constexpr uint32_t kSideTags[kBorderSideCount] = {
    kBorderSideLeft,       kBorderSideTop,         kBorderSideRight,
    kBorderSideBottom,     kBorderSideInnerLeft,   kBorderSideInnerTop,
    kBorderSideInnerRight, kBorderSideInnerBottom, kBorderSideDefault};
constexpr int32_t kOuterSideLeft = 0, kOuterSideTop = 1, kOuterSideRight = 2, kOuterSideBottom = 3;
// The four inner sides must stay consecutive, because ReadBorders recognises them by the range
// from kSideInnerLeft to kSideInnerBottom.
constexpr int32_t kSideInnerLeft = 4, kSideInnerTop = 5, kSideInnerRight = 6, kSideInnerBottom = 7;
// This side belongs to no item from Left to All, so ReadBorders never collects styles for it. Its
// style is the fallback for sides that have none or several.
constexpr int32_t kSideDefault = 8;

// An object that is not a panel becomes a null panel. With no selection given either, the
// constructor then stops before it reads anything, and the handler answers with its initial rows.
CObject* MakeBorderDialogHandler(uintptr_t panel) {
    auto* object = reinterpret_cast<CObject*>(panel);
    return new CBorderDialogHandler(
        CObject::IsA(object, kCPanelClassTag) ? static_cast<CPanel*>(object) : nullptr);
}

// Serves both the message and its query form, which RegisterClass registers separately. A query
// must not send the changes, so it returns before Apply.
uintptr_t PerformHandler(CBorderDialogHandler* self, TMessage* message) {
    if (!message || message->IsQuery()) return 0;
    self->Apply();
    return 0;
}

// Tells whether a held pointer still refers to a usable object. The handler can outlive its panel,
// selection or style list, so these pointers are tested here before use and not merely compared
// with null.
bool Live(CObject* object) {
    return object && CObject::TestZombie(object);
}

} // namespace

void CBorderDialogHandler::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(CBorderDialogHandler), nullptr);
    const int32_t maker = RegisterMaker(sClass.tag, &MakeBorderDialogHandler);
    gConstructorList->AddParameter(maker, kParamBorderPanel, kTypeObjectPtr, 0, sizeof(void*), 0);
    RegisterMessageMethod(&sClass, kMsgBorderPanelDone, &PerformHandler);
    RegisterMessageMethod(&sClass, kMsgBorderPanelDone | kMsgQueryBit, &PerformHandler);
}

CBorderDialogHandler::CBorderDialogHandler(CPanel* panel_, CSpSelection* given) : panel(panel_) {
    for (int32_t i = 0; i < kBorderItemCount; ++i) {
        items[i].tag = kItemTags[i];
        const int32_t item = i + 1;
        // Items up to All start as off because they can be switched; the separator and the default
        // row have no on/off state. The separator is also disabled, which makes the setters pass
        // it by.
        items[i].state = item <= kBorderItemAll ? kBorderStateOff : kBorderStateNone;
        items[i].disabled = item == kBorderItemSeparator;
        // The name list has no entry for the separator, so the default row takes entry 9 although
        // its item number is higher. The separator gets 0, and its name is not loaded.
        const int32_t entry = item <= kBorderItemAll ? item : item == kBorderItemDefault ? 9 : 0;
        if (entry > 0) ResGetString(kBorderItemNames, entry, &names[i], SpModuleDomain());
    }
    for (int32_t s = 0; s < kBorderSideCount; ++s)
        sides[s].tag = kSideTags[s];
    // The hold is taken before the early return below, and the destructor gives it back whenever
    // the pointer is set. The two must stay paired on every path.
    if (panel) panel->ZombieHold();
    // The selection: the one given, else the panel's target.
    CObject* target = given;
    if (!target && panel) target = panel->panelTarget.target.object;
    // Without a spreadsheet selection, `selection` and `styles` keep their initial values and no
    // delayed command is added, so the panel does not call this handler to apply anything.
    if (!CObject::IsA(target, kCSpSelectionClassTag)) return;
    selection = static_cast<CSpSelection*>(target);
    selection->ZombieHold();
    CSpContents* sheet = selection->Sheet();
    styles = sheet ? DrawStyleListOf(sheet) : nullptr;
    if (styles) styles->ZombieHold();
    if (sheet) {
        // Set before ReadBorders, since GiveStyle and SwitchItem later copy this index to sides
        // that have no single style of their own.
        sides[kSideDefault].style = sheet->GetDefaultBorderStyle();
        UseStyle(sides[kSideDefault].style, true);
    }
    // BuildChangeList passes over sides of this kind, so the default style is not sent unless
    // SetLineProperty first turns the kind into a border.
    sides[kSideDefault].kind = kBorderSideKindDefault;
    try {
        ReadBorders();
    } catch (CException* e) {
        // What was read so far is shown.
        e->Release();
    }
    if (panel) panel->AddDelayedCommand(this);
}

CBorderDialogHandler::~CBorderDialogHandler() {
    // A panel that is already gone cannot be asked to remove the command, but its hold is still
    // returned at the end.
    if (Live(panel)) panel->RemoveDelayedCommand(this);
    for (TPending& p : pending)
        if (p.value) p.value->Release();
    pending.clear();
    // Style uses go back before the hold on the list is dropped, because UseStyle reaches the list
    // through that pointer. One use is returned for each side's own style and one for each
    // collected index, matching how they were taken.
    if (Live(styles)) {
        for (int32_t s = 0; s < kBorderSideCount; ++s) {
            UseStyle(sides[s].style, false);
            for (int16_t index : collected[s].styles.indexes)
                UseStyle(index, false);
        }
    }
    if (styles) CObject::ZombieFree(styles);
    if (selection) CObject::ZombieFree(selection);
    if (panel) CObject::ZombieFree(panel);
}

CSpSelection* CBorderDialogHandler::Selection() const {
    return Live(selection) ? selection : nullptr;
}

CDrawStyleList* CBorderDialogHandler::Styles() const {
    return Live(styles) ? styles : nullptr;
}

// Adds or returns one use of a style in the list. Index 0 means no line and a negative index means
// not known, so neither is counted; a list that is gone makes this do nothing.
void CBorderDialogHandler::UseStyle(int16_t index, bool use) const {
    if (index > 0)
        if (CDrawStyleList* list = Styles()) list->UseFreeAt(index, use);
}

// Maps a row to the sides it covers, and sides are shared between rows. Left covers 0 and 4 and
// InnerVertical covers 4 and 6, so switching Left also touches half of InnerVertical. This overlap
// is the reason for the mixed states. An unknown item or the separator gives an empty list, so
// loops over it do nothing.
std::vector<int32_t> CBorderDialogHandler::SidesOf(int32_t item) {
    switch (item) {
    case kBorderItemLeft:
        return {kOuterSideLeft, kSideInnerLeft};
    case kBorderItemTop:
        return {kOuterSideTop, kSideInnerTop};
    case kBorderItemRight:
        return {kSideInnerRight, kOuterSideRight};
    case kBorderItemBottom:
        return {kSideInnerBottom, kOuterSideBottom};
    case kBorderItemInnerVertical:
        return {kSideInnerLeft, kSideInnerRight};
    case kBorderItemInnerHorizontal:
        return {kSideInnerTop, kSideInnerBottom};
    case kBorderItemOutline:
        return {kOuterSideLeft, kOuterSideTop, kOuterSideRight, kOuterSideBottom};
    case kBorderItemAll:
        return {kSideInnerLeft, kSideInnerRight, kSideInnerTop,   kSideInnerBottom,
                kOuterSideLeft, kOuterSideTop,   kOuterSideRight, kOuterSideBottom};
    case kBorderItemDefault:
        return {kSideDefault};
    default:
        return {};
    }
}

// Only vertical sides carry the partial setting; the reading, setting and building steps all use
// this test to leave horizontal ones alone.
bool CBorderDialogHandler::IsVerticalSide(int32_t side) {
    return side == kOuterSideLeft || side == kOuterSideRight || side == kSideInnerLeft ||
           side == kSideInnerRight;
}

bool CBorderDialogHandler::IsHorizontalItem(int32_t item) {
    return item == kBorderItemTop || item == kBorderItemBottom ||
           item == kBorderItemInnerHorizontal;
}

uint8_t CBorderDialogHandler::ItemState(int32_t item) const {
    return item >= 1 && item <= kBorderItemCount ? items[item - 1].state : kBorderStateNone;
}

// An item number out of range counts as disabled, so callers that test this first may index
// items[item - 1] afterwards.
bool CBorderDialogHandler::ItemDisabled(int32_t item) const {
    return item < 1 || item > kBorderItemCount || items[item - 1].disabled;
}

// The row the panel starts on: with every border off the default row, otherwise the row for all
// borders, so that the line properties shown belong to borders that exist.
int32_t CBorderDialogHandler::CurrentItem() const {
    return ItemState(kBorderItemAll) == kBorderStateOff ? kBorderItemDefault : kBorderItemAll;
}

// Fills the items' states and the collected styles from the selection. It runs from the
// constructor, and an exception part way leaves the rows read so far. Without a sheet it returns
// at once, and the items keep their starting states.
void CBorderDialogHandler::ReadBorders() {
    CSpSelection* sel = Selection();
    CSpContents* sheet = sel ? sel->Sheet() : nullptr;
    CSpMatrixBorderMgr* borders = sheet ? sheet->BorderMatrixMgr() : nullptr;
    if (!sheet) return;
    // The ranges, each widened over the merged cells it cuts.
    std::vector<T3DRange> ranges;
    const TRangeList& selected = sel->Ranges();
    for (int32_t i = 0; i < sel->RangeCount(); ++i) {
        // Works on a copy, so putting the ends in order and widening the range do not alter the
        // selection itself.
        T3DRange r = selected.At(i);
        r.ValidateColRow();
        if (!r.MakeProperRange()) continue;
        if (CUnionList* unions = sheet->Unions()) r = unions->WidenedOver(r);
        ranges.push_back(r);
    }
    // A side is read once for each item that covers it; side 0, for instance, is read for Left,
    // Outline and All. The results are combined with OR and the styles are checked for duplicates,
    // so the repeats change nothing.
    for (int32_t item = kBorderItemLeft; item <= kBorderItemAll; ++item) {
        TItem& it = items[item - 1];
        uint8_t state = 0;
        for (int32_t side : SidesOf(item)) {
            std::vector<int16_t> found;
            uint16_t presence = 0, partial = 0;
            for (const T3DRange& r : ranges) {
                if (borders) {
                    borders->CollectBorders(r, kSideTags[side], &found, &presence, &partial);
                    continue;
                }
                // No borders yet: every side the range has is empty.
                const bool inner = side >= kSideInnerLeft && side <= kSideInnerBottom;
                const bool across = side == kSideInnerLeft || side == kSideInnerRight;
                // An inner side exists only where the range spans two columns or rows. With
                // colStart 3 and colEnd 5 the difference is 2 and the side counts as empty; with
                // colEnd 4 it is 1 and the side adds no bit at all.
                if (!inner || (across ? r.colEnd - r.colStart : r.rowEnd - r.rowStart) >= 2)
                    presence |= kPresenceNone;
            }
            // The item gathers the bits of all its sides: one side with a border and another
            // without give 2 | 1 = 3, which keeps both facts.
            state |= static_cast<uint8_t>(presence);
            TCollected& c = collected[side];
            c.presence |= presence;
            // Partial bits are kept only where a border was seen, so cells without one do not make
            // the setting look mixed.
            if (IsVerticalSide(side) && (presence & kPresenceSet)) c.partial |= partial;
            for (int16_t index : found) {
                if (index <= 0 || std::find(c.styles.indexes.begin(), c.styles.indexes.end(),
                                            index) != c.styles.indexes.end())
                    continue;
                c.styles.InsertStyleIndex(index);
                // One use is taken for each index newly collected on this side. The duplicate test
                // above also keeps these uses equal to the number of stored indexes, which is what
                // ForgetSide and the destructor return.
                UseStyle(index, true);
            }
        }
        // No bits at all, as with an empty list of ranges, is shown as off.
        it.state = state == 0 ? kBorderStateOff : state;
    }
    // Inner lines need two columns (rows) in some range.
    const auto innerApplies = [&](uint32_t sideSet) {
        for (const T3DRange& r : ranges) {
            TValue answer;
            if (borders
                    ? borders->BorderValueForRange(kPropBorderPresence, r, &answer, sideSet) >= 0
                    : (sideSet == kBorderSideInnerVertical ? r.colEnd - r.colStart >= 2
                                                           : r.rowEnd - r.rowStart >= 2))
                return true;
        }
        return false;
    };
    const struct {
        int32_t item;
        uint32_t sideSet;
        int32_t a, b;
    } inner[] = {
        {kBorderItemInnerVertical, kBorderSideInnerVertical, kSideInnerLeft, kSideInnerRight},
        {kBorderItemInnerHorizontal, kBorderSideInnerHorizontal, kSideInnerTop, kSideInnerBottom}};
    for (const auto& in : inner) {
        if (innerApplies(in.sideSet)) continue;
        // With no range that has such a line, the row is disabled and both its sides are marked
        // not applicable. Those sides are also covered by Left, Right, Top, Bottom and All, whose
        // loops skip them by this mark. An empty list of ranges ends here for both inner rows.
        items[in.item - 1].disabled = true;
        items[in.item - 1].state = kBorderStateNone;
        sides[in.a].kind = kBorderSideKindNotApplicable;
        sides[in.b].kind = kBorderSideKindNotApplicable;
    }
}

// Item numbers start at 1, so 0 is free to mean that no valid item was named. Null, empty and
// out-of-range parameters all become 0, and the callers must test for it before they index.
int32_t CBorderDialogHandler::ItemOf(const TValue* parameter) const {
    if (!parameter || parameter->IsEmpty()) return 0;
    const auto item = static_cast<int32_t>(parameter->payload);
    return item >= 1 && item <= kBorderItemCount ? item : 0;
}

// ---- properties ----

int32_t CBorderDialogHandler::GetProperty(uint32_t tag, TValue* out, const TValue* parameter,
                                          bool flag) {
    const int32_t item = ItemOf(parameter);
    switch (tag) {
    case kPropDocumentObject: {
        CSpSelection* sel = Selection();
        CSpContents* sheet = sel ? sel->Sheet() : nullptr;
        CObject* document = sheet ? reinterpret_cast<CObject*>(sheet->Document()) : nullptr;
        if (!document) return kStatusRefused;
        if (out) out->Set(document, kCObjectClassTag);
        return 0;
    }
    case kPropTopicCount:
        if (out) out->Set(kTypeIndex, static_cast<uintptr_t>(kBorderItemCount));
        return 0;
    case kPropTopicName: {
        if (item == 0 || item == kBorderItemSeparator) return kStatusRefused;
        TempRef<CStr> name(CStr::Create(names[item - 1]));
        if (out) out->Set(name.Get(), kTypeCStr);
        return 0;
    }
    case kPropTopicToken: {
        TToken token(this, const_cast<TValue*>(parameter));
        if (out) *out = token;
        return 0;
    }
    case kPropListNodeFlags:
        if (out) out->Set(kTypeWord, static_cast<uintptr_t>(kBorderListNodeFlags));
        return 0;
    case kPropDefaultTopic:
        if (out) out->Set(kTypeIndex, static_cast<uintptr_t>(CurrentItem()));
        return 0;
    case kPropTopicInfo:
        // Tested before the disabled case, because the constructor marks the separator disabled as
        // well and it would otherwise be answered as a disabled item.
        if (item == kBorderItemSeparator) {
            if (out) out->Set(kTypeWord, static_cast<uintptr_t>(kInfoSeparator));
            return 0;
        }
        if (item != 0 && items[item - 1].disabled) {
            if (out) out->Set(kTypeWord, static_cast<uintptr_t>(kInfoDisabled));
            return 0;
        }
        return kStatusRefused;
    case kPropBorderPartial:
        return GetPartial(item, out);
    case kPropBorderItemState: {
        if (item == 0 || item == kBorderItemDefault || item == kBorderItemSeparator)
            return kStatusRefused;
        if (!out) return 0;
        out->Dispose();
        const uint8_t state = items[item - 1].state;
        // A mixed state is answered as a list of both booleans, so a caller can tell it from a
        // plain on or off.
        if (state == kBorderStateMixed) {
            out->AddToList(kTypeBoolean, uintptr_t{0}, true);
            out->AddToList(kTypeBoolean, uintptr_t{1}, true);
        } else {
            out->Set(kTypeBoolean, state == kBorderStateOn ? 1 : 0);
        }
        return 0;
    }
    case kPropNoHelp:
        if (out) out->Set(kTypeWord, 0);
        return 0;
    default:
        break;
    }
    // A non-zero style info marks the tag as a line property, which is answered from the item's
    // sides. Without a valid item, or for other tags, the base class answers.
    if (item != 0 && CDrawStyleList::DrawStylesInfo(tag) != 0)
        return GetLineProperty(item, tag, out, flag);
    return CActor::GetProperty(tag, out, parameter, flag);
}

int32_t CBorderDialogHandler::SetProperty(uint32_t tag, const TValue* value,
                                          const TValue* parameter) {
    // The panel's list arrives here as a property; SwitchItem uses it later to select the row that
    // was switched on. A null value clears it.
    if (tag == kPropPanelList) {
        listObject = value ? value->ObjectPayload() : nullptr;
        return 0;
    }
    const int32_t item = ItemOf(parameter);
    if (item != 0) {
        if (tag == kPropBorderItemState) {
            // These rows cannot be switched, and the request is accepted without effect instead of
            // being reported as an error.
            if (item == kBorderItemDefault || item == kBorderItemSeparator || ItemDisabled(item))
                return 0;
            return SwitchItem(item, value && value->GetBoolean());
        }
        if (tag == kPropBorderPartial) return SetPartial(item, value);
        if (CDrawStyleList::DrawStylesInfo(tag) != 0) return SetLineProperty(item, tag, value);
    }
    return CActor::SetProperty(tag, value, parameter);
}

// Answers false for full lines, true for partial ones, and a list of both when the item's sides
// differ. Horizontal rows are refused because the setting exists only on vertical sides. For an
// item that is off the answer is still written, but the status says so.
int32_t CBorderDialogHandler::GetPartial(int32_t item, TValue* out) const {
    if (item == 0 || item == kBorderItemDefault || item == kBorderItemSeparator ||
        ItemDisabled(item) || IsHorizontalItem(item))
        return kStatusRefused;
    bool full = false, partial = false;
    for (int32_t side : SidesOf(item)) {
        if (!IsVerticalSide(side) || sides[side].kind != kBorderSideKindBorder) continue;
        // A value set on the side in this dialog outranks what was read from the cells; a negative
        // one means that nothing has been set.
        if (sides[side].partial >= 0) {
            (sides[side].partial ? partial : full) = true;
        } else {
            full = full || (collected[side].partial & kPartialFull);
            partial = partial || (collected[side].partial & kPartialSome);
        }
    }
    if (out) {
        out->Dispose();
        if (full) out->AddToList(kTypeBoolean, uintptr_t{0}, true);
        if (partial) out->AddToList(kTypeBoolean, uintptr_t{1}, true);
        if (!full && !partial) out->Set(kTypeBoolean, 0);
    }
    return items[item - 1].state == kBorderStateOff ? kStatusBorderItemOff : 0;
}

// Merges the styles of the item's sides into one list and asks the style list for the property
// over all of them. If that fails, the first pending value found for the tag is answered instead.
// An item that is off still gets its value, with a status that marks it as off.
int32_t CBorderDialogHandler::GetLineProperty(int32_t item, uint32_t tag, TValue* out, bool) {
    if (ItemDisabled(item)) return kStatusRefused;
    CDrawStyleList* list = Styles();
    if (!list) return kStatusRefused;
    // The styles in force on the item's sides: each side's own, else what was collected.
    TStyleIndexList all;
    const TValue* pendingValue = nullptr;
    for (int32_t side : SidesOf(item)) {
        if (sides[side].kind == kBorderSideKindNotApplicable) continue;
        // Above 0 is the side's own style, below 0 means that only the collected styles are known,
        // and 0 means no line and adds nothing.
        if (sides[side].style > 0)
            all.InsertStyleIndex(sides[side].style);
        else if (sides[side].style < 0)
            all.InsertStyles(&collected[side].styles);
        if (!pendingValue) pendingValue = PendingValue(side, tag);
    }
    int32_t status = kStatusRefused;
    if (all.Count() > 0) {
        TValue answer;
        status = list->GetStylePropertyForList(&all, tag, &answer);
        if (status >= 0 && out) *out = answer;
    }
    if (status < 0 && pendingValue) {
        if (out) *out = *pendingValue;
        status = 0;
    }
    if (status < 0) return status;
    return items[item - 1].state == kBorderStateOff && item != kBorderItemDefault
               ? kStatusBorderItemOff
               : status;
}

// ---- switching items ----

int32_t CBorderDialogHandler::SwitchItem(int32_t item, bool on) {
    // The old states are kept so that, after all rows have settled, only those that really changed
    // are announced.
    std::vector<uint8_t> before(kBorderItemCount);
    for (int32_t i = 0; i < kBorderItemCount; ++i)
        before[i] = items[i].state;
    const uint8_t now = on ? kBorderStateOn : kBorderStateOff;
    items[item - 1].state = now;
    flags |= kPendingBit;
    // The items that depend on it show mixed where they differ.
    const auto dependents = [&](std::initializer_list<int32_t> list) {
        for (int32_t d : list) {
            TItem& it = items[d - 1];
            // Mixed is a provisional mark here: ResolveMixed looks only at mixed rows, so a row
            // that should be worked out again has to pass through this state.
            if (!it.disabled && it.state != now) it.state = kBorderStateMixed;
        }
    };
    switch (item) {
    case kBorderItemLeft:
    case kBorderItemRight:
        dependents({kBorderItemInnerVertical, kBorderItemOutline, kBorderItemAll});
        break;
    case kBorderItemTop:
    case kBorderItemBottom:
        dependents({kBorderItemInnerHorizontal, kBorderItemOutline, kBorderItemAll});
        break;
    case kBorderItemInnerVertical:
        dependents({kBorderItemLeft, kBorderItemRight, kBorderItemAll});
        break;
    case kBorderItemInnerHorizontal:
        dependents({kBorderItemTop, kBorderItemBottom, kBorderItemAll});
        break;
    case kBorderItemOutline:
        dependents(
            {kBorderItemLeft, kBorderItemTop, kBorderItemRight, kBorderItemBottom, kBorderItemAll});
        break;
    case kBorderItemAll:
        for (int32_t i = kBorderItemLeft; i <= kBorderItemAll; ++i)
            if (!items[i - 1].disabled) items[i - 1].state = now;
        break;
    default:
        break;
    }
    // The switched item's sides first: what they hold decides the mixed items below.
    for (int32_t side : SidesOf(item)) {
        TSide& s = sides[side];
        if (s.kind == kBorderSideKindNotApplicable) continue;
        if (!on) {
            // Clearing comes before the new entry: dropping with tag 0 removes every earlier
            // change of this side, and the off entry must be added after that to survive.
            ForgetSide(side);
            DropPending(side, 0, false);
            const TValue off(kTypeEnumeration, static_cast<uintptr_t>(kBorderOff));
            AddPending(side, kPropBorderOnOff, &off);
            continue;
        }
        const TValue value(kTypeEnumeration, static_cast<uintptr_t>(kBorderOn));
        AddPending(side, kPropBorderOnOff, &value);
        if (s.style <= 0) {
            const TStyleIndexList& found = collected[side].styles;
            // A single collected style is kept, so switching on a border that is uniform does not
            // change its look. With several styles, or none, the default style is taken.
            s.style = found.Count() == 1 ? found.At(0) : sides[kSideDefault].style;
            UseStyle(s.style, true);
            // A side switched on draws a full line unless the user asks for a partial one.
            if (IsVerticalSide(side) && s.partial < 0) s.partial = 0;
        }
    }
    ResolveMixed(item);
    // The observers hear which items changed, row by row: a change notice of the whole handler
    // would have the side list build its rows anew and forget the row the user chose.
    if (HasObservers())
        for (int32_t i = 0; i < kBorderItemCount; ++i) {
            if (items[i].state == before[i]) continue;
            TListChangeInfo change;
            change.kind = kListChangeElement;
            change.index = i + 1;
            change.Send(this);
        }
    // The panel's list chooses an item switched on, so that its line properties come next
    // (after the list has heard of the change, which shows its rows anew).
    if (on && CObject::IsA(listObject, kCActaClassTag)) {
        auto* list = static_cast<CActa*>(listObject);
        if (CActaNode* root = list->Root(); root && list->Selection()) {
            TActaChangeGroup group(list);
            list->Selection()->SelectRange(root, item, root, item);
            group.Close();
        }
    }
    return 0;
}

// Settles the rows still marked mixed after a switch. Rules about neighbouring rows come first,
// then the sides. Rows are handled in ascending order and changed in place, so All sees the result
// for Outline. Example for one cell, with the inner rows disabled: once Left, Top, Right and
// Bottom are on, Outline turns on, and All then turns on as well.
void CBorderDialogHandler::ResolveMixed(int32_t switched) {
    const auto st = [&](int32_t i) { return items[i - 1].state; };
    const auto offOrDisabled = [&](int32_t i) {
        return items[i - 1].disabled || st(i) == kBorderStateOff;
    };
    const auto onOrDisabled = [&](int32_t i) {
        return items[i - 1].disabled || st(i) == kBorderStateOn;
    };
    const bool allOn = st(kBorderItemAll) == kBorderStateOn;
    for (int32_t item = kBorderItemLeft; item <= kBorderItemAll; ++item) {
        TItem& it = items[item - 1];
        if (it.disabled || it.state != kBorderStateMixed) continue;
        bool off = false, onNow = false;
        switch (item) {
        case kBorderItemLeft:
        case kBorderItemRight:
        case kBorderItemTop:
        case kBorderItemBottom: {
            const int32_t inner = item == kBorderItemLeft || item == kBorderItemRight
                                      ? kBorderItemInnerVertical
                                      : kBorderItemInnerHorizontal;
            // Left shares its outer side with Outline and its inner side with InnerVertical, so
            // both must be off before it is off by rule. A disabled inner row has no say.
            off = offOrDisabled(inner) && st(kBorderItemOutline) == kBorderStateOff && !allOn;
            onNow = allOn || (onOrDisabled(inner) && st(kBorderItemOutline) == kBorderStateOn);
            break;
        }
        case kBorderItemInnerVertical:
        case kBorderItemInnerHorizontal: {
            const int32_t a = item == kBorderItemInnerVertical ? kBorderItemLeft : kBorderItemTop;
            const int32_t b =
                item == kBorderItemInnerVertical ? kBorderItemRight : kBorderItemBottom;
            // Left and Right together cover both sides of InnerVertical, as Top and Bottom do for
            // the horizontal row, so when the two agree they decide it.
            off = st(a) == kBorderStateOff && st(b) == kBorderStateOff && !allOn;
            onNow = (st(a) == kBorderStateOn && st(b) == kBorderStateOn) || allOn;
            break;
        }
        case kBorderItemOutline: {
            bool allFourOff = true, allFourOn = true;
            for (int32_t i = kBorderItemLeft; i <= kBorderItemBottom; ++i) {
                allFourOff = allFourOff && st(i) == kBorderStateOff;
                allFourOn = allFourOn && st(i) == kBorderStateOn;
            }
            off = allFourOff && !allOn;
            onNow = allFourOn || allOn;
            break;
        }
        case kBorderItemAll: {
            bool sidesOff = st(kBorderItemOutline) == kBorderStateOff, sidesOn = true;
            for (int32_t i = kBorderItemLeft; i <= kBorderItemBottom; ++i) {
                sidesOff = sidesOff && st(i) == kBorderStateOff;
                sidesOn = sidesOn && st(i) == kBorderStateOn;
            }
            off = sidesOff && offOrDisabled(kBorderItemInnerVertical) &&
                  offOrDisabled(kBorderItemInnerHorizontal);
            onNow = sidesOn && onOrDisabled(kBorderItemInnerVertical) &&
                    onOrDisabled(kBorderItemInnerHorizontal) &&
                    st(kBorderItemOutline) == kBorderStateOn;
            break;
        }
        default:
            break;
        }
        if (off) {
            it.state = kBorderStateOff;
            continue;
        }
        if (onNow) {
            it.state = kBorderStateOn;
            continue;
        }
        // Neither rule decides: the item's sides do. A side is on when it has a line style
        // (or the switched item covers it and is on now), or, with its style unknown, when
        // every one of its cells had a border; off when it has none or none of its cells had.
        bool anyOn = false, anyOff = false;
        const std::vector<int32_t> covered = SidesOf(switched);
        for (int32_t side : SidesOf(item)) {
            const TSide& s = sides[side];
            if (s.kind == kBorderSideKindNotApplicable) continue;
            // A side just switched on may still have style 0 when the default style is no line, so
            // being covered by the switched item also counts as on.
            const bool byItem = st(switched) == kBorderStateOn &&
                                std::find(covered.begin(), covered.end(), side) != covered.end();
            const uint16_t seen = collected[side].presence;
            if (s.style > 0 || byItem || (s.style < 0 && seen == kPresenceSet))
                anyOn = true;
            else if (s.style == 0 || seen == kPresenceNone || seen == 0)
                anyOff = true;
            else
                anyOn = anyOff = true;
        }
        // If the sides disagree, or the item has no applicable side, neither line applies and the
        // row stays mixed.
        if (anyOn && !anyOff) it.state = kBorderStateOn;
        if (anyOff && !anyOn) it.state = kBorderStateOff;
    }
}

// Returns the side's style uses and empties what was collected. The style becomes 0, meaning no
// line, not negative, so ResolveMixed counts the side as off whatever was read before. The
// presence bits stay as they were read.
void CBorderDialogHandler::ForgetSide(int32_t side) {
    TSide& s = sides[side];
    UseStyle(s.style, false);
    s.style = 0;
    s.partial = -1;
    TCollected& c = collected[side];
    for (int16_t index : c.styles.indexes)
        UseStyle(index, false);
    c.styles.FlushList();
    c.partial = 0;
}

// Ensures that a side has a style of its own to edit. With collected styles {5} it takes 5; with
// {5, 8} it takes the default style. The use taken here is separate from the one held for the
// collected entry, so each is returned on its own.
void CBorderDialogHandler::GiveStyle(int32_t side) {
    TSide& s = sides[side];
    if (s.style > 0) return;
    const TStyleIndexList& found = collected[side].styles;
    s.style = found.Count() == 1 ? found.At(0) : sides[kSideDefault].style;
    UseStyle(s.style, true);
}

// ---- pending changes ----

void CBorderDialogHandler::DropPending(int32_t side, uint32_t tag, bool allButOnOff) {
    // With allButOnOff set, everything but the on/off entry goes and `tag` is ignored. Otherwise
    // tag 0 drops all entries of the side, and another tag drops only its own. The value must be
    // released here, as erasing the entry does not do it.
    std::erase_if(pending, [&](TPending& p) {
        if (p.side != side) return false;
        if (allButOnOff ? p.tag == kPropBorderOnOff : (tag != 0 && p.tag != tag)) return false;
        if (p.value) p.value->Release();
        return true;
    });
}

void CBorderDialogHandler::AddPending(int32_t side, uint32_t tag, const TValue* value) {
    // Dropping the older entry first keeps one entry per side and tag and puts the newest at the
    // end, the order in which BuildChangeList sends them.
    DropPending(side, tag, false);
    // The pending list owns this copy until DropPending or the destructor releases it. A null
    // value is stored as an empty one.
    auto* copy = new TValue(value ? *value : TValue());
    pending.push_back(TPending{side, tag, copy});
}

const TValue* CBorderDialogHandler::PendingValue(int32_t side, uint32_t tag) const {
    for (const TPending& p : pending)
        if (p.side == side && p.tag == tag) return p.value;
    return nullptr;
}

// Sets full or partial lines on the vertical sides of an item. An item that is off is refused with
// a status of its own, while rows that cannot have the setting are passed over with 0.
int32_t CBorderDialogHandler::SetPartial(int32_t item, const TValue* value) {
    if (item == kBorderItemDefault || item == kBorderItemSeparator || ItemDisabled(item)) return 0;
    if (items[item - 1].state == kBorderStateOff) return kStatusBorderRefusedOff;
    if (!Styles()) return kStatusRefused;
    const bool on = value && value->GetBoolean();
    for (int32_t side : SidesOf(item)) {
        TSide& s = sides[side];
        if (!IsVerticalSide(side) || s.kind != kBorderSideKindBorder) continue;
        // A side with neither a style nor collected styles has no line that could be partial.
        if (s.style <= 0 && collected[side].styles.Count() == 0) continue;
        s.partial = on ? 1 : 0;
        const TValue flag(kTypeBoolean, on ? 1 : 0);
        AddPending(side, kPropBorderPartial, &flag);
        // The collected bits are replaced along with the side's value, so that BuildChangeList
        // does not mistake this choice for the starting value SwitchItem gives.
        collected[side].partial = on ? kPartialSome : kPartialFull;
    }
    flags |= kPendingBit;
    return kStatusMatrixChanged;
}

// Changes one line property on every applicable side of an item, both in the side's own style and
// in each collected one, so that cells with different styles keep their other differences and
// GetLineProperty shows the new value.
int32_t CBorderDialogHandler::SetLineProperty(int32_t item, uint32_t tag, const TValue* value) {
    if (ItemDisabled(item)) return kStatusRefused;
    if (items[item - 1].state == kBorderStateOff && item != kBorderItemDefault)
        return kStatusBorderRefusedOff;
    CDrawStyleList* list = Styles();
    if (!list) return kStatusRefused;
    for (int32_t side : SidesOf(item)) {
        TSide& s = sides[side];
        if (s.kind == kBorderSideKindNotApplicable) continue;
        GiveStyle(side);
        if (s.style > 0) {
            int16_t index = s.style;
            const int32_t status = list->SetLineStyleProp(&index, tag, value, 0);
            // A failure on the side's own style ends the whole edit, including the sides still to
            // come. A failure on a collected style only leaves that index as it was.
            if (status < 0) ThrowError(status);
            s.style = index;
        }
        for (int16_t& index : collected[side].styles.indexes) {
            int16_t changed = index;
            if (list->SetLineStyleProp(&changed, tag, value, 0) >= 0) index = changed;
        }
        // Editing the default row turns its side into one that BuildChangeList sends; after
        // sending, the kind is set back.
        if (side == kSideDefault) s.kind = kBorderSideKindBorder;
        // A named style stands for the whole line, so earlier single property changes are dropped
        // and are not sent ahead of it. The on/off entry stays.
        if (tag == kLinePropNamed) DropPending(side, 0, true);
        AddPending(side, tag, value);
    }
    flags |= kPendingBit;
    return 0;
}

// ---- applying ----

uint8_t CBorderDialogHandler::SideState(int32_t side, bool* derived) const {
    // The items that decide: a side follows the items that contain it and are on or off; an
    // item that shows mixed only says that its sides differ.
    uint8_t decided = 0, all = 0;
    for (int32_t item = 1; item <= kBorderItemCount; ++item) {
        if (item == kBorderItemSeparator || items[item - 1].disabled) continue;
        const std::vector<int32_t> of = SidesOf(item);
        if (std::find(of.begin(), of.end(), side) == of.end()) continue;
        const uint8_t state = items[item - 1].state;
        all |= state;
        if (state == kBorderStateOn || state == kBorderStateOff) decided |= state;
    }
    *derived = all == 0;
    if (all == 0) return kBorderStateMixed;
    return decided != 0 ? decided : all;
}

// Turns the edited sides into change records, going from the default side down to the outer ones.
// Sides with collected styles send single property changes; sides without them send a whole line
// style. Each record gets its own copy of the value.
CFixedList* CBorderDialogHandler::BuildChangeList() {
    TempRef<CFixedList> list(
        new CFixedList(nullptr, static_cast<int16_t>(sizeof(TSpBorderChange)), 0, 0, 0, 0));
    const auto add = [&](uint32_t tag, const TValue& value, uint32_t sideSet, int32_t fill) {
        TSpBorderChange change{tag, new TValue(value), sideSet, fill};
        list->InsertBefore(0x7FFFFFFF, &change, true);
    };
    for (int32_t side = kBorderSideCount - 1; side >= 0; --side) {
        TSide& s = sides[side];
        if (s.kind != kBorderSideKindBorder) continue;
        bool derived = false;
        const uint8_t state = SideState(side, &derived);
        // A side that is off is sent as style 0, which removes the line, even if a style index is
        // still stored.
        const int16_t style = state == kBorderStateOff ? 0 : s.style;
        const TCollected& c = collected[side];
        bool partialDone = false;
        // SwitchItem gives a side partial value 0 by default. If the cells were read as partial
        // throughout and the user chose nothing else, that default must not make them full, so
        // true is sent and the later step is skipped.
        if (state != kBorderStateOff && c.partial == kPartialSome && s.partial == 0) {
            add(kPropBorderPartial, TValue(kTypeBoolean, 1), s.tag, 1);
            partialDone = true;
        }
        if (style > 0 || state == kBorderStateOff) {
            const TValue styleValue(kTypeLineStyleIndex,
                                    static_cast<uintptr_t>(static_cast<uint16_t>(style)));
            // Sending only the changed properties lets cells with different styles keep the rest
            // of their look; one common style would make them all alike.
            if (c.styles.Count() > 0) {
                for (const TPending& p : pending)
                    if (p.side == side && p.tag != kPropBorderOnOff && p.value)
                        add(p.tag, *p.value, s.tag, 1);
                // Some cells had a border and some had none, so the side's whole style goes along
                // too, marked with fill 2 to set it apart from the property changes.
                if (c.presence == (kPresenceNone | kPresenceSet) && state == kBorderStateOn)
                    add(kPropBorderLineStyle, styleValue, s.tag, 2);
            } else {
                add(kPropBorderLineStyle, styleValue, s.tag, derived ? 1 : 0);
            }
            // The default style is sent once per edit; it needs another SetLineProperty to be sent
            // again.
            if (side == kSideDefault) s.kind = kBorderSideKindDefault;
            // A side without a line needs no partial record.
            if (state == kBorderStateOff) continue;
        }
        if (!partialDone && s.partial >= 0 && IsVerticalSide(side))
            add(kPropBorderPartial, TValue(kTypeBoolean, s.partial ? 1 : 0), s.tag, 1);
    }
    return list.Forget();
}

// Sends the collected changes, if there are any, as one set-data message aimed at the selection's
// border changes property.
void CBorderDialogHandler::Apply() {
    if (!(flags & kPendingBit)) return;
    // Cleared before any other work, so a second done message without a new edit sends nothing. It
    // stays cleared even if the selection is gone by now.
    flags &= static_cast<uint8_t>(~kPendingBit);
    CSpSelection* sel = Selection();
    if (!sel) return;
    TempRef<CFixedList> list(BuildChangeList());
    if (list->Count() == 0) {
        SpReleaseBorderChanges(list.Get());
        return;
    }
    TToken token(sel, kPropSpBorderChanges, nullptr);
    TValue changes(list.Get(), kTypeBorderChangeList);
    TempRef<TMessage> message(new TMessage(kMsgSetData, nullptr));
    message->SetElement(kElemTarget, &token, true);
    message->SetElement(kElemData, &changes, true);
    CMsgDispatcher* dispatcher = gApplication ? gApplication->MsgDispatcher() : nullptr;
    // With a running dispatcher the message is posted to the selection. Otherwise nothing would
    // deliver it, so the selection is made the receiver and handles it directly.
    if (dispatcher && dispatcher->Started()) {
        dispatcher->PostMessage(message.Get(), sel, nullptr, 0);
    } else {
        message->SetReceiver(sel);
        sel->Message(message.Get());
    }
}
