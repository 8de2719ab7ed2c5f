// CFormulaService: the calculation service (registered under kServiceCalculator): the
// operations the compiler calls, the document hooks that reach the documents' calculation
// module documents, the formulas still to be recalculated, the periodic triggers and the
// dependencies of formulas. Naming components is the business of the areas that hold them: the
// one that does installs the object names, and without it no name names an object.
#pragma once

#include "calc/calculator/calc_interface.h"

#include <cstdint>

class CDocument;
class CObject;
class CRecalcThread;
class CSignal;
class CStr;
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

class CFormulaService : public CCalculator {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    CFormulaService() : CCalculator(kServiceCalculator) {}
    // The registered calculation service when it is a formula service, else null.
    static CFormulaService* Service();

    // The formulas of the list (the cluster's head) that still need recalculation: their
    // count, and their ascending numbers in a new block (std::free frees it; null for none).
    int32_t GetDirtyFormulas(RClusterItem& formulaList, int32_t** numbers);

    // Periodic recalculation every second, minute or hour: started once, kept running.
    enum TTrigger { kTriggerSeconds = 1, kTriggerMinutes = 2, kTriggerHours = 4 };
    void TriggerSeconds() { triggers |= kTriggerSeconds; }
    void TriggerMinutes() { triggers |= kTriggerMinutes; }
    void TriggerHours() { triggers |= kTriggerHours; }
    bool TriggerRunning(TTrigger trigger) const { return (triggers & trigger) != 0; }

    // The formula at `formula` depends on what *depIndex indexes in the dependency store of
    // `cluster` (when it holds one), else of the component's document; *depIndex becomes the
    // new index.
    void CreateDependency(int32_t* depIndex, CObject* component, const TAddress& formula,
                          uint16_t flags, RClusterItem* cluster) override;
    void RemoveDependency(int32_t* depIndex, CObject* component, const TAddress& formula,
                          uint16_t flags, RClusterItem* cluster) override;
    // A formula list's formula `part` is recalculated: it is no longer dirty.
    void RecalcDependee(CObject* component, uint32_t part, bool now) override;
    using CCalculator::RecalcDependee;

    // Document hooks: the document's module document hears them (its pending formulas are
    // recalculated when it is shown).
    void DocumentOpened(CDocument* document) override;
    void DocumentShown(CDocument* document) override;
    void DocumentClosed(CDocument* document) override;
    void DocumentFileSaved(CDocument* document) override;
    void DocumentFileChanged(CDocument* document, const TFileSpec& file) override;
    // One of the five calculation properties of the document changed: its module document
    // reads its settings again.
    void DocuPropChanged(uint32_t property, CDocument* document) override;
    // The document's formula lists and dependency store through its module document.
    CFormulaList* CreateFormulaList(CObject* component, uint16_t flags) override;
    CDependencyStore* CreateDepStore(CObject* component, uint16_t flags) override;

    // The document's object of that name, a reference taken, or null.
    static CObject* GetNamedObject(CDocument* document, const CStr* name);
    // What a reference to the object's part, compiled for a formula of `source`, names once it
    // is compiled for `newReceiver` in `target`: the object itself within one document; else
    // the target document's virtual list for a reference of a virtual list, its import list
    // for any other (made when missing). No reference taken; null when the list cannot be made.
    static CObject* NewReferenceTarget(CDocument* source, CDocument* target, CObject* object,
                                       uint32_t part, CObject* newReceiver);

private:
    uint32_t triggers = 0;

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
    // Every formula that depends on the address becomes dirty (through the thread); what
    // depends on another object's part is followed as that part's address.
    void RecalcAllDependees(TAddress* address, bool now) override;
    using CCalculator::RecalcAllDependees;
    // The value at the address changed: what depends on it is recalculated in the background.
    void RecalcDependee(const TAddress& address, bool now) override;
    // The thread (made with `make`); without `make` only while it has work.
    CThread* CurrentRecalcThread(bool make) override;
    // The registered calculation service, or null.
    static CCalculator* CalcService();
    // A list changed its formulas: its group is regrouped before it calculates again.
    void FormulaListChanged(CFormulaList* list);

private:
    CRecalcThread* recalcThread = nullptr; // not counted: the loom keeps the thread
    CSignal* bigChange = nullptr;          // one reference, while a big change is in progress
};
