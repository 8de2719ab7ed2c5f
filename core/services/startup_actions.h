// Start-up actions: static objects of the main program and of the extension modules that create
// and release global services in an order no single place knows. Each links itself into the
// program-wide start-up list when its module's statics are built; RunStartups, called at fixed
// points of start-up, offers every waiting action its work again and again until a whole pass
// makes no progress. An action whose prerequisites are missing declines and is offered again at
// the next point. A finished action may move to the shut-down list, which RunShutdowns works off
// in the same way between the steps of quitting and a last time with the final flag.
#pragma once

#include "core/kernel/double_linked.h"

#include <cstddef>

namespace Sorvex {

// A node of an intrusive ring that knows the object it is embedded in.
template <class T>
class TDoubleLink {
public:
    TDoubleLink() = default;
    TDoubleLink(const TDoubleLink&) = delete;
    TDoubleLink& operator=(const TDoubleLink&) = delete;

    // The object holding a node of a ring of such objects.
    static T* Of(TDoubleLinked* node) {
        return static_cast<T*>(reinterpret_cast<TDoubleLink*>(reinterpret_cast<char*>(node) -
                                                              offsetof(TDoubleLink, link)));
    }
    bool IsLinked() const { return !link.IsAlone(); }

protected:
    ~TDoubleLink() = default;

    TDoubleLinked link;
};

class TStartupAction : public TDoubleLink<TStartupAction> {
public:
    // Appends the action at the end of the start-up list, or of the shut-down list when
    // shutdownOnly. The lists never delete an action: it lives as a static of its module.
    explicit TStartupAction(bool shutdownOnly = false);
    virtual ~TStartupAction();

    // The action's start-up work; answers whether it changed anything. An action must leave
    // the start-up list once its work is done, or RunStartups would not end. By default the
    // action only moves to the shut-down list.
    virtual bool DoStartup();
    // The action's shut-down work; answers whether it changed anything. By default the action
    // leaves its list.
    virtual bool DoShutdown(bool final);

    // Leaves whichever list holds the action and appends it at the end of the shut-down list.
    void MoveToShutdown();
    // Leaves whichever list holds the action; removing twice is harmless.
    void RemoveFromList() { link.Remove(); }

    // Passes over the start-up list until one makes no progress. Exceptions of an action go
    // to the caller, the lists as they stand at that moment.
    static void RunStartups();
    // The same over the shut-down list, offering each action the final flag.
    static void RunShutdowns(bool final);

    // The heads of the two rings, for walking them.
    static TDoubleLinked& StartupList();
    static TDoubleLinked& ShutdownList();
};

} // namespace Sorvex
