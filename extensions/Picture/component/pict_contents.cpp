#include "extensions/Picture/component/pict_contents.h"

#include "components/component_list/dummy_comp.h"
#include "components/kernel/clone_kinds.h"
#include "components/kernel/container_views.h"
#include "components/kernel/containers.h"
#include "core/kernel/message.h"
#include "storage/item_addresses/address.h"
#include "core/kernel/class_list.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/stream.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value_list.h"
#include "core/persistence/cluster.h"
#include "core/persistence/cluster_item.h"
#include "core/persistence/cluster_store.h"
#include "core/streams/item_stream.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "extensions/Picture/component/pict_module.h"
#include "extensions/Picture/component/pict_print_handler.h"
#include "extensions/Picture/component/pict_registrations.h"
#include "extensions/Picture/component/pict_rep_choice.h"
#include "extensions/Picture/component/pict_screen_reps.h"
#include "extensions/Picture/component/pict_shared_data.h"
#include "extensions/Picture/component/pict_stored_values.h"
#include "extensions/Picture/component/pict_types.h"
#include "extensions/Picture/component/pict_view.h"
#include "extensions/Picture/module_entry.h"
#include "extensions/Picture/readers/pict_reader.h"
#include "components/styles/draw_style_list.h"
#include "graphics/colour_management/profile_finder.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/values/colour.h"
#include "graphics/values/ink.h"
#include "pictures/png/png_to_tiff.h"
#include "runtime/alerts/note_alert.h"
#include "runtime/application/threads/loom.h"
#include "runtime/application/threads/ui_thread.h"
#include "storage/documents/document.h"
#include "storage/documents/mivo_document.h"
#include "storage/documents/mivo_document_save.h"
#include "storage/sections/section_list.h"
#include "transfer/files/file_list.h"
#include "transfer/tokens/token_data.h"
#include "ui/views/view_list.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

TClass CPictContents::sClass(kCPictContentsClassTag, kCMivoComponentClassTag, 4,
                             &CPictContents::RegisterClass);

namespace {

constexpr uint32_t kTypeItemReference = 0x1F4000;
constexpr uint32_t kTypeStringObjectRef = 0xC8052;
// The value the component base keeps in its kind word for pictures.
constexpr uint16_t kPictComponentKind = 3;

// The parameters of the constructor made by tag: the owner object and the kind.
constexpr uint32_t kParamPictOwner = 0x3C037;
constexpr uint32_t kTypePictOwner = 0x3C052;
constexpr uint32_t kParamPictKind = 0x1454017;
constexpr uint32_t kTypePictKind = 0x35800;

CObject* MakePicture(uintptr_t owner, uintptr_t kind) {
    return new CPictContents(reinterpret_cast<const CObject*>(owner),
                             static_cast<int32_t>(static_cast<uint32_t>(kind)));
}

CObject* MakeStoredPicture(const RItem& item, TClassInstanceSize size) {
    return new CPictContents(item, size);
}

// The persistent reference of an import profile.
constexpr uint32_t kTypeProfileReference = 0x234800;

// The document's screening settings.
constexpr uint32_t kDocuPropScreenShape = 0x170C96A;
constexpr uint32_t kDocuPropScreenValue = 0x170CA9A;
constexpr uint32_t kDocuPropScreenLower = 0x170CAAA;
constexpr uint32_t kDocuPropScreenUpper = 0x170CABA;
constexpr uint32_t kDocuPropScreenFrequency = 0x170CA8A;
constexpr int64_t kCentimetresPerInch = 166461; // 2.54 in 16.16

// Document formats: the first with the clip path and spot colours of pictures, and the end of
// the formats that read no PNG data.
constexpr uint16_t kFormatWithClipPath = 0x300;
constexpr uint16_t kFormatLastWithoutPNG = 0x3FF;

// Clone kinds whose copy keeps its own link.
bool KeepsOwnLink(int16_t kind) {
    return kind == 5 || kind == 6 || kind == 25 || kind == 26;
}

// Clone kinds that move a component or show it again instead of copying it (the component
// base answers them with the component itself).
bool MakesNoCopy(const TClonePB* pb) {
    return pb->kind == kCloneKindMoveFirst || pb->kind == kCloneKindMoveSecond ||
           pb->kind == kCloneKindShowAgain ||
           (pb->value1 == kClonePurposePiece && pb->resultValue && !pb->resultValue->IsEmpty());
}

int16_t TenThousandths(const TValue& value) {
    const double scaled = std::round(value.GetDouble() * 10000.0);
    if (!std::isfinite(scaled)) return 0;
    return static_cast<int16_t>(std::clamp(scaled, -32768.0, 32767.0));
}

// The screening record as the document's settings give it: lower and upper start at 0 and
// 10000; screen, frequency and shape are read only when the document answers the shape; a
// failing query keeps what was read so far.
TPSPrintProps DocumentPrintProps(CDocument* found) {
    TPSPrintProps props;
    props.lower = 0;
    props.upper = 10000;
    auto* document = dynamic_cast<CMivoDocument*>(found);
    if (!document) return props;
    try {
        TValue value;
        if (document->GetDocuPropertyOrDefault(kDocuPropScreenShape, &value) == 0) {
            props.shape = ScreenShapeOfCode(uint32_t(value.GetEnumeration()));
            if (document->GetDocuPropertyOrDefault(kDocuPropScreenValue, &value) == 0)
                props.screen = value.GetFixed();
            if (document->GetDocuPropertyOrDefault(kDocuPropScreenFrequency, &value) == 0)
                props.frequency =
                    Fixed((int64_t(value.GetFixed()) * kCentimetresPerInch + 0x8000) >> 16);
        }
        if (document->GetDocuPropertyOrDefault(kDocuPropScreenLower, &value) == 0)
            props.lower = TenThousandths(value);
        if (document->GetDocuPropertyOrDefault(kDocuPropScreenUpper, &value) == 0)
            props.upper = std::max(TenThousandths(value), props.lower);
    } catch (CException* e) {
        e->Release();
    }
    return props;
}

// The container of the object's document, where its clusters live.
CItemContainer* DocumentContainer(const CObject* object) {
    CDocument* document = object ? object->Document() : nullptr;
    return document ? document->ItemContainer() : nullptr;
}

// A new picture heading a new cluster of the container of `destination`'s document; the
// caller gets the creation reference.
CPictContents* NewPictureHead(const CObject* destination) {
    auto* store = dynamic_cast<IClusterStore*>(DocumentContainer(destination));
    if (!store) ThrowError(kStatusMissing);
    return NewClusterHead(store, kCPictContentsClassTag,
                          [](CObject* placeholder) { return new CPictContents(placeholder, 0); });
}

// The bytes of the object's value (property, any type), 0 when it has none.
int32_t ValueSize(const RItem& object, const char* property) {
    RItem value;
    return object.SubItem(&value, property, kItemMarkerValue, false) ? value.Size() : 0;
}

} // namespace

namespace {

// The create-view message: its kind, size, result slot and container address.
uintptr_t PictCreateViewHandler(CObject* self, TMessage* message) {
    TCreateViewRequest r;
    if (!ReadCreateViewRequest(message, &r))
        return static_cast<uintptr_t>(static_cast<uint32_t>(kStatusBadParameter));
    const int32_t status =
        static_cast<CPictContents*>(self)->CreateViewMsg(r.container, r.kind, r.extent, r.out);
    return static_cast<uintptr_t>(static_cast<uint32_t>(status));
}

} // namespace

void CPictContents::RegisterClass() {
    const int32_t c =
        gClassList->RegisterClass(&sClass, 4, sizeof(CPictContents), &MakeStoredPicture);
    // The type tag comes after the section index although its field tag is higher.
    const TClassField fields[] = {
        {kFieldPictDrawStyle, kTypeIndex16, VL_FIELD_OFFSET(CPictContents, drawStyleIndex)},
        {kFieldPictPrintProps, kTypePSPrintProps, VL_FIELD_OFFSET(CPictContents, printProps)},
        {kFieldPictInfo, kTypePictDataInfo, VL_FIELD_OFFSET(CPictContents, pictInfo)},
        {kFieldPictCropRect, kTypeRect, VL_FIELD_OFFSET(CPictContents, cropRect)},
        {kFieldPictTransferCurve, kTypeItemReference,
         VL_FIELD_OFFSET(CPictContents, transferCurveItem)},
        {kFieldPictTypeSubtext, kTypeStringObjectRef, VL_FIELD_OFFSET(CPictContents, typeSubtext)},
        {kFieldPictRepColorMode, kTypeRepColorMode, VL_FIELD_OFFSET(CPictContents, repColorMode)},
        {kFieldPictOptions, kTypeFlagByte, VL_FIELD_OFFSET(CPictContents, options)},
        {kFieldPictSection, kTypeIndex16, VL_FIELD_OFFSET(CPictContents, sectionIndex)},
        {kFieldPictType, kTypeTag, VL_FIELD_OFFSET(CPictContents, pictType)},
        {kFieldPictDataItem, kTypeItemReference, VL_FIELD_OFFSET(CPictContents, pictDataItem)},
        {kFieldPictReservedItem, kTypeItemReference, VL_FIELD_OFFSET(CPictContents, reservedItem)},
        {kFieldPictImportProfile, kTypeValueRef, VL_FIELD_OFFSET(CPictContents, importProfile)},
        {kFieldPictRepLimitWidth, kTypeInt16, VL_FIELD_OFFSET(CPictContents, repLimitWidth)},
        {kFieldPictRepLimitHeight, kTypeInt16, VL_FIELD_OFFSET(CPictContents, repLimitHeight)},
        {kFieldPictNoRepLimit, kTypeBoolean, VL_FIELD_OFFSET(CPictContents, noRepLimit)},
    };
    gClassList->AddFields(c, fields);
    if (gConstructorList) {
        const int32_t maker = RegisterMaker(kCPictContentsClassTag, &MakePicture);
        gConstructorList->AddParameter(maker, kParamPictOwner, kTypePictOwner, 0, 4, 0);
        gConstructorList->AddParameter(maker, kParamPictKind, kTypePictKind, 0, 4, 0);
    }
    CObject::RegisterMessageMethod(&sClass, kMsgCreateView, &PictCreateViewHandler);
    RegisterContainerMessages();
    RegisterLinkMessages();
    RegisterArrangeMessages();
    RegisterDataMessages();
}

CPictContents::CPictContents(const CObject* owner, int32_t kind)
    : CMivoComponent(owner, DocumentActor(owner), kPictComponentKind, kind) {
    printProps = DocumentPrintProps(owner ? owner->Document() : nullptr);
    printProps.followsDocument = 1;
}

CPictContents::CPictContents(const RItem& item, TClassInstanceSize size)
    : CMivoComponent(item, size) {}

CPictContents::~CPictContents() {
    if (CPictModule::sPictModule) CPictModule::sPictModule->CancelRepCreation(this);
    // The views let go of the picture; they are the windows' to close.
    if (views) {
        TViewsIterator it(views, viewsIsList);
        CObject* element = nullptr;
        while (it.PlusPlus(&element))
            if (auto* view = dynamic_cast<CPictView*>(element)) view->ClearOwner();
    }
    if (repFailure) repFailure->Release();
    SetTypeSubtext(nullptr);
    importProfile.Dispose();
}

void CPictContents::ShowHide(bool show) {
    CMivoComponent::ShowHide(show);
    if (show) return;
    // Hidden: nothing is made for it any more, and only its newest representation stays.
    if (CPictModule::sPictModule) CPictModule::sPictModule->CancelRepCreation(this);
    DisposeScreenReps(kDisposeAllButNewest);
}

void CPictContents::FlattenExtra(int16_t phase, void* parameter) {
    if (phase == kFlattenTakenOut) {
        // The draw style and the link go with the picture; its data items lose their uses
        // with the cluster's other stored references. Its views wait for nothing more.
        if (CPictModule::sPictModule) CPictModule::sPictModule->CancelRepCreation(this);
        drawStyleIndex = 0;
        sectionIndex = 0;
    }
    if (phase == kFlattenClusterWrite && !usedReps.empty()) {
        // The document carries what was shown since the last write.
        DisposeScreenReps(kDisposeUnused);
        usedReps.clear();
    }
    if (phase == kFlattenClusterRead) {
        pictType = PictTypeAfterLoad(pictType);
        // A stored profile reference without a profile counts as none.
        if (importProfile.Type() == kTypeProfileReference && importProfile.payload == 0)
            importProfile.Dispose();
        SettlePrintProps();
        AttachPrintHandler();
    }
    CMivoComponent::FlattenExtra(phase, parameter);
    if (phase == kFlattenClusterRead) RemoveTransferCurve();
    if (phase == kFlattenConvertFormat && parameter) {
        const auto* formats = static_cast<const TDocuFormatConversion*>(parameter);
        if (formats->from >= kFormatWithClipPath && formats->to >= kFormatWithClipPath &&
            formats->to <= kFormatLastWithoutPNG)
            ConvertPNGData();
    }
}

void CPictContents::ConvertPNGData() {
    if (PictType() != kPictTypePNG || pictDataItem.IsEmpty()) return;
    try {
        TStream* tiff = nullptr;
        {
            // The PNG value and its stream go before the data are replaced.
            RItem value;
            if (!pictDataItem.SubItem(&value, kPropPictData, PictTypeByTag(kPictTypePNG).bentoName,
                                      false))
                return;
            TempRef<TItemStream> png;
            png.Attach(new TItemStream(&value));
            auto* converter = new Sorvex::XPNGToTiffConverter;
            try {
                tiff = converter->ConvertToTIFF(this, png.Get());
            } catch (...) {
                converter->Release();
                throw;
            }
            converter->Release();
        }
        if (tiff) SetPictData(tiff, kPictTypeTIFF);
    } catch (CException* e) {
        // The picture stays as it was.
        e->Release();
    }
}

void CPictContents::SettlePrintProps() {
    if (printProps.followsDocument != 0) return;
    const TPSPrintProps document = DocumentPrintProps(Document());
    printProps.followsDocument = PictPrintPropsMatch(printProps, document) ? 1 : -1;
}

const TPSPrintProps& CPictContents::PrintProps() {
    if (printProps.followsDocument > 0) {
        printProps = DocumentPrintProps(Document());
        printProps.followsDocument = 1;
    }
    return printProps;
}

void CPictContents::SetPictData(TStream* data, uint32_t type) {
    CItemContainer* container = DocumentContainer(this);
    const TPictTypeRow& row = PictTypeByTag(type);
    if (!container || !row.type) {
        if (data) data->Release();
        ThrowError(kStatusMissing);
    }
    RItem item;
    InsertSharedPictValue(container, data, kPropPictData, row.bentoName, &item, 0);
    DropPictData();
    pictDataItem = item;
    pictType = type;
    originalDataSize = 0;
    SetClusterDirty();
}

bool CPictContents::AddOrgScreenRep(TStream* data, uint32_t type, RItem* item) {
    if (!data) return false;
    CItemContainer* container = DocumentContainer(this);
    const TPictTypeRow& row = PictTypeByTag(type);
    if (!container || !row.type) {
        data->Release();
        ThrowError(kStatusMissing);
    }
    RItem* target = item ? item : &pictDataItem;
    const bool made = target->IsEmpty();
    InsertSharedPictValue(container, data, kPropOriginalScreenRep, row.bentoName, target, 0);
    if (made && !item) SetClusterDirty();
    return true;
}

void CPictContents::DropPictData() {
    if (pictDataItem.IsEmpty()) return;
    if (Sorvex::IItemRecord* record = pictDataItem.Record()) record->ChangeUseCount(false);
    pictDataItem = RItem();
    originalDataSize = 0;
    SetClusterDirty();
}

// ---- copies ----

CObject* CPictContents::Clone(TClonePB* pb) {
    if (pb->phase == kClonePassMake) {
        CPictContents* head = nullptr;
        if (!pb->result && !MakesNoCopy(pb)) {
            if (pb->value1 != 0 && pb->value1 != kClonePurposePiece)
                ThrowError(kStatusPictCloneClass);
            pb->result = head = NewPictureHead(pb->destination ? pb->destination : this);
        }
        // A copy that fails on the way leaves no picture made for it behind.
        return MakeCopyOrDrop(pb, head, [&] {
            CObject* made = CMivoComponent::Clone(pb);
            if (made != this && CObject::IsA(made, kCPictContentsClassTag))
                CopyInto(static_cast<CPictContents*>(made), pb);
            return made;
        });
    }
    if (pb->phase == kClonePassTransfer && pb->result != this &&
        CObject::IsA(pb->result, kCPictContentsClassTag)) {
        CObject* result = CMivoComponent::Clone(pb);
        auto* copy = static_cast<CPictContents*>(pb->result);
        // The link's section belongs to this document's list: a copy elsewhere is not linked.
        if (!KeepsOwnLink(pb->kind) && copy->Document() != Document() &&
            (copy->pictInfo.contentFlags & kPictContentLinked)) {
            copy->pictInfo.contentFlags &=
                uint16_t(~(kPictContentLinked | kPictContentMarksSection));
            copy->sectionIndex = 0;
            copy->SetClusterDirty();
        }
        return result;
    }
    // The copy, whole now, prints on its own as a new picture does.
    if (pb->phase == kClonePassCleanup)
        if (auto* copy = dynamic_cast<CPictContents*>(pb->result); copy && copy != this)
            copy->AttachPrintHandler();
    return CMivoComponent::Clone(pb);
}

void CPictContents::AttachPrintHandler() {
    if (ComponentFlags() & kCompUnnamed) return; // a clipboard copy
    auto* document = dynamic_cast<CMivoDocument*>(Document());
    if (document && document->IsScrap()) return;
    if (FindBehavior(kCPPrintHandlerClassTag)) return;
    auto* handler = new CPPrintHandler(this);
    handler->AddTo(this);
    handler->Release(); // the picture holds it
}

void CPictContents::CopyInto(CPictContents* copy, const TClonePB* pb) const {
    copy->drawStyleIndex = drawStyleIndex;
    const int8_t follows = copy->printProps.followsDocument;
    copy->printProps = printProps;
    copy->printProps.followsDocument = follows;
    copy->SetImportProfile(importProfile);
    const uint16_t ownLink = copy->pictInfo.contentFlags;
    copy->pictInfo = pictInfo;
    if (KeepsOwnLink(pb->kind)) {
        const uint16_t mask = kPictContentLinked | kPictContentMarksSection;
        copy->pictInfo.contentFlags = uint16_t((pictInfo.contentFlags & ~mask) | (ownLink & mask));
    } else {
        copy->sectionIndex = 0;
        if (pictInfo.contentFlags & kPictContentMarksSection)
            copy->pictInfo.contentFlags &= uint16_t(~kPictContentMarksSection);
        else
            copy->sectionIndex = sectionIndex;
    }
    copy->cropRect = cropRect;
    copy->SetTypeSubtext(typeSubtext);
    copy->repColorMode = repColorMode;
    copy->options = options;
    copy->pictType = pictType;
    copy->DropPictData();
    const TPictTypeRow& row = PictTypeByTag(PictType());
    const bool copied = CloneBentoItem(copy, &pictDataItem, &copy->pictDataItem, kPropPictData,
                                       row.type ? row.bentoName : kItemMarkerValue);
    if (copied) CopyScreenReps(copy);
    copy->originalDataSize = 0;
    copy->SetClusterDirty();
}

bool CPictContents::CloneBentoItem(CPictContents* target, const RItem* source, RItem* targetItem,
                                   const char* property, const char* type) const {
    if (!targetItem->IsEmpty()) {
        targetItem->Record()->ChangeUseCount(false);
        *targetItem = RItem();
    }
    if (!source || source->IsEmpty()) return false;
    CItemContainer* into = DocumentContainer(target);
    if (target->Document() == Document() || !into) {
        *targetItem = *source;
        targetItem->Record()->ChangeUseCount(true);
        return false;
    }
    RItem value;
    if (source->SubItem(&value, property, type, false)) {
        TempRef<TItemStream> data;
        data.Attach(new TItemStream(&value));
        if (std::strcmp(property, kPropScreenRep) != 0) data->PreferFileAccess();
        RItem found = FindSharedPictValue(into, data.Get(), property, value.Type());
        if (!found.IsEmpty()) {
            *targetItem = found;
            targetItem->Record()->ChangeUseCount(true);
            return false;
        }
    }
    source->MainItem().CloneInto(targetItem, into);
    return true;
}

void CPictContents::CopyScreenReps(CPictContents* copy) const {
    CItemContainer* into = DocumentContainer(copy);
    RItem& target = copy->pictDataItem;
    if (!into || target.IsEmpty()) return;
    // The copied list names objects of this picture's container.
    target.Delete(kPropScreenRepList, kTypeScreenRepList);
    std::vector<TScreenRepEntry> reps;
    try {
        reps = ScreenRepEntries(pictDataItem);
    } catch (CException* e) {
        // A list that cannot be read leaves the copy without representations, which are made
        // again when needed.
        e->Release();
        return;
    }
    const bool onlyNewest = (pictInfo.contentFlags & kPictContentLinked) &&
                            !(pictInfo.contentFlags & kPictContentKeepsData) &&
                            ValueSize(pictDataItem, kPropOriginalScreenRep) == 0;
    if (onlyNewest) {
        const TScreenRepEntry* newest = nullptr;
        for (const TScreenRepEntry& rep : reps)
            if (::CanUseScreenRep(rep.match, cropRect, copy->pictInfo, copy->ColorizeColor()) &&
                (!newest || rep.match.lastUse > newest->match.lastUse))
                newest = &rep;
        std::vector<TScreenRepEntry> kept;
        if (newest) kept.push_back(*newest);
        reps = std::move(kept);
    }
    std::vector<RItem> copies;
    for (const TScreenRepEntry& rep : reps) {
        RItem made;
        rep.item.CloneInto(&made, into);
        copies.push_back(made);
    }
    if (!copies.empty()) WriteScreenRepItems(&target, copies);
}

void CPictContents::RemoveTransferCurve() {
    if (transferCurveItem.IsEmpty()) return;
    // The curve is never applied: a document that carried one that changed the tones is told
    // once that it is gone. A curve that cannot be read goes without a note.
    TTransferCurveCheck check = TTransferCurveCheck::kUnreadable;
    try {
        RItem value;
        if (transferCurveItem.SubItem(&value, kPropTransferCurve, kTypeTransferCurve, false) &&
            !value.IsEmpty()) {
            const int32_t size = value.Record()->Size();
            if (size > 0 && size <= kTransferCurveMaxBytes) {
                std::vector<uint8_t> bytes(static_cast<size_t>(size));
                value.Record()->Read(0, bytes.data(), size);
                check = CheckTransferCurve(bytes, value.Record()->IsNativeOrder());
            }
        }
    } catch (CException* e) {
        e->Release();
    }
    if (check == TTransferCurveCheck::kDiffers) PostTransferCurveNote();
    if (Sorvex::IItemRecord* record = transferCurveItem.Record()) record->ChangeUseCount(false);
    transferCurveItem = RItem();
    SetNitDirty();
}

void CPictContents::PostTransferCurveNote() {
    if (!gLoom || !CUIThread::Current()) return;
    TNoteAlert* alert = gLoom->AcquireCurrentNoteAlert();
    if (!alert) return;
    TempRef<CStr> text(
        ResGetString(kStrListPictNotes, kStrPictTransferCurveRemoved, nullptr, PictModuleDomain()));
    if (!text.Get()) return;
    CStr name;
    text->ReplaceParam(GetComponentName(&name), 0);
    alert->PostNote(text.Get(), 0, 0);
}

uint32_t CPictContents::PictType() const {
    if (pictType != 0 || pictDataItem.IsEmpty()) return pictType;
    // Values of types the table does not know are skipped.
    RItem value;
    if (!pictDataItem.SubItem(&value, kPropPictData, kItemMarkerValue, false)) return 0;
    do {
        const char* type = value.Type();
        const uint32_t known = type ? PictTypeByName(type).type : 0;
        if (known != 0) {
            pictType = known;
            return known;
        }
    } while (value.NextValue(false));
    return 0;
}

void CPictContents::GetPictureSize(bool cropped, TPoint* size) const {
    *size = cropped ? PictCroppedSize(pictInfo.size, cropRect, PictType()) : pictInfo.size;
}

bool CPictContents::HasPicture() const {
    return !pictDataItem.IsEmpty() ||
           (pictInfo.contentFlags & (kPictContentSubstitute | kPictContentLinked)) != 0;
}

int32_t CPictContents::OriginalDataSize() {
    if (originalDataSize != 0 || pictDataItem.IsEmpty()) return originalDataSize;
    const TPictTypeRow& row = PictTypeByTag(PictType());
    RItem value;
    if (pictDataItem.SubItem(&value, kPropPictData, row.type ? row.bentoName : kItemMarkerValue,
                             false))
        originalDataSize = value.Size();
    return originalDataSize;
}

bool CPictContents::SharesDataWith(const CPictContents* other) const {
    if (other == this) return true;
    if (!other || other->Document() != Document()) return false;
    if (!pictDataItem.IsEmpty() && pictDataItem.Record() == other->pictDataItem.Record())
        return true;
    const bool linked = (pictInfo.contentFlags & kPictContentLinked) != 0 &&
                        (other->pictInfo.contentFlags & kPictContentLinked) != 0;
    if (!linked || sectionIndex == 0 || other->sectionIndex == 0) return false;
    if (sectionIndex == other->sectionIndex) return true;
    auto* document = dynamic_cast<CMivoDocument*>(Document());
    CSectionList* sections = document ? document->ExistingSectionList() : nullptr;
    if (!sections) return false;
    const int16_t link = sections->LinkIndex(sectionIndex);
    return link != 0 && link == sections->LinkIndex(other->sectionIndex);
}

CStr* CPictContents::ColorSpaceName(CStr* into) const {
    const int32_t string = PictColorSpaceString(pictInfo.colorSpace);
    if (string < 0 || PictModuleEnded()) return into;
    // The list's first entry is string 0, the name of a colour space without one of its own.
    TStringList names(kPictStrColorSpaces, PictModuleDomain());
    return names.GetString(string + 1, into);
}

int32_t CPictContents::MemSize() const {
    if (pictDataItem.IsEmpty()) return 0;
    int64_t total = int64_t(ValueSize(pictDataItem, kPropPictData)) +
                    ValueSize(pictDataItem, kPropOriginalScreenRep);
    for (const TScreenRepEntry& rep : ScreenRepEntries(pictDataItem))
        total += ValueSize(rep.item, kPropScreenRep);
    return int32_t(std::min<int64_t>(total, INT32_MAX));
}

CStr* CPictContents::CreateDefaultName() {
    // The document's counter of pictures and the name's string share the module's number.
    constexpr uint32_t kDocuPropPictureCounter = 6500;
    constexpr int16_t kPictNameList = 6500;
    constexpr int32_t kPictStrDefaultName = 2;
    return CreateDefaultNameFromDocuProp(kDocuPropPictureCounter, kPictNameList,
                                         kPictStrDefaultName, PictModuleDomain());
}

void CPictContents::SetNameAutomatic(bool automatic) {
    options = static_cast<uint8_t>(automatic ? options | kPictOptionNameAutomatic
                                             : options & ~kPictOptionNameAutomatic);
}

void CPictContents::SetTypeSubtext(const CStr* subtext) {
    CStr* copy = nullptr;
    if (subtext) {
        // Owned by the picture, so that it is stored in the picture's cluster.
        copy = new CStr(this);
        *copy = *subtext;
    }
    if (typeSubtext) typeSubtext->Release();
    typeSubtext = copy;
}

void CPictContents::SetRepLimit(int16_t width, int16_t height, bool none) {
    repLimitWidth = width;
    repLimitHeight = height;
    noRepLimit = none ? 1 : 0;
}

void CPictContents::SubscribeToFileListEntry(int32_t fileIndex) {
    pictInfo.contentFlags &= uint16_t(~kPictContentKeepsData);
    try {
        CMivoDocument* document = MivoDocument();
        CFileList* files = document ? document->FileList(false) : nullptr;
        // Only an entry of this document's file list can be subscribed to.
        if (!files || fileIndex < 1 || fileIndex > INT16_MAX || !files->ElementValid(fileIndex))
            ThrowError(kStatusBadParameter);
        TSectionRecord record;
        record.kind = kSectionSubscriber;
        record.fileIndex = int16_t(fileIndex);
        CSectionList* sections = document->SectionList();
        const int32_t section =
            sections->AddSection(TAddress(this, kPictAddressSubscriber), record);
        // The section holds a use of the entry, as one made by an import does.
        files->UseAt(fileIndex);
        sections->UpdateModDate(section);
        SetSectionIndex(int16_t(section), kPictContentLinked);
        if (sections->LinkIndex(section) != 0) {
            document->FileList(true);
            BecomeSubstitute(0);
        }
    } catch (CException* e) {
        // The picture stays as it was: a new picture without a link.
        e->Release();
    }
}

namespace {

// The document's value of a property or its default; false when it has neither or the read
// fails.
bool ReadDocumentValue(CDocument* found, uint32_t tag, TValue* out) {
    auto* document = dynamic_cast<CMivoDocument*>(found);
    if (!document) return false;
    try {
        return document->GetDocuPropertyOrDefault(tag, out) == 0;
    } catch (CException* e) {
        e->Release();
        return false;
    }
}

} // namespace

void CPictContents::SetupForNewPicture(bool fresh) {
    SetDefaultDrawStyle();
    CDocument* document = Document();
    printProps = DocumentPrintProps(document);
    printProps.followsDocument = 1;
    cropRect = kPictNotCropped;
    repColorMode = 0;
    TValue mode;
    if (ReadDocumentValue(document, kDocuPropRepColorMode, &mode)) {
        try {
            TempRef<TValue> code;
            code.Attach(mode.Convert(kTypeRepColorMode, this));
            if (code) repColorMode = int8_t(code->payload & 0xFF);
        } catch (CException* e) {
            e->Release();
        }
    }
    if (fresh) {
        pictInfo.contentFlags &= uint16_t(~(kPictContentKeepsData | kPictContentColorized));
        TValue colorize;
        if (ReadDocumentValue(document, kDocuPropColorize, &colorize) && colorize.payload != 0)
            pictInfo.contentFlags |= kPictContentColorized;
        TValue range;
        if (ReadDocumentValue(document, kDocuPropScreenRange, &range)) {
            try {
                SetProperty(kDocuPropScreenRange, &range, nullptr);
            } catch (CException* e) {
                e->Release();
            }
        }
    }
    SetClusterDirty();
}

void CPictContents::Initialize(const TValue* value, bool* done, const TValue* properties,
                               bool apply, TMessage* message) {
    SetupForNewPicture(true);
    AttachPrintHandler();
    if (value && value->Type() == CMivoDocument::kTypeFileListIndex && !(done && *done)) {
        SubscribeToFileListEntry(int32_t(int16_t(value->payload)));
        if (done) *done = true;
    } else if (value && value->Type() == kTypePictReader && value->payload && !(done && *done)) {
        auto* reader = reinterpret_cast<CPictReader*>(value->payload);
        SetDataFromPictTranslatorInfo(reader, kPictImportNew, message);
        if (done) *done = true;
    } else if (value && !(done && *done)) {
        // Any other value (a file, a channel, another object's token) reaches the picture as
        // pasted data do: through its token, offered the types a picture is made from.
        TValue types;
        const int32_t status = GetProperty(kPropAcceptedFlavors, &types, nullptr, false);
        if (status < 0) ThrowError(status);
        TToken own(this, nullptr);
        own.SetData(message, value, kPictImportNew, static_cast<const TValueList*>(&types),
                    nullptr);
        if (done) *done = true;
    }
    // A picture without data of its own takes the record's picture type first, so that the
    // record's other values find the kind of picture they describe.
    if (apply && properties && properties->Type() == kTypeRecord &&
        (!HasPicture() || (pictInfo.contentFlags & kPictContentSubstitute))) {
        const auto* record =
            static_cast<const TRecord*>(static_cast<const TSimpleValue*>(properties));
        TempRef<TValue> type(record->LookupElement(kPictPropTypeTag));
        if (type) DoSetOwnProperty(kPictPropTypeTag, type.Get());
    }
    CMivoComponent::Initialize(value, done, properties, apply, message);
}

CPictReader* CPictContents::AcquireOrgReader(int16_t mode) {
    if (!pictDataItem.IsEmpty()) {
        auto* reader = dynamic_cast<CPictReader*>(pictDataItem.Owner());
        if (reader) return reader->AcquireAccess();
        // A reader of the data's type is made for the value; the original data want a buffer
        // of their own.
        if (CPictReader* value = AcquireValueReader(pictDataItem, kPropPictData, 0)) return value;
    }
    // Data that stay in the linked file are read from there (mode 2 wants only kept data).
    if (mode == kPictOrgKeptOnly || !(pictInfo.contentFlags & kPictContentLinked)) return nullptr;
    return AcquireLinkReader(mode == kPictOrgMustExist);
}

namespace {

// The built-in profiles a colour is matched from: sRGB for an RGB colour on a focus that asks
// for it, Lab for a Lab colour without colour management.
constexpr int32_t kPictStyleProfileRGB = 3;
constexpr int32_t kPictStyleProfileLab = 4;
// The focus flag that has RGB colours matched from sRGB.
constexpr uint32_t kPictFocusMatchRGB = 0x2000;
// Perceptual matching.
constexpr int32_t kPictStyleMatchIntent = 3;

// Converts the colour through the focus's colour matching; true when it was converted.
bool MatchStyleColourToFocus(IFocus* focus, const TValue* source, TDirectColor* colour) {
    TempRef<Sorvex::IFocusColorManagement> matching;
    if (!matching.AcquireFrom(focus, Sorvex::kIID_IFocusColorManagement)) return false;
    CColorWorld* world =
        matching->AcquireColorWorld(const_cast<TValue*>(source), kPictStyleMatchIntent, false);
    if (!world) return false;
    const bool cmyk = matching->GetColorSpace() == kColorSpaceCodeCMYK;
    TSetColor c{colour->components[0], colour->components[1], colour->components[2],
                colour->components[3]};
    int32_t result = -1;
    try {
        result = world->MatchColors(&c, 1);
    } catch (...) {
        world->Release();
        throw;
    }
    world->Release();
    if (result != 0) return false;
    *colour =
        TDirectColor(cmyk ? kColorCMYK : kColorRGB, c.red, c.green, c.blue, cmyk ? c.spare : 0);
    return true;
}

} // namespace

bool CPictContents::DrawStyleToColor(IFocus* focus, TDirectColor* out, bool withoutTint) {
    if (!out || drawStyleIndex == 0) return false;
    auto* document = dynamic_cast<CMivoDocument*>(Document());
    CDrawStyleList* styles = document ? document->DrawStyleList() : nullptr;
    RInk ink;
    if (!styles || !styles->GetInk(drawStyleIndex, &ink)) return false;
    ink.GetColor(out);
    // The colour is matched to the device from the ink's profile, or from the built-in
    // profile its kind implies.
    const bool rgbAsked =
        out->kind == kColorRGB && focus && (focus->GetFlags() & kPictFocusMatchRGB);
    TValue builtIn;
    const TValue* source = nullptr;
    if (CurrentCMStatus() & kPictCMStatusOn) {
        if (ink.Profile()) {
            source = ink.Profile();
        } else if (rgbAsked) {
            builtIn.Set(kTypeBuiltInProfile, kPictStyleProfileRGB);
            source = &builtIn;
        }
    } else if (out->kind == kColorLab) {
        builtIn.Set(kTypeBuiltInProfile, kPictStyleProfileLab);
        source = &builtIn;
    } else if (rgbAsked) {
        builtIn.Set(kTypeBuiltInProfile, kPictStyleProfileRGB);
        source = &builtIn;
    }
    if (source && focus) MatchStyleColourToFocus(focus, source, out);
    if (!withoutTint && ink.Tint() != kNoTint) *out *= ink.Tint();
    return !out->IsBlack();
}

void CPictContents::GetDrawStyleColor(TDirectColor* out) {
    if (!out) return;
    // Without a style: the first colour of the document's colour list.
    *out = TDirectColor(kColorDocument, 1, 0, 0, 0);
    if (drawStyleIndex == 0) return;
    auto* document = dynamic_cast<CMivoDocument*>(Document());
    CDrawStyleList* styles = document ? document->DrawStyleList() : nullptr;
    RInk ink;
    if (!styles || !styles->GetInk(drawStyleIndex, &ink)) return;
    ink.GetColor(out);
    if (ink.Tint() != kNoTint) *out *= ink.Tint();
}

uint16_t CPictContents::DrawStyleTintAsGray() {
    if (drawStyleIndex == 0) return 0;
    auto* document = dynamic_cast<CMivoDocument*>(Document());
    CDrawStyleList* styles = document ? document->DrawStyleList() : nullptr;
    RInk ink;
    if (!styles || !styles->GetInk(drawStyleIndex, &ink) || ink.Tint() == kNoTint) return 0;
    const int64_t tint = std::clamp<int64_t>(ink.Tint(), 0, 0x10000);
    return uint16_t(std::min<int64_t>((tint * 0xFFFF + 0x8000) >> 16, 0xFFFF));
}

// ---- clip path ----

namespace {

constexpr uint16_t kNewDataObjectFlags = 512;

} // namespace

bool CPictContents::HasClipPath() const {
    if (pictDataItem.IsEmpty()) return false;
    RItem value;
    return pictDataItem.SubItem(&value, kPropClipPath, kTypeClipPath, false) && !value.IsEmpty();
}

void CPictContents::SetUsesClipPath(bool use) {
    if (use && HasClipPath())
        options = uint8_t(options | kPictOptionClipPathUsed);
    else
        options = uint8_t(options & ~kPictOptionClipPathUsed);
}

void CPictContents::AddClipPath(const TCubics* path, bool use) {
    if (!path) ThrowError(kStatusBadParameter);
    if (pictDataItem.IsEmpty()) {
        Sorvex::IItemRecord* own = ClusterItem();
        TempRef<CItemContainer> container;
        container.Attach(own ? own->ItemContainer() : nullptr);
        if (!container.Get()) ThrowError(kStatusMissing);
        pictDataItem.New(container.Get(), 0, kNewDataObjectFlags);
    }
    RItem value;
    if (!pictDataItem.SubItem(&value, kPropClipPath, kTypeClipPath, true))
        ThrowError(kStatusBadParameter);
    const std::vector<uint8_t> bytes = WriteClipPath(*path);
    value.SetSize(0, 0);
    value.Record()->SetByteOrder(false);
    value.Record()->Write(0, bytes.data(), int32_t(bytes.size()));
    SetUsesClipPath(use);
}

void CPictContents::RemoveClipPath() {
    if (!HasClipPath()) return;
    options = uint8_t(options & ~kPictOptionClipPathUsed);
    pictDataItem.Delete(kPropClipPath, kTypeClipPath);
}

RShape CPictContents::ClipPathShape() const {
    RShape shape;
    if (pictDataItem.IsEmpty()) return shape;
    RItem value;
    if (!pictDataItem.SubItem(&value, kPropClipPath, kTypeClipPath, false) || value.IsEmpty())
        return shape;
    const int32_t size = value.Record()->Size();
    if (size < int32_t(sizeof(int32_t)) || size > kClipPathMaxBytes) return shape;
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    value.Record()->Read(0, bytes.data(), size);
    // Outside data: a path whose counts do not fit its bytes is no path.
    std::vector<uint32_t> words = ReadClipPathWords(bytes, value.Record()->IsNativeOrder());
    if (words.empty()) return shape;
    shape.SetCubics(reinterpret_cast<TCubics*>(words.data()), kShapeCopy);
    return shape;
}
