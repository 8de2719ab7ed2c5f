// Sounds in a document as the program makes it (its pages and component list), each test with
// its own document file.
#pragma once

#include "product/tests/mivo_app_fixture.h"

#include "components/component_list/component_list.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "extensions/Sound/contents/sound_contents.h"
#include "extensions/tests/Sound/sound_fixture.h"
#include "storage/documents/mivo_document.h"
#include "storage/tests/document_file_fixture.h"
#include "transfer/files/file_spec.h"

#include <string>

namespace sound_test {

inline CComponentList* ComponentListOf(CMivoDocument* d) {
    return static_cast<CComponentList*>(d->ComponentList());
}

class TSoundDocumentTest : public TDocumentFileTest<mivo_app_testing::MivoAppTest> {
protected:
    static constexpr const char* kDocumentFileType = "C#+D";
    static constexpr uint32_t kDocumentClusterType = 0x6D042;
    static constexpr uint32_t kElemStartComponent = 0x145101A;

    explicit TSoundDocumentTest(const char* fileName)
        : TDocumentFileTest(fileName, kDocumentFileType, kDocumentClusterType) {}

    // A new document with the pages of the program's start-up preference.
    CMivoDocument* NewDocumentFile() {
        CMivoDocument* document = NewDocument(true);
        TempRef<TRecord> record(new TRecord);
        TValue kind;
        app->StartWithPref(&kind);
        record->SetElement(kElemStartComponent, &kind, true);
        document->Initialize(nullptr, record.Get());
        return document;
    }
    // A new sound of the document holding the waveform file's bytes, not placed yet; `index`,
    // when given, receives its entry in the component list.
    CSoundContents* NewSound(CMivoDocument* document, const sound_test::Bytes& wave,
                             int32_t* index = nullptr) {
        const std::string path = folder.path + "/tone.wav";
        WriteFile(path, wave);
        CComponentList* list = ComponentListOf(document);
        const RClusterItem item =
            list->CreateComponent(document, kCSoundContentsClassTag, 0, nullptr, nullptr, nullptr);
        const int32_t at = list->IndexOfItem(item);
        auto* sound = dynamic_cast<CSoundContents*>(list->ComponentObjectAt(at));
        if (!sound) return nullptr;
        TFileSpec file;
        file.SetNativePath(path);
        sound->LoadFile(&file, true);
        if (index) *index = at;
        return sound;
    }
};

} // namespace sound_test
