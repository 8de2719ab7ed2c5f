// TFunctionGroupDesc: what a module's description of a function group ('FuGr') says of the group
// itself: its id, the collection its functions are shown in, its priority, the events and
// services it wants, its title and description, the function categories it brings, and one
// record per function (its tag, argument kinds, flags, categories, names, call texts and
// description). A module's resources hold one such description for each group the module
// provides, in each user-interface language; the group list learns the groups from them.
#pragma once

#include "core/strings/str.h"

#include <cstdint>
#include <vector>

// The resource type of a group's description.
constexpr uint32_t kResTypeFunctionGroup = 0x46754772; // 'FuGr'

// Flags of a group's description: it names the functions of version-3 documents, and it wants
// to hear that a document was shown, saved or closed, that the program left or came back to the
// foreground, or that a component's name changed; it calculates functions of other groups'
// objects.
constexpr uint16_t kGroupFlagLegacyNames = 0x0001;
constexpr uint16_t kGroupFlagDocumentShown = 0x0002;
constexpr uint16_t kGroupFlagDocumentSaved = 0x0004;
constexpr uint16_t kGroupFlagDocumentClosed = 0x0008;
constexpr uint16_t kGroupFlagSuspended = 0x0010;
constexpr uint16_t kGroupFlagResumed = 0x0020;
constexpr uint16_t kGroupFlagNameChanged = 0x0040;
constexpr uint16_t kGroupFlagForeignFunctions = 0x0080;

// One function of a group's description.
struct TFunctionRecord {
    uint32_t tag = 0;
    uint8_t repeat = 0;         // how many of the last kinds repeat for further arguments
    uint8_t eager = 255;        // leading arguments evaluated before the call; 255 all
    uint16_t flags = 0;         // kFunctionFlag...
    std::vector<uint8_t> kinds; // one per declared argument
    std::vector<uint32_t> categories;
    CStr sylkName; // empty when the function has none
    CStr name;
    CStr callName; // the name as a call writes it
    CStr description;
    std::vector<CStr> variants; // the argument parts of the forms of call
};

struct TFunctionGroupDesc {
    // The header's fixed part, and what is read of it alone.
    static constexpr int32_t kHeaderBytes = 26;
    static constexpr int32_t kIdentityBytes = 12;
    // More categories, or functions, than this in one description are refused as damage.
    static constexpr int16_t kMaxCategories = 256;
    static constexpr int16_t kMaxFunctions = 8192;
    // A function record's fixed part.
    static constexpr int32_t kRecordHeadBytes = 16;

    struct TCategory {
        uint32_t tag = 0;
        int16_t sortOrder = 0;
        CStr title;
    };

    uint32_t groupId = 0;
    uint32_t collectionId = 0;
    int16_t priority = 0;
    uint16_t flags = 0;
    CStr title;
    CStr description;
    std::vector<TCategory> categories;
    std::vector<TFunctionRecord> functions;

    // The group's identity from the first bytes (id, collection, priority, flags); false when
    // the bytes are too few for them.
    static bool ReadIdentity(const uint8_t* bytes, int32_t size, TFunctionGroupDesc* out);
    // The whole description; every offset, count and string is checked against the bytes, and
    // each function record's fields against the record's own length. False for a description
    // that does not hold together: the categories read before stay, the functions are dropped
    // (a group is not offered in part).
    static bool Read(const uint8_t* bytes, int32_t size, TFunctionGroupDesc* out);
    // The function records alone, from the header's count and first offset.
    static bool ReadFunctions(const uint8_t* bytes, int32_t size, int16_t encoding,
                              TFunctionGroupDesc* out);
    // The record of the function, null when the description has none.
    const TFunctionRecord* Find(uint32_t tag) const;
};
