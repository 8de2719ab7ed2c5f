// The program-wide state an import changes while it builds a document: the import flag that
// keeps styles from reporting each change, and the preference 0x15E502A, which is true while
// the document is built. The hold gives both back when it ends, on success, failure and
// cancellation alike.
#pragma once

#include <cstdint>

class CApplication;

constexpr uint32_t kPrefVL3ImportBuilding = 0x15E502A;

class TVL3ImportStateHold {
public:
    // Sets the import flag; the preference is left until TakePreference.
    TVL3ImportStateHold();
    ~TVL3ImportStateHold();
    TVL3ImportStateHold(const TVL3ImportStateHold&) = delete;
    TVL3ImportStateHold& operator=(const TVL3ImportStateHold&) = delete;

    // When the application has the preference, remembers its value and sets it to true; an
    // application without it (or none) is left as it is.
    void TakePreference(CApplication* application);
    // Gives the preference and the import flag back now; the end of the hold then does nothing.
    void Restore();

    bool PreferenceChanged() const { return preferenceChanged; }

private:
    CApplication* application = nullptr;
    bool preferenceChanged = false;
    bool savedPreference = false;
    bool savedImportFlag = false;
    bool restored = false;
};
