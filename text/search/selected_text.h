// The property of a text selection that answers the selected characters as a string (at most
// kMaxSelTextChars of them): search and replace reads it for Find Selection, the selections of
// texts answer it.
#pragma once

#include <cstdint>

constexpr uint32_t kPropSelText = 0x14968AA;
constexpr int32_t kMaxSelTextChars = 1024;
