// CDummyComp: the placeholder that stands in for a component whose kind this program lacks (an
// extension that is missing here). It keeps the component's place, index, flags, containers and
// property lists, so that the document shows, changes around it and saves; its cluster is never
// written back, so the file still holds the missing kind's data for a program that has it. Its
// views draw a description naming the component and the kind's recorded class name.
//
// The views live in the user-interface area above this one: it installs how a placeholder view
// is made, and each view tells its component when it goes.
#pragma once

#include "components/kernel/container_views.h"
#include "components/kernel/mivo_component.h"

#include <cstdint>
#include <vector>

class CStr;
struct TRect;

constexpr uint32_t kCDummyCompClassTag = 0x14A9842;
// A placeholder cannot be copied, pasted or torn off.
constexpr int32_t kStatusPlaceholderNoCopy = static_cast<int32_t>(0x814A9818);
// A view made without an extent: 200 x 200 points.
constexpr int32_t kPlaceholderViewSide = 0xC80000;
// The description text of string list 3000: ^0 the name, ^1 the recorded class name.
constexpr int32_t kTextPlaceholderDescription = 46;

class CDummyComp : public CMivoComponent {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // A new placeholder: openable and offering auto-delete (auto-delete as every new one).
    CDummyComp(const CObject* owner, int32_t index);
    CDummyComp(const RItem& item, TClassInstanceSize size);
    ~CDummyComp() override;

    CObject* Clone(TClonePB* pb) override;
    // Reading tells it the missing kind's class name (-13); writing names it again with the
    // placeholder as the class to read it as.
    void FlattenExtra(int16_t phase, void* parameterBlock) override;
    CStr* CreateDefaultName() override { return nullptr; }
    // Its views (CObject* elements, not counted): kViewKindOwnWindow those of its own window,
    // kViewKindContainer the others, any other kind none; without kind all. Null without views.
    TIterator* GetViewsIterator(const TValue* filter, uint32_t viewKind) override;

    // The recorded class name of the missing kind, or null.
    const CStr* ClassName() const { return className; }
    // Text 46 of string list 3000 with the component's name and the class name (empty without
    // one); the caller owns it.
    CStr* DescriptionText();

    // The make-view message: a view of the frame (0, 0, extent), 200 x 200 points without one,
    // for the slot of the address (0 without), the chain position and kind; answers 0 with the
    // view (one reference for the caller) in *out.
    int32_t CreateViewMsg(const TAddress* address, int16_t chainPosition, uint32_t kind,
                          const TPoint* extent, CObject** out);
    // A view of this component comes and goes (its own constructor and destructor).
    void AddView(CObject* view, bool ownWindow);
    void RemoveView(CObject* view);
    int32_t ViewCount() const { return static_cast<int32_t>(views.size()); }

    // How the user interface makes a placeholder view in `home` (null when it cannot).
    using TViewMaker = CObject* (*)(CObject* home, CDummyComp* component, int16_t slot,
                                    int16_t chainPosition, const TRect& frame, bool ownWindow);
    // Installs the maker; answers the one it replaces.
    static TViewMaker SetViewMaker(TViewMaker maker);

private:
    struct TView {
        CObject* view;
        bool ownWindow;
    };
    std::vector<TView> views;  // not counted: each view takes itself out as it goes
    CStr* className = nullptr; // owned
};
