// What every dialog of the application does around it: the asking thread requests the front,
// and the progress displays hide while the dialog is up.
#pragma once

#include "runtime/hooks/alert_windows.h"

// The running thread asks to be the one in front of the user: a UI thread by its request for the
// user, any other thread of the loom waits for the front itself (see WaitForTheFront).
void RequestForeground();

// Hides the progress displays for its scope (nothing without alert windows).
class TProgressHidden {
public:
    TProgressHidden() : windows(AlertWindows()) {
        if (windows) windows->ShowHideProgress(false);
    }
    ~TProgressHidden() {
        if (windows) windows->ShowHideProgress(true);
    }
    TProgressHidden(const TProgressHidden&) = delete;
    TProgressHidden& operator=(const TProgressHidden&) = delete;

private:
    IAlertWindows* windows;
};
