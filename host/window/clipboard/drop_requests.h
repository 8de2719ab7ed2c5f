// TDropRequests: the data asked of another program's drag, and which request each reply
// answers. A drag's file list is asked for while it hovers (to show what the files would
// become) and its wanted data again at the drop; the replies come later, and a quick release
// can drop before the hover's reply arrives. Each reply is matched with its request, so that
// the hover's reply never stands in for the drop's data and a drop finishes once.
#pragma once

#include <string>

class TDropRequests {
public:
    enum class TReply { kNone, kPeek, kDrop };

    // The hover's request of `target` for the drag; a drag is asked once on its way in.
    void AskPeek(const void* drag, const std::string& target);
    // Whether the drag was asked on its way in already.
    bool Peeked(const void* drag) const { return drag && drag == peeked; }
    // The drop's request of `target`; the hover's reply, when it still comes, is then ignored.
    void AskDrop(const void* drag, const std::string& target);
    // Which request a reply of `target` for the drag answers: a hover's reply after the drop
    // began, a second reply to the drop and a reply nobody asked for answer none.
    TReply Answer(const void* drag, const std::string& target);
    // The drag is over: a later reply of it answers nothing.
    void End();

private:
    // Replies come in the order of the requests; a drag asks once on its way in.
    const void* peeked = nullptr;
    const void* peekAwaited = nullptr;
    std::string peekTarget;
    const void* dropAwaited = nullptr;
    std::string dropTarget;
    bool dropping = false;
};

inline void TDropRequests::AskPeek(const void* drag, const std::string& target) {
    peeked = drag;
    peekAwaited = drag;
    peekTarget = target;
    dropping = false;
}

inline void TDropRequests::AskDrop(const void* drag, const std::string& target) {
    if (drag != peeked) peekAwaited = nullptr; // another drag's reply answers nothing now
    peeked = drag;
    dropAwaited = drag;
    dropTarget = target;
    dropping = true;
}

inline TDropRequests::TReply TDropRequests::Answer(const void* drag, const std::string& target) {
    if (!drag) return TReply::kNone;
    // The hover's request went first: its reply comes first, even after the drop began.
    if (drag == peekAwaited && target == peekTarget) {
        peekAwaited = nullptr;
        return dropping ? TReply::kNone : TReply::kPeek;
    }
    if (drag == dropAwaited && target == dropTarget) {
        dropAwaited = nullptr;
        return TReply::kDrop;
    }
    return TReply::kNone;
}

inline void TDropRequests::End() {
    peeked = nullptr;
    peekAwaited = nullptr;
    dropAwaited = nullptr;
    dropping = false;
}
