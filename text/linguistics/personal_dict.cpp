#include "text/linguistics/personal_dict.h"

#include "core/kernel/exception.h"
#include "text/linguistics/engine/le_personal_dict.h"
#include "text/linguistics/engine/le_request.h"
#include "text/linguistics/engine/le_utilities.h"
#include "text/linguistics/ling_service.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <new>

namespace {

constexpr int kBatch = 20;
constexpr size_t kNameLimit = 256;
constexpr size_t kFolderLimit = 260;
constexpr size_t kTempPathLimit = 260;
constexpr uint16_t kTableKb = 10;
constexpr char kAccepted = '+';
constexpr char kExcluded = '-';

// Splits a path into its folder (with its final separator) and its file name.
void SplitPath(const std::string& path, std::string* folder, std::string* name) {
    const size_t slash = path.rfind('/');
    *folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    *name = slash == std::string::npos ? path : path.substr(slash + 1);
}

// Copies the text when it fits (with its end byte), else leaves the field empty.
template <size_t N>
void PutText(char (&field)[N], const std::string& text, size_t limit) {
    std::memset(field, 0, N);
    if (text.size() <= limit && text.size() < N) std::memcpy(field, text.data(), text.size());
}

std::string Extension(const std::string& path) {
    const size_t dot = path.rfind('.');
    const size_t slash = path.rfind('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    return path.substr(dot + 1);
}

} // namespace

int32_t PersonalRequestError(const LePersonalRequest* request, bool warnings) {
    const int32_t severity = request->error.severity;
    if (severity == LE_SEVERITY_ERROR) return request->error.code;
    if (severity == LE_SEVERITY_WARNING) return warnings ? request->error.code : 0;
    return severity;
}

CPersonalDict::CPersonalDict(CLingService* owner) : service(owner) {}

CPersonalDict::~CPersonalDict() {
    Close();
}

LeRequest* CPersonalDict::CurrentSession() const {
    return service ? service->GetCurrentSession(nullptr, nullptr) : nullptr;
}

uint16_t CPersonalDict::DictId() const {
    return request ? request->slot : 0;
}

void CPersonalDict::AllocateRequest() {
    FreeRequest();
    request = new LePersonalRequest{};
    wordCount = -1;
}

void CPersonalDict::FreeRequest() {
    for (LePersonalEntry* entry : entries)
        delete entry;
    entries.clear();
    delete request;
    request = nullptr;
}

int32_t CPersonalDict::Run(uint8_t op) {
    LeRequest* session = CurrentSession();
    // Closing needs no session: the dictionary's slot is the registry's, shared by all.
    if (!request || (!session && op != LE_PD_DISCARD)) return LE_FAIL;
    request->op = op;
    request->error = LeErrorReport{};
    return le_personal_dict(session, request);
}

void CPersonalDict::Open(const std::string* path) {
    try {
        LeRequest* session = CurrentSession();
        if (!session || !service) ThrowNotSupportedException();
        if (!request) request = new LePersonalRequest{};
        for (LePersonalEntry* entry : entries)
            delete entry;
        entries.assign(kBatch, nullptr);
        for (LePersonalEntry*& entry : entries)
            entry = new LePersonalEntry{};
        request->entries = entries.data();
        request->op = LE_PD_OPEN;
        request->kind_wanted = LE_UD_KIND_NEW;
        readOnly = false;
        if (path) {
            const std::string extension = Extension(*path);
            // Word lists of the older formats are read by the import, into a new dictionary.
            const bool imported = extension == "hyp3" || extension == "dic3" || extension == "dic";
            if (!imported) {
                readOnly = extension == kPersDictReadOnlyExtension;
                request->kind_wanted = readOnly ? LE_UD_KIND_COMPILED : LE_UD_KIND_MARKED;
                std::string folder, name;
                SplitPath(*path, &folder, &name);
                PutText(request->folder, folder, kFolderLimit);
                PutText(request->name, name, kNameLimit);
            }
        }
        std::string temp = std::filesystem::temp_directory_path().string();
        if (temp.empty() || temp.back() != '/') temp += '/';
        if (temp.size() >= kTempPathLimit) ThrowNotSupportedException();
        PutText(request->path3, temp, kTempPathLimit);
        request->slot_flags = kTableKb;
        request->language = 0;
        request->hyphen_char = '=';
        request->client = service->PDProcessID();
        request->error = LeErrorReport{};
        le_personal_dict(session, request);
        const int32_t code = PersonalRequestError(request, false);
        if (code == LE_UD_TABLE_FULL) ThrowError(kPersDictTableFull);
        if (code == LE_PD_ALREADY_THERE) ThrowError(kPersDictWordThere);
        if (code != 0) ThrowError(kPersDictOpenFailed);
    } catch (...) {
        FreeRequest();
        throw;
    }
}

void CPersonalDict::CreateNew(const std::string* path) {
    if (path) {
        filePath = *path;
        if (Extension(filePath).empty()) filePath += std::string(".") + kPersDictExtension;
    }
    AllocateRequest();
    Open(nullptr);
    if (path) {
        modified = true;
        Save();
    }
}

void CPersonalDict::OpenListed(const std::string& path) {
    AllocateRequest();
    Open(&path);
    filePath = path;
}

int32_t CPersonalDict::CountWords() {
    if (wordCount >= 0) return wordCount;
    if (!request || !CurrentSession()) return wordCount;
    int32_t count = 0;
    request->batch_size = kBatch;
    if (Run(LE_PD_LIST) == LE_DONE) {
        while (Run(LE_PD_NEXT_BATCH) == LE_DONE && request->entry_count != 0)
            count += request->entry_count;
        Run(LE_PD_END_LIST);
    }
    wordCount = count;
    return wordCount;
}

void CPersonalDict::SortOrder() {
    std::stable_sort(order.begin(), order.end(),
                     [this](int32_t a, int32_t b) { return words[a] < words[b]; });
}

void CPersonalDict::LoadWordList() {
    const int32_t count = CountWords();
    if (wordsLoaded) {
        if (static_cast<int32_t>(words.size()) == count) return;
        if (!words.empty()) UnloadWordList();
        if (newEntry != 0) {
            newEntry = 0;
            wordCount = -1;
        }
    }
    wordsLoaded = true;
    if (static_cast<int32_t>(words.size()) >= count || !request) return;
    request->batch_size = kBatch;
    if (Run(LE_PD_LIST) == LE_DONE) {
        while (Run(LE_PD_NEXT_BATCH) == LE_DONE && request->entry_count != 0) {
            for (int i = 0; i < request->entry_count && i < kBatch; ++i) {
                const LePersonalEntry* entry = entries[i];
                char text[2 * LE_WORD_BUFFER + 2] = {};
                std::memcpy(text, entry->word, strnlen(entry->word, LE_MAX_WORD));
                le_insert_hyphens(text, entry->break_mask, '=');
                std::string line(text);
                line += entry->excluded ? kExcluded : kAccepted;
                order.push_back(static_cast<int32_t>(words.size()));
                words.push_back(line);
            }
        }
        Run(LE_PD_END_LIST);
    }
    SortOrder();
}

const std::vector<int32_t>& CPersonalDict::WordList() {
    LoadWordList();
    return order;
}

int32_t CPersonalDict::GetWord(int32_t index, std::string* word, int16_t* extra, bool* excluded) {
    LoadWordList();
    if (extra) *extra = 0;
    if (words.empty()) return kPersDictNothingToRemove;
    if (index < 0 || index >= static_cast<int32_t>(words.size())) ThrowError(kPersDictOpenFailed);
    const std::string& line = words[index];
    if (line.empty()) return kPersDictNothingToRemove;
    if (word) *word = line.substr(0, line.size() - 1);
    if (excluded) *excluded = line.back() == kExcluded;
    return 0;
}

bool CPersonalDict::AddWord(std::string* word, bool excluded, int32_t* index, int32_t* code) {
    if (readOnly) ThrowError(kPersDictReadOnly);
    int32_t answer = kPersDictNotNow;
    bool added = false;
    try {
        if (wordCount < 1) CountWords();
        if (word->empty()) {
            answer = kPersDictEmptyWord;
        } else if (request && CurrentSession()) {
            std::memset(request->word, 0, sizeof request->word);
            std::memcpy(request->word, word->data(), std::min<size_t>(word->size(), LE_MAX_WORD));
            request->attr_kind = excluded ? 1 : 0;
            request->annex = nullptr;
            request->annex_len = 0;
            Run(LE_PD_ADD);
            answer = PersonalRequestError(request, true);
            if (answer == 0 || (answer >= LE_PD_WARNING_FIRST && answer <= LE_PD_WARNING_LAST)) {
                ++wordCount;
                if (wordsLoaded) {
                    const std::string line = *word + (excluded ? kExcluded : kAccepted);
                    if (index && *index > 0 && *index < static_cast<int32_t>(words.size())) {
                        words[*index] = line;
                    } else {
                        order.push_back(static_cast<int32_t>(words.size()));
                        words.push_back(line);
                        if (index) *index = static_cast<int32_t>(words.size()) - 1;
                    }
                }
                modified = true;
                added = true;
            }
        }
    } catch (const std::bad_alloc&) {
        added = false;
    }
    if (code) *code = answer;
    return added;
}

int32_t CPersonalDict::RemoveWord(const std::string& word) {
    if (readOnly) ThrowError(kPersDictReadOnly);
    if (!request || !CurrentSession() || CountWords() <= 0 || word.empty())
        return kPersDictNothingToRemove;
    std::memset(request->word, 0, sizeof request->word);
    std::memcpy(request->word, word.data(), std::min<size_t>(word.size(), LE_MAX_WORD));
    Run(LE_PD_REMOVE);
    const int32_t answer = PersonalRequestError(request, true);
    if (answer == 0) {
        --wordCount;
        modified = true;
    }
    return answer;
}

void CPersonalDict::Save() {
    if (!modified) return;
    modified = false;
    if (readOnly || filePath.empty() || !request || !CurrentSession()) return;
    std::string folder, name;
    SplitPath(filePath, &folder, &name);
    request->kind = LE_UD_KIND_MARKED;
    PutText(request->folder2, folder, kFolderLimit);
    PutText(request->name2, name, kNameLimit);
    Run(LE_PD_SAVE_UNSORTED);
    if (PersonalRequestError(request, false) != 0) {
        // The words stay in the engine: a later save may still write them.
        modified = true;
        ThrowError(kPersDictOpenFailed);
    }
}

void CPersonalDict::Close() {
    modified = false;
    words.clear();
    order.clear();
    wordsLoaded = false;
    if (request) {
        // Also without a current session, or the slot would stay taken in the engine.
        if (request->slot != 0) Run(LE_PD_DISCARD);
        FreeRequest();
    }
    service = nullptr;
}

void CPersonalDict::UnloadWordList() {
    order.clear();
    words.clear();
}

void CPersonalDict::DropWordList() {
    UnloadWordList();
    wordsLoaded = false;
}

void CPersonalDict::DiscardNewEntry() {
    if (newEntry == 0) return;
    if (newEntry < static_cast<int32_t>(words.size())) {
        words[newEntry].clear();
        order.erase(std::remove(order.begin(), order.end(), newEntry), order.end());
    }
    --wordCount;
    newEntry = 0;
}
