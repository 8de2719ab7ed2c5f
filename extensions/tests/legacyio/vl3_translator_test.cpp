// The version-3 translator's first steps over a file on disk: the file is opened, read
// big-endian and refused before anything is made when its header does not fit; the flags it
// takes from the header are kept for the readers that follow.
#include "extensions/legacyio/vl3_translator.h"
#include "extensions/tests/legacyio/vl3_file_writer.h"

#include "components/styles/style.h"
#include "core/collections/default_value.h"
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/message.h"
#include "core/kernel/stream.h"
#include "core/kernel/value.h"
#include "runtime/application/application.h"
#include "core/tests/kernel_fixture.h"
#include "runtime/hooks/application_files.h"
#include "transfer/files/file_spec.h"
#include "transfer/translators/mivo_docu_translator.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Answers the options dialog from a script: the options it writes into the request.
class TOptionsApplication : public CApplication {
public:
    void AskUser(uint32_t question, CObject*, TRecord* record) override {
        asked.push_back(question);
        shown.clear();
        for (const uint32_t key :
             {kElemVL3FirstOption, kElemVL3PictureOption, kElemVL3HalfPointOption}) {
            TempRef<TValue> value(record->LookupElement(key));
            shown.push_back(!value ? -1 : value->GetBoolean() ? 1 : 0);
        }
        for (const auto& [key, on] : answers) {
            TValue value(kTypeBoolean, uintptr_t(on ? 1 : 0));
            record->SetElement(key, &value, true);
        }
    }
    std::vector<std::pair<uint32_t, bool>> answers;
    std::vector<uint32_t> asked;
    std::vector<int> shown; // what the window was given of the three options: -1 none
};

void SetBoolean(TMessage* request, uint32_t key, bool on) {
    TValue value(kTypeBoolean, uintptr_t(on ? 1 : 0));
    request->SetElement(key, &value, true);
}

class VL3TranslatorTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        folder =
            std::filesystem::temp_directory_path() / ("vorlano-vl3-" + std::to_string(::getpid()));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
    }
    void TearDown() override {
        std::filesystem::remove_all(folder);
        KernelTest::TearDown();
    }
    std::string Write(const char* name, const TVL3FileWriter& file) {
        const std::string path = (folder / name).string();
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(file.Bytes().data()),
                  std::streamsize(file.Bytes().size()));
        return path;
    }
    // The status ReadHeader threw, 0 when it read the header.
    static int32_t ReadStatus(CVL3Translator* translator, const std::string& path) {
        TFileSpec spec;
        spec.Set(path.c_str());
        try {
            translator->ReadHeader(spec);
        } catch (CException* e) {
            auto* error = dynamic_cast<CErrorException*>(e);
            const int32_t status = error ? error->ErrorCode() : -1;
            e->Release();
            return status;
        }
        return 0;
    }

    std::filesystem::path folder;
};

TEST_F(VL3TranslatorTest, ReadsTheHeaderOfAFileAndKeepsItsFlags) {
    TVL3FileWriter file;
    file.Put16(kVL3HdrVersion, 350);
    file.Put32(kVL3HdrFlags, 0);
    file.Put8(kVL3HdrRulerTable, 9);
    CVL3Translator translator;
    ASSERT_EQ(ReadStatus(&translator, Write("old.vl3", file)), 0);
    EXPECT_EQ(translator.Version(), 350);
    EXPECT_TRUE(translator.OlderFile());
    EXPECT_EQ(translator.RulerTable(), 0);
    ASSERT_NE(translator.Stream(), nullptr);
    EXPECT_TRUE(translator.Stream()->Swapped()) << "the file is read high byte first";
    EXPECT_TRUE(translator.PictureOption());
    EXPECT_TRUE(translator.HalfPointOption());
}

TEST_F(VL3TranslatorTest, RefusesVersionsOutsideItsRangeAndMissingFiles) {
    for (const int16_t version : {299, 500}) {
        TVL3FileWriter file;
        file.Put16(kVL3HdrVersion, version);
        CVL3Translator translator;
        EXPECT_EQ(ReadStatus(&translator, Write("bad.vl3", file)), kStatusVL3Unreadable) << version;
    }
    CVL3Translator translator;
    EXPECT_EQ(ReadStatus(&translator, folder.string()), kStatusDocumentIsFolder);
    EXPECT_NE(ReadStatus(&translator, (folder / "missing.vl3").string()), 0);
    EXPECT_EQ(translator.Stream(), nullptr);
}

// The converted template's name: the extension replaced, and, when that name is taken, a
// number before the extension; an existing file is never chosen and keeps its bytes.
TEST_F(VL3TranslatorTest, ChoosesAFreeNameForTheConvertedTemplate) {
    const auto touch = [&](const char* name, const char* text) {
        std::ofstream out(folder / name, std::ios::binary);
        out << text;
    };
    const auto chosen = [&](const char* name) {
        TFileSpec spec;
        spec.Set((folder / name).string().c_str());
        return std::filesystem::path(CVL3Translator::ConvertedTemplateSpec(spec).NativePath())
            .filename()
            .string();
    };
    touch("Plan.vls", "v3");
    EXPECT_EQ(chosen("Plan.vls"), "Plan.vlt");
    touch("Plan.vlt", "mine");
    EXPECT_EQ(chosen("Plan.vls"), "Plan 2.vlt");
    touch("Plan 2.vlt", "also mine");
    EXPECT_EQ(chosen("Plan.vls"), "Plan 3.vlt");
    std::ifstream kept(folder / "Plan.vlt", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(kept)), {});
    EXPECT_EQ(bytes, "mine");
    // A dot in the folder's name is no extension; a name without one gets the template's.
    std::filesystem::create_directories(folder / "a.b");
    touch("a.b/Plan", "v3");
    touch("a.b/Plan.vlt", "taken");
    EXPECT_EQ(chosen("a.b/Plan"), "Plan 2.vlt");
}

// All three options in the request: no dialog and their values; one missing: the dialog once,
// whose answers are taken; no answer for an option keeps its default.
TEST_F(VL3TranslatorTest, TakesTheOptionsFromTheRequestAndAsksOnlyForMissingOnes) {
    auto* app = new TOptionsApplication;
    {
        TMessage request(kMsgTranslate, nullptr);
        SetBoolean(&request, kElemVL3FirstOption, false);
        SetBoolean(&request, kElemVL3PictureOption, true);
        SetBoolean(&request, kElemVL3HalfPointOption, false);
        CVL3Translator translator;
        translator.ReadOptions(&request);
        EXPECT_TRUE(app->asked.empty());
        EXPECT_FALSE(translator.FirstOption());
        EXPECT_TRUE(translator.PictureOption());
        EXPECT_FALSE(translator.HalfPointOption());
    }
    {
        TMessage request(kMsgTranslate, nullptr);
        SetBoolean(&request, kElemVL3FirstOption, false);
        app->answers = {{kElemVL3PictureOption, false}};
        CVL3Translator translator;
        translator.ReadOptions(&request);
        EXPECT_EQ(app->asked, std::vector<uint32_t>{kVL3OptionsDialog});
        EXPECT_FALSE(translator.FirstOption());
        EXPECT_FALSE(translator.PictureOption());
        EXPECT_TRUE(translator.HalfPointOption()) << "an option left unanswered keeps its default";
    }
    app->Release();
}

// The three options are user-interface preferences, on by default; the window asked for a
// missing option starts from the preference (here the default: the application keeps no
// preferences), and an option the request gives stays as given.
TEST_F(VL3TranslatorTest, TheOptionsWindowStartsFromTheUserInterfacePreferences) {
    for (const uint32_t key :
         {kElemVL3FirstOption, kElemVL3PictureOption, kElemVL3HalfPointOption}) {
        const TDefaultValue* found = gUIDefaults.FindDefault(key);
        ASSERT_NE(found, nullptr) << std::hex << key;
        EXPECT_EQ(found->Type(), kTypeBoolean);
        EXPECT_EQ(found->Data(), 1u);
    }
    TempRef<TOptionsApplication> app(new TOptionsApplication);
    app->answers = {{kElemVL3PictureOption, false}};
    TMessage request(kMsgTranslate, nullptr);
    SetBoolean(&request, kElemVL3HalfPointOption, false);
    CVL3Translator translator;
    translator.ReadOptions(&request);
    EXPECT_EQ(app->asked, std::vector<uint32_t>{kVL3OptionsDialog});
    EXPECT_EQ(app->shown, (std::vector<int>{1, 1, 0}));
    EXPECT_TRUE(translator.FirstOption());
    EXPECT_FALSE(translator.PictureOption()) << "the user's answer";
    EXPECT_FALSE(translator.HalfPointOption());
}

// A template is saved as a template of this program unless the request asks for an ordinary
// document; a document never is.
TEST_F(VL3TranslatorTest, TellsTemplatesThatAreSavedAsTemplatesFromDocuments) {
    const auto saves = [](const char* path, int8_t asDocument) {
        TFileSpec spec;
        spec.Set(path);
        TMessage request(kMsgTranslate, nullptr);
        if (asDocument >= 0) SetBoolean(&request, kElemOpenTemplateAsDocument, asDocument != 0);
        return CVL3Translator::SavesAsTemplate(spec, &request);
    };
    EXPECT_TRUE(saves("/plans/Plan.vls", -1));
    EXPECT_TRUE(saves("/plans/Plan.VLS", 0));
    EXPECT_FALSE(saves("/plans/Plan.vls", 1));
    EXPECT_FALSE(saves("/plans/Plan.vl3", -1));
    EXPECT_FALSE(saves("/plans/Plan", -1));
}

} // namespace

// Without an application no document can be made: the request fails after the header and the
// slot table were read, and gives back every program-wide state it changed.
TEST_F(VL3TranslatorTest, AFailedBuildGivesBackTheImportStateAndMakesNoDocument) {
    TVL3FileWriter file;
    const std::string path = Write("plan.vl3", file);
    TFileSpec spec;
    spec.Set(path.c_str());
    TempRef<TMessage> request(new TMessage(kMsgTranslate, nullptr));
    TValue fileValue(kFileSpecValueType, reinterpret_cast<uintptr_t>(new TFileSpec(spec)));
    request->SetElement(kElemTranslateFile, &fileValue, true);
    for (uint32_t key : {kElemVL3FirstOption, kElemVL3PictureOption, kElemVL3HalfPointOption})
        SetBoolean(request.Get(), key, true);
    const bool importBefore = gImportInProg;
    CVL3Translator translator;
    int32_t status = 0;
    try {
        translator.Translate(request.Get());
    } catch (CException* e) {
        auto* error = dynamic_cast<CErrorException*>(e);
        status = error ? error->ErrorCode() : -1;
        e->Release();
    }
    EXPECT_EQ(status, kStatusVL3Unreadable);
    EXPECT_EQ(gImportInProg, importBefore);
    EXPECT_TRUE(translator.DocumentToken().IsEmpty());
    EXPECT_EQ(translator.Managers(), nullptr) << "the readers and lists are freed";
    EXPECT_EQ(translator.Stream(), nullptr);
    EXPECT_EQ(translator.PageTokenCount(), 0);
}
