/*
 * Lets a document answer for its pictures as a filtered list and lets each picture's link and
 * profile be read as entries of a node below it. AttachTo puts the behaviour on the document; its
 * GetProperty then hands out a subset of the component list, and the filter set on that subset
 * answers the extra row properties and leaves the rest to the component list's own filter. The
 * sub-node keeps no answers but reads the picture's state at each question. A change of the
 * picture reaches the node as a message, and the node passes it on to its own observers.
 */
#include "extensions/Picture/component/pict_doc_behavior.h"

#include "components/component_list/component_list.h"
#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/lists/ind_list.h"
#include "core/lists/list.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "extensions/Picture/component/pict_contents.h"
#include "extensions/Picture/component/pict_module.h"
#include "extensions/Picture/component/pict_overview.h"
#include "extensions/Picture/module_entry.h"
#include "storage/documents/item_document.h"
#include "storage/documents/mivo_document.h"

TClass CPictDocBehavior::sClass(kCPictDocBehaviorClassTag, kCDocuBehaviorClassTag, 0,
                                &CPictDocBehavior::RegisterClass);
TClass CPictOverviewSubNode::sClass(kCPictOverviewSubNodeClassTag, kCObjectClassTag, 0,
                                    &CPictOverviewSubNode::RegisterClass);

namespace {

constexpr uint32_t kPropEntryCount = 0x0006A0AA;
constexpr uint32_t kPropEntryText = 0x0006A03A;
constexpr uint32_t kPropEntryName = 0x0007D01A;
constexpr uint32_t kPropEntryToken = 0x0007D11A;
constexpr uint32_t kPropEntryInOrder = 0x0170C02A;
constexpr uint32_t kPropEntryStatus = 0x0170C03A;
constexpr uint32_t kPropEntryNote = 0x0170C04A;
// What the picture answers for the entries' notes: its source file's path, its profile file's.
constexpr uint32_t kPictPropSourcePath = 0x0148606A;
constexpr uint32_t kPictPropProfilePath = 0x0170CCEA;
// Strings of list 6521: the entries' names and the note of a picture without a profile.
constexpr int32_t kStrLinkEntry = 8;
constexpr int32_t kStrProfileEntry = 9;
constexpr int32_t kStrNoProfileNote = 10;
constexpr uint16_t kStateLinkInOrderBit = 0x1000;
constexpr uint16_t kStateProfileInOrderBit = 0x2000;

// The cast is unchecked and holds because the handler is registered for the sub-node's class
// alone.
uintptr_t PictChangedHandler(CObject* self, TMessage*, CObject* changed, uintptr_t) {
    return uintptr_t(static_cast<CPictOverviewSubNode*>(self)->PictureChanged(changed));
}

// Goes from a row to its picture in two steps: the subset stores positions in the component list
// it observes, so row 2 may hold 7 and mean component 7. Rows count from 1. Anything out of range,
// no longer valid or not a picture gives nullptr.
CPictContents* PictureAt(CList* subset, int32_t index) {
    auto* indexed =
        CObject::IsA(subset, kCIndListClassTag) ? static_cast<CIndList*>(subset) : nullptr;
    if (!indexed || index < 1 || index > indexed->Count()) return nullptr;
    auto* components = CObject::IsA(indexed->ObservedList(), kCComponentListClassTag)
                           ? static_cast<CComponentList*>(indexed->ObservedList())
                           : nullptr;
    const int32_t entry = indexed->At(index);
    if (!components || entry <= 0 || !components->ComponentValid(entry)) return nullptr;
    CObject* component = components->ComponentObjectAt(entry);
    return CObject::IsA(component, kCPictContentsClassTag) ? static_cast<CPictContents*>(component)
                                                           : nullptr;
}

void PutModuleString(TValue* out, int32_t list, int32_t index) {
    if (!out) return;
    TSafeObjPtr text(new CStr);
    // Once the module has ended its strings are not asked for any more, and the caller gets the
    // new, still unfilled text.
    if (!PictModuleEnded()) {
        TStringList strings(static_cast<int16_t>(list), PictModuleDomain());
        strings.GetString(index, static_cast<CStr*>(text.Get()));
    }
    out->AddToList(text.Get(), kTypeCStr, true);
}

} // namespace

// ---- the document behaviour ----

void CPictDocBehavior::RegisterClass() {
    // Lives with its document at run time only: no fields.
    gClassList->RegisterClass(&sClass, 0, sizeof(CPictDocBehavior), nullptr);
}

int32_t CPictDocBehavior::GetProperty(uint32_t tag, TValue* out, const TValue* parameter,
                                      bool flag) {
    if (tag != kDocuPropPictOverview) return CBehavior::GetProperty(tag, out, parameter, flag);
    auto* document = dynamic_cast<CMivoDocument*>(Actor());
    // A question without a place for the answer, or on an actor that is not such a document,
    // succeeds and adds nothing.
    if (!out || !document) return 0;
    auto* components = dynamic_cast<CComponentList*>(document->ComponentList());
    if (!components) return 0;
    TempRef<CIndList> subset(components->CreateSubset(document, kCPictContentsClassTag, 0));
    if (!subset) return 0;
    subset->SetFilter(&CPictDocBehavior::PictOverviewFilter);
    out->AddToList(subset.Get(), kCObjectClassTag, true);
    return 0;
}

// The return value says only whether the tag was dealt with here; success or failure is in
// *status. A picture without a sub-node therefore returns true with an error status, or the filter
// would pass the question on to the component list.
bool PictOverviewRowProperty(CPictContents* picture, uint32_t tag, TValue* out, CObject* owner,
                             int32_t* status) {
    if (!picture || (tag != kPropPictEntryCode && tag != kPropPictSubNode)) return false;
    const uint16_t state = picture->LinkAndProfileState();
    if (tag == kPropPictEntryCode) {
        if (out)
            out->AddToList(kTypeInt16, uintptr_t(uint16_t(PictOverviewEntryCode(state))), true);
        *status = 0;
        return true;
    }
    if (!PictOverviewHasSubNode(state)) {
        *status = kStatusNotAvailable;
        return true;
    }
    if (out) {
        TempRef<CPictOverviewSubNode> node(new CPictOverviewSubNode(owner, picture));
        out->AddToList(node.Get(), kCObjectClassTag, true);
    }
    *status = 0;
    return true;
}

// A row that is not a picture, or a tag that PictOverviewRowProperty does not know, falls through
// to the component list's own filter at the end, so the subset otherwise behaves like any other.
bool CPictDocBehavior::PictOverviewFilter(TListFilterData* data) {
    if (data->code == kFilterGetElementProperty) {
        int32_t status = 0;
        if (PictOverviewRowProperty(PictureAt(data->list, data->index), data->tag, data->value,
                                    data->list, &status)) {
            data->result = status;
            return true;
        }
    } else if (data->code == kFilterGetListProperty && data->tag == kPropPictOverviewKind) {
        if (data->value) data->value->AddToList(kTypeInt16, uintptr_t(kPictOverviewKind), true);
        data->result = 0;
        return true;
    }
    return CComponentList::ComponentsSubsetFilter(data);
}

void CPictDocBehavior::AttachTo(CMivoDocument* document) {
    if (!document) return;
    // One behaviour a document: a second attach finds the first.
    for (CBehavior* b = document->FirstBehavior(); b; b = b->NextBehavior())
        if (b->IsA(kCPictDocBehaviorClassTag)) return;
    TempRef<CPictDocBehavior> behavior(new CPictDocBehavior(document->RuntimeOnlyHome()));
    behavior->AddTo(document);
}

void CPictDocBehavior::DetachFrom(CMivoDocument* document) {
    if (!document) return;
    for (CBehavior* b = document->FirstBehavior(); b; b = b->NextBehavior())
        if (b->IsA(kCPictDocBehaviorClassTag)) {
            // The walk stops right here, since a removed behaviour can no longer be asked for its
            // successor, and AttachTo allows only one anyway.
            b->Remove();
            return;
        }
}

// ---- the overview's sub-node ----

void CPictOverviewSubNode::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(CPictOverviewSubNode), nullptr);
    // The parameters are added in the order the handler receives them: the sender arrives as the
    // changed object, and the optional tag is the last argument, which the handler ignores.
    const int32_t at = RegisterMessageMethod(&sClass, kMsgChanged, &PictChangedHandler);
    AddParameter(&sClass, at, kParamSender, kTypeObjectPtr, 0, sizeof(void*), 0);
    AddParameter(&sClass, at, kElemDirectObject, kTypeTag, kParamOptional, 4, 0);
}

CPictOverviewSubNode::CPictOverviewSubNode(const CObject* owner, CPictContents* picture_)
    : CObject(owner), picture(picture_) {
    // The reference is taken before observing starts, and the destructor undoes both in reverse
    // order. A node without a picture is allowed and refuses each property.
    if (!picture) return;
    picture->AddRef();
    picture->AddObserver(this);
}

CPictOverviewSubNode::~CPictOverviewSubNode() {
    if (!picture) return;
    // Observing ends only if the object still answers as a picture; the reference is given back in
    // either case, to balance the one taken in the constructor.
    if (picture->IsA(kCPictContentsClassTag)) picture->RemoveObserver(this);
    picture->Release();
}

int32_t CPictOverviewSubNode::PictureChanged(CObject* changed) {
    // Messages from other senders are ignored. For its own picture the node reports that
    // everything changed, as a new or lost link or profile alters the number of entries and can
    // shift their positions.
    if (changed != picture || !picture) return 0;
    TListChangeInfo all;
    all.kind = kListChangeAll;
    all.Send(this);
    return 0;
}

int32_t CPictOverviewSubNode::GetProperty(uint32_t tag, TValue* out, const TValue* parameter,
                                          bool flag) {
    if (!picture || !picture->IsA(kCPictContentsClassTag)) return kStatusRefused;
    const uint16_t state = picture->LinkAndProfileState();
    const TPictOverviewEntries entries = PictOverviewSubEntries(state);
    hasLink = entries.link;
    hasProfile = entries.profile;
    // The count is answered only without a parameter; with one, the question is about a single
    // entry.
    if (tag == kPropEntryCount && !parameter) {
        if (out) out->AddToList(kTypeIndex, uintptr_t(entries.Count()), true);
        return 0;
    }
    // Turns the position asked for into the kind of entry, because a picture with only a profile
    // has that as its first entry. A parameter of another type, or a position without an entry,
    // gives 0 and is left to CObject.
    const int entry =
        parameter && parameter->Type() == kTypeIndex ? entries.Entry(parameter->GetIndex()) : 0;
    if (entry == 0) return CObject::GetProperty(tag, out, parameter, flag);
    switch (tag) {
    case kPropEntryText:
    case kPropEntryName:
        PutModuleString(out, kPictStrOverview,
                        entry == kPictEntryLink ? kStrLinkEntry : kStrProfileEntry);
        return 0;
    case kPropEntryToken:
        // Only the link entry has a token, and it is made from the picture itself.
        if (entry != kPictEntryLink) return kStatusRefused;
        if (out) {
            TToken token;
            token.AddTokenToList(picture, nullptr, true, false);
            out->AddToList(&token, true, true);
        }
        return 0;
    case kPropEntryInOrder: {
        const uint16_t bit =
            entry == kPictEntryLink ? kStateLinkInOrderBit : kStateProfileInOrderBit;
        if (out) out->AddToList(kTypeBoolean, uintptr_t((state & bit) != 0), true);
        return 0;
    }
    case kPropEntryStatus: {
        // Without a picture there is no status to tell, and string 0 likewise means that this
        // state has no text.
        if (!picture->HasPicture()) return kStatusNotAvailable;
        const int32_t string = PictOverviewStatusString(entry, state);
        if (string == 0) return kStatusNotAvailable;
        PutModuleString(out, kPictStrStates, string);
        return 0;
    }
    case kPropEntryNote:
        // The fixed note appears only for the profile entry, with colour management on, a picture
        // present and no profile state bit set. In all other cases the note is a file path, which
        // the picture answers itself together with its status.
        if (entry == kPictEntryProfile && (picture->CurrentCMStatus() & kPictCMStatusOn) &&
            picture->HasPicture() && (state & kPictProfileStateMask) == 0) {
            PutModuleString(out, kPictStrOverview, kStrNoProfileNote);
            return 0;
        }
        return picture->GetProperty(entry == kPictEntryLink ? kPictPropSourcePath
                                                            : kPictPropProfilePath,
                                    out, nullptr, flag);
    default:
        return CObject::GetProperty(tag, out, parameter, flag);
    }
}
