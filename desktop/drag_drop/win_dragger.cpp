#include "desktop/drag_drop/win_dragger.h"

#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "host/text/utf_text.h"
#include "host/window/clipboard/clipboard.h"
#include "runtime/application/application.h"
#include "runtime/application/dde_server.h"
#include "runtime/application/dispatch/msg_dispatcher.h"
#include "host/input/keyboard_state.h"
#include "host/messages/message_numbers.h"
#include "host/window/clipboard/drag_drop.h"
#include "ui/views/view.h"
#include "ui/views/view_hit_test.h"

#include <algorithm>
#include <vector>

TClass CWinDragger::sClass(kCWinDraggerClassTag, kCDraggerClassTag, 0, &CWinDragger::RegisterClass);

namespace {

CWinDragger* sCurrent = nullptr;

// A drag inside the program carries its data in the dragger itself: the platform is offered no
// format of it.
class TInProgramDragData final : public IHostClipboardSource {
public:
    std::vector<uint32_t> Formats() override { return {}; }
    bool Render(uint32_t, std::vector<uint8_t>*) override { return false; }
};

CObject* MakeWinDragger(CMouseTracker* tracker, IMouseTrackerDragger** calls) {
    auto* dragger = new CWinDragger(tracker);
    *calls = dragger;
    return dragger;
}

const struct TWinDraggerInstaller {
    TWinDraggerInstaller() { gMakeTrackerDragger = &MakeWinDragger; }
} sWinDraggerInstaller;

} // namespace

CWinDragger::CWinDragger(CMouseTracker* tracker) : CDragger(tracker) {
    sCurrent = this;
}

CWinDragger::~CWinDragger() {
    if (sCurrent == this) sCurrent = nullptr;
}

CWinDragger* CWinDragger::Current() {
    return sCurrent;
}

void CWinDragger::RunDrag(CMouseTracker* t) {
    CDragger::RunDrag(t);
    // A gesture whose button the tracker saw go up already carries nothing anywhere.
    if (t && !t->ButtonHeld()) return;
    // The targets may take and drop references while the loop runs.
    AddRef();
    TempRef<CWinDragger> held(this);
    TInProgramDragData data;
    uint32_t effect = kDropEffectNone;
    DoDragDrop(data, kDropEffectMove | kDropEffectCopy, &effect);
}

uint8_t CWinDragger::ModifiersOfKeys(uint32_t keys) {
    uint8_t modifiers = 0;
    if (keys & kMKControl) modifiers |= kModifierControl;
    if (keys & kMKShift) modifiers |= kModifierShift;
    if (keys & kMKAlt) modifiers |= kModifierAlt;
    return modifiers;
}

uint16_t CWinDragger::TrackDropPosition(CView* view, POINT screen, uint32_t keys) {
    if (!view) ThrowError(kStatusMissing);
    TPoint point(IntToFixed(screen.x), IntToFixed(screen.y));
    view->GlobalToLocal(&point, nullptr, 1);
    return DropHitTest(view, point, ModifiersOfKeys(keys), kHitSkipPlatformWindows);
}

bool CWinDragger::DropForeignData(bool copy) {
    if (!PrepareDrop(false)) return false;
    if (copy) SetDropOperation(kDropOperationCopy);
    SetDefaultIsCopy(copy);
    if (HandleDrop()) return true;
    // Files from another program dropped where documents are taken open, one by one.
    const int32_t accepted = AcceptedType();
    if (files.empty() || accepted < 0 || accepted >= DropTypes()->Count() ||
        (*DropTypes())[accepted].type != kDropTypeDocuments || !gApplication)
        return false;
    for (const std::string& path : files) {
        TValue file;
        MakeFileValue(path, &file);
        TempRef<TMessage> open(new TMessage(kMsgOpenDocument, nullptr));
        open->SetElement(kElemDirectObject, &file, true);
        if (CMsgDispatcher* dispatcher = gApplication->MsgDispatcher())
            dispatcher->PostMessage(open.Get(), gApplication, nullptr, 0);
    }
    return true;
}

bool CWinDragger::SetupForeignDrag(IHostClipboardSource& data) {
    files.clear();
    const std::vector<uint32_t> formats = data.Formats();
    if (std::find(formats.begin(), formats.end(), kClipboardFileList) == formats.end())
        return false;
    std::vector<uint8_t> list;
    // A list delivered already that holds no file offers nothing.
    if (data.Render(kClipboardFileList, &list) && !TakeDroppedFiles(data)) return false;
    AddDropType(kDropTypeFiles);
    AddDropType(kDropTypeDocuments);
    foreign = true;
    return true;
}

bool CWinDragger::TakeDroppedFiles(IHostClipboardSource& data) {
    std::vector<uint8_t> list;
    if (data.Render(kClipboardFileList, &list)) {
        files.clear();
        for (const std::u16string& path : HostPathsOfFileList(list))
            files.push_back(HostText::Utf16ToUtf8(path));
    }
    return !files.empty();
}

std::string CWinDragger::DroppedFile(int32_t index) const {
    if (index < 0 || static_cast<size_t>(index) >= files.size()) return {};
    return files[static_cast<size_t>(index)];
}
