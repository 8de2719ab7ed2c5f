// The object that hands a Word 97 sub-story (a text box, later a table cell or a header) to a
// new text component: it offers one text access the way the translator offers the main text,
// and the component pulls the text through it.
#pragma once

#include "core/kernel/object.h"

#include <cstdint>

class ISorvexTextAccess;

namespace Word97 {

#ifdef VORLANO_WORD97_SOURCES_IN_WORD6
constexpr uint32_t kCWord97SubTextImporterClassTag = 0x1B45042; // the Word 6/95 module's own
#else
constexpr uint32_t kCWord97SubTextImporterClassTag = 0x1B51842;
#endif
constexpr uint32_t kCWordContentsClass = 0x15E0842;

class CWord97SubTextImporter final : public CObject {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // Holds a reference to the access.
    explicit CWord97SubTextImporter(ISorvexTextAccess* access);
    ~CWord97SubTextImporter() override;

    // 0x248840 answers the text access; 0x7D14A adds the text-access flavour to the object's.
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;

private:
    ISorvexTextAccess* access;
};

// Makes a text component in the document filled from the access (through an importer over
// it); answers its token in `out` and the made object with a reference in `made`, or the
// not-made status.
int32_t MakeTextElement(CObject* document, ISorvexTextAccess* access, TValue* out, CObject** made);

} // namespace Word97
