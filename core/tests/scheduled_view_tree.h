// A small tree of nodes standing in for views, and the views as the view update scheduler sees
// them, noting what applying a group does: for the scheduler's tests and its benchmark.
#pragma once

#include "core/kernel/object.h"
#include "core/layout/view_update_scheduler.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace scheduled_view_tree {

struct TNode : CObject {
    explicit TNode(const char* n, TNode* super = nullptr) : name(n), superView(super) {
        if (super) super->subViews.push_back(this);
    }
    std::string name;
    TNode* superView;
    std::vector<TNode*> subViews;
    bool hidden = false, shown = false, containsDirty = false, doesLayout = false, ignored = false,
         layoutDirty = false, passesUp = false;
};

inline TNode* N(CObject* o) {
    return static_cast<TNode*>(o);
}

// Counts each view told of a change; with `logging` also notes it by name ("a on"), and each
// layout ("layout root").
struct TViews final : IScheduledViews {
    CObject* SuperView(CObject* v) override { return N(v)->superView; }
    void EachSubView(CObject* v, void (*visit)(CObject*, void*), void* data) override {
        for (TNode* sub : N(v)->subViews)
            visit(sub, data);
    }
    bool IsHidden(CObject* v) override { return N(v)->hidden; }
    void SetHidden(CObject* v, bool on) override { N(v)->hidden = on; }
    bool IsShown(CObject* v) override { return N(v)->shown; }
    void SetShown(CObject* v, bool on) override { N(v)->shown = on; }
    bool ContainsDirtyLayout(CObject* v) override { return N(v)->containsDirty; }
    bool DoesLayout(CObject* v) override { return N(v)->doesLayout; }
    bool IgnoredForLayout(CObject* v) override { return N(v)->ignored; }
    void SetLayoutDirty(CObject* v) override { N(v)->layoutDirty = true; }
    bool PassesLayoutUp(CObject* v) override { return N(v)->passesUp; }
    void ShownChanged(CObject* v, bool on) override {
        ++told;
        if (logging) log.push_back(N(v)->name + (on ? " on" : " off"));
        if (onTold) onTold(v, on);
    }
    void LayOut(CObject* root) override {
        if (logging) log.push_back("layout " + N(root)->name);
    }
    bool logging = true;
    // What a view does when told, as a window that closes other views on hearing it left.
    std::function<void(CObject*, bool)> onTold;
    int64_t told = 0;
    std::vector<std::string> log;
};

} // namespace scheduled_view_tree
