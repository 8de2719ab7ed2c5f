// The product application's properties (display options, quotes, colour management and the
// chosen ICC profiles) and the repair of the document file-type registration at start.
#include "runtime/product/mivo_app.h"

#include "core/collections/property_dict.h"
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/lists/ind_list.h"
#include "graphics/colour_management/profile_finder.h"
#include "core/kernel/token.h"
#include "core/kernel/value_list.h"
#include "core/numeric/code_version.h"
#include "core/strings/str.h"
#include "platform/host/registry.h"
#include "runtime/application_files.h"
#include "runtime/mivo_module.h"
#include "storage/mivo_document.h"

namespace {

constexpr int16_t kDocumentCountAnswer = 3075;
constexpr uint32_t kElemVersionText = 0x6721A;
constexpr uint32_t kElemCodeVersion = 0x6720A;
constexpr char kVersionText[] = "6.0.1";
constexpr uint32_t kTypeRecordPlain = 0;
// The association the program's installation makes, and where it keeps its product code.
constexpr char kDocumentExtensionKey[] = ".vld";
constexpr char kDocumentClassName[] = "Vorlano.Document.6";
constexpr char kProductKey[] = "Software\\Brenmark\\Vorlano\\6.0";
constexpr char kProductCodeValue[] = "ProductCode";
// The longest association read.
constexpr size_t kMostAssociationBytes = 2048;

// The product's preferences, with their defaults (the preferences keep what has a default).
// The kind of component a new document starts with has its default where that kind lives.
const TDefaultValue sDefaultPageBorders(kPropShowPageBorders, kTypeBoolean, 1, 0, &gGlobalDefaults);
const TDefaultValue sDefaultSpecialCharacters(kPropShowSpecialCharacters, kTypeBoolean, 0, 0,
                                              &gGlobalDefaults);
const TDefaultValue sDefaultFormulas(kPropShowFormulas, kTypeBoolean, 0, 0, &gGlobalDefaults);
const TDefaultValue sDefaultIndexMarkers(kPropShowIndexMarkers, kTypeBoolean, 0, 0,
                                         &gGlobalDefaults);
const TDefaultValue sDefaultObjectNames(kPropShowObjectNames, kTypeBoolean, 0, 0, &gGlobalDefaults);
const TDefaultValue sDefaultDoubleQuotes(kPropSmartDoubleQuotes, kTypeCStr, 0, 0, &gGlobalDefaults);
const TDefaultValue sDefaultSingleQuotes(kPropSmartSingleQuotes, kTypeCStr, 0, 0, &gGlobalDefaults);
const TDefaultValue sDefaultCMStatus(kPropCMStatus, kTypeUInt32, 0, 0, &gGlobalDefaults);
const TDefaultValue sDefaultPrinterProfile(kPropPrinterProfile, kTypeEmptyProfile, 0, 0,
                                           &gGlobalDefaults);
const TDefaultValue sDefaultProofProfile(kPropProofPrinterProfile, kTypeEmptyProfile, 0, 0,
                                         &gGlobalDefaults);
const TDefaultValue sDefaultMonitorProfile(kPropMonitorProfile, kTypeEmptyProfile, 0, 0,
                                           &gGlobalDefaults);
const TDefaultValue sDefaultRGBProfile(kPropRGBInputProfile, kTypeEmptyProfile, 0, 0,
                                       &gGlobalDefaults);
const TDefaultValue sDefaultCMYKProfile(kPropCMYKInputProfile, kTypeEmptyProfile, 0, 0,
                                        &gGlobalDefaults);

// Colour matching is part of the program (LittleCMS): it is always there.
bool ColourManagementAvailable() {
    return true;
}

bool IsProfileTag(uint32_t tag) {
    switch (tag) {
    case kPropPrinterProfile:
    case kPropProofPrinterProfile:
    case kPropMonitorProfile:
    case kPropRGBInputProfile:
    case kPropCMYKInputProfile:
        return true;
    default:
        return false;
    }
}

} // namespace

void CMivoApp::SmartDblQuotes(char16_t out[2]) const {
    out[0] = smartDoubleQuotes[0];
    out[1] = smartDoubleQuotes[1];
}

void CMivoApp::SmartSngQuotes(char16_t out[2]) const {
    out[0] = smartSingleQuotes[0];
    out[1] = smartSingleQuotes[1];
}

bool CMivoApp::SetDisplayFlag(bool* flag, const TValue* value) {
    const bool on = value && value->GetBoolean();
    if (*flag == on) return false;
    *flag = on;
    return true;
}

int32_t CMivoApp::SetQuotes(char16_t quotes[2], uint32_t tag, const TValue* value) {
    CStr* text = value ? value->AcquireStr() : nullptr;
    const std::u16string given = text ? text->ToUTF16() : std::u16string();
    if (text) text->Release();
    if (given.size() != 2) return kStatusNotTwoCharacters;
    if (quotes[0] == given[0] && quotes[1] == given[1]) return 0;
    quotes[0] = given[0];
    quotes[1] = given[1];
    CStr stored(given.c_str());
    TValue preference;
    CStr* copy = CStr::Create(stored);
    preference.Set(copy, kTypeCStr);
    copy->Release();
    SetPropertyPreference(tag, &preference);
    return kStatusChangedAnswer;
}

int32_t CMivoApp::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    if (parameter) return CApplication::GetProperty(tag, out, parameter, flag);
    auto boolean = [out](bool on) {
        out->AddToList(kTypeBoolean, on ? 1u : 0u, false);
        return 0;
    };
    auto quotes = [out](const char16_t q[2]) {
        const char16_t text[3] = {q[0], q[1], 0};
        CStr* s = new CStr(text);
        out->AddToList(s, kTypeCStr, false);
        s->Release();
        return 0;
    };
    switch (tag) {
    case kPropDocumentCount:
        out->AddToList(kTypeInt16, static_cast<uint16_t>(kDocumentCountAnswer), false);
        return 0;
    case kPropShowSpecialCharacters:
        return boolean(showSpecialCharacters);
    case kPropShowFormulas:
        return boolean(showFormulas);
    case kPropShowPageBorders:
        return boolean(showPageBorders);
    case kPropShowIndexMarkers:
        return boolean(showIndexMarkers);
    case kPropShowObjectNames:
        return boolean(showObjectNames);
    case kPropShowPipelines:
        return boolean(showPipelines);
    case kPropSmartDoubleQuotes:
        return quotes(smartDoubleQuotes);
    case kPropSmartSingleQuotes:
        return quotes(smartSingleQuotes);
    case kPropHomeDocument: {
        if (!HomeDocu()) return kStatusNotAvailable;
        TToken token(reinterpret_cast<CObject*>(HomeDocu()), nullptr);
        out->AddToList(&token, true, false);
        return 0;
    }
    case kPropProofPrinting:
        return boolean((cmStatus & kCMProofPrinting) != 0);
    case kPropCMMode:
        return boolean((cmStatus & kCMModeOn) != 0);
    case kPropCMEnabled:
        return boolean(ColourManagementAvailable() && (cmStatus & kCMEnabled) != 0);
    case kPropAnswersTrue:
        return boolean(true);
    case kPropComponentListA:
    case kPropComponentListB: {
        CIndList* list = tag == kPropComponentListA ? componentListA : componentListB;
        out->AddToList(list, list->Class()->tag, false);
        return 0;
    }
    case kPropComponentNames: {
        CIndList* list = NewComponentNameList();
        out->AddToList(list, list->Class()->tag, false);
        list->Release();
        return 0;
    }
    case kPropPrinterProfiles:
    case kPropMonitorProfiles:
    case kPropRGBProfiles:
    case kPropCMYKProfiles:
        return InstalledProfiles(tag, out);
    case kPropEmptyProfileName:
    case kPropEmptyProfileLongName: {
        TSafeObjPtr finder(AcquireProfileFinder());
        if (!finder.Get()) return kStatusNotAvailable;
        const TValue empty(kTypeEmptyProfile, 0u);
        CStr name;
        static_cast<CProfileFinder*>(finder.Get())
            ->GetProfileName(&empty, tag == kPropEmptyProfileLongName, &name);
        CStr* text = CStr::Create(name);
        out->AddToList(text, kTypeCStr, false);
        text->Release();
        return kStatusSeveralAnswer;
    }
    case kPropStartComponent: {
        TValue value;
        if (GetPropertyPreference(tag, &value) != 0 || value.IsEmpty())
            value.Set(kTypeTag, static_cast<uintptr_t>(0));
        out->AddToList(&value, true, false);
        return 0;
    }
    default:
        break;
    }
    if (IsProfileTag(tag)) {
        TValue value;
        GetProfilePreference(tag, &value);
        out->AddToList(&value, true, false);
        return 0;
    }
    const int32_t status = CApplication::GetProperty(tag, out, parameter, flag);
    if (status != kStatusRefusedAnswer) return status;
    // Refused here: each module is asked in turn.
    for (CMivoModule* module : std::vector<CMivoModule*>(Modules())) {
        const int32_t answer = module->GetProperty(tag, out, parameter, flag);
        if (answer != kStatusRefusedAnswer) return answer;
    }
    return status;
}

int32_t CMivoApp::SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) {
    if (parameter) return CApplication::SetProperty(tag, value, parameter);
    int32_t status = 0;
    bool changed = false;
    switch (tag) {
    case kPropShowSpecialCharacters:
        changed = SetDisplayFlag(&showSpecialCharacters, value);
        break;
    case kPropShowFormulas:
        changed = SetDisplayFlag(&showFormulas, value);
        break;
    case kPropShowIndexMarkers:
        changed = SetDisplayFlag(&showIndexMarkers, value);
        break;
    case kPropShowObjectNames:
        changed = SetDisplayFlag(&showObjectNames, value);
        break;
    case kPropShowPipelines:
        changed = SetDisplayFlag(&showPipelines, value);
        break;
    case kPropShowPageBorders:
        changed = SetDisplayFlag(&showPageBorders, value);
        if (changed) {
            TValue stored(kTypeBoolean, showPageBorders ? 1u : 0u);
            SetPropertyPreference(tag, &stored);
        }
        break;
    case kPropSmartDoubleQuotes:
    case kPropSmartSingleQuotes:
        status = SetQuotes(tag == kPropSmartDoubleQuotes ? smartDoubleQuotes : smartSingleQuotes,
                           tag, value);
        if (status < 0) return status;
        changed = status != 0;
        break;
    case kPropStartComponent: {
        TValue stored;
        if (value && value->Kind() == kKindText)
            stored = *value;
        else
            stored.Set(kTypeTag, value ? value->GetTag() : 0u);
        SetPropertyPreference(tag, &stored);
        Changed(tag, true);
        return kStatusChangedAnswer;
    }
    case kPropProofPrinting: {
        const bool on = value && value->GetBoolean();
        changed = SetCMStatus(
            static_cast<uint16_t>(on ? cmStatus | kCMProofPrinting : cmStatus & ~kCMProofPrinting));
        break;
    }
    case kPropCMMode: {
        const uint16_t mode = value && value->GetBoolean() ? kCMModeOn : kCMModeOff;
        changed = SetCMStatus(static_cast<uint16_t>((cmStatus & ~kCMModeMask) | mode));
        break;
    }
    case kPropCMEnabled: {
        const bool on = value && value->GetBoolean();
        changed =
            SetCMStatus(static_cast<uint16_t>(on ? cmStatus | kCMEnabled : cmStatus & ~kCMEnabled));
        break;
    }
    default:
        if (IsProfileTag(tag)) {
            TValue stored;
            if (value) stored = *value;
            SetPropertyPreference(tag, &stored);
            if (tag == kPropPrinterProfile || tag == kPropProofPrinterProfile ||
                tag == kPropMonitorProfile)
                InvalidateProfiles();
            changed = true;
            break;
        }
        return CApplication::SetProperty(tag, value, parameter);
    }
    if (!changed) return 0;
    Changed(tag, true);
    return kStatusChangedAnswer;
}

bool CMivoApp::SetCMStatus(uint16_t status) {
    if (status == cmStatus) return false;
    cmStatus = status;
    TValue stored(kTypeUInt32, status);
    SetPropertyPreference(kPropCMStatus, &stored);
    InvalidateProfiles();
    return true;
}

void CMivoApp::InvalidateProfiles() {
    if (profileCache) profileCache->Release();
    profileCache = nullptr;
}

bool CMivoApp::GetProfilePreference(uint32_t tag, TValue* out) {
    TValue stored;
    const bool present = GetPropertyPreference(tag, &stored) == 0 && !stored.IsEmpty();
    if (present && stored.Type() == kTypeEmptyProfile && stored.payload == 0) {
        // A stored empty-profile entry says nothing: it is removed.
        if (CPropertyDict* preferences = PropertiesPreferences(false))
            preferences->RemoveProperty(tag);
    } else if (present) {
        *out = stored;
        return true;
    }
    out->Set(kTypeEmptyProfile, static_cast<uintptr_t>(0));
    return false;
}

int32_t CMivoApp::InstalledProfiles(uint32_t tag, TValue* out) {
    TSafeObjPtr finder(AcquireProfileFinder());
    if (!finder.Get()) return kStatusNotAvailable;
    TPFSearchRecord criteria;
    switch (tag) {
    case kPropPrinterProfiles:
        criteria.profileClass = kProfileClassPrinter;
        criteria.searchMask = kSearchClass;
        break;
    case kPropMonitorProfiles:
        criteria.profileClass = kProfileClassMonitor;
        criteria.searchMask = kSearchClass;
        break;
    default:
        criteria.dataColorSpace = tag == kPropRGBProfiles ? kProfileSpaceRGB : kProfileSpaceCMYK;
        criteria.searchMask = kSearchDataSpace;
        break;
    }
    CList* list = static_cast<CProfileFinder*>(finder.Get())->AcquireProfileList(criteria);
    if (!list) return kStatusNotAvailable;
    out->AddToList(list, list->Class()->tag, false);
    list->Release();
    return 0;
}

bool CMivoApp::GetChosenProfile(uint32_t tag, TValue* out) {
    if (!GetProfilePreference(tag, out)) return false;
    // A chosen profile that cannot be had falls back to the standard one.
    TSafeObjPtr finder(AcquireProfileFinder());
    if (finder.Get())
        static_cast<CProfileFinder*>(finder.Get())->AddStdFallback(out, kChosenProfileFallback);
    return true;
}

bool CMivoApp::GetPrinterProfile(TValue* out) {
    return GetChosenProfile(kPropPrinterProfile, out);
}
bool CMivoApp::GetProofPrinterProfile(TValue* out) {
    return GetChosenProfile(kPropProofPrinterProfile, out);
}
bool CMivoApp::GetMonitorProfile(TValue* out) {
    return GetChosenProfile(kPropMonitorProfile, out);
}
bool CMivoApp::GetDefRGBInputProfile(TValue* out) {
    return GetChosenProfile(kPropRGBInputProfile, out);
}
bool CMivoApp::GetDefCMYKInputProfile(TValue* out) {
    return GetChosenProfile(kPropCMYKInputProfile, out);
}

TValueList* CMivoApp::AcquireMonitorProfiles() {
    if (!ColourManagementAvailable() || !(cmStatus & kCMEnabled)) return nullptr;
    if (!profileCache) {
        auto* list = new TValueList;
        list->SetList(2);
        if ((cmStatus & kCMModeMask) == kCMModeOn) {
            TValue printer;
            GetProfilePreference(kPropPrinterProfile, &printer);
            list->AddElement(&printer, true);
        }
        TValue monitor;
        GetProfilePreference(kPropMonitorProfile, &monitor);
        list->AddElement(&monitor, true);
        profileCache = list;
    }
    profileCache->AddRef();
    return profileCache;
}

// ---- the file-type registration ----

bool CMivoApp::RepairFileTypeRegistration() {
    using HostRegistry::TRoot;
    HostRegistry::TValue association;
    if (HostRegistry::QueryValue(TRoot::kClassesRoot, kDocumentExtensionKey, "", &association) ==
            0 &&
        association.type == HostRegistry::kTypeText &&
        association.data.size() <= kMostAssociationBytes && association.data == kDocumentClassName)
        return false;
    HostRegistry::TValue code;
    if (HostRegistry::QueryValue(TRoot::kLocalMachine, kProductKey, kProductCodeValue, &code) !=
            0 ||
        code.type != HostRegistry::kTypeText || code.data.empty())
        return false;
    // The association is an install's job (the desktop entry and the shared MIME package that
    // the install step lays down): there is no installer to start here, and a text read from
    // the registry never becomes a command.
    return true;
}
