/*
 * Keeps a private copy of a colour profile and asks a profile finder, acquired for each question,
 * for its colour space or a colour world.
 */
#include "graphics/focus/output_profile.h"

#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "graphics/colour_management/profile_finder.h"
#include "graphics/focus/focus_interfaces.h"

// Defined here, where TValue is complete: the unique_ptr member needs the full type to delete it.
TOutputProfile::TOutputProfile() = default;

TOutputProfile::~TOutputProfile() = default;

void TOutputProfile::Set(const TValue* value) {
    profile = value ? std::make_unique<TValue>(*value) : nullptr;
}

uint32_t TOutputProfile::ColorSpace(bool cmykOutput) const {
    if (profile) {
        TempRef<CProfileFinder> finder;
        finder.Attach(AcquireProfileFinder());
        uint32_t space = finder ? finder->GetDataColorSpace(profile.get()) : 0;
        if (space) return space;
    }
    return cmykOutput ? kColorSpaceCodeCMYK : kColorSpaceCodeRGB;
}

CColorWorld* TOutputProfile::AcquireColorWorld(TValue* source, int32_t intent, bool useDefault,
                                               TValue* defaultDestination) const {
    // A held profile wins: useDefault and defaultDestination matter only without one.
    TValue* destination = profile ? profile.get() : defaultDestination;
    if (!profile && !useDefault) return nullptr;
    TempRef<CProfileFinder> finder;
    finder.Attach(AcquireProfileFinder());
    return finder ? finder->AcquireColorWorld(source, destination, intent) : nullptr;
}
