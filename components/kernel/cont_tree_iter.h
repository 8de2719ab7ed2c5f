// TContTreeIter: walks the tree of containers above a token depth first: the start token
// first, then each container that shows its component, then the containers that show the
// component of that container, and so on (a text in a frame of a drawing on a page). On the
// way it can record the chain of containers that leads from a chosen container back to the
// start.
#pragma once

#include "core/kernel/iterator.h"
#include "core/kernel/token.h"

#include <cstdint>
#include <deque>
#include <memory>

class TValueList;

class TContTreeIter : public TIterator {
public:
    // The start token is copied.
    explicit TContTreeIter(const TToken* start);
    ~TContTreeIter() override;

    // The next token into the TToken* `out`: the start first, then the tree depth first. A
    // token whose object is gone throws kStatusMissing; one whose cluster head is no component
    // kStatusBadParameter.
    bool UPlusPlus(void* out) override;
    bool More() override { return true; }
    // Back to before the start; a chain being built receives the tokens of the open levels.
    void Reset() override;
    // From now on the chain receives, as the walk climbs back, each container above the
    // current token and the start last; it is emptied first and begins with the current token.
    void BuildChain(TValueList* chain);

private:
    // One level of the tree: the iterator of one component's containers (or its one
    // container, delivered at once) and the token delivered last.
    struct TFrame {
        std::unique_ptr<TIterator> containers;
        TToken delivered;
        bool savedChainFlag = false;
    };
    const TToken& CurrentToken() const;
    // Pops the top level; the chain takes the token below it while it is being built.
    void Pop();

    TToken start;
    TValueList* chain = nullptr; // not owned
    std::deque<TFrame> stack;    // growing keeps the lower levels in place
    bool started = false;
    bool chainFlag = false;
};
