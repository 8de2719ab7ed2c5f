#include "extensions/Chartwork/types/chart_type.h"

#include "extensions/Chartwork/model/contents.h"

#include "core/kernel/class_list.h"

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
