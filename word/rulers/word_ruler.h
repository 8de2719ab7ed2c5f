// CWordRuler and CWordVertRuler: the sub-rulers a text selection places beside its window's
// horizontal ruler (a text running across) or vertical ruler (a text running down), to show
// the tabs and indents of the selected paragraphs. This is their least form: the strip comes and
// goes with the selection and is told when the selection's paragraph settings change; drawing
// and editing the tabs and indents come with the ruler's own work.
#pragma once

#include "ui/rulers/sub_ruler.h"

#include <cstdint>

class CTextSelList;

constexpr uint32_t kCWordRulerClassTag = ClassId(11228);
constexpr uint32_t kCWordVertRulerClassTag = ClassId(11229);
// How broad the strip is across its ruler.
constexpr Fixed kWordRulerBreadth = 16 * 65536;

class CWordRuler : public CSubRuler {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    CWordRuler(const CObject* owner, CTextSelList* selection, bool vertical = false);

    // As broad as the strip is across its ruler; along it, as long as it is.
    void DesiredSizeSelf(TLayoutPB* request) override;
    // The selection's paragraph settings changed: the strip shows them again.
    void Update();
    int32_t Updates() const { return updates; }

private:
    int32_t updates = 0;
};

class CWordVertRuler final : public CWordRuler {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    CWordVertRuler(const CObject* owner, CTextSelList* selection);
};
