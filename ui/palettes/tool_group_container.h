// The tool-group container: the view inside a palette that holds the program's tools and
// tool-command groups, made from a description (commands, every tool-command group in its
// configured order, views from templates, separators), and arranges them in rows.
#pragma once

#include "ui/views/container.h"

#include <cstdint>
#include <vector>

constexpr uint32_t kCToolGroupContainerClassTag = 0x1B2042;
// What the container answers for kPropToolGroupKind: kToolGroupsWithMilieu when it shows groups
// that depend on the milieu, else kToolGroupsPlain.
constexpr uint32_t kPropToolGroupKind = 0x1B201A;
constexpr int32_t kToolGroupsPlain = 1;
constexpr int32_t kToolGroupsWithMilieu = 3;
// Layout request flags: all elements in one row, or in one column.
constexpr uint32_t kToolLayoutOneRow = 0x10000;
constexpr uint32_t kToolLayoutOneColumn = 0x20000;

// Kinds of the elements of a description and of the layout group.
constexpr uint8_t kToolElementCommand = 0;
constexpr uint8_t kToolElementGroups = 1;
constexpr uint8_t kToolElementTemplate = 2;
constexpr uint8_t kToolElementMilieu = 3;
constexpr uint8_t kToolElementSeparator = 4;
// Descriptor bit: the reference is a stored command name, not a 32-bit id.
constexpr uint16_t kToolElementByName = 0x10;

// One element as the rows arrange it, in layout units.
struct TToolRowElement {
    float width = 0, height = 0;
    float marginLeft = 0, marginTop = 0, marginRight = 0, marginBottom = 0;
    uint8_t kind = kToolElementCommand; // kToolElementSeparator is placed, never stretched
    int16_t weight = 0;
    bool rowStart = false;
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// The rows' size for the elements and, with `place`, their rectangles. `width` is the room
// across (0: the preferred width of a block somewhat wider than high); in one row or column
// `heightMode` (2 replace, 4 at most, 5 at least) says how `height` bounds the extent.
struct TToolRowsResult {
    float width = 0, height = 0;
};
TToolRowsResult ArrangeToolRows(std::vector<TToolRowElement>& elements, float width, uint32_t flags,
                                int8_t heightMode, float height);
// The preferred width of a free arrangement.
float PreferredToolRowsWidth(const std::vector<TToolRowElement>& elements);

class CToolGroupContainer : public CContainer {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    // Builds its content from the description's bytes (a 16-bit count, then per element a
    // 16-bit descriptor, its reference and its creation data).
    CToolGroupContainer(const CObject* owner, const std::vector<uint8_t>& description,
                        int16_t value);

    // Adds the elements of a description before `before` (at the end when null); a damaged
    // description ends where the damage is; commands that cannot be found are skipped.
    void BuildContent(const uint8_t* bytes, int32_t size, CView* before);

    struct TElement {
        uint8_t kind = 0;
        CView* view = nullptr; // a sub-view, not counted here
    };
    const std::vector<TElement>& Elements() const { return elements; }
    bool HasMilieu() const { return hasMilieu; }
    int16_t MilieuPalette() const { return milieuPalette; }
    int32_t MilieuPosition() const { return milieuPosition; }
    int16_t Value() const { return value; }

    void DesiredSizeSelf(TLayoutPB* request) override;
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    bool HasFeature(uint32_t feature) override;

private:
    void Add(uint8_t kind, CView* view, CView* before);

    std::vector<uint8_t> description;
    std::vector<TElement> elements;
    bool hasMilieu = false;
    int16_t milieuPalette = 0;
    int32_t milieuPosition = 0;
    int16_t value = 0;
};
