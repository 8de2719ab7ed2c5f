#include "extensions/Picture/component/pict_contents.h"

#include "core/kernel/class_list.h"
#include "core/kernel/constructor_list.h"
#include "core/persistence/cluster.h"
#include "core/strings/str.h"
#include "extensions/Picture/component/pict_registrations.h"
#include "extensions/Picture/component/pict_stored_values.h"
#include "extensions/Picture/component/pict_types.h"
#include "storage/documents/document.h"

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

// The document of the owner, which answers the messages a picture does not.
CActor* OwnerDocument(const CObject* owner) {
    return owner ? dynamic_cast<CActor*>(owner->Document()) : nullptr;
}

} // namespace

void CPictContents::RegisterClass() {
    const int32_t c =
        gClassList->RegisterClass(&sClass, 4, sizeof(CPictContents), &MakeStoredPicture);
    struct TField {
        uint32_t tag;
        uint32_t type;
        int32_t offset;
    };
    // The type tag comes after the section index although its field tag is higher.
    const TField fields[] = {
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
    for (const TField& f : fields)
        gClassList->AddField(c, f.tag, f.type, 0, f.offset);
    if (gConstructorList) {
        const int32_t maker = RegisterMaker(kCPictContentsClassTag, &MakePicture);
        gConstructorList->AddParameter(maker, kParamPictOwner, kTypePictOwner, 0, 4, 0);
        gConstructorList->AddParameter(maker, kParamPictKind, kTypePictKind, 0, 4, 0);
    }
}

CPictContents::CPictContents(const CObject* owner, int32_t kind)
    : CMivoComponent(owner, OwnerDocument(owner), kPictComponentKind, kind) {}

CPictContents::CPictContents(const RItem& item, TClassInstanceSize size)
    : CMivoComponent(item, size) {}

CPictContents::~CPictContents() {
    SetTypeSubtext(nullptr);
    importProfile.Dispose();
}

void CPictContents::FlattenExtra(int16_t phase, void* parameter) {
    if (phase == kFlattenTakenOut) {
        // The draw style and the link go with the picture; its data items lose their uses
        // with the cluster's other stored references.
        drawStyleIndex = 0;
        sectionIndex = 0;
    }
    CMivoComponent::FlattenExtra(phase, parameter);
    if (phase == kFlattenClusterRead) {
        pictType = PictTypeAfterLoad(pictType);
        RemoveTransferCurve();
    }
}

void CPictContents::RemoveTransferCurve() {
    if (transferCurveItem.IsEmpty()) return;
    if (Sorvex::IItemRecord* record = transferCurveItem.Record()) record->ChangeUseCount(false);
    transferCurveItem = RItem();
    SetNitDirty();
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
    return linked && sectionIndex != 0 && sectionIndex == other->sectionIndex;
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
