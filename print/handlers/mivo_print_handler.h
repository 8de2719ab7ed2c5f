// CMivoPrHdl: the print handler of a component that can be printed by itself (a drawing, a text,
// a sheet, a chart, a picture). It keeps the component's print settings in a property
// dictionary among the component's property lists (the print dictionary, filled with the print
// defaults and the component kind's filters), gives the job its title, tells which piece is
// printed, runs a preflight walk over the component before printing, and checks before colour
// separations that the printer profile is a CMYK one.
#pragma once

#include "components/kernel/traversal.h"
#include "components/styles/color_ink_list.h"
#include "print/handlers/print_handler.h"

#include <cstdint>

class CMivoComponent;
class CPropertyDict;
class TPropDictFilterGroup;
class TToken;
class CView;

constexpr uint32_t kCMivoPrHdlClassTag = ClassId(0x2924); // 0x1492042

// Properties of printing.
constexpr uint32_t kPropPrintJobTitle = 0x868DA;
constexpr uint32_t kPropPrintUsesColours = 0xBB01A;
constexpr uint32_t kPropPrintColourList = kPropInkList; // the document colours' ink list
constexpr uint32_t kPropPrintProfiles = 0x23081A;
constexpr uint32_t kPropPrintAreaSize = 0x146087A;
constexpr uint32_t kPropPrintAreaFlag = 0x146088A;
constexpr uint32_t kPropPrintValidated = 0x8708A;
// Parameters that name the dictionary's own entry of a property (to read, to set).
constexpr uint32_t kParamOwnEntryRead = 0x87007;
constexpr uint32_t kParamOwnEntrySet = 0x87017;
// The message sent before colour separations, with the print driver.
constexpr uint32_t kMsgPrepareForSeparation = 0x8703C;
constexpr uint32_t kElemPrintDriver = 0x8601A;
// The preference that chooses how separations are printed, and its composite choice.
constexpr uint32_t kPrefSeparationMode = 0x145D047;
constexpr uint32_t kSeparationComposite = 0x145D607;
// Answers: a property that cannot be set; separations refused for a profile that is not CMYK.
constexpr int32_t kStatusPropertyNotSettable = static_cast<int32_t>(0x8003C078);
constexpr int32_t kStatusNotCMYK = static_cast<int32_t>(0x8003B038);
// The traversal kind of the preflight walk, and the flag of PreparePrint that asks for it.
constexpr uint32_t kPreflightTraversal = 0x1492017;
constexpr uint16_t kPreflightPrinting = 0x2;

class CMivoPrHdl;

// The step data of the preflight walk (the iterators of its kind take their data as this): the
// handler and the print job's current data, so that each object can prepare its printing.
struct TPrintTraversalData : TTraversalData {
    CMivoPrHdl* handler = nullptr;
    CObject* jobData = nullptr; // not counted: the job holds it while it prints
};

class CMivoPrHdl : public CPrintHandler {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // Throws 0x80041018 without a component.
    CMivoPrHdl(CMivoComponent* component, TPropDictFilterGroup* filters);
    ~CMivoPrHdl() override;

    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;
    void AddTo(CActor* actor) override;
    void BeginUse(uint16_t flags, CObject* job, CObject* data, bool readOnly,
                  uint32_t setupKey) override;
    void ChangeSetupProperties(bool readOnly, uint32_t setupKey) override;
    void EndUse(uint16_t flags) override;
    void PreparePrint(uint16_t flags) override;
    void PrintDone(uint16_t flags, CException* failure) override;
    void SetDialogStatus(int status) override;
    // Unattached too (made for an export): its component's document.
    CDocument* PrintedDocument() const override;
    void ValidateProperty(uint32_t tag, TValue* value, int32_t* result, const TValue* parameter,
                          bool flag) override;

    // The token of what is printed: the whole component.
    virtual void GetPrintedPiece(TToken* piece);
    // The component's print dictionary with one reference (made when missing and asked to).
    virtual CPropertyDict* AcquirePrintDict(bool create);

    CMivoComponent* Component() const { return component; }
    CPropertyDict* PrintDict() const { return printDict; }

    // Keeps a choice the user made for a print with the document's print settings, also while
    // the print uses them read only: the document then asks to be saved. Nothing is kept for a
    // document that may not change; false then (and when there are no settings to keep it in).
    bool KeepPrintChoice(uint32_t tag, const TValue* value);

    // A print property read through the dictionary, or without one through the filters and
    // the print defaults.
    int32_t GetDictProperty(CPropertyDict* dict, uint32_t tag, TValue* out, const TValue* parameter,
                            bool flag);
    // Before colour separations: 0 with a CMYK printer profile; otherwise the user is told and
    // the answer is 0x8003B038.
    int32_t PrepareForSeparation(TMessage* message, CObject* driver);
    // The walk over the component that lets its pieces prepare their printing.
    void Preflight(uint16_t flags);
    // The page range of a component printed on `pages` pages: all pages 1, kind 1 0, a range
    // kept within 1 … pages (answer 1); other kinds are the base's.
    int32_t PageRangeWithin(TPageRangeInfo* info, int64_t pages);
    // One tile of a component printed over several pages: the page the job opens shows `view`
    // moved by (dx, dy) (with the view's focus seed when `seeded`), and is closed again; a
    // failure is passed on once the page is closed. True also when the job gives no focus.
    bool PrintViewOnPage(uint16_t flags, CView* view, Fixed dx, Fixed dy, bool seeded);
    // The printer's page for a component printed in tiles, and the overlap of neighbouring
    // tiles (the print area's size); all 0 when the page has no size (automatic paper). True
    // when the page has one.
    bool ReadTileFormat(Fixed* width, Fixed* height, Fixed* overlap);

    // A print-dictionary filter for the print area's size and flag (the drawing's kind
    // registers it).
    static int32_t AreaPrintDictFilter(CPropertyDict* dict, int operation, uint32_t tag,
                                       TValue* value, const TValue* parameter, bool flag,
                                       uint32_t userData, uint32_t userData2);

private:
    uint32_t PrintKey() const;
    void DoAcquirePrintDict(bool create);
    int32_t Profiles(TValue* out);

    CMivoComponent* component;     // zombie-held
    TPropDictFilterGroup* filters; // not owned
    CPropertyDict* printDict = nullptr;
};

// The filters of print dictionaries of areas (the print area's size and flag).
extern TPropDictFilterGroup gAreaPrintFilters;
