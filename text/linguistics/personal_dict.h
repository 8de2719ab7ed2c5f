// CPersonalDict: the program's handle on one personal dictionary of the spelling engine, a list
// of words the user accepts ("+") or rejects ("-"), each with its own break points ("="). The
// words live in the engine; the handle opens the dictionary there, adds and removes words,
// keeps a sorted copy of the list for display, counts the words and saves them to the file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CLingService;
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
// File name extensions of the personal dictionaries.
constexpr char kPersDictExtension[] = "vpd";
constexpr char kPersDictReadOnlyExtension[] = "vps";

// The error code of a request: errors always, warnings when asked for, else 0.
int32_t PersonalRequestError(const LePersonalRequest* request, bool warnings);

class CPersonalDict {
public:
    explicit CPersonalDict(CLingService* service);
    ~CPersonalDict();
    CPersonalDict(const CPersonalDict&) = delete;
    CPersonalDict& operator=(const CPersonalDict&) = delete;

    // Opens the dictionary file at path in the engine, or a new empty one (null); throws.
    void Open(const std::string* path);
    // A new dictionary; with a path the empty dictionary is written to that file at once.
    void CreateNew(const std::string* path);
    // Opens a dictionary file that the program knows of.
    void OpenListed(const std::string& path);
    int32_t CountWords();
    void LoadWordList();
    // The display order: entry numbers of the words, sorted by the words.
    const std::vector<int32_t>& WordList();
    // 0 and the word (without its marker) of entry index, or 5112.
    int32_t GetWord(int32_t index, std::string* word, int16_t* extra, bool* excluded);
    // Adds the word (8-bit text with "=" at its break points); code receives the engine's code.
    bool AddWord(std::string* word, bool excluded, int32_t* index, int32_t* code);
    int32_t RemoveWord(const std::string& word);
    void Save();
    void Close();
    void UnloadWordList();
    void DropWordList();
    void DiscardNewEntry();
    uint16_t DictId() const;
    LeRequest* CurrentSession() const;

    bool Modified() const { return modified; }
    bool ReadOnly() const { return readOnly; }
    const std::string& FilePath() const { return filePath; }
    // The loaded words: each with "=" at its break points and its marker "+" or "-".
    const std::vector<std::string>& Words() const { return words; }

private:
    void AllocateRequest();
    void FreeRequest();
    int32_t Run(uint8_t op);
    void SortOrder();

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
    int32_t newEntry = 0;
};
