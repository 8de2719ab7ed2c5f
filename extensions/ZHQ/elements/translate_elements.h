// The elements of the translate message that asks a component's exporter to write into a page:
// the container's address, the transformation of the place, the box rectangle, the content
// offset, the text offset and the address of the text-flow (overlap) container; and the mode of
// such a message.
#pragma once

#include <cstdint>

constexpr uint32_t kElemZHQContainerAddress = 0x2B8E847;
constexpr uint32_t kElemZHQTransformation = 0x2B8E867;
constexpr uint32_t kElemZHQBoxRect = 0x2B8E837;
constexpr uint32_t kElemZHQContentOffset = 0x2B8E857;
constexpr uint32_t kElemZHQTextOffset = 0x2B8E897;
constexpr uint32_t kElemZHQTextFlowAddress = 0x2B8E877;
// The mode of a translate message that writes into a page's stream.
constexpr uint16_t kZHQTranslateInline = 0x1400;
