// The settings of a whole document as properties: what the document keeps in fields of its own
// (the typographic factors, the library file, the date, show as printed, the master lock), the
// kinds of data it offers translators, the name it suggests for its file, and every other
// setting in its property dictionary, which answers the default of gDocumentDefaults for a
// setting never made. A change reaches the document's observers and, where the setting shows,
// its windows.
#include "core/dictionaries/tagged_access.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/lists/ind_list.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/strings/str.h"
#include "core/kernel/resource_spec.h"
#include "core/number_text/arithmetic.h"
#include "core/lists/list32.h"
#include "core/lists/list_owners.h"
#include "core/lists/var_list.h"
#include "core/strings/str_list.h"
#include "core/strings/string_list.h"
#include "host/files/file_operations.h"
#include "runtime/application/application.h"
#include "storage/documents/master_lock.h"
#include "storage/documents/generation_scopes.h"
#include "storage/documents/mivo_document.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

// The document's own answers: the kinds of data it offers, its suggested file, its master lock
// and the display settings whose change redraws its windows.
constexpr uint32_t kPropOfferedKinds = 0x7D15A;
constexpr uint32_t kPropFileSpec = 0x7D137;
constexpr uint32_t kPropFileName = 0x1BD8BA;
constexpr uint32_t kPropSuggestedName = 0x14511EA;
constexpr uint32_t kPropMasterLock = 0x145108A;
constexpr uint32_t kPropSectionBorders = 0x145111A;
constexpr uint32_t kPropOptionFirst = 0x145129A;
constexpr uint32_t kPropOptionSecond = 0x14512AA;
constexpr uint32_t kPropOptionThird = 0x14512BA;
// The components with statistics settings; a token of the document itself and of its index
// component.
constexpr uint32_t kPropStatisticsComponents = 0x145128A;
constexpr uint32_t kPropDocumentToken = 0x1458042;
constexpr uint32_t kPropIndexToken = 0x1485042;
// The lists the user interface shows: the document chain, the page scopes, the installed
// colour profiles, the shortcut definitions.
constexpr uint32_t kPropDocumentChain = 0x145117A;
// The menu commands of the document's user commands, answered as a list whose entries bring
// their shortcuts.
constexpr uint32_t kPropMenuCommands = 0x7581A;
constexpr int32_t kStatusListHasShortcuts = 0x6A038;
constexpr uint32_t kPropPageScopes = 0x145118A;
constexpr uint32_t kPropRGBProfiles = 0x145126A;
constexpr uint32_t kPropCMYKProfiles = 0x145127A;
constexpr uint32_t kPropShortcutList = 0x1AE042;
constexpr uint32_t kColorSpaceRGB = 0x52474220;  // 'RGB '
constexpr uint32_t kColorSpaceCMYK = 0x434D594B; // 'CMYK'
// The ways of listing the document's names, and the components that define names.
constexpr uint32_t kPropNameListings = 0x14510EA;
constexpr uint32_t kPropNamingComponents = 0x14510FA;
constexpr uint32_t kPropHierarchyBelow = 0x7D18A;
constexpr uint32_t kPropTreeNodeState = 0x10482A;
constexpr uint32_t kListingAlphabetical = 0x416C7068; // 'Alph'
constexpr uint32_t kListingByComponent = 0x4279436F;  // 'ByCo'
constexpr int16_t kStrListNameListings = 1202;
// The strings of the document-chain list: the last of them name the documents of the chain,
// the document itself first, with the document's name for parameter 0.
constexpr int16_t kStrListDocumentChain = 1200;
constexpr uint32_t kPropViewSettingsFirst = 0x17E801A;
constexpr uint32_t kPropViewSettingsLast = 0x17E80CA;
// The classes of data offered: components and the component list, and a context's extra kind.
constexpr uint32_t kClassComponent = 0x1454842;
constexpr uint32_t kClassComponentList = 0x1454042;
constexpr uint32_t kClassContextExtra = 0x95042;
// Parameters: an identifier naming the component list, one to read as none, and the two
// four-character contexts a request may carry.
constexpr uint32_t kTypeIdentifierPart = 0x77800;
constexpr uint32_t kIdComponentList = 0x1458042;
constexpr uint32_t kIdColourGrid = 0x17D7042;
constexpr uint32_t kContextEnd = 0x656E6420;  // 'end '
constexpr uint32_t kContextGngb = 0x676E6762; // 'gngb'
constexpr int32_t kStatusUnknownContext = static_cast<int32_t>(0x8007D0E8);

// The suggested file name made safe for a path: slashes, colons and the characters no file
// name may hold become hyphens; a colon after a first letter stays (a drive).
std::u16string SafeFileName(const std::u16string& name) {
    std::u16string safe = name;
    for (size_t i = 0; i < safe.size(); ++i) {
        const char16_t c = safe[i];
        const bool drive =
            i == 1 && c == u':' &&
            ((safe[0] >= u'A' && safe[0] <= u'Z') || (safe[0] >= u'a' && safe[0] <= u'z'));
        if (drive) continue;
        if (c == u'/' || c == u':' || c == u'*' || c == u'?' || c == u'"' || c == u'<' ||
            c == u'>' || c == u'|')
            safe[i] = u'-';
    }
    return safe;
}

bool IsDriveName(const std::u16string& name) {
    return name.size() > 1 && name[1] == u':';
}

// The file name of a path text.
std::string NameOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

void SetText(TValue* out, const std::string& text) {
    if (!out) return;
    auto* made = new CStr(text.c_str());
    out->Set(made, kTypeCStr);
    made->Release();
}

bool IsViewSetting(uint32_t tag) {
    return tag >= kPropViewSettingsFirst && tag <= kPropViewSettingsLast && (tag & 0xF) == 0xA;
}

CMivoDocument::TProfileListSource sProfileListSource = nullptr;
CMivoDocument::TColorGridSource sColorGridSource = nullptr;

// A password element of the lock record as text (empty when there is none).
bool PasswordOf(const TRecord* record, std::u16string* password) {
    for (uint32_t key : {CMivoDocument::kElemLockPassword, CMivoDocument::kElemLockPasswordOld}) {
        TRecordElement element(record, key);
        if (!element.Present()) continue;
        TempRef<CStr> text(element.value->AcquireStr());
        *password = text ? text->ToUTF16() : std::u16string();
        return true;
    }
    return false;
}

// The document of each list the document hands out with a filter of its own (one reference,
// given back as the list goes).
TListOwners& FilteredListDocuments() {
    static TListOwners documents(TListOwners::EHold::kReference);
    return documents;
}

// The document a list of the document's own filters belongs to; the list's end gives the
// document's reference back (true then).
bool ListDocument(TListFilterData* data, CMivoDocument** document) {
    *document = static_cast<CMivoDocument*>(FilteredListDocuments().Find(data->list));
    if (data->code != kFilterRemoved) return false;
    FilteredListDocuments().Forget(data->list);
    return true;
}

// The rows of the document-chain list: entry k of a chain of c documents holds string
// (n - c + k) of the list; the row shows that string with the name of document (c - k + 1),
// the document itself first.
bool DocumentChainFilter(TListFilterData* data) {
    CMivoDocument* document = nullptr;
    if (ListDocument(data, &document)) return true;
    if (data->code != kFilterGetElementProperty) return false;
    if (data->tag != kPropElementValue && data->tag != kPropElementName) return false;
    auto* rows =
        CObject::IsA(data->list, kCList32ClassTag) ? static_cast<CList32*>(data->list) : nullptr;
    if (!rows || !document || data->index < 1 || data->index > rows->Count()) return false;
    const std::vector<CMivoDocument*> chain = document->SettingsChain();
    const auto c = static_cast<int32_t>(chain.size());
    const int32_t k = data->index;
    if (k > c) return false;
    CMivoDocument* shown = chain[static_cast<size_t>(c - k)];
    TStringList strings(kStrListDocumentChain, nullptr);
    strings.Init();
    TempRef<CStr> text(new CStr);
    strings.GetString(rows->At(k), text.Get());
    TempRef<CStr> name(new CStr(shown->DisplayName(1).c_str()));
    text->ReplaceParam(name.Get(), 0);
    if (text->IsEmpty()) text = TempRef<CStr>(new CStr(shown->DisplayName(1).c_str()));
    if (data->value) data->value->Set(text.Get(), kTypeCStr);
    data->result = 0;
    return true;
}

// The rows of the ways of listing names: each opens into the list of names its code says.
bool NameListingsFilter(TListFilterData* data) {
    CMivoDocument* document = nullptr;
    if (ListDocument(data, &document)) return true;
    if (data->code != kFilterGetElementProperty || !document || data->index < 1) return false;
    if (data->tag == kPropTreeNodeState) {
        if (data->value) data->value->Set(kTypeUInt16, 1u);
        data->result = 0;
        return true;
    }
    if (data->tag != kPropHierarchyBelow) return false;
    TStringList strings(kStrListNameListings, nullptr);
    strings.Init();
    TValue code;
    strings.GetValue(data->index, &code);
    const auto listing = static_cast<uint32_t>(code.payload);
    if (listing != kListingAlphabetical && listing != kListingByComponent) return false;
    data->result = document->GetProperty(listing == kListingAlphabetical ? kDocuPropUserNames
                                                                         : kPropNamingComponents,
                                         data->value, nullptr, false);
    return true;
}

// Entries whose value they are; a request without an answer goes back as refused.
int32_t AnswerObject(TValue* out, CObject* made, uint32_t classTag) {
    if (!made) return kStatusRefused;
    if (out) out->Set(made, classTag);
    made->Release();
    return 0;
}

} // namespace

CMivoDocument::TProfileListSource CMivoDocument::SetProfileListSource(TProfileListSource source) {
    const TProfileListSource before = sProfileListSource;
    sProfileListSource = source;
    return before;
}

CMivoDocument::TSheetMetricsFix CMivoDocument::SetSheetMetricsFix(TSheetMetricsFix fix) {
    const TSheetMetricsFix before = sSheetMetricsFix;
    sSheetMetricsFix = fix;
    return before;
}

CMivoDocument::TColorGridSource CMivoDocument::SetColorGridSource(TColorGridSource source) {
    const TColorGridSource before = sColorGridSource;
    sColorGridSource = source;
    return before;
}

CVarList* CMivoDocument::ShortcutList(bool create) {
    if (!shortcutList && create) {
        shortcutList = new CVarList(this, 0, 0, 0, 0);
        SetClusterDirty();
    }
    return shortcutList;
}

std::vector<CMivoDocument*> CMivoDocument::SettingsChain() {
    std::vector<CMivoDocument*> chain;
    for (CMivoDocument* d = this; d; d = d->InheritDocu()) {
        // A circle of inheritance (only damage makes one) ends the chain.
        if (std::find(chain.begin(), chain.end(), d) != chain.end()) break;
        chain.insert(chain.begin(), d);
    }
    return chain;
}

void CMivoDocument::GetCalendarNames(TValue* months, TValue* monthAbbrevs, TValue* weekdays,
                                     TValue* weekdayAbbrevs) {
    TValue* wanted[4] = {months, monthAbbrevs, weekdays, weekdayAbbrevs};
    bool left = false;
    for (int k = 0; k < 4; ++k) {
        if (!wanted[k]) continue;
        if (HasOwnDocuProperty(kDocuPropCalendarNames[k]) &&
            GetDocuPropertyOrDefault(kDocuPropCalendarNames[k], wanted[k]) == 0) {
            wanted[k] = nullptr;
            continue;
        }
        left = true;
    }
    if (!left) return;
    TValue* rest[4] = {wanted[0], wanted[1], wanted[2], wanted[3]};
    if (CMivoDocument* from = InheritDocu(); from && from != this)
        from->GetCalendarNames(rest[0], rest[1], rest[2], rest[3]);
    else
        TArithmetic::GetCalendarNames(rest[0], rest[1], rest[2], rest[3]);
    for (int k = 0; k < 4; ++k)
        if (wanted[k] && !wanted[k]->IsEmpty())
            SetDocuProperty(kDocuPropCalendarNames[k], wanted[k]);
}

int32_t CMivoDocument::SetMasterLockProperty(const TValue* value) {
    if (!value || value->IsEmpty()) ThrowError(kStatusLockStateMissing);
    TempRef<TValue> converted;
    const TValue* recordValue = value;
    if (value->RecordType() == 0) {
        converted = TempRef<TValue>(value->Convert(kTypeRecord));
        recordValue = converted.Get();
    }
    const TRecord* record =
        recordValue ? static_cast<const TRecord*>(static_cast<const TSimpleValue*>(recordValue))
                    : nullptr;
    TRecordElement state(record, kElemLockState);
    if (!state.Present()) ThrowError(kStatusLockStateMissing);
    const bool wanted = state.value->GetBoolean();
    if (wanted == (masterLock != 0)) return 0;
    std::u16string password;
    const bool given = PasswordOf(record, &password);
    if (wanted) {
        if (!password.empty()) masterLockPassword = HashLockPassword(password);
        masterLock = 1;
    } else {
        if (!masterLockPassword.empty()) {
            if (!given) {
                // The user gives the password; a cancel throws and leaves the lock on.
                TRecord asked(*record);
                if (!gApplication) ThrowError(kStatusWrongLockPassword);
                gApplication->AskUser(kAskLockPassword, this, &asked);
                PasswordOf(&asked, &password);
            }
            if (!LockPasswordMatches(masterLockPassword, password))
                ThrowError(kStatusWrongLockPassword);
            masterLockPassword.clear();
        }
        masterLock = 0;
    }
    Changed(0, false);
    SetClusterDirty();
    return kStatusChanged;
}

int32_t CMivoDocument::SuggestedFile(TValue* out) {
    TValue suggested;
    if (GetDocuPropertyOrDefault(kPropSuggestedName, &suggested) != 0 || suggested.IsEmpty())
        return kStatusNotHandled;
    TempRef<CStr> text(suggested.AcquireStr());
    if (!text || text->IsEmpty()) return kStatusNotHandled;
    const std::u16string safe = SafeFileName(text->ToUTF16());
    std::string path = CStr(safe.c_str()).ToUTF8();
    if (path.find('\\') == std::string::npos && !IsDriveName(safe)) {
        // A plain name: it takes the place of the file's name, keeping the file's folder and
        // its extension.
        TValue current;
        if (CItemDocument::GetProperty(kPropFileSpec, &current, nullptr, false) == 0) {
            TempRef<CStr> file(current.AcquireStr());
            const std::string known = file ? file->ToUTF8() : std::string();
            const std::string name = NameOf(known);
            const size_t dot = name.find_last_of('.');
            if (dot != std::string::npos && dot > 0) path += name.substr(dot);
            if (known.find('/') != std::string::npos) path = HostFile::FolderOf(known) + "/" + path;
        }
    }
    SetText(out, path);
    return 0;
}

int32_t CMivoDocument::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    bool tableAsked = parameter == nullptr;
    if (parameter) {
        const uint32_t type = parameter->Type();
        if (type == kTypeTag || type == kTypeIdentifierPart) {
            const auto id = static_cast<uint32_t>(parameter->payload);
            if (id == kIdComponentList) {
                CObject* list = ComponentList();
                return list ? list->GetProperty(tag, out, nullptr, false) : kStatusRefused;
            }
            tableAsked = id == kIdColourGrid;
        } else if (type == kTypeEnumeration) {
            const auto code = static_cast<uint32_t>(parameter->payload);
            if (code != kContextEnd && code != kContextGngb) ThrowError(kStatusUnknownContext);
            if (tag == kPropOfferedKinds) {
                if (out)
                    for (uint32_t kind : {kClassComponent, kClassComponentList, kClassContextExtra})
                        out->AddToList(kTypeTag, kind, false);
                return 0;
            }
        }
    }
    if (tableAsked) {
        switch (tag) {
        case kPropFileSpec: {
            const int32_t status = SuggestedFile(out);
            if (status != kStatusNotHandled) return status;
            break;
        }
        case kPropFileFolder:
        case kPropFileName: {
            TValue file;
            int32_t status = SuggestedFile(&file);
            if (status == kStatusNotHandled)
                status = CItemDocument::GetProperty(kPropFileSpec, &file, nullptr, false);
            if (status != 0) return status;
            TempRef<CStr> text(file.AcquireStr());
            const std::string path = text ? text->ToUTF8() : std::string();
            if (tag == kPropFileName) {
                SetText(out, NameOf(path));
                return 0;
            }
            // A name alone (a document never saved) lies in no folder.
            if (path.find('/') == std::string::npos) return kStatusRefused;
            SetText(out, HostFile::FolderOf(path));
            return 0;
        }
        case kPropOfferedKinds:
            if (out)
                for (uint32_t kind : {kClassComponent, kClassComponentList})
                    out->AddToList(kTypeTag, kind, false);
            return 0;
        case kPropMasterLock:
            if (out) out->Set(kTypeBoolean, MasterLock() ? 1u : 0u);
            return 0;
        case kDocuPropDate:
            // Only a document that inherits from another has a date of its own.
            if (!InheritDocu()) return kStatusRefused;
            break;
        case kPropStatisticsComponents: {
            // Only a document that inherits from another keeps statistics settings.
            if (!InheritDocu() || !sComponentLists || !componentList.list) return kStatusRefused;
            if (!out) return 0;
            CIndList* list = sComponentLists->CreateStatisticsList(this);
            if (!list) return kStatusRefused;
            out->Set(list, kCIndListClassTag);
            list->Release();
            return 0;
        }
        case kPropDocumentToken: {
            if (!out) return 0;
            TValue element(kTypeTag, kPropDocumentToken);
            TToken token(this, &element);
            out->AddToList(&token, true, true);
            return 0;
        }
        case kPropDocumentChain: {
            if (!out) return 0;
            const auto c = static_cast<int32_t>(SettingsChain().size());
            TStringList strings(kStrListDocumentChain, nullptr);
            strings.Init();
            const int32_t n = strings.Count();
            auto* rows = new CList32(this, c, 0, 0, kTypeInt32);
            for (int32_t k = 1; k <= c; ++k)
                rows->InsertBefore(k, n - c + k, true);
            rows->SetFilter(&DocumentChainFilter);
            FilteredListDocuments().Set(rows, this);
            return AnswerObject(out, rows, kCList32ClassTag);
        }
        case kPropNameListings: {
            if (!out) return 0;
            TStringList strings(kStrListNameListings, nullptr);
            strings.Init();
            auto* rows = new CStrList(this, strings.Count(), 0);
            for (int32_t k = 1; k <= strings.Count(); ++k) {
                TempRef<CStr> text(strings.GetString(k, nullptr));
                rows->InsertBefore(k, *text.Get());
            }
            rows->SetFilter(&NameListingsFilter);
            FilteredListDocuments().Set(rows, this);
            return AnswerObject(out, rows, rows->Class()->tag);
        }
        case kPropNamingComponents:
            if (!sComponentLists || !componentList.list) return kStatusRefused;
            if (!out) return 0;
            return AnswerObject(out, sComponentLists->CreateNamesList(this), kCIndListClassTag);
        case kPropMenuCommands: {
            if (!out) return kStatusListHasShortcuts;
            CIndList* list = MenuCommands();
            if (!list) return kStatusRefused;
            out->Set(list, kCIndListClassTag);
            list->Release();
            return kStatusListHasShortcuts;
        }
        case kPropPageScopes:
            if (!sComponentLists || !componentList.list) return kStatusRefused;
            if (!out) return 0;
            return AnswerObject(out, sComponentLists->CreateClassList(this, kClassPageScope),
                                kCIndListClassTag);
        case kPropRGBProfiles:
        case kPropCMYKProfiles: {
            if (!sProfileListSource) return kStatusRefused;
            if (!out) return 0;
            CList* list =
                sProfileListSource(tag == kPropRGBProfiles ? kColorSpaceRGB : kColorSpaceCMYK);
            return AnswerObject(out, list, list ? list->Class()->tag : 0);
        }
        case kPropShortcutList:
            if (out) out->Set(ShortcutList(true), kCVarListClassTag);
            return 0;
        case kIdColourGrid: {
            if (!sColorGridSource) return kStatusRefused;
            return sColorGridSource(this, out);
        }
        case kPropIndexToken: {
            CObject* index = INDEXComponent(false);
            if (!index) return kStatusRefused;
            if (!out) return 0;
            TToken token(index, nullptr);
            out->AddToList(&token, true, true);
            return 0;
        }
        default:
            break;
        }
    }
    // The dictionary (with the defaults), then what every item document answers.
    if (tableAsked || !parameter) {
        const int32_t status = GetDocuPropertyOrDefault(tag, out);
        if (status != kStatusNotHandled) return status;
    }
    return CItemDocument::GetProperty(tag, out, parameter, flag);
}

int32_t CMivoDocument::SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) {
    if (parameter) return CItemDocument::SetProperty(tag, value, parameter);
    if (tag == kPropMasterLock) return SetMasterLockProperty(value);
    if (tag == kPropShortcutList) {
        // Any value drops the definitions; the shortcuts are made again from nothing.
        if (!shortcutList) return 0;
        CVarList* was = shortcutList;
        shortcutList = nullptr;
        was->Release();
        SetClusterDirty();
        Changed(tag, false);
        return kStatusChanged;
    }
    if (tag == kDocuPropDate && !InheritDocu()) return kStatusRefused;
    const bool ownField = TypoFactorSlot(tag) || tag == kDocuPropLibraryFile ||
                          tag == kDocuPropDate || tag == kDocuPropPrinted;
    const bool known =
        ownField || HasOwnDocuProperty(tag) || gDocumentDefaults.FindDefault(tag) != nullptr;
    if (!known) {
        const int32_t status = CItemDocument::SetProperty(tag, value, parameter);
        // The bit that keeps the fonts' metrics with the document: the text styles follow it.
        if (tag == kDocuPropPersBit2 && status == kStatusChanged && textStyles && sSheetMetricsFix)
            sSheetMetricsFix(textStyles, (PersFlags() & kPersBit2) != 0);
        return status;
    }
    TValue before;
    const bool had = GetDocuPropertyOrDefault(tag, &before) == 0;
    const bool empty = !value || value->IsEmpty();
    if (had && !empty && before.Equal(*value)) return 0;
    if (!had && empty) return 0;
    if (tag == kPropOptionSecond) {
        // The third option takes what the first held before the second changes.
        TValue first;
        if (GetDocuPropertyOrDefault(kPropOptionFirst, &first) == 0)
            SetDocuProperty(kPropOptionThird, &first);
    }
    SetDocuProperty(tag, value);
    if ((tag == kPropOptionFirst || tag == kPropOptionSecond) && sComponentLists &&
        componentList.list)
        sComponentLists->ListingOptionsChanged(this);
    if (tag == kPropSectionBorders) sectBorderState = empty || value->GetBoolean() ? 1 : 0;
    if (tag == kPropSectionBorders || tag == kDocuPropPrinted || IsViewSetting(tag))
        FociChanged(false); // what every window of the document shows changed
    if (tag == kDocuPropDate) SetClusterDirty();
    return kStatusChanged;
}
