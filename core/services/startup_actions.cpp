#include "core/services/startup_actions.h"

namespace Sorvex {

namespace {

// Both heads are statics of this file. Actions of other files may link themselves before the
// heads' own constructors run: a head whose next is still null counts as an empty ring, and the
// keep-links constructor leaves what was linked before it.
TDoubleLinked sStartupHead(true);
TDoubleLinked sShutdownHead(true);

void InitIfUnbuilt(TDoubleLinked* head) {
    if (head->next == nullptr) head->next = head->prev = head;
}

void Append(TDoubleLinked* node, TDoubleLinked* head) {
    InitIfUnbuilt(head);
    node->Remove();
    node->AddBehind(head->prev);
}

bool InRing(const TDoubleLinked* node, const TDoubleLinked* head) {
    if (node == head) return true;
    for (const TDoubleLinked* p = head->next; p != head; p = p->next)
        if (p == node) return true;
    return false;
}

// One pass after another until a pass makes no progress. The successor is taken before the
// call: the action may leave the ring or move to the other one meanwhile. When the call took
// the successor out of this ring as well, walking on from it would run into another ring or
// circle forever: the pass ends there and, as something changed, a new one begins.
template <class Call>
void RunPasses(TDoubleLinked* head, Call call) {
    InitIfUnbuilt(head);
    bool progress = true;
    while (progress) {
        progress = false;
        for (TDoubleLinked* node = head->next; node != head;) {
            TDoubleLinked* next = node->next;
            if (call(TStartupAction::Of(node))) progress = true;
            if (!InRing(next, head)) {
                progress = true;
                break;
            }
            node = next;
        }
    }
}

} // namespace

TStartupAction::TStartupAction(bool shutdownOnly) {
    Append(&link, shutdownOnly ? &sShutdownHead : &sStartupHead);
}

TStartupAction::~TStartupAction() = default; // the ring node unlinks itself

bool TStartupAction::DoStartup() {
    MoveToShutdown();
    return true;
}

bool TStartupAction::DoShutdown(bool) {
    RemoveFromList();
    return true;
}

void TStartupAction::MoveToShutdown() {
    Append(&link, &sShutdownHead);
}

void TStartupAction::RunStartups() {
    RunPasses(&sStartupHead, [](TStartupAction* a) { return a->DoStartup(); });
}

void TStartupAction::RunShutdowns(bool final) {
    RunPasses(&sShutdownHead, [final](TStartupAction* a) { return a->DoShutdown(final); });
}

TDoubleLinked& TStartupAction::StartupList() {
    InitIfUnbuilt(&sStartupHead);
    return sStartupHead;
}

TDoubleLinked& TStartupAction::ShutdownList() {
    InitIfUnbuilt(&sShutdownHead);
    return sShutdownHead;
}

} // namespace Sorvex
