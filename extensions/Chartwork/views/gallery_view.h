// CGGalleryView: the dialog control in which the user picks a chart's kind from the chart
// gallery. It shows the entries of one gallery group as a grid of pictures, frames the chosen
// entry and hands the choice to its panel's target: at once, or, in a dialog that delays its
// commands, when the dialog is confirmed. The choice goes as the group's name and the entry's
// number, or (record mode) as one record of the group tag and the entry.
#pragma once

#include "ui/views/controls/controls.h"

#include <cstdint>

class TMessage;

constexpr uint32_t kCGGalleryViewClassTag = 0x16D1842;
// The template format of a gallery view: its tag and frame.
constexpr uint32_t kFmtCgGalleryView = 0x16D1840;

// Properties of the view: the group number (two tags), the module's list of group names, the
// help text of the chosen entry, record mode.
constexpr uint32_t kPropCgGalleryGroup = 0x19C03A;
constexpr uint32_t kPropCgGalleryGroupNumber = 0x16D181A;
constexpr uint32_t kPropCgGalleryGroupNames = 0x19C04A;
constexpr uint32_t kPropCgGalleryBalloon = 0x16A802A;
constexpr uint32_t kPropCgGalleryRecordMode = 0x16D182A;
// The properties of the target that carry the choice: the record (record mode), the group's
// name and the entry (plain mode).
constexpr uint32_t kPropCgGalleryChoice = 0x16A80BA;
constexpr uint32_t kPropCgGalleryGroupName = 0x16A8907;
constexpr uint32_t kPropCgGalleryEntry = 0x16A88C7;
// The control flag of record mode.
constexpr uint16_t kControlCgGalleryRecord = 0x0800;

// Cell geometry in points: a cell, the picture's square in it (from 5 to 85), the frame of the
// chosen entry grown around that square, and the square a click counts in (1 to 88, shrunk).
constexpr int32_t kCgGalleryCell = 87;
constexpr int32_t kCgGalleryPictureFrom = 5;
constexpr int32_t kCgGalleryPictureTo = 85;
constexpr int32_t kCgGalleryClickFrom = 1;
constexpr int32_t kCgGalleryClickTo = 88;
constexpr Fixed kCgGalleryFrameGrow = 0x38000;  // 3.5 points
constexpr Fixed kCgGalleryFrameWidth = 0x20000; // 2 points

class CGGalleryView : public CControl {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // A view of a window template (its tag and frame come with the template).
    explicit CGGalleryView(const CObject* owner);
    CGGalleryView(const CObject* owner, CView* parent, const TRect* frame, uint16_t controlFlags,
                  uint16_t viewFlags);
    ~CGGalleryView() override;

    int16_t Group() const { return group; }
    int16_t Chosen() const { return chosen; }
    bool RecordMode() const { return (ControlFlags() & kControlCgGalleryRecord) != 0; }
    // The group's tag (the module's n-th group header), 0 when there is none.
    uint32_t GroupTag() const;
    // The grid: columns and rows of 87-point cells in the view (at least one each).
    int32_t Columns() const;
    int32_t Rows() const;
    // The picture square of entry m (from 1), in the view's points.
    TRect PictureRect(int32_t m) const;
    // The entry whose click square holds the point (the last one wins); 0 for none.
    int16_t EntryAt(const TPoint& where) const;
    // How many times the view told its observers about a change.
    int32_t Announcements() const { return announcements; }

    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;
    // Takes the target's choice: its group and entry, the entry kept within the group.
    void Setup(uint16_t flags) override;
    // Enters the view as its panel's delayed command when the panel delays commands.
    void HierachyChange(THierachyInfo* info, int32_t kind) override;
    int32_t AquireSel(uint16_t how) override;
    // A click on another entry chooses it; the choice is applied later.
    int32_t HandleMouseDown(int32_t button, const TPoint& where, uint32_t modifiers, uint8_t clicks,
                            int16_t part, int32_t extra, CMouseCommand* command,
                            TEventData* event) override;
    void Draw(IFocus* focus, uint16_t pass) override;
    // A control that draws its pictures itself.
    bool HasFeature(uint32_t feature) override;

    // Hands the chosen entry to the target once (nothing without one or without a panel).
    void Apply();
    int32_t DelayedApply(TMessage* message);

private:
    void Announce();
    void EnterDelayed();

    int16_t group = 1;
    int16_t chosen = 0;
    int32_t announcements = 0;
};

constexpr uint32_t kCGGalleryGroupsViewClassTag = 0x16D1A42;
constexpr uint32_t kFmtCgGalleryGroupsView = 0x16D1A40;

// The gallery dialog's choice of group: a column of cells, one per gallery group, each showing
// the group's first entry. A click on a cell shows that group's entries in the dialog's
// gallery view; the group shown there is framed.
class CGGalleryGroupsView : public CControl {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    explicit CGGalleryGroupsView(const CObject* owner);

    // The gallery view beside it in the dialog (the first one in its superview), or null.
    CGGalleryView* Gallery() const;
    // The group whose cell holds the point; 0 for none.
    int16_t GroupAt(const TPoint& where) const;

    int32_t HandleMouseDown(int32_t button, const TPoint& where, uint32_t modifiers, uint8_t clicks,
                            int16_t part, int32_t extra, CMouseCommand* command,
                            TEventData* event) override;
    void Draw(IFocus* focus, uint16_t pass) override;
    bool HasFeature(uint32_t feature) override;
};
