// The translator registry: one entry per translator (import, export, scanner, foreign paste),
// loaded from the modules' 'Tran' resources without making the translators. Callers describe
// what they have and want in a TMatchParams, let the registry match the entries, pick one
// (asking the user when several fit) and send the chosen translator the translate message.
#pragma once

#include "core/kernel/object.h"
#include "core/kernel/resource_spec.h"
#include "core/lists/var_list.h"
#include "core/kernel/types_array.h"

#include <cstdint>
#include <string>
#include <vector>

class CStr;
class CStrList;
class CTransfer;
class TBuffer;
class TFileSpec;
class TMessage;
class TRecord;
class TStream;
class TTextBuffer;
class TToken;
class TValue;
class TMatchParams;
class CBaseTranslators;

constexpr uint32_t kResTypeTranslators = ResType("Tran");
constexpr uint32_t kResTypeScanners = ResType("Scan");
constexpr uint32_t kResTypeFileTypeDescriptions = ResType("FTDe");

constexpr uint32_t kCTranslatorClassTag = 0x8A842;
constexpr uint32_t kCBaseTranslatorsClassTag = 0x23A842;
constexpr uint32_t kCTranslatorsClassTag = 0x8B042;

// The translate message and its elements.
constexpr uint32_t kMsgTranslate = 0x8A814;
constexpr uint32_t kElemTranslatorIndex = 0x8A897;
constexpr uint32_t kElemTranslateFlags = 0x8A817;
constexpr uint32_t kElemTranslateFile = 0x8A827;
constexpr uint32_t kElemTranslateTransfer = 0x8A837;
constexpr uint32_t kElemTranslateSourceToken = 0x8A847;
constexpr uint32_t kElemTranslateSourceType = 0x8A8A7;
constexpr uint32_t kElemTranslateTargetFile = 0x8A857;
constexpr uint32_t kElemTranslateTargetObject = 0x8A867;
constexpr uint32_t kElemTranslateTargetToken = 0x8A877;
constexpr uint32_t kElemTranslateTargetType = 0x8A8B7;
// Where the translator answers what it made (a token).
constexpr uint32_t kElemTranslateResult = 0x7D067;
constexpr uint32_t kElemTranslatorRegistry = 0x8A887;
// Elements of the user's choice: the prompt, the match list, the chosen position.
constexpr uint32_t kElemChoicePrompt = 0x8B0B7;
constexpr uint32_t kElemChoiceList = 0x8B037;
constexpr uint32_t kElemChoicePosition = 0x8B047; // also: the translator wanted
constexpr uint32_t kDialogChooseTranslator = 0x9F057;
// The export's target file, and the question that asks for it.
constexpr uint32_t kElemExportTargetFile = 0x7D137;
constexpr uint32_t kDialogExportTarget = 0x9F047;
// The question's element that names what is exported: a token, or a list of items, each the
// item itself or a record holding it under kElemExportItem.
constexpr uint32_t kElemExportItems = 0x8B01A;
constexpr uint32_t kElemExportItem = 0x6A01A;
constexpr uint32_t kTypeTranslatorIndex = 0xAA800;
constexpr int16_t kStrListTranslatorPrompts = 700;

// Tags of an entry's details.
constexpr uint32_t kDetailFileMatch = 0x7C040;
constexpr uint32_t kDetailSourceTypes = 0x8B057;
constexpr uint32_t kDetailTargetTypes = 0x8B067;
constexpr uint32_t kDetailCategory = 0x8B077;
constexpr uint32_t kDetailScoreBonus = 0x8B0D7;
constexpr uint32_t kDetailDefaultExtension = 0x8B0E7;

// Status codes.
constexpr int32_t kStatusNoTranslatorForEntry = static_cast<int32_t>(0x8008A818);
constexpr int32_t kStatusNoTranslatorFound = static_cast<int32_t>(0x8008B018);
constexpr int32_t kStatusNoTargetFile = static_cast<int32_t>(0x8003B018);
constexpr int32_t kStatusDetailPresent = static_cast<int32_t>(0x8007D068);
constexpr int32_t kStatusBadTranslatorResource = static_cast<int32_t>(0x8003B018);

// What is offered and wanted (TMatchParams::flags) and what an entry handles (kind flags).
constexpr uint16_t kMatchSourceToken = 0x1000;
constexpr uint16_t kMatchSourceValue = 0x8000;
constexpr uint16_t kMatchSourceTransfer = 0x2000;
constexpr uint16_t kMatchSourceFile = 0x4000;
constexpr uint16_t kMatchTargetFile = 0x0800;
constexpr uint16_t kMatchTargetObject = 0x0400;
constexpr uint16_t kMatchTargetToken = 0x0080;
constexpr uint16_t kMatchTargetKind = 0x0100;
constexpr uint16_t kMatchTargetKindTyped = 0x0200;
constexpr uint16_t kMatchSourceGroup = 0xF000;
constexpr uint16_t kMatchTargetGroup = 0x0FC0;
// Kind-flag bits of entries only.
constexpr uint16_t kEntryAskOutsideDialogs = 0x01;
constexpr uint16_t kEntryAlwaysAskCounted = 0x02;
constexpr uint16_t kEntryAddSubs = 0x08;
constexpr uint16_t kEntryOnlyWhenAllowed = 0x10;
constexpr uint16_t kEntryAlwaysAsk = 0x20;
// Entry options.
constexpr uint16_t kEntryExtensionSuffices = 0x04;
constexpr uint16_t kEntryNeverInDialogs = 0x08;
constexpr uint16_t kEntryNotUntypedInDialogs = 0x10;
// Match options.
constexpr uint8_t kMatchAllowHidden = 0x01;
constexpr uint8_t kMatchAllowClassless = 0x02;
// Flag of an extension record.
constexpr uint8_t kExtensionStationery = 0x01;
constexpr uint8_t kExtensionSignificant = 0x02;
// Bit of a type record: not taken from a channel that marks the type with kTypeInfoTranslator.
constexpr uint16_t kTypeRecordNotTranslated = 0x200;

// Limits of the stored forms.
constexpr int kMaxMagicRecords = 4;
constexpr int kMaxFileTypeRecords = 20;
constexpr int kMaxExtensionRecords = 20;
constexpr int kMagicBytes = 16;
constexpr int kExtensionBytes = 12;
constexpr int32_t kMagicRecordSize = 20;
constexpr int32_t kFileTypeRecordSize = 12;
constexpr int32_t kExtensionRecordSize = 16;
constexpr int32_t kTypeRecordSize = 8;
constexpr int32_t kEntryHeaderSize = 14;

struct TMagicRecord {
    int16_t offset; // from the start; negative from the end
    uint16_t length;
    uint8_t bytes[kMagicBytes];
};

struct TFileTypeRecord {
    uint32_t type;
    uint32_t creator;
    uint16_t mask;
};

struct TExtensionRecord {
    int16_t length;
    uint8_t text[kExtensionBytes]; // Windows code page 1252, no dot
    uint8_t flags;
};

// What a file must look like: leading bytes, file types and extensions (expanded form).
struct TFileMatch {
    int16_t magicCount = 0;
    int16_t typeCount = 0;
    int16_t extensionCount = 0;
    TMagicRecord magic[kMaxMagicRecords] = {};
    TFileTypeRecord types[kMaxFileTypeRecords] = {};
    TExtensionRecord extensions[kMaxExtensionRecords] = {};

    // Reads the packed form (counts, then the records back to back), checking every count and
    // length against the bytes given; false for a form that does not fit.
    bool Expand(const uint8_t* packed, int32_t size);
    // The packed form.
    std::vector<uint8_t> Pack() const;
};

// The fixed part of an entry.
struct TTranslatorSpecHeader {
    uint32_t classId = 0;
    uint32_t categoryKey = 0;
    int16_t order = 0;
    uint16_t kindFlags = 0;
    uint16_t options = 0;
};

class CTranslator : public CObject {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    explicit CTranslator(CBaseTranslators* owner = nullptr);

    // The translator's own test of an entry; the registry passes no buffer.
    virtual bool MatchOne(TMatchParams* params, int32_t index, uint16_t options, TBuffer* buffer);
    virtual uint16_t SelectedByUser(bool selected, CObject* dialog, uint32_t changedProperty,
                                    const TRecord* record, const TMatchParams* params);
    virtual void OptionsDialog(TRecord* record);
    // Adds sub-entries to the registry while it loads (kind flag 0x08).
    virtual void AddSubs();

    void SetIndex(int32_t index) { translatorIndex = static_cast<int16_t>(index); }
    int32_t TranslatorIndex() const { return translatorIndex; }
    CBaseTranslators* Registry() const { return registry; }
    void SetRegistry(CBaseTranslators* owner) { registry = owner; }
    // The document name for an imported file: the name without its extension when that is one
    // of this translator's extensions or its default extension, else the whole name.
    CStr* GetDocName(const TFileSpec* spec, CStr* out);

private:
    CBaseTranslators* registry;
    int16_t translatorIndex = 0;
};

class TMatchParams {
public:
    TMatchParams();
    ~TMatchParams();
    TMatchParams(const TMatchParams&) = delete;
    TMatchParams& operator=(const TMatchParams&) = delete;

    // Reads the source token's offered types and the target token's accepted ones.
    void GetMatchInfo();
    // The translator index on the match list whose name equals `name`, else 0.
    int32_t LookupByName(const CStr& name) const;
    // The stream for magic-byte tests (one reference), null when there is none.
    TStream* AcquireMBStream();
    void CloseMBStream();
    void DeleteFromMatchList(int32_t position);
    bool ExtensionIsStationary(const TTextBuffer* extension) const;
    // Adds a channel over the file or the source token; false when there is nothing to add.
    bool MoreSources(bool fromFile);
    // The open or save dialog's filter: per matched translator its name, the patterns in
    // parentheses, NUL, the patterns, NUL. Answers the number of entries.
    int32_t GetFileFilter(bool allExtensions, CStr* filter, CStr* extensions,
                          CStr* defaultExtension) const;

    // Sets the source file (a copy kept by the parameters).
    void SetFile(const TFileSpec& spec);

    uint16_t flags = 0;
    uint8_t mode = 0;
    uint8_t options = 0;
    uint16_t listMask = 0;
    int16_t bestScore = -32768;
    TFileSpec* file = nullptr;
    CTransfer* transfer = nullptr; // referenced
    TValue* sourceToken = nullptr; // referenced
    TValue* targetFile = nullptr;  // referenced
    CObject* targetObject = nullptr;
    TValue* targetToken = nullptr;
    // Indices of the matching entries; null until the first match.
    std::vector<int32_t>* matchList = nullptr;
    CBaseTranslators* matchRegistry = nullptr; // the registry the match list indexes
    TTypesArray sourceTypes;
    TTypesArray targetTypes;
    uint32_t matchedSourceType = 0;
    uint32_t matchedTargetType = 0;
    TTypesArray* collectedSourceTypes = nullptr;
    TTypesArray* collectedTargetTypes = nullptr;
    TTypesArray* requiredTypes = nullptr;
    int16_t indexOverride = 0;
    uint16_t accumulatedFlags = 0;
    bool ownsFile = false;
    TStream* magicStream = nullptr;
    bool magicTried = false; // tried, and there is none
};

// The entries' bytes are kept beside the list, one block per entry, numbered from 1.
class CBaseTranslators : public CVarList {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    explicit CBaseTranslators(const CObject* owner = nullptr);
    ~CBaseTranslators() override;

    // Loads the entries of every resource of the type (all modules).
    void AddResourcesToList(uint32_t resourceType);
    // Loads the entries of one resource's bytes; a resource that ends early or an entry whose
    // details do not fit is reported in LoadErrors and skipped.
    void AddResourceData(const uint8_t* data, int32_t size, const std::string& where);
    virtual void RebuildList() {}

    int32_t AddTranslator(const TTranslatorSpecHeader& header, const CStr* name);
    int32_t AddDetail(int32_t index, uint32_t tag, const void* data, int32_t size, bool replace);
    void AddCategory(int32_t index, int16_t order, const CStr* name);

    int32_t TranslatorCount() const { return static_cast<int32_t>(entries.size()); }
    const TTranslatorSpecHeader& Header(int32_t index) const;
    uint16_t CategoryNumber(int32_t index) const;
    int32_t CategoryNamer(int32_t index) const;
    // Bytes copied (≤ 0 when absent).
    int32_t GetDetail(int32_t index, uint32_t tag, void* buffer, int32_t maxSize) const;
    CStr* GetTextDetail(int32_t index, uint32_t tag, CStr* out) const;
    bool GetFileMatch(int32_t index, TFileMatch* out) const;
    // The entry's default extension record; false when it has none.
    bool GetDefaultExtension(int32_t index, TExtensionRecord* out) const;
    const CStr* Name(int32_t index) const;
    void GetName(int32_t index, TValue* out) const;
    int32_t AlwaysAskCount() const { return alwaysAskCount; }
    const std::vector<std::string>& LoadErrors() const { return loadErrors; }

    // The translator object of an entry (cached one-element), null for an entry without class.
    CObject* GetTranslator(int32_t index);
    void FreeTranslator(CObject* translator, int32_t index);

    static bool ExtensionMatch(const TTextBuffer* extension, const TFileMatch* match,
                               int32_t* score);
    bool MatchOne(TMatchParams* params, int32_t index, bool addToList);
    int32_t Lookup(TMatchParams* params);
    int32_t Value2Translator(const TValue* value, TMatchParams* params,
                             const std::vector<int32_t>* within);
    // What the lookup before a choice found: the matches on the parameters' list, whether the
    // wanted entry was unusable, and the prompt the choice shows.
    struct TChoiceLookup {
        int32_t count = 0;
        bool unusable = false;
        bool firstFound = false;
        int16_t promptIndex = 0;
    };
    // The lookup Find makes before it chooses: the wanted entry when it matches at once (else
    // 0), with the matches on the parameters' list in `found`.
    int32_t LookupForChoice(const TValue* wanted, TMatchParams* params, TChoiceLookup* found);
    int32_t Find(const TValue* wanted, TMatchParams* params, CObject* parent, TRecord* record,
                 int16_t promptIndex, int16_t promptList, CObject* domain, uint32_t dialogId,
                 uint16_t flags);
    int32_t Translate(TMatchParams* params, int32_t index, TMessage* message, bool alreadyMatched);
    // The list order of two entries: 1 equal, 2 before, 4 after.
    uint16_t CompareEntries(int32_t a, int32_t b) const;
    // Forwarded to the entry's translator (made for the call) when it is a CTranslator: the
    // open and save dialog's selection of the entry, and its options. Index < 1: nothing.
    uint16_t SelectedByUser(int32_t index, bool selected, CObject* dialog, uint32_t changedProperty,
                            const TRecord* record, const TMatchParams* params);
    void OptionsDialog(int32_t index, TRecord* record);

protected:
    void ClearEntries();

private:
    struct TEntry {
        TTranslatorSpecHeader header;
        uint16_t categoryNumber = 0;
        uint16_t categoryNamer = 0;
        std::vector<uint8_t> details;
    };
    struct TCategory {
        uint32_t key;
        int32_t namer; // the entry that names it, 0 when none
    };
    const uint8_t* FindDetail(int32_t index, uint32_t tag, int32_t* size) const;
    bool DetailsValid(const std::vector<uint8_t>& details) const;
    void NoteCategory(int32_t index);
    void FinishCategories();
    bool MagicMatches(TMatchParams* params, const TFileMatch& match);
    void ReadTypes(int32_t index, uint32_t tag,
                   std::vector<std::pair<uint32_t, uint16_t>>* out) const;

    std::vector<TEntry> entries;
    std::vector<CStr*> names;
    std::vector<TCategory>* categories = nullptr; // only while loading
    CObject* cachedTranslator = nullptr;
    int32_t cachedIndex = 0;
    int32_t alwaysAskCount = 0;
    std::vector<std::string> loadErrors;
};

class CTranslators : public CBaseTranslators {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    // Loads the 'Tran' resources of every module.
    CTranslators();
    // An empty registry for callers that fill it themselves.
    explicit CTranslators(bool empty);
    ~CTranslators() override;

    static CTranslators* List(bool noCreate = false);
    static void ReleaseInstance();
    // Puts a registry in place of the instance (tests); answers the one it replaced.
    static CTranslators* ReplaceInstance(CTranslators* registry);

    void RebuildList() override;
    bool ExtensionIsStationary(const TTextBuffer* extension);
    // Exports what the token names into the message's target file (element 0x7D137; asked for
    // when absent) through the translator wanted or chosen.
    void ExportToFile(const TToken* source, CObject* parent, TMessage* message);
    // Whether the export of what the token names (a token list too) through the message finds
    // a format: the lookup the export makes, with the translator the message wants.
    bool CanExport(const TToken* source, TMessage* message = nullptr);
    CObject* GetOpenableTypes(CObject*) { return nullptr; }

private:
    std::vector<CStr*> stationery;
    bool stationeryBuilt = false;
    static CTranslators* sTranslators;
};

// Holds the translator object of an entry while it is used.
class TTempTranslator {
public:
    TTempTranslator(CBaseTranslators* registry, int32_t index);
    ~TTempTranslator();
    TTempTranslator(const TTempTranslator&) = delete;
    TTempTranslator& operator=(const TTempTranslator&) = delete;

    CObject* Set(int32_t index);
    CObject* Detach();
    CObject* Translator() const { return translator; }

private:
    CBaseTranslators* registry;
    int32_t index = 0;
    CObject* translator = nullptr;
};

// Reads the 'FTDe' resources named: descriptions and patterns into the filter, the file type
// codes into `types` (4 bytes each), the patterns into `extensions`, the default extension.
int32_t GetFileTypesFromRes(const TResSpec* specs, int32_t count, TBuffer* types, CStr* filter,
                            CStr* extensions, CStr* defaultExtension);
// The same for one resource's bytes; answers the entries read, −1 for a resource that does
// not fit (nothing of it is kept).
int32_t ReadFileTypeDescriptions(const uint8_t* data, int32_t size, TBuffer* types, CStr* filter,
                                 CStr* extensions, CStr* defaultExtension);
