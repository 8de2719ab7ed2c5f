// CLanguageList: the languages the user can give to text, as display names in list order with
// the language number of each. The predefined languages come from a resource string list (the
// entries' values are the numbers); the languages of dictionary files that the list does not
// name follow with the names their files give. TLanguageMappings relates language numbers to
// Mac language and region codes and to Windows language identifiers.
#pragma once

#include "core/services/startup_actions.h"
#include "core/strings/str_list.h"

#include <cstdint>
#include <vector>

class CLingService;

constexpr uint32_t kCLanguageListClassTag = 0x160842;
// The program's list of predefined languages.
constexpr int16_t kLanguageNamesList = 3015;
// An entry's language number, asked with the entry's index as the parameter.
constexpr uint32_t kPropLanguageOfEntry = 434202;
constexpr uint32_t kTypeLanguageNumber = 213120;

class CLanguageList : public CStrList {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    // Fills itself from the string list and builds the service's dictionary records (which
    // may throw when a dictionary file cannot be read).
    CLanguageList(const CObject* owner, int16_t strings, CLingService* service);
    ~CLanguageList() override;

    // The name of the first entry with exactly this language, into *name; null (and *name
    // unchanged) when there is none.
    CStr* LookupLanguageName(uint16_t language, CStr* name);
    // The language number of entry `index` (1-based); 0 outside the list.
    uint16_t LanguageAt(int32_t index) const;

    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;

private:
    void InitList(int16_t strings, CLingService* service);

    std::vector<uint16_t> languages; // by entry; element 0 unused
};

// The program's language list, made on first use with the program's linguistic service (null
// when making it failed).
CLanguageList* AcquireLanguageList();
// Makes the program's language list once the program's resources are loaded, and with it the
// service's dictionary records, before any text is opened or typed: texts are checked and
// hyphenated as they are typed or loaded only through records that exist. False (nothing
// made) while the resources are not there yet.
bool MakeLanguageListAtStart();
// The start-up action that does it: it waits in the program's start-up list until it has.
Sorvex::TStartupAction& LanguageListStartup();
// Lets the program's list go; the next use makes it again.
void FreeLanguageList();

struct TLanguageMappings {
    uint16_t language;
    uint8_t macLanguage;
    uint8_t macRegion;
    uint16_t extra;
    uint16_t winLanguage;
};

// The row of the language, else the nearest one of its base language (fewest differing
// dialect bits, the first of equals); null for none.
const TLanguageMappings* LookupLanguage(uint16_t language);
const TLanguageMappings* LookupMacLanguage(int32_t code);
const TLanguageMappings* LookupMacRegion(int32_t code);
// The row of the identifier, else the first of its primary language; null for none.
const TLanguageMappings* LookupWinLanguage(uint16_t identifier);
