// COpenSpFormulaLine: the contents of a sheet's own window, the formula line above the split
// panes. The line is the formula field of a formula command whose target follows the window's
// sheet selection: "=" typed on a cell starts a formula in it, references are picked by
// pointing at cells while it has the focus, and Return puts the formula into the edit cell.
// The command is the application's active formula command while the window's selection is
// the current one.
#pragma once

#include "ui/views/container.h"

#include <cstdint>

class CContextTarget;
class CFormulaCommand;
class CFormulaEdit;
class TSpFormulaLineTargeteer;

constexpr uint32_t kCOpenSpFormulaLineClassTag = 0x1670842;

class COpenSpFormulaLine final : public CContainer {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // The line over the panes (taken in as the second sub-view).
    COpenSpFormulaLine(const CObject* owner, CView* panes);
    ~COpenSpFormulaLine() override;

    CFormulaCommand* Command() const { return command; }
    CFormulaEdit* Field() const { return field; }
    CView* Panes() const { return panes; }
    // The height of the formula line.
    static Fixed LineHeight();

    void ResizeSelf(Fixed left, Fixed top, Fixed right, Fixed bottom, uint16_t flags) override;
    void DesiredSizeSelf(TLayoutPB* request) override;
    // Entering a window the command's target follows that window's selections.
    void HierachyChange(THierachyInfo* info, int32_t kind) override;

private:
    void Arrange(Fixed width, Fixed height, TLayouter* layouter);
    void FollowWindow();
    // Takes the targeteer off the context target it follows and lets that go.
    void Unfollow();

    CFormulaCommand* command = nullptr;           // counted
    CFormulaEdit* field = nullptr;                // a sub-view
    CView* panes = nullptr;                       // a sub-view
    TSpFormulaLineTargeteer* targeteer = nullptr; // counted
    CContextTarget* followed = nullptr;           // where the targeteer is attached, counted
};
