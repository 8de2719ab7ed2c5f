/*
 * Keeps the program's one list of language names beside their numbers, and relates those numbers
 * to Mac and Windows codes through a fixed table. The start-up action waits for the resources,
 * then has AcquireLanguageList build the list; InitList fills it from the string resource first
 * and from the service's dictionary records after that. The service gets NameOfLanguage as its
 * namer, so its questions come back to the same list. sList and sTried hold this shared state
 * until FreeLanguageList resets them.
 */
#include "text/linguistics/language_list.h"

#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/resources/resource_dict.h"
#include "core/services/startup_actions.h"
#include "core/strings/string_list.h"
#include "text/linguistics/ling_service.h"
#include "text/linguistics/ling_sessions.h"

#include <bit>
#include <memory>

TClass CLanguageList::sClass(kCLanguageListClassTag, kCStrListClassTag, 0,
                             &CLanguageList::RegisterClass);

namespace {

// The list keeps its names in the order they were added.
constexpr uint16_t kLanguageListFlags = 0x80;
// The 8-bit encoding of names without one of their own.
constexpr int16_t kDefaultNameEncoding = 0x300;

// Rows with the same low byte must stay together, because LookupLanguage stops at the first other
// row after a match. 0x8007 stands twice and LookupLanguage returns the United States row for it,
// so the Australian row is reached only by Mac region 15 or Windows identifier 0x0C09.
constexpr TLanguageMappings kMappings[] = {
    {0x8007, 0, 0, 0, 0x0409},        // English, United States
    {0x4007, 0, 2, 0, 0x0809},        // English, United Kingdom
    {0x8007, 0, 15, 0, 0x0C09},       // English, Australia
    {0x8006, 2, 3, 0, 0x0407},        // German, Germany
    {0x4006, 2, 19, 0, 0x0807},       // German, Switzerland
    {0x0001, 18, 68, 0xEE1D, 0x041A}, // Croatian
};

std::u16string NameOfLanguage(uint16_t language) {
    CLanguageList* list = AcquireLanguageList();
    CStr name;
    if (!list || !list->LookupLanguageName(language, &name)) return {};
    return name.ToUTF16();
}

} // namespace

CLanguageList::CLanguageList(const CObject* owner, int16_t strings, CLingService* service)
    : CStrList(owner, 0, 0, kLanguageListFlags) {
    InitList(strings, service);
}

CLanguageList::~CLanguageList() = default;

void CLanguageList::InitList(int16_t strings, CLingService* service) {
    if (service) service->InitDicts();
    // Element 0 is a filler that lets a name's 1-based index serve for its number too; each name
    // inserted below needs its own push_back to keep the two in step.
    languages.assign(1, 0);
    TStringList names(strings, nullptr);
    for (int32_t i = 1; i <= names.Count(); ++i) {
        CStr name;
        names.GetString(i, &name);
        // Stays 0 when reading the value throws; the name is still listed, but the service is told
        // of no language.
        uint16_t language = 0;
        try {
            TValue value;
            names.GetValue(i, &value);
            language = static_cast<uint16_t>(value.GetInt32());
        } catch (CException* e) {
            // A value that is no number names no language.
            e->Release();
        }
        InsertInOrder(name);
        languages.push_back(language);
        if (service && language) service->SetPredefinedLanguage(language);
    }
    if (!service || service->CountAdditional() == 0) return;
    for (const TLingDict& dict : service->Dicts()) {
        if (dict.flags & (kDictUnusable | kDictPredefined)) continue;
        uint16_t encoding = 0;
        const std::string bytes = CLingService::GetLanguageNameAt(&dict, &encoding);
        CStr name;
        if (!bytes.empty())
            name.Set(bytes.data(), static_cast<int32_t>(bytes.size()),
                     encoding ? static_cast<int16_t>(encoding) : kDefaultNameEncoding);
        // A file that gives no name still gets an entry, an empty one, so the numbers stay
        // aligned.
        InsertInOrder(name);
        languages.push_back(dict.language);
    }
}

uint16_t CLanguageList::LanguageAt(int32_t index) const {
    return index >= 1 && index < static_cast<int32_t>(languages.size()) ? languages[index] : 0;
}

CStr* CLanguageList::LookupLanguageName(uint16_t language, CStr* name) {
    for (int32_t i = 1; i < static_cast<int32_t>(languages.size()); ++i)
        if (languages[i] == language) return GetAt(i, name);
    return nullptr;
}

int32_t CLanguageList::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    if (tag == kPropLanguageOfEntry && parameter && out) {
        const int32_t index = parameter->GetIndex();
        if (index >= 1 && index < static_cast<int32_t>(languages.size())) {
            out->AddToList(kTypeLanguageNumber, languages[index], true);
            return 0;
        }
    }
    return CStrList::GetProperty(tag, out, parameter, flag);
}

namespace {

CLanguageList* sList = nullptr;
bool sTried = false;

// The program's start makes the list as soon as it can; the list lives as long as the program.
class TLanguageListStartup final : public Sorvex::TStartupAction {
public:
    bool DoStartup() override {
        // False leaves the action waiting. True means only that the attempt was made: the action
        // is done even when the list could not be built.
        if (!MakeLanguageListAtStart()) return false;
        RemoveFromList();
        return true;
    }
};

TLanguageListStartup sLanguageListStartup;

} // namespace

Sorvex::TStartupAction& LanguageListStartup() {
    return sLanguageListStartup;
}

bool MakeLanguageListAtStart() {
    // The list's names and the dictionaries' folder are known once the resources are loaded.
    if (!TResourceDict::sExtensionsLoaded) return false;
    AcquireLanguageList();
    return true;
}

void FreeLanguageList() {
    if (sList) sList->Release();
    sList = nullptr;
    sTried = false;
    // Otherwise the namer's next call would build the list again through AcquireLanguageList.
    CLingService::SetLanguageNamer(nullptr);
}

CLanguageList* AcquireLanguageList() {
    if (!sTried) {
        // Set before the attempt, so a call made during construction gets null instead of starting
        // a second one, and a failure is not retried until FreeLanguageList clears it.
        sTried = true;
        try {
            sList = new CLanguageList(nullptr, kLanguageNamesList, AcquireLingServer());
            CLingService::SetLanguageNamer(&NameOfLanguage);
        } catch (CException* e) {
            e->Release();
            sList = nullptr;
        }
    }
    return sList;
}

const TLanguageMappings* LookupLanguage(uint16_t language) {
    const TLanguageMappings* best = nullptr;
    int bestCount = 0;
    for (const TLanguageMappings& row : kMappings) {
        if ((row.language & 0xFF) != (language & 0xFF)) {
            if (best) break;
            continue;
        }
        if (row.language == language) return &row;
        // For 0x6006 the row 0x8006 differs in three bits and 0x4006 in one, so the Swiss row
        // wins. For 0x0007 each English row differs in one bit, and the strict comparison keeps
        // the first.
        const int count = std::popcount(static_cast<unsigned>((row.language ^ language) >> 8));
        if (!best || count < bestCount) {
            best = &row;
            bestCount = count;
        }
    }
    return best;
}

const TLanguageMappings* LookupMacLanguage(int32_t code) {
    for (const TLanguageMappings& row : kMappings)
        if (row.macLanguage == code) return &row;
    return nullptr;
}

const TLanguageMappings* LookupMacRegion(int32_t code) {
    for (const TLanguageMappings& row : kMappings)
        if (row.macRegion == code) return &row;
    return nullptr;
}

const TLanguageMappings* LookupWinLanguage(uint16_t identifier) {
    // The whole identifier is tried on all rows first; otherwise 0x0809 would end at the 0x0409
    // row, whose low ten bits are equal. 0x0C07 has no row of its own and falls to 0x0407, as both
    // have 7 in those bits.
    for (const TLanguageMappings& row : kMappings)
        if (row.winLanguage == identifier) return &row;
    for (const TLanguageMappings& row : kMappings)
        if ((row.winLanguage & 0x3FF) == (identifier & 0x3FF)) return &row;
    return nullptr;
}
