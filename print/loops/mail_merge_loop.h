// CMailMergeLoop: prints a document whose formulas use mail-merge functions once per data record.
// It is the outermost loop of the run: each step advances the print cycle (the record number),
// lets the document's mail-merge formulas recalculate for it and decides from what the
// functions answered whether the cycle is printed, passed over or the last one. The user may
// limit the records to a range and have each record printed as a job of its own.
//
// The calculation engine lies above the printing: it installs the services the loop calls
// (SetCalculation) when the program starts.
#pragma once

#include "print/loops/print_loop.h"

#include <cstdint>

class CDocument;

constexpr uint32_t kCMailMergeLoopClassTag = 0x1558042;
// The loop's sort order: outside every other loop (0xF060 as a 16-bit value).
constexpr int16_t kLoopOrderMailMerge = -4000;
// The options record's elements and the loop's properties: the first and the last record, each
// record as a job of its own.
constexpr uint32_t kElemMailMergeFirst = 0x155382A;
constexpr uint32_t kElemMailMergeLast = 0x155383A;
constexpr uint32_t kElemMailMergeSeparateJobs = 0x155384A;
// The question that asks for the records to print.
constexpr uint32_t kAskMailMergeRecords = 0x1553827;
// What the loop answers for the print dialog's panel question, and that question.
constexpr uint32_t kPropLoopPanel = 0x8697A;
constexpr uint32_t kMailMergePanelTag = 0x1553837;
// Whether a job can end its output and start anew (the choice of separate jobs is offered).
constexpr uint32_t kPropJobMakesCopies = 0x868FA;
// Bounds that are not set.
constexpr int32_t kMailMergeNoFirst = INT32_MIN;
constexpr int32_t kMailMergeNoLast = INT32_MAX;
// EndPrint's flags that end one record's job before the next begins.
constexpr uint16_t kPrintEndRecordJob = 0x18;

// What the loop needs of the calculation engine.
struct TMailMergeCalculation {
    // Whether the document's formulas use mail-merge functions, and the loop's two flags.
    bool (*checkForMailMerge)(CDocument* document, bool* printEach, bool* onlyFirst) = nullptr;
    // Recalculates the mail-merge formulas of the document (of every shown one for null).
    bool (*doMailMerge)(CObject* document, bool stop) = nullptr;
    // Waits until the recalculation of the document is done.
    void (*finishCalculation)(CDocument* document) = nullptr;
};

class CMailMergeLoop : public CPrintLoop {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    // The state the mail-merge functions read and set while the loop recalculates a cycle.
    // The cycle is 0 outside a mail-merge print (the functions then work with record 1).
    static int32_t sPrintCycle;
    static bool sPrintThis;
    static bool sDontPrintThis;
    static bool sPrintNext;
    static bool sPrintStop;

    // Installs the calculation services (the previous ones are answered).
    static TMailMergeCalculation SetCalculation(const TMailMergeCalculation& services);
    static const TMailMergeCalculation& Calculation();

    // printEach: every cycle is printed and followed by another unless a function says
    // otherwise; with printEach and without `untilStopped` only the first record is printed.
    CMailMergeLoop(CPrintJob* job, bool printEach, bool untilStopped);
    ~CMailMergeLoop() override;

    bool First(uint16_t flags) override;
    bool Next(uint16_t flags) override;
    bool Setup(uint16_t flags, TRecord* options, int32_t pass) override;
    bool RunJobDialog(uint16_t flags, bool withDialogs, int32_t pass) override;
    void RecordParameters(uint16_t flags, TRecord* options) override;
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;

    int32_t FirstRecord() const { return firstRecord; }
    int32_t LastRecord() const { return lastRecord; }
    int32_t PrintedCount() const { return printedCount; }
    // -1 when the job offers no separate jobs, else 0 or 1.
    int8_t SeparateJobs() const { return separateJobs; }

    // The document of the job's contents, or null.
    CDocument* Document() const;

protected:
    // Advances to the next cycle that is to be printed; false when there is none.
    virtual bool FindNextCycle(uint16_t flags);
    // Back to the state outside mail merge: cycle 0 and the formulas recalculated.
    void ResetCycle();

private:
    // Asks the user for the records; the answers become the loop's properties.
    void AskRecords();

    int32_t firstRecord = kMailMergeNoFirst;
    int32_t lastRecord = kMailMergeNoLast;
    int32_t printedCount = 0;
    int8_t separateJobs = -1;
    bool printEachCycle;
};
