// TOutputProfile: the colour profile a focus renders to, held by every focus that matches colour.
// It keeps its own copy of the value, so a caller may hand it a value that lives on its stack.
#pragma once

#include <cstdint>
#include <memory>

class CColorWorld;
class TValue;

class TOutputProfile {
public:
    TOutputProfile();
    TOutputProfile(const TOutputProfile&) = delete;
    TOutputProfile& operator=(const TOutputProfile&) = delete;
    ~TOutputProfile();

    // Copies the profile, or forgets it when null.
    void Set(const TValue* profile);
    TValue* Get() const { return profile.get(); }

    // The profile's colour space; when there is none or the finder cannot tell, CMYK for an
    // output that prints in CMYK, RGB otherwise.
    uint32_t ColorSpace(bool cmykOutput) const;

    // A world from the source to the profile. Without a profile: null unless useDefault, then a
    // world to defaultDestination (null: the finder's own default).
    CColorWorld* AcquireColorWorld(TValue* source, int32_t intent, bool useDefault,
                                   TValue* defaultDestination) const;

private:
    std::unique_ptr<TValue> profile;
};
