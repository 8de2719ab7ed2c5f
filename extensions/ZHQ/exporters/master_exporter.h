// CZHQMasterExporter: the export dispatcher. A selection, or a component without an exporter
// of its own, goes to the exporter of what it holds.
// Until it renders its own kind of thing it writes the page skeleton that names it.
#pragma once

#include "extensions/ZHQ/writer/html_translator.h"

#include <cstdint>

namespace ZHQ {

constexpr uint32_t kCZHQMasterExporterClassTag = 0x2B92842;

class CZHQMasterExporter : public CHTMLTranslator {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    explicit CZHQMasterExporter(CBaseTranslators* owner = nullptr) : CHTMLTranslator(owner) {}
};

} // namespace ZHQ
