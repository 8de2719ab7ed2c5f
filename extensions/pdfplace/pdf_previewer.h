// CPDFPreviewer: the page view of the PDF import's page-choice dialog. It reads the PDF access
// and the file's name that the import put into the dialog's record, shows the current page's
// preview through the access, steps through the pages on the dialog's buttons, and writes the
// page shown into the record when the dialog is confirmed. XPDFAccessCallback is how the access
// tells it that a page's preview is ready.
#pragma once

#include "core/kernel/interface_impl.h"
#include "extensions/psbridge/psbridge_interfaces.h"
#include "ui/views/controls/controls.h"

#include <cstdint>

class CPDFPreviewer;
class CStr;
class TMessage;

constexpr uint32_t kCPDFPreviewerClassTag = 0x2D51842;
// The page commands: the first, the previous, the next and the last page.
constexpr uint32_t kMsgPDFFirstPage = 0x2D51810;
constexpr uint32_t kMsgPDFPreviousPage = 0x2D51820;
constexpr uint32_t kMsgPDFNextPage = 0x2D51830;
constexpr uint32_t kMsgPDFLastPage = 0x2D51840;
// Its properties: the page (under both tags), the page count and the file's name.
constexpr uint32_t kPropPDFPreviewPage = 0x2D5181A;
constexpr uint32_t kPropPDFPreviewPageCount = 0x2D5182A;
// The dialog's static text that names the page shown and the page count.
constexpr uint32_t kTagPDFPageCaption = 0x2D5183A;

class XPDFAccessCallback final
    : public Sorvex::XBase<Sorvex::TInterfaceList<Sorvex::IPDFAccessCallback>> {
public:
    explicit XPDFAccessCallback(CPDFPreviewer* view) : previewer(view) {}
    // Draws the previewer again, when it is still there.
    void PreviewReady() override;
    // Answers the previewer and forgets it; only the previewer calls it.
    CPDFPreviewer* DetachView();
    // The previewer, while it is there (on the main thread).
    CPDFPreviewer* View() const { return previewer; }

private:
    CPDFPreviewer* previewer; // not counted: the previewer detaches itself when it goes
};

class CPDFPreviewer : public CControl {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    explicit CPDFPreviewer(const CObject* owner);
    CPDFPreviewer(const CObject* owner, CView* superView, const TRect* frame, uint16_t viewFlags);
    ~CPDFPreviewer() override;

    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;
    void Draw(IFocus* focus, uint16_t pass) override;
    // Before the dialog shows: takes the record's PDF access and gives the dialog its texts.
    void Setup(uint16_t flags) override;
    bool HasFeature(uint32_t feature) override;

    // Takes the PDF access and the file's name from the dialog's record (its panel's target),
    // once; nothing without a panel or a record that holds them.
    void SetUp();
    // The page commands; a query answers whether the command can act.
    int32_t PageCommand(TMessage* message);
    // The dialog is confirmed: the page shown goes into the record.
    int32_t Confirmed(TMessage* message);
    // Shows page n: 0x3C028 when it changed, 0 when it was shown already.
    int32_t ChangePage(int32_t n);

    int32_t Page() const { return page; }
    int32_t PageCount();
    Sorvex::IPDFAccess* Access() const { return access; }
    const CStr* FileName() const { return fileName; }

private:
    CPanel* TargetPanel();
    // The dialog's title and its parts' texts; the caption names the page shown.
    void ShowTexts();
    void ShowCaption();

    Sorvex::IPDFAccess* access = nullptr; // counted
    CStr* fileName = nullptr;             // counted
    int32_t page = 1;
    XPDFAccessCallback* callback = nullptr; // counted
    bool queued = false;
};
