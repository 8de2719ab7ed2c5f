#include "extensions/Chartwork/model/contents.h"
#include "extensions/Chartwork/views/section_sizing.h"

#include "extensions/Chartwork/drawing/rotate_tracker.h"

#include "core/kernel/class_list.h"
#include "calc/format/format_list.h"
#include "components/kernel/containers.h"
#include "core/numeric/code_version.h"
#include "core/persistence/docu_class_list.h"
#include "core/kernel/constructor_list.h"
#include "core/strings/string_list.h"
#include "extensions/Chartwork/module_entry.h"
#include "extensions/Chartwork/print/print_handler.h"
#include "components/component_list/component_list.h"
#include "core/persistence/cluster.h"
#include "core/persistence/cluster_item.h"
#include "core/persistence/cluster_store.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/token.h"
#include "core/lists/object_list.h"
#include "extensions/Chartwork/model/calc_interface.h"
#include "extensions/Chartwork/model/store_per_view.h"
#include "core/kernel/temp_ref.h"
#include "core/strings/str_list.h"
#include "extensions/Chartwork/drawing/view_3d_param.h"
#include "extensions/Chartwork/model/chart_helpers.h"
#include "extensions/Chartwork/model/chart_module.h"
#include "extensions/Chartwork/model/chart_selection.h"
#include "extensions/Chartwork/model/module_document.h"
#include "extensions/Chartwork/model/text_value_list.h"
#include "extensions/Chartwork/model/prop_readers.h"
#include "extensions/Chartwork/model/reference_list.h"
#include "extensions/Chartwork/model/series.h"
#include "extensions/Chartwork/model/series_list.h"
#include "extensions/Chartwork/model/sel_object.h"
#include "extensions/Chartwork/model/sel_objects_ind.h"
#include "core/dictionaries/dictionary.h"
#include "storage/documents/mivo_document.h"
#include "ui/views/layout/layouter.h"
#include "extensions/Chartwork/model/series_xdata.h"
#include "components/styles/draw_style_list.h"
#include "components/styles/draw_styles.h"
#include "core/numeric/fixed_point.h"
#include "extensions/Chartwork/model/value_list.h"
#include "extensions/Chartwork/types/chart_type.h"
#include "core/collections/property_dict.h"
#include "core/lists/fixed_list.h"
#include "extensions/Chartwork/types/scaler.h"
#include "layout/chains/pipeline.h"
#include "core/dictionaries/dictionary.h"
#include "storage/documents/mivo_document.h"
#include "storage/item_addresses/address.h"
#include "ui/views/view.h"
#include "storage/documents/mivo_document_save.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <initializer_list>

namespace {

constexpr uint32_t kPercentKind = 0x50657263; // 'Perc'
// A container's client data hold the layout record packed, in the machine's byte order; the
// container list converts them from another byte order or an older record id when it is read.
constexpr int32_t kRecordImageBytes = kGStorePerViewBytes;

void PutRecordImage(const TGStorePerView& record, uint8_t* out) {
    record.WriteImage(out);
}

void GetRecordImage(const uint8_t* in, TGStorePerView* record) {
    record->ReadImage(in, kRecordImageBytes);
}
// The code version whose documents stored the layout records under any record id.
constexpr uint8_t kRecordsAnyTypeVersion[4] = {5, 0x00, kStageRelease, 0};

} // namespace

TClass CGContents::sClass(kCGContentsClassTag, kCMivoComponentClassTag, 0,
                          &CGContents::RegisterClass);

namespace {

constexpr uint16_t kContentsClassFlags = 4;
constexpr uint32_t kTypeStrListRef = 0xDF052;
constexpr uint32_t kTypeOldRefereListRef = 0x16C2852;
constexpr uint32_t kTypeReferenceListRef = 0x16DD052;
constexpr uint32_t kTypeCgObjectListRef = 0xCF052;
constexpr uint32_t kTypeObjectRef = 0x3C052;
constexpr uint32_t kTypeSeriesXDataRef = 0x16E1852;
constexpr uint32_t kTypeSeriesListRef = kCGSeriesListClassTag | 0x10;
constexpr uint32_t kTypeCgTypeRef = kCGTypeClassTag | 0x10;
constexpr uint32_t kTypeContentsHelperRef = kCGContentsHelperClassTag | 0x10;
constexpr uint32_t kTypeTitleHelperRef = kCGTitleHelperClassTag | 0x10;
constexpr uint32_t kTypeLegendHelperRef = kCGLegendHelperClassTag | 0x10;
constexpr uint32_t kCgCapsSquare = 0x43615371; // 'CaSq'
constexpr uint32_t kCgCapsRound = 0x4361526F;  // 'CaRo'
constexpr uint32_t kCgJoinRound = 0x4C69526F;  // 'LiRo'

CObject* MakeStoredContents(const RItem& item, TClassInstanceSize size) {
    return new CGContents(item, size);
}

// The chart is installed in the container the message names (a frame of a page).
uintptr_t InstallHandler(CObject* self, TMessage* message) {
    TempRef<TValue> container(message ? message->LookupElement(kElemChainContainer) : nullptr);
    if (!container || !TToken::IsToken(container.Get())) return StatusAnswer(kStatusBadParameter);
    const int32_t slot =
        static_cast<CGContents*>(self)->InstallInContainer(static_cast<TToken*>(container.Get()));
    return StatusAnswer(slot < 0 ? slot : 0);
}

// The size a chart asks of a place made for it (a question only): 200 x 200 points, within what
// the request allows.
constexpr uint32_t kMsgDesiredSize = 0x65050;
constexpr uint32_t kElemLayoutBlock = 0x65137;
constexpr Fixed kChartDesiredSide = 200 << 16;

uintptr_t DesiredSizeHandler(CObject*, TMessage* message) {
    if (!message || !message->IsQuery()) return 0;
    TempRef<TValue> block(message->LookupElement(kElemLayoutBlock));
    auto* layout = block ? reinterpret_cast<TLayoutPB*>(block->payload) : nullptr;
    if (!layout) return StatusAnswer(kStatusBadParameter);
    StoreDesiredAxis(layout->kindX, kChartDesiredSide, layout->min.x, layout->max.x,
                     &layout->desired.x);
    StoreDesiredAxis(layout->kindY, kChartDesiredSide, layout->min.y, layout->max.y,
                     &layout->desired.y);
    return 0;
}

// A new chart made through a document's component list.
CObject* MakeNewContents(uintptr_t home, uintptr_t index) {
    return new CGContents(reinterpret_cast<CObject*>(home), static_cast<int32_t>(index));
}

} // namespace

// The stored fields, in the order a chart keeps them; fields of parts the chart does not hold
// yet are left out, their entries are skipped when read.
void CGContents::RegisterClass() {
    const int32_t maker = RegisterMaker(sClass.tag, &MakeNewContents);
    gConstructorList->AddParameter(maker, kParamComponentHeadSlot, kTypeObjectPtr, 0, 4, 0);
    gConstructorList->AddParameter(maker, kParamComponentEntry, kTypeComponentEntry, 0, 4, 0);
    const int32_t c = gClassList->RegisterClass(&sClass, kContentsClassFlags, sizeof(CGContents),
                                                &MakeStoredContents);
    RegisterMessageMethod(&sClass, kMsgInstallInContainer, &InstallHandler);
    RegisterMessageMethod(&sClass, kMsgDesiredSize, &DesiredSizeHandler);
    const TClassField fields[] = {
        {kCgFieldReservedA, kTypeUInt32, VL_FIELD_OFFSET(CGContents, reservedA)},
        {kCgFieldLegendPlace, kTypeUInt16, VL_FIELD_OFFSET(CGContents, legendPlace)},
        {kCgFieldTitlePlace, kTypeUInt16, VL_FIELD_OFFSET(CGContents, titlePlace)},
        {kCgFieldReservedB, kTypeUInt32, VL_FIELD_OFFSET(CGContents, reservedB)},
        {kCgField3DParams, kCGView3DParamClassTag, VL_FIELD_OFFSET(CGContents, viewParams)},
        {kCgFieldType, kTypeCgTypeRef, VL_FIELD_OFFSET(CGContents, type)},
        {kCgFieldSeriesList, kTypeSeriesListRef, VL_FIELD_OFFSET(CGContents, seriesList)},
        {kCgFieldTextTable, kTypeStrListRef, VL_FIELD_OFFSET(CGContents, pool)},
        {kCgFieldOldReferences, kTypeOldRefereListRef, VL_FIELD_OFFSET(CGContents, oldReferences)},
        {kCgFieldReferences, kTypeReferenceListRef, VL_FIELD_OFFSET(CGContents, references)},
        {kCgFieldContentsHelper, kTypeContentsHelperRef,
         VL_FIELD_OFFSET(CGContents, contentsHelper)},
        {kCgFieldTitleHelper, kTypeTitleHelperRef, VL_FIELD_OFFSET(CGContents, titleHelper)},
        {kCgFieldLegendHelper, kTypeLegendHelperRef, VL_FIELD_OFFSET(CGContents, legendHelper)},
        {kCgFieldValueLists, kTypeCgObjectListRef, VL_FIELD_OFFSET(CGContents, storedLists)},
        {kCgFieldFlags, kTypeUInt16, VL_FIELD_OFFSET(CGContents, displayFlags)},
        {kCgFieldGraphRect, kTypeRect, VL_FIELD_OFFSET(CGContents, graphRect)},
        {kCgFieldLegendRect, kTypeRect, VL_FIELD_OFFSET(CGContents, legendRect)},
        {kCgFieldTitleRect, kTypeRect, VL_FIELD_OFFSET(CGContents, titleRect)},
        {kCgFieldSectionIndex, kTypeIndex16, VL_FIELD_OFFSET(CGContents, sectionIndex)},
        {kCgFieldDisplayerGroup, kTypeTag, VL_FIELD_OFFSET(CGContents, displayerGroup)},
        {kCgFieldGalleryGroup, kTypeTag, VL_FIELD_OFFSET(CGContents, galleryGroup)},
        {kCgFieldGalleryEntry, kTypeInt16, VL_FIELD_OFFSET(CGContents, galleryEntry)},
        {kCgFieldPasteOptions, kTypeUInt32, VL_FIELD_OFFSET(CGContents, pasteOptions)},
        {kCgFieldBlackStyle, kTypeIndex16, VL_FIELD_OFFSET(CGContents, blackStyle)},
        {kCgFieldDefaultFill, kTypeIndex16, VL_FIELD_OFFSET(CGContents, defaultFillStyle)},
        {kCgFieldSeriesXData, kTypeSeriesXDataRef, VL_FIELD_OFFSET(CGContents, xdataList)},
    };
    gClassList->AddFields(c, fields);
    RegisterViewMessages();
    RegisterGalleryMessages();
    RegisterDataMessages();
}

// The pool counts the uses of each text and frees a slot in place, so that the indexes that
// cells hold stay valid when another text goes.
namespace {
// The module's tables (chart types, displayers, value-list kinds, ...) are read before a chart
// needs them, once for the program.
void BuildModuleTables() {
    if (CGModule::sCGModule && !CgModuleEnded()) CGModule::sCGModule->BuildLists();
}
} // namespace

CGContents::CGContents() : CGContents(nullptr) {}

CGContents::CGContents(const CObject* owner, int32_t index)
    : CMivoComponent(owner, DocumentActor(owner), 0, index),
      pool(new CStrList(this, 0, 0, kStrListUseCounts)), viewParams(this),
      references(new CGReferenceList(this, 0)), contentsHelper(new CGContentsHelper(this)),
      titleHelper(new CGTitleHelper(this)), legendHelper(new CGLegendHelper(this)) {
    BuildModuleTables();
}

// The stored fields are read after this; the lists and the chart-part objects they name come
// with them (a part missing from the cluster is made once the cluster is read).
CGContents::CGContents(const RItem& item, TClassInstanceSize size)
    : CMivoComponent(item, size), viewParams(item, TClassInstanceSize(sizeof(CGView3DParam))) {
    // A chart read back hands on to its document as a new one does: the undo records of its
    // changes go there.
    SetNextActor(DocumentActor(this));
    BuildModuleTables();
}

void CGContents::Initialize(const TValue* value, bool* done, const TValue* properties, bool apply,
                            TMessage* message) {
    CMivoComponent::Initialize(value, done, properties, apply, message);
    ModuleDocument();
    AttachPrintHandler();
    // A new chart's title and legend take the document's default frame and fill.
    if (titleHelper) titleHelper->Init();
    if (legendHelper) legendHelper->Init();
}

CStr* CGContents::CreateDefaultName() {
    CGModuleDocument* module = ModuleDocument();
    if (!module) return nullptr;
    CStr* name = nullptr;
    try {
        CDomain* domain = CgModuleEnded() ? nullptr : CgModuleDomain();
        name = NewResGetConstString(kCgNameStrings, kCgNameString, domain);
    } catch (CException* e) {
        // Without its text the chart stays unnamed, as one made outside a document.
        e->Release();
        return nullptr;
    }
    if (!name) return nullptr;
    const CStr number(std::to_string(module->NextChartNumber()).c_str());
    name->ReplaceParam(&number, 0);
    return name;
}

void CGContents::AttachPrintHandler() {
    if (ComponentFlags() & kCompUnnamed) return;
    if (CMivoDocument* document = ChartDocument(); document && document->IsScrap()) return;
    if (FindBehavior(kCGPrintHandlerClassTag)) return;
    auto* handler = new CGPrintHandler(this);
    handler->AddTo(this);
    handler->Release(); // the chart holds it
}

void CGContents::FlattenExtra(int16_t phase, void* parameterBlock) {
    CMivoComponent::FlattenExtra(phase, parameterBlock);
    if (phase == kFlattenConvertFormat && parameterBlock) ConvertFormat(parameterBlock);
    // A chart taken out of its document gives back the uses its title and legend hold.
    if (phase == kFlattenTakenOut) {
        if (titleHelper) titleHelper->FlattenExtra(phase, parameterBlock);
        if (legendHelper) legendHelper->FlattenExtra(phase, parameterBlock);
    }
    if (phase == kFlattenReadExtra) {
        displayFlags = static_cast<uint16_t>(displayFlags & ~kDisplaySeveralViews);
        AdoptStoredRecordType(static_cast<TFEFlattenPB*>(parameterBlock));
        // The stored 3D settings are outside data: made sound before a projection divides by
        // them (a chart stored before they were kept has the defaults).
        viewParams.MakeSound();
    }
    if (phase == kFlattenClusterRead) {
        try {
            AdoptStoredParts(static_cast<TFEFlattenPB*>(parameterBlock));
        } catch (...) {
            // A chart refused before its old list is converted lets go of it holding nothing
            // that the cluster's pass cannot see.
            if (oldReferences) oldReferences->GiveBackOwners();
            throw;
        }
        if (oldReferences) {
            CGOldRefereList* old = oldReferences;
            oldReferences = nullptr;
            ConvertOldReferences(old);
            SetClusterDirty();
        }
        DropOpenViewRecords();
        AttachPrintHandler();
    }
}

void CGContents::AdoptStoredParts(TFEFlattenPB* pb) {
    if (!pool) pool = new CStrList(this, 0, 0, kStrListUseCounts);
    // A chart never chains its string pool. Each value list that reads a text holds the pool
    // besides the chart's field, which the cluster's pass cannot see: to it the pool seems held
    // from outside, so a next list read from a damaged cluster (the pool itself, a value list,
    // the series list) would close a cycle that no release cuts.
    if (pool->NextList()) {
        pool->SetNextList(nullptr);
        SetClusterDirty();
    }
    if (!references) references = new CGReferenceList(this, 0);
    if (xdataList) xdataList->AdoptOwner(this);
    // The lists read come back into the contents' own order.
    if (storedLists) {
        for (int32_t i = 1; i <= storedLists->Count(); ++i)
            if (auto* list = dynamic_cast<CGValueList*>(storedLists->At(i))) {
                list->AddRef();
                lists.push_back(list);
            }
    }
    AdoptStoredHelpers();
    AdoptStoredSeries(pb);
    AdoptStoredType();
    references->KeepOnlyChartOwners(LiveReferenceOwners());
}

// The series read come back to this chart: their value lists by tag, their links to the
// contents, the overlay bits their list positions give, and their override entries checked
// against the override list read with them (an entry naming no element in use is dropped, so
// the value keeps the series' look), and their colours checked against the document's draw
// styles. After the older cluster layout each series takes its
// missing label layout from the chart type.
void CGContents::AdoptStoredSeries(TFEFlattenPB* pb) {
    // A chart list's stored series link holds no reference: one naming no series of this chart
    // (a damaged cluster) may name an object the read let go, so it is only compared, then cut.
    for (CGValueList* list : lists) {
        bool known = false;
        for (int32_t i = 1; seriesList && i <= seriesList->Count() && !known; ++i)
            known = list->Series() == static_cast<CGSeries*>(seriesList->At(i));
        if (list->Series() && !known) list->AdoptSeries(nullptr);
    }
    if (!seriesList) return;
    for (int32_t i = 1; i <= seriesList->Count(); ++i)
        static_cast<CGSeries*>(seriesList->At(i))->AdoptStoredLists();
    seriesList->AdoptOwner(this);
    for (int32_t i = 1; i <= seriesList->Count(); ++i)
        static_cast<CGSeries*>(seriesList->At(i))->AdoptStoredDisplayers();
    // The older layout is read outside the field walk.
    const bool olderLayout = pb && !pb->inFieldWalk;
    bool dropped = false;
    for (int32_t i = 1; i <= seriesList->Count(); ++i) {
        auto* series = static_cast<CGSeries*>(seriesList->At(i));
        dropped = series->DropStaleXDataEntries() > 0 || dropped;
        // Linked to the chart now: colours naming none of the document's draw styles go.
        series->CommonProperties().Normalise(this);
        if (olderLayout) series->FlattenExtra(kFlattenClusterRead, pb);
    }
    if (dropped) SetClusterDirty();
}

// Layout records stored under their older record id, or under any id by the one code version
// that wrote them so, are the same 50 bytes: the list takes the present id without converting.
std::unordered_set<const CObject*> CGContents::LiveReferenceOwners() const {
    std::unordered_set<const CObject*> live;
    for (const CGValueList* list : lists)
        live.insert(list);
    for (const CObject* helper :
         {static_cast<const CObject*>(contentsHelper), static_cast<const CObject*>(titleHelper),
          static_cast<const CObject*>(legendHelper), static_cast<const CObject*>(type)})
        if (helper) live.insert(helper);
    for (int slot = 1; type && slot <= 4; ++slot)
        if (const CGScaler* axis = type->Axis(slot)) live.insert(axis);
    for (int32_t i = 1; seriesList && i <= seriesList->Count(); ++i)
        if (const auto* series = static_cast<const CGSeries*>(seriesList->At(i))) {
            live.insert(series);
            series->AddValueListsTo(&live);
        }
    return live;
}

namespace {
// A chart-part object read back: one of another class (a damaged cluster) goes and a missing
// one is made; the one kept answers to this chart.
template <class THelper>
void AdoptHelper(CGContents* contents, THelper** helper, uint32_t classTag) {
    if (*helper && !(*helper)->IsA(classTag)) {
        (*helper)->Release();
        *helper = nullptr;
    }
    if (!*helper)
        *helper = new THelper(contents);
    else
        (*helper)->SetNextActor(contents);
}
} // namespace

void CGContents::AdoptStoredHelpers() {
    AdoptHelper(this, &contentsHelper, kCGContentsHelperClassTag);
    AdoptHelper(this, &titleHelper, kCGTitleHelperClassTag);
    AdoptHelper(this, &legendHelper, kCGLegendHelperClassTag);
}

// The chart type read back works for this chart again: its axes are the chart's own (in the
// axis dictionary under their keys) and the 3D view takes the type's stored rotation. A type
// of another class (a damaged cluster) is dropped.
void CGContents::AdoptStoredType() {
    if (type && !type->IsA(kCGTypeClassTag)) {
        type->Release();
        type = nullptr;
    }
    if (!type) return;
    type->SetNextActor(this);
    for (int slot = 1; slot <= 4; ++slot)
        if (CGScaler* axis = type->Axis(slot); axis && axis->AxisKey() != 0) {
            if (!axis->Contents()) axis->SetNextActor(this);
            ScalerDict()->Set(axis->AxisKey(), axis, nullptr);
        }
    // The 3D settings stored with the chart keep their own angles (fractions of a degree
    // too) while they agree with the type's whole degrees; a chart stored before it kept
    // them, or whose settings disagree, is turned as its type says.
    CGView3DParam* p = ViewParams();
    const double stored[3] = {p->RotX(), p->RotY(), p->RotZ()};
    bool agree = true;
    for (int i = 0; i < 3; ++i)
        agree = agree && std::fabs(stored[i] - type->Rotation(i)) <= 0.5;
    if (!agree) p->SetRotate(type->Rotation(0), type->Rotation(1), type->Rotation(2));
}

void CGContents::AdoptStoredRecordType(TFEFlattenPB* pb) {
    CContainers* slots = Containers();
    if (!slots || slots->DataClassIndex() <= 0) return;
    CDocuClassList* dict = pb ? pb->classList : nullptr;
    const uint32_t stored = dict && slots->DataClassIndex() <= dict->Count()
                                ? dict->ClassType(slots->DataClassIndex())
                                : slots->ClientDataType();
    if (stored == kTypeGStorePerView) return;
    bool adopt = stored == kTypeGStorePerViewOld;
    if (!adopt) {
        uint8_t stamp[4] = {};
        CMivoDocument* document = ChartDocument();
        adopt = document && document->GetDocuLastCodeVersion(kProductCodeName, stamp) &&
                std::memcmp(stamp, kRecordsAnyTypeVersion, sizeof stamp) == 0;
    }
    if (adopt) slots->SilentSetClientDataType(pb, kTypeGStorePerView);
}

// Open and conversion views are made anew each time: their stored entries go once the chart is
// read.
void CGContents::DropOpenViewRecords() {
    CContainers* slots = Containers();
    if (!slots) return;
    for (int32_t i = slots->Count(); i >= 1; --i) {
        if (!slots->ElementValid(i)) continue;
        uint8_t bytes[kRecordImageBytes];
        int32_t size = 0;
        TAddress address;
        slots->GetAt(i, &address, nullptr, bytes, kRecordImageBytes, &size);
        if (size != kRecordImageBytes) continue;
        TGStorePerView record;
        GetRecordImage(bytes, &record);
        if (record.kind & kStoreKindDropped) slots->DeInstallFromContainer(i, address);
    }
}

namespace {

// A new chart heading a new cluster of the item container of `destination`'s document, or a
// free one when there is no such container; the caller gets the creation reference.
CGContents* NewChartHead(CObject* destination) {
    CDocument* document = destination ? destination->Document() : nullptr;
    auto* store = document ? dynamic_cast<IClusterStore*>(document->ItemContainer()) : nullptr;
    if (!store) return new CGContents(destination);
    return NewClusterHead(store, kCGContentsClassTag,
                          [](CObject* placeholder) { return new CGContents(placeholder); });
}

} // namespace

CObject* CGContents::Clone(TClonePB* pb) {
    if (pb->phase == kClonePassCleanup) {
        // The copy is whole now: it gets its print handler as a new chart does.
        if (auto* copy = dynamic_cast<CGContents*>(pb->result); copy && copy != this)
            copy->AttachPrintHandler();
        return CMivoComponent::Clone(pb);
    }
    if (pb->phase == kClonePassTransfer) {
        // The copy's styles become valid in its own document.
        if (auto* source = dynamic_cast<CGContents*>(pb->destination); source && source != this)
            TakeStylesFrom(source);
        return CMivoComponent::Clone(pb);
    }
    if (pb->phase != kClonePassMake || pb->result) return CMivoComponent::Clone(pb);
    if (pb->value1 != 0 && pb->value1 != kClonePurposePiece) ThrowError(kStatusCgCloneRefused);
    constexpr uint32_t kTypeTokenValue = 0x64040;
    constexpr uint32_t kTypeTokenListValue = 0x42040;
    const bool partial =
        pb->value1 == kClonePurposePiece && pb->element &&
        (pb->element->Type() == kTypeTokenValue || pb->element->Type() == kTypeTokenListValue);
    CGContents* head = NewChartHead(pb->destination);
    pb->result = head;
    // A copy that fails at any step (its entering, or the copy of a member) leaves no chart
    // made for it behind.
    return MakeCopyOrDrop(pb, head, [&] { return MakeCopyOf(pb, partial); });
}

CObject* CGContents::MakeCopyOf(TClonePB* pb, bool partial) {
    // The component base enters the copy in its document's list and names it.
    CObject* made = CMivoComponent::Clone(pb);
    auto* copy = dynamic_cast<CGContents*>(made);
    if (!copy) return made;
    // The target document records the pair: the copies of the chart's objects and of its
    // container entries (the frame that shows it) find the copy by it.
    CMivoDocument* target = CGCloneTargetDocument(pb);
    if (target && target->CloneLevel() > 0) target->AddClone(this, nullptr, copy, nullptr);
    copy->legendPlace = legendPlace;
    copy->titlePlace = titlePlace;
    copy->reservedA = reservedA;
    copy->reservedB = reservedB;
    copy->graphRect = graphRect;
    copy->titleRect = titleRect;
    copy->legendRect = legendRect;
    uint16_t flags = static_cast<uint16_t>(displayFlags & ~kDisplaySeveralViews);
    if (partial)
        flags = static_cast<uint16_t>(
            (flags & ~(kDisplayFreePlacement | kDisplayTitleShown | kDisplayLegendShown)) |
            kDisplayGraphShown);
    copy->displayFlags = flags;
    // The styles are taken over in the fix-up pass (or at once outside a clone operation).
    copy->blackStyle = 0;
    copy->defaultFillStyle = 0;
    copy->displayerGroup = displayerGroup;
    copy->galleryGroup = galleryGroup;
    copy->galleryEntry = galleryEntry;
    copy->kinds = kinds;
    CloneMembersInto(copy, pb);
    if (!target || target->CloneLevel() == 0) copy->TakeStylesFrom(this);
    pb->result = copy;
    pb->value1 = kClonePurposePiece;
    return copy;
}

void CGContents::CloneMembersInto(CGContents* copy, TClonePB* pb) {
    // The title's text goes with the chart, into the copy's module document (a copy made
    // outside any document, a dialog's preview, keeps no texts).
    if (titleHelper && copy->titleHelper && titleHelper->TextPart() > 0 && copy->ChartDocument()) {
        CGModuleDocument* source = ModuleDocument();
        CGModuleDocument* into = copy->ModuleDocument();
        if (source && into && copy->titleHelper->TextPart() == 0)
            copy->titleHelper->SetTextPart(static_cast<int32_t>(
                into->CloneSTPartFrom(source, static_cast<uint32_t>(titleHelper->TextPart()))));
    }
    {
        CObject* into = copy->ViewParams();
        CMivoDocument::CloneIfNeedBe(&viewParams, pb, copy, &into);
    }
    // The axes first: the type's copy takes the copies of its axes by their keys.
    for (int32_t i = 1; scalerDict && i <= scalerDict->Count(); ++i) {
        CObject* axis = nullptr;
        uint32_t key = 0;
        if (!scalerDict->Get(i, &axis) || !axis || !scalerDict->Key(i, &key)) continue;
        CObject* made = nullptr;
        CMivoDocument::CloneIfNeedBe(axis, pb, copy, &made);
        if (!made) continue;
        copy->ScalerDict()->Set(key, made, nullptr);
        made->Release();
    }
    if (type) {
        CObject* made = nullptr;
        CMivoDocument::CloneIfNeedBe(type, pb, copy, &made);
        if (auto* madeType = dynamic_cast<CGType*>(made)) copy->SetType(madeType);
        if (made) made->Release();
    }
    for (CGValueList* list : lists) {
        CObject* made = nullptr;
        CMivoDocument::CloneIfNeedBe(list, pb, copy, &made);
        if (auto* madeList = dynamic_cast<CGValueList*>(made)) copy->AddValueList(madeList);
        if (made) made->Release();
    }
    for (int32_t i = 1; seriesList && i <= seriesList->Count(); ++i) {
        CGSeries* series = seriesList->QuickGetCGSeries(static_cast<int16_t>(i), 1);
        if (!series) continue;
        CObject* made = nullptr;
        CMivoDocument::CloneIfNeedBe(series, pb, copy, &made);
        if (auto* madeSeries = dynamic_cast<CGSeries*>(made))
            copy->AddSeries(madeSeries, i < seriesList->FirstOverlay() ? 1 : 2);
        if (made) made->Release();
    }
}

void CGContents::TakeStylesFrom(CGContents* source) {
    CDrawStyleList* from = source->DrawStyles();
    CDrawStyleList* to = DrawStyles();
    if (!to) return;
    blackStyle = CGStyleInto(from, to, source->blackStyle);
    defaultFillStyle = CGStyleInto(from, to, source->defaultFillStyle);
    if (titleHelper) titleHelper->TakeStylesFrom(source->titleHelper, from, to);
    CMivoDocument* fromDocument = source->ChartDocument();
    CMivoDocument* toDocument = ChartDocument();
    if (legendHelper)
        legendHelper->TakeStylesFrom(source->legendHelper, from, to,
                                     fromDocument ? fromDocument->TextStyles() : nullptr,
                                     toDocument ? toDocument->TextStyles() : nullptr);
}

CGSelObject* CGContents::SelObject() const {
    return contentsHelper;
}

namespace {
// The view's rotation about x, y and z, as 16.16 fractions of a full turn.
int RotationAxisOf(uint32_t tag) {
    return tag == kPropCgRotationX   ? 0
           : tag == kPropCgRotationY ? 1
           : tag == kPropCgRotationZ ? 2
                                     : -1;
}

// The eye and light settings: which one a tag names.
enum class TViewSetting { kNone, kEyeX, kEyeY, kDistance, kLightX, kLightY, kLightZ };
TViewSetting ViewSettingOf(uint32_t tag) {
    switch (tag) {
    case kPropCgViewpointX:
        return TViewSetting::kEyeX;
    case kPropCgViewpointY:
        return TViewSetting::kEyeY;
    case kPropCgViewDistance:
        return TViewSetting::kDistance;
    case kPropCgLightX:
        return TViewSetting::kLightX;
    case kPropCgLightY:
        return TViewSetting::kLightY;
    case kPropCgLightZ:
        return TViewSetting::kLightZ;
    default:
        return TViewSetting::kNone;
    }
}

int16_t WholeSetting(double v) {
    if (!(v == v)) return 0;
    return static_cast<int16_t>(std::clamp(std::trunc(v), -32768.0, 32767.0));
}

bool LightIsOff(const TGVector& v) {
    return v.x == 0 && v.y == 0 && v.z == 0;
}
} // namespace

int32_t CGContents::GetViewSetting(uint32_t tag, TValue* out) {
    const TViewSetting which = ViewSettingOf(tag);
    // Flat charts have no eye or light.
    if (!(displayFlags & (kDisplay3DOneLayer | kDisplay3D))) return kStatusPropertyRefused;
    CGView3DParam* p = ViewParams();
    const TGVector& eye = p->Viewpoint();
    const TGVector& light = p->Light();
    double v = 0;
    switch (which) {
    case TViewSetting::kEyeX:
        v = eye.x;
        break;
    case TViewSetting::kEyeY:
        v = eye.y;
        break;
    case TViewSetting::kDistance:
        v = p->MinViewpointDistance();
        break;
    case TViewSetting::kLightX:
        v = light.x;
        break;
    case TViewSetting::kLightY:
        v = light.y;
        break;
    case TViewSetting::kLightZ:
        v = light.z;
        break;
    case TViewSetting::kNone:
        return kStatusPropertyRefused;
    }
    if (out) out->Set(kTypeInt16, static_cast<uint16_t>(WholeSetting(v)));
    return 0;
}

int32_t CGContents::SetViewSetting(uint32_t tag, const TValue* value) {
    const TViewSetting which = ViewSettingOf(tag);
    if (which == TViewSetting::kNone || !value) return kStatusPropertyRefused;
    CGView3DParam* p = ViewParams();
    TGVector eye = p->Viewpoint();
    TGVector light = p->Light();
    int32_t r = 0;
    switch (which) {
    case TViewSetting::kEyeX:
        r = ReadPropValue(value, &eye.x, -kCgViewpointLimit, kCgViewpointLimit);
        break;
    case TViewSetting::kEyeY:
        r = ReadPropValue(value, &eye.y, -kCgViewpointLimit, kCgViewpointLimit);
        break;
    case TViewSetting::kDistance: {
        double d = p->MinViewpointDistance();
        r = ReadPropValue(value, &d, kCgMinViewDistance, kCgMaxViewDistance);
        // The eye stands at the distance, which is the least the views may use too.
        if (r == kReadChanged || eye.z != d) {
            eye.z = d;
            p->SetMinViewpointDistance(d);
            r = kReadChanged;
        }
        break;
    }
    case TViewSetting::kLightX:
    case TViewSetting::kLightY:
    case TViewSetting::kLightZ: {
        double* at = which == TViewSetting::kLightX   ? &light.x
                     : which == TViewSetting::kLightY ? &light.y
                                                      : &light.z;
        int16_t whole = WholeSetting(*at);
        r = ReadPropValue(value, &whole, INT16_MIN, INT16_MAX);
        if (r == kReadChanged) {
            const bool wasOff = LightIsOff(p->Light());
            *at = whole;
            // A light at the origin is no light: lighting goes with it.
            if (wasOff != LightIsOff(light))
                p->SetFlags(static_cast<uint8_t>(LightIsOff(light) ? p->Flags() & ~kView3DLighting
                                                                   : p->Flags() | kView3DLighting));
        }
        break;
    }
    case TViewSetting::kNone:
        break;
    }
    if (r < 0) return r;
    if (r != kReadChanged) return 0;
    p->SetViewpoint(eye);
    p->SetLight(light);
    InvalidateCache(false, true);
    InvalidateViews();
    return kCgChangedLayout;
}

int32_t CGContents::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    if (ViewSettingOf(tag) != TViewSetting::kNone) return GetViewSetting(tag, out);
    if (const int axis = RotationAxisOf(tag); axis >= 0) {
        CGView3DParam* p = ViewParams();
        const double angle = axis == 0 ? p->RotX() : axis == 1 ? p->RotY() : p->RotZ();
        if (out) out->Set(kTypeCgTurnFraction, static_cast<uint32_t>(CgAngleToTurn(angle)));
        return 0;
    }
    // The calculation engine reaches the chart's formulas through its interface.
    if (tag == kPropCalcInterface) {
        if (out)
            out->Set(kTypeCalcInterface,
                     reinterpret_cast<uintptr_t>(static_cast<CCalcInterface*>(CalcInterface())));
        return 0;
    }
    if (tag == kPropCgFreePlacement) {
        if (out) out->Set(kTypeBoolean, FreePlacement() ? 1u : 0u);
        return 0;
    }
    if (tag == kPropCgTitlePlace)
        return ReadPropValueTitlePlace(out, &titlePlace, true) ? 0 : kStatusPropertyRefused;
    if (tag == kPropCgLegendPlace)
        return ReadPropValueLegendPlace(out, &legendPlace, true) ? 0 : kStatusPropertyRefused;
    // The gallery entry last applied, and its group's name.
    if (tag == kElemCgGalleryEntry) {
        if (out) out->AddToList(kTypeInt16, static_cast<uint16_t>(galleryEntry), true);
        return 0;
    }
    if (tag == kElemCgGalleryGroupName) {
        CGModule* module = CGModule::sCGModule;
        if (module) module->BuildLists();
        TempRef<CStr> name(module ? module->GetGalleryGroupNameForTag(galleryGroup) : nullptr);
        if (out && name) {
            TValue value;
            value.Set(name.Get(), kCStrClassTag);
            out->AddToList(&value, true, true);
        }
        return 0;
    }
    return CMivoComponent::GetProperty(tag, out, parameter, flag);
}

int32_t CGContents::SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) {
    if (ViewSettingOf(tag) != TViewSetting::kNone) return SetViewSetting(tag, value);
    if (const int axis = RotationAxisOf(tag); axis >= 0) {
        if (!value) return kStatusPropertyRefused;
        int32_t turn = 0;
        if (value->Type() == kTypeCgTurnFraction) {
            turn = static_cast<int32_t>(static_cast<uint32_t>(value->payload));
        } else {
            TValue* converted = value->Convert(kTypeCgTurnFraction);
            if (!converted) return kStatusPropertyRefused;
            turn = static_cast<int32_t>(static_cast<uint32_t>(converted->payload));
            converted->Release();
        }
        CGView3DParam* p = ViewParams();
        double angles[3] = {p->RotX(), p->RotY(), p->RotZ()};
        const double angle = CgTurnToAngle(turn);
        if (CgAngleToTurn(angles[axis]) == turn) return 0;
        angles[axis] = angle;
        p->SetRotate(angles[0], angles[1], angles[2]);
        SetViewRotation(axis, angle);
        // The chart type keeps the whole degrees with the chart.
        if (type)
            type->SetRotation(
                axis, static_cast<int16_t>(std::clamp(std::lround(angle), -32768L, 32767L)));
        InvalidateCache(false, true);
        InvalidateViews();
        return kCgChangedLayout;
    }
    if (tag == kPropCgFreePlacement) {
        bool on = FreePlacement();
        if (ReadPropValueBoolean(value, &on) < 0) return kStatusPropertyRefused;
        return CgSetFreePlacement(this, on) ? kCgChangedLayout : 0;
    }
    if (tag == kPropCgTitlePlace || tag == kPropCgLegendPlace) {
        uint16_t* place = tag == kPropCgTitlePlace ? &titlePlace : &legendPlace;
        uint16_t code = *place;
        auto* in = const_cast<TValue*>(value);
        const bool known = tag == kPropCgTitlePlace ? ReadPropValueTitlePlace(in, &code, false)
                                                    : ReadPropValueLegendPlace(in, &code, false);
        if (!known) return kStatusPropertyRefused;
        if (code == *place) return 0;
        *place = code;
        return kCgChangedLayout;
    }
    // The chart's kind and its display mode are the chart area's.
    if ((tag == kPropCgChartType || tag == kPropCgTypeDisplayMode) && contentsHelper)
        return contentsHelper->SetProperty(tag, value, parameter);
    return CMivoComponent::SetProperty(tag, value, parameter);
}

CGContents::~CGContents() {
    if (objectIndex) {
        // The index stops observing the lists before they go; one a palette still holds no
        // longer reaches the chart.
        objectIndex->DeInstall();
        objectIndex->Release();
    }
    // A list or series that outlives the contents must not reach it.
    for (CGValueList* list : lists) {
        list->OwnerGone(this);
        list->Release();
    }
    if (seriesList) {
        for (int32_t i = 1; i <= seriesList->Count(); ++i)
            if (auto* series = static_cast<CGSeries*>(seriesList->At(i)))
                series->ListsOwnerGone(this);
        seriesList->Release();
    }
    if (type) type->Release();
    if (typeProperties) typeProperties->Release();
    if (xdataList) xdataList->Release();
    if (scalerDict) scalerDict->Release();
    if (selection) {
        // A window's target may hold the selection longer than the chart lives.
        selection->ContentsGone();
        selection->Release();
    }
    for (CGSelObject* helper :
         std::initializer_list<CGSelObject*>{contentsHelper, titleHelper, legendHelper})
        if (helper) helper->Release();
    if (pool) pool->Release();
    if (calcInterface) {
        calcInterface->Release();
    }
    if (references) references->Release();
    if (storedLists) storedLists->Release();
    if (oldReferences) oldReferences->Release();
}

CGCalcInterface* CGContents::CalcInterface() {
    if (!calcInterface) calcInterface = new CGCalcInterface(this);
    return calcInterface;
}

void CGContents::SetOldReferences(CGOldRefereList* old) {
    if (old) old->AddRef();
    if (oldReferences) oldReferences->Release();
    oldReferences = old;
}

void CGContents::ConvertOldReferences(CGOldRefereList* old) {
    if (!old) return;
    // Freed however the conversion ends: a damaged list refused midway would otherwise be left,
    // with the owners it holds, once the chart no longer names it. Its holds on the owners go
    // first, so that a list still held otherwise (a damaged cluster's next list naming it)
    // keeps none, and it goes through the cluster's pass: its stored pointers may lead back to
    // it (a next list naming the list itself), a cycle that a plain release would keep for good
    // once the chart no longer reaches it.
    const std::vector<CObject*> held{old};
    try {
        if (!references) references = new CGReferenceList(this, 0);
        old->ConvertInto(references);
        references->KeepOnlyChartOwners(LiveReferenceOwners());
    } catch (...) {
        old->GiveBackOwners();
        gClassList->ReleaseObjects(held);
        throw;
    }
    old->GiveBackOwners();
    gClassList->ReleaseObjects(held);
}

bool CGContents::Do2D() {
    displayFlags = static_cast<uint16_t>((displayFlags & ~kDisplayDimensions) | kDisplay2D);
    return false;
}

bool CGContents::Do3D() {
    displayFlags = static_cast<uint16_t>((displayFlags & ~kDisplayDimensions) | kDisplay3D);
    return true;
}

void CGContents::ValidateDimension(const TGDimensionRule& allowed) {
    struct TStep {
        uint16_t bit;
        bool possible;
        uint16_t next[3];
    };
    const TStep steps[] = {
        {kDisplay2D, allowed.flat, {kDisplay2DDepth, kDisplay3DOneLayer, kDisplay3D}},
        {kDisplay2DDepth, allowed.flatDepth, {kDisplay2D, kDisplay3DOneLayer, kDisplay3D}},
        {kDisplay3DOneLayer, allowed.oneLayer3D, {kDisplay2DDepth, kDisplay3D, kDisplay2D}},
        {kDisplay3D, allowed.full3D, {kDisplay3DOneLayer, kDisplay2DDepth, kDisplay2D}},
    };
    auto possible = [&](uint16_t bit) {
        for (const TStep& s : steps)
            if (s.bit == bit) return s.possible;
        return false;
    };
    // Each check sees the flags as the steps before left them.
    for (const TStep& step : steps) {
        if (!(displayFlags & step.bit) || step.possible) continue;
        displayFlags = static_cast<uint16_t>(displayFlags & ~kDisplayDimensions);
        for (uint16_t candidate : step.next)
            if (possible(candidate)) {
                displayFlags = static_cast<uint16_t>(displayFlags | candidate);
                break;
            }
    }
}

void CGContents::SetSectionIndex(int16_t index, uint32_t flags) {
    if (sectionIndex != 0 && !ChartDocument()) ThrowError(kStatusCgNoDocument);
    displayFlags = static_cast<uint16_t>(displayFlags | (flags & 0xFFFF));
    sectionIndex = index;
}

void CGContents::InsertView(CView* view, uint16_t viewFlags) {
    if (!view) return;
    views.emplace_back(view, viewFlags);
    if (views.size() > 1) displayFlags |= kDisplaySeveralViews;
}

void CGContents::RemoveView(CView* view) {
    std::erase_if(views, [view](const auto& v) { return v.first == view; });
    if (views.size() <= 1)
        displayFlags = static_cast<uint16_t>(displayFlags & ~kDisplaySeveralViews);
}

std::vector<CView*> CGContents::ViewsPassing(const TValue* part, uint32_t which) const {
    std::vector<CView*> out;
    for (const auto& [view, flags] : views) {
        const bool open = (flags & 0x0001) != 0;
        if (part || which == 0 || (which == kCgViewsOpenOnly && open) ||
            (which == kCgViewsPlainOnly && !open))
            out.push_back(view);
    }
    return out;
}

int32_t CGContents::CountContainers() const {
    CContainers* slots = Containers();
    return slots ? slots->Count() : 0;
}

int32_t CGContents::InstallInContainer(const TToken* container) {
    TGStorePerView record;
    GetStoreForView(0, &record);
    uint8_t bytes[kRecordImageBytes];
    PutRecordImage(record, bytes);
    CContainers* slots = MakeContainers(kTypeGStorePerView);
    if (container) return slots->InstallInContainer(container, 0, bytes, kRecordImageBytes);
    // A slot whose host is told later (a view made for the chart itself).
    uint8_t head[kContHeadWithTransformBytes];
    const int32_t headSize = PackContHead(TContData{}, head);
    std::vector<uint8_t> element(head, head + headSize);
    element.insert(element.end(), bytes, bytes + kRecordImageBytes);
    return slots->InsertBefore(slots->Count() + 1, nullptr, element.data(),
                               static_cast<int16_t>(element.size()), true);
}

void CGContents::GetStoreForView(int32_t index, TGStorePerView* record) const {
    if (!record) return;
    if (index >= 1 && index <= CountContainers()) {
        uint8_t bytes[kRecordImageBytes];
        int32_t size = 0;
        Containers()->GetAt(index, nullptr, nullptr, bytes, kRecordImageBytes, &size);
        if (size == kRecordImageBytes) {
            GetRecordImage(bytes, record);
            return;
        }
    }
    *record = TGStorePerView{};
    record->kind = kStoreKindPlain;
    record->graph = graphRect;
    record->title = titleRect;
    record->legend = legendRect;
}

void CGContents::ReplaceStoreForView(int32_t index, const TGStorePerView& record) {
    if (index >= 1 && index <= CountContainers()) {
        uint8_t bytes[kRecordImageBytes];
        PutRecordImage(record, bytes);
        Containers()->ReplaceAt(index, nullptr, nullptr, bytes, kRecordImageBytes);
        return;
    }
    graphRect = record.graph;
    titleRect = record.title;
    legendRect = record.legend;
}

TPoint CGContents::PrintPageSize() const {
    TPoint page;
    // The handler reads the page format once and keeps it until the page setup changes.
    auto* handler = static_cast<CGPrintHandler*>(FindBehavior(kCGPrintHandlerClassTag));
    if (handler && handler->GetPageFormat(&page, nullptr)) return page;
    return TPoint(kCgDefaultWidth, kCgDefaultHeight);
}

TPoint CGContents::GetComponentSize() const {
    if (!FreePlacement()) return PrintPageSize();
    // The union of the parts that are shown, from the origin.
    Fixed right = 0, bottom = 0;
    auto add = [&](const TRect& r, bool shown) {
        if (!shown) return;
        right = std::max(right, r.right);
        bottom = std::max(bottom, r.bottom);
    };
    add(graphRect, (displayFlags & kDisplayGraphShown) != 0);
    add(titleRect, (displayFlags & kDisplayTitleShown) != 0);
    add(legendRect, (displayFlags & kDisplayLegendShown) != 0);
    return TPoint(right, bottom);
}

void CGContents::SetType(CGType* t) {
    if (t == type) return;
    if (t) t->AddRef();
    CGType* old = type;
    if (old && t) {
        // A change of kind: the settings that must survive go into the dictionaries, and the
        // category colours move to the new type.
        old->RegisterCGTypeProperties(true);
        CFixedList* colours = nullptr;
        old->ExchangeCategoryColours(nullptr, &colours);
        CFixedList* theirs = nullptr;
        t->ExchangeCategoryColours(colours, &theirs);
        if (theirs) theirs->Release();
    }
    type = t;
    if (old) old->Release();
    if (old && t) t->RegisterCGTypeProperties(false);
}

CPropertyDict* CGContents::TypePropertyDict(CObject* owner, bool* made) {
    if (made) *made = false;
    if (!typeProperties && owner) {
        typeProperties = new CPropertyDict(this, true, 0);
        if (made) *made = true;
    }
    return typeProperties;
}

bool CGContents::ColourDictEntry(uint32_t tag, int16_t* style) const {
    const auto at = colourDict.find(tag);
    if (at == colourDict.end()) return false;
    if (style) *style = at->second;
    return true;
}

CObjectDict* CGContents::ScalerDict() {
    if (!scalerDict) scalerDict = new CObjectDict(this, kCGScalerClassTag, true, 0);
    return scalerDict;
}

CGSeriesXDataList* CGContents::MakeXDataList() {
    if (!xdataList) {
        WantChange();
        xdataList = new CGSeriesXDataList(this);
    }
    return xdataList;
}

CDrawStyleList* CGContents::DrawStyles() const {
    if (drawStyles) return drawStyles;
    CMivoDocument* document = ChartDocument();
    return document ? document->DrawStyleList() : nullptr;
}

CGView3DParam* CGContents::ViewParams() {
    return &viewParams;
}

int16_t CGContents::CutColor(int16_t colour, uint8_t viewFlags) const {
    constexpr uint8_t kCutModeBits = kView3DCutBlack | kView3DDrawingBox;
    return (viewFlags & kCutModeBits) == kView3DCutBlack ? blackStyle : colour;
}

int16_t CGContents::DefaultFill() {
    CDrawStyleList* styles = DrawStyles();
    const int16_t index = styles ? styles->DefaultFillStyle() : 0;
    if (index <= 0) return 0;
    styles->UseFreeAt(index, true);
    return index;
}

int16_t CGContents::DefaultLine(uint8_t flags) {
    CDrawStyleList* styles = DrawStyles();
    if (!styles) return 0;
    int16_t index = styles->StandardStyle((flags & kDefaultLineSecond) ? kStdLine2 : kStdLine1);
    if (index <= 0) return 0;
    styles->UseFreeAt(index, true);
    const auto set = [&](uint32_t tag, const TValue& value) {
        styles->SetLineStyleProp(&index, tag, &value, 0);
    };
    if (flags & kDefaultLineThin) {
        TValue width;
        width.Set(kTypeLineWidth, kFixedOne);
        set(kLinePropWidth, width);
    }
    TValue caps;
    if (flags & kDefaultLineSquareCaps) {
        caps.Set(kTypeEnumeration, kCgCapsSquare);
        set(kLinePropCaps, caps);
    } else if (flags & kDefaultLineRound) {
        caps.Set(kTypeEnumeration, kCgCapsRound);
        set(kLinePropCaps, caps);
        TValue join;
        join.Set(kTypeEnumeration, kCgJoinRound);
        set(kLinePropJoin, join);
    }
    if (flags & kDefaultLineFillColour) {
        TValue colour;
        if (styles->GetFillStyleProp(styles->DefaultFillStyle(), kFillPropColor, &colour, true) ==
            0)
            set(kFillPropColor, colour);
    }
    return index;
}

CGSeriesList* CGContents::SeriesList() {
    if (!seriesList) seriesList = new CGSeriesList(this);
    return seriesList;
}

int32_t CGContents::CountSeries(int group) const {
    if (group < 1 || group > 3 || !seriesList) return 0;
    return seriesList->CountSeries(static_cast<uint16_t>(group));
}

CGSeries* CGContents::QuickGetCGSeries(int32_t position, int group) const {
    if (group < 1 || group > 3 || !seriesList) return nullptr;
    return seriesList->QuickGetCGSeries(static_cast<int16_t>(position),
                                        static_cast<uint16_t>(group));
}

void CGContents::AddSeries(CGSeries* series, int group) {
    if (!series || group < 1 || group > 2) return;
    if (series->OrderNr() == 0) series->SetOrderNr(NextSeriesNumber());
    SeriesList()->InsertSeriesAtEnd(series, static_cast<uint16_t>(group));
}

CGValueList* CGContents::GetValueList(uint32_t tag, uint16_t kindFlags) {
    for (CGValueList* list : lists)
        if (list->Tag() == tag) return list;
    if ((kindFlags & (kValueListKindText | kValueListKindCreate)) !=
        (kValueListKindText | kValueListKindCreate))
        return nullptr;
    TempRef<CGTextValueList> made(new CGTextValueList(this, tag, nullptr));
    made->Init();
    AddValueList(made.Get());
    return made.Get();
}

bool CGContents::IsSmallTextIndexUsedSomeWhere(uint32_t part, TToken* token) {
    if (part == 0) return false;
    const auto holds = [part](CGValueList* list) {
        auto* texts = dynamic_cast<CGTextValueList*>(list);
        for (int32_t i = 1; texts && i <= texts->Count(); ++i)
            if (texts->GetSTTextIndex(i) == static_cast<int32_t>(part)) return true;
        return false;
    };
    for (CGValueList* list : lists)
        if (holds(list)) {
            if (token) *token = TToken(SelObject(), nullptr);
            return true;
        }
    for (int32_t i = 1; seriesList && i <= seriesList->Count(); ++i)
        if (auto* series = static_cast<CGSeries*>(seriesList->At(i));
            series && holds(series->ValueList(kListTagLabelTexts))) {
            if (token) *token = TToken(series, nullptr);
            return true;
        }
    return false;
}

void CGContents::AddValueList(CGValueList* list) {
    if (!list) return;
    list->AddRef();
    lists.push_back(list);
    if (!storedLists) storedLists = new CObjectList(this, 0, 0, true, 0, kTypeObjectRef);
    storedLists->InsertBefore(storedLists->Count() + 1, list, true);
}

uint32_t CGContents::GetKindForValueList(uint32_t tag, bool second) const {
    const auto found = kinds.find({tag, second});
    return found == kinds.end() ? 0 : found->second;
}

void CGContents::RegisterValueListTypeAndKind(uint32_t tag, uint32_t kind, bool second) {
    kinds[{tag, second}] = kind;
}

int32_t CGContents::DefaultPicFormatName(uint32_t code) {
    struct TNamedFormat {
        uint32_t code;
        int32_t name;
    };
    static constexpr TNamedFormat kNamed[] = {
        {0x50657263, 1},  {0x74536563, 3},  {0x64536563, 5},  {0x744D696E, 7},  {0x644D696E, 9},
        {0x74486F75, 11}, {0x64486F75, 13}, {0x74446179, 15}, {0x64446179, 17}, {0x64576565, 19},
        {0x64576549, 21}, {0x644D6F6E, 23}, {0x64517561, 25}, {0x64596561, 27}, {0x50692020, 29},
    };
    for (const TNamedFormat& f : kNamed)
        if (f.code == code) return f.name;
    return 0;
}

int16_t CGContents::DefaultPicFormat(int16_t, uint32_t kind) const {
    if (kind == 0) return defaultFormat;
    if (kind == kPercentKind) return percentFormat;
    const int32_t name = DefaultPicFormatName(kind);
    if (name == 0) return kCgPlainFormat;
    const auto named = namedFormats.find(name);
    if (named != namedFormats.end()) return named->second;
    // Without the named format the plain number format stands.
    const int16_t found = const_cast<CGContents*>(this)->AcquireNamedFormat(name);
    return found > 0 ? found : kCgPlainFormat;
}

// The named format from the document's format list, compiled from the chart module's pairs
// when the list lacks it. Its name keeps one use of it, so the chart keeps the index without
// a use of its own; 0 when there is no list or no such format.
int16_t CGContents::AcquireNamedFormat(int32_t name) {
    CMivoDocument* document = ChartDocument();
    CFormatList* formats = document ? document->FormatList() : nullptr;
    if (!formats) return 0;
    int16_t format = 0;
    try {
        CDomain* domain = CgModuleEnded() ? nullptr : CgModuleDomain();
        CStr* text = NewResGetConstString(kCgFormatNameStrings, name, domain);
        if (!text) return 0;
        try {
            format =
                formats->AquireNamedFormat(*text, kCgFormatSearch, kCgFormatNameStrings, domain);
        } catch (...) {
            text->Release();
            throw;
        }
        text->Release();
    } catch (CException* e) {
        // A missing text or a format that does not compile leaves the plain format.
        e->Release();
        return 0;
    }
    if (format <= 0) return 0;
    formats->DeleteAt(format);
    namedFormats[name] = format;
    return format;
}

void CGContents::ConvertFormat(void* parameterBlock) {
    const auto* formats = static_cast<const TDocuFormatConversion*>(parameterBlock);
    if (formats->from < kCgFormatSeriesData || formats->to >= kCgFormatSeriesData) return;
    for (int32_t i = 1; seriesList && i <= seriesList->Count(); ++i) {
        CObject* series = seriesList->At(i);
        if (!series) continue;
        try {
            series->FlattenExtra(kFlattenConvertFormat, parameterBlock);
        } catch (CException* e) {
            // A series that cannot be converted keeps its data; the others go on.
            e->Release();
        }
    }
    IChanged(nullptr, nullptr, nullptr);
}

int32_t CGContents::Validations(uint32_t tag) const {
    const auto found = validations.find(tag);
    return found == validations.end() ? 0 : found->second;
}

void CGContents::InvalidateViews() {
    for (const auto& [view, flags] : views)
        if (view) view->Invalidate(nullptr, nullptr, 0);
}

CGSelection* CGContents::GetSelection(int make, const TValue*) {
    // One window shows the chart until the container views come.
    if (!selection && make == 1) selection = new CGSelection(this);
    return selection;
}

CGSelObjectsInd* CGContents::SelObjectsInd() {
    if (!objectIndex) objectIndex = new CGSelObjectsInd(this, kSelIndAllKinds);
    return objectIndex;
}

CMivoDocument* CGContents::ChartDocument() const {
    return chartDocument ? chartDocument : dynamic_cast<CMivoDocument*>(Document());
}

CGModuleDocument* CGContents::ModuleDocument() {
    CMivoDocument* document = ChartDocument();
    if (!document) return nullptr;
    CModuleDocument* found = document->LookupModuleDocument(kCgModuleKind);
    if (!found) {
        // The first chart of a document brings the chart module's part of it; the document
        // holds it.
        TempRef<CGModuleDocument> made(new CGModuleDocument(document));
        document->AddModuleDocument(made.Get());
        found = made.Get();
    }
    return dynamic_cast<CGModuleDocument*>(found);
}

void CGContents::NoteUser(int16_t code) {
    if (noteHook) noteHook(code);
    if (CGModuleDocument* module = ModuleDocument()) module->NoteUser(code);
}

void CGContents::ActualiseAutoDrawStyle(int16_t position, int16_t* style, uint8_t flags) {
    if (CGModuleDocument* module = ModuleDocument())
        module->ActualiseAutoDrawStyle(this, position, style, flags);
}

void CGContents::AutoColorsChanged() {
    // The series take their colours by their place, the overlay series after the main ones.
    int16_t position = 0;
    for (int group = 1; group <= 2; ++group)
        for (int32_t i = 1; i <= CountSeries(group); ++i)
            if (CGSeries* series = QuickGetCGSeries(i, group)) {
                ++position;
                series->ActualiseForeColor(
                    series->AutoColourPosition() > 0 ? series->AutoColourPosition() : position);
            }
    SetSeriesAllDirty();
    int32_t redraw = kCgChangedRedraw;
    IChanged(&redraw, this, nullptr);
}

void CGContents::IChanged(int32_t* result, CObject* who, const TValue* partCode) {
    const int32_t code = result ? *result : kCgChanged;
    switch (code) {
    case kCgChanged:
    case 0x1454818:
    case kCgChangedRecalc:
    case kCgChangedRedraw:
    case kCgChangedQuiet:
    case kCgChangedLayout: {
        // The views show the change: laid out and recalculated again, or only drawn again.
        if (code == kCgChangedRedraw) {
            InvalidateCache(true, false);
        } else if (code != kCgChangedQuiet) {
            InvalidateCache(true, true);
            InvalidateViews();
        }
        lastViewAction = code;
        ++changeCount;
        if (result) *result = kCgChanged;
        (who ? who : this)->Changed(0, true);
        displayFlags |= kDisplayEdited;
        IncDirty();
        if (HasObservers()) {
            constexpr uint32_t kTypeChartPartCode = 0x16D5840;
            TValue* part = partCode && partCode->Type() == kTypeChartPartCode
                               ? const_cast<TValue*>(partCode)
                               : nullptr;
            if (who) {
                TToken token(who, part);
                TMessage notice(kMsgCgChanged, this, 0, 1, kElemCgChangedObject, kEncodeCopy,
                                &token);
                NotifyObservers(&notice, true);
            } else {
                TMessage notice(kMsgCgChanged, this, 0);
                NotifyObservers(&notice, true);
            }
        }
        break;
    }
    case kCgNoDisplayerGroups:
    case kCgNoDisplayerGroups2:
        if (result) *result = kCgNoSmallTextPart;
        break;
    default:
        break;
    }
}
