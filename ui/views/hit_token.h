// The hit-token message: a view asked for the token of a place it answered in a hit test (a
// drop's target) gets the hit value and a token to fill. Views enter their answer with
// `CView::RegisterHitTokenHandler` and callers ask with `CView::GetHitToken`.
#pragma once

#include <cstdint>

constexpr uint32_t kMsgHitToken = 0x65044;
// Its elements: the hit value and the token to fill, each passed by pointer.
constexpr uint32_t kElemHitValue = 0x65107;
constexpr uint32_t kElemHitToken = 0x65117;
constexpr uint32_t kTypeValuePtr = 0x41850;
constexpr uint32_t kTypeTokenPtr = 0x64050;
