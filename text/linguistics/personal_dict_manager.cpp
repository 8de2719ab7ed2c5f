// The linguistic service's manager of the personal dictionaries: the session dictionary, the
// dictionary files the user made or opened, which of them is selected, and the list of files
// that the next run opens again.
#include "core/kernel/exception.h"
#include "core/services/startup_actions.h"
#include "text/linguistics/engine/le_personal_dict.h"
#include "text/linguistics/ling_service.h"
#include "text/linguistics/personal_dict.h"
#include "text/linguistics/personal_dict_store.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

namespace {

IPersDictStore* sPersDictStore = nullptr;

// At quitting, while the preferences are still there, the program's service saves its
// dictionaries and remembers the list.
class TPersonalDictShutdown final : public Sorvex::TStartupAction {
public:
    TPersonalDictShutdown() : TStartupAction(true) {}
    bool DoShutdown(bool) override {
        if (CLingService* service = AcquireLingServer()) service->ShutDownPersonalDicts();
        RemoveFromList();
        return true;
    }
};

TPersonalDictShutdown sPersonalDictShutdown;

// Whether two paths name the same file (also when one of them does not exist).
bool SameFile(const std::string& a, const std::string& b) {
    std::error_code error;
    if (std::filesystem::equivalent(a, b, error)) return true;
    const auto na = std::filesystem::weakly_canonical(a, error);
    if (error) return a == b;
    const auto nb = std::filesystem::weakly_canonical(b, error);
    if (error) return a == b;
    return na == nb;
}

} // namespace

IPersDictStore* PersDictStore() {
    return sPersDictStore;
}

IPersDictStore* SetPersDictStore(IPersDictStore* store) {
    IPersDictStore* before = sPersDictStore;
    sPersDictStore = store;
    return before;
}

std::vector<uint8_t> PersDictRefsBytes(const std::vector<int16_t>& fileRefs) {
    std::vector<uint8_t> bytes;
    bytes.reserve(fileRefs.size() * 2);
    for (const int16_t ref : fileRefs) {
        const auto u = static_cast<uint16_t>(ref);
        bytes.push_back(static_cast<uint8_t>(u & 0xFF));
        bytes.push_back(static_cast<uint8_t>(u >> 8));
    }
    return bytes;
}

bool PersDictRefsFromBytes(const uint8_t* bytes, size_t length, std::vector<int16_t>* fileRefs) {
    fileRefs->clear();
    if (length % 2 != 0 || (length != 0 && !bytes)) return false;
    for (size_t i = 0; i + 1 < length; i += 2)
        fileRefs->push_back(static_cast<int16_t>(bytes[i] | (bytes[i + 1] << 8)));
    return true;
}

void CLingService::StartUpPersonalDictMngr() {
    if (fPDManagerStarted) return;
    fPDManagerStarted = true;
    // Without a client in the engine the manager stays started and empty.
    if (PDProcessID() == 0) return;
    auto* session = new CPersonalDict(this);
    try {
        session->CreateNew(nullptr);
    } catch (...) {
        session->Release();
        fPDManagerStarted = false;
        throw;
    }
    ClosePersonalDicts();
    fPersonalDicts.push_back(session);
    SelectPD(session);
    std::vector<int16_t> refs;
    IPersDictStore* store = PersDictStore();
    if (store && store->LoadList(&refs)) {
        for (const int16_t ref : refs) {
            std::string path;
            if (ref <= 0 || !store->FilePath(ref, &path)) continue;
            // Listed twice (a damaged list): the first one stays.
            bool listed = false;
            for (const CPersonalDict* dict : fPersonalDicts)
                listed = listed || (dict->FileRef() == ref);
            if (listed) continue;
            auto* dict = new CPersonalDict(this);
            try {
                dict->OpenListed(path, ref);
                fPersonalDicts.push_back(dict);
            } catch (CException* e) {
                // A dictionary that cannot be opened is left out of the list from now on.
                e->Release();
                dict->Release();
            }
        }
    }
    SavePersDicts(true);
}

const std::vector<CPersonalDict*>& CLingService::PersonalDicts() {
    if (!fPDManagerStarted) {
        try {
            StartUpPersonalDictMngr();
        } catch (CException* e) {
            e->Release();
        }
    }
    return fPersonalDicts;
}

CPersonalDict* CLingService::SelectedDict() {
    PersonalDicts();
    return fSelectedDict;
}

CPersonalDict* CLingService::SessionDict() {
    const std::vector<CPersonalDict*>& dicts = PersonalDicts();
    return dicts.empty() ? nullptr : dicts.front();
}

void CLingService::SelectPD(CPersonalDict* dict) {
    if (dict == fSelectedDict) return;
    if (fSelectedDict) fSelectedDict->UnloadWordList();
    fSelectedDict = dict;
}

void CLingService::SavePersDicts(bool saveEach) {
    std::vector<int16_t> refs;
    CException* failed = nullptr;
    for (size_t i = 1; i < fPersonalDicts.size(); ++i) {
        CPersonalDict* dict = fPersonalDicts[i];
        if (saveEach) {
            // One dictionary that cannot be written keeps the others from being lost.
            try {
                dict->Save();
            } catch (CException* e) {
                if (failed)
                    e->Release();
                else
                    failed = e;
            }
        }
        if (dict->FileRef() > 0) refs.push_back(dict->FileRef());
    }
    if (IPersDictStore* store = PersDictStore()) store->StoreList(refs);
    if (failed) throw failed;
}

void CLingService::RemovePersDict(CPersonalDict* dict) {
    if (!dict) return;
    const auto at = std::find(fPersonalDicts.begin(), fPersonalDicts.end(), dict);
    if (at == fPersonalDicts.end() || at == fPersonalDicts.begin()) return;
    if (dict == fSelectedDict) SelectPD(fPersonalDicts.front());
    fPersonalDicts.erase(at);
    // It leaves the engine now, not when the last token that holds it lets go: its slot is free
    // for the next dictionary and its words no longer count.
    dict->Close();
    dict->Release();
    SavePersDicts(false);
}

CPersonalDict* CLingService::CreatePersDict(const std::string& path) {
    if (PersonalDicts().empty()) ThrowError(kPersDictOpenFailed);
    std::string file = path;
    if (file.empty()) ThrowError(kPersDictOpenFailed);
    if (std::filesystem::path(file).extension().empty())
        file += std::string(".") + kPersDictExtension;
    // A file in the list already is in use: it is not replaced under the open dictionary.
    for (const CPersonalDict* dict : fPersonalDicts)
        if (dict->HasFile() && SameFile(dict->FilePath(), file)) ThrowError(kPersDictFileInUse);
    std::error_code error;
    if (std::filesystem::exists(file, error)) std::filesystem::remove(file, error);
    auto* dict = new CPersonalDict(this);
    try {
        dict->CreateNew(&file);
    } catch (...) {
        dict->ForgetFile();
        dict->Release();
        throw;
    }
    fPersonalDicts.push_back(dict);
    SavePersDicts(false);
    SelectPD(dict);
    return dict;
}

CPersonalDict* CLingService::OpenPersDict(const std::string& path) {
    if (PersonalDicts().empty()) ThrowError(kPersDictOpenFailed);
    for (const CPersonalDict* dict : fPersonalDicts)
        if (dict->HasFile() && SameFile(dict->FilePath(), path)) ThrowError(kPersDictFileInUse);
    auto* dict = new CPersonalDict(this);
    try {
        dict->OpenListed(path, 0);
    } catch (...) {
        dict->Release();
        SavePersDicts(false);
        throw;
    }
    fPersonalDicts.push_back(dict);
    SelectPD(dict);
    SavePersDicts(false);
    return dict;
}

void CLingService::ClosePersonalDicts() {
    fSelectedDict = nullptr;
    for (CPersonalDict* dict : fPersonalDicts) {
        try {
            dict->Close();
        } catch (CException* e) {
            e->Release();
        }
        dict->ForgetService();
        dict->Release();
    }
    fPersonalDicts.clear();
}

void CLingService::ShutDownPersonalDicts() {
    if (!fPersonalDicts.empty()) {
        try {
            SavePersDicts(true);
        } catch (CException* e) {
            e->Release();
        }
    }
    // Nothing starts the manager again while the program quits.
    ClosePersonalDicts();
}

void CLingService::AddSessionWord(const std::string& word) {
    if (word.empty()) return;
    if (CPersonalDict* session = SessionDict()) {
        std::string added = word;
        int32_t code = 0;
        if (session->AddWord(&added, false, nullptr, &code)) return;
        // A word there already is accepted already.
        if (code >= LE_PD_ALREADY_THERE && code <= LE_PD_WARNING_LAST) return;
    }
    fSessionWords.insert(word);
}
