// CContentsWindow: the document window of a component shown whole. It lays its contents out
// with a custom layout, always puts the component's name in its title, answers its title also
// under its own property tag and hands the default-selection message to its contents view.
#pragma once

#include "ui/component_views/mivo_view.h" // kMsgMakeDefaultSelection, handed to the contents view
#include "ui/component_views/mivo_window.h"

#include <cstdint>

struct TResSpec;

constexpr uint32_t kCContentsWindowClassTag = 0x1467842;
// The title list and the first pattern of a contents window.
constexpr int16_t kContentsWindowTitleList = 3000;
constexpr uint16_t kContentsWindowTitleIndex = 9;
// The custom layout that arranges the window's contents.
constexpr uint32_t kContentsWindowLayoutId = 0x1467817;
// The window's own name for its title property, and the feature it answers.
constexpr uint32_t kPropContentsWindowTitle = 0x14678DA;
constexpr uint32_t kFeatureContentsWindow = 0x1451A07;

class CContentsWindow : public CMivoWindow {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // A kind-80 window with the title list 3000 from pattern 9. `flags`, `spec`, `style` and
    // `extra` are the window's own and wait for the window layer; `value` is kept.
    CContentsWindow(const CObject* owner, uint32_t flags, const TResSpec* spec, uint16_t style,
                    uint16_t value, uint16_t extra);

    uint16_t Value() const { return value; }
    // The content's component name goes into the title; the window gets its custom layout when
    // it has none, and the icon of the component's type when the type has one.
    void Initialize(const TAddress& content, int16_t persistentIndex) override;
    bool HasFeature(uint32_t feature) override;
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;
    // The pull of the window's contents in the layout: 3.0 on both axes, 16.16.
    static TPoint Gravity();
    static void HideMouseTraces() {}
    static void ShowMouseTraces() {}
    // Message kMsgMakeDefaultSelection: delivered to the first sub-view (none: 0x8003B018; a
    // query: 0). Coming back while it is delivered, the sub-view makes a selection instead.
    int32_t MakeDefaultSelectionMsg(TMessage* message);
    // A window from the document's persistent window list keeps its selections there: 40
    // brings them up to date, 41 makes them the chain again, 11 (the window closes) frees them.
    void FlattenExtra(int16_t phase, void* data) override;

private:
    uint16_t value;
    bool inDefaultSelection = false;
};
