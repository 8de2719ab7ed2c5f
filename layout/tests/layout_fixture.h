// The layout tests' fixture: a document heading a file of its own with one new layout, whose
// pages can be added, saved and read back.
#pragma once

#include "core/kernel/exception.h"
#include "core/kernel/token.h"
#include "core/tests/test_domain_list.h"
#include "layout/pages/page.h"
#include "layout/pages/pages.h"
#include "print/driver/print_driver.h"
#include "storage/documents/document.h"
#include "storage/tests/document_file_fixture.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

// The document's cloning as a behaviour answers it: the steps kept, each copy accepted or
// refused.
class CPageCloneWitness : public CDocuBehavior {
public:
    bool CloneControl(int step, int kind, TMessage*, bool* result) override {
        steps.emplace_back(step, kind);
        *result = true;
        return true;
    }
    bool ClonePiece(const TToken* piece, TToken*, CObject* clone, const TValue*,
                    int32_t* index) override {
        sources.push_back(piece ? piece->PartCode() != nullptr : false);
        destinations.push_back(clone);
        if (refuse) ThrowError(kStatusNotHandled);
        *index = static_cast<int32_t>(destinations.size());
        return true;
    }
    bool refuse = false;
    std::vector<std::pair<int, int>> steps;
    std::vector<bool> sources; // whether the source token named a page
    std::vector<CObject*> destinations;
};

// A print driver with one paper format, installed for the helper's life; the driver installed
// before is put back however the scope ends, so that no test leaves its driver to the next.
class TScopedPrintDriver {
public:
    explicit TScopedPrintDriver(const TPaperFormat& format);
    ~TScopedPrintDriver();
    TScopedPrintDriver(const TScopedPrintDriver&) = delete;
    TScopedPrintDriver& operator=(const TScopedPrintDriver&) = delete;
    CPrintDriver* Driver() const { return driver; }

private:
    CPrintDriver* driver; // one reference
    CPrintDriver* before; // the installed one's reference, given back to the install
};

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
