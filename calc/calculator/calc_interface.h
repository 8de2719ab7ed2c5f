// CCalcInterface: what a component shows the calculation engine. The engine never looks inside
// a component: it reads references written in the component's notation, turns descriptors
// into the component's data-part codes and back, and gives references up, all through here.
// CCalculator::CalcInterface finds a component's interface.
#pragma once

#include "core/kernel/identifier.h"
#include "core/kernel/object.h"

#include <cstdint>

class CDependencyStore;
class CDocument;
class CFormulaList;
class CFormulaParser;
class CMivoComponent;
class CMivoDocument;
class IRichTextServer;
class CStr;
class CThread;
class RClusterItem;
class TAddress;
class TFileSpec;
class TStream;
class TToken;
struct TCalcValueInfo;
struct TExtFunctionCallPB;
struct TFormulaTransferCache;
struct TVStackElement;
struct TIterParams;
struct TObjAndRefDesc;
struct TReferenceDesc;

constexpr uint32_t kCMivoServiceClassTag = 0x1459842;
constexpr uint32_t kCCalculatorClassTag = 0x145A042;
constexpr uint32_t kCCalcInterfaceClassTag = ClassId(0x290B); // 0x1485842
// The property that answers a component's interface, and the value type of the answer.
constexpr uint32_t kPropCalcInterface = 0x148581A;
constexpr uint32_t kTypeCalcInterface = 0x1485852;
// The calculation service's id in the service dictionary.
constexpr uint32_t kServiceCalculator = kCCalculatorClassTag;
// Flag of MakeFormulaList and MakeDepList: make a missing list.
constexpr uint16_t kMakeMissingList = 0x0002;

// A service the program keeps by 32-bit service id (the calculation service is one). The
// dictionary holds one reference of each registered service.
class CMivoService : public CObject {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    explicit CMivoService(uint32_t value) : value(value) {}
    uint32_t Value() const { return value; }

    // Registers the service under the id (null takes the id's service out); the one it
    // replaces is released.
    static void RegisterService(CMivoService* service, uint32_t id);
    // The registered service (no reference taken), or null.
    static CMivoService* LookupService(uint32_t id);

private:
    uint32_t value;
};

// The record of formats that travels with a formula value: the character-style index of the
// value's text in its source document and two further format fields. One heap block counted by
// its first field.
struct TCalcValueInfo {
    int32_t useCount;
    uint32_t recordType;
    int16_t styleIndex;
    int16_t format2;
    int16_t format3;
    CMivoDocument* document; // whose style lists the indexes refer to; not counted

    bool SameFormatting(const TCalcValueInfo& other) const {
        return styleIndex == other.styleIndex && format2 == other.format2 &&
               format3 == other.format3 && document == other.document;
    }
};
constexpr uint32_t kTypeCalcValueInfo = 0x14A6040;
// A value's format field that says "none" explicitly (0 says none as well).
inline TCalcValueInfo* const kNoFormatsSet = reinterpret_cast<TCalcValueInfo*>(uintptr_t{1});

// Operations on the format field of a value (a value-stack element's or a holder's): null or
// kNoFormatsSet mean none.
struct TValueAndFormats {
    // The field's record, first made cleared (one use) when it holds none; null for a null
    // field or a record of another type.
    static TCalcValueInfo* AddFormat(TCalcValueInfo** field);
    // With both fields given: a target of a source that has a record gets one (AddFormat);
    // otherwise the target's record loses one use (freed at its last) and the field becomes
    // kNoFormatsSet.
    static void ConditionalAddFormat(TCalcValueInfo** source, TCalcValueInfo** target);
    // Gives back one use of the field's record and clears the field.
    static void Release(TCalcValueInfo** field);
};

class CCalcInterface : public CObject {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    CCalcInterface(const CObject* owner, CObject* component);
    explicit CCalcInterface(CObject* component);
    CCalcInterface(const RItem& item, TClassInstanceSize size);
    ~CCalcInterface() override;

    CObject* Component() const { return component; }
    CMivoService* Calculator() const { return calculator; }
    // The formula list and dependency store as known: kNotLookedUp until first needed.
    CFormulaList* FormulaListField() const { return formulaList; }
    CDependencyStore* DepListField() const { return depList; }
    // The formula list, looked up first when still unknown; null when there is none.
    CFormulaList* FormulaList();
    // The dependency store, looked up first when still unknown.
    CDependencyStore* DepList();
    // Makes (create) or breaks the dependency of the formula at `formula` on the part. A
    // reference flagged for a parameter (0x2000) to the formula's own receiver makes none.
    void CreateRemoveDependencies(uint32_t part, const TAddress& formula, const TAddress* receiver,
                                  bool create);
    static inline CFormulaList* const kFormulaListNotLookedUp =
        reinterpret_cast<CFormulaList*>(uintptr_t{1});
    static inline CDependencyStore* const kDepListNotLookedUp =
        reinterpret_cast<CDependencyStore*>(uintptr_t{1});

    // Makes sure the formula list (and the dependency store) is known; kMakeMissingList makes
    // a missing one.
    virtual void MakeFormulaList(uint16_t flags);
    // The formula list went: the next use looks it up again.
    void ForgetFormulaList() { formulaList = kFormulaListNotLookedUp; }
    virtual void MakeDepList(uint16_t flags);
    // The dependency store went: the next use looks it up again.
    void ForgetDepList() { depList = kDepListNotLookedUp; }
    // A small styled text that can receive formatted formula results; none by default.
    virtual IRichTextServer* RichTextServer();
    // The kind written into every descriptor this interface makes.
    virtual uint32_t DescriptorKind();
    // The index of the formula whose result the part receives (0 removes it).
    virtual void SetFormulaAddr(uint32_t part, int32_t formula, uint16_t flags);
    virtual int32_t GetFormulaAddr(uint32_t part);
    // The part's dependency-store index (with the kind bits 30 and 31); 0 removes it.
    virtual void SetDepIndex(uint32_t part, int32_t depIndex);
    // The part's dependency-store index and reference flags; with `rangeDeps`, a heap array
    // (the caller's) of the indexes of ranges that cover the part.
    virtual int32_t GetDepIndex(uint32_t part, int32_t** rangeDeps, int32_t* rangeCount,
                                uint16_t* refFlags, bool all);
    // The store and a heap array (the caller's) of every dependency index in use.
    virtual void GetDepIndexes(CDependencyStore** store, int32_t** indexes, int32_t* count);
    // A heap array (the caller's) of every part that carries references; answers its length.
    virtual int32_t GetDepReferences(uint32_t** parts);
    // Stores a formula result at the part; 1 when an iteration must go on.
    virtual int32_t SetFormulaValue(uint32_t part, TValue* value, TCalcValueInfo* info,
                                    TIterParams* iteration, uint16_t flags);
    // The value at the part for a reference in a formula.
    virtual void GetCalcValue(uint32_t part, TValue* out, TCalcValueInfo* info, uint16_t flags);
    // The name of something the part refers to changed.
    virtual void DescOfReferedChanged(uint32_t part);
    // Reads a reference in this component's notation at the stream's position: a new
    // descriptor (the caller's) with the stream behind the reference, or null with the stream
    // unmoved. Text that looks like a reference but is not valid sets *errorPosition to the
    // stream position where it goes wrong. `object` may name the component meant.
    virtual TReferenceDesc* AnalyzeText(TStream* text, const TAddress* receiver, uint16_t flags,
                                        uint16_t refFlags, int32_t* errorPosition,
                                        CObject** object);
    // The data-part code of a descriptor of this component's kind, the reference made in the
    // component when needed; false when it cannot. The first form is the one a compilation
    // calls.
    virtual bool DescToDataPart(const TObjAndRefDesc* desc, CFormulaParser* parser, uint32_t* part);
    virtual bool DescToDataPart(const TObjAndRefDesc* desc, uint32_t* part);
    // Takes or gives back one use of a reference part.
    virtual void UseFreeReference(uint32_t part, bool use);
    virtual void FreeReference(uint32_t part);
    // Another holder of the same reference.
    virtual uint32_t CloneReference(uint32_t part);
    // A descriptor as text in the component's notation; by default the null reference.
    virtual int32_t CreateText(const TAddress* receiver, TReferenceDesc* desc, uint16_t flags,
                               CStr* text);
    // A part as text; by default nothing.
    virtual int32_t CreateText(const TAddress* receiver, uint32_t part, uint16_t flags, CStr* text);
    virtual int32_t CreateTextForReceiver(const TAddress& receiver, uint16_t flags, CStr* text);
    virtual bool DataPartToPartCode(uint32_t part, TValue* code);
    // A descriptor of the part with its object (a reference taken); false when it cannot.
    virtual bool DataPartToDesc(uint32_t part, TObjAndRefDesc* desc);
    virtual void ShowHideFormula(int32_t formula, bool show);
    virtual CObject* TransferRefTarget(CCalcInterface* source, uint32_t part);
    // A part of another interface turned into the equivalent part here (0 when it cannot).
    virtual uint32_t TransferReference(CCalcInterface* source, uint32_t part, TValue* relocation);
    virtual void RelocateDesc(TObjAndRefDesc* desc, TValue* relocation);
    virtual bool TransformReferences(uint32_t formula, CStr* text, int32_t a, int32_t b,
                                     CStr* result, int32_t* c, int32_t* d);
    virtual uint32_t NewRefKeepCoord(uint32_t ref);
    virtual uint32_t NewRefChangeCoord(uint32_t ref, int32_t n);
    virtual bool ExcludeFromExchange(int32_t formula);
    virtual bool GetNthExchangeFormula(int32_t n, int32_t* formula);
    virtual bool EqualReference(uint32_t a, uint32_t b);
    virtual uint32_t OwnerFlags(uint32_t mask, uint32_t part);
    virtual bool ResolveToFinal(uint32_t part, CObject** object, uint32_t* finalPart,
                                uint16_t flags);
    virtual bool ProjectValue(uint32_t part, void* value);
    // The value format index at the part.
    virtual int16_t GetFormatIndex(uint32_t part);
    // The flags of the part's descriptor (0 without one).
    virtual uint16_t GetReferenceFlags(uint32_t part);
    virtual CCalcInterface* ResolveNameForInterface(CStr* name, CObject** object);
    virtual uint32_t ConvertOldDataPart(uint32_t part, uint16_t oldFlags, int oldKind);
    virtual void FreeOldReference(uint32_t part);
    virtual void ForgetAllDependencies();
    virtual void ConvertToNewReceiver(TAddress* receiver);

protected:
    // An interface in front of another one shares that one's formula list.
    void AdoptFormulaList(CFormulaList* list) { formulaList = list; }
    // An interface whose dependencies live in a store of another object's takes that one.
    void AdoptDepList(CDependencyStore* store) { depList = store; }

private:
    CObject* component;                                  // not counted: the component owns it
    CFormulaList* formulaList = kFormulaListNotLookedUp; // null: none
    CDependencyStore* depList = kDepListNotLookedUp;     // null: none
    CMivoService* calculator = nullptr;                  // the calculation service
};

// The calculation service the interfaces and the rest of the program call; the formula
// service is its implementation and registers itself under kServiceCalculator.
class CCalculator : public CMivoService {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    explicit CCalculator(uint32_t value = 0) : CMivoService(value) {}

    // Calculation runs only while no stop is pending; stops nest.
    void StartStopCalculations(bool start);
    bool CalculationsStopped() const { return stopCounter > 0; }
    int16_t StopCounter() const { return stopCounter; }

    // The component's formula list and dependency store; flag 0x2 makes a missing one. None
    // here: the formula service makes them.
    virtual CFormulaList* CreateFormulaList(CObject* component, uint16_t flags);
    virtual CDependencyStore* CreateDepStore(CObject* component, uint16_t flags);

    // The rest of the service's operations. This base has no calculation behind it: it keeps
    // no formulas, so it answers false, 0 or null and changes nothing; the formula service
    // overrides them.
    // The receiver whose value the formula at `formula` gives; false when there is none.
    virtual bool GetValueReceiver(const TAddress& formula, TAddress* receiver);
    // A document's life: opened, shown, closed, its file saved or moved to another file.
    virtual void DocumentOpened(CDocument* document);
    virtual void DocumentShown(CDocument* document);
    virtual void DocumentClosed(CDocument* document);
    virtual void DocumentFileSaved(CDocument* document);
    virtual void DocumentFileChanged(CDocument* document, const TFileSpec& file);
    // Recalculates the formulas that depend on a part, an address or a store index.
    virtual void RecalcDependee(CObject* component, uint32_t part, bool now);
    virtual void RecalcDependee(const TAddress& address, bool now);
    virtual void RecalcDependees(CObject* component, int32_t depIndex, bool now);
    virtual void RecalcDependeesForOneComponent(CObject* component, int32_t depIndex);
    virtual void RecalcAllDependees(CDependencyStore* store, int32_t depIndex, int32_t count,
                                    int32_t* indexes, bool now);
    virtual void RecalcAllDependees(TAddress* address, bool now);
    virtual void TriggerSelfForNoSelfDep(CFormulaList* list, int32_t formula);
    // The description (name) of what the store's entries refer to changed.
    virtual void DescriptionChanged(CDependencyStore* store, int32_t depIndex, int32_t count,
                                    int32_t* indexes);
    virtual void DeleteAllFormulas(CObject* component);
    virtual void InvalidateRefs(CObject* component);
    virtual void ValidateRefs(CObject* component);
    virtual void CompNameChanged(CMivoComponent* component, CStr* oldName);
    virtual void RemoveExportListEntries(CDocument* document);
    virtual void ExchangeReferences(CObject* component);
    virtual void RecalcThisObject(CObject* component, bool now);
    virtual void FinishCalculation(CObject* component);
    // Calculates the formula at `formula` for `receiver` into *out; a status.
    virtual int32_t CalcFormula(const TAddress& formula, const TAddress& receiver, TValue* out);
    // Compiles and calculates a formula text for `receiver` into *out; a status.
    virtual int32_t CalcTextFormula(const CStr* text, const TAddress& receiver, TVStackElement* out,
                                    uint16_t flags);
    virtual void CreateDependency(int32_t* depIndex, CObject* component, const TAddress& formula,
                                  uint16_t flags, RClusterItem* cluster);
    virtual void RemoveDependency(int32_t* depIndex, CObject* component, const TAddress& formula,
                                  uint16_t flags, RClusterItem* cluster);
    // The formula at the address takes another value format; false when nothing changed.
    virtual bool ChangeFormat(TAddress* address, int16_t format);
    virtual void RecalcFormat(CObject* component, int16_t format);
    // Decides, from a part, the part's new code and the component, whether a reference moves.
    using TAddressFilter = bool (*)(uint32_t part, uint32_t newPart, CObject* component);
    virtual void ChangeTAddress(int32_t depIndex, TAddress* from, TAddress* to, bool all,
                                TAddressFilter filter);
    virtual void ChangeTAddress(TAddress* from, TAddress* to, bool all, TAddressFilter filter);
    // The references of the formula at the address, and the dependents of store entries, as
    // list values into *out.
    virtual void ListOfReferences(const TAddress* formula, TValue* out);
    virtual void ListOfDependencies(CDependencyStore* store, int32_t depIndex, int32_t count,
                                    int32_t* indexes, TValue* out);
    // Makes the formula of receiver `from` the formula of receiver `to` (recompiled there, or
    // one deferred parameter of a running call); a status.
    virtual int32_t TransferFormula(const TAddress& from, const TAddress& to, uint16_t flags,
                                    TExtFunctionCallPB* call, int32_t parameter);
    virtual void SetupTransferFormulaCache(CMivoDocument* source, CMivoDocument* target, bool on);
    // The cache of the transfers going on, or null when there is none.
    virtual TFormulaTransferCache* TransferCache();
    virtual void FastTransferFormula(const TAddress& from, const TAddress& to, uint16_t flags,
                                     TValue* formula);
    // A change of many formulas at once begins (true) or ends; answers whether one was going on.
    virtual bool DoingBigChange(bool begin);
    virtual bool InBigChange();
    // The name of the function a token calls into *name; a status.
    virtual int32_t ResolveToFunctionName(TToken* token, int32_t index, CStr* name, int32_t* first,
                                          int32_t* count);
    // Whether references are written in row-and-column notation.
    virtual bool RCNotation();
    virtual void DocuPropChanged(uint32_t property, CDocument* document);
    // Reads a name's target text at the stream position into *text; false when none is there.
    virtual bool HandleNameTargetText(TStream* text, const TAddress* receiver, CStr* out);
    // The thread that recalculates (made when `make` is true and there is none), or null.
    virtual CThread* CurrentRecalcThread(bool make);

    // The object's interface, or null; never throws. One object is remembered with its answer.
    static CCalcInterface* CalcInterface(CObject* object);
    // Forgets the remembered object (its interface goes away).
    static void ForgetInterface(const CCalcInterface* calcInterface);
    // The registered calculation service, or null.
    static CCalculator* Service();

    // Inserts ready-made formula `index` (string list 3079) with its value format (string
    // list 3080) into the target (or the part `element` names): posts a SetData of the format
    // (when one is named) and then one of the formula through the application's message
    // dispatcher. 0, or a failure status: kStatusBadSpecialFormula for no target or an index
    // below 1, kStatusMissingSpecialFormula for a missing formula.
    static int32_t CreateSpecialFormulaWithFormat(int32_t index, CObject* target, TValue* element);

private:
    int16_t stopCounter = 0;
};

// Statuses and resources of the ready-made formulas.
constexpr int32_t kStatusBadSpecialFormula = static_cast<int32_t>(0x8003B028);
constexpr int32_t kStatusMissingSpecialFormula = static_cast<int32_t>(0x8003B018);
constexpr int16_t kStrListSpecialFormulas = 3079;
constexpr int16_t kStrListSpecialFormulaFormats = 3080;
// The element kinds the SetData messages name: the target's value format and its formula.
constexpr uint32_t kElemValueFormat = 0x1469840;
constexpr uint32_t kElemFormula = 0x145A04A;
