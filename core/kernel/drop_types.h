// What a drag offers a drop target, and what the target's test of a drop answers. The drag
// itself (CDragger) lives with the platform's drag and drop; targets in any area reach its
// types through this interface.
#pragma once

#include <cstdint>

class TTypesArray;

class IDropTypes {
public:
    // The types the drag offers, in order (the first entry of each is its 32-bit type).
    virtual const TTypesArray* DropTypes() const = 0;

protected:
    ~IDropTypes() = default;
};

// The answer of a drop test: the position of the accepted type among the drop types, and the
// target's verdict.
struct TActaDropTestResult {
    int32_t typeIndex = -1;
    int32_t verdict = 0;
};
