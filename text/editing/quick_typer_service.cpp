#include "text/editing/quick_typer_service.h"

#include "components/collection_list/collection_ui_list.h"
#include "core/collections/collection_interfaces.h"
#include "core/collections/collection_service.h"
#include "core/kernel/exception.h"
#include "core/kernel/interface_impl.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/lists/list.h"
#include "core/services/atoms.h"
#include "core/services/class_factory.h"
#include "core/services/service_registry.h"
#include "core/services/startup_actions.h"
#include "core/streams/file_stream.h"
#include "core/strings/str.h"
#include "core/strings/unicode_conversion.h"
#include "runtime/application/application.h"
#include "runtime/application/dispatch/msg_dispatcher.h"

#include <filesystem>
#include <string>
#include <system_error>

using namespace Sorvex;

namespace {

TQuickTyperHooks sHooks;

// The names of the list, by atom index.
constexpr const char* kAtomNames[3] = {"AutoText", "Key", "Result"};
enum : int { kAtomAutoText, kAtomKey, kAtomResult };

// The reserved key form: U (or u) and four hexadecimal digits.
constexpr int32_t kUnicodeKeyLength = 5;
// What the beside file is called until it takes the AutoText file's place.
constexpr char kNewFileSuffix[] = ".new";

// The case-blind comparison of keys.
constexpr uint16_t kIgnoreCase = kPosIgnoreCase;

// ---- characters ----

// The code points of a text, surrogate pairs joined; a lone surrogate stands as itself.
template <class F>
bool AllCodePoints(const CStr& text, F accept) {
    const std::u16string units = text.ToUTF16();
    for (size_t i = 0; i < units.size(); ++i) {
        int32_t c = units[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            ++i;
        }
        if (!accept(c)) return false;
    }
    return true;
}

bool IsPrintableCode(IUnicodeService* unicode, int32_t c) {
    if (c < 0 || c > 0x10FFFF) return false;
    if (unicode) return unicode->IsPrintable(c);
    // Without the character data: everything but the control characters and the surrogates.
    if (c >= 0xE000 && c <= 0xF8FF) return true;
    return c >= 0x20 && !(c >= 0x7F && c <= 0x9F) && !(c >= 0xD800 && c <= 0xDFFF);
}

bool IsSpaceCode(IUnicodeService* unicode, int32_t c) {
    if (unicode) return unicode->IsWhiteSpace(c);
    return c == 0 || c == 9 || c == 32 || c == 0x3000 || (c >= 0xE830 && c <= 0xE832) ||
           c == 0xE836 || c == 0xE837;
}

IUnicodeService* AcquireUnicode() {
    return static_cast<IUnicodeService*>(AcquireUnicodeService(IID_IUnicodeService));
}

bool IsHexDigit(char16_t c) {
    return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f');
}

int32_t HexValue(char16_t c) {
    if (c <= u'9') return c - u'0';
    if (c <= u'F') return c - u'A' + 10;
    return c - u'a' + 10;
}

CStr TextOf(const CStr* text) {
    return text ? *text : CStr();
}

ICollectionFormatter* MakeFormatter() {
    TempRef<ISorvexServiceRegistry> registry(static_cast<ISorvexServiceRegistry*>(
        AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
    if (!registry) return nullptr;
    TempRef<ISorvexFactoryService> factories(static_cast<ISorvexFactoryService*>(
        registry->AcquireService(kClassFactoryServiceId, IID_ISorvexFactoryService)));
    if (!factories) return nullptr;
    return static_cast<ICollectionFormatter*>(factories->CreateInstance(
        CLSID_XXMLCollectionFormatter, nullptr, IID_ICollectionFormatter));
}

// ---- the service ----

class XQTService final : public XBase<TInterfaceList<IQTService, IIMService>> {
public:
    XQTService();
    ~XQTService() override;

    CStr* Expand(const CStr* key) override;
    bool IsUnicodeKey(const CStr* key) override;
    bool HasEntry(const CStr* key) override;
    void AddEntry(const CStr* key, const CStr* result, const CStr* beforeKey) override;
    void ChangeEntry(const CStr* key, const CStr* newKey, const CStr* newResult) override;
    void RemoveEntry(const CStr* key) override;
    uint32_t GetAtom(int32_t index) override { return index >= 0 && index < 3 ? atoms[index] : 0; }
    int32_t GetListObject(TValue* out) override;

    IIMContext* CreateContext(IIMClient* client, IIMContext* previous) override;

    // Writes the list when it changed (empty keys dropped first).
    void Save();
    // A cell edited in the list (the palette): the characters of keys and texts, shown to the
    // user when broken.
    int32_t CheckCell(int32_t row, uint32_t column, const CStr& text);

private:
    // The 1-based index of the entry for the key (exact only, or a single match ignoring
    // case when no exact one), 0 for none.
    int32_t FindEntry(const CStr& key, bool exactOnly);
    // The entry's text under the key atom; false without one.
    bool EntryText(int32_t index, uint32_t atom, CStr* out);
    IMutableDictionary* AcquireEntry(int32_t index);
    void SetEntryText(IMutableDictionary* entry, uint32_t atom, const CStr& text);
    void Load(const std::string& path);
    void DropList();
    void CleanUp();

    uint32_t atoms[3] = {};
    std::string file;
    ICollectionContainer* container = nullptr; // counted
    IMutableDictionary* root = nullptr;        // counted
    IMutableArray* entries = nullptr;          // counted
    CCollectionUIList* list = nullptr;         // counted
};

XQTService::XQTService() {
    TempRef<INameAtoms> names(static_cast<INameAtoms*>(AcquireProgramNameAtoms(IID_INameAtoms)));
    if (!names) ThrowError(kStatusMissing);
    for (int i = 0; i < 3; ++i)
        atoms[i] = names->Atomize(kAtomNames[i]);
    try {
        file = sHooks.userFile ? sHooks.userFile() : std::string();
        if (!file.empty()) Load(file);
        if (!root) {
            // No readable file of the user's: the localized defaults take its place.
            DropList();
            const std::string defaults = sHooks.defaultsFile ? sHooks.defaultsFile() : "";
            std::error_code error;
            if (!file.empty() && !defaults.empty() && std::filesystem::exists(defaults, error) &&
                std::filesystem::copy_file(
                    defaults, file, std::filesystem::copy_options::overwrite_existing, error))
                Load(file);
        }
        if (!root) {
            DropList();
            TempRef<ICollectionService> collections(AcquireCollectionService());
            if (!collections) ThrowError(kStatusMissing);
            container = static_cast<ICollectionContainer*>(
                collections->CreateContainer(IID_ICollectionContainer, 0));
            if (!container) ThrowError(kStatusMissing);
            root = static_cast<IMutableDictionary*>(
                container->CreateRoot(kCollectionKindDictionary, IID_IMutableDictionary));
            if (!root) ThrowError(kStatusMissing);
            entries = static_cast<IMutableArray*>(
                root->SetNew(atoms[kAtomAutoText], kCollectionKindArray, IID_IMutableArray, false));
            if (!entries) ThrowError(kStatusMissing);
            // An empty list is written only once it is changed: an unreadable file stays.
            container->ClearModified();
        }
        CleanUp();
        list = new CCollectionUIList(
            entries, {{kPropQTKey, atoms[kAtomKey]}, {kPropQTResult, atoms[kAtomResult]}});
        list->SetCellCheck(
            [](void* self, int32_t row, uint32_t column, const CStr& text) {
                return static_cast<XQTService*>(self)->CheckCell(row, column, text);
            },
            this);
    } catch (...) {
        DropList();
        throw;
    }
}

XQTService::~XQTService() {
    if (list) list->Release();
    DropList();
}

void XQTService::DropList() {
    if (entries) entries->Release();
    if (root) root->Release();
    if (container) container->Release();
    entries = nullptr;
    root = nullptr;
    container = nullptr;
}

void XQTService::Load(const std::string& path) {
    try {
        TFilePath spec(path);
        if (!spec.Exists()) return;
        TempRef<ICollectionService> collections(AcquireCollectionService());
        if (!collections) return;
        container = static_cast<ICollectionContainer*>(collections->ReadContainer(
            &spec, kCollectionFormatXMLPropertyList, IID_ICollectionContainer, 0));
        if (!container) return;
        root = static_cast<IMutableDictionary*>(container->AcquireRoot(IID_IMutableDictionary));
        if (!root) return;
        bool transient = false;
        const int32_t kind = root->KindFor(atoms[kAtomAutoText], &transient);
        // A file whose "AutoText" is no array is not ours to overwrite silently: unreadable.
        if (kind != kCollectionKindNone && kind != kCollectionKindArray) {
            root->Release();
            root = nullptr;
            return;
        }
        entries = static_cast<IMutableArray*>(
            root->SetNew(atoms[kAtomAutoText], kCollectionKindArray, IID_IMutableArray, false));
        if (!entries) {
            root->Release();
            root = nullptr;
        }
    } catch (CException* e) {
        e->Release(); // an unreadable file: the defaults or an empty list
        if (root) root->Release();
        root = nullptr;
    }
}

IMutableDictionary* XQTService::AcquireEntry(int32_t index) {
    if (index < 1 || index > entries->Count()) return nullptr;
    if (entries->KindAt(index - 1) != kCollectionKindDictionary) return nullptr;
    return static_cast<IMutableDictionary*>(entries->AcquireAt(index - 1, IID_IMutableDictionary));
}

bool XQTService::EntryText(int32_t index, uint32_t atom, CStr* out) {
    TempRef<IMutableDictionary> entry(AcquireEntry(index));
    bool transient = false;
    if (!entry || entry->KindFor(atom, &transient) != kCollectionKindTextString) return false;
    TempRef<ICollectionTextString> text(
        static_cast<ICollectionTextString*>(entry->AcquireFor(atom, IID_ICollectionTextString)));
    TempRef<CStr> held(text ? text->AcquireText() : nullptr);
    if (out) *out = held ? *held.Get() : CStr();
    return true;
}

void XQTService::SetEntryText(IMutableDictionary* entry, uint32_t atom, const CStr& text) {
    TempRef<ICollectionTextString> value(static_cast<ICollectionTextString*>(
        entry->SetNew(atom, kCollectionKindTextString, IID_ICollectionTextString, false)));
    if (!value) ThrowError(kStatusMissing);
    value->SetText(&text);
}

void XQTService::CleanUp() {
    TempRef<IUnicodeService> unicode(AcquireUnicode());
    for (int32_t i = entries->Count(); i >= 1; --i) {
        CStr key, result;
        const bool hasKey = EntryText(i, atoms[kAtomKey], &key);
        const bool hasResult = EntryText(i, atoms[kAtomResult], &result);
        if (!hasKey || key.IsEmpty() || !IsAcceptableQTKey(key) || IsUnicodeKey(&key) ||
            !hasResult) {
            entries->RemoveAt(i - 1);
            continue;
        }
        // Characters that are not printable leave the result.
        std::u16string units = result.ToUTF16();
        std::u16string kept;
        bool dropped = false;
        for (size_t k = 0; k < units.size(); ++k) {
            const char16_t u = units[k];
            const bool pair = u >= 0xD800 && u <= 0xDBFF && k + 1 < units.size() &&
                              units[k + 1] >= 0xDC00 && units[k + 1] <= 0xDFFF;
            const int32_t c = pair ? 0x10000 + ((u - 0xD800) << 10) + (units[k + 1] - 0xDC00) : u;
            if (IsPrintableCode(unicode.Get(), c)) {
                kept += u;
                if (pair) kept += units[k + 1];
            } else {
                dropped = true;
            }
            if (pair) ++k;
        }
        if (dropped && kept.empty()) {
            entries->RemoveAt(i - 1);
            continue;
        }
        if (dropped) {
            TempRef<IMutableDictionary> entry(AcquireEntry(i));
            if (entry) SetEntryText(entry.Get(), atoms[kAtomResult], CStr(kept.c_str()));
        }
    }
    // Of entries with the same key, the first stays.
    for (int32_t i = 1; i <= entries->Count(); ++i) {
        CStr key;
        if (!EntryText(i, atoms[kAtomKey], &key)) continue;
        for (int32_t j = entries->Count(); j > i; --j) {
            CStr other;
            if (EntryText(j, atoms[kAtomKey], &other) && other.Equal(key, 0))
                entries->RemoveAt(j - 1);
        }
    }
}

int32_t XQTService::FindEntry(const CStr& key, bool exactOnly) {
    int32_t remembered = 0;
    bool exact = exactOnly;
    const int32_t count = entries->Count();
    for (int32_t i = 1; i <= count; ++i) {
        CStr entryKey;
        if (!EntryText(i, atoms[kAtomKey], &entryKey)) continue;
        if (!exact && entryKey.Equal(key, kIgnoreCase)) {
            if (remembered) {
                // Two that differ only in case: only an exact match counts.
                remembered = 0;
                exact = true;
            } else {
                remembered = i;
            }
        }
        if (entryKey.Equal(key, 0)) return i;
    }
    return remembered;
}

bool XQTService::IsUnicodeKey(const CStr* key) {
    if (!key) return false;
    const std::u16string units = key->ToUTF16();
    if (units.size() != kUnicodeKeyLength || (units[0] != u'U' && units[0] != u'u')) return false;
    for (size_t i = 1; i < units.size(); ++i)
        if (!IsHexDigit(units[i])) return false;
    return true;
}

bool XQTService::HasEntry(const CStr* key) {
    if (!key) return false;
    const int32_t found = FindEntry(*key, false);
    CStr entryKey;
    return found && EntryText(found, atoms[kAtomKey], &entryKey) && entryKey.Equal(*key, 0);
}

CStr* XQTService::Expand(const CStr* key) {
    if (!key) return nullptr;
    if (IsUnicodeKey(key)) {
        const std::u16string units = key->ToUTF16();
        int32_t code = 0;
        for (size_t i = 1; i < units.size(); ++i)
            code = code * 16 + HexValue(units[i]);
        TempRef<IUnicodeService> unicode(AcquireUnicode());
        if (!IsPrintableCode(unicode.Get(), code)) return nullptr;
        const char16_t character[2] = {static_cast<char16_t>(code), 0};
        return new CStr(character);
    }
    const int32_t found = FindEntry(*key, false);
    if (!found) return nullptr;
    CStr result;
    if (!EntryText(found, atoms[kAtomResult], &result) || result.IsEmpty()) return new CStr(*key);
    return new CStr(result);
}

void XQTService::AddEntry(const CStr* key_, const CStr* result_, const CStr* beforeKey_) {
    const CStr key = TextOf(key_);
    const CStr result = TextOf(result_);
    const CStr before = TextOf(beforeKey_);
    if (!IsAcceptableQTKey(key) || !IsAcceptableQTResult(result)) ThrowError(kStatusQTBadCharacter);
    if (IsUnicodeKey(&key)) ThrowError(kStatusQTUnicodeKey);
    if (FindEntry(key, true)) ThrowError(kStatusQTDuplicateKey);
    {
        TempRef<IMutableDictionary> entry(static_cast<IMutableDictionary*>(
            entries->AppendNew(kCollectionKindDictionary, IID_IMutableDictionary)));
        if (!entry) ThrowError(kStatusMissing);
        SetEntryText(entry.Get(), atoms[kAtomKey], key);
        SetEntryText(entry.Get(), atoms[kAtomResult], result);
    }
    int32_t row = entries->Count();
    bool inserted = false;
    if (!before.IsEmpty()) {
        if (const int32_t at = FindEntry(before, true); at && at < row) {
            entries->Move(row - 1, at - 1);
            row = at;
            inserted = true;
        }
    }
    if (list) {
        if (inserted)
            list->Notify(kListChangeInserted, row);
        else
            list->Notify(kListChangeAll, entries->Count());
    }
    // A new empty row is for the user to fill in: the palette opens on it.
    if (key.IsEmpty() && sHooks.editNewRow) sHooks.editNewRow(row);
}

void XQTService::ChangeEntry(const CStr* key, const CStr* newKey, const CStr* newResult) {
    if (!key) return;
    if (newResult && !IsAcceptableQTResult(*newResult)) ThrowError(kStatusQTBadCharacter);
    bool keyChanges = false;
    if (newKey) {
        if (!IsAcceptableQTKey(*newKey)) ThrowError(kStatusQTBadCharacter);
        if (!newKey->Equal(*key, 0)) {
            if (IsUnicodeKey(newKey)) ThrowError(kStatusQTUnicodeKey);
            if (FindEntry(*newKey, true)) ThrowError(kStatusQTDuplicateKey);
            keyChanges = true;
        }
    }
    if (!keyChanges && !newResult) return;
    const int32_t row = FindEntry(*key, true);
    if (!row) return;
    if (!list) ThrowError(kStatusBadParameter);
    if (keyChanges) list->SetCell(row, kPropQTKey, *newKey);
    if (newResult) list->SetCell(row, kPropQTResult, *newResult);
}

void XQTService::RemoveEntry(const CStr* key_) {
    const CStr key = TextOf(key_);
    int32_t row = 0;
    const int32_t count = entries->Count();
    for (int32_t i = 1; i <= count && !row; ++i) {
        CStr entryKey;
        const bool has = EntryText(i, atoms[kAtomKey], &entryKey);
        if (key.IsEmpty() ? (!has || entryKey.IsEmpty()) : (has && entryKey.Equal(key, 0))) row = i;
    }
    if (!row) return;
    if (list)
        list->DeleteRow(row);
    else
        entries->RemoveAt(row - 1);
}

int32_t XQTService::CheckCell(int32_t, uint32_t column, const CStr& text) {
    // Characters that are not allowed are refused at once; an empty, doubled or reserved key
    // and an empty text are for the palette's edit session to mend when the row is left.
    int32_t status = 0;
    if (column == kPropQTKey && !IsAcceptableQTKey(text))
        status = kStatusQTBadCharacter;
    else if (column == kPropQTResult && !IsAcceptableQTResult(text))
        status = kStatusQTBadCharacter;
    if (status < 0 && gApplication && gApplication->MsgDispatcher()) {
        auto* error = new CErrorException(status);
        gApplication->MsgDispatcher()->PostException(error, nullptr);
        error->Release(); // the queue holds its own
    }
    return status;
}

int32_t XQTService::GetListObject(TValue* out) {
    if (!list || !out) return kStatusMissing;
    out->Set(list, kCCollectionUIListClassTag);
    return 0;
}

IIMContext* XQTService::CreateContext(IIMClient* client, IIMContext* previous) {
    if (!client || !sHooks.makeContext) return nullptr;
    // The driver keeps the previous context itself; the caller holds the only reference to
    // the answer.
    return sHooks.makeContext(client, previous);
}

void XQTService::Save() {
    for (int32_t i = entries->Count(); i >= 1; --i) {
        CStr key;
        if (!EntryText(i, atoms[kAtomKey], &key) || key.IsEmpty()) entries->RemoveAt(i - 1);
    }
    try {
        TempRef<ICollectionFormatter> formatter(MakeFormatter());
        if (!formatter) return;
        formatter->SetContainer(container);
        if (!container->IsModified() || file.empty()) return;
        // The new text goes beside the file and takes its place only when whole: a failed
        // write leaves the old list as it was.
        TFilePath beside(file + kNewFileSuffix);
        TempRef<TStream> stream(beside.Create(kPermReadWriteExclusive));
        auto* fileStream = dynamic_cast<TFileStream*>(stream.Get());
        if (!fileStream) return;
        fileStream->SetReplaceOnClose(TFilePath(file));
        try {
            stream->SetEoF(0);
            formatter->WriteTo(stream.Get());
        } catch (...) {
            fileStream->SetDeleteFile(true);
            throw;
        }
        stream->Close();
    } catch (CException* e) {
        if (e->IsA(kCCancelExceptionClassTag)) throw;
        e->Release(); // the list stays as it was on disk
    }
}

// ---- the start-up action ----

XQTService* sService = nullptr;

class TMyStartupAction final : public TStartupAction {
public:
    bool DoStartup() override {
        // The list's character rules need the Unicode service, which the extension manager
        // loads: asking for it before would load its module a second way.
        TempRef<ISorvexServiceRegistry> registry(static_cast<ISorvexServiceRegistry*>(
            AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
        if (!registry) return false;
        if (TempRef<IVLUnknown> unicode(
                registry->AcquireService(kUnicodeServiceId, IID_IVLUnknown));
            !unicode)
            return false;
        if (!StartQuickTyperService()) return false;
        MoveToShutdown();
        return true;
    }
    bool DoShutdown(bool) override {
        EndQuickTyperService();
        RemoveFromList();
        return true;
    }
};

TMyStartupAction sStartupAction;

} // namespace

Sorvex::IQTService* AcquireQuickTyperService() {
    TempRef<ISorvexServiceRegistry> registry(static_cast<ISorvexServiceRegistry*>(
        AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
    if (!registry) return nullptr;
    return static_cast<IQTService*>(registry->AcquireService(kQuickTyperServiceId, IID_IQTService));
}

bool IsAcceptableQTKey(const CStr& key) {
    TempRef<IUnicodeService> unicode(AcquireUnicode());
    return AllCodePoints(key, [&](int32_t c) {
        return IsPrintableCode(unicode.Get(), c) && !IsSpaceCode(unicode.Get(), c);
    });
}

bool IsAcceptableQTResult(const CStr& result) {
    TempRef<IUnicodeService> unicode(AcquireUnicode());
    return AllCodePoints(result, [&](int32_t c) { return IsPrintableCode(unicode.Get(), c); });
}

TQuickTyperHooks SetQuickTyperHooks(const TQuickTyperHooks& hooks, bool all) {
    const TQuickTyperHooks before = sHooks;
    if (all) {
        sHooks = hooks;
        return before;
    }
    if (hooks.userFile) sHooks.userFile = hooks.userFile;
    if (hooks.defaultsFile) sHooks.defaultsFile = hooks.defaultsFile;
    if (hooks.makeContext) sHooks.makeContext = hooks.makeContext;
    if (hooks.editNewRow) sHooks.editNewRow = hooks.editNewRow;
    return before;
}

bool StartQuickTyperService() {
    if (sService) return true;
    {
        TempRef<IVLUnknown> names(AcquireProgramNameAtoms(IID_INameAtoms));
        if (!names) return false;
    }
    TempRef<ISorvexServiceRegistry> registry(static_cast<ISorvexServiceRegistry*>(
        AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
    if (!registry) return false;
    auto* service = new XQTService;
    registry->RegisterService(kQuickTyperServiceId, static_cast<IQTService*>(service));
    sService = service;
    return true;
}

void EndQuickTyperService() {
    XQTService* service = sService;
    if (!service) return;
    sService = nullptr;
    {
        TempRef<ISorvexServiceRegistry> registry(static_cast<ISorvexServiceRegistry*>(
            AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
        if (registry)
            registry->UnregisterService(kQuickTyperServiceId, static_cast<IQTService*>(service));
    }
    try {
        service->Save();
    } catch (...) {
        static_cast<IQTService*>(service)->Release();
        throw;
    }
    static_cast<IQTService*>(service)->Release();
}
