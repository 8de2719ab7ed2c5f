#include "platform/win/win_sorvex_window.h"

TClass CWinSorvexWindow::sClass(kCWinSorvexWindowClassTag, kCWinWindowBehaviorClassTag, 0,
                                &CWinSorvexWindow::RegisterClass);
