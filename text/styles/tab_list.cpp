/*
 * Keeps an editable list of tabs in step with the object a panel edits. Filling merges the default
 * tab and the resolved tabs of one or more paragraph styles into elements that hold both the
 * edited position and the one the target knows. Edits arrive as properties or messages, change an
 * element, and are then sent at once or as the panel's delayed command. Sending works out the
 * differences from the two positions and the change marks, then resets them. Indexes count from 1,
 * and element 1 is the default tab.
 */
#include "text/styles/tab_list.h"

#include "components/kernel/mivo_component.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/dictionaries/tagged_access.h"
#include "core/kernel/parameter_record.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/numeric/compare_bits.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "core/streams/stream_kinds.h"
#include "text/styles/para_style.h"

#include <algorithm>
#include <cstring>

TClass CTabList::sClass(kCTabListClassTag, kCFixedListClassTag, 0, &CTabList::RegisterClass);

namespace {

constexpr uint32_t kElemSetDataValue = 0x7D017;
constexpr uint32_t kTypeTabListConstant = 0x34080;
constexpr int32_t kTabListColumns = 256;
constexpr Fixed kMaxAddDistance = 0xD80000; // 216 points
constexpr int16_t kUndeterminedList = 700;
constexpr int16_t kUndeterminedText = 22;
constexpr char16_t kDisagreeingCharacter[] = u"-";

TTabListPanelFinder sPanelFinder = nullptr;

// Indexed by tab kind, so the order has to follow the kind numbers; TabKindOfCode searches the
// same table for the way back.
constexpr uint32_t kKindCodes[] = {kTabCodeNone,    kTabCodeLeft,    kTabCodeRight,
                                   kTabCodeCentred, kTabCodeDecimal, kTabCodeJustified};

TTabListElement FromTab(const TRTabInfo& tab) {
    TTabListElement e;
    // Equal positions and clear change marks mean the target already has this tab, so a list that
    // was only filled sends nothing.
    e.position = e.oldPosition = tab.position;
    e.kind = tab.kind;
    e.character = tab.character;
    // The clamp keeps the shift within the 16 bits of the field; kind 3 gives the mask 8.
    e.kindsSeen = static_cast<int16_t>(1 << std::clamp<int>(tab.kind, 0, 15));
    return e;
}

bool TabChanged(const TTabListElement& e) {
    return e.position != e.oldPosition || e.kindChanged || e.characterChanged || e.inheritedChanged;
}

} // namespace

uint32_t TabKindCode(int16_t kind) {
    return kind >= 0 && kind <= kTabJustified ? kKindCodes[kind] : kTabCodeLeft;
}

int16_t TabKindOfCode(uint32_t code) {
    for (int16_t k = 0; k <= kTabJustified; ++k)
        if (kKindCodes[k] == code) return k;
    ThrowError(kStatusBadCode);
}

// Character 0 is the stored form of a space and goes out as a real one; SetElementProperty turns a
// space back into 0.
void TabCharacterValue(TValue* v, int16_t character) {
    const char16_t c[2] = {static_cast<char16_t>(character ? character : u' '), 0};
    TempRef<CStr> text(new CStr(c));
    v->Set(text.Get(), kTypeCStr);
}

TTabListPanelFinder SetTabListPanelFinder(TTabListPanelFinder finder) {
    TTabListPanelFinder before = sPanelFinder;
    sPanelFinder = finder;
    return before;
}

void CTabList::RegisterClass() {
    RegisterMethod(&sClass, kMsgSendTabChanges, &SendMsg);
    RegisterMethod(&sClass, kMsgAddTab, &AddMsg);
    // The parameters are declared in the order the handler takes them: first the token that names
    // the element or property, then the value.
    int32_t p = RegisterMethod(&sClass, kMsgTabSetData, &SetDataMsg);
    AddParameter(&sClass, p, kElemDirectObject, 0x10, 0, sizeof(void*), 0);
    AddParameter(&sClass, p, kElemSetDataValue, 0x10, 0, sizeof(void*), 0);
    p = RegisterMethod(&sClass, kMsgTabDelete, &DeleteMsg);
    AddParameter(&sClass, p, kElemDirectObject, 0x10, 0, sizeof(void*), 0);
}

CTabList::CTabList(const CObject* owner, uint8_t m)
    : CFixedList(owner, static_cast<int16_t>(sizeof(TTabListElement)), 0, 0, 0, 0), mode(m) {}

CTabList::~CTabList() {
    // Withdraws the delayed command, so the panel is not left with a pointer to a destroyed list,
    // and gives back the counted target. Changes not yet sent are not sent here.
    AttachTo(nullptr);
}

TTabListElement CTabList::ElementAt(int32_t index) {
    CheckIndex(index);
    TTabListElement e;
    GetAt(index, &e);
    return e;
}

void CTabList::PutAt(int32_t index, const TTabListElement& element) {
    ReplaceAt(index, &element);
}

namespace {

// Ranks by default first, then live before deleted, and by position only within such a group. A
// default tab, a deleted tab at 36 and a live one at 72 end up as default, 72, 36. The
// undetermined position is the smallest 32-bit value, so such a tab comes before the other live
// ones.
uint16_t CompareTabs(const TTabListElement& a, const TTabListElement& b) {
    if (a.isDefault != b.isDefault) return a.isDefault ? kCompareLess : kCompareGreater;
    if (a.deleted != b.deleted) return a.deleted ? kCompareGreater : kCompareLess;
    if (a.position == b.position) return kCompareEqual;
    return a.position < b.position ? kCompareLess : kCompareGreater;
}

} // namespace

void CTabList::Compare(TListCompareFilterData* d) {
    if (CompareFilter(d)) return;
    TTabListElement a;
    TTabListElement b;
    std::memcpy(&a, d->first.handle->Lock(), sizeof a);
    std::memcpy(&b, d->second.handle->Lock(), sizeof b);
    d->result = CompareTabs(a, b);
}

void CTabList::SortTabs() {
    // Kept in order only when told: insertions go where they are put.
    SetListFlags(kListKeepSorted);
    ClearListFlags(kListOrderSettled);
    // The flag has to come off when Sort throws as well, or later insertions would no longer stay
    // where MergeTab and AddTab put them.
    try {
        Sort();
    } catch (...) {
        ClearListFlags(kListKeepSorted);
        throw;
    }
    ClearListFlags(kListKeepSorted);
}

// Expects the tabs of one style in rising order, because the cursor only moves forward. With
// default, 36 and 72 in the list, a style with 72 and 108 merges its default at 1, steps over 36,
// joins the 72 at index 3 and inserts 108 at index 4.
void CTabList::MergeTab(int32_t* at, const TTabListElement& tab) {
    // Tabs of earlier styles that this one lacks stay where they are.
    while (!tab.isDefault && *at <= Count()) {
        const TTabListElement e = ElementAt(*at);
        // The undetermined position needs its own test: as the smallest number it would otherwise
        // count as an earlier tab and be stepped over.
        if (e.isDefault || e.deleted || e.oldPosition == kTabPositionUndetermined ||
            e.oldPosition >= tab.position)
            break;
        ++*at;
    }
    if (*at <= Count()) {
        TTabListElement e = ElementAt(*at);
        // Matching uses the old position, so a tab the user has moved but not yet sent is still
        // found under the position the styles know.
        if (e.isDefault == tab.isDefault && (tab.isDefault || e.oldPosition == tab.position)) {
            // The element keeps the kind of the first tab merged; kindsSeen collects the others,
            // which is how a panel learns that the paragraphs differ.
            e.kindsSeen = static_cast<int16_t>(e.kindsSeen | tab.kindsSeen);
            // Default tabs match whatever their distance, so 36 in one style and 72 in the next
            // leave the position undetermined.
            if (e.position != tab.position || e.oldPosition != tab.position)
                e.position = e.oldPosition = kTabPositionUndetermined;
            if (e.character != tab.character) e.character = -1;
            e.own |= tab.own;
            e.inherited |= tab.inherited;
            e.ownDefault |= tab.ownDefault;
            PutAt(*at, e);
            ++*at;
            return;
        }
    }
    InsertBefore(std::min(*at, Count() + 1), &tab, true);
    ++tabCount;
    ++*at;
}

// May be called once for each style, each call merging into what is there. A null style changes
// nothing.
int32_t CTabList::FillFromStyle(CParaStyle* style) {
    if (!style) return tabCount;
    const TRParaProp* resolved = style->GetStyleInfo(0);
    // Own and inherited marks are worked out only in mode 1 and for a style based on another;
    // otherwise both stay 0.
    const bool inheritance = mode == kTabListShowInheritance && style->BasedUpon() > 0;
    std::vector<TRTabInfo> own;
    bool ownDefault = false;
    const TRParaProp* base = nullptr;
    if (inheritance) {
        TStyleOwnData data(style);
        int32_t size = 0;
        if (const void* p = data.Get()->FindTyped(kParaPropTabs, kTypeTabList, &size, false)) {
            // The stored value is a plain array of tab records, so its byte size gives their
            // number. Copying it out avoids relying on the alignment of the stored bytes.
            own.resize(static_cast<size_t>(size) / sizeof(TRTabInfo));
            std::memcpy(own.data(), p, own.size() * sizeof(TRTabInfo));
        }
        ownDefault = data.Get()->FindTyped(kParaPropDefaultTab, kTypeTabInfo, &size, false);
        if (auto* b = dynamic_cast<CParaStyle*>(style->Base())) base = b->GetStyleInfo(0);
    }
    int32_t at = 1;
    TTabListElement first = FromTab(resolved->defaultTab);
    first.isDefault = 1;
    first.ownDefault = ownDefault ? 1 : 0;
    MergeTab(&at, first);
    for (const TRTabInfo& tab : resolved->tabs) {
        TTabListElement e = FromTab(tab);
        if (inheritance) {
            // A stored entry of kind none does not make the tab the style's own. Own and inherited
            // can both be set, when the style stores a tab at a position where its base has one
            // too.
            e.own = std::any_of(own.begin(), own.end(), [&](const TRTabInfo& t) {
                return t.position == tab.position && t.kind != kTabNone;
            });
            e.inherited = base && base->TabAt(tab.position) ? 1 : 0;
        }
        MergeTab(&at, e);
    }
    // Tabs of earlier paragraphs beyond this one's last stay as well: a paragraph that lacks
    // a tab of another does not delete it (sending a deletion would take it from them all).
    return tabCount;
}

int32_t CTabList::AddTab() {
    // An empty list first gets a default tab, since index 1 is reserved for it and the distance
    // below is read from it.
    if (Count() == 0) {
        TTabListElement first = FromTab(TRTabInfo{kDefaultTabDistance, kTabLeft, 0});
        first.isDefault = 1;
        InsertBefore(1, &first, true);
        ++tabCount;
    }
    const TTabListElement defaultTab = ElementAt(1);
    Fixed distance = defaultTab.position > 0 && defaultTab.position != kTabPositionUndetermined
                         ? defaultTab.position
                         : kDefaultTabDistance;
    // Positions are 16.16 fixed point. With a default distance of 36 points the first new tab
    // lands at 36 and the next at 72; a default of 300 points still steps by only 216.
    distance = std::min(distance, kMaxAddDistance);
    // The last tab that is not deleted.
    int32_t last = 1;
    for (int32_t i = 2; i <= Count(); ++i)
        if (!ElementAt(i).deleted) last = i;
    const TTabListElement previous = ElementAt(last);
    TTabListElement e;
    // Measures from 0 when there is no tab but the default, or when the last one has no single
    // position. The sum is taken in 64 bits and capped, so a tab far to the right cannot wrap to a
    // negative position.
    const int64_t from = last == 1 || previous.position == kTabPositionUndetermined
                             ? 0
                             : static_cast<int64_t>(previous.position);
    e.position = static_cast<int32_t>(std::min<int64_t>(from + distance, INT32_MAX));
    e.kind = previous.kind;
    e.character = 0;
    e.kindsSeen = static_cast<int16_t>(1 << std::clamp<int>(e.kind, 0, 15));
    // Marks the tab as unknown to the target: SendChanges then sends it without an old position,
    // and DeleteTab can drop it without a message.
    e.oldPosition = kTabPositionUndetermined;
    // Goes in after the last live tab and before the deleted ones, so live tabs keep filling the
    // indexes 1 to tabCount.
    InsertBefore(last + 1, &e, true);
    ++tabCount;
    ScheduleSending();
    return last + 1;
}

int32_t CTabList::DeleteTab(int32_t index) {
    if (index == 1) ThrowError(kStatusDeleteDefaultTab);
    // Deleted elements wait behind the live ones until they are sent, so tabCount, not Count(), is
    // the limit for a valid index.
    if (index < 1 || index > tabCount) ThrowError(kStatusNoSuchTab);
    TTabListElement e = ElementAt(index);
    if (e.deleted) ThrowError(kStatusNoSuchTab);
    // Answered as a status rather than thrown, and before anything changes: the tab comes from the
    // base alone, so this style has nothing of its own to delete.
    if (mode == kTabListShowInheritance && e.inherited && !e.own) return kStatusInheritedTab;
    if (e.oldPosition == kTabPositionUndetermined) {
        CFixedList::DeleteAt(index);
    } else {
        // The element has to stay until SendChanges, because its old position tells the target
        // which tab to remove. Sorting moves it behind the live tabs.
        e.deleted = 1;
        PutAt(index, e);
        SortTabs();
    }
    --tabCount;
    NotifyAboutDelete(index);
    ScheduleSending();
    return 0;
}

void CTabList::AttachTo(CObject* text) {
    // Has to come before smallText changes, because Panel() finds the panel through it and the
    // command is registered with the old one.
    if (delayedRegistered) {
        if (ITabListPanel* panel = Panel()) panel->RemoveDelayedCommand(this);
        delayedRegistered = 0;
    }
    // The next send looks the target up again through the new panel.
    if (target) target->Release();
    target = nullptr;
    smallText = text;
}

ITabListPanel* CTabList::Panel() const {
    return smallText && sPanelFinder ? sPanelFinder(smallText) : nullptr;
}

CObject* CTabList::Target() {
    // Looked up once and then kept with a reference of its own. A panel that changes its target is
    // not noticed until the list is attached again.
    if (!target)
        if (ITabListPanel* panel = Panel())
            if ((target = panel->PanelTarget()) != nullptr) target->AddRef();
    return target;
}

void CTabList::ScheduleSending() {
    sendPending = 1;
    ITabListPanel* panel = Panel();
    if (panel && panel->DefersCommands()) {
        // Registered once however many edits follow, so a deferring panel gets them all in one
        // SendChanges.
        if (!delayedRegistered) {
            panel->AddDelayedCommand(this);
            delayedRegistered = 1;
        }
        return;
    }
    SendChanges();
}

namespace {

// Sends one SetData of `value` for `property` of the target.
void SendSetData(CObject* sender, CObject* target, uint32_t property, TValue* value) {
    TToken token(target, property, nullptr);
    TMessage message(kMsgTabSetData, sender);
    message.SetElement(kElemDirectObject, &token, true);
    message.SetElement(kElemSetDataValue, value, true);
    target->Message(&message);
}

} // namespace

void CTabList::SendChanges() {
    // Cleared before any message goes out, so an edit made while sending can register the list
    // again.
    delayedRegistered = 0;
    sendPending = 0;
    CObject* to = Target();
    // Without a target the elements keep their old positions and marks, so the changes are still
    // there for a later send.
    if (!to) return;
    SuspendNotifications();
    try {
        // Removals first: deleted tabs and tabs switched back to the base's.
        for (int32_t i = 1; i <= Count();) {
            TTabListElement e = ElementAt(i);
            const bool toBase = !e.isDefault && e.inheritedChanged && e.inherited;
            if (!(e.deleted || toBase) || e.oldPosition == kTabPositionUndetermined) {
                ++i;
                continue;
            }
            TRecord record(kTypeRecord);
            TValue old(kTypeParaSigned, static_cast<uintptr_t>(e.oldPosition));
            TValue none(kTypeEnumeration, kTabCodeNone);
            record.SetElement(kTabElementOldPosition, &old, true);
            record.SetElement(kTabElementKind, &none, true);
            SendSetData(this, to, kParaPropTabChange, &record);
            if (e.deleted) {
                // The index stays, since the next element slides into this place. DeleteTab has
                // already lowered tabCount. The element goes only after its message, so an
                // exception while sending leaves it marked for the next attempt.
                CFixedList::DeleteAt(i);
                continue;
            }
            e.oldPosition = e.position;
            e.inheritedChanged = e.kindChanged = e.characterChanged = 0;
            PutAt(i, e);
            ++i;
        }
        for (int32_t i = 1; i <= Count(); ++i) {
            TTabListElement e = ElementAt(i);
            // A position the merged paragraphs disagree on has no single value to send, so the tab
            // is left alone until the user gives it one.
            if (e.deleted || e.position == kTabPositionUndetermined) continue;
            const bool fresh = !e.isDefault && e.oldPosition == kTabPositionUndetermined;
            if (!fresh && !TabChanged(e)) continue;
            TRecord record(kTypeRecord);
            uint32_t property = kParaPropTabChange;
            if (e.isDefault) {
                property = kParaPropDefaultTab;
                if (e.inheritedChanged) {
                    TValue on(kTypeBoolean, e.defaultInherited ? 1u : 0u);
                    SendSetData(this, to, kTabListPropDefaultInherited, &on);
                }
            } else if (!fresh) {
                // Tells the target which tab is meant. A tab moved from 36 to 54 goes out with old
                // position 36, position 54 and its fill character, but without a kind, as that did
                // not change.
                TValue old(kTypeParaSigned, static_cast<uintptr_t>(e.oldPosition));
                record.SetElement(kTabElementOldPosition, &old, true);
            }
            TValue position(kTypeParaSigned, static_cast<uintptr_t>(e.position));
            record.SetElement(kTabElementPosition, &position, true);
            if (fresh || e.isDefault || e.kindChanged || e.inheritedChanged) {
                TValue kind(kTypeEnumeration, TabKindCode(e.kind));
                record.SetElement(kTabElementKind, &kind, true);
            }
            // A new tab passes the position test too, because its old position is undetermined. A
            // character of -1 stands for disagreement and is left out.
            if ((e.position != e.oldPosition || e.characterChanged || e.isDefault) &&
                e.character >= 0) {
                TValue character;
                TabCharacterValue(&character, e.character);
                record.SetElement(kTabElementCharacter, &character, true);
            }
            if (!e.isDefault && e.inheritedChanged && !fresh) {
                TValue inherited(kTypeBoolean, e.inherited ? 1u : 0u);
                record.SetElement(kTabElementInherited, &inherited, true);
            }
            SendSetData(this, to, property, &record);
            // From here on the target knows the tab by its new position; without this the next
            // pass would send the same change again under a stale old position.
            e.oldPosition = e.position;
            e.kindChanged = e.characterChanged = e.inheritedChanged = 0;
            PutAt(i, e);
        }
    } catch (...) {
        // Suspended notifications have to resume on the failing path too, or the list's observers
        // would stay cut off.
        ResumeNotifications();
        throw;
    }
    ResumeNotifications();
}

int32_t CTabList::GetElementProperty(int32_t index, uint32_t tag, TValue* out) {
    const TTabListElement e = ElementAt(index);
    switch (tag) {
    case kTabListPropPosition:
        // Disagreeing paragraphs are shown as a text from the resources instead of a number; if
        // that text is missing the property is refused.
        if (e.position == kTabPositionUndetermined) {
            TempRef<CStr> text(NewResGetConstString(kUndeterminedList, kUndeterminedText, nullptr));
            if (!text.Get()) return kStatusPropertyRefused;
            out->Set(text.Get(), kTypeCStr);
            return 0;
        }
        out->Set(kTypeParaSigned, static_cast<uintptr_t>(e.position));
        return 0;
    case kTabListPropToken: {
        TempRef<TValue> part(new TValue(kTypeIndex, static_cast<uintptr_t>(index)));
        TToken token(this, part.Get());
        out->Set(&token, true);
        return 0;
    }
    case kTabListPropOwnDefault:
        // Answers false only for a default tab the style stores itself and that has not been
        // switched to the inherited one.
        out->Set(kTypeBoolean, e.isDefault && e.ownDefault && !e.defaultInherited ? 0u : 1u);
        return 0;
    case kTabListPropKinds:
        // Answers a list with one entry per kind found while merging: a mask of 10 has bits 1 and
        // 3 set and gives the kinds 1 and 3.
        for (int16_t k = 0; k <= kTabJustified; ++k)
            if (e.kindsSeen & (1 << k)) out->AddToList(kTypeInt16, static_cast<uint16_t>(k), true);
        return 0;
    case kTabListPropCharacter:
        if (e.character < 0) {
            TempRef<CStr> text(new CStr(kDisagreeingCharacter));
            out->Set(text.Get(), kTypeCStr);
        } else {
            TabCharacterValue(out, e.character);
        }
        return 0;
    case kTabListPropInherited:
        if (!e.own && !e.inherited) return kStatusPropertyRefused;
        // A tab that is both own and inherited answers both values; one that is neither, such as a
        // tab just added, refuses the property.
        if (e.own && e.inherited) {
            out->AddToList(kTypeBoolean, 1u, true);
            out->AddToList(kTypeBoolean, 0u, true);
        } else {
            out->Set(kTypeBoolean, e.inherited ? 1u : 0u);
        }
        return 0;
    default:
        return kStatusPropertyRefused;
    }
}

int32_t CTabList::SetElementProperty(int32_t index, uint32_t tag, const TValue* value) {
    TTabListElement e = ElementAt(index);
    switch (tag) {
    case kTabListPropPosition: {
        int32_t position = 0;
        const int32_t status = TText2ValueReg::ChangeFixed(value, kTypeParaSigned, this, &position);
        // Text that cannot be read as a distance throws before the list is touched, as the element
        // edited here is a copy.
        if (status < 0) ThrowError(status);
        // oldPosition stays as it is, since it is still the name under which the target knows this
        // tab.
        e.position = position;
        break;
    }
    case kTabListPropOwnDefault:
        if (!e.isDefault || !e.ownDefault) return kStatusOwnDefaultOnly;
        // Flips the choice on each call without reading the value passed in.
        e.defaultInherited = e.defaultInherited ? 0 : 1;
        e.inheritedChanged = 1;
        break;
    case kTabListPropKinds: {
        const auto code = static_cast<uint32_t>(value->GetEnumeration());
        // A 16-bit integer is taken as the kind itself, anything else as an operation code.
        // Unknown codes throw in TabKindOfCode; the range test below catches bad integers before
        // they are used as a shift.
        const int16_t kind = value->Type() == kTypeInt16 ? static_cast<int16_t>(value->GetInt32())
                                                         : TabKindOfCode(code);
        if (kind < 0 || kind > kTabJustified) ThrowError(kStatusBadCode);
        e.kind = kind;
        // The new kind applies to all merged paragraphs, so the kinds collected from them are
        // replaced by this one.
        e.kindsSeen = static_cast<int16_t>(1 << kind);
        e.kindChanged = 1;
        break;
    }
    case kTabListPropCharacter: {
        int16_t c = 0;
        if (value->Type() == kTypeCStr || value->Type() == kTypeUnicodeText) {
            TempRef<CStr> text(value->AcquireStr());
            const char16_t first = text.Get() ? (*text.Get())[1] : 0;
            // Missing text and the character 0xFFFF both become 0, which stands for a space.
            c = first == 0xFFFF ? 0 : static_cast<int16_t>(first);
        } else {
            c = static_cast<int16_t>(value->GetInt32());
        }
        e.character = c == u' ' ? 0 : c;
        e.characterChanged = 1;
        break;
    }
    case kTabListPropInherited: {
        if (!e.inherited) return kStatusPropertyRefused;
        const bool on = value->GetInt32() != 0;
        // Asking for the state the tab already has answers 0 and sends nothing; a real change
        // answers kStatusFlagChanged at the end.
        if (on == (e.inherited && !e.own)) return 0;
        e.own = on ? 0 : 1;
        e.inheritedChanged = 1;
        break;
    }
    default:
        ThrowError(kStatusPropertyRefused);
    }
    // The element has to be stored before scheduling, because without a deferring panel
    // SendChanges runs at once and reads it from the list.
    PutAt(index, e);
    NotifyChangeAt(index, tag);
    ScheduleSending();
    return kStatusFlagChanged;
}

int32_t CTabList::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    // A parameter that names an element in range selects an element property; otherwise the tag is
    // taken as a property of the whole list.
    const int32_t index = parameter ? PartCodeToIndex(parameter) : 0;
    if (index > 0 && index <= Count()) return GetElementProperty(index, tag, out);
    if (tag == kTabListPropCount) {
        // Answers the live tabs; Count() would include deleted ones still waiting to be sent.
        out->Set(kTypeIndex, static_cast<uintptr_t>(tabCount));
        return 0;
    }
    if (tag == kTabListPropColumns) {
        out->Set(kTypeTabListConstant, static_cast<uintptr_t>(kTabListColumns));
        return 0;
    }
    return CFixedList::GetProperty(tag, out, parameter, flag);
}

int32_t CTabList::SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) {
    const int32_t index = parameter ? PartCodeToIndex(parameter) : 0;
    if (index > 0 && index <= Count()) return SetElementProperty(index, tag, value);
    if (tag == kTabListPropAttach) {
        // A null value detaches the list.
        AttachTo(value ? value->ObjectPayload() : nullptr);
        return 0;
    }
    return CFixedList::SetProperty(tag, value, parameter);
}

uintptr_t CTabList::SendMsg(CObject* self) {
    static_cast<CTabList*>(self)->SendChanges();
    return 0;
}

uintptr_t CTabList::AddMsg(CObject* self) {
    static_cast<CTabList*>(self)->AddTab();
    return 0;
}

uintptr_t CTabList::DeleteMsg(CObject* self, uintptr_t token) {
    auto* list = static_cast<CTabList*>(self);
    const TToken* t = TToken::Verify(reinterpret_cast<TValue*>(token));
    const TValue* part = t ? t->PartCode() : nullptr;
    // Statuses pass through uint32_t so that a negative one is not sign-extended into the wider
    // machine word.
    if (!part) return static_cast<uint32_t>(kStatusBadElement);
    return static_cast<uint32_t>(list->DeleteTab(list->PartCodeToIndex(part)));
}

uintptr_t CTabList::SetDataMsg(CObject* self, uintptr_t token, uintptr_t value) {
    auto* list = static_cast<CTabList*>(self);
    const TToken* t = TToken::Verify(reinterpret_cast<TValue*>(token));
    if (!t) return static_cast<uint32_t>(kStatusBadElement);
    return static_cast<uint32_t>(
        list->SetProperty(t->Property(), reinterpret_cast<TValue*>(value), t->PartCode()));
}
