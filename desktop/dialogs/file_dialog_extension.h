// CWinFileDialogExtension: the window behaviour that lets a framework view live inside the child
// dialog of a file dialog's extension area. The dialog owns its window: the behaviour keeps the
// dialog's handle for the view's window-side questions and only forgets it at the end.
#pragma once

#include "desktop/window_behaviors/win_window_behavior.h"

constexpr uint32_t kCWinFileDialogExtensionClassTag = 0x348042;

class CWinFileDialogExtension : public CWinWindowBehavior {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    // Joins `view` to the child dialog `dialog`: the view may hold native children and the
    // behaviour attaches itself to it. The view's aggregate keeps the behaviour; the answer is
    // not counted.
    static CWinFileDialogExtension* Join(CView* view, HWND dialog);
    CWinFileDialogExtension(CView* view, HWND dialog, IVLUnknown* outer);
    ~CWinFileDialogExtension() override;

    // The dialog is not the behaviour's to make or destroy: only its handle is forgotten.
    void CreateWinWindow(CView* parentWinView) override;
    void DestroyWinWindow(bool now) override;
};

// The file dialog extension attached to `view`, or null.
CWinFileDialogExtension* FileDialogExtensionOf(CView* view);
