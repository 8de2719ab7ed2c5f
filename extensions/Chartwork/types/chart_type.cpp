#include "extensions/Chartwork/types/chart_type.h"

#include "extensions/Chartwork/model/contents.h"
#include "extensions/Chartwork/model/prop_readers.h"
#include "extensions/Chartwork/types/scaler.h"

#include "core/dictionaries/dictionary.h"
#include "core/kernel/class_list.h"
#include "core/kernel/value.h"
#include "storage/documents/mivo_document.h"

TClass CGType::sClass(kCGTypeClassTag, kCGSelObjectClassTag, 4, &CGType::RegisterClass);

void CGType::RegisterClass() {
    // Abstract: only the kinds are made by class id.
    gClassList->RegisterClass(&sClass, 0, sizeof(CGType), nullptr);
}

CGType::CGType(CGContents* contents, uint32_t kindTag)
    : CGSelObject(contents, contents), kindTag(kindTag) {}

bool CGType::KindIsA(uint32_t classTag) const {
    return kindTag == classTag || classTag == kCGTypeClassTag ||
           ::IsA(TStruct::FindClassInfo(kindTag), classTag);
}

void CGType::Init() {
    CGSelObject::Init();
    options = kTypeDefaultOptions;
    CGContents* contents = Contents();
    auto* document = contents ? dynamic_cast<CMivoDocument*>(contents->Document()) : nullptr;
    TValue fillsApart;
    if (document && document->GetDocuPropertyOrDefault(kDocuPropCgFillsApart, &fillsApart) == 0)
        SetProperty(kPropCgTypeFillsApart, &fillsApart, nullptr);
}

int32_t CGType::SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) {
    if (tag == kPropCgTypeFillsApart) return ReadPropValueMask(value, &options, kTypeFillsApart);
    return CGSelObject::SetProperty(tag, value, parameter);
}

void CGType::SmartSort() {
    if (options & kTypeApplyingGallery) return;
    if (CGContents* contents = Contents()) contents->SeriesList()->SortAgain();
}

bool CGType::GetScaler(uint32_t key, CGScaler** axis) {
    if (!axis) return false;
    if (*axis) (*axis)->Release();
    *axis = nullptr;
    CGContents* contents = Contents();
    CObject* found = contents ? contents->ScalerDict()->LookupObj(key) : nullptr;
    if (!found) return false;
    found->AddRef();
    *axis = static_cast<CGScaler*>(found);
    return true;
}

void CGType::PutScaler(CGScaler* axis) {
    CGContents* contents = Contents();
    if (!axis || !contents) return;
    bool added = false;
    contents->ScalerDict()->Set(axis->AxisKey(), axis, &added);
}
