// The layout tests' fixture: a document heading a file of its own with one new layout, whose
// pages can be added, saved and read back.
#pragma once

#include "core/tests/test_domain_list.h"
#include "layout/pages/page.h"
#include "layout/pages/pages.h"
#include "storage/tests/document_file_fixture.h"

#include <cstdint>
#include <memory>
#include <vector>

class LayoutTest : public DocumentFileTest {
protected:
    // The container file type of a document.
    static constexpr const char* kFileType = "C#+D";
    LayoutTest() : DocumentFileTest("layout.vld", kFileType, 0x6D042) {}
    void SetUp() override;
    void TearDown() override;

    // A new layout of the document (one page), answered without a reference.
    CPages* NewLayout(CMivoDocument* in);
    // Appends pages until the layout has n.
    void Grow(CPages* pages, int32_t n);
    // The ordinals (page numbers without offset) of the pages in list order.
    static std::vector<int16_t> Ordinals(CPages* pages);
    // The visible-page index, empty without one.
    static std::vector<int32_t> VisibleIndex(CPages* pages);
    // Saves the document, closes it and reads it back; answers its first layout.
    CPages* SaveAndReopen();
    // The first layout of the document.
    static CPages* FirstLayout(CMivoDocument* in);

    CMivoDocument* document = nullptr;
    CPages* layout = nullptr;
    std::unique_ptr<TEnglishProgramResources> resources;
};
