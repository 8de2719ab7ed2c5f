// A product document in a file of the test's own, with charts made through its component list
// and read back after the document is saved, closed and reopened.
#pragma once

#include "calc/format/format_list.h"
#include "components/component_list/component_list.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/numeric/code_version.h"
#include "core/strings/str.h"
#include "core/tests/test_domain_list.h"
#include "extensions/Chartwork/model/contents.h"
#include "storage/documents/docu_version.h"
#include "storage/tests/document_file_fixture.h"

// A string value of the text.
inline TValue CgTextValue(const char16_t* chars) {
    TValue v;
    TempRef<CStr> s;
    s.Attach(new CStr(chars));
    v.Set(s.Get(), kTypeCStr);
    return v;
}

class ChartDocumentFileTest : public DocumentFileTest {
protected:
    explicit ChartDocumentFileTest(const char* file) : DocumentFileTest(file, "C#+D", 0x6D042) {}
    void SetUp() override {
        DocumentFileTest::SetUp();
        document = NewDocument();
        document->Initialize(nullptr, nullptr);
    }
    static CComponentList* ListOf(CMivoDocument* d) {
        return static_cast<CComponentList*>(d->ComponentList());
    }
    CGContents* NewChart() {
        const RClusterItem item = ListOf(document)->CreateComponent(document, kCGContentsClassTag,
                                                                    0, nullptr, nullptr, nullptr);
        index = ListOf(document)->IndexOfItem(item);
        return dynamic_cast<CGContents*>(ListOf(document)->ComponentObjectAt(index));
    }
    CGContents* ChartAfterReopening(const TCodeVersion* lastWriter = nullptr) {
        Save(document);
        document = Reopen();
        if (!document) return nullptr;
        if (lastWriter) {
            // The file as that code version left it (the chart's cluster is read later).
            int major = 0, minor = 0;
            GetDocuVersion(container, kProductCodeName, &major, &minor);
            WriteDocuVersion(container, kProductCodeName, *lastWriter, major, minor);
        }
        document->Opened(0);
        return dynamic_cast<CGContents*>(ListOf(document)->ComponentObjectAt(index));
    }
    // The document gets a format list of its own with two number formats, "0.00" and "0".
    void GiveTwoFormats(int16_t* twoPlaces, int16_t* whole) {
        auto* formats = new CFormatList(nullptr, 0);
        formats->SetFormatDocument(document);
        document->SetFormatList(formats);
        CStr two(u"0.00");
        CStr twoName(u"Two places");
        *twoPlaces = document->FormatList()->AddFormat(&two, 1, &twoName);
        CStr none(u"0");
        CStr noneName(u"Whole");
        *whole = document->FormatList()->AddFormat(&none, 1, &noneName);
    }
    // A string value of the text.
    static TValue Text(const char16_t* chars) { return CgTextValue(chars); }

    TEnglishProgramResources english;
    CMivoDocument* document = nullptr;
    int32_t index = 0;
};
