// CZHQDrawExport: a drawing written as positioned boxes and rendered images.
// Until it renders its own kind of thing it writes the page skeleton that names it.
#pragma once

#include "extensions/ZHQ/writer/html_translator.h"

#include <cstdint>

namespace ZHQ {

constexpr uint32_t kCZHQDrawExportClassTag = 0x2B8F042;

class CZHQDrawExport : public CHTMLTranslator {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    explicit CZHQDrawExport(CBaseTranslators* owner = nullptr) : CHTMLTranslator(owner) {}
};

} // namespace ZHQ
