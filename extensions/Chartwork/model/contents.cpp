#include "extensions/Chartwork/model/contents.h"

#include "core/kernel/class_list.h"
#include "core/kernel/temp_ref.h"
#include "core/strings/str_list.h"
#include "extensions/Chartwork/model/chart_helpers.h"
#include "extensions/Chartwork/model/chart_selection.h"
#include "extensions/Chartwork/model/module_document.h"
#include "extensions/Chartwork/model/prop_readers.h"
#include "extensions/Chartwork/model/reference_list.h"
#include "extensions/Chartwork/model/series.h"
#include "extensions/Chartwork/model/value_list.h"
#include "extensions/Chartwork/types/chart_type.h"
#include "storage/documents/mivo_document.h"

#include <initializer_list>

namespace {

constexpr uint32_t kPercentKind = 0x50657263; // 'Perc'

} // namespace

TClass CGContents::sClass(kCGContentsClassTag, kCActorClassTag, 0, &CGContents::RegisterClass);

void CGContents::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(CGContents), nullptr);
}

// The pool counts the uses of each text and frees a slot in place, so that the indexes that
// cells hold stay valid when another text goes.
CGContents::CGContents()
    : pool(new CStrList(this, 0, 0, kStrListUseCounts)), references(new CGReferenceList),
      contentsHelper(new CGContentsHelper(this)), titleHelper(new CGTitleHelper(this)),
      legendHelper(new CGLegendHelper(this)) {}

CGSelObject* CGContents::SelObject() const {
    return contentsHelper;
}

int32_t CGContents::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    if (tag == kPropCgTitlePlace)
        return ReadPropValueTitlePlace(out, &titlePlace, true) ? 0 : kCgRefused;
    if (tag == kPropCgLegendPlace)
        return ReadPropValueLegendPlace(out, &legendPlace, true) ? 0 : kCgRefused;
    return CActor::GetProperty(tag, out, parameter, flag);
}

int32_t CGContents::SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) {
    if (tag == kPropCgTitlePlace || tag == kPropCgLegendPlace) {
        uint16_t* place = tag == kPropCgTitlePlace ? &titlePlace : &legendPlace;
        uint16_t code = *place;
        auto* in = const_cast<TValue*>(value);
        const bool known = tag == kPropCgTitlePlace ? ReadPropValueTitlePlace(in, &code, false)
                                                    : ReadPropValueLegendPlace(in, &code, false);
        if (!known) return kCgRefused;
        if (code == *place) return 0;
        *place = code;
        return kCgChangedLayout;
    }
    return CActor::SetProperty(tag, value, parameter);
}

CGContents::~CGContents() {
    // A list or series that outlives the contents must not reach it.
    for (CGValueList* list : lists) {
        list->OwnerGone(this);
        list->Release();
    }
    for (auto& group : groups)
        for (CGSeries* series : group) {
            series->ListsOwnerGone(this);
            series->Release();
        }
    if (type) type->Release();
    if (selection) selection->Release();
    for (CGSelObject* helper : std::initializer_list<CGSelObject*>{contentsHelper, titleHelper,
                                                                    legendHelper})
        helper->Release();
    pool->Release();
}

void CGContents::SetType(CGType* t) {
    if (t) t->AddRef();
    if (type) type->Release();
    type = t;
}

int32_t CGContents::CountSeries(int group) const {
    if (group < 1 || group > 2) return 0;
    return static_cast<int32_t>(groups[group - 1].size());
}

CGSeries* CGContents::QuickGetCGSeries(int32_t position, int group) const {
    if (position < 1 || position > CountSeries(group)) return nullptr;
    return groups[group - 1][static_cast<size_t>(position - 1)];
}

void CGContents::AddSeries(CGSeries* series, int group) {
    if (!series || group < 1 || group > 2) return;
    series->AddRef();
    groups[group - 1].push_back(series);
}

CGValueList* CGContents::GetValueList(uint32_t tag, uint16_t) {
    for (CGValueList* list : lists)
        if (list->Tag() == tag) return list;
    return nullptr;
}

void CGContents::AddValueList(CGValueList* list) {
    if (!list) return;
    list->AddRef();
    lists.push_back(list);
}

uint32_t CGContents::GetKindForValueList(uint32_t tag, bool second) const {
    const auto found = kinds.find({tag, second});
    return found == kinds.end() ? 0 : found->second;
}

void CGContents::RegisterValueListTypeAndKind(uint32_t tag, uint32_t kind, bool second) {
    kinds[{tag, second}] = kind;
}

int16_t CGContents::DefaultPicFormat(int16_t, uint32_t kind) const {
    return kind == kPercentKind ? percentFormat : defaultFormat;
}

int32_t CGContents::Validations(uint32_t tag) const {
    const auto found = validations.find(tag);
    return found == validations.end() ? 0 : found->second;
}

CGSelection* CGContents::GetSelection(int make, const TValue*) {
    // One window shows the chart until the container views come.
    if (!selection && make == 1) selection = new CGSelection();
    return selection;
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

void CGContents::IChanged(int32_t* result, CObject*, const TValue*) {
    const int32_t code = result ? *result : kCgChanged;
    switch (code) {
    case kCgChanged:
    case 0x1454818:
    case kCgChangedRecalc:
    case kCgChangedRedraw:
    case kCgChangedQuiet:
    case kCgChangedLayout:
        lastViewAction = code;
        ++changeCount;
        if (result) *result = kCgChanged;
        break;
    case kCgNoDisplayerGroups:
    case kCgNoDisplayerGroups2:
        if (result) *result = kCgNoSmallTextPart;
        break;
    default:
        break;
    }
}
