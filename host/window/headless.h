// Whether the windows show nowhere: the headless back end is in use (no other was installed).
#pragma once

bool HostWindowsAreHeadless();
