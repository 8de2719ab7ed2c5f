// The view update scheduler: the program-wide keeper of the open layout groups and visibility
// groups. Changes of a view's hidden or shown state, and views whose layout must run, are
// collected into a group and applied together when the last holder releases it; a group is
// shared by every change within the subtree of its root, so nested changes apply once.
//
// The scheduler knows views only as objects: what it needs of them (superview, sub-views,
// flag bits, and what applying a group does) it asks through IScheduledViews, which the views
// install when the library loads. Without it nothing is scheduled.
//
// Callers: a view's SetVisible (ScheduleVisible); attaching and detaching views (ScheduleShown
// in the shared group, or in a group of its own); a view's destructor (ForgetView); resizes
// of views that do layout (TLayoutGroup around the change).
#pragma once

#include <cstdint>

class CObject;

class IScheduledViews {
public:
    virtual CObject* SuperView(CObject* view) = 0;
    // Calls visit(sub, data) for each direct sub-view, in order.
    virtual void EachSubView(CObject* view, void (*visit)(CObject* sub, void* data),
                             void* data) = 0;
    virtual bool IsHidden(CObject* view) = 0;
    // The hidden flag only.
    virtual void SetHidden(CObject* view, bool hidden) = 0;
    // Whether the view is shown on screen, and the bit that says so.
    virtual bool IsShown(CObject* view) = 0;
    virtual void SetShown(CObject* view, bool shown) = 0;
    virtual bool ContainsDirtyLayout(CObject* view) = 0;
    virtual bool DoesLayout(CObject* view) = 0;
    virtual bool IgnoredForLayout(CObject* view) = 0;
    virtual void SetLayoutDirty(CObject* view) = 0;
    // Whether the view's layout is run by its superview's (it takes part in the superview's
    // layout, is no layout root, and the superview does layout).
    virtual bool PassesLayoutUp(CObject* view) = 0;
    // Applying a visibility group: the view came on screen or left it (it ends the group in
    // another state than it began it in).
    virtual void ShownChanged(CObject* view, bool shown) = 0;
    // Applying a layout group: lays out the root, whose dirty views were collected.
    virtual void LayOut(CObject* root) = 0;

protected:
    ~IScheduledViews() = default;
};

extern IScheduledViews* gScheduledViews;

// A layout group: while one is open on a subtree, the views whose layout must run are
// collected, and laid out once when the last holder lets go.
class TLayoutGroup {
public:
    struct TData;

    // Opens (or joins) the group whose root contains the view; a group whose root lies inside
    // the view is re-rooted to it.
    explicit TLayoutGroup(CObject* view, uint16_t flags = 0);
    // Applying the group may fail; a failure while another exception unwinds is dropped.
    ~TLayoutGroup() noexcept(false);
    TLayoutGroup(const TLayoutGroup&) = delete;
    TLayoutGroup& operator=(const TLayoutGroup&) = delete;

    // Records a view whose layout must run when the group is applied.
    void AddDirtyView(CObject* view);
    void AddView(CObject* view) { AddDirtyView(view); }
    // Takes over another group's views, so they are laid out once, with this group. This
    // group's root stays when the other's lies inside it; else the root widens to the nearest
    // view that holds both, so neither subtree is left out (roots in separate trees keep this
    // root). The same record merges with nothing.
    TLayoutGroup& operator|=(TLayoutGroup& other);
    // Drops the recorded views that lie strictly below the view; a null view drops them all.
    void ForgetSubViews(CObject* view);
    // Drops the recorded views whose layout is run, directly or through the superviews that
    // their layout passes up to, by the view's.
    void ForgetLayoutGroup(CObject* view);
    CObject* Root() const;
    // Whether the view is recorded to be laid out, for checks.
    bool HoldsView(CObject* view) const;
    // Lets go of the record before the group ends (the last holder applies it now); the
    // group then holds nothing and its operations do nothing.
    void Clear();

    static TData* AcquireGroupData(CObject* view, uint16_t flags);
    // The last release applies the group.
    static void ReleaseGroupData(TData* data);

private:
    TData* data;
};

// A visibility group: changes of the shown state of the views of a subtree, applied in their
// order when the last holder lets go.
class TVisibilityGroup {
public:
    struct TData;

    explicit TVisibilityGroup(CObject* view);
    ~TVisibilityGroup() noexcept(false);
    TVisibilityGroup(const TVisibilityGroup&) = delete;
    TVisibilityGroup& operator=(const TVisibilityGroup&) = delete;

    // The open shared group whose root contains the view (re-rooted as for layout groups),
    // else a new one; counted.
    static TData* AcquireGroupData(CObject* view);
    // A new group that no other change joins.
    static TData* AcquireOwnGroupData(CObject* view);
    static void ReleaseGroupData(TData* data);

private:
    TData* data;
};

// Shows or hides the view: nothing when its hidden flag already matches; else sets the flag,
// collects dirty layout when it becomes visible, marks the superview's layout dirty when that
// does layout and the view is not ignored for layout, and, when the superview is shown,
// records the view and its shown descendants as coming on or leaving the screen. Applied when
// the group is released: at once with `ownGroup`, else when the shared group closes.
void ScheduleVisible(CObject* view, bool visible, bool ownGroup);
// The same for the shown state alone (a view attached to or detached from a shown superview).
void ScheduleShown(CObject* view, bool shown, bool ownGroup);
// Removes the view from every open layout and visibility group (a view that goes away).
void ForgetView(CObject* view);

// How many groups are open, for checks.
int32_t OpenLayoutGroups();
int32_t OpenVisibilityGroups();
