// The five options of one web export: how it is written (mode), whether pictures keep their
// original files, one file for all pages, where navigation links go and how many points every
// font size loses. They travel as elements of the command and translate messages under these
// tags and are kept in the user-interface preferences under the same tags.
#pragma once

#include "core/kernel/resource_spec.h"

#include <cstdint>

constexpr uint32_t kElemZHQExportMode = 0x2B8E81A;
constexpr uint32_t kElemZHQOriginalPictures = 0x2B8E82A;
constexpr uint32_t kElemZHQSingleFile = 0x2B8E86A;
constexpr uint32_t kElemZHQNavigationLinks = 0x2B8E84A;
constexpr uint32_t kElemZHQFontSizeReduction = 0x2B8E85A;

// The value types under which they travel.
constexpr uint32_t kTypeZHQEnumeration = 0x8D000;
constexpr uint32_t kTypeZHQBoolean = 0x360C0;
constexpr uint32_t kTypeZHQInteger = 0x34800;

// Export modes and navigation link places.
constexpr uint32_t kZHQModeAbsolute = ResType("ZHQa");
constexpr uint32_t kZHQModeImages = ResType("ZHQi");
constexpr uint32_t kZHQModeSimple = ResType("ZHQs");
constexpr uint32_t kZHQNavigationNone = ResType("None");
constexpr uint32_t kZHQNavigationTop = ResType("Topp");
constexpr uint32_t kZHQNavigationBottom = ResType("Bott");
constexpr uint32_t kZHQNavigationBoth = ResType("Both");

struct THTMLExportOptions {
    uint32_t exportMode = kZHQModeAbsolute;
    bool originalPictures = true;
    bool singleFile = false;
    uint32_t navigationLinks = kZHQNavigationBoth;
    int32_t fontSizeReduction = 0;
};
