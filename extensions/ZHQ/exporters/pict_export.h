// CZHQPictExport: a picture written as an image file and its image element.
// Until it renders its own kind of thing it writes the page skeleton that names it.
#pragma once

#include "extensions/ZHQ/writer/html_translator.h"

#include <cstdint>

namespace ZHQ {

constexpr uint32_t kCZHQPictExportClassTag = 0x2B92042;

class CZHQPictExport : public CHTMLTranslator {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    explicit CZHQPictExport(CBaseTranslators* owner = nullptr) : CHTMLTranslator(owner) {}
};

} // namespace ZHQ
