#include "desktop/dialogs/file_dialog_extension.h"

#include "core/kernel/temp_ref.h"
#include "ui/views/view.h"

TClass CWinFileDialogExtension::sClass(kCWinFileDialogExtensionClassTag,
                                       kCWinWindowBehaviorClassTag, 0,
                                       &CWinFileDialogExtension::RegisterClass);

CWinFileDialogExtension* CWinFileDialogExtension::Join(CView* view, HWND dialog) {
    TempRef<IVLUnknown> outer(view->AcquireAggregation(IID_IVLUnknown));
    auto* extension = new CWinFileDialogExtension(view, dialog, outer.Get());
    // The aggregate keeps the behaviour.
    extension->Release();
    return extension;
}

CWinFileDialogExtension::CWinFileDialogExtension(CView* view, HWND dialog, IVLUnknown* outer)
    : CWinWindowBehavior(view, 0, outer) {
    SetCanContainWinChilds();
    AddTo(view);
    // The dialog stays where the dialog manager put it among its siblings.
    SetWinWindow(dialog, true);
}

CWinFileDialogExtension::~CWinFileDialogExtension() {
    // The base destroys a window it still knows: this one belongs to the dialog.
    ClearWinWindow();
}

void CWinFileDialogExtension::CreateWinWindow(CView*) {}

void CWinFileDialogExtension::DestroyWinWindow(bool) {
    ClearWinWindow();
}

CWinFileDialogExtension* FileDialogExtensionOf(CView* view) {
    if (!view) return nullptr;
    return dynamic_cast<CWinFileDialogExtension*>(
        view->FindBehavior(kCWinFileDialogExtensionClassTag));
}
