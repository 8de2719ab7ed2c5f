// CPrintHandler: the behaviour that binds the print machinery to what is printed. It is used for
// one print job after the other (BeginUse ... EndUse, PrintDone), keeps the state of the print
// dialog, whether its settings may change, and the key of the setup properties the job uses.
#pragma once

#include "core/kernel/identifier.h"
#include "core/numeric/fixed_geometry.h"
#include "runtime/application/actors/actor.h"
#include "runtime/application/application.h"

#include <cstdint>

class CException;
class CPrintJob;
class TRecord;

// A page range asked of the handler: kind 2, the first and the last page (INT16_MIN and
// INT16_MAX: not given).
constexpr int16_t kPageRangeKind = 2;
struct TPageRangeInfo {
    int16_t kind = kPageRangeKind;
    int16_t firstPage = INT16_MIN;
    int16_t lastPage = INT16_MAX;
};

// The tag the handler answers for the kind of what it prints.
constexpr uint32_t kPropPrintedKind = 0x8701A;
// Dialog states: 4 the dialog confirmed; from 0x80 on the dialog edits the settings.
constexpr int kPrintDialogConfirmed = 4;
constexpr int kPrintDialogEditingShift = 7;

class CPrintHandler : public CBehavior {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    explicit CPrintHandler(const CObject* home);

    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;

    // A job starts using the handler (with the key of the setup properties it uses).
    virtual void BeginUse(uint16_t flags, CObject* job, CObject* data, bool readOnly,
                          uint32_t setupKey);
    // The job changed its setup properties (or their key).
    virtual void ChangeSetupProperties(bool readOnly, uint32_t setupKey);
    virtual void EndUse(uint16_t flags);
    virtual void PreparePrint(uint16_t flags);
    virtual void PrintDone(uint16_t flags, CException* failure);
    virtual void SetDialogStatus(int status);
    // A property the dialog validates: the result stays 0x8003C038 when nobody answered.
    virtual void ValidateProperty(uint32_t tag, TValue* value, int32_t* result,
                                  const TValue* parameter, bool flag);

    // The job's set-up and fix-up passes: true asks for another pass.
    virtual bool AddLoops(uint16_t flags, TRecord* settings, int32_t pass);
    virtual bool FixupLoops(uint16_t flags, int32_t pass);
    // Fills in the page range the settings leave open and keeps it to the handler's pages:
    // the base prints one page. Answers 1 for a page range, 0 for another kind.
    virtual int32_t GetPageRangeInfo(TPageRangeInfo* info);
    // Prints the job's current page (opening and closing it through the job); the base
    // prints nothing.
    virtual bool PrintAPage(uint16_t flags);
    // The automatic page setup: with `paperFromPage` the paper the document page needs with
    // these margins goes to `size`; else the largest scale at which the page fits on `size`.
    virtual void CalcAutoValues(const TRect& margins, bool paperFromPage, TPoint* size,
                                int32_t* scale);
    virtual bool CalcClientArea(TRect* area, int32_t pass);
    // The size of a document page (-1: the document's page): the job's paper, without a job
    // the print driver's.
    virtual void PageSize(int16_t page, TPoint* size);
    // The handler's answer to a property, as the print dialog validates it.
    int32_t GetValidatedProperty(uint32_t tag, TValue* value, const TValue* parameter, bool flag);
    // The job in use as a print job, or null.
    CPrintJob* PrintJob() const;

    int DialogStatus() const { return dialogStatus; }
    bool ReadOnly() const { return readOnly; }
    uint32_t SetupPropertiesKey() const { return setupKey; }
    bool JobRunning() const { return job != nullptr; }
    CObject* Job() const { return job; }
    CObject* JobData() const { return jobData; }
    // The settings changed since the job began.
    void IncDirty() { ++dirty; }
    int32_t Dirty() const { return dirty; }

protected:
    uint32_t printedKind = 0;

private:
    CObject* job = nullptr;     // not counted: the job ends its use before it goes
    CObject* jobData = nullptr; // not counted
    int dialogStatus = 0;
    bool readOnly = false;
    uint32_t setupKey = 0;
    int32_t dirty = 0;
};
