// The reflow thread's work on a container's lines and its footnotes, done by a test on its own
// thread: the lines waited for, then each footnote layout that is queued, a bounded number of
// rounds (a layout of the notes may queue the next one).
#pragma once

#include "text/reflow/text_reflow.h"

namespace reflow_test {

inline void SettleFootnotes(CTextReflow* reflow) {
    for (int i = 0; reflow && i < 8; ++i) {
        reflow->WaitForReflow();
        CFootnoteReflow* notes = reflow->FootnoteReflow();
        if (!notes) return;
        const bool more = notes->RunQueuedFootnoteLayout();
        notes->WaitForReflow();
        if (!more) return;
    }
}

} // namespace reflow_test
