// The installed operations behind the text's style properties and insertions.
#include "word/word_style_properties.h"

namespace {

TStylePropertyCalls gStylePropertyCalls;

} // namespace

const TStylePropertyCalls& StylePropertyCalls() {
    return gStylePropertyCalls;
}

TStylePropertyCalls SetStylePropertyCalls(const TStylePropertyCalls& calls) {
    const TStylePropertyCalls previous = gStylePropertyCalls;
    gStylePropertyCalls = calls;
    return previous;
}
