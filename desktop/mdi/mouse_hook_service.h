// The mouse-hook service: mouse commands register for a range of window kinds and are asked,
// newest first, about every mouse-down and cursor question in those windows before the window
// behaviours handle them. It also starts the mouse-reference mode of the MDI frame. The frame
// makes the one service of the program at desktop set-up and registers it.
#pragma once

#include "core/kernel/interface_impl.h"
#include "core/numeric/fixed_geometry.h"
#include "ui/mouse/mouse_hook_interfaces.h"

#include <cstdint>
#include <list>

class CMDIFrame;
class CView;

namespace Sorvex::Win {

class XMDIMouseReferenceHook;

class XWinMouseHookService final
    : public XBase<TInterfaceList<IMouseHookService, IMouseReferenceHookService>> {
public:
    explicit XWinMouseHookService(CMDIFrame* frame);
    ~XWinMouseHookService() override;

    // IMouseHookService
    int32_t AddMouseHook(int16_t firstKind, int16_t lastKind, int32_t value,
                         IVLUnknown* events) override;
    void RemoveMouseHook(int32_t id) override;
    // IMouseReferenceHookService
    IVLUnknown* CreateReferenceHook(int32_t firstKind, int32_t lastKind, int32_t value,
                                    IVLUnknown* events, const TGUID& iid) override;

    // For the window behaviours: the commands' answer to a mouse-down (0: nobody took it) and
    // to a cursor question (with kCursorUndecided: the window decides).
    int32_t DispatchMouseDown(CView* view, uint8_t button, int32_t clicks, const ::TPoint& point,
                              uint32_t time, uint8_t modifiers, IVLUnknown* extra);
    int16_t CheckCursor(CView* view, const ::TPoint& point, uint8_t modifiers);

    CMDIFrame* Frame() const { return frame; }
    // The frame goes: the service no longer reaches it.
    void ForgetFrame() { frame = nullptr; }
    XMDIMouseReferenceHook* CurrentReferenceHook() const { return referenceHook; }
    void SetCurrentReferenceHook(XMDIMouseReferenceHook* hook) { referenceHook = hook; }
    uint32_t LastId() const { return lastId; }
    // Lets the ids run on from `id` (tests of the wrap).
    void SetLastId(uint32_t id) { lastId = id; }
    int32_t EntryCount() const { return static_cast<int32_t>(entries.size()); }

private:
    struct TEntry {
        uint32_t id;
        IMouseEvents* events; // one reference
        int16_t firstKind;
        int16_t lastKind;
        int32_t value;
    };
    bool IsRegistered(uint32_t id) const;
    // A copy of the entries, each counted while the copy lives: a command may remove entries
    // while it answers, so walks go over a copy and skip the entries removed meanwhile.
    struct THeldWalk {
        explicit THeldWalk(const std::list<TEntry>& from);
        THeldWalk(const THeldWalk&) = delete;
        THeldWalk& operator=(const THeldWalk&) = delete;
        ~THeldWalk();
        std::list<TEntry> entries;
    };
    // The kind of the view's window, or false when the view has none.
    static bool WindowKindOf(CView* view, int32_t* kind);

    CMDIFrame* frame;                                // not counted
    XMDIMouseReferenceHook* referenceHook = nullptr; // not counted
    std::list<TEntry> entries;                       // newest first
    uint32_t lastId = 0;
};

// The program's service while it lives, else null.
extern XWinMouseHookService* gMouseHookService;

} // namespace Sorvex::Win
