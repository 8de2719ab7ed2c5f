// CLingService: the spelling and hyphenation service that the text engine asks about words.
// The text engine feeds it at most kLingMaxWord characters at a time, converted to 8-bit text
// of the program table encoding, and keeps its answers as character marks. The service keeps one
// engine session per set of dictionary files and makes a language current on demand; while no
// dictionary is known to it, it knows every word and offers no hyphenation point.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

class CPersonalDict;
struct LeExtPaths;
struct LeRequest;
struct TLingDict;

// The longest word the service is asked about; a longer one is neither checked nor hyphenated.
constexpr int32_t kLingMaxWord = 62;
// The size of the work area of one linguistic walk (text, offsets and hyphenation kinds).
constexpr int32_t kLingBufferBytes = 1524;
// The hyphenation answer for a language the service has no rules for.
constexpr int32_t kLingLanguageUnavailable = 50;
// The language code 17 of the service stands for this language of the styles.
constexpr uint16_t kLingLanguage17 = 0x8007;

// Verdicts of Verify beyond 0 (accepted), 8 (failure) and 11 (unknown).
constexpr int32_t kLingAcceptedWithRemark = 2;
constexpr int32_t kLingExcludedWord = 3;
constexpr int32_t kLingRepeatedWord = 53;

// The answer of Hyphenate: one break code per character position of the text (the break after
// that character): 0 none, 1 a plain break, 2 to 6 breaks with a changed spelling.
struct THyphenateInfo {
    int32_t length;
    int32_t count;
    uint8_t codes[kLingMaxWord];
};

class CLingService {
public:
    CLingService() = default;
    virtual ~CLingService();
    CLingService(const CLingService&) = delete;
    CLingService& operator=(const CLingService&) = delete;

    // 0 when the word is spelt correctly.
    virtual int32_t Verify(const uint8_t* text, int32_t length, uint16_t language, int32_t options);
    // Fills kinds[i] (one byte for each byte of the word) with the kind of a hyphenation point
    // behind byte i: 0 none, 1 to 6 a point of that kind (3 doubles the letter, 5 replaces it,
    // 6 is an e with acute). Answers 0, or kLingLanguageUnavailable; throws on failure.
    virtual int32_t Hyphenate(const uint8_t* word, int32_t length, uint8_t* kinds, int16_t minimum,
                              uint16_t language);
    // The next word starts a paragraph.
    virtual void SetParagraphStart() { fParagraphStart = true; }

    // Makes a dictionary known for a language (the engine language of its file, its dialect
    // bits, the paths of the spelling and, optionally, the hyphenation dictionary).
    void AddDictionary(uint16_t language, uint16_t engineLanguage, uint16_t dialect,
                       const std::string& spellingPath, const std::string& hyphenationPath);
    // 0 when the language can be served, kLingLanguageUnavailable when not. A language that
    // cannot be served is told to the user once (until ResetUserInformedState).
    int32_t ChangeLanguage(uint16_t language);
    // The first record of the language (exact number), or null.
    TLingDict* FindDict(uint16_t language);
    // The records, newest first.
    const std::vector<TLingDict>& Dicts() const;
    void SetPredefinedLanguage(uint16_t language);
    // The languages of dictionary files that the language list does not name.
    int32_t CountAdditional() const;
    void SetApplicationLanguage(uint16_t language) { fApplicationLanguage = language; }
    void ResetUserInformedState(uint16_t language);
    // The client number of the personal dictionaries in the engine (registered on first use);
    // 0 when the engine refused it.
    uint16_t PDProcessID();
    // The request block of the current language's session, or null.
    LeRequest* GetCurrentSession(uint16_t* language, bool* hyphenationAvailable) const;

    // Verifies a NUL-terminated word in encoding 768; the word is restored before the answer.
    int32_t Verify(char* word, int32_t length, uint16_t language, bool keepAnalysis);
    // A word the user typed (encoding 768, at most kLingMaxWord bytes are checked), with the
    // analysis of the last document word kept.
    int32_t Verify(const std::string& word, uint16_t language);
    // Words accepted for the rest of the program run (Ignore All of the spelling check): they
    // go to the session dictionary, or are kept here while there is none.
    void AddSessionWord(const std::string& word);
    void BuildAlternatives();
    // Alternative `index` (1-based) of the word last verified; empty when there is none.
    std::string GetAlternative(int32_t index, bool* excluded, bool withHyphens) const;
    std::string GetCurrentWord() const;
    // The words of the language's spelling dictionary (encoding 768, in dictionary order, at
    // most the engine's 20), then those of the personal dictionaries of the language that it
    // does not hold (at most 20 more, none that a dictionary marks as wrong), that fit a
    // pattern, where "?" stands for one letter and "*" for any letters, or, for an anagram,
    // that are made of the text's letters, each at least `shortest` letters long (0 or more
    // than the text's: all of its letters). Empty when the language cannot be served or nothing
    // fits.
    std::vector<std::string> FindWords(const std::string& text, uint16_t language, bool anagram,
                                       int16_t shortest);
    std::string PrepareForPaste(const std::string& text) const;
    // 0 done, kLingLanguageUnavailable, or the engine's answer for a part that failed.
    int32_t Hyphenate(char* text, int32_t length, THyphenateInfo* info, int16_t minimumLength,
                      uint16_t language);

    // ---- personal dictionaries ----
    // Starts the manager of the personal dictionaries once: the session dictionary, selected,
    // and the dictionary files remembered from the last run. Needs a current language; throws
    // (and stays unstarted) when the session dictionary cannot be made.
    void StartUpPersonalDictMngr();
    // The selected dictionary (learned words go there), the session dictionary (words ignored
    // for this run); null when the manager could not start. Both start the manager.
    CPersonalDict* SelectedDict();
    CPersonalDict* SessionDict();
    // The dictionaries: the session dictionary first, then the files in the order they came.
    const std::vector<CPersonalDict*>& PersonalDicts();
    void SelectPD(CPersonalDict* dict);
    // Remembers the list of dictionary files (saving each dictionary first when asked).
    void SavePersDicts(bool saveEach);
    // Takes a dictionary file out of the list and deletes its handle; the session dictionary
    // stays. The selection falls back to the session dictionary.
    void RemovePersDict(CPersonalDict* dict);
    // A new empty dictionary file at path (an existing file there is replaced), selected.
    CPersonalDict* CreatePersDict(const std::string& path);
    // Opens a dictionary file (or imports a word list) into the list, selected; throws
    // kPersDictFileInUse when the file is in the list already.
    CPersonalDict* OpenPersDict(const std::string& path);
    // Remembers the list with every dictionary saved and closes them all (at quitting).
    void ShutDownPersonalDicts();

    // ---- dictionary discovery ----
    // The folder the dictionary files are found in: "Dictionaries" beside the program's
    // resource folder, unless one was given.
    static std::string DictionaryFolder();
    // Gives the folder (empty: the program's again) and answers the one before; for tests.
    static std::string SetDictionaryFolder(const std::string& folder);
    // Builds the language records from the dictionary files, once: nothing when the chain
    // already holds a record. Throws when a dictionary file cannot be read.
    void InitDicts();
    // The program languages of an engine language code (the variety selects German ones);
    // 0 and nothing written when `capacity` is too small for the code's row.
    static int32_t MapLH2VHLanguage(int16_t engineCode, int16_t variety, uint16_t* out,
                                    int32_t capacity);
    // The display name of the record's language as its dictionary file gives it (8-bit text
    // in the file's name encoding, with that encoding); empty for an unusable record.
    static std::string GetLanguageNameAt(const TLingDict* dict, uint16_t* encoding);
    // Names languages in the problem alerts (the language list installs it).
    using TLanguageNamer = std::u16string (*)(uint16_t language);
    static void SetLanguageNamer(TLanguageNamer namer) { sLanguageNamer = namer; }
    // The texts of the problem alerts told so far, for tests; cleared by the call.
    static std::u16string TakeToldProblems();

private:
    struct TState;
    // Composes the problem of the language's record and posts it to the user.
    void TellUserTheProblem(uint16_t language, const TLingDict* dict);
    static TLanguageNamer sLanguageNamer;
    TState* State();
    int32_t OpenSession(int32_t dict);
    // One engine session of the dictionary, with the paths record of its outside module when
    // asked and it has supplementary data (`made`, held by the session); null with the engine's
    // state when the open failed.
    LeRequest* OpenRequest(const TLingDict& dict, bool withModule, LeExtPaths** made,
                           uint16_t* failure);
    // Closes one session; the caller frees its request.
    static void Terminate(LeRequest* request);
    // Lets go of the outside module's paths a request names.
    static void ReleasePaths(LeRequest* request, LeExtPaths* paths);
    void ChangeDialect(int32_t session, uint16_t dialect);
    bool HasDictionaries() const;

    void ClosePersonalDicts();

    TState* fState = nullptr;
    std::set<std::string> fSessionWords;
    std::vector<CPersonalDict*> fPersonalDicts; // owned; the session dictionary first
    CPersonalDict* fSelectedDict = nullptr;
    bool fPDManagerStarted = false;
    uint16_t fApplicationLanguage = 0;
    uint16_t fPDProcessID = 0;
    bool fParagraphStart = false;
};

// The break codes of a word whose hyphenated form differs from it: W the word (n characters), H
// the hyphenated form (h characters) with its break mask; baseLanguage decides the codes.
void LingHyphenationCodes(const char* w, int32_t n, const char* h, int32_t hLength,
                          const uint32_t mask[2], uint8_t baseLanguage, uint8_t* codes,
                          int32_t* count);

// The program's linguistic service (the built-in one until another is installed); null when
// the service has been switched off.
CLingService* AcquireLingServer();
// Installs a service (null switches linguistic work off) and answers the previous one; the
// caller keeps ownership of both.
CLingService* InstallLingServer(CLingService* service);
// Puts the built-in service back.
void RestoreBuiltInLingServer();
