// The window class of the program's frame, which the frame registers; other parts make hidden
// windows of it (the control metrics measure in one).
#pragma once

constexpr char16_t kMDIFrameWindowClass[] = u"P01FRAME";
