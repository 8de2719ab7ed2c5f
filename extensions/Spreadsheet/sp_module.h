// CSpModule: the module object of the spreadsheet component kind. It holds what every sheet
// shares (the texts of row, column and plane titles, the title text style, the layout metrics of
// the rulers, two highlight inks), answers the calculation engine's questions about spreadsheet
// reference descriptors, and follows the calculation module's change of reference notation.
// CSpModuleDocument: the module's part of a document, which only carries the numbering of new
// sheets over from documents that stored it.
#pragma once

#include "core/kernel/identifier.h"
#include "core/kernel/temp_ref.h"
#include "core/strings/str.h"
#include "graphics/values/colour.h"
#include "graphics/values/ink.h"
#include "graphics/values/style.h"
#include "runtime/hooks/mivo_module.h"
#include "storage/documents/module_document.h"

#include <cstdint>

class CDocument;
class TMessage;

constexpr uint32_t kCSpModuleClassTag = 0x1644042;
constexpr uint32_t kCSpModuleDocumentClassTag = 0x1644842;
// The program constructs the module by this tag, not by its class tag.
constexpr uint32_t kSpModuleConstructorTag = 0x1644016;
// The key of the layout metrics in the resource dictionary.
constexpr uint32_t kSpLayoutMetricsKey = 0x1644017;
// The stored field of the module document.
constexpr uint32_t kSpModuleDocumentField = 0x1644815;
// The document property that numbers new sheets.
constexpr uint32_t kDocuPropSheetCounter = 0x16452EA;
// The calculation module's R1C1 preference, which the rulers follow.
constexpr uint32_t kSpPrefRCNotation = 0x145A0CA;

constexpr int16_t kSpStrListTitles = 5501;
constexpr int kSpMetricCount = 13;
// The layout resource: a 2-byte head, then thirteen 16.16 values.
constexpr int32_t kSpMetricsHeadBytes = 2;
constexpr int32_t kSpMetricsBytes = kSpMetricCount * 4;

// Re-marks the row and column rulers of every visible sheet (the sheet contents install it):
// the reference notation changed.
using TSpRulerInvalidator = void (*)();
TSpRulerInvalidator SetSpRulerInvalidator(TSpRulerInvalidator invalidator);

class CSpModule : public CMivoModule {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // Empty texts, style and inks; becomes the module-wide module.
    CSpModule();
    ~CSpModule() override;
    CSpModule(const CSpModule&) = delete;
    CSpModule& operator=(const CSpModule&) = delete;

    // Takes the key service (throws 0x80041018 without it), the layout metrics, the title texts
    // and style, and observes the calculation module. 0.
    int32_t Initialize() override;

    bool SupportsDescriptorKind(uint32_t kind) override;
    // Descriptors of the old format: 1 a name, 2 a cell, 3 a range.
    TReferenceDesc* ConvertToNewDescriptor(uint8_t oldKind, const void* data,
                                           int32_t size) override;
    void MakeDescriptorNative(TReferenceDesc* desc) override;
    // A cell or range descriptor of a sheet not at hand (another document's, closed) as the
    // sheet writes it for a receiver elsewhere; names belong to the sheet that defined them and
    // write as the null reference.
    int32_t CreateText(const TAddress* receiver, TReferenceDesc* desc, uint16_t language,
                       CStr* text) override;

    // The calculation module changed: 0x145A0CA re-marks the sheets' rulers. Always passes the
    // message on (0x3B018).
    int32_t ChangedNotification(TMessage* message, uint32_t change);

    void GetLightHiliteColor(TDirectColor* out);
    void GetStrongHiliteColor(TDirectColor* out);
    // The two highlight colours made from the system highlight colour: a dark one is turned
    // into a pale and a full colour of its hue, a light one is kept and doubled.
    static void MakeHiliteColors(const TColor& hilite, TDirectColor* light, TDirectColor* strong);

    // Metrics from the layout resource's bytes (head included); the defaults when there are
    // too few bytes or none.
    void LoadLayoutMetrics(const uint8_t* bytes, int32_t size);
    // The label band and the column labels' baseline from the height above the baseline of
    // the column alphabet in points.
    void ApplyTitleHeight(double height);
    int32_t Metric(int index) const { return metrics[index]; }
    float MetricFloat(int index) const { return metricFloats[index]; }

    const CStr& ColumnAlphabet() const { return alphabet; }
    const CStr& SecondTitleText() const { return secondText; }
    const CStr& TitleText(int number) const; // strings 6, 7 and 8
    const RStyle& TitleStyle() const { return titleStyle; }
    int16_t TitleStyleNumber() const { return titleStyleNumber; }
    int32_t DigitAscent() const { return digitAscent; }
    int32_t DigitDescent() const { return digitDescent; }

    static CSpModule* sSpModule;
    static IVLUnknown* sKeyService;

private:
    void PrepareInks();
    void LoadTitles();

    CStr alphabet;
    CStr secondText;
    CStr titleTexts[3];
    RStyle titleStyle;
    int16_t titleStyleNumber = 0;
    RInk inks[2];
    bool inksPrepared = false;
    TempRef<IVLUnknown> keyService;
    int32_t metrics[kSpMetricCount] = {};
    float metricFloats[kSpMetricCount] = {};
    int32_t digitAscent = 0;
    int32_t digitDescent = 0;
    bool observingCalc = false;
};

class CSpModuleDocument : public CModuleDocument {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    explicit CSpModuleDocument(CDocument* document);
    CSpModuleDocument(const RItem& item, TClassInstanceSize size);

    // Stores the sequence number as an index in the document's sheet counter. True.
    bool MoveToCluster() override;

private:
    uint32_t storedField = 0; // kept with the document, not read
};
