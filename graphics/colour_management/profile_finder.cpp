#include "graphics/colour_management/profile_finder.h"

TClass CColorWorld::sClass(kCColorWorldClassTag, kCObjectClassTag, 0, &CColorWorld::RegisterClass);
TClass CProfileFinder::sClass(kCProfileFinderClassTag, kCObjectClassTag, 0,
                              &CProfileFinder::RegisterClass);

namespace {
CProfileFinder* sProfileFinder = nullptr;
} // namespace

CColorWorld* CProfileFinder::AcquireColorWorld(const TValue*, const TValue*, int32_t) {
    // No colour-management module yet: no world for any pair.
    return nullptr;
}

uint32_t CProfileFinder::GetDataColorSpace(const TValue*) {
    // No profile is read yet: no colour space can be told.
    return 0;
}

CProfileFinder* AcquireProfileFinder() {
    // The program keeps its finder to its end: this first reference is never given back.
    if (!sProfileFinder) sProfileFinder = new CProfileFinder;
    sProfileFinder->AddRef();
    return sProfileFinder;
}
