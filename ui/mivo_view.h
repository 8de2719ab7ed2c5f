// CMivoView: the container view that shows a component in a document: beside the sub-views of
// a container it keeps the mapping from the component's coordinates into its own, the ink of
// its background and a word of flags of its own. This form keeps those three; the display of
// the component and its layout come with the component views' own work.
#pragma once

#include "graphics/values/ink.h"
#include "graphics/values/matrix.h"
#include "ui/container.h"

#include <cstdint>

constexpr uint32_t kCMivoViewClassTag = 0x0146B842;

// Flags of the component view: it is not intersected by an object above it, so it may draw
// without clipping.
constexpr uint16_t kMivoViewUncovered = 0x0080;

class CMivoView : public CContainer {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    explicit CMivoView(const CObject* owner = nullptr) : CContainer(owner) {}

    // The mapping applies the matrix around the centre: the centre goes to the origin, the
    // matrix maps, and the origin goes back to the centre.
    void SetMapping(const TSMatrix& matrix, const TPoint& centre);
    const TSMatrix& Mapping() const { return mapping; }

    const RInk& Ink() const { return ink; }
    void SetInk(const RInk& newInk) { ink = newInk; }
    RInk BackgroundInk() override { return ink; }

    uint16_t MivoViewFlags() const { return mivoViewFlags; }
    void SetMivoViewFlags(uint16_t bits, bool on) {
        mivoViewFlags = on ? (mivoViewFlags | bits) : (mivoViewFlags & ~bits);
    }

private:
    TSMatrix mapping;
    RInk ink;
    uint16_t mivoViewFlags = 0;
};
