/*
 * Keeps a user's personal dictionary: the words live in a slot of the linguistic engine, and one
 * request object carries the operations to it through Run. Open fills the slot from a dictionary
 * file or a word list, Save writes it back, and Close discards the slot before the request is
 * freed. For editing, LoadWordList copies the engine's words into words, where an entry keeps its
 * 1-based position, while order holds those positions sorted for display. wordCount must stay
 * equal to the size of words once they are loaded, or the next load reads the list again and
 * positions held by callers change. Import and Merge feed other files' words through the same
 * RemoveWord and AddWord that the editing methods use.
 */
#include "text/linguistics/personal_dict.h"

#include "core/kernel/exception.h"
#include "text/linguistics/engine/le_personal_dict.h"
#include "text/linguistics/engine/le_request.h"
#include "text/linguistics/engine/le_utilities.h"
#include "core/strings/str.h"
#include "text/linguistics/ling_service.h"
#include "text/linguistics/personal_dict_store.h"
#include "text/linguistics/word_list_reader.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>

namespace {

// Used both as the number of entries that Open allocates and as the batch size asked of the
// engine, so the two agree.
constexpr int kBatch = 20;
constexpr size_t kNameLimit = 256;
constexpr size_t kFolderLimit = 260;
constexpr size_t kTempPathLimit = 260;
constexpr uint16_t kTableKb = 10;
// The marker is the last character of a line in words: "apple+" is an accepted word, "apple-" an
// excluded one. GetWord takes it off again.
constexpr char kAccepted = '+';
constexpr char kExcluded = '-';
// The encoding of the engine's words.
constexpr int16_t kEngineEncoding = 0x300;
// The largest word list read whole for an import.
constexpr std::uintmax_t kLargestWordList = 64u << 20;

// Splits a path into its folder (with its final separator) and its file name.
void SplitPath(const std::string& path, std::string* folder, std::string* name) {
    // "/a/b.txt" gives "/a/" and "b.txt"; a bare "b.txt" gives an empty folder and "b.txt".
    const size_t slash = path.rfind('/');
    *folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    *name = slash == std::string::npos ? path : path.substr(slash + 1);
}

// Copies the text when it fits (with its end byte), else leaves the field empty.
template <size_t N>
void PutText(char (&field)[N], const std::string& text, size_t limit) {
    // The field is cleared first, so a shorter text leaves nothing of the previous one behind and
    // is followed by a zero byte.
    std::memset(field, 0, N);
    // A text too long is dropped whole, not cut, because a cut path would name a different file.
    // The test against N keeps room for the end byte whatever limit is passed.
    if (text.size() <= limit && text.size() < N) std::memcpy(field, text.data(), text.size());
}

std::string Extension(const std::string& path) {
    const size_t dot = path.rfind('.');
    const size_t slash = path.rfind('/');
    // A dot before the last slash belongs to a folder: "/a.b/c" has its dot at 2 and its slash at
    // 4, so the extension is empty.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    return path.substr(dot + 1);
}

// Shared by the dictionaries and not owned here; null means that no progress is shown.
IPersDictProgress* sProgress = nullptr;

// The progress of one import or merge, ended however the task ends.
class TTaskProgress {
public:
    // The pointer is copied at the start, so Begin and End reach the same object even if
    // SetPersDictProgress is called in between.
    TTaskProgress(int32_t titleText, int32_t total) : progress(sProgress) {
        if (progress) progress->Begin(titleText, total);
    }
    ~TTaskProgress() {
        if (progress) progress->End();
    }
    // A copy would call End a second time for the same task.
    TTaskProgress(const TTaskProgress&) = delete;
    TTaskProgress& operator=(const TTaskProgress&) = delete;
    void Report(int32_t done) {
        if (progress) progress->Report(done);
    }

private:
    IPersDictProgress* progress;
};

// A word of a word list in the engine's encoding.
std::string EngineText(const std::string& word, int16_t encoding) {
    // CStr does the conversion: the word is set in its own encoding and read back in the engine's.
    CStr text;
    text.Set(word.data(), static_cast<int32_t>(word.size()), encoding);
    char buffer[4 * LE_WORD_BUFFER] = {};
    const int32_t n = text.Get(buffer, static_cast<int32_t>(sizeof buffer), kEngineEncoding);
    // The clamp turns a negative count into an empty text and keeps the length inside the buffer.
    // Going through c_str() then cuts the result at its first zero byte.
    return std::string(buffer, static_cast<size_t>(std::clamp<int32_t>(n, 0, sizeof buffer - 1)))
        .c_str();
}

// The status that a refused word throws.
[[noreturn]] void ThrowRefused(int32_t code) {
    // These two codes have messages of their own; the remaining ones are reported as a failure to
    // open.
    if (code == LE_UD_TABLE_FULL) ThrowError(kPersDictTableFull);
    if (code == LE_PD_ALREADY_THERE) ThrowError(kPersDictWordThere);
    ThrowError(kPersDictOpenFailed);
}

// The file beside a word list that a dictionary opened from the list is written to: the list's
// name with the dictionary's extension, numbered when that file exists.
std::string DictionaryBeside(const std::string& list) {
    std::filesystem::path base(list);
    // "/a/list.txt" becomes "/a/list", to which the dictionary's extension is added; if that file
    // exists, "/a/list 2" is tried with the same extension, then "/a/list 3".
    base.replace_extension();
    std::error_code error;
    for (int n = 1; n < 1000; ++n) {
        // Appended piece by piece: GCC misreads the overlap of a chain of concatenations.
        std::string candidate = base.string();
        if (n > 1) {
            candidate += ' ';
            candidate += std::to_string(n);
        }
        candidate += '.';
        candidate += kPersDictExtension;
        if (!std::filesystem::exists(candidate, error)) return candidate;
    }
    // Reached when the plain name and the numbers 2 to 999 are taken.
    ThrowError(kPersDictOpenFailed);
}

} // namespace

// Returns the previous progress object so that the caller can put it back afterwards.
IPersDictProgress* SetPersDictProgress(IPersDictProgress* progress) {
    IPersDictProgress* before = sProgress;
    sProgress = progress;
    return before;
}

// Turns the engine's report into one number, 0 meaning success. A warning counts as 0 unless the
// caller asks for warnings; a severity that is neither error nor warning is returned itself.
int32_t PersonalRequestError(const LePersonalRequest* request, bool warnings) {
    const int32_t severity = request->error.severity;
    if (severity == LE_SEVERITY_ERROR) return request->error.code;
    if (severity == LE_SEVERITY_WARNING) return warnings ? request->error.code : 0;
    return severity;
}

CPersonalDict::CPersonalDict(CLingService* owner) : CActor(nullptr, nullptr), service(owner) {}

CPersonalDict::~CPersonalDict() {
    Close();
}

// Null once Close has cleared service, which makes the methods that need a session refuse their
// work.
LeRequest* CPersonalDict::CurrentSession() const {
    return service ? service->GetCurrentSession(nullptr, nullptr) : nullptr;
}

// 0 stands for no slot, as in the tests made before a discard.
uint16_t CPersonalDict::DictId() const {
    return request ? request->slot : 0;
}

// Resets wordCount to -1, meaning not counted yet, because a new request says nothing about the
// words of the old one.
void CPersonalDict::AllocateRequest() {
    FreeRequest();
    request = new LePersonalRequest{};
    wordCount = -1;
}

// Frees memory only. A slot still held in the engine must be discarded first, since its number is
// stored in the request being deleted.
void CPersonalDict::FreeRequest() {
    for (LePersonalEntry* entry : entries)
        delete entry;
    entries.clear();
    delete request;
    request = nullptr;
}

// Sends one operation with the fields the caller has already put in the request. The old error
// report is wiped first so that PersonalRequestError reads the outcome of this call. Without a
// request the answer is LE_FAIL.
int32_t CPersonalDict::Run(uint8_t op) {
    LeRequest* session = CurrentSession();
    // Closing needs no session: the dictionary's slot is the registry's, shared by all.
    if (!request || (!session && op != LE_PD_DISCARD)) return LE_FAIL;
    request->op = op;
    request->error = LeErrorReport{};
    return le_personal_dict(session, request);
}

bool CPersonalDict::IsWordList(const std::string& path) {
    return WordListKindOf(path) != TWordListKind::kNone;
}

std::string CPersonalDict::FileName() const {
    const size_t slash = filePath.rfind('/');
    return slash == std::string::npos ? filePath : filePath.substr(slash + 1);
}

// Fills the engine's slot from the path, or with a new dictionary when the path is null. On
// failure the slot and the request are given up and the exception goes on to the caller, so
// request is then null.
void CPersonalDict::Open(const std::string* path) {
    bool import = false;
    try {
        LeRequest* session = CurrentSession();
        if (!session || !service) ThrowNotSupportedException();
        if (!request) request = new LePersonalRequest{};
        // A request may be opened again, so entries from an earlier opening are deleted before the
        // vector is refilled.
        for (LePersonalEntry* entry : entries)
            delete entry;
        entries.assign(kBatch, nullptr);
        for (LePersonalEntry*& entry : entries)
            entry = new LePersonalEntry{};
        // The engine gets the vector's own array, so entries must not be resized while this
        // request is in use.
        request->entries = entries.data();
        request->op = LE_PD_OPEN;
        request->kind_wanted = LE_UD_KIND_NEW;
        readOnly = false;
        if (path) {
            // Word lists of the older formats are read by the import, into a new dictionary
            // (a list of length-prefixed words only by a merge).
            const TWordListKind kind = WordListKindOf(*path);
            import = kind != TWordListKind::kNone && kind != TWordListKind::kCounted;
            // For an import the request keeps LE_UD_KIND_NEW and gets no file name; the words are
            // added one by one after the opening.
            if (!import) {
                readOnly = Extension(*path) == kPersDictReadOnlyExtension;
                request->kind_wanted = readOnly ? LE_UD_KIND_COMPILED : LE_UD_KIND_MARKED;
                std::string folder, name;
                SplitPath(*path, &folder, &name);
                PutText(request->folder, folder, kFolderLimit);
                PutText(request->name, name, kNameLimit);
            }
        }
        std::string temp = std::filesystem::temp_directory_path().string();
        if (temp.empty() || temp.back() != '/') temp += '/';
        // Checked here because PutText would silently leave path3 empty for a longer path.
        if (temp.size() >= kTempPathLimit) ThrowNotSupportedException();
        PutText(request->path3, temp, kTempPathLimit);
        request->slot_flags = kTableKb;
        request->language = 0;
        request->hyphen_char = '=';
        request->client = service->PDProcessID();
        request->error = LeErrorReport{};
        le_personal_dict(session, request);
        // Warnings are ignored: a dictionary that opens with one is still usable.
        const int32_t code = PersonalRequestError(request, false);
        if (code != 0) ThrowRefused(code);
        // Must come after the opening, since the import adds words to the slot just taken.
        if (import) Import(*path, kPersDictTextImportOpen);
    } catch (...) {
        // An imported list may have filled the slot already: it goes with the request.
        if (request && request->slot != 0) Run(LE_PD_DISCARD);
        FreeRequest();
        throw;
    }
}

// Makes the file first and the engine's dictionary second, so a path that cannot be written fails
// before a slot is taken. A null path gives a dictionary with no file set here.
void CPersonalDict::CreateNew(const std::string* path) {
    if (path) {
        filePath = *path;
        if (Extension(filePath).empty()) filePath += std::string(".") + kPersDictExtension;
        // Append mode creates a missing file but does not empty an existing one.
        std::ofstream made(filePath, std::ios::binary | std::ios::app);
        if (!made) {
            filePath.clear();
            ThrowError(kPersDictOpenFailed);
        }
        made.close();
        if (IPersDictStore* store = PersDictStore()) {
            fileRef = store->AddFile(filePath);
            if (service) service->SavePersDicts(false);
        }
    }
    AllocateRequest();
    Open(nullptr);
    if (path) {
        // Save returns at once for an unmodified dictionary; the flag makes it write the new one
        // to its file.
        modified = true;
        Save();
    }
}

// Returns listed when it is a positive reference that still applies. Otherwise the file is added
// to the store and the result is 0, with the new reference left in fileRef.
int16_t CPersonalDict::OpenListed(const std::string& path, int16_t listed) {
    AllocateRequest();
    Open(&path);
    if (!request) return 0;
    filePath = path;
    // A dictionary read from a word list is written to a file of its own, beside the list: the
    // list itself is not overwritten in another format.
    if (WordListKindOf(path) != TWordListKind::kNone) {
        filePath = DictionaryBeside(path);
        modified = true;
        Save();
        // The caller's reference belongs to the word list, not to the dictionary file just
        // written, so that file gets a new one below.
        listed = 0;
    } else if (IPersDictStore* store = PersDictStore(); store && store->FilesReadOnly()) {
        // Another instance writes this file: here its words are only read.
        readOnly = true;
    }
    fileRef = listed;
    if (fileRef > 0) return fileRef;
    if (IPersDictStore* store = PersDictStore()) {
        fileRef = store->AddFile(filePath);
        if (service) service->SavePersDicts(false);
    }
    return 0;
}

// Counts by listing the dictionary in batches: 45 words come as 20, 20 and 5. The result is kept
// in wordCount until something sets it to -1. Without a request or session it stays negative, so a
// later call tries again.
int32_t CPersonalDict::CountWords() {
    if (wordCount >= 0) return wordCount;
    if (!request || !CurrentSession()) return wordCount;
    int32_t count = 0;
    request->batch_size = kBatch;
    if (Run(LE_PD_LIST) == LE_DONE) {
        while (Run(LE_PD_NEXT_BATCH) == LE_DONE && request->entry_count != 0)
            count += request->entry_count;
        // Ends a listing that was started, however the loop stopped.
        Run(LE_PD_END_LIST);
    }
    wordCount = count;
    return wordCount;
}

// Sorts the positions, not the words: with words "pear+" and "apple+", order goes from 1, 2 to 2,
// 1. The numbers callers hold as index therefore stay valid.
void CPersonalDict::SortOrder() {
    std::stable_sort(order.begin(), order.end(),
                     [this](int32_t a, int32_t b) { return words[a - 1] < words[b - 1]; });
}

// Brings words and order in line with the engine. Loaded words are kept while their number equals
// wordCount; otherwise they are dropped and listed again.
void CPersonalDict::LoadWordList() {
    const int32_t count = CountWords();
    if (wordsLoaded) {
        if (static_cast<int32_t>(words.size()) == count) return;
        if (!words.empty()) UnloadWordList();
        // An entry still being made exists only in words, so it is lost with them, and the count
        // that included it has to be taken again.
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
                // strnlen bounds the copy for a word that fills its field without an end byte.
                std::memcpy(text, entry->word, strnlen(entry->word, LE_MAX_WORD));
                // Break positions are kept by the engine as a mask; here they become '=' signs in
                // the text that is shown and edited.
                le_insert_hyphens(text, entry->break_mask, '=');
                std::string line(text);
                line += entry->excluded ? kExcluded : kAccepted;
                words.push_back(line);
                // Taken after the push, so the value is the 1-based position of the line just
                // added.
                order.push_back(static_cast<int32_t>(words.size()));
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

// Takes a position in words, not a row of the sorted order. An empty list gives
// kPersDictNothingToRemove, while an index out of range in a filled list throws.
int32_t CPersonalDict::GetWord(int32_t index, std::string* word, int16_t* extra, bool* excluded) {
    LoadWordList();
    if (extra) *extra = 0;
    if (words.empty()) return kPersDictNothingToRemove;
    if (index < 1 || index > static_cast<int32_t>(words.size())) ThrowError(kPersDictOpenFailed);
    const std::string& line = words[index - 1];
    if (line.empty()) return kPersDictNothingToRemove;
    if (word) *word = line.substr(0, line.size() - 1);
    if (excluded) *excluded = line.back() == kExcluded;
    return 0;
}

// Stores the word in the engine and, if the list is loaded, in words too. A valid *index is
// overwritten in place; otherwise the line is appended and *index receives its position. Engine
// refusals come back as false with the reason in code, but a read-only dictionary throws.
bool CPersonalDict::AddWord(std::string* word, bool excluded, int32_t* index, int32_t* code) {
    if (readOnly) ThrowError(kPersDictReadOnly);
    int32_t answer = kPersDictNotNow;
    bool added = false;
    try {
        // An uncounted -1 would become 0 by the increment below and pass for a real count. The
        // counting also has to come before the word is put in the request, which the listing
        // shares.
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
            // Warnings in this range still mean that the word was stored.
            if (answer == 0 || (answer >= LE_PD_WARNING_FIRST && answer <= LE_PD_WARNING_LAST)) {
                ++wordCount;
                if (wordsLoaded) {
                    const std::string line = *word + (excluded ? kExcluded : kAccepted);
                    if (index && *index > 0 && *index <= static_cast<int32_t>(words.size())) {
                        words[*index - 1] = line;
                    } else {
                        words.push_back(line);
                        order.push_back(static_cast<int32_t>(words.size()));
                        if (index) *index = static_cast<int32_t>(words.size());
                    }
                }
                modified = true;
                added = true;
            }
        }
    } catch (const std::bad_alloc&) {
        added = false;
    } catch (CException* e) {
        // Exceptions of this type are caught by pointer, so the handler that ends one must release
        // it.
        e->Release();
        added = false;
    }
    if (code) *code = answer;
    return added;
}

// Removes the word from the engine and lowers wordCount, but leaves words and order alone. The
// caller must erase the entry, put another in its place or drop the list.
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

// Does nothing for an unmodified dictionary, so callers that need the file written set modified
// first.
void CPersonalDict::Save() {
    if (!modified) return;
    modified = false;
    if (readOnly || filePath.empty() || !request || !CurrentSession()) return;
    // The program's record of the file finds it where it went.
    if (IPersDictStore* store = PersDictStore(); store && fileRef > 0) {
        std::string moved;
        if (store->FilePath(fileRef, &moved) && !moved.empty()) filePath = moved;
    }
    std::string folder, name;
    SplitPath(filePath, &folder, &name);
    // Saving uses kind, folder2 and name2; the folder and name that the dictionary was opened from
    // are left as they were.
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

// Discards unsaved changes, so Save must be called before it. A second call, such as the
// destructor's, finds no request and does no harm.
void CPersonalDict::Close() {
    modified = false;
    words.clear();
    order.clear();
    wordsLoaded = false;
    newEntry = 0;
    if (request) {
        // Also without a current session, or the slot would stay taken in the engine.
        if (request->slot != 0) Run(LE_PD_DISCARD);
        FreeRequest();
    }
    service = nullptr;
}

// Leaves wordsLoaded set, so the next LoadWordList compares an empty list with the count and reads
// again if they differ.
void CPersonalDict::UnloadWordList() {
    order.clear();
    words.clear();
}

// With wordsLoaded cleared, AddWord stops copying words into the list, which suits long runs of
// additions.
void CPersonalDict::DropWordList() {
    UnloadWordList();
    wordsLoaded = false;
}

// Changes the lists only; the engine and wordCount are the caller's part. Erasing 1 from order 3,
// 1, 2 leaves 3, 2, which is then renumbered to 2, 1.
void CPersonalDict::EraseEntry(int32_t index) {
    if (index < 1 || index > static_cast<int32_t>(words.size())) return;
    words.erase(words.begin() + (index - 1));
    // The later entries move up by one: the display order follows them.
    order.erase(std::remove(order.begin(), order.end(), index), order.end());
    for (int32_t& entry : order)
        if (entry > index) --entry;
    if (newEntry == index)
        newEntry = 0;
    else if (newEntry > index)
        --newEntry;
}

// The new entry was counted when it was made but never reached the engine, so only the lists and
// the count need undoing.
void CPersonalDict::DiscardNewEntry() {
    if (newEntry == 0) return;
    EraseEntry(newEntry);
    --wordCount;
    newEntry = 0;
}

void CPersonalDict::ForgetFile() {
    if (fileRef > 0)
        if (IPersDictStore* store = PersDictStore()) store->ForgetFile(fileRef);
    // Without a reference, Save no longer asks the store for the file's path.
    fileRef = 0;
}

// ---- editing ----

int32_t CPersonalDict::ReplaceEntry(int32_t index, const std::string& oldWord,
                                    const std::string& word, bool excluded) {
    // Read before anything below clears newEntry. An entry being made has no old word in the
    // engine to remove.
    const bool creating = index == newEntry;
    if (!creating) {
        // Loaded before the removal: afterwards wordCount is one below the size of words, and a
        // load would read the list again and move the index.
        LoadWordList();
        RemoveWord(oldWord);
    }
    std::string added = word;
    int32_t at = index;
    int32_t code = 0;
    if (!AddWord(&added, excluded, &at, &code)) {
        // The old word has left the engine already: the entry goes.
        EraseEntry(index);
        if (creating) --wordCount;
        newEntry = 0;
        ThrowRefused(code == kPersDictEmptyWord || code == kPersDictNotNow ? kPersDictOpenFailed
                                                                           : code);
    }
    if (creating) {
        newEntry = 0;
        // With five words and one new entry the count is 6; AddWord makes it 7 and this brings it
        // back to 6.
        --wordCount; // it was counted when it was made
    }
    SortOrder();
    // The dictionary window shows the entry changed (and opens for it when it is not up).
    ShowInWindow(index, false);
    return kPersDictEntryChanged;
}

// Changes the text of an entry and keeps its excluded mark. An empty text deletes the entry, and a
// text longer than LE_MAX_WORD is cut.
int32_t CPersonalDict::SetEntryWord(int32_t index, const std::string& value) {
    if (readOnly) ThrowError(kPersDictReadOnly);
    std::string oldWord;
    bool oldExcluded = false;
    if (GetWord(index, &oldWord, nullptr, &oldExcluded) != 0) {
        // The entry being made holds no word yet.
        if (index != newEntry) return 0;
    }
    const std::string word = value.substr(0, std::min<size_t>(value.size(), LE_MAX_WORD));
    if (newEntry == 0 && word == oldWord) return 0;
    if (word.empty()) {
        // For an ordinary entry RemoveWord lowers the count; the new entry is unknown to the
        // engine, so its count is lowered here.
        if (index == newEntry) {
            newEntry = 0;
            --wordCount;
        } else {
            RemoveWord(oldWord);
        }
        // EraseEntry would move newEntry; it is cleared above or stays on another entry.
        EraseEntry(index);
        return kPersDictEntryChanged;
    }
    return ReplaceEntry(index, oldWord, word, oldExcluded);
}

int32_t CPersonalDict::SetEntryExcluded(int32_t index, bool excluded) {
    if (readOnly) ThrowError(kPersDictReadOnly);
    std::string oldWord;
    bool oldExcluded = false;
    const bool read = GetWord(index, &oldWord, nullptr, &oldExcluded) == 0;
    if (!read && index != newEntry) return 0;
    if (excluded == oldExcluded) return 0;
    // A new entry without a word only has its marker changed. SetEntryWord reads that marker later
    // and passes it on when the word is stored.
    if (index == newEntry) {
        std::string& line = words[index - 1];
        if (line.empty()) line.push_back(kAccepted);
        line.back() = excluded ? kExcluded : kAccepted;
        return kPersDictEntryChanged;
    }
    return ReplaceEntry(index, oldWord, oldWord, excluded);
}

int32_t CPersonalDict::CreateEntry() {
    if (readOnly) ThrowError(kPersDictReadOnly);
    LoadWordList();
    // There is one new entry at a time: an unfinished one is removed before the next is made.
    DiscardNewEntry();
    // The line holds just the marker, so GetWord reads it as an empty accepted word.
    words.push_back(std::string(1, kAccepted));
    newEntry = static_cast<int32_t>(words.size());
    order.push_back(newEntry);
    // Counted at once, so that LoadWordList finds the sizes equal and does not drop the entry.
    ++wordCount;
    return newEntry;
}

int32_t CPersonalDict::DeleteEntry(int32_t index) {
    // Tested before the comparison with newEntry, which is 0 when no entry is being made.
    if (index < 1) return kPersDictOpenFailed;
    if (index == newEntry) {
        DiscardNewEntry();
        return 0;
    }
    std::string word;
    // The entry is erased only after the engine has removed the word; if that fails, the list
    // still shows it.
    if (GetWord(index, &word, nullptr, nullptr) != 0 || RemoveWord(word) != 0)
        return kPersDictOpenFailed;
    EraseEntry(index);
    return 0;
}

int32_t CPersonalDict::CloseDict() {
    if (!HasFile()) return kPersDictSessionClose;
    // Copied because the object is gone after RemovePersDict; the code after that call uses local
    // variables alone.
    CLingService* owner = service;
    CException* failed = nullptr;
    try {
        Save();
    } catch (CException* e) {
        // A failed save is held back so that the file is still forgotten and the dictionary
        // removed; it is thrown again at the end.
        failed = e;
    }
    ForgetFile();
    // The service deletes this dictionary: nothing of it may be touched afterwards.
    if (owner) owner->RemovePersDict(this);
    if (failed) throw failed;
    return 0;
}

// Removing the word first lets an import replace an existing entry, so a word that was excluded
// becomes an accepted one.
void CPersonalDict::StoreImported(std::string word) {
    const int32_t removed = RemoveWord(word);
    // Nothing to remove is a normal answer here, for example for the first word put into an empty
    // dictionary.
    if (removed != 0 && removed != kPersDictNothingToRemove) ThrowError(kPersDictOpenFailed);
    int32_t code = 0;
    if (!AddWord(&word, false, nullptr, &code)) ThrowRefused(code);
    DropWordList();
}

void CPersonalDict::Import(const std::string& path, int16_t progressText) {
    const TWordListKind kind = WordListKindOf(path);
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be read imports nothing.
    if (error || !in || kind == TWordListKind::kNone) return;
    // The limit of 64 MiB, 67108864 bytes, also keeps the sizes passed to the progress within
    // int32_t.
    if (size > kLargestWordList) ThrowError(kPersDictOpenFailed);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                     std::istreambuf_iterator<char>());
    CountWords();
    try {
        TTaskProgress progress(progressText, static_cast<int32_t>(bytes.size()));
        // The list is not kept up during the import; it is read once from the engine at the end.
        DropWordList();
        ReadWordList(kind, bytes.data(), bytes.size(),
                     [&](const std::string& word, int16_t encoding, size_t read) {
                         std::string text = EngineText(word, encoding);
                         if (!text.empty()) StoreImported(text);
                         progress.Report(static_cast<int32_t>(read));
                     });
        progress.Report(static_cast<int32_t>(bytes.size()));
    } catch (...) {
        // Words stored before the failure remain in the engine, so the count and the list are
        // taken afresh before the exception goes on.
        wordCount = -1;
        LoadWordList();
        throw;
    }
    wordCount = -1;
    LoadWordList();
}

// Adds the words of another file to this dictionary. A word list goes through Import, which stores
// its words as accepted; a dictionary is opened as a second object, and its words keep their
// excluded marks.
int32_t CPersonalDict::Merge(const std::string& path) {
    if (!HasFile()) return kPersDictSessionMerge;
    if (readOnly) ThrowError(kPersDictReadOnly);
    if (service) service->SavePersDicts(true);
    if (IsWordList(path)) {
        Import(path, kPersDictTextImportMerge);
        return 0;
    }
    UnloadWordList();
    int32_t error = 0;
    try {
        // The source has a request and slot of its own, which its destructor gives back even when
        // the merge throws.
        CPersonalDict source(service);
        source.AllocateRequest();
        source.Open(&path);
        const int32_t n = source.CountWords();
        // Loading the source counts for the first half and storing for the second: with 50 words
        // the total is 100, loading reports 50, and the words report 51 to 100.
        TTaskProgress progress(kPersDictTextMerging, 2 * std::max(n, 0));
        DropWordList();
        source.LoadWordList();
        progress.Report(n);
        for (int32_t i = 1; i <= n && error == 0; ++i) {
            std::string word;
            bool excluded = false;
            if (source.GetWord(i, &word, nullptr, &excluded) != 0) continue;
            // The word is taken out first so that the source's accepted or excluded mark replaces
            // the one here.
            RemoveWord(word);
            int32_t code = 0;
            // Codes in this range do not stop the merge; another refusal ends the loop through
            // error.
            if (!AddWord(&word, excluded, nullptr, &code) &&
                !(code >= LE_PD_ALREADY_THERE && code <= LE_PD_WARNING_LAST))
                error = code;
            progress.Report(n + i);
            DropWordList();
        }
    } catch (...) {
        LoadWordList();
        throw;
    }
    LoadWordList();
    // Thrown after the list is loaded again, so the words merged before the refusal are already
    // shown.
    if (error != 0)
        ThrowError(error == LE_UD_TABLE_FULL ? kPersDictTableFull : kPersDictOpenFailed);
    return 0;
}
