// CPrintHandler: the behaviour through which an object prints. It receives the print message,
// has the print driver make a job and runs it, and supplies the document's side of printing:
// the page range, the page size, the page setup values, extra loops and the drawing of each
// page. The base prints nothing itself: the handlers of the components derive it. Between
// BeginUse and EndUse a job uses the handler, for a print run, an information session or a
// temporary information job.
#pragma once

#include "core/kernel/identifier.h"
#include "core/numeric/fixed_geometry.h"
#include "runtime/application/actors/actor.h"
#include "runtime/application/application.h"

#include <cstdint>

class CDocument;
class CException;
class CPrintDriver;
class CPrintJob;
class TMessage;
class TRecord;

// A page range asked of the handler: kind 2, the first and the last page (INT16_MIN and
// INT16_MAX: not given).
constexpr int16_t kPageRangeKind = 2;
struct TPageRangeInfo {
    int16_t kind = kPageRangeKind;
    int16_t firstPage = INT16_MIN;
    int16_t lastPage = INT16_MAX;
};

// The tags the handler answers: the kind of its setup properties, its job dialog's template,
// and the window of its page setup when it has one of its own (a tag of the resource
// dictionary).
constexpr uint32_t kPropPrintedKind = 0x8701A;
constexpr uint32_t kPropJobDialogTemplate = 0x8702A;
constexpr uint32_t kPropSetupDialogTemplate = 0x8707A;
// The print message and its parameters: the print driver, whether to run the job dialog, and
// the message's own choice of the dialog.
constexpr uint32_t kMsgPrint = 0x7D1D0;
constexpr uint32_t kParamPrintDriver = 0x8601A;
constexpr uint32_t kParamRunJobDialog = 0x7D2E7;
constexpr uint32_t kParamPrintDialogChoice = 0x86817;
constexpr uint32_t kTypePrintDriverObject = 0x86052;
// What the owner's list of allowed values holds when nobody answers.
constexpr uint32_t kPropAllowedTargets = 0x6A14A;
// Dialog states: 1 and 2 are kept, 3 and 5 reset, 4 the dialog confirmed; from 0x80 on the
// dialog edits the settings.
constexpr int kPrintDialogConfirmed = 4;
constexpr int kPrintDialogEditing = 0x80;
constexpr int kPrintDialogEditingShift = 7;
// The command of File > Page Setup…, whose dialog edits a print handler's page setup.
constexpr uint32_t kMsgPageSetup = 0x332024;
// The loom's background tasks waited for before a print run, and the text shown meanwhile
// (list 700).
constexpr uint8_t kPrintBackTasks = 16;
constexpr int32_t kTextFinishingBackTasks = 77;

class CPrintHandler : public CBehavior {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    explicit CPrintHandler(const CObject* home);
    ~CPrintHandler() override;

    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;

    // A job starts using the handler: the job and the object that answers printer properties
    // (both referenced), whether the setup may change, the key of the setup properties.
    virtual void BeginUse(uint16_t flags, CObject* job, CObject* provider, bool readOnly,
                          uint32_t setupKey);
    // The job changed its setup properties (or their key).
    virtual void ChangeSetupProperties(bool readOnly, uint32_t setupKey);
    virtual void SetupPropertiesChanged() {}
    // Key 0, read-only again, job and provider let go.
    virtual void EndUse(uint16_t flags);
    // A whole print run (without a driver, nothing happens).
    virtual void Print(uint16_t flags, TMessage* message, CPrintDriver* driver, uint32_t setupKey);
    // The first preparation step (flags bit 0x1) asks the owner whether it may print.
    virtual void PreparePrint(uint16_t flags);
    virtual void PrintDone(uint16_t flags, CException* failure);
    // 1 and 2 are kept, 3 and 5 reset to 0, 4 sets bit 0x80; others change nothing.
    virtual void SetDialogStatus(int status);
    // When nobody answered 0x6A14A (0x8003C038), the owner becomes its allowed value.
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
    // The coordinate range of a page: the job's paper.
    virtual void GetCoordRange(TPoint* range, bool);
    // The size of a document page (-1: the document's page): the job's paper, without a job
    // the print driver's.
    virtual void PageSize(int16_t page, TPoint* size);
    // The automatic page setup: with `paperFromPage` the paper the document page needs with
    // these margins and the loops' adornments goes to `size`; else the largest scale at which
    // the page fits on `size` (the smaller 16.16 quotient; -1 for an empty page).
    virtual void CalcAutoValues(const TRect& margins, bool paperFromPage, TPoint* size,
                                int32_t* scale);
    virtual bool CalcClientArea(TRect* area, int32_t pass);

    // The print message's handler: a query does nothing; a boolean 0x86817 in the message
    // overrides `dialog`. Answers 0.
    int32_t PrintMsg(TMessage* message, CPrintDriver* driver, bool dialog);
    // The handler's answer to a property, as the print dialog validates it.
    int32_t GetValidatedProperty(uint32_t tag, TValue* value, const TValue* parameter, bool flag);
    uint32_t JobDialogTmpl() const { return jobDialogTemplate; }
    // Makes `job` the handler's job (referenced) and runs its Initialize, HandleSetup and
    // SortLoops; answers the job before, which UnsetInfoJob puts back.
    CObject* SetInfoJob(uint16_t flags, CPrintJob* job);
    void UnsetInfoJob(CObject* previous);
    // The printed size: the job's, or that of a temporary information job of the print driver
    // (a plain job when the driver's cannot be made or prepared).
    int32_t GetPrintSize(uint16_t flags, TPoint* size, TRect* area, TRect* adorn);

    // The job in use as a print job, or null.
    CPrintJob* PrintJob() const;
    // The document printed, whose set-up the page focus takes: the handler's own, else that of
    // the actor it serves (a handler attached at run time stands in no cluster of its own), or
    // the actor when it is the document. Null when there is none. A handler that knows what it
    // prints otherwise (one made for an export, attached to nothing) answers that document.
    virtual CDocument* PrintedDocument() const;
    int DialogStatus() const { return dialogStatus; }
    bool ReadOnly() const { return readOnly; }
    uint32_t SetupPropertiesKey() const { return setupKey; }
    bool JobRunning() const { return job != nullptr; }
    CObject* Job() const { return job; }
    CObject* PrinterPropertyProvider() const { return provider; }
    CObject* JobData() const { return provider; }
    // The settings changed since the job began.
    void IncDirty() { ++dirty; }
    int32_t Dirty() const { return dirty; }

protected:
    uint32_t printedKind = 0;
    uint32_t jobDialogTemplate = 0;

private:
    // One try at an information job for GetPrintSize.
    int32_t InfoPrintSize(uint16_t flags, CPrintJob* infoJob, TPoint* size, TRect* area,
                          TRect* adorn);

    CObject* job = nullptr;      // counted
    CObject* provider = nullptr; // counted
    uint32_t setupKey = 0;
    int dialogStatus = 0;
    bool readOnly = true;
    int32_t dirty = 0;
};
