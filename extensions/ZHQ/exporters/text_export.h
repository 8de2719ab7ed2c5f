// CZHQTextExport: a text written as paragraphs.
// Until it renders its own kind of thing it writes the page skeleton that names it.
#pragma once

#include "extensions/ZHQ/writer/html_translator.h"

#include <cstdint>

namespace ZHQ {

constexpr uint32_t kCZHQTextExportClassTag = 0x2B90042;

class CZHQTextExport : public CHTMLTranslator {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    explicit CZHQTextExport(CBaseTranslators* owner = nullptr) : CHTMLTranslator(owner) {}
};

} // namespace ZHQ
