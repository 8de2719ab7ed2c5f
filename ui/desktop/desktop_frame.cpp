// The desktop's one application frame, made by the platform while the desktop initialises.
#include "ui/desktop/desktop.h"
#include "ui/views/windows/window.h"

#include <atomic>

namespace {

std::atomic<TDesktopFrameMaker> sFrameMaker{nullptr};

} // namespace

TDesktopFrameMaker SetDesktopFrameMaker(TDesktopFrameMaker maker) {
    return sFrameMaker.exchange(maker);
}

void CDesktop::InitDesktop(int32_t showCommand) {
    if (frame) return;
    const TDesktopFrameMaker maker = sFrameMaker.load();
    if (!maker) return;
    frame = maker(this, showCommand);
    if (frame) frameWindow = frame->WinWindow();
}

void CDesktop::ReleaseFrame() {
    CWindow* kept = frame;
    if (!kept) return;
    FrameGone(kept);
    kept->Release();
}

void CDesktop::FrameGone(CWindow* gone) {
    if (!gone || gone != frame) return;
    frame = nullptr;
    if (frameWindow == gone->WinWindow()) frameWindow = nullptr;
    // The client window of the document windows is the frame's.
    clientWindow = nullptr;
    clientContainer = nullptr;
}

void CDesktop::CloseDesktop() {
    CloseAllWindows();
    CWindow* kept = frame;
    if (kept) kept->AddRef();
    ReleaseFrame();
    if (kept) {
        if (kept->SuperView() == this) RemoveSubView(kept, kRemoveForDisposal);
        kept->Release();
    }
    DropWindowZOrder();
    ReleaseSystemInks();
    Release();
}
