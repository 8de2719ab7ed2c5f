// CMivoView: the container view that shows a component in one of the places where it is shown:
// a container of the component (its container number) or a link of a text chain (the chain's
// number and the position in it). Beside the sub-views of a container it keeps the mapping of
// its contents, the ink of its background and a word of component-view flags. This form keeps
// those and the reuse of views no container holds; display, hit testing and layout come with
// the component views' own work.
#pragma once

#include "graphics/values/ink.h"
#include "graphics/values/matrix.h"
#include "ui/views/container.h"

#include <cstdint>

constexpr uint32_t kCMivoViewClassTag = 0x0146B842;

// Component-view flags: the clip flags, read by the view that embeds this one; a drop goes into
// the sub-views; the view is not intersected by an object above it, so it may draw unclipped.
constexpr uint16_t kMivoViewClipFlags = 0x011F;
constexpr uint16_t kMivoViewDropInSubViews = 0x0020;
constexpr uint16_t kMivoViewUncovered = 0x0080;

class CMivoView : public CContainer {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    // A view bound to container `containerNumber` of its component (0: none), or, with a
    // chain position, to that position of text chain `containerNumber`.
    explicit CMivoView(const CObject* owner = nullptr, int16_t containerNumber = 0,
                       int16_t chainPosition = 0)
        : CContainer(owner), containerNumber(containerNumber), chainPosition(chainPosition) {}

    int16_t ContainerNumber() const { return containerNumber; }
    int16_t ChainPosition() const { return chainPosition; }

    // Subclasses reset their own state; the base mapping becomes the identity.
    virtual void ResetMapping() { mapping.SetIdentity(); }
    // The mapping applies the matrix around `about` (in the superview's coordinates): the
    // point stays where it is, the contents turn and scale around it.
    void SetMapping(const TSMatrix& matrix, const TPoint& about);
    const TSMatrix& Mapping() const { return mapping; }
    // The hilite mode the view's selection should show in: 0 active; the window's and the
    // selection's states refine it with the component views' own work.
    virtual uint8_t DesiredHilite() { return 0; }

    void SetInk(const RInk& newInk) { ink = newInk; }
    RInk BackgroundInk() override { return ink; }

    uint16_t MivoViewFlags() const { return mivoViewFlags; }
    void SetMivoViewFlags(uint16_t bits, bool on) {
        mivoViewFlags = on ? (mivoViewFlags | bits) : (mivoViewFlags & ~bits);
    }

private:
    RInk ink;
    int16_t containerNumber = 0;
    int16_t chainPosition = 0;
    TSMatrix mapping;
    uint16_t mivoViewFlags = 0;
};

// The first view of a views field (see ui/views/view_list.h) that no superview holds and that shows
// that container number and chain position, with a reference for the caller; null when there
// is none. The views are component views.
CMivoView* ViewsRecycleView(CObject* views, bool isList, int32_t containerNumber,
                            int32_t chainPosition);
