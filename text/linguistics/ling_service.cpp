/*
 * Keeps a list of language records and opens an engine session for a record when its language is
 * first made current. ChangeLanguage looks the record up, opens or reuses a session through
 * OpenSession and OpenRequest, sets the dialect with a probe word and stores the record's index as
 * current. GetCurrentSession then hands out the request block of that record, which the word
 * operations work on. Records name their session by a 1-based number, so sessions are only
 * appended and stay open until the destructor closes them.
 */
#include "text/linguistics/ling_service.h"

#include "core/kernel/exception.h"
#include "text/linguistics/ling_sessions.h"
#include "text/linguistics/personal_dict.h"
#include "text/linguistics/engine/le_modules.h"
#include "text/linguistics/engine/le_personal_dict.h"
#include "text/linguistics/engine/le_records.h"
#include "text/linguistics/engine/le_request.h"

#include <cstdio>
#include <cstring>

namespace {

// ChangeLanguage replaces this code by the current language, or by the application language while
// no record is current.
constexpr uint16_t kLingCurrentLanguage = 255;
// The word the service verifies to let the engine take a changed dialect over.
constexpr char kLingDialectProbe[] = "abc";
// The engine language whose hyphenation an outside module gives with its data file.
constexpr uint16_t kEngineLanguageModule = 14;

// Splits a path into its folder (with its final separator) and its file name.
void SplitDictionaryPath(const std::string& path, std::string* folder, std::string* name) {
    // "/d/en.dic" gives the folder "/d/" and the name "en.dic". A path without a slash gives an
    // empty folder, which OpenRequest refuses for a spelling dictionary.
    const size_t slash = path.rfind('/');
    *folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    *name = slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

// The handle is released before the record it was registered for is deleted, so no handle is left
// naming freed memory. A handle of 0 means that nothing was registered, and paths may then be
// null.
void CLingService::ReleasePaths(LeRequest* request, LeExtPaths* paths) {
    if (request->ext_paths != 0) le_ext_paths_release(request->ext_paths);
    request->ext_paths = 0;
    delete paths;
}

void CLingService::Terminate(LeRequest* request) {
    request->command = LE_CMD_CLOSE;
    le_dispatch("", request);
}

// Created on first need. Const methods test fState for null instead of calling this, so a mere
// question never creates the state.
CLingService::TState* CLingService::State() {
    if (!fState) fState = new TState;
    return fState;
}

uint16_t CLingService::PDProcessID() {
    // 0 doubles as "not registered": a refused registration is tried again at the next call, a
    // granted number is kept. OpenRequest reads the field directly and so never triggers the
    // registration.
    if (fPDProcessID == 0) {
        LePersonalRequest request;
        request.op = LE_PD_REGISTER;
        if (le_personal_dict(GetCurrentSession(nullptr, nullptr), &request) == LE_DONE)
            fPDProcessID = request.client;
    }
    return fPDProcessID;
}

// The order matters: the words are saved, the dictionaries closed and the client number released
// through the current session's request, and only then are the sessions closed, because that
// request is freed with them.
CLingService::~CLingService() {
    // The list of files is remembered at each change of it; the words are saved here.
    for (CPersonalDict* dict : fPersonalDicts) {
        // Each dictionary has its own try, so one that cannot be saved does not keep the others
        // from being saved.
        try {
            dict->Save();
        } catch (CException* e) {
            e->Release();
        }
    }
    ClosePersonalDicts();
    if (fPDProcessID != 0) {
        LePersonalRequest request;
        request.op = LE_PD_RELEASE;
        request.client = fPDProcessID;
        le_personal_dict(GetCurrentSession(nullptr, nullptr), &request);
    }
    if (!fState) return;
    // Runs over the sessions and not the records, since several records may share one session and
    // its request must be freed once.
    for (TLingSession& session : fState->sessions) {
        Terminate(session.request);
        ReleasePaths(session.request, session.paths);
        delete session.request;
    }
    delete fState;
}

// Every record counts, also an unusable one and the placeholder that ChangeLanguage adds for a
// language without a dictionary.
bool CLingService::HasDictionaries() const {
    return fState && !fState->dicts.empty();
}

void CLingService::AddDictionary(uint16_t language, uint16_t engineLanguage, uint16_t dialect,
                                 const std::string& spellingPath,
                                 const std::string& hyphenationPath) {
    // Flags, supplementary file and session keep their defaults, so the record starts as usable
    // and its session is opened only when the language is asked for.
    TLingDict dict;
    dict.language = language;
    dict.engineLanguage = engineLanguage;
    dict.dialect = dialect;
    dict.spellingFile = spellingPath;
    dict.hyphenationFile = hyphenationPath;
    TState* state = State();
    // Newest first, as the records are looked up.
    state->dicts.insert(state->dicts.begin(), dict);
    // The insertion moved every record one place, so an old index would name the wrong one. With
    // -1 the next ChangeLanguage searches again; open sessions are unaffected.
    state->current = -1;
}

void CLingService::ResetUserInformedState(uint16_t language) {
    if (!fState) return;
    // Language 0 stands for all records. Only the told mark is cleared: an unusable record stays
    // unusable and is reported once more.
    for (TLingDict& dict : fState->dicts)
        if (language == 0 || dict.language == language) dict.flags &= ~kDictUserInformed;
}

// Opens nothing. The language can be nonzero while the answer is null, as for a current record
// whose dictionary could not be opened.
LeRequest* CLingService::GetCurrentSession(uint16_t* language, bool* hyphenationAvailable) const {
    const TLingDict* dict =
        fState && fState->current >= 0 ? &fState->dicts[fState->current] : nullptr;
    const TLingSession* session =
        dict && dict->session > 0 ? &fState->sessions[dict->session - 1] : nullptr;
    if (language) *language = dict ? dict->language : 0;
    if (hyphenationAvailable) *hyphenationAvailable = session && session->hyphenationAvailable;
    return session ? session->request : nullptr;
}

int32_t CLingService::OpenSession(int32_t index) {
    const TLingDict& dict = fState->dicts[index];
    LeExtPaths* paths = nullptr;
    uint16_t failure = 0;
    LeRequest* request = OpenRequest(dict, true, &paths, &failure);
    // The outside module that reads the supplementary data may not be there (none ships, and
    // its library's name is given nowhere): the language is then checked without it, losing
    // only what the module adds, rather than not at all.
    if (!request && (failure & (LE_ST_NO_MODULE | LE_ST_MORFO_REFUSED)))
        request = OpenRequest(dict, false, &paths, &failure);
    if (!request) return 0;
    // With the module language a session opened by the second try has no paths, and so offers no
    // hyphenation even if a hyphenation file is named. For the others the engine's state bit
    // decides.
    const bool hyphenation = (dict.engineLanguage & 0xFF) == kEngineLanguageModule
                                 ? !dict.hyphenationFile.empty() && paths != nullptr
                                 : (request->state & LE_ST_HYPH_IN_USE) != 0;
    // The flag served the opening; Hyphenate switches it on around its own calls.
    request->use_hyph_dict = 0;
    fState->sessions.push_back(TLingSession{request, hyphenation, paths});
    return static_cast<int32_t>(fState->sessions.size());
}

LeRequest* CLingService::OpenRequest(const TLingDict& dict, bool withModule, LeExtPaths** made,
                                     uint16_t* failure) {
    *made = nullptr;
    *failure = 0;
    auto* request = new LeRequest{};
    std::string folder, name;
    SplitDictionaryPath(dict.spellingFile, &folder, &name);
    // This refusal leaves failure at 0, so OpenSession does not try again without the module.
    if (folder.empty() || name.empty() || folder.size() > 260 || name.size() > 128) {
        delete request;
        return 0;
    }
    std::snprintf(request->dict_folder, sizeof request->dict_folder, "%s", folder.c_str());
    std::snprintf(request->dict_name, sizeof request->dict_name, "%s", name.c_str());
    SplitDictionaryPath(dict.hyphenationFile, &folder, &name);
    if (!folder.empty() && !name.empty() && folder.size() <= 260 && name.size() <= 128) {
        std::snprintf(request->hyph_folder, sizeof request->hyph_folder, "%s", folder.c_str());
        std::snprintf(request->hyph_name, sizeof request->hyph_name, "%s", name.c_str());
        request->use_hyph_dict = 1;
    }
    // The data of an outside language module stands in for the hyphenation dictionary: the
    // request names it through a paths record, which lives as long as the session.
    LeExtPaths* paths = nullptr;
    if (!dict.supplementFile.empty() && withModule) {
        SplitDictionaryPath(dict.supplementFile, &folder, &name);
        paths = new LeExtPaths{};
        if (folder.size() <= 260 && name.size() <= 128) {
            std::snprintf(paths->data_folder, sizeof paths->data_folder, "%s", folder.c_str());
            std::snprintf(paths->data_name, sizeof paths->data_name, "%s", name.c_str());
        }
        request->ext_paths = le_ext_paths_register(paths);
        request->use_hyph_dict = 0;
    }
    request->command = LE_CMD_OPEN;
    request->language = static_cast<uint8_t>(dict.engineLanguage & 0xFF);
    // The record's own dialect is set after the opening, by ChangeDialect, which falls back to
    // this same value (0x80).
    request->dialect = 128;
    request->variant = 128;
    request->trim_punctuation = 1;
    request->cache_size = 8192;
    request->alt_mode_a = 1;
    const int32_t opened = le_dispatch("", request);
    // The session consults the personal dictionaries of the service's client.
    if (LeSession* session = le_session_of(request); session && session->work && fPDProcessID)
        session->work->user_client = fPDProcessID;
    // The state is copied out before the request is deleted, as OpenSession decides by its bits
    // whether a second try is worthwhile.
    if (opened != LE_DONE) {
        *failure = request->state;
        ReleasePaths(request, paths);
        delete request;
        return nullptr;
    }
    *made = paths;
    return request;
}

void CLingService::ChangeDialect(int32_t session, uint16_t dialect) {
    if (!fState || session < 1 || session > static_cast<int32_t>(fState->sessions.size())) return;
    LeRequest* request = fState->sessions[session - 1].request;
    if (!request) return;
    // Only dialect bits that the dictionary has are kept: 0x05 against 0x04 gives 0x04, while 0x05
    // against 0x02 leaves nothing and 0x80 is used. The variant is taken from the same bits in the
    // same way.
    request->dialect = dialect & request->dict_dialects;
    if (request->dialect == 0) request->dialect = 0x80;
    request->variant = dialect & request->lang_variants;
    if (request->variant == 0) request->variant = 0x80;
    request->command = LE_CMD_VERIFY;
    le_dispatch(kLingDialectProbe, request);
    // The probe must not stand as the word before the next one checked.
    request->previous_word[0] = '\0';
}

int32_t CLingService::ChangeLanguage(uint16_t language) {
    TState* state = State();
    const int32_t current = state->current;
    const uint16_t currentLanguage = current >= 0 ? state->dicts[current].language : 0;
    const bool bad = current < 0 || (state->dicts[current].flags & kDictUnusable);
    if (language == kLingCurrentLanguage)
        language = currentLanguage ? currentLanguage : fApplicationLanguage;
    // A nonzero match implies a valid index, because currentLanguage is 0 while nothing is
    // current.
    if (language == currentLanguage && language != 0) {
        if (!bad) return 0;
        // The problem is told once per language.
        TLingDict& dict = state->dicts[current];
        if (!(dict.flags & kDictUserInformed)) {
            dict.flags |= kDictUserInformed;
            TellUserTheProblem(language, &dict);
        }
        return kLingLanguageUnavailable;
    }
    int32_t answer = kLingLanguageUnavailable;
    int32_t found = -1;
    for (size_t i = 0; i < state->dicts.size() && found < 0; ++i)
        if (state->dicts[i].language == language) found = static_cast<int32_t>(i);
    if (found >= 0) {
        TLingDict& dict = state->dicts[found];
        if (dict.flags & kDictUnusable) {
            if (!(dict.flags & kDictUserInformed)) {
                dict.flags |= kDictUserInformed;
                TellUserTheProblem(language, &dict);
            }
        } else if (dict.session > 0) {
            // The session may be shared with a record of another dialect, so the dialect is set at
            // every switch.
            ChangeDialect(dict.session, dict.dialect);
            answer = 0;
        } else if (const int32_t session = OpenSession(found)) {
            // Records with the same three files get the same session, and a switch between them
            // then only changes the dialect. The loop also meets dict itself, which is how its own
            // number is set.
            for (TLingDict& other : state->dicts)
                if (other.spellingFile == dict.spellingFile &&
                    other.hyphenationFile == dict.hyphenationFile &&
                    other.supplementFile == dict.supplementFile)
                    other.session = session;
            ChangeDialect(session, dict.dialect);
            answer = 0;
        } else {
            // The failure flag makes the record unusable, so later calls do not try the opening
            // again. It is set before the call because TellUserTheProblem chooses its headline by
            // the flags.
            dict.flags |= kDictOpenFailed | kDictUserInformed;
            TellUserTheProblem(language, &dict);
        }
    } else if (language != 0) {
        // The placeholder remembers that the language was already reported. A dictionary added
        // later goes in front of it and is found first.
        TLingDict missing;
        missing.language = language;
        missing.flags = kDictMissing | kDictUserInformed;
        TellUserTheProblem(language, &missing);
        state->dicts.insert(state->dicts.begin(), missing);
        found = 0;
    }
    // A failed switch moves the current record too; when nothing was found for language 0, none is
    // current.
    state->current = found;
    // The personal dictionaries start with the first language, and the selected one counts
    // its words in the language's session.
    if (found >= 0 && !fPDManagerStarted) {
        try {
            StartUpPersonalDictMngr();
        } catch (CException* e) {
            e->Release();
        }
    }
    if (fSelectedDict) fSelectedDict->CountWords();
    return answer;
}

// The pointer leads into the vector of records and is invalid once AddDictionary or ChangeLanguage
// inserts one.
TLingDict* CLingService::FindDict(uint16_t language) {
    if (!fState) return nullptr;
    for (TLingDict& dict : fState->dicts)
        if (dict.language == language) return &dict;
    return nullptr;
}

const std::vector<TLingDict>& CLingService::Dicts() const {
    static const std::vector<TLingDict> sNone;
    return fState ? fState->dicts : sNone;
}

void CLingService::SetPredefinedLanguage(uint16_t language) {
    if (TLingDict* dict = FindDict(language)) dict->flags |= kDictPredefined;
}

int32_t CLingService::CountAdditional() const {
    int32_t count = 0;
    // The predefined marks must be set before counting, or those languages are counted as
    // additional.
    for (const TLingDict& dict : Dicts())
        if (!(dict.flags & (kDictUnusable | kDictPredefined))) ++count;
    return count;
}

namespace {

CLingService sLingBuiltIn;
CLingService* sLingService = &sLingBuiltIn;

} // namespace

CLingService* AcquireLingServer() {
    return sLingService;
}

// Only the pointer changes hands; the previous service keeps its sessions and can be installed
// again.
CLingService* InstallLingServer(CLingService* service) {
    CLingService* old = sLingService;
    sLingService = service;
    return old;
}

void RestoreBuiltInLingServer() {
    sLingService = &sLingBuiltIn;
}
