// A sheet of its own in a document of its own, initialised as the program makes one; `TSheet`
// is the sheet's class (one that notes what it is told, for some tests).
#pragma once

#include "core/tests/kernel_fixture.h"
#include "extensions/Spreadsheet/contents/sp_contents.h"
#include "extensions/Spreadsheet/model/value_tree.h"
#include "storage/documents/mivo_document.h"

#include <gtest/gtest.h>

template <class TSheet>
class TDocumentSheetTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        C3DimTree::InvalidateCache();
        document = new CMivoDocument;
        document->SetCurrentDocuFormat(kSpCurrentRecordFormat);
        sheet = new TSheet(document, 0);
        sheet->Initialize(nullptr, nullptr, nullptr, false, nullptr);
    }
    void TearDown() override {
        sheet->Release();
        document->Release();
        C3DimTree::InvalidateCache();
        KernelTest::TearDown();
    }

    CMivoDocument* document = nullptr;
    TSheet* sheet = nullptr;
};
