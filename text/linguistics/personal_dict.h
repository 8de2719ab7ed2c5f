// CPersonalDict: the program's handle on one personal dictionary of the spelling engine, a list
// of words the user accepts ("+") or rejects ("-"), each with its own break points ("="). The
// words live in the engine; the handle opens the dictionary there, adds and removes words,
// keeps a sorted copy of the list for display, counts the words and saves them to the file. As
// an actor it answers its name, its word count and its entries' words and marks as properties,
// and scripts create, delete, show, close and merge through its messages.
#pragma once

#include "runtime/application/actors/actor.h"

#include <cstdint>
#include <string>
#include <vector>

class CLingService;
class CPersonalDict;
struct LePersonalEntry;
struct LePersonalRequest;
struct LeRequest;

// Status codes of the personal dictionaries.
constexpr int32_t kPersDictTableFull = static_cast<int32_t>(0x8015E058);
constexpr int32_t kPersDictWordThere = static_cast<int32_t>(0x8015E048);
constexpr int32_t kPersDictReadOnly = static_cast<int32_t>(0x8003C078);
constexpr int32_t kPersDictOpenFailed = static_cast<int32_t>(0x8003B018);
// Answers of AddWord and RemoveWord beyond the engine's codes.
constexpr int32_t kPersDictNotNow = 5008;
constexpr int32_t kPersDictEmptyWord = 5101;
constexpr int32_t kPersDictNothingToRemove = 5112;
// Answers of the dictionary's editing beyond those: a changed entry, closing the session
// dictionary, merging into it, a dictionary file already in the list.
constexpr int32_t kPersDictEntryChanged = 0x3C028;
constexpr int32_t kPersDictSessionClose = static_cast<int32_t>(0x8015E018);
constexpr int32_t kPersDictSessionMerge = static_cast<int32_t>(0x8015E028);
constexpr int32_t kPersDictFileInUse = static_cast<int32_t>(0x801F6838);
// File name extensions of the personal dictionaries.
constexpr char kPersDictExtension[] = "vpd";
constexpr char kPersDictReadOnlyExtension[] = "vps";
// The program's texts of the personal dictionaries (a string list): the name of a new
// dictionary file, the prompt for it, the session dictionary's name, the progress of a merge
// and of the imports at opening and at merging.
constexpr int16_t kPersDictTexts = 1000;
constexpr int32_t kPersDictTextNewName = 1;
constexpr int32_t kPersDictTextNewPrompt = 3;
constexpr int32_t kPersDictTextSessionName = 4;
constexpr int32_t kPersDictTextMerging = 7;
constexpr int32_t kPersDictTextImportOpen = 8;
constexpr int32_t kPersDictTextImportMerge = 9;

// What shows the progress of an import or a merge; the user interface installs it. Begin names
// the title (an entry of kPersDictTexts) and the total; Report may throw the cancel exception,
// which ends the task.
class IPersDictProgress {
public:
    virtual void Begin(int32_t titleText, int32_t total) = 0;
    virtual void Report(int32_t done) = 0;
    virtual void End() = 0;

protected:
    ~IPersDictProgress() = default;
};

// Installs the progress display (null: none) and answers the one before.
IPersDictProgress* SetPersDictProgress(IPersDictProgress* progress);

// The class of the dictionaries, and that of their entries (the element class of the create
// message).
constexpr uint32_t kCPersonalDictClassTag = 0x15E042;
constexpr uint32_t kPersDictEntryClass = 0x160040;
// Properties: the kind of the object (257), the name, the word count; of an entry (an index
// value parameter, from 1): its token, its word, whether it is marked wrong.
constexpr uint32_t kPropPersDictKind = 0x10481A;
constexpr uint32_t kPropPersDictName = 0x7D01A;
constexpr uint32_t kPropPersDictName2 = 0x6A03A;
constexpr uint32_t kPropPersDictCount = 0x15E03A;
constexpr uint32_t kPropPersDictCount2 = 0x6A0AA;
constexpr uint32_t kPropPersDictToken = 0x7D11A;
constexpr uint32_t kPropPersDictWord = 0x15E01A;
constexpr uint32_t kPropPersDictExcluded = 0x15E02A;
constexpr int16_t kPersDictKindValue = 257;
// Messages: create an entry, delete the entry of the token, show the dictionary (the two show
// messages), close it, merge a file into it.
constexpr uint32_t kMsgPersDictCreate = 0x7D034;
constexpr uint32_t kMsgPersDictDelete = 0x7D064;
constexpr uint32_t kMsgPersDictShow = 0x7D084;
constexpr uint32_t kMsgPersDictShow2 = 0x7D134;
constexpr uint32_t kMsgPersDictClose = 0x7D074;
constexpr uint32_t kMsgPersDictMerge = 0x15E824;
// Change notices on the application: the dictionaries or the selection changed, the selected
// dictionary's words changed.
constexpr uint32_t kNoticePersDictsChanged = 0x15E82A;
constexpr uint32_t kNoticePersDictWordsChanged = 0x15E83A;
// A create message for another element class.
constexpr int32_t kPersDictWrongClass = static_cast<int32_t>(0x8007D058);

// What the user interface offers the dictionaries' messages: the dictionary window on a
// dictionary (with an entry from 1 to start at, 0 none; `edit` to edit that entry's word), and
// the file to merge (false when the user chose none). The desktop installs it.
class IPersDictWindows {
public:
    virtual void ShowInWindow(CPersonalDict* dict, int32_t entry, bool edit) = 0;
    virtual bool AskMergeFile(std::string* path) = 0;

protected:
    ~IPersDictWindows() = default;
};

// Installs the user interface (null: none) and answers the one before.
IPersDictWindows* SetPersDictWindows(IPersDictWindows* windows);

// The error code of a request: errors always, warnings when asked for, else 0.
int32_t PersonalRequestError(const LePersonalRequest* request, bool warnings);

class CPersonalDict : public CActor {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    explicit CPersonalDict(CLingService* service);
    ~CPersonalDict() override;
    CPersonalDict(const CPersonalDict&) = delete;
    CPersonalDict& operator=(const CPersonalDict&) = delete;

    // Opens the dictionary file at path in the engine, or a new empty one (null); a word list
    // of an older format is imported into a new dictionary. Throws.
    void Open(const std::string* path);
    // A new dictionary; with a path the empty dictionary is written to that file at once and
    // the file is recorded among the program's files.
    void CreateNew(const std::string* path);
    // Opens a dictionary file; a fileRef not above 0 records the file among the program's
    // files (answering 0), else the fileRef is answered.
    int16_t OpenListed(const std::string& path, int16_t fileRef = 0);
    int32_t CountWords();
    void LoadWordList();
    // The display order: entry numbers (from 1) of the words, sorted by the words.
    const std::vector<int32_t>& WordList();
    // 0 and the word (without its marker) of entry index (from 1), or 5112.
    int32_t GetWord(int32_t index, std::string* word, int16_t* extra, bool* excluded);
    // Adds the word (8-bit text with "=" at its break points); code receives the engine's code.
    // With *index naming an entry, that entry takes the word; else a new entry does and *index
    // receives its number.
    bool AddWord(std::string* word, bool excluded, int32_t* index, int32_t* code);
    int32_t RemoveWord(const std::string& word);
    void Save();
    void Close();
    void UnloadWordList();
    void DropWordList();
    void DiscardNewEntry();
    // Forgets the dictionary's record among the program's files.
    void ForgetFile();
    // Called by the service when it drops the dictionary: a dictionary that a token keeps
    // alive after that calls the service no more.
    void ForgetService() { service = nullptr; }
    uint16_t DictId() const;
    LeRequest* CurrentSession() const;

    // ---- editing ----
    // Gives entry index a new word (with "=" at its break points); the empty word deletes the
    // entry. kPersDictEntryChanged when something changed, else 0; throws when the engine
    // refuses the word (the entry is then gone).
    int32_t SetEntryWord(int32_t index, const std::string& word);
    // Marks the entry's word excluded or accepted; answers as SetEntryWord.
    int32_t SetEntryExcluded(int32_t index, bool excluded);
    // A new empty entry, which reaches the engine once its word is set; its number.
    int32_t CreateEntry();
    // Deletes the entry from the list and the engine: 0, or kPersDictOpenFailed.
    int32_t DeleteEntry(int32_t index);
    // Saves the dictionary and takes it out of the service's list (the service releases it:
    // the caller's pointer is then gone); kPersDictSessionClose for the session dictionary.
    int32_t CloseDict();
    // Adds every word of a dictionary file or a word list to this one (a word there already
    // takes the other's flag); kPersDictSessionMerge for the session dictionary. Throws
    // kPersDictTableFull or kPersDictOpenFailed when a word is refused.
    int32_t Merge(const std::string& path);
    // Imports the words of a word list file of an older format; throws when a word is refused.
    void Import(const std::string& path, int16_t progressText);
    // Whether the file is a word list that Import reads (by its extension).
    static bool IsWordList(const std::string& path);

    // ---- properties and messages ----
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;
    // Selects this dictionary and shows it in the dictionary window, at entry `index` (0: none);
    // nothing for a dictionary that the service no longer lists.
    void ShowInWindow(int32_t index, bool edit);
    int32_t CreateElementMessage(TMessage* message);
    int32_t DeleteElementMessage(TMessage* message);
    int32_t ShowElementMessage(TMessage* message);
    int32_t CloseMessage(TMessage* message);
    int32_t MergeMessage(TMessage* message);

    bool Modified() const { return modified; }
    bool ReadOnly() const { return readOnly; }
    bool HasFile() const { return !filePath.empty(); }
    // Whether the service still holds the dictionary (it forgets it when it drops it).
    bool HasService() const { return service != nullptr; }
    const std::string& FilePath() const { return filePath; }
    int16_t FileRef() const { return fileRef; }
    int32_t NewEntry() const { return newEntry; }
    // The file's name (empty for the session dictionary).
    std::string FileName() const;
    // The loaded words (entry i at i - 1): each with "=" at its break points and its marker.
    const std::vector<std::string>& Words() const { return words; }

private:
    // The entry an index value names (1 to the word count), else 0.
    int32_t EntryOf(const TValue* parameter);
    // Tells the dictionary's and the application's observers that the words changed.
    void AnnounceWords();
    void AllocateRequest();
    void FreeRequest();
    int32_t Run(uint8_t op);
    void SortOrder();
    // Takes entry index out of the words and of the display order.
    void EraseEntry(int32_t index);
    // Replaces entry index by the word with its flag (through the engine); answers as
    // SetEntryWord.
    int32_t ReplaceEntry(int32_t index, const std::string& oldWord, const std::string& word,
                         bool excluded);
    // Stores one imported word: replaces it when it is there already; throws when refused.
    void StoreImported(std::string word);
    int16_t fileRef = 0;

    CLingService* service = nullptr;
    LePersonalRequest* request = nullptr;
    std::vector<LePersonalEntry*> entries;
    int32_t wordCount = -1;
    std::string filePath; // empty: the session dictionary
    bool modified = false;
    bool readOnly = false;
    bool wordsLoaded = false;
    std::vector<std::string> words;
    std::vector<int32_t> order;
    int32_t newEntry = 0; // the entry being made (from 1), 0 none
};
