// CZHQButtonExport: a button written as a form control.
// Until it renders its own kind of thing it writes the page skeleton that names it.
#pragma once

#include "extensions/ZHQ/writer/html_translator.h"

#include <cstdint>

namespace ZHQ {

constexpr uint32_t kCZHQButtonExportClassTag = 0x2B90842;

class CZHQButtonExport : public CHTMLTranslator {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    explicit CZHQButtonExport(CBaseTranslators* owner = nullptr) : CHTMLTranslator(owner) {}
};

} // namespace ZHQ
