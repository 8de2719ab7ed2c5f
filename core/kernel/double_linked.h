// TDoubleLinked: an intrusive ring node embedded in the objects it links. An unlinked node
// points to itself; a list head is a node of the same kind. Static heads may be linked into
// before their constructor runs: the keep-links constructor and AddBehindWithInit allow it.
#pragma once

struct TDoubleLinked {
    TDoubleLinked* next;
    TDoubleLinked* prev;

    TDoubleLinked() : next(this), prev(this) {}
    // With keepLinks, a node that something already linked (next not null) keeps its links.
    explicit TDoubleLinked(bool keepLinks);
    ~TDoubleLinked() { Remove(); }
    TDoubleLinked(const TDoubleLinked&) = delete;
    TDoubleLinked& operator=(const TDoubleLinked&) = delete;

    // Unlinks the node and makes it a ring of its own.
    void Remove();
    // Moves the node from its ring to right after p.
    void AddBehind(TDoubleLinked* p);
    // The same, taking a p whose next is null as an empty ring (a static head not yet built).
    void AddBehindWithInit(TDoubleLinked* p);
    bool IsAlone() const { return next == this || next == nullptr; }
};
