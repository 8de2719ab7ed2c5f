// The picture's selection.
#include "extensions/Picture/component/pict_selection.h"

#include "extensions/Picture/component/pict_info_window.h"

#include "components/kernel/containers.h"
#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/parameter_record.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/status_results.h"
#include "core/kernel/value.h"
#include "core/numeric/fixed_point.h"
#include "core/persistence/cluster.h"
#include "extensions/Picture/component/pict_contents.h"
#include "extensions/Picture/component/pict_undoer.h"
#include "host/input/virtual_keys.h"
#include "core/kernel/token.h"
#include "core/kernel/token_iterator.h"
#include "core/kernel/types_array.h"
#include "runtime/application/actors/context_target.h"
#include "runtime/application/application.h"
#include "runtime/application/undo/undo_behavior.h"
#include "storage/sections/section_list.h"
#include "runtime/hooks/scrap_service.h"
#include "storage/documents/mivo_document.h"
#include "transfer/tokens/token_data.h"
#include "extensions/Picture/component/pict_view.h"
#include "ui/views/view_list.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

TClass CPictSelection::sClass(kCPictSelectionClassTag, kCMivoSelClassTag, 1,
                              &CPictSelection::RegisterClass);

namespace {

// Used by the class list to bring a stored selection back. The container list then holds whatever
// was stored, until FlattenExtra puts it in order.
CObject* StoredPictSelection(const RItem& item, TClassInstanceSize size) {
    return new CPictSelection(item, size);
}

} // namespace

void CPictSelection::RegisterClass() {
    const int32_t c =
        gClassList->RegisterClass(&sClass, 1, sizeof(CPictSelection), &StoredPictSelection);
    // The container list is described to the class list by its type and offset, so both must
    // follow the member `selected` if that changes.
    gClassList->AddField(c, kFieldPictSelContainers, kTypeEmbeddedList32, 0,
                         VL_FIELD_OFFSET(CPictSelection, selected));
    RegisterArrangeMessages();
    RegisterMessages();
}

namespace {

// Delete asks for this without an output value: the status GetProperty returns is the whole
// answer, 0 meaning allowed.
constexpr uint32_t kPropDeleteAllowed = 0x0008784A;
// Paste allowed, and the other commands available for what the selection affects.
constexpr uint32_t kPropPasteAllowed = 0x0008785A;
constexpr uint32_t kPropSelAllowedA = 0x0007D3AA;
constexpr uint32_t kPropSelAllowedB = 0x0007D3BA;
constexpr uint32_t kPropSelAllowedC = 0x0008781A;
constexpr int32_t kStatusPictPartNotSelected = static_cast<int32_t>(0x80087818);
// The class of what is selected, its object's token, and the selection's kind (2).
constexpr uint32_t kPropSelClass = 0x0008787A;
constexpr uint32_t kPropSelObjectToken = 0x0008788A;
constexpr uint32_t kPropSelKind = 0x014548BA;
constexpr uint32_t kPictSelKindValue = 2;
// What a selection with a picture gives to a paste or a drop: itself, the picture's contents
// and the component, each of the contents kind.
constexpr uint16_t kTypeInfoContentsKind = 4;
// The paste: the picture's set-data message, the value and the clipboard mode; the empty
// clipboard.
constexpr uint32_t kMsgPictSetData = 0x0007D014;
constexpr uint32_t kElemPictSetDataValue = 0x0007D017;
constexpr uint32_t kElemPictSetDataMode = 0x0007D1D7;
constexpr int16_t kPictPasteMode = 16;
constexpr int32_t kStatusPictScrapEmpty = static_cast<int32_t>(0x80067038);
// The select message a script records, and the part naming the whole picture.
constexpr uint32_t kMsgPictSelectRecorded = 0x0007D134;
constexpr uint32_t kPropPictLeft = 0x0007D30A;
constexpr uint32_t kPropPictTop = 0x0007D32A;
constexpr uint8_t kModifierShift = 0x2;
constexpr int32_t kKeyTaken = 1;
constexpr uint16_t kKeyBackspace = 0x08;
constexpr int32_t kStatusPictNoPictureData = static_cast<int32_t>(0x8170C818);
constexpr uint32_t kTypeAddressPartValue = 0x0147B000;

// Selection notices: became current, left; the notice at the selection's own level.
constexpr int32_t kNoticeBecameCurrent = 0;
constexpr int32_t kNoticeWasLeft = 2;
constexpr uint16_t kNoticeOwnLevel = 0x01;
// A picture that shows itself in a container only while it is selected there.
constexpr uint16_t kCompHiddenWhereNotInUse = kCompFlag20;

// Calls `each` for every picture view of the picture.
template <typename F>
void ForEachPictView(CPictContents* picture, F each) {
    // Without a picture, or when its iterator is not a TViewsIterator, `each` is not called.
    // Elements that are not picture views are passed over, and the iterator is owned and freed
    // here.
    if (!picture) return;
    std::unique_ptr<TIterator> views(picture->GetViewsIterator(nullptr, 0));
    auto* it = dynamic_cast<TViewsIterator*>(views.get());
    if (!it) return;
    CObject* element = nullptr;
    while (it->PlusPlus(&element))
        if (auto* view = dynamic_cast<CPictView*>(element)) each(view);
}

// Combines the container mark and the index into one part code. PrepareDrag takes such a code
// apart again with the mask, so the index must stay clear of the mark's bits.
TValue ContainerPart(int32_t index) {
    return TValue(kTypeAddressPartValue, uintptr_t(kPictContainerPart | uint32_t(index)));
}

} // namespace

// An index of 0 leaves the list empty, which stands for the picture as a whole; any other index
// becomes the only entry. Without an owner the picture is given to the base class in its place.
CPictSelection::CPictSelection(CPictContents* picture, CContextTarget* target, int16_t index,
                               CView* view, const CObject* owner)
    : CMivoSel(owner ? owner : picture, target, picture, index, view),
      selected(picture, 0, 0, kList32InMemory, kTypeInt32) {
    if (index != 0) {
        selected.InsertBefore(1, index, true);
        InvalidateHiddenViews(index, true);
    }
}

CPictSelection::CPictSelection(const RItem& item, TClassInstanceSize size) : CMivoSel(item, size) {}

// Ends the observing of the picture, which would otherwise go on notifying a selection that no
// longer exists.
CPictSelection::~CPictSelection() {
    SwitchNotifications(false);
}

// Null when there is no component or it is of another class. The methods below test for this and
// then throw kStatusMissing, turn to the base class, or do nothing.
CPictContents* CPictSelection::Picture() const {
    return dynamic_cast<CPictContents*>(Component());
}

// Returns a copy, so a caller can walk it while its calls change the list itself. The list counts
// from 1 and is kept ascending without repeats, for example {1, 3, 4}; the searches below rely on
// that order.
std::vector<int32_t> CPictSelection::Selected() const {
    auto& list = const_cast<CList32&>(selected);
    std::vector<int32_t> out;
    out.reserve(size_t(list.Count()));
    for (int32_t i = 1; i <= list.Count(); ++i)
        out.push_back(list.At(i));
    return out;
}

// The binary search gives right answers only on an ascending list. Index 0 is not stored, so
// asking for it gives false even when the whole picture is selected.
bool CPictSelection::IsSelected(int32_t index) const {
    const std::vector<int32_t> now = Selected();
    return std::binary_search(now.begin(), now.end(), index);
}

// Replaces the whole list, deleting from the end. The indices must come ascending, distinct and at
// least 1, as nothing is checked here; telling others and redrawing is left to the caller.
void CPictSelection::SetList(const std::vector<int32_t>& indices) {
    while (selected.Count() > 0)
        selected.DeleteAt(selected.Count());
    selected.AppendValues(indices.data(), static_cast<int32_t>(indices.size()), true);
}

// Empties the list only. Unlike ChangeSelected with index 0, it neither drops the selection token
// nor announces the change.
void CPictSelection::Deselect() {
    SetList({});
}

void CPictSelection::FlattenExtra(int16_t phase, void* parameterBlock) {
    CMivoSel::FlattenExtra(phase, parameterBlock);
    // Only the phase after reading needs the clean-up, since the list has just been filled from
    // storage.
    if (phase != kFlattenReadExtra) return;
    // The stored entries may be in any order, repeated, or name no container.
    std::vector<int32_t> indices = Selected();
    std::erase_if(indices, [](int32_t i) { return i < 1 || i > kPictSelLargestIndex; });
    // Sorting has to come before the removal of repeats, because std::unique drops only equal
    // neighbours. A stored {3, 1, 3, 0} loses the 0 above, becomes {1, 3, 3} here and ends as {1,
    // 3}.
    std::sort(indices.begin(), indices.end());
    indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
    // A list that was already in order is left untouched.
    if (indices != Selected()) SetList(indices);
}

int32_t CPictSelection::ShownContainers() const {
    // Counts the containers that are valid and not hidden; without a picture or a container list
    // the count is 0. SetSelected and Delete compare the number of selected containers with it.
    CPictContents* picture = Picture();
    CContainers* list = picture ? picture->Containers() : nullptr;
    if (!list) return 0;
    int32_t n = 0;
    for (int32_t i = 1; i <= list->Count(); ++i)
        if (list->ElementValid(i) && !CContainers::ReadContFlag(list, i, kContHidden)) ++n;
    return n;
}

// Returns true only when the list really changed. Index 0 and negative ones are refused, since
// they name no container.
bool CPictSelection::SetSelected(int16_t index, bool on) {
    if (index < 1) return false;
    const std::vector<int32_t> now = Selected();
    const auto at = std::lower_bound(now.begin(), now.end(), int32_t(index));
    const bool is = at != now.end() && *at == index;
    // The search gives an offset from 0, the list counts from 1. With {2, 5} selected, adding 4
    // finds the 5 at offset 1, so 4 goes in before position 2 and the list becomes {2, 4, 5}.
    const auto position = int32_t(at - now.begin()) + 1;
    if (on) {
        if (is) return false;
        selected.InsertBefore(position, index, true);
    } else {
        // The last container shown stays selected: the selection would select nothing.
        if (!is || std::min<int32_t>(SelectedCount(), ShownContainers()) <= 1) return false;
        // Example: with 2 and 5 selected and three containers shown, the smaller count is 2 and 5
        // may go. After that the count is 1, so 2 has to stay. It is also 1 when several are
        // selected but only one is shown.
        selected.DeleteAt(position);
    }
    ForgetSelectionToken();
    SelectionChanged();
    InvalidateHiddenViews(index, on);
    return true;
}

// Returns whether the index is selected afterwards. Index 0, the whole picture, counts as selected
// here.
bool CPictSelection::ChangeSelected(int16_t index, bool toggle) {
    const bool is = index == 0 || IsSelected(index);
    // When SetSelected refuses, the state is unchanged and the old one is returned: switching off
    // the last container answers true, and so does toggling index 0.
    if (toggle) return SetSelected(index, !is) ? !is : is;
    const std::vector<int32_t> was = Selected();
    // The container is already the only one selected, so there is no announcement and no redraw.
    if (was.size() == 1 && was.front() == index) return true;
    // From here on the choice replaces the old list instead of adding to it, so the views of all
    // formerly selected containers are told first.
    for (const int32_t i : was)
        InvalidateHiddenViews(int16_t(i), false);
    SetList(index >= 1 ? std::vector<int32_t>{index} : std::vector<int32_t>{});
    ForgetSelectionToken();
    SelectionChanged();
    // A container that was selected before had its views told in the loop above, so only a newly
    // selected one is left to do.
    if (index >= 1 && std::find(was.begin(), was.end(), index) == was.end())
        InvalidateHiddenViews(index, true);
    return true;
}

// Views showing the container check their highlighting in any case. They are redrawn only for a
// picture that shows itself just where it is selected, because there the selection changes the
// content drawn; index 0 does not cause a redraw.
void CPictSelection::InvalidateHiddenViews(int16_t index, bool) {
    CPictContents* picture = Picture();
    if (!picture) return;
    const bool hidden = index != 0 && (picture->ComponentFlags() & kCompHiddenWhereNotInUse);
    ForEachPictView(picture, [&](CPictView* view) {
        if (view->ContainerIndex() != index) return;
        view->CheckHilite();
        if (hidden) view->Invalidate(nullptr, nullptr, 0);
    });
}

// Finds the view that shows the picture in this selection's own target. The walk cannot be broken
// off, so the test of `found` keeps the first match; null means no target or no such view.
CView* CPictSelection::GetView() {
    CContextTarget* target = ContextTarget();
    CView* found = nullptr;
    if (!target) return nullptr;
    ForEachPictView(Picture(), [&](CPictView* view) {
        uint16_t flags = 0;
        if (!found && view->DispatchTargetObject(&flags) == target) found = view;
    });
    return found;
}

void CPictSelection::CheckHilite() {
    ForEachPictView(Picture(), [](CPictView* view) { view->CheckHilite(); });
}

void CPictSelection::Notify(int32_t code, uint16_t flags, int32_t kind, CSelection* other) {
    // The base class handles the notice first. The redraw below is limited to notices at the
    // selection's own level and to views of selected containers in its own target; highlighting is
    // checked after each notice, whatever its code.
    CMivoSel::Notify(code, flags, kind, other);
    CPictContents* picture = Picture();
    if (picture && (code == kNoticeBecameCurrent || code == kNoticeWasLeft) &&
        (flags & kNoticeOwnLevel) && (picture->ComponentFlags() & kCompHiddenWhereNotInUse)) {
        CContextTarget* target = ContextTarget();
        ForEachPictView(picture, [&](CPictView* view) {
            uint16_t viewFlags = 0;
            if (IsSelected(view->ContainerIndex()) &&
                view->DispatchTargetObject(&viewFlags) == target)
                view->Invalidate(nullptr, nullptr, 0);
        });
    }
    CheckHilite();
}

// The return value is a status and `out` may be null when only that status is wanted, as Delete
// and Paste do. Tags not handled here go on to the picture with their part.
int32_t CPictSelection::GetProperty(uint32_t tag, TValue* out, const TValue* part, bool flag) {
    CPictContents* picture = Picture();
    if (!picture) return CMivoSel::GetProperty(tag, out, part, flag);
    if (tag == kPropDeleteAllowed) {
        // A picture on a locked master page is refused before its data is looked at, so that
        // status wins when both reasons apply.
        CMivoDocument* document = picture->MivoDocument();
        if ((picture->ComponentFlags() & kCompOnMasterPage) && document && document->MasterLock())
            return kStatusPictMasterPage;
        if (!picture->HasPicture()) return kStatusPictNoPictureData;
        return 0;
    }
    if (tag == kPropPasteAllowed || tag == kPropSelAllowedA || tag == kPropSelAllowedB ||
        tag == kPropSelAllowedC) {
        // Available for the selected containers and for the whole picture; a part naming a
        // container that is not selected is not.
        if (SelectedCount() > 0 || !part) return 0;
        int index = 0;
        const int32_t resolved = picture->ResolvePartCode(part, &index);
        if (resolved < 0) return resolved;
        // Reached only with nothing selected and a part given. A part that resolves to container 3
        // is refused, while one that resolves to 0 or below means the whole picture and is
        // allowed.
        return index <= 0 ? 0 : kStatusPictPartNotSelected;
    }
    if (tag == kPropSelClass) {
        if (out) out->Set(kTypeTag, kCPictContentsClassTag);
        return 0;
    }
    if (tag == kPropSelInfoWindow) {
        // The picture's information window opens by the picture's class.
        if (out) out->Set(kTypeTag, kPictInfoWindow);
        return 0;
    }
    if (tag == kPropGivenFlavors) {
        // An empty picture offers nothing: the list stays as it was and the status is still 0.
        if (out && picture->HasPicture()) {
            out->AddToList(kTypeTag, uintptr_t(kCPictSelectionClassTag), false);
            for (const uint32_t given : {kCPictContentsClassTag, kCMivoComponentClassTag}) {
                const TTypeInfo info{given, kTypeInfoContentsKind, 0};
                out->AddToList(kTypeTypeInfo, &info, int16_t(sizeof info), false, false);
            }
        }
        return 0;
    }
    if (tag == kPropSelObjectToken) {
        if (out) {
            TToken token(picture, nullptr);
            out->Set(&token, true);
        }
        return 0;
    }
    if (tag == kPropSelKind) {
        if (out) out->Set(kTypeInt32, uintptr_t(kPictSelKindValue));
        return 0;
    }
    // With a part given, the request skips this branch and the picture resolves the part itself.
    if (IsPictContainerProperty(tag) && !part) {
        if (SelectedCount() == 0) return kStatusNotAvailable;
        // Starts as a refusal, and each container's status is merged in until one is not negative.
        // If none succeeds, the merged failure is returned.
        int32_t result = kStatusRefused;
        for (int32_t index : Selected()) {
            result = OrResult(picture->GetContProp(index, tag, out, flag), result);
            if (result >= 0) break; // the first selected container gives the value
        }
        return result;
    }
    return picture->GetProperty(tag, out, part, flag);
}

int32_t CPictSelection::GetSelProperty(uint32_t tag, TValue* out, const TValue* part, bool flag) {
    CPictContents* picture = Picture();
    // The update mode belongs to the picture's link, not to the selection, so it is read there. A
    // part, or a missing picture, sends the request to the base class.
    if (picture && tag == kPropSectionUpdateMode && !part) return picture->GetLinkUpdateMode(out);
    return CMivoSel::GetSelProperty(tag, out, part, flag);
}

int32_t CPictSelection::SetSelProperty(uint32_t tag, const TValue* value, const TValue* part) {
    CPictContents* picture = Picture();
    // The counterpart of GetSelProperty: the same tag under the same conditions is written to the
    // picture's link.
    if (picture && tag == kPropSectionUpdateMode && !part) return picture->SetLinkUpdateMode(value);
    return CMivoSel::SetSelProperty(tag, value, part);
}

int32_t CPictSelection::SetProperty(uint32_t tag, const TValue* value, const TValue* part) {
    CPictContents* picture = Picture();
    if (!picture) ThrowError(kStatusMissing);
    // Caught before the container branch, so the update mode goes to the link and never to single
    // containers.
    if (tag == kPropSectionUpdateMode && !part) return SetSelProperty(tag, value, part);
    if (IsPictContainerProperty(tag) && !part && SelectedCount() > 0) {
        // The change is asked for once, before the first container is touched, not once for each
        // container.
        WantChange(0, 0, nullptr);
        int32_t result = 0;
        bool changed = false;
        for (int32_t index : Selected()) {
            const TValue containerPart = ContainerPart(index);
            // Each container is addressed by its own part code, so the picture sets the value for
            // that one alone.
            const int32_t r = picture->SetProperty(tag, value, &containerPart);
            if (r == kStatusChangeDone) changed = true;
            // The first status that is not 0 is kept for the caller. A failure does not end the
            // loop: the remaining containers are still set.
            if (result == 0) result = r;
        }
        // One announcement covers all containers changed, and there is none when no container
        // reported a change.
        if (changed) SelectedChanged(tag, true);
        return result;
    }
    // With no container selected, with a part given, or for a property that is not a container's,
    // the picture handles the request as a whole.
    return picture->SetProperty(tag, value, part);
}

// Has to run before the property is changed, because it records the containers as they are at the
// time of the call. HandleKeyEvent keeps this order.
void CPictSelection::MakePropertyUndo(uint32_t tag, const TValue* part, CUndoBehavior* undo,
                                      uint32_t messageTag) {
    CPictContents* picture = Picture();
    if (!picture || !IsPictContainerProperty(tag)) {
        CMivoSel::MakePropertyUndo(tag, part, undo, messageTag);
        return;
    }
    if (!undo) return;
    auto* record = new CPictUndoer(picture, messageTag);
    try {
        record->SetPropertyToUndo(tag);
        // One undo record takes the information of all selected containers, so a single undo
        // restores them together.
        for (int32_t index : Selected()) {
            TCompletePictContainerInfo info;
            info.index = int16_t(index);
            picture->GetContInfo(&info, true);
            record->AddContainerInfo(info);
        }
        undo->AddUndo(record);
    } catch (CException*) {
        // When collecting or adding fails, the half-filled record is deleted and released before
        // the exception goes on, so it is not left behind.
        record->PersistentDelete();
        record->Release();
        throw;
    }
    // Gives up the reference held since the record was created; the failure path above gives it up
    // itself, so it happens once on either path.
    record->Release();
}

// Changes the property of each selected container by an amount, so containers with different
// values keep their differences. Nothing is done for an empty picture.
int32_t CPictSelection::HandleChangeProp(uint32_t tag, const TValue* amount, const TValue*) {
    CPictContents* picture = Picture();
    if (!picture) return kStatusRefused;
    if (!picture->HasPicture()) return kStatusNotAvailable;
    WantChange(0, 0, nullptr);
    int32_t result = 0;
    bool changed = false;
    for (int32_t index : Selected()) {
        const int32_t r = picture->SetContProp(index, tag, amount, true);
        if (r == kStatusChangeDone) changed = true;
        if (result == 0) result = r;
        // Unlike SetProperty, this stops at the first failure. Containers already changed stay
        // changed, and the announcement below still reports them.
        if (r < 0) break;
    }
    if (changed) SelectedChanged(tag, true);
    return result;
}

// The record carries the question's values out and the answer back. The result is 0 without an
// application or when the record holds no answer.
uint32_t CPictSelection::AskDeleteChoice(TRecord* record) {
    if (!gApplication) return 0;
    gApplication->AskUser(kPictAskDeleteContainers, this, record);
    TempRef<TValue> answer(record->LookupElement(kPictAnswerDeleteChoice));
    return answer ? uint32_t(answer->payload) : 0;
}

bool CPictSelection::TenfoldStep(uint8_t modifiers) {
    return (modifiers & kModifierShift) != 0;
}

// One whole unit on each axis: 0x10000 is 1.0 in 16.16 fixed point.
TPoint CPictSelection::DeviceStep() {
    return TPoint(0x10000, 0x10000);
}

int32_t CPictSelection::HandleKeyEvent(bool repeat, uint16_t key, uint8_t modifiers,
                                       TEventData* event, TShortcutDesc* shortcut) {
    // With a shortcut description the call is left entirely to the base class, so nothing is
    // deleted or moved here.
    if (shortcut) return CMivoSel::HandleKeyEvent(repeat, key, modifiers, event, shortcut);
    CPictContents* picture = Picture();
    if (!picture) ThrowError(kStatusMissing);
    switch (key) {
    case kKeyBackspace:
    case kVKDelete:
        // With nothing selected the key is not used here and goes to the base class at the end.
        // Otherwise it counts as taken, whatever status Delete returns.
        if (SelectedCount() == 0) break;
        Delete(nullptr);
        return kKeyTaken;
    case kVKLeft:
    case kVKUp:
    case kVKRight:
    case kVKDown: {
        // Both locks are tested before the selection is, so an arrow key throws for such a picture
        // even when no container is selected.
        if (picture->ComponentFlags() & kCompOnMasterPage) ThrowError(kStatusPictMasterPage);
        if (picture->PictInfo().contentFlags & kPictContentPositionLocked)
            ThrowError(kStatusPictPositionLocked);
        if (SelectedCount() == 0) break;
        TPoint step = DeviceStep();
        // Both factors are 16.16 values: 0x10000 times 10 << 16 gives 0xA0000, which is ten units.
        if (TenfoldStep(modifiers))
            step = TPoint(PictFxMulRound(step.x, 10 << 16), PictFxMulRound(step.y, 10 << 16));
        const bool horizontal = key == kVKLeft || key == kVKRight;
        Fixed delta = horizontal ? step.x : step.y;
        // Left and up lower the value: a step of 0x10000 becomes -0x10000.
        if (key == kVKLeft || key == kVKUp) delta = -delta;
        if (delta == 0) return kKeyTaken;
        // The cast through uint32_t keeps the 32-bit pattern without sign extension, so -0x10000
        // travels as 0xFFFF0000 in a 64-bit payload as well.
        const TValue amount(horizontal ? kTypePictDeltaX : kTypePictDeltaY,
                            uintptr_t(uint32_t(delta)));
        // The step is a change of the value as the change-data message makes it: recorded
        // for undo first, then made.
        const uint32_t tag = horizontal ? kPropPictLeft : kPropPictTop;
        // The selection's own undo is preferred and the picture's is the fallback. With neither,
        // the move is still made but not recorded.
        CUndoBehavior* undo = UndoBehavior();
        if (!undo) undo = picture->UndoBehavior();
        if (undo) MakePropertyUndo(tag, nullptr, undo, kMsgSelChangeData);
        HandleChangeProp(tag, &amount, nullptr);
        return kKeyTaken;
    }
    default:
        break;
    }
    return CMivoSel::HandleKeyEvent(repeat, key, modifiers, event, shortcut);
}

// Either hides the selected containers or empties the whole picture. A message that is only a
// query gets the permission status and changes nothing.
int32_t CPictSelection::Delete(TMessage* message) {
    const int32_t allowed = GetProperty(kPropDeleteAllowed, nullptr, nullptr, false);
    if (allowed != 0) return allowed;
    if (message && message->IsQuery()) return 0;
    CPictContents* picture = Picture();
    if (!picture) ThrowError(kStatusMissing);
    if (!picture->HasPicture()) return 0;
    WantChange(0, 0, nullptr);
    const int32_t c = SelectedCount();
    const int32_t d = ShownContainers();
    bool onlySelected = false;
    // The user is asked only when some, but not all, shown containers are selected. With 1 of 3
    // selected the question carries 2 as the number of others; with 0 or 3 selected the whole
    // picture goes without a question.
    if (c > 0 && c < d) {
        TRecord own(0);
        // The question uses the message itself as its record when there is one, and otherwise a
        // local record that ends with this block.
        TRecord* record = message ? static_cast<TRecord*>(message) : &own;
        TValue others(kTypeInt32, uintptr_t(uint32_t(d - c)));
        record->SetElement(kPictElemOtherContainers, &others, true);
        onlySelected = AskDeleteChoice(record) == kPictAnswerOnlySelected;
    }
    if (onlySelected) {
        TPictUndoGroup group(picture, 0);
        CPictUndoer* undoer = group.Undoer(false);
        // A copy is walked, so the loop does not depend on the list while containers are being
        // hidden.
        const std::vector<int32_t> hide = Selected();
        for (int32_t index : hide) {
            TCompletePictContainerInfo info;
            info.index = int16_t(index);
            // The information is taken before the container is hidden, so the undoer receives the
            // state to go back to.
            picture->GetContInfo(&info, true);
            if (undoer) undoer->AddContainerInfoForHide(info);
            picture->ShowHideFor1Container(index, kContHideDeInstall);
        }
        Deselect();
        picture->RemoveSelections(0);
        // Set only after the last step. If an earlier step throws, the group ends with the action
        // it had from the start.
        group.SetEndAction(kPictUndoCommit);
    } else {
        TPictUndoGroup group(picture, kMsgPictDelete);
        picture->BecomeEmpty(false);
        group.SetEndAction(kPictUndoCommit);
        picture->ViewsInvalidate(1);
    }
    // Both ways change the picture, so both mark it as changed; the early returns above do not
    // reach this.
    picture->IncDirty();
    return 0;
}

// ---- reveal shape and dragging ----

TPolygon* CPictSelection::CalcRevealShape(uint16_t) {
    // The shape is the smallest rectangle around all selected containers, returned as a new
    // polygon that passes to the caller. Null means there is nothing to reveal.
    CPictContents* picture = Picture();
    if (!picture || SelectedCount() == 0) return nullptr;
    TRect bounds;
    bool any = false;
    for (const int32_t index : Selected()) {
        TRect r;
        picture->GetPictDefRect(index, &r);
        // The first rectangle is taken as it is, so the initial value of `bounds` does not enter
        // the result. Spans of 0 to 10 and 20 to 30 across then give 0 to 30.
        if (!any) {
            bounds = r;
            any = true;
            continue;
        }
        bounds.left = std::min(bounds.left, r.left);
        bounds.top = std::min(bounds.top, r.top);
        bounds.right = std::max(bounds.right, r.right);
        bounds.bottom = std::max(bounds.bottom, r.bottom);
    }
    TPolygon* shape = TPolygon::NewOfRect(bounds);
    if (!shape) ThrowError(kStatusOutOfMemory);
    return shape;
}

void CPictSelection::PrepareDrag(ISelectionDragger* dragger, bool withData) {
    if (!dragger) return;
    CPictContents* picture = Picture();
    if (!picture) {
        CMivoSel::PrepareDrag(dragger, withData);
        return;
    }
    // The dragger names the container as a container part; anything else is no container.
    const uint32_t reference = uint32_t(dragger->SourceReference());
    int32_t index = 0;
    if ((reference & kPictContainerPartMask) == kPictContainerPart)
        index = int32_t(reference & ~kPictContainerPartMask);
    CContainers* list = picture->Containers();
    // An index beyond the list, or one whose container is no longer valid, falls back to 0 before
    // it is used for the outline.
    if (index > 0 && (!list || index > list->Count() || !list->ElementValid(index))) index = 0;
    TRect r;
    picture->GetPictDefRect(index, &r);
    dragger->AddOutlineSquare(r.left, r.top, r.right, r.bottom);
    // The outline is always added; the tokens that name the dragged data follow only when the
    // caller wants data.
    if (!withData) return;
    const TValue& token = SelectionToken();
    if (token.IsEmpty()) return;
    TTokenIterator it(&token, kTokenIteratePieces);
    TToken* piece = nullptr;
    while (it.PlusPlus(&piece) && piece)
        dragger->AddDragToken(*piece);
}

// ---- tokens, recording, paste ----

void CPictSelection::GetSelectionToken(TValue* out) {
    // The token names the whole contents whichever containers are selected; RecordSelection is the
    // place that names them singly. Without a picture the output is emptied, so no old value is
    // left in it.
    CPictContents* picture = Picture();
    if (!out) return;
    if (!picture) {
        out->Dispose();
        return;
    }
    TempRef<TValue> whole;
    whole.Attach(new TValue(kTypeTag, uintptr_t(kPictPropWholeContents)));
    TToken token(picture, whole.Get());
    out->Set(&token, true);
}

// Builds a select message for a script and hands it to the recorder. The message is held by a
// TempRef, so it is released even if building the list throws.
void CPictSelection::RecordSelection(void (*recorder)(int phase, TMessage* message,
                                                      CObject* receiver)) {
    CPictContents* picture = Picture();
    TempRef<TMessage> select(new TMessage(kMsgPictSelectRecorded, this));
    // The selected containers as property tokens of the whole contents, in list order, or
    // the whole contents' tag when none is selected.
    TToken list;
    bool any = false;
    if (picture)
        for (const int32_t index : Selected()) {
            TempRef<TValue> part;
            part.Attach(new TValue(ContainerPart(index)));
            list.AddTokenToList(picture, part.Get(), true, false);
            any = true;
        }
    if (any) {
        // The list of single containers becomes one property token of the whole contents before it
        // is set as the direct object.
        list.ConvertToPropertyToken(kPictPropWholeContents);
        select->SetElement(kElemDirectObject, &list, true);
    } else {
        TValue whole(kTypeTag, uintptr_t(kPictPropWholeContents));
        select->SetElement(kElemDirectObject, &whole, true);
    }
    if (recorder) recorder(0, select.Get(), nullptr);
    // Cleared even without a recorder, so Paste does not record the same selection a second time.
    SetSelFlags(kSelNeedsRecording, false);
}

int32_t CPictSelection::Paste(TMessage* message) {
    if (!gApplication) ThrowError(kStatusMissing);
    // The service is held (and released on every path) for the whole paste.
    TempRef<IScrapService> scrap(
        static_cast<IScrapService*>(gApplication->AcquireScrapService(IID_IScrapService)));
    // An empty clipboard is reported before the permission is checked, and a query gets that
    // answer too.
    if (!scrap->HasData()) return kStatusPictScrapEmpty;
    const int32_t allowed = GetProperty(kPropPasteAllowed, nullptr, nullptr, false);
    if (allowed != 0 || (message && message->IsQuery())) return allowed;
    CPictContents* picture = Picture();
    if (!picture) ThrowError(kStatusMissing);
    WantChange(0, 0, nullptr);
    // The selection has to be recorded before the paste, so that a replayed script selects first
    // and then pastes.
    if (NeedsRecording()) RecordSelection(gApplication->Recorder());
    SelectionToken();
    TValue data;
    const int32_t got = scrap->GetData(&data);
    // A failed read throws here, before the picture has received anything.
    if (got < 0) ThrowError(got);
    TempRef<TValue> whole;
    whole.Attach(new TValue(kTypeTag, uintptr_t(kPictPropWholeContents)));
    TToken target(picture, whole.Get());
    // The paste reaches the picture as a message, with the whole contents as its direct object, so
    // the data is set for the picture and not for single containers. The picture's answer becomes
    // the status of the paste.
    TMessage set(kMsgPictSetData, this);
    set.SetElement(kElemDirectObject, &target, true);
    set.SetElement(kElemPictSetDataValue, &data, true);
    TValue mode(kTypeInt16, uintptr_t(uint16_t(kPictPasteMode)));
    set.SetElement(kElemPictSetDataMode, &mode, true);
    return int32_t(picture->Message(&set));
}

// ---- notifications ----

void CPictSelection::SwitchNotifications(bool on) {
    CPictContents* picture = Picture();
    // Without a picture there is nothing to observe or to leave, which lets the destructor call
    // this at any time.
    if (!picture) return;
    if (on)
        picture->AddObserver(this);
    else
        picture->RemoveObserver(this);
}

// Only notices about this selection's own picture are handled; all others are passed to the base
// class.
int32_t CPictSelection::ChangedNotification(TMessage* message, CObject* changed, uint32_t notice) {
    CPictContents* picture = Picture();
    if (!changed || changed != picture) return kStatusPassToBase;
    if (notice == kNoticeDeleted) {
        // A deleted picture ends the connection here, and this notice is not forwarded. Other
        // notices go on to the target when there are both a target and a message.
        ComponentGone();
        return 0;
    }
    if (CContextTarget* target = ContextTarget(); target && message)
        target->ForwardNotification(message);
    return 0;
}

int32_t CPictSelection::XferRequest(TMessage*, TXferRequest* request) {
    CPictContents* picture = Picture();
    if (!picture) ThrowError(kStatusMissing);
    // The selection holds no data of its own to transfer, so the picture answers the request.
    return picture->DoXferRequest(request);
}

// ---- messages ----

namespace {

constexpr uint32_t kMsgSelCancelLink = 0x01486030;

// Goes through uint32_t so that a negative status is not sign-extended: 0x80067038 stays that
// value in a 64-bit result.
uintptr_t Answer(int32_t status) {
    return static_cast<uintptr_t>(static_cast<uint32_t>(status));
}

uintptr_t SelPasteHandler(CObject* self, TMessage* message) {
    return Answer(static_cast<CPictSelection*>(self)->Paste(message));
}

uintptr_t SelDeleteHandler(CObject* self, TMessage* message) {
    return Answer(static_cast<CPictSelection*>(self)->Delete(message));
}

// The notice stays 0 when the message has no direct object, so such a change is treated as an
// ordinary one and not as a deletion.
uintptr_t SelChangedHandler(CObject* self, TMessage* message) {
    // The changed object is the notice's sender; the direct object, when there, names the
    // change.
    uint32_t notice = 0;
    if (TempRef<TValue> code(message->LookupElement(kElemDirectObject)); code)
        notice = static_cast<uint32_t>(code->payload);
    return Answer(static_cast<CPictSelection*>(self)->ChangedNotification(
        message, message->Sender(), notice));
}

uintptr_t SelXferRequestHandler(CObject* self, TMessage* message, TValue* request) {
    // The request travels as a pointer in the value's payload. Without a value the pointer is null
    // and is passed on as such.
    auto* r = reinterpret_cast<TXferRequest*>(request ? request->payload : 0);
    return Answer(static_cast<CPictSelection*>(self)->XferRequest(message, r));
}

uintptr_t SelCancelLinkHandler(CObject* self, TMessage* message) {
    // Cancelling a link concerns the picture alone, so the handler goes straight to it and throws
    // when there is none.
    CPictContents* picture = static_cast<CPictSelection*>(self)->Picture();
    if (!picture) ThrowError(kStatusMissing);
    return Answer(picture->CancelLink(message));
}

} // namespace

void CPictSelection::RegisterMessages() {
    RegisterMessageMethod(&sClass, kMsgSelPaste, &SelPasteHandler);
    RegisterMessageMethod(&sClass, kMsgSelDelete, &SelDeleteHandler);
    RegisterMessageMethod(&sClass, kMsgSelCancelLink, &SelCancelLinkHandler);
    // The picture's own delete message runs the same handler as the selection's, so both follow
    // the same permission and question.
    RegisterMessageMethod(&sClass, kMsgPictDelete, &SelDeleteHandler);
    RegisterMessageMethod(&sClass, kMsgChanged, &SelChangedHandler);
    // The index returned for this method is needed to attach its parameter, so the registration
    // must come first. The parameter is what fills the handler's third argument.
    const int32_t xfer = RegisterMessageMethod(&sClass, kMsgSelXferRequest, &SelXferRequestHandler);
    AddParameter(&sClass, xfer, kElemSelXferRequest, kElementItself, 0, sizeof(void*), 0);
}
