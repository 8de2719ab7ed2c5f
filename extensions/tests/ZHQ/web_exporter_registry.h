// A translator registry of the test's own, made the program's while it lives, holding one
// hidden web exporter of a kind of thing (the way the web export's exporters are entered).
#pragma once

#include "extensions/ZHQ/session/html_export_session.h"
#include "transfer/tests/translator_fixture.h"
#include "transfer/translator_registry/translator_registry.h"

#include <cstdint>
#include <vector>

namespace zhq_testing {

struct TWebExporterRegistry {
    TWebExporterRegistry(uint32_t exporterClass, uint32_t kind, const char16_t* name) {
        registry = new CTranslators(true);
        previous = CTranslators::ReplaceInstance(registry);
        TransferTest::TTranResource resource(exporterClass);
        resource.Add(TransferTest::TTranEntry(ZHQ::kTranslateIntoPage | 0x10, name)
                         .Types(kDetailSourceTypes, {kind})
                         .Types(kDetailTargetTypes, {ZHQ::kKindWebPage}));
        const std::vector<uint8_t> bytes = resource.Bytes();
        registry->AddResourceData(bytes.data(), int32_t(bytes.size()), "test");
    }
    ~TWebExporterRegistry() {
        CTranslators::ReplaceInstance(previous);
        registry->Release();
    }
    TWebExporterRegistry(const TWebExporterRegistry&) = delete;
    TWebExporterRegistry& operator=(const TWebExporterRegistry&) = delete;

    CTranslators* registry = nullptr;
    CTranslators* previous = nullptr;
};

} // namespace zhq_testing
