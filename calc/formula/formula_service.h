// CFormulaService: the calculation service (registered under kServiceCalculator): the
// operations the compiler calls, the document hooks that reach the documents' calculation
// module documents, the formulas still to be recalculated, the periodic triggers and the
// dependencies of formulas. Naming components is the business of the areas that hold them: the
// one that does installs the object names, and without it no name names an object.
#pragma once

#include "calc/calculator/calc_interface.h"
#include "calc/functions/builtin_function_tags.h"
#include "calc/functions/runtime_function.h"
#include "core/services/timer_service.h"
#include "storage/item_addresses/address.h"

#include <cstdint>
#include <string>
#include <vector>

class CDocument;
class CMivoDocument;
struct TFormulaTransferCache;
class CFormulaParser;
class CObject;
class CStr;
class TMessage;
class TStream;
class TValue;
class TRecord;
class CRecalcThread;
class CSignal;
class RClusterItem;

constexpr uint32_t kCFormulaServiceClassTag = ClassId(0x2AA8); // 0x1554042

class IObjectNames {
public:
    // The document's component (or other named object) of that name, a reference taken, or
    // null.
    virtual CObject* AcquireNamedObject(CDocument* document, const CStr* name) = 0;

protected:
    ~IObjectNames() = default;
};

// Installs the names and answers the ones installed before (tests put them back).
IObjectNames* SetObjectNames(IObjectNames* names);

// Messages of the service and their elements.
constexpr uint32_t kMsgCreateFormula = 0x145A014;
constexpr uint32_t kMsgDeleteFormula = 0x145A024;
constexpr uint32_t kMsgGetFormulaText = 0x145A034;
constexpr uint32_t kMsgRecalcAllFormulas = 0x145A044;
constexpr uint32_t kMsgCreateTAddressFormula = 0x145A064;
constexpr uint32_t kMsgCreateTValueFormula = 0x145A074;
// A transfer failed without a status of its own.
constexpr int32_t kStatusFormulaTransferFailed = static_cast<int32_t>(0x81555018);
constexpr uint32_t kElemFormulaReceiver = 0x145A017;
constexpr uint32_t kElemFormulaText = 0x145A037;
constexpr uint32_t kElemFormulaOwner = 0x145A047;
constexpr uint32_t kElemCompiled = 0x145A057;
constexpr uint32_t kElemR1C1 = 0x145A097;
constexpr uint32_t kElemAllFormulas = 0x145A0A7;
constexpr uint32_t kElemFormatIndex = 0x145A0B7;
constexpr uint32_t kElemFormulaFlags = 0x145A0D7;
constexpr uint32_t kElemSpecialGroup = 0x145A0E7;
constexpr uint32_t kElemSpecialFunction = 0x145A0F7;
// Value types of the message parameters.
constexpr uint32_t kTypeAnyValueRef = 0x10;
constexpr uint32_t kTypeAddressRef = 0x1452050;
constexpr uint32_t kTypeBooleanRef = 0x360D0;
constexpr uint32_t kTypeFormulaFlags = 0x34080;
constexpr uint32_t kTypeFormatIndex = kTypeIndex16;
constexpr uint32_t kTypeFormulaIndex = 0x35800;
constexpr uint32_t kTypeObjectRef = 0x3C052;
constexpr uint32_t kTypeStringObjectRef = 0xC8052;
constexpr uint32_t kTypeDocumentOrObjectRef = 0x6A852;

// Formula flags.
constexpr uint16_t kFormulaR1C1 = 0x0001;
constexpr uint16_t kFormulaR1C1Asked = 0x0002;
constexpr uint16_t kFormulaFromTokens = 0x0004;
constexpr uint16_t kFormulaNoCalculation = 0x0200;
constexpr uint16_t kFormulaNoSchedule = 0x0800;
constexpr uint16_t kFormulaQueue = 0x1000;
constexpr uint16_t kFormulaFromAddress = 0x2000;
constexpr uint16_t kFormulaFromValues = 0x4000;
constexpr uint16_t kFormulaTokenFlag = 0x8000;

// Statuses.
constexpr int32_t kStatusNoParser = static_cast<int32_t>(0x80041018);
constexpr int32_t kStatusCalcDamagedFormula = static_cast<int32_t>(0x800B88A8);

class CFormulaList;
class CFunctionGroup;
struct TVStackElement;

class CFormulaService : public CCalculator {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CFormulaService() : CCalculator(kServiceCalculator) {}
    // The registered calculation service when it is a formula service, else null.
    static CFormulaService* Service();

    // The formulas of the list (the cluster's head) that still need recalculation: their
    // count, and their ascending numbers in a new block (std::free frees it; null for none).
    int32_t GetDirtyFormulas(RClusterItem& formulaList, int32_t** numbers);
    // Whether the recalculation thread still has places or formulas to go through.
    bool RecalculationHasWork() const;

    // ---- time triggers ----
    // Starts the timer that recalculates the formulas using the time function each second,
    // minute or hour (a running timer stays as it is). Throws 0x80041018 without the timer
    // service.
    void TriggerSeconds();
    void TriggerMinutes();
    void TriggerHours();
    enum TTrigger { kTriggerSeconds = 1, kTriggerMinutes = 2, kTriggerHours = 4 };
    bool TriggerRunning(TTrigger trigger) const;
    // A timer fired (on the main thread).
    void TimerFired(Sorvex::ITimer* timer);
    // Lets the module documents start the triggers when a formula starts using a time function.
    static void InstallTriggerStarter();
    // Whether a document last written with this code version stamp (major, minor, stage,
    // build) may hold damaged formula records.
    static bool DamagedVersion(const uint8_t stamp[4]);

    // The formula at `formula` depends on what *depIndex indexes in the dependency store of
    // `cluster` (when it holds one), else of the component's document; *depIndex becomes the
    // new index.
    void CreateDependency(int32_t* depIndex, CObject* component, const TAddress& formula,
                          uint16_t flags, RClusterItem* cluster) override;
    void RemoveDependency(int32_t* depIndex, CObject* component, const TAddress& formula,
                          uint16_t flags, RClusterItem* cluster) override;

    // Document hooks: the document's module document hears them (its pending formulas are
    // recalculated when it is shown).
    void DocumentOpened(CDocument* document) override;
    void DocumentShown(CDocument* document) override;
    void DocumentClosed(CDocument* document) override;
    void DocumentFileSaved(CDocument* document) override;
    void DocumentFileChanged(CDocument* document, const TFileSpec& file) override;
    // The document's exports that no import reads any more go (before it is saved).
    void RemoveExportListEntries(CDocument* document) override;
    // A component renamed: the document's exports of its old name take the new one, and
    // their importers too.
    void CompNameChanged(CMivoComponent* component, CStr* oldName) override;
    // A component goes: the document's exports of it read virtual elements of its name
    // instead. (The document's own formulas keep their references.)
    void InvalidateRefs(CObject* component) override;
    // One of the five calculation properties of the document changed: its module document
    // reads its settings again; automatic calculation turned on and iteration turned on or
    // off recalculate every formula of the document.
    void DocuPropChanged(uint32_t property, CDocument* document) override;
    // The document's formula lists and dependency store through its module document.
    CFormulaList* CreateFormulaList(CObject* component, uint16_t flags) override;
    CDependencyStore* CreateDepStore(CObject* component, uint16_t flags) override;
    bool RCNotation() override;

    // The document's object of that name, a reference taken, or null.
    static CObject* GetNamedObject(CDocument* document, const CStr* name);
    // What a reference to the object's part, compiled for a formula of `source`, names once it
    // is compiled for `newReceiver` in `target`: the object itself within one document; else
    // the target document's virtual list for a reference of a virtual list, its import list
    // for any other (made when missing). No reference taken; null when the list cannot be made.
    static CObject* NewReferenceTarget(CDocument* source, CDocument* target, CObject* object,
                                       uint32_t part, CObject* newReceiver);

    // ---- creating and compiling ----
    // The message handlers (each answers 0 and throws on failure).
    // Compiles the text as a formula of the receiver and keeps nothing: a text that does not
    // compile throws the parser's exception with its message; an empty text passes (it would
    // remove the formula).
    void CheckFormulaText(const std::u16string& text, const TAddress& receiver, uint16_t flags);
    int32_t CreateFormula(TMessage* message, const TValue* text, TAddress* receiver, bool* compiled,
                          uint16_t flags, bool r1c1, int16_t format);
    int32_t CreateTAddressFormula(TMessage* message, const TAddress* source, TAddress* receiver,
                                  bool* compiled, uint16_t flags);
    int32_t CreateTValueFormula(TMessage* message, const TValue* value, TAddress* receiver,
                                bool* compiled, uint16_t flags);
    int32_t DeleteFormula(TMessage* message, const TAddress* receiver, TAddress* formula);
    int32_t GetFormulaText(TMessage* message, TAddress* receiver, int32_t index, CObject* owner,
                           CStr* text, uint16_t flags, bool r1c1);
    int32_t RecalcAllFormulas(TMessage* message, CObject* target, bool all);

    // The value parser's source of a value: one token for a text or number, one per element
    // (with separators) for a list of texts and numbers only, else nothing. The values the
    // tokens point to are held in *held (one reference each) for the caller to release.
    static std::vector<uint8_t> MakeValueSource(const TValue* value, std::vector<TValue*>* held);

    // The list and index of the receiver's formula, or null.
    CFormulaList* LookupFormulaForReceiver(const TAddress& receiver, int32_t* index);
    bool GetValueReceiver(const TAddress& formula, TAddress* receiver) override;
    static void DeleteFormulaAlways(CFormulaList* list, int32_t index);
    void DeleteAllFormulas(CObject* component) override;

    // ---- transfer ----
    // Prepares the cache for transfers from one document to another (null documents reset it
    // between transfers); the cache is made on first use and lives with the service.
    void SetupTransferFormulaCache(CMivoDocument* from, CMivoDocument* to,
                                   bool toClipboard) override;
    TFormulaTransferCache* TransferCache() override;
    // Recompiles the stored text of `from`'s formula at `to` (nothing without one): 0, or the
    // failure's status (0x80040018 out of memory, errFormulaTransferFailed for a failure
    // without status). A parameter's text of a lazily evaluated call is not taken yet.
    int32_t TransferFormula(const TAddress& from, const TAddress& to, uint16_t flags,
                            TExtFunctionCallPB* call, int32_t parameterCount) override;
    // Rewrites a record of `list`'s layout for a new receiver: the receiver fields, the
    // function table (translated into the target document's table when the documents differ),
    // every reference made anew in its target object. *items becomes what the record holds
    // beside it in its new list (the receiver's item in a document list, then one per full
    // address). Answers the result flags (kTransferUsesConditional). When a step throws, the
    // references already made in the targets are freed and the failure goes on. `widen` allows
    // turning part references into full addresses; no fallback target offers a part yet, so a
    // part that does not transfer becomes 0.
    static uint16_t HandleFormulaTransfer(std::vector<uint8_t>* record, CFormulaList* list,
                                          const TAddress& oldReceiver, const TAddress& newReceiver,
                                          TFormulaTransferCache* cache, TValue* parameter,
                                          bool widen, std::vector<TAddress>* items);

    // ---- evaluating ----
    int32_t CalcFormula(const TAddress& formula, const TAddress& target, TValue* value) override;
    int32_t CalcTextFormula(const CStr* text, const TAddress& receiver, TVStackElement* result,
                            uint16_t flags) override;

    // ---- dependencies and recalculation ----
    void RecalcDependee(CObject* dependent, uint32_t part, bool automatic) override;
    void RecalcDependee(const TAddress& dependent, bool automatic) override;
    void RecalcDependees(CObject* object, int32_t index, bool automatic) override;
    void RecalcDependeesForOneComponent(CObject* object, int32_t index) override;
    void RecalcAllDependees(CDependencyStore* store, int32_t index, int32_t count, int32_t* more,
                            bool automatic) override;
    void RecalcAllDependees(TAddress* changed, bool automatic) override;
    void RecalcThisObject(CObject* object, bool all) override;
    void TriggerSelfForNoSelfDep(CFormulaList* list, int32_t index) override;
    void DescriptionChanged(CDependencyStore* store, int32_t index, int32_t count,
                            int32_t* more) override;
    void ListOfDependencies(CDependencyStore* store, int32_t index, int32_t count, int32_t* more,
                            TValue* list) override;
    bool ChangeFormat(TAddress* receiver, int16_t format) override;
    void RecalcFormat(CObject* object, int16_t format) override;

private:
    void WalkAddress(const TAddress& changed, bool automatic);
    struct TAddressWalk {
        TAddress address;
        bool automatic;
    };
    std::vector<TAddressWalk> addressWalk; // the addresses of the walk in progress
    bool walkingAddresses = false;

    CFormulaParser* GetParser(const TAddress& receiver, uint16_t flags, const TRecord* parameters);
    uint16_t CompileCode(CFormulaParser* parser, TStream* source, const TAddress& receiver,
                         uint16_t flags, int16_t format);
    // Compiles with the parser and cleans it up (as failed when the compile threw).
    uint16_t CompileWith(CFormulaParser* parser, TStream* source, const TAddress& receiver,
                         uint16_t flags, int16_t format);
    // Calls f for every formula list of the module document of the object.
    template <class F>
    void ForEachFormulaList(CObject* object, F f);

    void Trigger(int which);
    // The service's timer callback.
    class XTimerFunction final : public Sorvex::ITimerFunction {
    public:
        explicit XTimerFunction(CFormulaService* owner) : owner(owner) {}
        IVLUnknown* AcquireInterface(const TGUID& iid) override;
        int32_t AddRef() override;
        int32_t Release() override;
        void Fire(Sorvex::ITimer* timer) override { owner->TimerFired(timer); }

    private:
        CFormulaService* owner;
    };
    XTimerFunction timerFunction{this};
    Sorvex::ITimer* timers[3] = {}; // seconds, minutes, hours; one reference each

public:
    // The timer-function interface (its references do not count: it lives as long as the
    // service); other interfaces as the object's.
    IVLUnknown* AcquireInterface(const TGUID& iid) override;

    // ---- recalculation ----
public:
    ~CFormulaService() override;
    // The recalculation thread with a reference taken, made and started on the loom on first
    // need (null without a loom).
    CRecalcThread* AcquireRecalcThread();
    // The thread registers itself when it is made and unregisters when it goes.
    void RegisterRecalcThread(CRecalcThread* thread);
    void UnregisterRecalcThread(CRecalcThread* thread);
    CRecalcThread* RecalcThread() const { return recalcThread; }
    // Waits on the big change while one is in progress; true when it waited.
    bool SuspendRecalc(CRecalcThread* thread);
    // Starting a big change cancels the thread's step and waits for its end; the thread stays
    // parked until the change ends. Answers whether one was in progress.
    bool DoingBigChange(bool start) override;
    bool InBigChange() override;
    // The call text of the function a token names (its group with the function's tag) in the
    // form `index`, with the range to select in it; 0x8007D018 when the token names no
    // function of a group.
    int32_t ResolveToFunctionName(TToken* token, int32_t index, CStr* name, int32_t* first,
                                  int32_t* last) override;
    // Waits, from any other thread, until the recalculation thread has nothing left; then the
    // loom finishes its background recalculation tasks.
    void FinishCalculation(CObject* component) override;
    // The thread (made with `make`); without `make` only while it has work.
    CThread* CurrentRecalcThread(bool make) override;
    // The registered calculation service, or null.
    static CCalculator* CalcService();
    // A list changed its formulas: its group is regrouped before it calculates again.
    void FormulaListChanged(CFormulaList* list);

private:
    CRecalcThread* recalcThread = nullptr; // not counted: the loom keeps the thread
    CSignal* bigChange = nullptr;          // one reference, while a big change is in progress
    TFormulaTransferCache* transferCache = nullptr; // owned
};
