// The picture's rectangle in each of its containers, its defaults and its changes, and the
// section addresses and transfer sizes of the picture.
#include "components/kernel/cont_iterator.h"
#include "components/kernel/containers.h"
#include "components/styles/draw_style_list.h"
#include "components/styles/draw_styles.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/stream.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/transfer.h"
#include "core/streams/item_stream.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/numeric/integer_helpers.h"
#include "extensions/Picture/component/pict_contents.h"
#include "extensions/Picture/component/pict_stored_values.h"
#include "extensions/Picture/component/pict_view.h"
#include "extensions/Picture/readers/pict_reader.h"
#include "runtime/application/actors/actor.h"
#include "runtime/application/application.h"
#include "runtime/application/dispatch/msg_dispatcher.h"
#include "storage/documents/item_document.h"
#include "storage/documents/mivo_document.h"
#include "storage/item_addresses/address.h"
#include "storage/sections/section_list.h"
#include "ui/views/layout/layouter.h"
#include "ui/views/view_list.h"

#include <algorithm>
#include <vector>

namespace {

// Document properties of a new container entry: connected, keep proportions.
constexpr uint32_t kDocuPropConnected = 0x0146F81A;
constexpr uint32_t kDocuPropProportional = 0x0170C95A;

} // namespace

void CPictContents::GetContainerDefaults(TPictContainerInfo* info, uint16_t* entryFlags) {
    *info = TPictContainerInfo();
    *entryFlags = 0;
    auto* document = dynamic_cast<CMivoDocument*>(Document());
    if (!document) return;
    TValue connected, proportional;
    if (document->GetDocuPropertyOrDefault(kDocuPropConnected, &connected) >= 0 &&
        connected.GetBoolean())
        *entryFlags = kPictEntryConnected;
    if (document->GetDocuPropertyOrDefault(kDocuPropProportional, &proportional) >= 0 &&
        proportional.GetBoolean())
        info->flags |= kPictContKeepProportions;
}

TPoint CPictContents::ContainerExtent(int32_t index) {
    TPoint extent;
    CContainers* list = Containers();
    if (!list || index <= 0) return extent;
    bool flag = false;
    list->GetContainerExtend(index, &extent, &flag);
    return extent;
}

bool CPictContents::IsConnected(int32_t index) {
    if (validatedContInfo && validatedContInfo->index == index)
        return (validatedContInfo->entryFlags & kPictEntryConnected) != 0;
    return Containers() && CContainers::ReadContFlag(Containers(), index, kContConnected);
}

int32_t CPictContents::SetConnected(int32_t index, bool connected) {
    if (validatedContInfo && validatedContInfo->index == index) {
        auto* live = const_cast<TCompletePictContainerInfo*>(validatedContInfo);
        const uint16_t was = live->entryFlags;
        live->entryFlags = connected ? (was | kPictEntryConnected) : (was & ~kPictEntryConnected);
        return live->entryFlags != was ? 0x3C028 : 0;
    }
    const int32_t changed =
        CContainers::SetContFlag(Containers(), index, kContConnected, connected);
    return changed == 1 ? 0x3C028 : changed;
}

void CPictContents::GetContInfo(TCompletePictContainerInfo* info, bool keepRelative) {
    const int16_t index = info->index;
    if (validatedContInfo && validatedContInfo->index == index) {
        *info = *validatedContInfo;
        return;
    }
    info->info = TPictContainerInfo();
    info->entryFlags = 0;
    CContainers* list = Containers();
    if (!list || index <= 0) return;
    TContData head;
    int32_t size = 0;
    list->GetAt(index, nullptr, &head, &info->info, int32_t(sizeof(TPictContainerInfo)), &size);
    info->entryFlags = head.flags;
    if ((head.flags & kContConnected) && !keepRelative) {
        TPoint cropped;
        GetPictureSize(true, &cropped);
        RelToAbsPictRect(cropped, ContainerExtent(index), &info->info);
    }
}

void CPictContents::PutContInfo(int32_t index, const TPictContainerInfo& info) {
    CContainers* list = Containers();
    if (!list || index <= 0) return;
    list->ReplaceAt(index, nullptr, nullptr, &info, int32_t(sizeof(TPictContainerInfo)));
}

void CPictContents::GetPictDefRect(int32_t index, TRect* out) {
    TPoint cropped;
    GetPictureSize(true, &cropped);
    if (index <= 0) {
        *out = HasPicture() ? TRect(0, 0, cropped.x, cropped.y) : TRect(0, 0, 0, 0);
        return;
    }
    if (!HasPicture()) {
        const TPoint extent = ContainerExtent(index);
        *out = TRect(0, 0, extent.x, extent.y);
        return;
    }
    TCompletePictContainerInfo info;
    info.index = int16_t(index);
    GetContInfo(&info, false);
    *out = info.info.rect;
}

void CPictContents::SetPictDefRect(int32_t index, const TRect& rect) {
    if (index <= 0) return;
    TCompletePictContainerInfo info;
    info.index = int16_t(index);
    GetContInfo(&info, true);
    const bool connected = (info.entryFlags & kContConnected) != 0;
    const TRect old = info.info.rect;
    info.info.rect = rect;
    if (connected) AbsToRelPictRect(ContainerExtent(index), &info.info.rect);
    PutContInfo(index, info.info);
    if (!connected && (rect.right != old.right || rect.bottom != old.bottom))
        TriggerContainerLayout(index);
}

void CPictContents::TriggerContainerLayout(int32_t index) {
    CContainers* list = Containers();
    if (!list || index <= 0) return;
    TMessage message(kMsgPictLayoutRequest, this);
    TValue none(0, uintptr_t(0));
    message.AddElement(kElemContTarget, &none, true);
    try {
        list->SendMsgToContainer(index, &message);
    } catch (CException* e) {
        // A host that cannot lay out now keeps its old layout.
        e->Release();
    }
}

TPoint CPictContents::Scale(int32_t index, const TPoint& reference) {
    TRect rect;
    GetPictDefRect(index, &rect);
    return TPoint(FxDiv(rect.right - rect.left, reference.x),
                  FxDiv(rect.bottom - rect.top, reference.y));
}

bool CPictContents::SetPictAndContSize(int32_t index, const TPoint& size, bool connected,
                                       TPictContainerInfo* info) {
    TPoint cropped;
    GetPictureSize(true, &cropped);
    const TPoint extent = ContainerExtent(index);
    TRect& r = info->rect;
    if (!connected) {
        if (r.right - r.left == size.x && r.bottom - r.top == size.y) return false;
        FindPictPosition(cropped, size, extent, info);
        PutContInfo(index, *info);
        TriggerContainerLayout(index);
        return true;
    }
    const Fixed w = r.right - r.left;
    const Fixed h = r.bottom - r.top;
    TPoint newExtent;
    bool changed = false;
    if (info->flags & kPictContKeepProportions) {
        const Fixed m = std::clamp(std::max(h, w), 0, kPictRelFull);
        newExtent = TPoint(FxDiv(size.x, std::max(w, m)), FxDiv(size.y, std::max(h, m)));
        const TRect before = r;
        RefitSpan(newExtent.x, size.x, &r.left, &r.right);
        RefitSpan(newExtent.y, size.y, &r.top, &r.bottom);
        changed = !(before == r);
        PutContInfo(index, *info);
    } else {
        newExtent = TPoint(FxDiv(size.x, w), FxDiv(size.y, h));
    }
    if (!(newExtent == extent) && Containers()) {
        Containers()->Change1Extend(index, &newExtent, nullptr);
        changed = true;
    }
    return changed;
}

bool CPictContents::SetDisplayScale(int32_t index, bool relative, const int32_t* horizontal,
                                    const int32_t* vertical) {
    TPoint cropped;
    GetPictureSize(true, &cropped);
    TCompletePictContainerInfo info;
    info.index = int16_t(index);
    GetContInfo(&info, true);
    const TPoint scale = PictDisplayScales(Scale(index, cropped), relative, horizontal, vertical,
                                           (info.info.flags & kPictContKeepProportions) != 0);
    const TPoint size(PictFxMulRound(scale.x, cropped.x), PictFxMulRound(scale.y, cropped.y));
    const bool connected = (info.entryFlags & kContConnected) != 0;
    if (!connected) GetContInfo(&info, false);
    return SetPictAndContSize(index, size, connected, &info.info);
}

void CPictContents::DesiredSize(TLayoutPB* layout, int32_t index) {
    const bool present = HasPicture();
    TRect r0(0, 0, layout->min.x, layout->min.y);
    if (present) GetPictDefRect(0, &r0);
    TRect r = r0;
    if (index > 0 && present) GetPictDefRect(index, &r);
    PictDesiredSize(r0, r, layout);
}

int32_t CPictContents::ExtendChanged(int32_t index, const TPoint& extent) {
    TCompletePictContainerInfo info;
    info.index = int16_t(index);
    GetContInfo(&info, true);
    if (!(info.entryFlags & kContConnected)) {
        TRect rect = info.info.rect;
        if (PushPictRectInside(extent, &rect)) {
            SetPictDefRect(index, rect);
            Changed(kChangePictRect, true);
            IncDirty();
        }
        return 0;
    }
    if ((info.info.flags & kPictContKeepProportions) && HasPicture() &&
        extent.x >= kPictMinExtent && extent.y >= kPictMinExtent) {
        TPoint cropped;
        GetPictureSize(true, &cropped);
        FitPictRectToExtent(cropped, extent, &info.info);
        PutContInfo(index, info.info);
    }
    Changed(kChangePictRect, true);
    return 0;
}

// ---- containers, sections and transfers ----

bool CPictContents::ShowHideFor1Container(int32_t index, int state) {
    CContainers* list = Containers();
    if (!list || index <= 0) return false;
    if (UsesClipPath() && state != kContShow) SwitchDefaultFillStyles(false, index);
    const TAddress address = list->SlotAddress(index);
    const bool result = list->ShowHide(&address, state);
    if (UsesClipPath() && state == kContShow) SwitchDefaultFillStyles(true, index);
    return result;
}

void CPictContents::SwitchDefaultFillStyles(bool on, int32_t index) {
    CContainers* list = Containers();
    auto* document = dynamic_cast<CMivoDocument*>(Document());
    CDrawStyleList* styles = document ? document->DrawStyleList() : nullptr;
    if (!list || !styles) return;
    // Only the document's default fill is switched; a fill the user chose stays.
    const int16_t from = styles->StandardStyle(on ? kStdFill1 : kStdFill3);
    const int16_t to = styles->StandardStyle(on ? kStdFill3 : kStdFill1);
    if (from == to) return;
    const int32_t first = index > 0 ? index : 1;
    const int32_t last = index > 0 ? std::min(index, list->Count()) : list->Count();
    for (int32_t slot = first; slot <= last; ++slot) {
        if (!list->ElementValid(slot)) continue;
        try {
            TAddress address;
            list->GetAt(slot, &address, nullptr, nullptr, 0, nullptr);
            TToken container;
            address.GetAddressToken(&container);
            if (container.IsEmpty()) continue;
            TValue fill;
            if (container.GetProperty(kFillPropSelf, &fill, 0, false) < 0) continue;
            // The fill is a token of the style, its part the index, or the index itself.
            int16_t current = 0;
            if (TToken::IsToken(&fill)) {
                const TValue* part = static_cast<const TToken&>(fill).PartCode();
                current = part ? int16_t(part->payload) : 0;
            } else {
                current = int16_t(fill.payload);
            }
            if (current != from) continue;
            TValue wanted(kTypeDrawStyleIndex, uintptr_t(uint16_t(to)));
            container.SetProperty(kFillPropSelf, &wanted, 0);
        } catch (CException* e) {
            // A container that refuses keeps its fill; the others still switch.
            e->Release();
        }
    }
}

void CPictContents::InvalidateView(int16_t index) {
    if (!views) return;
    TViewsIterator it(views, viewsIsList);
    CObject* element = nullptr;
    while (it.PlusPlus(&element)) {
        auto* view = dynamic_cast<CPictView*>(element);
        if (!view || view->ContainerIndex() != index) continue;
        view->ClearReaderCache();
        view->InvalidateView(nullptr);
    }
}

void CPictContents::SwitchSectBorders(int state) {
    if (!views) return;
    TViewsIterator it(views, viewsIsList);
    CObject* element = nullptr;
    while (it.PlusPlus(&element))
        if (auto* view = dynamic_cast<CPictView*>(element)) view->SwitchSectBorders(state);
}

void CPictContents::ValidateContInfo(const TCompletePictContainerInfo* changed,
                                     const TCompletePictContainerInfo* old, CObject* selection,
                                     uint16_t mode) {
    validatedContInfo = nullptr;
    if (!changed || !old) return;
    const TRect& n = changed->info.rect;
    const TRect& o = old->info.rect;
    const bool connectedChanged =
        ((changed->entryFlags ^ old->entryFlags) & kPictEntryConnected) != 0;
    const Fixed oldWidth = o.right - o.left, oldHeight = o.bottom - o.top;
    const Fixed hs = oldWidth != 0 ? FxDiv(n.right - n.left, oldWidth) : kPictRelFull;
    const Fixed vs = oldHeight != 0 ? FxDiv(n.bottom - n.top, oldHeight) : kPictRelFull;
    std::vector<uint32_t> tags;
    if (connectedChanged) tags.push_back(kPictPropConnected);
    if (n.left != o.left) tags.push_back(kPictPropHorizontalPos);
    if (n.top != o.top) tags.push_back(kPictPropVerticalPos);
    if (hs != kPictRelFull) tags.push_back(kPictPropHorizontalScale);
    if (vs != kPictRelFull) tags.push_back(kPictPropVerticalScale);
    if (mode & kPictValidatePlaceholder) tags.push_back(0);
    if (tags.empty()) return;
    const int32_t index = changed->index;
    const bool apply = (mode & kPictValidateApply) != 0;
    if (apply) {
        if (connectedChanged)
            CContainers::SetContFlag(Containers(), index, kContConnected,
                                     (changed->entryFlags & kPictEntryConnected) != 0);
        // A changed flag changes how the stored rectangle reads (fractions of the container or
        // points), so the rectangle is stored again in the new form then too.
        SetPictDefRect(index, n);
        InvalidateView(int16_t(index));
        for (uint32_t tag : tags)
            if (tag != 0) {
                Changed(tag, false);
                IncDirty();
            }
    }
    if (!(mode & kPictValidateRecord)) return;
    // The change as relative property changes of the selection (or of the container): handed to
    // the script recorder when it was carried out here, else posted to be carried out and
    // recorded through the selection.
    const TMessageRecorder recorder = gApplication ? gApplication->Recorder() : nullptr;
    CMsgDispatcher* dispatcher = gApplication ? gApplication->MsgDispatcher() : nullptr;
    if (apply ? !recorder : !dispatcher) return;
    TempRef<TValue> part;
    if (!selection)
        part.Attach(new TValue(kTypeAddressPart, uintptr_t(kPictContainerPart | uint32_t(index))));
    TUndoGroup group;
    for (uint32_t tag : tags) {
        if (tag == 0) continue;
        TValue delta;
        switch (tag) {
        case kPictPropConnected:
            delta.Set(kTypeBoolean, (changed->entryFlags & kPictEntryConnected) ? 1u : 0u);
            break;
        case kPictPropHorizontalPos:
            delta.Set(kTypePictDeltaX, uintptr_t(uint32_t(n.left - o.left)));
            break;
        case kPictPropVerticalPos:
            delta.Set(kTypePictDeltaY, uintptr_t(uint32_t(n.top - o.top)));
            break;
        case kPictPropHorizontalScale:
            delta.Set(kTypePictScaleFactor, uintptr_t(uint32_t(hs)));
            break;
        default:
            delta.Set(kTypePictScaleFactor, uintptr_t(uint32_t(vs)));
            break;
        }
        TToken property =
            selection ? TToken(selection, tag, nullptr) : TToken(this, tag, part.Get());
        TempRef<TMessage> message;
        message.Attach(new TMessage(kMsgChangeData, nullptr));
        message->AddElement(kElemDirectObject, &property, true);
        message->AddElement(kElemChangeAmount, &delta, true);
        if (apply)
            recorder(0, message.Get(), nullptr);
        else
            dispatcher->PostMessage(message.Get(), nullptr, nullptr, kPostRecord);
    }
}

int32_t CPictContents::FreeAddress(uint32_t kind) {
    const uint16_t links = pictInfo.contentFlags;
    if (kind == kPictAddressSubscriber) {
        if (sectionIndex == 0 || !(links & kPictContentLinked)) return kStatusPictNotLinked;
        if (pictInfo.infoFlags & kPictInfoLinkFixed) ThrowError(int32_t(0x8170C8B8));
    } else if (kind == kPictAddressPublisher) {
        if (sectionIndex == 0 || !(links & kPictContentMarksSection)) return kStatusPictNotLinked;
    } else {
        return kStatusPictBaseGoesOn;
    }
    SetSectionIndex(0, 0);
    SwitchSectBorders(0);
    pictInfo.contentFlags &= 0x0400;
    SetClusterDirty();
    return 0;
}

int32_t CPictContents::MakeAddress(const TToken* token, uint32_t kind, int32_t section,
                                   TAddress* out) {
    if (!out) return kStatusBadParameter;
    if (token && token->PartCode() && !token->PartCode()->IsEmpty()) {
        // Only the whole picture has a section address.
        const TValue* part = token->PartCode();
        if (part->Type() != kTypeTag || part->GetTag() != kPictPropWholeContents)
            ThrowError(kStatusBadTokenPosition);
    }
    uint16_t bits = 0;
    if (kind == kPictAddressSubscriber)
        bits = kPictContentLinked;
    else if (kind == kPictAddressPublisher)
        bits = kPictContentMarksSection;
    else if (kind != 0)
        return kStatusPictAddressKind;
    *out = TAddress(this, kind);
    if (kind == 0) return 0;
    if (section < 0 || section > INT16_MAX) ThrowError(kStatusBadParameter);
    SetSectionIndex(int16_t(section), bits);
    SetClusterDirty();
    return 0;
}

void CPictContents::SetSectionIndex(int16_t index, uint16_t bits) {
    const uint16_t linkBits = kPictContentLinked | kPictContentMarksSection;
    const uint16_t oldBits = pictInfo.contentFlags & linkBits;
    CMivoDocument* document = MivoDocument();
    if (!document) ThrowError(int32_t(0x80041018));
    // The old section goes with its address; a section's number stays free after its removal.
    if (sectionIndex != 0 && sectionIndex != index)
        if (CSectionList* list = document->ExistingSectionList()) list->DeleteAt(sectionIndex);
    pictInfo.contentFlags = uint16_t((pictInfo.contentFlags & ~linkBits) | (bits & linkBits));
    sectionIndex = index;
    if ((bits & kPictContentMarksSection) && index != 0)
        if (CSectionList* list = document->ExistingSectionList()) list->SetDirty(index);
    ++changeCount;
    if (oldBits != 0 || (bits & linkBits) != 0) Changed(kChangePictLink, false);
}

int32_t CPictContents::XferSize(uint32_t type, int32_t* size) {
    *size = 0;
    if (type == kPictXferTypeRefused) return kStatusPictXferRefused;
    if (!HasPicture()) return kStatusPictWrongTarget;
    if (type == PictType()) {
        const int32_t bytes = OriginalDataSize();
        if (bytes <= 0) return kStatusPictNoData;
        *size = bytes;
        return 0;
    }
    if (type == kPictXferTypeOrgRep) {
        RItem value;
        if (pictDataItem.IsEmpty() ||
            !pictDataItem.SubItem(&value, kPropOriginalScreenRep, kItemMarkerValue, false))
            return kStatusPictWrongTarget;
        *size = value.Size();
        return 0;
    }
    return kStatusPictWrongTarget;
}

// ---- views and new data ----

namespace {

// View kinds whose frame is rounded to whole points when it comes from the picture.
constexpr uint32_t kViewKindPreview = 0x01451BA7;

Fixed WholePoints(Fixed v) {
    return (v + 0x8000) & ~Fixed(0xFFFF);
}

} // namespace

void CPictContents::FitWholeViews() {
    if (!views) return;
    TRect frame;
    GetPictDefRect(0, &frame);
    const Fixed width = WholePoints(frame.right);
    const Fixed height = WholePoints(frame.bottom);
    std::vector<CPictView*> whole;
    TViewsIterator it(views, viewsIsList);
    CObject* element = nullptr;
    while (it.PlusPlus(&element))
        if (auto* view = dynamic_cast<CPictView*>(element); view && view->ContainerIndex() == 0)
            whole.push_back(view);
    for (CPictView* view : whole) {
        const TPoint at = view->Location();
        view->Resize(at.x, at.y, at.x + width, at.y + height, 0);
        // The window may place the view anew: what holds it is drawn again whole.
        if (CView* holder = view->SuperView(); holder && view->VisibleOnScreen())
            holder->InvalidateView(nullptr);
    }
}

int32_t CPictContents::CreateViewMsg(const TAddress* address, uint32_t kind, const TPoint* size,
                                     CObject** out) {
    if (!out) return kStatusBadParameter;
    TRect frame;
    if (size) {
        frame = TRect(0, 0, size->x, size->y);
    } else {
        GetPictDefRect(0, &frame);
        if (kind == kPictViewsOwnWindow || kind == kViewKindPreview) {
            frame.right = WholePoints(frame.right);
            frame.bottom = WholePoints(frame.bottom);
        }
    }
    int32_t index = 0;
    if (kind == kPictViewsInContainer && address && Containers())
        index = CContainers::ResolveAddr(Containers(), address);
    auto* document = dynamic_cast<CMivoDocument*>(Document());
    const CObject* home =
        document ? reinterpret_cast<const CObject*>(document->RuntimeOnlyHome()) : nullptr;
    *out = new CPictView(home, this, int16_t(index), nullptr, &frame);
    return 0;
}

void CPictContents::InitializeVisibleBounds(bool clear, const TPoint* oldSize) {
    CContainers* list = Containers();
    if (!list) return;
    TPoint cropped;
    GetPictureSize(true, &cropped);
    TContIterator it(list, false, 0, false);
    TAddress address;
    TContData head;
    TPictContainerInfo info;
    int32_t size = 0;
    while (it.PlusPlus(&address, &head, &info, int32_t(sizeof(info)), &size)) {
        const int32_t index = it.CurrentSlot();
        const bool connected = (head.flags & kContConnected) != 0;
        TRect& r = info.rect;
        if (clear) {
            r = TRect(0, 0, 0, 0);
        } else if (r.left == r.right || r.top == r.bottom) {
            const TPoint extent = ContainerExtent(index);
            CalcDefaultPictRect(cropped, connected ? &extent : nullptr, &info);
        } else if (connected && (info.flags & kPictContKeepProportions)) {
            ResizePictRect(cropped, ContainerExtent(index), &info);
        } else if (!connected && oldSize && oldSize->x != 0 && oldSize->y != 0) {
            const TPoint newSize(MulDivRound(r.right - r.left, cropped.x, oldSize->x),
                                 MulDivRound(r.bottom - r.top, cropped.y, oldSize->y));
            FindPictPosition(cropped, newSize, ContainerExtent(index), &info);
        }
        PutContInfo(index, info);
    }
}

// ---- transfer requests of the picture's data ----

namespace {

// A stream over the original screen representation's value; null without one.
TStream* OrgRepStream(const RItem& data) {
    RItem value;
    if (data.IsEmpty() || !data.SubItem(&value, kPropOriginalScreenRep, kItemMarkerValue, false))
        return nullptr;
    auto* stream = new TItemStream(&value);
    stream->SetBufferSize(kPictStreamBuffer);
    stream->PreferFileAccess();
    stream->SetUrgency(1);
    return stream;
}

} // namespace

int32_t CPictContents::DoXferRequest(TXferRequest* request) {
    if (!request) return kStatusBadParameter;
    const uint32_t type = request->type;
    switch (request->kind) {
    case kXferSize:
        return XferSize(type, &request->size);
    case kXferStream:
    case kXferWriteStream: {
        TempRef<TStream> source;
        if (type == PictType() && HasPicture()) {
            TTempPictReader reader(AcquireOrgReader(0));
            if (!reader.Get()) return kStatusPictWrongTarget;
            if (request->kind == kXferStream) {
                // A stream of the request's own over the data.
                source.Attach(reader->CreateStream());
                if (!source.Get()) return kStatusPictWrongTarget;
            } else {
                source.Attach(reader->AcquireStream());
                if (!source.Get()) return kStatusPictWrongTarget;
                auto* destination = dynamic_cast<TStream*>(request->object);
                if (!destination) {
                    reader->ReleaseStream(source.Forget());
                    return kStatusBadParameter;
                }
                source->SetPos(0);
                source->Copy(0x7FFFFFFF, destination);
                reader->ReleaseStream(source.Forget());
                return 0;
            }
        } else if (type == kPictXferTypeOrgRep) {
            source.Attach(OrgRepStream(pictDataItem));
            if (!source.Get()) return kStatusPictWrongTarget;
            if (request->kind == kXferWriteStream) {
                auto* destination = dynamic_cast<TStream*>(request->object);
                if (!destination) return kStatusBadParameter;
                source->SetPos(0);
                source->Copy(0x7FFFFFFF, destination);
                return 0;
            }
        } else {
            return kStatusPictWrongTarget;
        }
        request->object = source.Forget();
        return 0;
    }
    case kXferValue: {
        if (!request->value) return kStatusBadParameter;
        TToken token;
        token.SetToken(this, nullptr);
        if (request->argument != 0) {
            if (request->value->IsEmpty()) static_cast<TValueList*>(request->value)->SetList(1);
            static_cast<TValueList*>(request->value)->AddElement(&token, true);
        } else {
            *request->value = token;
        }
        return 0;
    }
    default:
        break;
    }
    return kStatusPictXferUnknownKind;
}
