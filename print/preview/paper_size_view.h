// CPaperSizeView: the small control of the page-setup and print dialogs that shows the paper
// with its margins, orientation and print options, read from the object it observes (the
// dialog's target, the print job), with the symbol of picture 740 in the middle of the paper.
#pragma once

#include "print/preview/paper_preview.h"
#include "ui/views/controls/controls.h"

#include <cstdint>

constexpr uint32_t kCPaperSizeViewClassTag = 0x23C042;
// The change notice the control handles and its parameters (0x3C019, the deletion, drops the
// target).
constexpr uint32_t kMsgPaperViewNotice = 0x3C334;
constexpr uint32_t kParamNoticeObject = 0x3B027;
constexpr uint32_t kParamNoticeTag = 0x3B017;
// The least sizes of the control, with and without an offered size, and its height per width.
constexpr Fixed kPaperViewLeastWidth = 126 << 16;
constexpr Fixed kPaperViewLeastHeight = 155 << 16;
constexpr Fixed kPaperViewSmallWidth = 84 << 16;
constexpr Fixed kPaperViewSmallHeight = 103 << 16;
constexpr Fixed kPaperViewAspect = 80609;
// The symbol on the paper: picture 740 of the program's resources.
constexpr int16_t kPaperSymbolPicture = 740;

class CPaperSizeView : public CControl {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // The symbol comes from the icon service; without the service or the picture 0x80041018 is
    // thrown. `observed` (when given) becomes the target.
    CPaperSizeView(const CObject* owner, CView* superView, const TRect* frame, CObject* observed);
    ~CPaperSizeView() override;

    // Reads the paper, margins, orientation and options from the target and redraws.
    void Setup(uint16_t flags) override;
    void Draw(IFocus* focus, uint16_t pass) override;
    // Put into a panel, the control shows the panel's target; taken out, it drops it.
    void HierachyChange(THierachyInfo* info, int32_t kind) override;
    // At least 126 x 155 points for an offered size (84 x 103 without one), the height about
    // 1.23 times the width.
    void DesiredSizeSelf(TLayoutPB* request) override;
    // A deletion of the target drops it; any other notice sets the control up again.
    int32_t Notice(CObject* object, uint32_t notice);

    CObject* Target() const { return target; }
    void SetTarget(CObject* object);
    const TPaperPreviewState& State() const { return state; }

private:
    CObject* target = nullptr; // observed, not counted: its deletion notice drops it
    Sorvex::ISorvexIconModel* symbol = nullptr; // counted
    TPaperPreviewState state;
};
