// Storing a data series: its persistent fields, the reading constructor, the checks of what
// was read, relinking to its contents, setting a new series up, and what happens when it leaves
// the document, is converted to an older format or is cloned.
#include "extensions/Chartwork/model/series.h"

#include "components/styles/draw_style_list.h"
#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/lists/list32.h"
#include "core/lists/object_list.h"
#include "core/persistence/cluster.h"
#include "extensions/Chartwork/displayers/displayer.h"
#include "extensions/Chartwork/model/contents.h"
#include "extensions/Chartwork/model/module_document.h"
#include "extensions/Chartwork/model/series_xdata.h"
#include "extensions/Chartwork/model/value_list.h"
#include "extensions/Chartwork/types/chart_type.h"
#include "storage/documents/mivo_document.h"
#include "storage/documents/mivo_document_save.h"
#include "text/styles/text_styles.h"

namespace {

// The stored fields of a series, in the order it keeps them. The display dictionary is not
// stored yet.
constexpr uint32_t kFieldSeriesNamePart = 0x16B48E5;
constexpr uint32_t kFieldSeriesNameFormula = 0x16B48F5;
constexpr uint32_t kFieldSeriesPreferredDisplayer = 0x16B4865;
constexpr uint32_t kFieldSeriesCommon = 0x16B4885;
constexpr uint32_t kFieldSeriesDisplayer = 0x16B4855;
constexpr uint32_t kFieldSeriesDisplayState = 0x16B4815;
constexpr uint32_t kFieldSeriesEmptyValues = 0x16B4825;
constexpr uint32_t kFieldSeriesValueLists = 0x16B4895;
constexpr uint32_t kFieldSeriesTextStyle = 0x16B48A5;
constexpr uint32_t kFieldSeriesOrderNr = 0x16B48D5;
constexpr uint32_t kFieldSeriesIndexList = 0x16B4905;
constexpr uint32_t kFieldSeriesLabelDistance = 0x16B4915;
constexpr uint32_t kFieldSeriesLabelAngle = 0x16B4925;
constexpr uint32_t kFieldSeriesBits = 0x16B4935;
constexpr uint32_t kTypeObjectListRef = kCObjectListClassTag | 0x10;
constexpr uint32_t kTypeDisplayerRef = kCGDisplayerClassTag | 0x10;

// The text style a series takes where the chart's legend has none, and the name's alignment.
constexpr uint32_t kSeriesTextStyleClass = 0x1474042;
constexpr uint32_t kAlignLeft = 0x6C656674; // 'left'
// The default look of a new series: a thin round line.
constexpr uint8_t kNewSeriesLine = 0x0C;

CObject* MakeStoredSeries(const RItem& item, TClassInstanceSize size) {
    return new CGSeries(item, size);
}

} // namespace

TClass CGSeries::sClass(kCGSeriesClassTag, kCGSelObjectClassTag, 3, &CGSeries::RegisterClass);

void CGSeries::RegisterClass() {
    const int32_t c = gClassList->RegisterClass(&sClass, 0, sizeof(CGSeries), &MakeStoredSeries);
    const TClassField fields[] = {
        {kFieldSeriesNamePart, kTypeIndex, VL_FIELD_OFFSET(CGSeries, namePart)},
        {kFieldSeriesNameFormula, kTypeIndex, VL_FIELD_OFFSET(CGSeries, nameFormula)},
        {kFieldSeriesPreferredDisplayer, kTypeDisplayerRef,
         VL_FIELD_OFFSET(CGSeries, preferredDisplayer)},
        {kFieldSeriesCommon, kTCommonPropertiesTag, VL_FIELD_OFFSET(CGSeries, common)},
        {kFieldSeriesDisplayer, kTypeDisplayerRef, VL_FIELD_OFFSET(CGSeries, displayer)},
        {kFieldSeriesDisplayState, kTypeUInt16, VL_FIELD_OFFSET(CGSeries, displayState)},
        {kFieldSeriesEmptyValues, kTypeUInt16, VL_FIELD_OFFSET(CGSeries, emptyHandling)},
        {kFieldSeriesValueLists, kTypeObjectListRef, VL_FIELD_OFFSET(CGSeries, storedLists)},
        {kFieldSeriesTextStyle, kTypeIndex16, VL_FIELD_OFFSET(CGSeries, textStyle)},
        {kFieldSeriesOrderNr, kTypeIndex, VL_FIELD_OFFSET(CGSeries, orderNr)},
        {kFieldSeriesIndexList, kTypeList32Ptr, VL_FIELD_OFFSET(CGSeries, indexList)},
        {kFieldSeriesLabelDistance, kTypeFixed, VL_FIELD_OFFSET(CGSeries, labelDistance)},
        {kFieldSeriesLabelAngle, kTypeFixed, VL_FIELD_OFFSET(CGSeries, labelAngle)},
        {kFieldSeriesBits, kTypeUInt32, VL_FIELD_OFFSET(CGSeries, seriesBits)},
    };
    gClassList->AddFields(c, fields);
}

CGSeries::CGSeries(const RItem& item, TClassInstanceSize size) : CGSelObject(item, size) {}

// ---- after reading ----

void CGSeries::AddValueListsTo(std::unordered_set<const CObject*>* out) const {
    for (const auto& [tag, list] : lists)
        if (list) out->insert(static_cast<const CObject*>(list));
}

void CGSeries::AdoptStoredDisplayers() {
    // A field of another class (a damaged cluster) draws nothing of this series.
    for (CGDisplayer** d : {&displayer, &preferredDisplayer})
        if (*d && !(*d)->IsA(kCGDisplayerClassTag)) {
            (*d)->Release();
            *d = nullptr;
        }
    if (displayer) displayer->RegisterCGSeriesProperties(this, false);
    if (preferredDisplayer && preferredDisplayer != displayer)
        preferredDisplayer->RegisterCGSeriesProperties(this, false);
}

void CGSeries::AdoptStoredLists() {
    for (auto& [tag, list] : lists)
        list->Release();
    lists.clear();
    for (int32_t i = 1; storedLists && i <= storedLists->Count(); ++i)
        if (!CObject::IsA(storedLists->At(i), kCGValueListClassTag) ||
            storedLists->Find(storedLists->At(i)) != i)
            ThrowError(kStatusBadCluster);
    for (int32_t i = 1; storedLists && i <= storedLists->Count(); ++i) {
        auto* list = static_cast<CGValueList*>(storedLists->At(i));
        // The list is this series' own, whatever series its stored back link named.
        list->AdoptSeries(this);
        CGValueList*& slot = lists[list->Tag()];
        if (slot) continue; // a second list of one tag stays stored but unused
        list->AddRef();
        slot = list;
    }
}

void CGSeries::ChangeLinkToContents(CGContents* contents) {
    if (Contents() != contents) SetNextActor(contents);
    for (auto& [tag, list] : lists)
        list->AdoptContents(contents);
}

int32_t CGSeries::DropStaleXDataEntries() {
    if (!indexList) return 0;
    CGSeriesXDataList* list = XData();
    int32_t dropped = 0;
    for (int32_t n = 1; n <= indexList->Count(); ++n) {
        const int32_t e = indexList->At(n);
        if (e == 0) continue;
        if (list && e >= 1 && e <= list->Count() && list->UseCountAt(e) > 0) continue;
        indexList->ReplaceAt(n, 0);
        ++dropped;
    }
    CheckXDataLists(-1);
    return dropped;
}

// ---- setting up, leaving, converting ----

void CGSeries::Init() {
    CGSelObject::Init();
    CGContents* contents = Contents();
    if (!contents) return;
    CMivoDocument* document = contents->ChartDocument();
    CTextStyles* styles = document ? document->TextStyles() : nullptr;
    if (styles && textStyle == 0) {
        // The default comes with one use for the series.
        textStyle = static_cast<int16_t>(styles->DefaultStyleIndex(kSeriesTextStyleClass));
    }
    if (const int16_t line = contents->DefaultLine(kNewSeriesLine); line > 0) {
        SetForeColor(0, line);
        SetExtraColor(0, line);
        SetBackColor(0, line);
        if (CDrawStyleList* draw = contents->DrawStyles()) draw->UseFreeAt(line, false);
    }
    sliceCount = 1;
    sliceGroup = 0;
    if (CGModuleDocument* module = contents->ModuleDocument(); module && namePart == 0)
        namePart = static_cast<int32_t>(module->NewSTPart(this, static_cast<uint16_t>(textStyle),
                                                          nullptr, nullptr, 0, kAlignLeft));
    if (!storedLists) storedLists = new CObjectList(this, 0, 0, true, 0, kCObjectClassTag);
}

CObject* CGSeries::Clone(TClonePB* pb) {
    if (!pb) return nullptr;
    if (pb->phase == kClonePassMake) {
        CGCheckCloneMode(pb);
        if (!pb->result) {
            CGContents* target = CGCloneTargetContents(pb, Contents());
            if (!target) return nullptr;
            pb->result = new CGSeries(target);
        }
        CObject* made = CGSelObject::Clone(pb);
        if (auto* copy = dynamic_cast<CGSeries*>(made); copy && copy != this) {
            CopyInto(copy, pb);
            // Outside an open clone operation no fix-up pass follows: it runs now.
            CMivoDocument* document = CGCloneTargetDocument(pb);
            if (!document || document->CloneLevel() == 0) copy->TransferFrom(this, pb);
        }
        return made;
    }
    if (pb->phase == kClonePassTransfer) {
        CGCheckCloneMode(pb);
        auto* source = dynamic_cast<CGSeries*>(pb->destination);
        if (source && source != this) TransferFrom(source, pb);
        return CGSelObject::Clone(pb);
    }
    return CGSelObject::Clone(pb);
}

// The copying pass: the copy takes the series' look and place; its value lists and its index
// list are copies of this series' own; the name's part is copied into the copy's module
// document. Styles and override elements become valid in the copy's chart in the fix-up pass.
// The displayer is chosen again for the copy, and a name formula stays with this series.
void CGSeries::CopyInto(CGSeries* copy, TClonePB* pb) {
    copy->displayState = static_cast<uint16_t>(displayState & ~kSeriesDisplayerMatched);
    copy->emptyHandling = emptyHandling;
    copy->textStyle = textStyle;
    copy->orderNr = orderNr;
    copy->common = common;
    copy->common.series = copy;
    copy->autoColourPosition = autoColourPosition;
    copy->labelDistance = labelDistance;
    copy->labelAngle = labelAngle;
    copy->seriesBits = seriesBits;
    copy->secondAxis = secondAxis;
    copy->displayerClass = displayerClass;
    if (indexList) {
        if (copy->indexList) copy->indexList->Release();
        copy->indexList = new CList32(copy, 0, 0, 0, kTypeInt32);
        for (int32_t n = 1; n <= indexList->Count(); ++n)
            copy->indexList->InsertBefore(n, indexList->At(n), true);
    }
    for (auto& [tag, list] : lists) {
        CObject* cloned = nullptr;
        CMivoDocument::CloneIfNeedBe(list, pb, copy, &cloned);
        if (auto* made = dynamic_cast<CGValueList*>(cloned)) {
            made->AdoptSeries(copy);
            made->AdoptContents(copy->Contents());
            copy->AddValueList(made);
        }
        if (cloned) cloned->Release();
    }
    CGContents* from = Contents();
    CGContents* to = copy->Contents();
    CGModuleDocument* source = from ? from->ModuleDocument() : nullptr;
    CGModuleDocument* target = to ? to->ModuleDocument() : nullptr;
    copy->namePart = 0;
    if (namePart > 0 && source && target)
        copy->namePart =
            static_cast<int32_t>(target->CloneSTPartFrom(source, static_cast<uint32_t>(namePart)));
}

// The fix-up pass, on the copy: the styles it names get their uses (brought over into this
// document when the source lies in another), and every override element it names is entered
// into this chart's override list (equal records shared) with its styles made valid here.
void CGSeries::TransferFrom(CGSeries* source, TClonePB* pb) {
    CGContents* from = source->Contents();
    CGContents* to = Contents();
    if (!to) return;
    CMivoDocument* fromDoc = from ? from->ChartDocument() : nullptr;
    CMivoDocument* toDoc = to->ChartDocument();
    CDrawStyleList* drawFrom = fromDoc ? fromDoc->DrawStyleList() : nullptr;
    CDrawStyleList* drawTo = toDoc ? toDoc->DrawStyleList() : nullptr;
    for (int16_t* style :
         {&common.foreColor, &common.backColor, &common.extraColor, &common.textBackColor})
        *style = CGStyleInto(drawFrom, drawTo, *style);
    textStyle = CGStyleInto(fromDoc ? fromDoc->TextStyles() : nullptr,
                            toDoc ? toDoc->TextStyles() : nullptr, textStyle);
    CGSeriesXDataList* sourceList = from ? from->XDataList() : nullptr;
    if (indexList && sourceList) {
        CGSeriesXDataList* list = to->MakeXDataList();
        for (int32_t n = 1; list && n <= indexList->Count(); ++n) {
            const int32_t e = indexList->At(n);
            if (e == 0) continue;
            TGSeriesXData record;
            sourceList->GetCache(e, &record);
            const int32_t now = record.mask & kXDataAll ? list->SetCache(0, &record) : 0;
            if (now != 0 && fromDoc != toDoc) list->CallCloneAidFor(now, pb, fromDoc, toDoc);
            indexList->ReplaceAt(n, now);
        }
        if (list) list->ClearCache();
        sourceList->ClearCache();
    } else if (indexList) {
        for (int32_t n = 1; n <= indexList->Count(); ++n)
            indexList->ReplaceAt(n, 0);
    }
    // The styles brought over carry the source's look, automatic or its own: the copy keeps it.
    CheckXDataLists(-1);
}

void CGSeries::FlattenExtra(int16_t phase, void* parameterBlock) {
    if (phase == kFlattenClusterRead) {
        // Read from the older cluster layout: a series without a label layout takes the chart
        // type's.
        CGContents* contents = Contents();
        CGType* type = contents ? contents->GetType() : nullptr;
        if (common.labelFormat == 0 && type) common.labelFormat = type->SettingByte() & 0x3F;
        if (displayer) displayer->FlattenExtra(phase, parameterBlock);
        return;
    }
    if (phase == kFlattenConvertFormat && parameterBlock) {
        const auto* formats = static_cast<const TDocuFormatConversion*>(parameterBlock);
        if (formats->from >= kCgFormatSeriesData && formats->to < kCgFormatSeriesData) {
            UnsetUsesSingleData(kXDataAll);
            seriesBits = 0;
        }
    }
    if (phase == kFlattenTakenOut) {
        // Its formulas go first, while the chart still knows their links.
        DeleteFormula();
        for (auto& [tag, list] : lists)
            if (list) list->DeleteFormula();
    }
    CGSelObject::FlattenExtra(phase, parameterBlock);
    if (phase == kFlattenTakenOut) {
        // The series leaves the document: its name and the uses of its styles go with it.
        if (CGContents* contents = Contents()) {
            if (CGModuleDocument* module = contents->ModuleDocument(); module && namePart != 0)
                module->DeleteSTPart(static_cast<uint32_t>(namePart), this, nullptr);
        }
        namePart = 0;
        SetForeColor(0, 0);
        SetBackColor(0, 0);
        SetExtraColor(0, 0);
        SetTextBackColor(0, 0);
        SetTextStyle(0, 0);
    }
    if (phase == kFlattenReadExtra) {
        // The index list must be a plain list of 32-bit element numbers: not objects, and not
        // a list that orders or filters what it holds (value n would name another's element).
        if (indexList && (indexList->IsA(kCObjectListClassTag) || indexList->FilterTag() != 0 ||
                          (indexList->ListFlags() & (kListKeepSorted | kListReuseSlots))))
            ThrowError(kStatusBadCluster);
        common.Normalise(nullptr);
        // The displayer is chosen again for the chart as it is now.
        displayState = static_cast<uint16_t>(displayState & ~kSeriesDisplayerMatched);
    }
}
