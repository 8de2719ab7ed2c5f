// CPrintJob: one print run, or one information session in which a component asks for page
// sizes without printing. Made by the print driver for a print handler and a print message, it
// holds the page setup and the print settings, the sorted print loops that multiply the pages,
// and the progress and cancel state of a run; it answers and changes its settings as properties
// and records them back into the print message. The base job has no device and opens no pages:
// derived jobs (the printer's, the PDF export's) supply them.
#pragma once

#include "core/kernel/guid.h"
#include "core/kernel/interfaces.h"
#include "core/kernel/object.h"
#include "core/numeric/fixed_geometry.h"
#include "storage/documents/measure_kind_units.h"

#include <cstdint>
#include <vector>

class CException;
class CPrintDriver;
class CPrintHandler;
class CPrintLoop;
class CStr;
class CThread;
class IFocus;
class TMessage;
class TProgress;
class TPPDParser;
class TRecord;
struct TPaperInfo;

namespace Sorvex {
class IMutableDictionary;

// {6C1E3B52-D5A4-4F71-9E0B-3A27C45D8E61}: the job's information context, through which loops
// and insertions pass information about the run to each other.
inline constexpr TGUID IID_IInfoContext = {
    0x6C1E3B52, 0xD5A4, 0x4F71, {0x9E, 0x0B, 0x3A, 0x27, 0xC4, 0x5D, 0x8E, 0x61}};

class IInfoContext : public IVLUnknown {
public:
    // The run's information dictionary with a reference; made when missing and `create`.
    virtual IMutableDictionary* AcquireInfoDict(bool create) = 0;

protected:
    ~IInfoContext() = default;
};
} // namespace Sorvex

constexpr uint32_t kCPrintJobClassTag = 0x86842;

// The flags word of every print phase.
constexpr uint16_t kPrintPhaseMask = 0x3;
constexpr uint16_t kPrintPhaseBeforeDialog = 1;
constexpr uint16_t kPrintPhaseAfterDialog = 2;
constexpr uint16_t kPrintPhaseInfoJob = 3;
constexpr uint16_t kPrintRunDialog = 0x4;
constexpr uint16_t kPrintInfoOnly = 0x8;
constexpr uint16_t kPrintKeepProgress = 0x10;
constexpr uint16_t kPrintRecordWithoutRange = 0x20;

// Colour modes.
constexpr uint32_t kPrintColour = 0x7072436F;      // 'prCo'
constexpr uint32_t kPrintGrey = 0x70724772;        // 'prGr'
constexpr uint32_t kPrintSeparations = 0x70725365; // 'prSe'

// Print flags.
constexpr int32_t kPrintFlagGrey = 0x4;
constexpr int32_t kPrintFlagPreference = 0x40;
constexpr int32_t kPrintFlagNoMatching = 0x1000;

// The settings record: its record type, and where the print message carries it.
constexpr uint32_t kRecordTypePrintSettings = 0x23E840;
constexpr uint32_t kParamPrintSettings = 0x7D027;

// Job properties and settings elements.
constexpr uint32_t kPropProgressPage = 0x8682A;
constexpr uint32_t kPropPrintJobNothing = 0xA081A;
constexpr uint32_t kPropBothSides = 0x868CA;
constexpr uint32_t kPropCollatedCopies = 0x868EA;
constexpr uint32_t kPropColourMode = 0x8691A;
constexpr uint32_t kPropCutmarks = 0x8705A;
constexpr uint32_t kPropJobTitle = 0x868DA;
// Page setup properties.
constexpr uint32_t kPropUserMarginsSet = 0x8696A;
constexpr uint32_t kPropPrintedPaperSize = 0xB501A;
constexpr uint32_t kPropLandscape = 0xB503A;
constexpr uint32_t kPropScale = 0xB504A;
constexpr uint32_t kPropPortraitPaperSize = 0xB50EA;
constexpr uint32_t kPropMarginLeft = 0xB512A;
constexpr uint32_t kPropMarginTop = 0xB513A;
constexpr uint32_t kPropMarginRight = 0xB514A;
constexpr uint32_t kPropMarginBottom = 0xB515A;
constexpr uint32_t kPropPaperWidth = 0xB51AA;
constexpr uint32_t kPropPaperHeight = 0xB51BA;
constexpr uint32_t kPropAutoScale = 0xB51FA;
constexpr uint32_t kPropPaperFormat = 0xB520A;
constexpr uint32_t kPropUserMargins = 0xB521A;
constexpr uint32_t kPropPrintableSize = 0xB522A;
constexpr uint32_t kPropShownMargins = 0xB523A;
constexpr uint32_t kPropLandscapeDirection = 0xB525A;
// The parameter with which the page setup is written to the handler.
constexpr uint32_t kParamPageSetup = 0x87017;

// Value types of the page setup.
constexpr uint32_t kTypePrintScale = 0xB6000;

// The scale's limits: 0.1 and 10.0.
constexpr Fixed kPrintScaleMin = 0x1999;
constexpr Fixed kPrintScaleMax = 0xA0000;

// Errors of the job.
constexpr int32_t kStatusNotUIThread = static_cast<int32_t>(0x8007C818);
constexpr int32_t kStatusBadColourMode = static_cast<int32_t>(0x8007D118);
constexpr int32_t kStatusCannotChangeNow = 0x0003C0A8;
constexpr int32_t kStatusPrintReadOnly = static_cast<int32_t>(0x8003C078);

class CPrintJob : public CObject {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    // Holds the driver and the message, not the handler.
    CPrintJob(CPrintDriver* driver, CPrintHandler* handler, TMessage* message);
    ~CPrintJob() override;

    IVLUnknown* AcquireInterface(const TGUID& iid) override;
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;

    // The phases of a run.
    virtual void Prepare(uint16_t flags);
    virtual void Initialize(uint16_t flags);
    // Runs the print phase on a user-interface thread (else 0x8007C818), with a progress
    // display and cancelling allowed; a cancellation ends the run quietly with a note.
    virtual void Print(uint16_t flags);
    virtual void HandleSetup(uint16_t flags);
    virtual bool Setup(uint16_t flags, TRecord* settings, int32_t pass);
    virtual void RunJobDialog(uint16_t flags, uint32_t);
    virtual void RunExtraJobDialogs(uint16_t flags, bool);
    virtual void SortLoops(uint16_t flags);
    virtual void RecordParameters(uint16_t flags, TRecord* record);
    virtual void DoRecording();
    virtual void BeginPrint(uint16_t flags);
    virtual void EndPrint(uint16_t flags, CException* failure);
    virtual void DoPrint(uint16_t flags);
    virtual void AdornPage(uint16_t flags);
    virtual void AdornSize(uint16_t flags, TRect* adorn);
    virtual void SetCustomPageFormat(uint16_t flags, bool);
    virtual IFocus* OpenPage(uint16_t flags);
    virtual void CalcClientArea(TRect* area);
    virtual void GetPageInfo(uint16_t flags, TPaperInfo* info);
    virtual int32_t GetPrintSize(uint16_t flags, TPoint* size, TRect*, TRect* adorn);
    virtual void ClosePage(uint16_t flags, IFocus* focus);
    virtual void Pause();
    virtual TPPDParser* AcquirePPDParser() { return nullptr; }
    virtual void SavePageSetup();
    virtual bool IsPostScript() { return false; }
    virtual void ChangedPrintProgressProps(uint32_t tag);

    // The loops.
    void AddLoop(CPrintLoop* loop);
    bool RemoveLoop(CPrintLoop* loop);
    CPrintLoop* FindLoop(uint32_t kind, CPrintLoop* after = nullptr) const;
    bool MoveLoop(CPrintLoop* loop, CPrintLoop* before);
    const std::vector<CPrintLoop*>& Loops() const { return loops; }

    // The settings record of the message with a reference, or null; 0x8007D0C8 when the
    // message's settings are not a record.
    TRecord* AcquireSettings(uint32_t);
    int32_t PageCount();
    void InvalPageCount();
    Sorvex::IMutableDictionary* AcquireInfoDict(bool create);

    // Accessors.
    CPrintDriver* Driver() const { return driver; }
    CPrintHandler* Handler() const { return handler; }
    TMessage* PrintMessage() const { return message; }
    const CStr* Title() const { return title; }
    bool CollatedCopies() const { return collatedCopies; }
    bool PrintOnBothSides() const { return bothSides; }
    uint32_t ColourMode() const { return colourMode; }
    int32_t PrintFlags() const { return printFlags; }
    bool Printing() const { return printing; }
    CPrintLoop* CopyLoop() const { return copyLoop; }
    void SetCopyLoop(CPrintLoop* loop) { copyLoop = loop; }
    int16_t CurPageNumber() const { return curPageNumber; }
    void SetCurPageNumber(int16_t page) { curPageNumber = page; }
    void SetEmptyPage(bool empty) { emptyPage = empty; }
    TPoint ClientPageSize() const { return clientPageSize; }
    TRect ClientPaperRect() const { return clientPaperRect; }

    // ---- page setup ----
    void PaperSize(TPoint* size) const { *size = paperSize; }
    uint32_t PaperFormat() const { return paperFormat; }
    void PaperMargins(TRect* margins, bool* userSet) const;
    bool Landscape() const { return landscape; }
    int8_t LandscapeDirection() const { return landscapeDirection; }
    Fixed Scale() const { return scale; }
    void SetScale(Fixed s) { scale = s; }
    bool AutoScale() const { return autoScale; }
    void ClearPageValuesKnown() { pageValuesKnown = false; }
    bool PageValuesKnown() const { return pageValuesKnown; }
    // Margins are stored portrait and shown turned when landscape.
    TRect* RotateMargins(const TRect& in, TRect* out, bool toDisplay) const;
    void SetUserMargins(const TRect* margins);
    void SetLandscapeDirection(int32_t direction);
    void SetOrientation(bool turned);
    // What the printer reports: a format id (0: guessed from the size), the paper size and the
    // printer's margins.
    void SetPaperFormat(uint32_t id, const TPoint* size, const TRect* printerMargins);
    bool UpdateAutoValues();

protected:
    // Reads the page setup from the handler.
    void SetupPageValues(uint16_t flags, TRecord* settings);
    // The progress display of the run (null outside it) and the output profile.
    TProgress* Progress() const { return progress; }
    TValue* OutputProfile() const { return outputProfile; }
    TPoint clientPageSize;
    TRect clientPaperRect;
    IFocus* pageFocus = nullptr; // counted

private:
    class XInfoContext final : public Sorvex::IInfoContext {
    public:
        explicit XInfoContext(CPrintJob* job) : job(job) {}
        IVLUnknown* AcquireInterface(const TGUID& iid) override {
            return job->AcquireInterface(iid);
        }
        int32_t AddRef() override { return job->AddRef(); }
        int32_t Release() override { return job->Release(); }
        Sorvex::IMutableDictionary* AcquireInfoDict(bool create) override {
            return job->AcquireInfoDict(create);
        }

    private:
        CPrintJob* job;
    };

    int32_t GetPageSetupProperty(uint32_t tag, TValue* out);
    int32_t SetPageSetupProperty(uint32_t tag, const TValue* value);
    void ResetSettings();
    void SetColourMode(uint32_t mode);
    // The colour mode as an answer, with the modes a job without PostScript offers.
    void AnswerColourMode(TValue* out);
    void SetCutmarks(bool on);
    bool HandlerReadOnly() const;
    // The paper as printed: turned when landscape, divided by the scale.
    TPoint PrintedPaperSize() const;
    // The user margins shown: turned to the display orientation.
    TRect ShownMargins() const;
    void ClearLoops();

    std::vector<CPrintLoop*> loops; // counted
    int32_t currentLevel = 0;
    CPrintDriver* driver;   // counted
    CPrintHandler* handler; // not counted
    TMessage* message;      // counted
    CThread* thread;
    CStr* title = nullptr; // counted
    TProgress* progress = nullptr;
    int32_t pageCount = -1;
    int32_t progressPage = 1;
    int16_t curPageNumber = 0;
    bool collatedCopies = false;
    bool bothSides = false;
    uint32_t colourMode = kPrintColour;
    CPrintLoop* copyLoop = nullptr; // not counted
    Sorvex::IMutableDictionary* infoDict = nullptr;
    uint32_t paperFormat = 0;
    TPoint paperSize;
    TRect printerMargins;
    TRect userMargins;
    Fixed scale = 0x10000;
    bool userMarginsSet = false;
    int8_t landscapeDirection = -1;
    bool landscape = false;
    bool autoScale = false;
    bool pageValuesKnown = false;
    TValue* outputProfile = nullptr; // counted
    int32_t printFlags = 0;
    bool emptyPage = false;
    bool printing = false;
    XInfoContext infoContext{this};
};
