// CCalcModuleDocument: what a document keeps for calculation, as a module document of the
// calculation module (CCalcModule): the settings (automatic calculation, iteration and its
// limits, read from the document's properties), the formula lists, the dependency store, the
// export, import and virtual lists, the names of components that references name, and the
// numbers of formulas still to be recalculated when the document was saved. It passes the
// document's life-cycle events on to the calculation service.
// Its function list: every function that a formula of the document calls has one number there
// (from 1), which the compiled code names, and the run-time table resolves a number to its group
// and function id. CCalcModule::ModuleDoc finds or makes the module document of an object's
// document.
#pragma once

#include "calc/functions/module_functions.h"
#include "calc/functions/runtime_function.h"
#include "core/persistence/cluster_item.h"
#include "runtime/hooks/mivo_module.h"
#include "runtime/application/actors/targeteer.h"
#include "storage/documents/module_document.h"

#include <cstdint>
#include <string>
#include <vector>

class CCalcExportList;
class CCalcImportList;
class CDependencyStore;
class CDocuFunctionList;
class CFixedItemList;
class CFormulaList;
class CList32;
class CStr;
class CStrList;
class TAddress;
class CVarList;
class TMessage;
struct TIterParams;
namespace Sorvex {
class ITaggedAccess;
}
class CCalcVirtualList;
class CDocument;
class CObject;
class IClusterStore;
class IReferenceListUses;
struct TObjAndRefDesc;
struct TReferenceDesc;

// The name by which formulas of other documents name a component (a string value).
constexpr uint32_t kPropComponentName = 0x145A11A;
// The kind of link of a file-list entry that a formula's reference into another document made.
constexpr uint32_t kFileLinkCalcImport = 0x154A0C7;

constexpr uint32_t kCCalcModuleClassTag = ClassId(0x2A94);         // 0x154A042
constexpr uint32_t kCCalcModuleDocumentClassTag = ClassId(0x2A9E); // 0x154F042
constexpr uint32_t kCCalcModTargeteerClassTag = ClassId(0x2AA1);   // 0x1550842

// The calculation settings as document properties (with document defaults).
constexpr uint32_t kDocuPropAutoCalculation = 0x145A07A;
constexpr uint32_t kDocuPropIterationsOn = 0x145A08A;
constexpr uint32_t kDocuPropMaxIterations = 0x145A09A;
constexpr uint32_t kDocuPropMaxAbsoluteChange = 0x145A0AA;
constexpr uint32_t kDocuPropMaxRelativeChange = 0x145A0BA; // a 16.16 value
constexpr uint32_t kTypeFixed1616 = 0xB6000;
// The additional data of a stored module document that hold the pending formulas.
constexpr uint32_t kEntryPendingFormulas = 0x154F017;

// Flags of CreateFormulaList and CreateDepStore: the document's own one; make it when missing.
constexpr uint16_t kCalcListDocuments = 0x0001;
constexpr uint16_t kCalcListMake = 0x0002;

// An index parameter outside 1 to 3 of the module's collection properties.
constexpr int32_t kStatusBadCollectionIndex = static_cast<int32_t>(0x8003C048);

// The module's properties.
constexpr uint32_t kPropCollectionCount = 0x6A0AA;
constexpr uint32_t kPropCollectionName = 0x6A03A;
constexpr uint32_t kPropObjectName = 0x7D01A;
constexpr uint32_t kPropCollectionToken = 0x7D11A;
constexpr uint32_t kPropCollectionList = 0x7D18A;
constexpr uint32_t kPropCollectionKind = 0x10482A;
// Application preferences the module follows, and its change message.
constexpr uint32_t kPrefRCNotation = 0x145A0CA;
constexpr uint32_t kPrefThousandsSeparators = 0xB881A;
constexpr uint32_t kMsgPreferenceChanged = 0x3C334;
// The id the module's constructor is registered under: the application makes the module from
// the resources' module list.
constexpr uint32_t kCalcModuleConstructor = 0x154A016;
// Application objects the module registers.
constexpr uint32_t kAppObjectCalcModule = 0x154A017;
constexpr uint32_t kAppObjectCalcModTargeteer = 0x154F042;

class CCalcModuleDocument : public CModuleDocument {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // A new, empty module document with the default settings.
    explicit CCalcModuleDocument(CDocument* document);
    // A module document read with its document: the stored fields, the rest as new.
    CCalcModuleDocument(const RItem& item, TClassInstanceSize size);
    ~CCalcModuleDocument() override;
    CCalcModuleDocument(const CCalcModuleDocument&) = delete;
    CCalcModuleDocument& operator=(const CCalcModuleDocument&) = delete;

    // ---- settings ----
    // Reads the five settings from the document's properties (those with a value win).
    void GetAllProperties();
    // The next query reads the settings again (a calculation property of the document changed).
    void SettingsChanged() { settingsLoaded = false; }
    bool AutoCalculation();
    // Whether formulas may refer to each other in circles and iterate.
    bool IterationsOn();
    // Turns iteration on or off as the document's property (the setting follows at once).
    void SetIterationsOn(bool on);
    // With iterations on: the limits and the mode (4 both limits above 0, 1 only the absolute,
    // 2 only the relative, 0 neither) into `params` and the maximum iteration count. With
    // iterations off: 0, `params` untouched.
    int32_t GetIterInformation(TIterParams* params);
    // Copies iterations on, maximum iterations and both limits (not automatic calculation).
    void TransferIterInfo(CCalcModuleDocument* to);
    int16_t MaxIterations() const { return maxIterations; }

    // ---- formula lists and the dependency store ----
    // kCalcListDocuments: the document's main list (made with kCalcListMake when missing, with
    // no owner), else null; without it a new list of `owner`, appended to the component
    // formula lists. Lists live in clusters of their own in the document's store.
    CFormulaList* CreateFormulaList(CObject* owner, uint16_t flags, int16_t param);
    // Takes a component formula list out; its cluster goes with its last use.
    void DeleteFormulaList(CFormulaList* list);
    // 1 the main list, n >= 2 the component formula list at n - 1; null when missing. Never
    // makes one.
    CFormulaList* FormulaList(int32_t number);
    int32_t ComponentFormulaListCount() const;
    // kCalcListDocuments: the document's store (made with kCalcListMake), else null; without it
    // a new store the module document does not remember. The caller receives one use of the
    // store's storage item and gives it back when done.
    CDependencyStore* CreateDepStore(CObject* owner, uint16_t flags);

    // ---- lists ----
    CCalcExportList* ExportList(bool create);
    // The component name list the import and virtual lists share (use-counted names), made
    // with `create` in a cluster of the document's store (without a store, kept alone).
    CStrList* VirtCompList(bool create);

    // Keeps an old function list (one reference) in its stored field, as a document of the old
    // form has it: written with the document, it turns into the function list when the
    // document is read again. The function table here does not use it.
    void SetOldFunctionList(CDocuFunctionList* old);
    // Takes a cluster whose head is a formula list of the old format as the main formula list,
    // as a document of the old form has it (importers and tests); a module document that has a
    // main list keeps it and answers false.
    bool AdoptOldMainList(const RClusterItem& cluster);

    // Converts the calculation data of a document of the old format: the formula lists, the
    // old list and the dependency store are let go (the formulas are compiled anew), the
    // functions' dependencies cleared, the virtual and import lists' elements converted.
    void HandleDocumentConversion();

    // ---- pending formulas ----
    // Recalculates the formulas the pending block names (see the stored form) and frees the
    // block in every case; a block that does not fit the document stops without error.
    void RecalcMoreFormulas();
    uint32_t PendingSize() const { return static_cast<uint32_t>(pending.size()); }
    // Takes a block as if read with the document (tests and readers of other forms).
    void SetPendingBlock(const uint8_t* data, uint32_t size);
    // The pending-formulas block the cluster's write would store now: the formulas of the
    // document's lists that are dirty or still queued for recalculation, and those of the
    // block read with the document that its showing has not recalculated yet. With `loadedOnly`
    // the lists not loaded are passed over while the recalculation has no work left (they
    // hold no dirty or queued formula then).
    std::vector<uint8_t> PendingFormulasBlock(bool loadedOnly);

    // ---- document hooks ----
    // The settings are read again when a document property changes.
    bool HearsDocument() const override { return true; }
    bool Opened(uint16_t how) override;
    bool Show(uint16_t how) override;
    void CloseDocument() override;
    // Exports no import reads any more are not stored.
    bool BeforeSave(TMessage* message) override;
    // The pending formulas come from the formula lists' and the recalculation's state, which
    // marks no cluster: when they are not those the cluster holds, it is marked here, after
    // every other stage of the save (a temporary selection's message may still change them),
    // to be written.
    void WillWrite() override;
    bool AfterSave(TMessage* message) override;
    bool FileChanged(const TFilePath& file) override;

    // A plain clone (a module document for the clone block's document) with the five settings;
    // a clone kind other than 0 (or 0x51040 without a value) is refused with 0x80050818.
    CObject* Clone(TClonePB* pb) override;
    // Writes (10) and reads (-10, -3) the pending formulas; hands the function list to the
    // stored field while the cluster is written (13) and to the function table when read.
    void FlattenExtra(int16_t phase, void* parameterBlock) override;

    // Appends the text of operator `op` in its variant, in the formula language, to `text`;
    // unchanged when the language has no operator table.
    CStr* GetOperatorText(int op, int variant, CStr* text, int language);
    void ResolveDescription(CStr*, TReferenceDesc*, int, TAddress*, CObject*, int*, uint32_t*) {}

    // The number of the function with run-time id `id` (groups are not compared); a missing
    // one is appended for the group when `add` is set (the table holds a use of the group),
    // else 0.
    int32_t LookupFunction(CFunctionGroup* group, uint32_t id, bool add);
    // The number of the function with that run-time id, 0 when missing; never adds.
    int32_t LookupFunction(uint32_t id);
    // Clears the entry, then copies the run-time entry of the number (left clear without one).
    void GetRuntimeFunction(int32_t number, TRuntimeFunction* entry);
    int32_t FunctionCount();
    // The tagged data the document keeps for a function (for an encoded special function its
    // name as written under kTagFunctionName and its tag/data pairs): a new access on it that
    // the caller releases and that changes what is kept; null for a number without function.
    Sorvex::ITaggedAccess* AcquireFunctionData(int32_t number);
    // Takes the entries of the block (a tagged data block) into the function's data when it
    // holds no group data yet; false when it did, or for a number without function.
    bool SetFunctionData(int32_t number, const uint8_t* block, uint32_t size);
    // A copy of the function's tagged data, empty without function.
    std::vector<uint8_t> FunctionData(int32_t number);

    // The names of components that references name without the component being there: the
    // 1-based number of the name (case-insensitive), entered when missing, with one use taken;
    // 0 for an empty name or a full list.
    uint16_t EnterComponentName(const std::u16string& name);
    // The number of the name when the list has it (no use taken), else 0.
    uint16_t FindComponentName(const std::u16string& name);
    // One more use of a valid number (false for none), or one less: the last frees it.
    bool UseComponentName(uint16_t number);
    void ReleaseComponentName(uint16_t number);
    // The name of a valid number, else empty.
    std::u16string ComponentName(uint16_t number);

    // The document's virtual list, made when `create` is set in a cluster of its own (null
    // while the document's store is unknown).
    CCalcVirtualList* VirtualList(bool create);
    // The document's import list, made like the virtual list.
    CCalcImportList* ImportList(bool create);

    // Moves the name and file links of the record to `newTarget`, which the record then names
    // (a reference taken), when a reference goes from document `from` to document `to`: into
    // a virtual or import list of `to` the component's name comes along (from `from`'s name
    // list, or the component's kPropComponentName), into an import list also the file (of the
    // component's document, or `from`'s entry); any other target gives the links back. Answers
    // whether every link the target needs was kept.
    static bool TransferDescriptor(TObjAndRefDesc* record, CDocument* from, CDocument* to,
                                   CObject* newTarget);
    // The store that takes the document's new clusters (the first known wins).
    void SetStore(IClusterStore* documentStore);

private:
    template <typename TList>
    TList* MakeList(uint32_t classTag, RClusterItem* cluster, TList** list, bool create);
    // The cluster of the component formula list at `position` (from 1); empty when missing.
    RClusterItem ComponentList(int32_t position) const;

    // The cluster store the module document's lists go into: the one given, else the
    // document's item container.
    IClusterStore* Store();
    // A new cluster of the store with a head made by `make(placeholder)`; null without a store.
    template <typename TMake>
    CObject* NewClusterHead(uint32_t classTag, RClusterItem* cluster, TMake make);

    // The stored settings, to tell whether a change of them marks the cluster.
    struct TIterSettings {
        bool autoCalculation;
        bool iterationsOn;
        int16_t maxIterations;
        double maxAbsoluteChange;
        double maxRelativeChange;
    };
    TIterSettings IterSettings() const;
    void MarkIfSettingsChanged(const TIterSettings& before);

    // Stored fields, in their stored order.
    RClusterItem mainListCluster;
    RClusterItem depStoreCluster;
    // The records of the component formula lists' clusters: formula list n + 1 at position n
    // (from 1); made with the first, owned.
    CFixedItemList* componentLists = nullptr;
    // The formula data of a document of the old format, let go by the conversion; owned.
    CFixedItemList* oldFormatList = nullptr;
    // The function list of a document of the old format, from its reading until the function
    // table takes it over; owned.
    CDocuFunctionList* oldFunctions = nullptr;
    bool autoCalculation = true;
    bool iterationsOn = false;
    int16_t maxIterations = 100;
    double maxAbsoluteChange = 0.01;
    double maxRelativeChange = 0.01;
    RClusterItem exportCluster;
    RClusterItem componentNameCluster;
    // The function list while the document's cluster is written (not counted) and from its
    // reading until the function table takes it over (one reference).
    CVarList* storedFunctions = nullptr;
    bool writingFunctions = false;
    bool readFromStore = false; // its settings came with the document
    // Not stored.
    bool settingsLoaded = false;
    std::vector<uint8_t> pending;          // the pending-formulas block
    std::vector<uint8_t> storedPending;    // the block as last written or read
    CCalcExportList* exportList = nullptr; // the head of exportCluster
    CStrList* componentNames = nullptr;    // the head of componentNameCluster, or its own

    IClusterStore* store = nullptr; // not counted: the document's
    RClusterItem virtualCluster;
    CCalcVirtualList* virtualList = nullptr; // the head of virtualCluster
    RClusterItem importCluster;
    CCalcImportList* importList = nullptr; // the head of importCluster

    // ---- The document's function list ----
public:
    TModuleFunctions& Functions() { return functionTable; }
    // The stored list (null without one unless `create`); an old-format list turns into it.
    CVarList* FunctionList(bool create);
    // The run-time table, one entry per function at its number; null without a list.
    const std::vector<TRuntimeFunction>* RuntimeFuncInfo(bool create);
    // The function's dependency value: a dependency chain's head, or minus its uses.
    int32_t GetFuncDeps(int32_t number);
    // A formula at `formula` starts (create) or stops using the function.
    void HandleFunctionReference(int32_t number, const TAddress& formula, bool create,
                                 bool withDependencies);
    void SetFunctionName(int32_t number, const CStr& name);
    // The group's name of the function, else the name stored with it; null without one.
    CStr* GetFunctionName(int32_t number, CStr* text, uint16_t flags);
    // The number here of function `number` of `from`, added when missing.
    int32_t TransferFunction(CCalcModuleDocument* from, int32_t number);
    // Copies the whole list of `from` into this one, which has none yet.
    bool CloneCompleteFunctionList(CCalcModuleDocument* from);
    // Repairs the stored descriptions of functions that came in known only by name; the
    // numbers of those in use that changed (the caller releases the list), or null.
    CList32* AcquireDamagedFunctionList();

private:
    TModuleFunctions functionTable{this};
};

class CCalcModTargeteer;

// The one-entry record of which descriptor kinds which module reads: pairs {kind, module or
// null}, grown one pair at a time.
struct TRefModules {
    uint32_t count;
    struct TPair {
        uint32_t kind;
        CMivoModule* module; // null: no module supports the kind
    } pairs[1];
};

class CCalcModule : public CMivoModule {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // Becomes the program's calculation module; reads the R1C1 preference.
    CCalcModule();
    ~CCalcModule() override;

    // Makes and registers the calculation service, registers the module and its targeteer as
    // application objects, and observes the application. 0.
    int32_t Initialize() override;
    // Closes the program's function group list. Null.
    CDomain* Terminate(bool) override;
    // Collection properties with an index parameter 1 to 3 (else 0x8003C048).
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    // A preference changed (0 or 0xB881A: thousands separators; 0x145A0CA: R1C1 notation,
    // passed on to the module's observers). Always 0x3B018.
    int32_t ChangedNotification(TMessage* message, uint32_t change);

    static CCalcModule* sCalcModule;
    static CDocument* sCacheDocument;
    static CCalcModuleDocument* sCacheModuleDocument;
    static bool sRCNotation;
    static TRefModules* sRefModules;

    // The module document of the object's document, made and attached when `create` is set;
    // null for a null object or one outside every document.
    static CCalcModuleDocument* ModuleDoc(CObject* object, bool create = true);
    static CCalcModuleDocument* ModuleDoc(CDocument* document, bool create = true);
    // The same, never making one: null (the cache untouched) for a document without one.
    static CCalcModuleDocument* LookupModuleDoc(const CObject* object);
    // The document goes away: its module document with it.
    static void DocumentClosed(CDocument* document);
    // A module document goes: the cache forgets it.
    static void ForgetModuleDoc(const CCalcModuleDocument* module);
    // The module whose SupportsDescriptorKind(kind) answers true, or null; each kind is
    // looked up in the application's modules once.
    static CMivoModule* ReferenceModule(uint32_t kind);
    // Forgets the kinds looked up (the modules changed; tests).
    static void ForgetRefModules();
    // The uses that references hold of the module documents' lists (installed with
    // SetReferenceListUses).
    static IReferenceListUses* ListUses();
    // Whether two descriptors are the same: of one kind, and equal to the kind's module, or
    // without one of the same size and bytes.
    static bool DescriptorsAreEqual(const TReferenceDesc* a, const TReferenceDesc* b);

private:
    // The targeteer Initialize made (the application's registry keeps no reference).
    CCalcModTargeteer* targeteer = nullptr;
    bool observing = false; // of the application
};

// The targeteer of the calculation module documents: its target is the module document of the
// target document.
class CCalcModTargeteer : public CTargeteer {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CCalcModTargeteer() = default;
    // Follows the target document (change 0x91019); other changes 0x3B018.
    int32_t ChangedNotification(TMessage* message, uint32_t change);
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    // Makes the module document of the target document its target piece.
    void FollowTargetDocument();
};
