// A content element for the web export's tests: it writes "probe" and tells whether it still
// lives, so that a test sees how long its holders keep it.
#pragma once

#include "extensions/ZHQ/elements/html_contents.h"
#include "extensions/ZHQ/writer/html_translator.h"

namespace zhq_testing {

class XProbe final : public XHTMLContents {
public:
    explicit XProbe(bool* alive) : alive(alive) { *alive = true; }
    void Write(TStream* stream) override { CHTMLTranslator::WriteText(stream, "probe", false); }

private:
    ~XProbe() override { *alive = false; }
    bool* alive;
};

} // namespace zhq_testing
