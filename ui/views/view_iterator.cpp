/*
 * Walks views through iterators that share one pattern: PlusPlus hands out the next view without a
 * reference for the caller, and Reset starts again. The subtree walk keeps a stack of sub-view
 * iterators, one per open level, and holds the root and the view last returned. The adaptor wraps
 * any such iterator, filters its views and offers the current one through AcquireCurrent, which
 * needs a successful Next first.
 */
#include "ui/views/view_iterator.h"

#include "core/kernel/exception.h"
#include "ui/views/view.h"

#include <utility>

TViewHierIter::TViewHierIter(CView* r, int32_t d, uint16_t f) : root(r), depth(d), flags(f) {
    if (root) root->AddRef();
}

TViewHierIter::~TViewHierIter() {
    PopAll();
    SetCurrent(nullptr);
    if (root) root->Release();
}

// The new view is counted before the old one is released, so setting the same view again cannot
// destroy it.
void TViewHierIter::SetCurrent(CView* view) {
    if (view) view->AddRef();
    if (current) current->Release();
    current = view;
}

void TViewHierIter::PopAll() {
    for (TViewIterator* it : stack)
        it->Release();
    stack.clear();
}

// A view is entered on the call after the one that returned it, which gives the caller time for
// SkipSubViews. With depth 1 the root's sub-views are returned but not entered, since the stack
// already holds one level.
bool TViewHierIter::PlusPlus(CView** out) {
    if (finished || !root) return false;
    if (!started) {
        // The root is always entered, but returned only when asked for.
        started = true;
        SetCurrent(root);
        descend = true;
        if (flags & kHierIterWithRoot) {
            *out = root;
            return true;
        }
    }
    for (;;) {
        if (descend && current && static_cast<int32_t>(stack.size()) < depth) {
            if (TViewIterator* level = current->SubViews(flags & kHierIterSubViewFlags, nullptr))
                stack.push_back(level);
        }
        descend = false;
        CView* next = nullptr;
        // Drops used-up levels until one still has a view, which resumes the walk among the
        // siblings further up.
        while (!stack.empty() && !stack.back()->PlusPlus(&next)) {
            stack.back()->Release();
            stack.pop_back();
        }
        if (stack.empty()) {
            finished = true;
            SetCurrent(nullptr);
            return false;
        }
        if ((flags & kHierIterSkipHidden) && next->IsHidden()) continue; // nor entered
        SetCurrent(next);
        descend = true;
        *out = next;
        return true;
    }
}

// Turns false only once PlusPlus has run off the end, so true does not promise another view.
bool TViewHierIter::More() {
    return !finished && root;
}

void TViewHierIter::Reset() {
    PopAll();
    SetCurrent(nullptr);
    started = finished = descend = false;
}

// The vector must hold no null; a view listed twice is counted and returned twice.
TViewListIterator::TViewListIterator(std::vector<CView*> v) : views(std::move(v)) {
    for (CView* view : views)
        view->AddRef();
}

TViewListIterator::~TViewListIterator() {
    for (CView* view : views)
        view->Release();
}

bool TViewListIterator::PlusPlus(CView** out) {
    if (at >= views.size()) return false;
    *out = views[at++];
    return true;
}

TSingleViewIterator::TSingleViewIterator(CView* v) : view(v) {
    if (view) view->ZombieHold();
}

TSingleViewIterator::~TSingleViewIterator() {
    CObject::ZombieFree(view);
}

bool TSingleViewIterator::More() {
    return !done && CObject::TestZombie(view);
}

bool TSingleViewIterator::PlusPlus(CView** out) {
    // Asks again here, as the view may have died since the caller's own More.
    if (!More()) return false;
    done = true;
    *out = view;
    return true;
}

TViewIteratorAdaptor::TViewIteratorAdaptor(TViewIterator* it, bool hidden, bool ignored)
    : iterator(it), skipHidden(hidden), skipIgnored(ignored) {
    // A throw here skips the destructor, which may therefore rely on a non-null iterator.
    if (!iterator) ThrowError(kStatusMissing);
}

TViewIteratorAdaptor::~TViewIteratorAdaptor() {
    iterator->Release();
}

IVLUnknown* TViewIteratorAdaptor::AcquireInterface(const TGUID& iid) {
    if (!(iid == IID_IVLUnknown) && !(iid == IID_ISorvexIterateUnknown)) return nullptr;
    AddRef();
    return this;
}

int32_t TViewIteratorAdaptor::Release() {
    if (--refCount > 0) return refCount;
    delete this;
    return 0;
}

bool TViewIteratorAdaptor::Next() {
    CView* view = nullptr;
    while (iterator->PlusPlus(&view)) {
        if (skipHidden && view->IsHidden()) continue;
        if (skipIgnored && view->IgnoreForLayout()) continue;
        current = view;
        return true;
    }
    current = nullptr;
    return false;
}

void TViewIteratorAdaptor::Reset() {
    iterator->Reset();
    current = nullptr;
}

IVLUnknown* TViewIteratorAdaptor::AcquireCurrent(const TGUID& iid) {
    return current ? current->AcquireInterface(iid) : nullptr;
}
