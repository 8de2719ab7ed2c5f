// The small views that dialogs, panels and palettes are put together from: a placeholder that
// keeps a place in a view tree, a container control that only holds others, a box (a container
// framed by the platform's box view) and a separator line with an optional title (drawn by the
// platform's separator). Each is made from a template or a construction message through the
// constructor list; the box and the separator draw nothing themselves and talk to their
// platform part only through its implementation interface.
#pragma once

#include "ui/views/controls/controls.h"

#include <cstdint>

class CStr;
class IBoxViewImpl;
class ISeparatorLineImpl;

constexpr uint32_t kCPlaceHolderClassTag = 0x1B1042;
constexpr uint32_t kCContainerViewClassTag = 0x1CC042;
constexpr uint32_t kCBoxViewClassTag = 0x1CE042;
constexpr uint32_t kCSeparatorLineClassTag = 0x1BA842;
// Constructor tags: the placeholder, the container and the box are made under their class tags;
// the separator under a tag of its own.
constexpr uint32_t kSeparatorLineConstructor = 0x1BA816;

// Template formats (the program's dialog templates): a box (tag, frame, kind, box flags) and a
// separator line (tag, frame, line flags, title).
constexpr uint32_t kFmtBoxView = 0x1CE040;
constexpr uint32_t kFmtSeparatorLine = 0x1BA840;

// Elements of the construction messages.
constexpr uint32_t kElemLayoutClass = 0x6503A;
constexpr uint32_t kElemLayoutSpec = 0x6D81A;
constexpr uint32_t kElemBoxKind = 0x1CE01A;
constexpr uint32_t kElemBoxFlags = 0x1CE017;
constexpr uint32_t kElemLineFlags = 0x1BA817;

// Features: the one panels report too (keyboard navigation enters the view's controls), and a
// container control's second one.
constexpr uint32_t kFeatureControlParent = 0x710B7;
constexpr uint32_t kFeatureHoldsControls = 0x710C7;

// Line flags of the separator: no title (a given one is ignored); the title's parameters are
// filled from the panel's target at the first set-up.
constexpr uint16_t kLineNoTitle = 0x0002;
constexpr uint16_t kLineTitleParams = 0x0004;
// The size of a placeholder made without a frame (points).
constexpr int32_t kPlaceHolderSide = 7;
// The help-balloon needs a container control declares.
constexpr uint16_t kContainerViewHINeeds = 0x40;
// State word A: the passes a view draws in itself (a separator draws in none).
constexpr uint16_t kStateDrawPasses = 0xF000;

class CPlaceHolder : public CView {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CPlaceHolder(const CObject* owner, CView* parent, const TRect* frame, uint32_t tag);
};

class CContainerView : public CControl {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CContainerView(const CObject* owner, CView* parent, const TRect* frame, uint32_t tag,
                   uint32_t layoutClass, const TResSpec* layoutSpec, CScript* script,
                   uint16_t viewFlags);
    bool HasFeature(uint32_t feature) override;
};

class CBoxView : public CContainer {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CBoxView(const CObject* owner, CView* parent, int16_t kind, const TRect* frame, uint32_t tag,
             uint32_t layoutClass, const TResSpec* layoutSpec, uint16_t boxFlags,
             uint16_t viewFlags);
    ~CBoxView() override;

    bool HasFeature(uint32_t feature) override;
    int16_t Kind() const { return kind; }
    uint16_t BoxFlags() const { return boxFlags; }
    IBoxViewImpl* Impl() const { return impl; }

private:
    IBoxViewImpl* impl = nullptr; // held by the aggregate
    int16_t kind = 0;
    uint16_t boxFlags = 0;
};

class CSeparatorLine : public CControl {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CSeparatorLine(const CObject* owner, CView* parent, const TRect* frame, uint32_t tag,
                   uint16_t lineFlags, const CStr* title, int16_t textStyle, uint16_t controlFlags,
                   uint16_t viewFlags);
    ~CSeparatorLine() override;

    // The control's; then, once, the title's parameters filled from the panel's target.
    void Setup(uint16_t flags) override;
    uint16_t LineFlags() const { return lineFlags; }
    ISeparatorLineImpl* Impl() const { return impl; }

private:
    ISeparatorLineImpl* impl = nullptr; // held by the aggregate
    uint16_t lineFlags = 0;
};
