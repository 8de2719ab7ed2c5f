// What a style needs of the text styles, which sit above the drawing values: the character-style
// record a style owns and the built-in user-interface text styles (their records, and their
// handles for the typography start-up that fills them). The text styles install both
// when the library loads; without them a style has no character-style record and no
// user-interface style to fall back on.
#pragma once

#include <cstdint>

class CTextLayoutRules;
class RStyle;
struct TCharStyleData;
struct TStyleData;

struct TCharStyleOps {
    TCharStyleData* (*create)();
    TCharStyleData* (*copy)(const TCharStyleData* source);
    void (*destroy)(TCharStyleData* record);
    bool (*mayUseSameWidths)(const TCharStyleData* a, const TCharStyleData* b);
    // Copies up to `room` encodings; answers how many the record has.
    int32_t (*getEncodings)(const TCharStyleData* record, int16_t* out, int32_t room);
    bool (*resolutionDependentAllowed)(const TCharStyleData* record);
    // Answers whether the flag changed (the resolution-dependent tables are then released).
    bool (*setResolutionDependentAllowed)(TCharStyleData* record, bool allowed);
    void (*setLayoutRules)(TCharStyleData* record, CTextLayoutRules* rules);
};

// Installed by the text styles; null until then.
extern const TCharStyleOps* gCharStyleOps;
// The built-in user-interface text styles are numbered 1 to 24.
constexpr int32_t kUITextStyleCount = 24;

// The record of user-interface text style `index` (1..24; 0 gives null, any other index style
// 3), or null while the styles are not there. Installed by the text styles.
extern TStyleData* (*gUITextStyle)(int32_t index);
// The handle of user-interface text style `index` (1..24; null for any other index), which the
// typography start-up fills. Installed by the text styles; null until then.
extern RStyle* (*gUITextStyleHandle)(int32_t index);

// The user-interface style that text queries fall back on.
constexpr int32_t kDefaultUITextStyle = 3;
