// The title of a list entry drawn with a small shape beside its name (value type 0x123040): the
// icon's resource, the name and the shape. The record's receiver owns the name and the one
// reference of the shape; ReleaseIconShapeTitle gives both back.
#pragma once

#include "core/kernel/resource_spec.h"
#include "core/strings/str.h"
#include "graphics/shapes/shape.h"

struct TIconShapeTitle {
    TResSpec icon;
    CStr* name = nullptr;
    TShapeData* shape = nullptr; // one reference
};
constexpr uint32_t kTypeIconShapeTitle = 0x123040;

inline void ReleaseIconShapeTitle(TIconShapeTitle& title) {
    if (title.name) title.name->Release();
    title.name = nullptr;
    TShapeData::Drop(title.shape);
    title.shape = nullptr;
}
