// The product application's properties (display options, quotes, colour management and the
// chosen ICC profiles) and the repair of the document file-type registration at start.
#include "product/mivo_app.h"
#include "text/search/search_and_replace.h"
#include "core/kernel/token.h"

#include "core/collections/property_dict.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/lists/ind_list.h"
#include "graphics/colour_management/profile_finder.h"
#include "core/kernel/token.h"
#include "core/kernel/value_list.h"
#include "core/numeric/code_version.h"
#include "core/strings/str.h"
#include "host/registry/registry.h"
#include "runtime/hooks/application_files.h"
#include "runtime/hooks/mivo_module.h"
#include "runtime/application/shortcuts/shortcuts.h"
#include "storage/documents/docu_chain_targeteer.h"
#include "storage/documents/mivo_document.h"
#include "text/styles/text_styles.h"
#include "transfer/files/file_spec.h"
#include "transfer/files/file_finder.h"
#include "transfer/files/file_list.h"
#include "core/strings/string_list.h"

#include <filesystem>
#include <string>

namespace {

// GetProperty answers kPropDocumentCount with this fixed number; the open documents are not
// counted for it.
constexpr int16_t kDocumentCountAnswer = 3075;
// Each request of the font panel's list makes a new one (made by the constructor that the
// panel's own area enters).
constexpr uint32_t kPropFontPanelList = 0x17EE887;
// The constructor list is searched for this tag before anything is made, so a request for the
// panel's list is answered as not available while no constructor is entered under it.
constexpr uint32_t kFontPanelListClassTag = 0x17F1842;
constexpr uint32_t kElemVersionText = 0x6721A;
constexpr uint32_t kElemCodeVersion = 0x6720A;
constexpr char kVersionText[] = "6.0.1";
// The folder of the samples inside the product's application data.
constexpr int32_t kStrSamplesFolder = 87;
// Which application data is looked in first.
constexpr int kCurrentUser = 1;
constexpr int kAllUsers = 0;
// The association the program's installation makes, and where it keeps its product code.
constexpr char kDocumentExtensionKey[] = ".vld";
// Compared with the registered association character for character: a key that holds
// Vorlano.Document.5 does not match.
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
// With 0 as the default none of the status bits is set until SetCMStatus stores a value. The whole
// status is kept as one number, not as one preference for each switch.
const TDefaultValue sDefaultCMStatus(kPropCMStatus, kTypeUInt32, 0, 0, &gGlobalDefaults);
// A chosen profile is kept in whatever persistent form it takes (an entry of the application's
// file list, a built-in number, a tag): the defaults take any type; none chosen reads as the
// empty profile.
const TDefaultValue sDefaultPrinterProfile(kPropPrinterProfile, kTypeEmpty, 0, 0, &gGlobalDefaults);
const TDefaultValue sDefaultProofProfile(kPropProofPrinterProfile, kTypeEmpty, 0, 0,
                                         &gGlobalDefaults);
const TDefaultValue sDefaultMonitorProfile(kPropMonitorProfile, kTypeEmpty, 0, 0, &gGlobalDefaults);
const TDefaultValue sDefaultRGBProfile(kPropRGBInputProfile, kTypeEmpty, 0, 0, &gGlobalDefaults);
const TDefaultValue sDefaultCMYKProfile(kPropCMYKInputProfile, kTypeEmpty, 0, 0, &gGlobalDefaults);
const TDefaultValue sDefaultSymbolFonts(kPropSymbolFontMapping, kTypeEnumeration, kSymbolFontsAsk,
                                        0, &gGlobalDefaults);
const TDefaultValue sDefaultStartQuestion(kPrefStartQuestion, kTypeBoolean, 1, 0, &gGlobalDefaults);
// DocumentFonts gives the same answer by itself when nothing usable is stored, so this default and
// that method's last line have to agree.
const TDefaultValue sDefaultDocumentFonts(kPropDocumentFonts, kTypeEnumeration, kDocumentFontsOn, 0,
                                          &gGlobalDefaults);

// Colour matching is part of the program (LittleCMS): it is always there.
bool ColourManagementAvailable() {
    return true;
}

// Both GetProperty and SetProperty use this to send the chosen profiles down their own path after
// their switches. A further profile property needs its tag here and also a default value above, as
// the preferences keep only what has a default.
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

// What the document chain announces when the handling of document fonts changed.
constexpr uint32_t kNoticeDocuChainFonts = 0x147302A;

// A four-character state: an enumeration value's own code, else the value as a tag.
uint32_t CodeOf(const TValue* value) {
    // Null and empty both give 0. The callers compare the result with the codes they accept, so a
    // missing value takes the same way as an unknown one.
    if (!value || value->IsEmpty()) return 0;
    if (value->Type() == kTypeEnumeration) return static_cast<uint32_t>(value->payload);
    return value->GetTag();
}

} // namespace

// Copies two UTF-16 units and no terminating zero, so the result is a pair and not a text that can
// be read up to its end.
void CMivoApp::SmartDblQuotes(char16_t out[2]) const {
    out[0] = smartDoubleQuotes[0];
    out[1] = smartDoubleQuotes[1];
}

void CMivoApp::SmartSngQuotes(char16_t out[2]) const {
    out[0] = smartSingleQuotes[0];
    out[1] = smartSingleQuotes[1];
}

// Null counts as off. The answer tells whether the flag really moved, which lets SetProperty skip
// the redrawing and the change notice when the same state is set twice.
bool CMivoApp::SetDisplayFlag(bool* flag, const TValue* value) {
    const bool on = value && value->GetBoolean();
    if (*flag == on) return false;
    *flag = on;
    return true;
}

// Runs over a copy of the document list, so a document that opens or closes another one while it
// reacts does not upset the loop. Entries of other classes are passed over by the cast.
void CMivoApp::TellDrawStylesChanged() {
    for (CActor* open : std::vector<CActor*>(DocumentList()))
        if (auto* document = dynamic_cast<CMivoDocument*>(open)) document->DrawStyleChanged();
}

// The application's own handling runs first; the open documents follow only when the caller asks
// for them.
void CMivoApp::FontInstancesChanged(bool instances, bool documentsToo) {
    CApplication::FontInstancesChanged(instances, documentsToo);
    if (documentsToo) DocumentsFontInstancesChanged();
}

// Has three outcomes that SetProperty tells apart: the refusal for a wrong length, 0 when the pair
// is already in use, and the changed answer once the pair is both in memory and in the
// preferences. The announcement is left to SetProperty.
int32_t CMivoApp::SetQuotes(char16_t quotes[2], uint32_t tag, const TValue* value) {
    CStr* text = value ? value->AcquireStr() : nullptr;
    const std::u16string given = text ? text->ToUTF16() : std::u16string();
    if (text) text->Release();
    // The length is counted in UTF-16 units and has to be exactly two, the first for quotes[0] and
    // the second for quotes[1]. A null value or one without text arrives here as an empty string
    // and is refused, so the old pair stays.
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

// Requests with a parameter go straight to the base class. The others are tried in a fixed order:
// the search object, the switch, the chosen profiles, the base class and last the modules. A tag
// answered early therefore never reaches a module.
int32_t CMivoApp::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    if (parameter) return CApplication::GetProperty(tag, out, parameter, flag);
    if (tag == kCSaRClassTag) {
        // A token that names the search object, for the search dialog and the commands.
        TToken token(SaR(), nullptr);
        if (out) out->AddToList(&token, true, false);
        return 0;
    }
    auto boolean = [out](bool on) {
        out->AddToList(kTypeBoolean, on ? 1u : 0u, false);
        return 0;
    };
    auto quotes = [out](const char16_t q[2]) {
        // The stored pair has no terminator, so a third unit of zero is added before a string is
        // made of it.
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
    case kPropFontPanelList: {
        if (!gConstructorList || !gConstructorList->FindConstructor(kFontPanelListClassTag))
            return kStatusNotAvailable;
        // The tag in the message selects the constructor, and each request makes its own object.
        // An object that cannot give its root interface is answered as not available, just like
        // one that was not made.
        TMessage creation(kFontPanelListClassTag, nullptr);
        TempRef<CObject> made(gConstructorList->Construct(&creation));
        if (!made) return kStatusNotAvailable;
        TempRef<IVLUnknown> root(made->AcquireInterface(IID_IVLUnknown));
        if (!root) return kStatusNotAvailable;
        if (out) out->Set(root.Get());
        return 0;
    }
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
        // The availability is constant here, so in practice the status bit decides the answer.
        return boolean(ColourManagementAvailable() && (cmStatus & kCMEnabled) != 0);
    case kPropAnswersTrue:
        return boolean(true);
    case kPropComponentListA:
    case kPropComponentListB: {
        // These two lists are the application's own members and no reference is taken here, so
        // none is released. The list of names below is made for the request, and its reference is
        // given up once it has been added.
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
        // The finder is asked for the name of the empty profile, which is the value
        // GetProfilePreference hands out when nothing is chosen. A dialog can so label that choice
        // with the same words; the tag only selects the short or the long form.
        const TValue empty(kTypeEmptyProfile, 0u);
        CStr name;
        static_cast<CProfileFinder*>(finder.Get())
            ->GetProfileName(&empty, tag == kPropEmptyProfileLongName, &name);
        CStr* text = CStr::Create(name);
        out->AddToList(text, kTypeCStr, false);
        text->Release();
        return kStatusSeveralAnswer;
    }
    case kPropVersionRecord: {
        TRecord record(kTypeRecordPlain);
        TempRef<CStr> version(new CStr(kVersionText));
        TValue text(version.Get(), kTypeCStr);
        record.SetElement(kElemVersionText, &text, true);
        // The six bytes of the version, as the program's stamps hold them.
        TValue code(kTypeUInt8 | kTypeArrayBit, gAppVersion.bytes,
                    static_cast<int16_t>(sizeof gAppVersion.bytes), false);
        record.SetElement(kElemCodeVersion, &code, true);
        out->AddToList(&record, true, false);
        return 0;
    }
    case kPropCommandGroups: {
        // A new list of the groups' tags, in the order the shortcut editor shows them.
        TValueList groups;
        for (const TShortcutGroup& group : CShortcuts::CommandGroups()) {
            TValue tag(kTypeTag, group.tag);
            groups.AddElement(&tag, true);
        }
        out->AddToList(&groups, true, false);
        return kStatusNewListAnswer;
    }
    case kPropScriptTag:
        out->AddToList(kTypeTag, kScriptTagAnswer, false);
        return 0;
    case kPropSamplesFolder: {
        // Made on the heap because its address becomes the payload of the answer. It is deleted
        // here only when no folder was found, as it has not been handed on by then.
        auto* folder = new TDirSpec;
        if (!SamplesFolder(folder)) {
            delete folder;
            return kStatusNotAvailable;
        }
        TValue value;
        value.Set(kDirSpecValueType, reinterpret_cast<uintptr_t>(folder));
        out->AddToList(&value, true, false);
        return 0;
    }
    case kPropSymbolFontMapping:
        out->AddToList(kTypeEnumeration, MappingForSymbolFontsState(), false);
        return 0;
    case kPropDocumentFontsSwitch:
        return boolean(DocumentFonts() != kDocumentFontsOff);
    case kPropDocumentFonts:
        out->AddToList(kTypeEnumeration, DocumentFonts(), false);
        return 0;
    case kPropStartComponent: {
        TValue value;
        // A failed read and an empty preference both become the tag 0, so the caller gets a value
        // in either case.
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
        // The returned flag can be ignored: with nothing chosen the value has been set to the
        // empty profile, and that is the answer wanted here.
        GetProfilePreference(tag, &value);
        out->AddToList(&value, true, false);
        return 0;
    }
    // Only the refusal status goes on to the modules. Any other status, an error included, is
    // final.
    const int32_t status = CApplication::GetProperty(tag, out, parameter, flag);
    if (status != kStatusPropertyRefused) return status;
    // Refused here: each module is asked in turn.
    for (CMivoModule* module : std::vector<CMivoModule*>(Modules())) {
        // The first module that does not refuse settles the answer, so the order of the modules
        // matters when two know the same tag. If all refuse, the base class's refusal is returned.
        const int32_t answer = module->GetProperty(tag, out, parameter, flag);
        if (answer != kStatusPropertyRefused) return answer;
    }
    return status;
}

// Most cases only set the changed flag and leave the switch; the end of the method then announces
// the tag once and returns the changed answer, or returns 0 without a notice. A case that returns
// early has to see to its own notice and status.
int32_t CMivoApp::SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) {
    if (parameter) return CApplication::SetProperty(tag, value, parameter);
    int32_t status = 0;
    bool changed = false;
    switch (tag) {
    case kPropShowSpecialCharacters:
    case kPropShowFormulas:
    case kPropShowIndexMarkers:
    case kPropShowObjectNames: {
        bool* flag = tag == kPropShowSpecialCharacters ? &showSpecialCharacters
                     : tag == kPropShowFormulas        ? &showFormulas
                     : tag == kPropShowIndexMarkers    ? &showIndexMarkers
                                                       : &showObjectNames;
        // These four flags are changed in memory only by this case; the page borders below are
        // also written to the preferences.
        changed = SetDisplayFlag(flag, value);
        if (changed) TellDrawStylesChanged();
        break;
    }
    case kPropShowPipelines:
        changed = SetDisplayFlag(&showPipelines, value);
        if (changed)
            for (CActor* open : std::vector<CActor*>(DocumentList()))
                if (auto* document = dynamic_cast<CMivoDocument*>(open))
                    document->ShowPipelinesChanged(showPipelines);
        break;
    case kPropShowPageBorders:
        changed = SetDisplayFlag(&showPageBorders, value);
        if (changed) {
            // Built from the flag after it was set, so the preference and the memory hold the same
            // state.
            TValue stored(kTypeBoolean, showPageBorders ? 1u : 0u);
            SetPropertyPreference(tag, &stored);
            TellDrawStylesChanged();
        }
        break;
    case kPropSmartDoubleQuotes:
    case kPropSmartSingleQuotes:
        status = SetQuotes(tag == kPropSmartDoubleQuotes ? smartDoubleQuotes : smartSingleQuotes,
                           tag, value);
        // A negative status goes to the caller as it is, before anything is announced. Otherwise 0
        // means the same pair as before and leads to no notice.
        if (status < 0) return status;
        changed = status != 0;
        break;
    // A text is kept whole and anything else is reduced to its tag, with 0 for null. The old value
    // is not compared, so setting the same component again is also announced and answered as
    // changed.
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
        // Only the one bit is switched and the rest of the status is carried over. SetCMStatus
        // compares the whole number, so switching proof printing on twice reports a change only
        // the first time.
        changed = SetCMStatus(
            static_cast<uint16_t>(on ? cmStatus | kCMProofPrinting : cmStatus & ~kCMProofPrinting));
        break;
    }
    case kPropCMMode: {
        const uint16_t mode = value && value->GetBoolean() ? kCMModeOn : kCMModeOff;
        // The mode field is cleared before the new mode is put in; without that the bits of the
        // old mode would stay mixed with the new ones.
        changed = SetCMStatus(static_cast<uint16_t>((cmStatus & ~kCMModeMask) | mode));
        break;
    }
    case kPropCMEnabled: {
        const bool on = value && value->GetBoolean();
        changed =
            SetCMStatus(static_cast<uint16_t>(on ? cmStatus | kCMEnabled : cmStatus & ~kCMEnabled));
        break;
    }
    case kPropSymbolFontMapping: {
        const uint32_t state = CodeOf(value);
        if (state != kSymbolFontsAsk && state != kSymbolFontsYes && state != kSymbolFontsNo)
            return kStatusBadParameter;
        // Has to come before the assignment below: the method compared with returns the member
        // itself once it is set, and would then always equal the new state.
        changed = state != MappingForSymbolFontsState();
        symbolFontMapping = state;
        TValue stored(kTypeEnumeration, state);
        // Written even when the state is unchanged, so a state that came only from the default
        // becomes a stored one.
        SetPropertyPreference(tag, &stored);
        break;
    }
    case kPropDocumentFontsSwitch: {
        // The switch is a yes-or-no view of kPropDocumentFonts. The work is passed on to that
        // case, so the notice carries its tag and not the tag of the switch.
        const TValue fonts(kTypeEnumeration,
                           value && value->GetBoolean() ? kDocumentFontsOn : kDocumentFontsOff);
        return SetProperty(kPropDocumentFonts, &fonts, nullptr);
    }
    case kPropDocumentFonts: {
        const uint32_t fonts = CodeOf(value);
        if (fonts != kDocumentFontsOn && fonts != kDocumentFontsOff) return kStatusBadParameter;
        // Compared before the preference is written, because DocumentFonts reads that preference
        // afresh on each call and would return the new value afterwards.
        changed = fonts != DocumentFonts();
        // Kept with the property preferences, as the application's properties are.
        const TValue stored(kTypeEnumeration, fonts);
        SetPropertyPreference(tag, &stored);
        // Leaves the switch with no change, so the documents' styles are not touched and the
        // method returns 0.
        if (!changed) break;
        // Every open document's text styles take the new handling; the chain of documents in
        // effect tells its readers.
        for (CActor* open : std::vector<CActor*>(DocumentList()))
            if (auto* document = dynamic_cast<CMivoDocument*>(open))
                if (CTextStyles* styles = document->TextStyles())
                    styles->ChangeDocuFontHandling(fonts);
        gDocuChainTargeteer.Changed(kNoticeDocuChainFonts, true);
        break;
    }
    default:
        if (IsProfileTag(tag)) {
            // Of the five profiles the printer, proof and monitor ones also drop the cached list
            // and tell the documents. A changed RGB or CMYK input profile is only announced by the
            // common end of the method.
            changed = SetProfilePreference(tag, value);
            if (changed && (tag == kPropPrinterProfile || tag == kPropProofPrinterProfile ||
                            tag == kPropMonitorProfile))
                InvalidateProfiles(tag, false);
            break;
        }
        return CApplication::SetProperty(tag, value, parameter);
    }
    if (!changed) return 0;
    Changed(tag, true);
    return kStatusChangedAnswer;
}

// The three colour management switches end here. The new status is put in place first, so whatever
// the later calls ask of the application already sees it, while the old one is kept to be passed
// along. An equal status returns before anything is stored or redrawn.
bool CMivoApp::SetCMStatus(uint16_t status) {
    if (status == cmStatus) return false;
    const uint16_t previous = cmStatus;
    cmStatus = status;
    TValue stored(kTypeUInt32, status);
    SetPropertyPreference(kPropCMStatus, &stored);
    ValidateProfiles(previous);
    for (CActor* open : std::vector<CActor*>(DocumentList()))
        if (auto* document = dynamic_cast<CMivoDocument*>(open)) document->NewCMStatus(previous);
    // The cached list of AcquireMonitorProfiles depends on the mode bits, so it has to go when the
    // status changes, even though no profile was chosen anew.
    InvalidateProfiles();
    return true;
}

// Gives up only the application's own reference to the cached list; a caller that acquired it
// earlier keeps a valid one, and the next request builds a new list. With quiet set the documents
// are not told of the profile change, but FociChanged is still called for them.
void CMivoApp::InvalidateProfiles(uint32_t tag, bool quiet) {
    if (profileCache) profileCache->Release();
    profileCache = nullptr;
    for (CActor* open : std::vector<CActor*>(DocumentList())) {
        auto* document = dynamic_cast<CMivoDocument*>(open);
        if (!document) continue;
        if (!quiet) document->ICCProfileChange(tag);
        document->FociChanged(false);
    }
}

// Returns true only when a profile is chosen, yet fills the output in both cases, with the empty
// profile standing for none. Callers that just need a value may ignore the result.
bool CMivoApp::GetProfilePreference(uint32_t tag, TValue* out) {
    TValue stored;
    const bool present = GetPropertyPreference(tag, &stored) == 0 && !stored.IsEmpty();
    if (present && stored.Type() == kTypeEmptyProfile && stored.payload == 0) {
        // A stored empty-profile entry says nothing: it is removed.
        if (CPropertyDict* preferences = PropertiesPreferences(false))
            preferences->RemoveProperty(tag);
    } else if (present && stored.Type() == kTypeFileListIndex) {
        // An entry of the application's file list is handed out as a reference to it.
        auto* files = dynamic_cast<CFileList*>(AppFileList(false));
        if (files) {
            // The stored payload is just a position in the file list. For a stored 4 the caller
            // gets a new reference made of the list and entry 4, and need not know which list the
            // number belongs to. Without a file list the stored value is handed out unchanged.
            out->Set(kFileListRefValueType, reinterpret_cast<uintptr_t>(new TFileListRef(
                                                files, static_cast<int16_t>(stored.payload))));
            return true;
        }
        *out = stored;
        return true;
    } else if (present) {
        *out = stored;
        return true;
    }
    out->Set(kTypeEmptyProfile, static_cast<uintptr_t>(0));
    return false;
}

// Turns the property asked for into search criteria and leaves the search to the profile finder.
// The mask names the one criterion that is filled in: the class for printers and monitors, the
// colour space for RGB and CMYK.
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
        // GetProperty calls this method with four tags only, so what is left here is RGB or CMYK.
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

// Unlike GetProfilePreference this also adds the standard fallback, so it serves those who are
// going to use the profile and not just show the choice. When nothing is chosen the output holds
// the empty profile and the result is false. Without a finder the choice is returned with no
// fallback, and still as true.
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

// Returns null while colour management is off. Otherwise the list is built at the first call and
// kept until InvalidateProfiles drops it, so anything that changes its content has to call that
// method.
TValueList* CMivoApp::AcquireMonitorProfiles() {
    if (!ColourManagementAvailable() || !(cmStatus & kCMEnabled)) return nullptr;
    if (!profileCache) {
        auto* list = new TValueList;
        list->SetList(2);
        // The order carries the meaning: with the mode on the list is printer and then monitor,
        // otherwise it has the monitor alone. A profile that was not chosen still takes its place,
        // as the empty profile, so the positions stay the same.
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
    // The caller gets a reference of its own and has to release it; the first one stays with the
    // cache.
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
    // Reached only when the association is missing, is not a text, is too long or names another
    // class. A product code that cannot be read, is not a text or is empty ends the method with
    // false.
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

// ---- folders and questions ----

bool CMivoApp::SamplesFolder(TDirSpec* folder) {
    // The name of the folder comes from the resources; without one there is nothing to look for.
    // The output is written only when the method returns true.
    CStr name;
    ResGetString(kStrListProductNames, kStrSamplesFolder, &name, nullptr);
    if (name.IsEmpty()) return false;
    TempRef<CFileFinder> finder(CFileFinder::AcquireInstance());
    for (int user : {kCurrentUser, kAllUsers}) {
        TDirSpec support;
        if (!finder->AppSupportFolder(&support, user, false)) continue;
        // The two parts are joined with no separator between them, so the path of the support
        // folder has to end with one.
        const std::string path = support.NativePath() + name.ToUTF8();
        std::error_code error;
        // The form with an error code does not throw: a folder that is missing or cannot be
        // examined is passed over, and the search goes on from the current user's data to that of
        // all users.
        if (!std::filesystem::is_directory(path, error)) continue;
        folder->SetNativePath(path);
        return true;
    }
    return false;
}

// Only a stored off counts as off. A failed read, an empty value or an unknown code all read as
// on.
uint32_t CMivoApp::DocumentFonts() {
    TValue stored;
    if (GetPropertyPreference(kPropDocumentFonts, &stored) == 0 &&
        CodeOf(&stored) == kDocumentFontsOff)
        return kDocumentFontsOff;
    return kDocumentFontsOn;
}

uint32_t CMivoApp::MappingForSymbolFontsState() {
    // A zero member means that the preference has not been read yet. After the first call the
    // state comes from memory, so a change has to go through SetProperty, which sets the member
    // and the preference together.
    if (symbolFontMapping) return symbolFontMapping;
    symbolFontMapping = kSymbolFontsAsk;
    TValue stored;
    if (GetPropertyPreference(kPropSymbolFontMapping, &stored) == 0) {
        const uint32_t state = CodeOf(&stored);
        // Only yes and no are taken over; any other stored code leaves the state at ask, set
        // above.
        if (state == kSymbolFontsYes || state == kSymbolFontsNo) symbolFontMapping = state;
    }
    return symbolFontMapping;
}

// Asks only while the state is ask, and a yes or no is then kept for all fonts: after a no for one
// font, the next font gets false without a question. The font's name is only shown in the question
// and is not stored with the answer.
bool CMivoApp::AskUserForSymbolFontMapping(const CStr& fontName) {
    const uint32_t state = MappingForSymbolFontsState();
    if (state != kSymbolFontsAsk) return state == kSymbolFontsYes;
    TRecord question(kTypeRecordPlain);
    TempRef<CStr> name(CStr::Create(fontName));
    TValue nameValue(name.Get(), kTypeCStr);
    question.SetElement(kElemSymbolFontName, &nameValue, true);
    try {
        AskUser(kPropSymbolFontMapping, this, &question);
    } catch (CException* e) {
        e->Release(); // cancelled: not mapped this time, asked again next time
        return false;
    }
    // The record that carried the question also brings back the answer, under the tag of the
    // property. A record without one gives code 0, so the font is not mapped and nothing is
    // stored.
    TempRef<TValue> answer(question.LookupElement(kPropSymbolFontMapping));
    const uint32_t given = CodeOf(answer.Get());
    if (given != kSymbolFontsYes && given != kSymbolFontsNo) return false;
    const TValue stored(kTypeEnumeration, given);
    // Goes through SetProperty so that the member, the preference and the change notice are all
    // dealt with in one place.
    SetProperty(kPropSymbolFontMapping, &stored, nullptr);
    return given == kSymbolFontsYes;
}
