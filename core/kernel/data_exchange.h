// The message by which a token's data are set from another token (a drop or a paste), and the
// elements it carries. Receivers in every area handle it.
#pragma once

#include <cstdint>

constexpr uint32_t kMsgSetDataFromToken = 0x7D1A4;
constexpr uint32_t kElemResult = 0x7D067;
constexpr uint32_t kElemNoFlavorSelection = 0x7D217;
constexpr uint32_t kElemFlavor = 0x7D167;
constexpr uint32_t kElemSourceToken = 0x7D267;
constexpr uint32_t kElemModePointer = 0x7D1E7;
