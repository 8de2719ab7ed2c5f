// The description of a hierarchy change, handed up the superview chain (where each view may add
// records) and then to the view that was added or removed and to its sub-views: one heap block,
// a 16-bit total size, a 16-bit record count, then the records, each a 16-bit size (the size
// field included), a 32-bit tag and its payload. It lives in memory only, so pointers in the
// payloads keep the machine's width.
#pragma once

#include <cstdint>

class CView;

constexpr uint32_t kHierachyRecordSuperView = 0x65097;      // the view, its new or old superview
constexpr uint32_t kHierachyRecordPlatformWindow = 0x65147; // the view
constexpr uint32_t kHierachyRecordWindow = 0x66047;         // the window the change happens in

// Kinds of change delivered to HierachyChange.
constexpr int32_t kHierachyAdded = 0;
constexpr int32_t kHierachyRemoved = 1;
constexpr int32_t kHierachyDisposed = 2;

struct THierachyInfo {
    uint16_t totalSize;
    uint16_t count;

    // A new block without records; free it with FreeHierachyInfo.
    static THierachyInfo* Make();
    // Appends a record; the block may move, so the new address is answered.
    static THierachyInfo* Append(THierachyInfo* info, uint32_t tag, const void* payload,
                                 uint16_t bytes);
    // The record after the one at `cursor` (0 to begin); false at the end. The payload is
    // copied into `payload` up to `room` bytes.
    bool Next(uint16_t* cursor, uint32_t* tag, void* payload, uint16_t room) const;
};

void FreeHierachyInfo(THierachyInfo* info);
