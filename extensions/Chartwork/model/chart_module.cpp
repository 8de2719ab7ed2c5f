#include "extensions/Chartwork/model/chart_module.h"

#include "core/kernel/class_list.h"
#include "core/kernel/value.h"
#include "extensions/Chartwork/model/contents.h"
#include "extensions/Chartwork/types/chart_type.h"

CGModule* CGModule::sCGModule = nullptr;

TClass CGModule::sClass(kCGModuleClassTag, kCMivoModuleClassTag, 0, &CGModule::RegisterClass);

void CGModule::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(CGModule), nullptr);
}

CGModule::CGModule() : CMivoModule(0) {
    sCGModule = this;
}

CGModule::~CGModule() {
    if (sCGModule == this) sCGModule = nullptr;
}

void CGModule::AddDisplayerGroup(TGDisplayerGroup group) {
    if (!UIGroupExists(group.tag)) groups.push_back(group);
}

uint32_t CGModule::GetDisplayerGroup(uint32_t displayer) const {
    for (const TGDisplayerRecord& r : displayers)
        if (r.displayer == displayer) return r.group;
    return 0;
}

bool CGModule::UIGroupExists(uint32_t group) const {
    for (const TGDisplayerGroup& g : groups)
        if (g.tag == group) return true;
    return false;
}

void CGModule::GetDisplayerUIGroups(TValue* out, const CGContents* contents) const {
    const CGType* type = contents ? contents->GetType() : nullptr;
    if (!out || !type) return;
    const uint16_t flags = contents->DisplayFlags();
    const uint16_t mode = (flags & kDisplay2D)           ? kCgMode2D
                          : (flags & kDisplay2DDepth)    ? kCgMode2DDepth
                          : (flags & kDisplay3DOneLayer) ? kCgMode3DOneLayer
                                                         : kCgMode3D;
    for (const TGDisplayerRecord& r : displayers)
        if ((r.modes & mode) && r.graphType == type->KindTag() && UIGroupExists(r.group))
            out->AddToList(kTypeTag, r.group, true);
}

uint16_t CGModule::GetFlagsForScaler(uint32_t scaling) const {
    for (const TGScalingRecord& r : scalings)
        if (r.scaling == scaling) return r.flags;
    return 0;
}

void CGModule::GetPossibleScalings(TValue* out, const CGContents* contents,
                                   uint16_t axisFlags) const {
    const CGType* type = contents ? contents->GetType() : nullptr;
    if (!out || !type) return;
    const bool byKind = (type->Options() & kTypeScalingsByKind) != 0;
    for (const TGScalingRecord& r : scalings) {
        if ((r.flags & kCgScalingAxisKind) != (axisFlags & kCgScalingAxisKind)) continue;
        if (byKind && (r.flags & kCgScalingKindBits) != (axisFlags & kCgScalingKindBits)) continue;
        if (type->KindIsA(r.chartType)) out->AddToList(kTypeTag, r.scaling, true);
    }
}

uint32_t CGModule::GetInternalValueListTag(uint32_t externalTag, uint16_t* flags) const {
    for (const TGValueListRecord& r : valueLists)
        if (r.externalTag == externalTag) {
            if (flags) *flags = r.flags;
            return r.internalTag;
        }
    return externalTag;
}

bool CGModule::IsValidValueListTag(uint32_t externalTag) const {
    for (const TGValueListRecord& r : valueLists)
        if (r.externalTag == externalTag) return true;
    return false;
}
