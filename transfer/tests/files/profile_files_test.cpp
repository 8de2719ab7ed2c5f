// Profile references to files: file specs, file-list entries, pairs and tokens opened, their
// persistent forms entered into a document's file list and given back, fallback records,
// validation and equality.
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/strings/str.h"
#include "core/tests/kernel_fixture.h"
#include "graphics/colour_management/profile_finder.h"
#include "transfer/files/file_spec.h"
#include "transfer/files/file_list.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

int32_t StatusOf(const std::function<void()>& call) {
    try {
        call();
    } catch (CException* e) {
        int32_t code = -1;
        if (auto* error = dynamic_cast<CErrorException*>(e)) code = error->ErrorCode();
        e->Release();
        return code;
    }
    return 0;
}

const std::string kSRGB = "/usr/share/color/icc/colord/sRGB.icc";
constexpr uint32_t kClassDisplay = 0x6D6E7472; // 'mntr'
constexpr uint32_t kClassOutput = 0x70727472;  // 'prtr'

class ProfileFilesTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        char name[] = "/tmp/vorlano-profile-files-XXXXXX";
        ASSERT_NE(::mkdtemp(name), nullptr);
        folder = name;
        finder.Attach(new CProfileFinder);
        list = new CFileList(nullptr);
        other = new CFileList(nullptr);
    }
    void TearDown() override {
        list->Release();
        other->Release();
        finder.Clear();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
        KernelTest::TearDown();
    }
    static TValue SpecValue(const std::string& path) {
        auto* file = new TFileSpec;
        file->SetNativePath(path);
        TValue value;
        value.Set(kTypeProfileFileSpec, reinterpret_cast<uintptr_t>(file));
        return value;
    }
    static TFileSpec File(const std::string& path) {
        TFileSpec file;
        file.SetNativePath(path);
        return file;
    }
    // A copy of sRGB with its header version set (bytes 8-11).
    std::string WithVersion(uint32_t version) {
        std::ifstream in(kSRGB, std::ios::binary);
        std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
        for (int i = 0; i < 4; ++i)
            bytes[8 + i] = char(version >> (24 - 8 * i));
        const std::string path = folder + "/v" + std::to_string(version) + ".icc";
        std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
        return path;
    }
    std::string folder;
    TempRef<CProfileFinder> finder;
    CFileList* list = nullptr;
    CFileList* other = nullptr;
};

TEST_F(ProfileFilesTest, TheReferenceFormsOpenTheirFilesOrThrow) {
    const int32_t entry = list->Create(File(kSRGB), kProfileResourceType);
    TFileListEntryRef pair{list, entry};
    TFileListEntryRef noList{nullptr, entry};
    TValue index(kTypeFileListIndex, uintptr_t(entry));
    TValue part(kTypeFileListIndex, uintptr_t(entry));
    TValue wrongPart(kTypeInt32, 1);
    TValue tagPart(kTypeTag, 0x12345);
    struct TCase {
        const char* name;
        TValue reference;
        int32_t error; // 0: opens an RGB profile
    } cases[] = {
        {"file spec", SpecValue(kSRGB), 0},
        {"missing file", SpecValue(folder + "/missing.icc"), -1},
        {"pair", TValue(kTypeFileListPair, &pair, sizeof pair, false), 0},
        {"pair without list", TValue(kTypeFileListPair, &noList, sizeof noList, false),
         kErrUnresolvedReference},
        {"file list token", TToken(list, &part), 0},
        {"file list token without part code", TToken(list, nullptr), kErrUnresolvedReference},
        {"file list token with another part code", TToken(list, &wrongPart), kErrWrongTokenKind},
        {"token of another object without a tag", TToken(finder.Get(), &wrongPart),
         kErrWrongTokenKind},
        {"token of another object with a tag, no stream", TToken(finder.Get(), &tagPart), -2},
    };
    for (const TCase& c : cases) {
        uint32_t space = 0;
        const int32_t status = StatusOf([&] { space = finder->GetDataColorSpace(&c.reference); });
        if (c.error == 0) {
            EXPECT_EQ(status, 0) << c.name;
            EXPECT_EQ(space, 0x52474220u) << c.name;
        } else if (c.error == -1) {
            EXPECT_NE(status, 0) << c.name;
        } else if (c.error == -2) {
            EXPECT_LT(status, 0) << c.name;
        } else {
            EXPECT_EQ(status, c.error) << c.name;
        }
    }
    // Files are named by their file names.
    const TValue spec = SpecValue(kSRGB);
    TempRef<CStr> name(finder->GetProfileName(&spec, false, nullptr));
    EXPECT_EQ(name->ByteLength(), 8); // "sRGB.icc"
    // A bare index is resolved only with its document's list.
    EXPECT_EQ(StatusOf([&] { delete finder->AcquireProfiles(&index); }), kErrUnresolvedReference);
}

TEST_F(ProfileFilesTest, AFallbackRecordWithAMissingFileOpensItsBuiltInNumber) {
    TValue missing = SpecValue(folder + "/missing.icc");
    TValue container(kTypeBuiltInProfile, 300);
    finder->AddStdFallback(&container, kProfileDefaultCMYK);
    EXPECT_EQ(container.RecordType(), kTypeProfileFallback);
    TFileListEntryRef pair{list, list->Create(File(folder + "/missing.icc"), 1)};
    TValue reference(kTypeFileListPair, &pair, sizeof pair, false);
    finder->AddStdFallback(&reference, kProfileDefaultCMYK);
    EXPECT_EQ(finder->GetDataColorSpace(&reference), 0x434D594Bu); // 'CMYK'
    EXPECT_EQ(finder->GetDataColorSpace(&container), 0x434D594Bu);
    // A built-in number below 257 is not wrapped.
    TValue builtIn(kTypeBuiltInProfile, 4);
    finder->AddStdFallback(&builtIn, kProfileDefaultCMYK);
    EXPECT_EQ(builtIn.Type(), kTypeBuiltInProfile);
}

TEST_F(ProfileFilesTest, PersistentFormsEnterTheFileListAndGiveItsUsesBack) {
    TValue spec = SpecValue(kSRGB);
    TValue pers;
    finder->MakePersProfileRef(&spec, list, &pers);
    ASSERT_EQ(pers.Type(), kTypeFileListIndex);
    const int32_t entry = int32_t(pers.payload);
    EXPECT_EQ(list->UseCountAt(entry), 1);
    // A pair of another list is copied into the document's list.
    TFileListEntryRef pair{other, other->Create(File(kSRGB), kProfileResourceType)};
    TValue pairValue(kTypeFileListPair, &pair, sizeof pair, false);
    TValue fromPair;
    finder->MakePersProfileRef(&pairValue, list, &fromPair);
    EXPECT_EQ(int32_t(fromPair.payload), entry);
    EXPECT_EQ(list->UseCountAt(entry), 2);
    // A chain keeps one use per element.
    TValueList chain(false);
    chain.AddElement(&pers, true);
    TValue builtIn(kTypeBuiltInProfile, 6);
    chain.AddElement(&builtIn, true);
    TValue persChain;
    finder->MakePersProfileRef(&chain, list, &persChain);
    EXPECT_EQ(list->UseCountAt(entry), 3);
    EXPECT_TRUE(finder->IsEqual(&persChain, list, &chain, list));
    finder->FreePersProfileRef(&persChain, list);
    finder->FreePersProfileRef(&fromPair, list);
    EXPECT_EQ(list->UseCountAt(entry), 1);
    EXPECT_TRUE(persChain.IsEmpty());
    EXPECT_TRUE(finder->IsEqual(&pers, list, &spec, nullptr)) << "the same file";
    finder->FreePersProfileRef(&pers, list);
    EXPECT_FALSE(list->ElementValid(entry));
}

TEST_F(ProfileFilesTest, TheFileOfAReferenceComesFromItsSpecOrItsFileListEntry) {
    const int32_t entry = list->Create(File(kSRGB), kProfileResourceType);
    TFileListEntryRef pair{list, entry};
    TFileListEntryRef noList{nullptr, entry};
    TValue index(kTypeFileListIndex, uintptr_t(entry));
    TValue part(kTypeFileListIndex, uintptr_t(entry));
    TValue unknownPart(kTypeFileListIndex, uintptr_t(entry + 40));
    TValue wrongPart(kTypeInt32, 1);
    TValue fallback = SpecValue(kSRGB);
    finder->AddStdFallback(&fallback, kProfileDefaultRGB);
    TValueList chain(false);
    TValue builtIn(kTypeBuiltInProfile, 3);
    chain.AddElement(&builtIn, true);
    struct TCase {
        const char* name;
        const TValue* reference;
        CFileList* files;
        bool found;
    } cases[] = {
        {"file spec", nullptr, nullptr, true},
        {"index with its list", &index, list, true},
        {"index without a list", &index, nullptr, false},
        {"index of another list", &index, other, false},
        {"file list token", nullptr, nullptr, true},
        {"token naming no entry", nullptr, nullptr, false},
        {"token of another kind", nullptr, nullptr, false},
        {"pair", nullptr, nullptr, true},
        {"pair without list", nullptr, nullptr, false},
        {"fallback record of a file", &fallback, nullptr, true},
        {"built-in number", &builtIn, list, false},
        {"chain", &chain, list, false},
        {"null", nullptr, list, false},
    };
    const TValue spec = SpecValue(kSRGB);
    const TToken token(list, &part), noEntry(list, &unknownPart), otherKind(list, &wrongPart);
    const TValue pairValue(kTypeFileListPair, &pair, sizeof pair, false);
    const TValue noListValue(kTypeFileListPair, &noList, sizeof noList, false);
    const TValue* formed[] = {&spec,    nullptr,    nullptr,    nullptr,     &token,
                              &noEntry, &otherKind, &pairValue, &noListValue};
    for (size_t i = 0; i < std::size(cases); ++i) {
        TCase& c = cases[i];
        if (i < std::size(formed) && formed[i]) c.reference = formed[i];
        TFileSpec file;
        EXPECT_EQ(finder->GetProfileFileSpec(c.reference, c.files, &file, kFileListNoAsk), c.found)
            << c.name;
        if (c.found) {
            EXPECT_EQ(file.NativePath(), kSRGB) << c.name;
        }
    }
    // Built-in profiles have no file.
    TFileSpec none;
    for (uint32_t number : {1u, 3u, 6u, 300u})
        EXPECT_FALSE(CProfileFinder::GetProfileFileSpec(number, &none)) << number;
}

TEST_F(ProfileFilesTest, AFileBelowVersionTwoOrOfAnotherClassIsRefusedWhereCriteriaAreGiven) {
    TPFSearchRecord criteria;
    criteria.searchMask = kSearchClass;
    criteria.profileClass = kClassDisplay;
    TValue old = SpecValue(WithVersion(0x1000000));
    TValue pers;
    EXPECT_EQ(StatusOf([&] { finder->MakePersProfileRef(&old, list, &pers, &criteria); }),
              kErrProfileNotAccepted);
    TValue good = SpecValue(WithVersion(0x2100000));
    EXPECT_EQ(StatusOf([&] { finder->MakePersProfileRef(&good, list, &pers, &criteria); }), 0);
    EXPECT_EQ(pers.Type(), kTypeFileListIndex);
    criteria.profileClass = kClassOutput;
    EXPECT_EQ(StatusOf([&] { finder->MakePersProfileRef(&good, list, &pers, &criteria); }),
              kErrProfileNotAccepted);
}

TEST_F(ProfileFilesTest, ValidationAnswersItsSixResults) {
    const std::string unreadable = folder + "/garbage.icc";
    std::ofstream(unreadable) << "not a profile";
    TPFSearchRecord printer;
    printer.searchMask = kSearchClass;
    printer.profileClass = kClassOutput;
    const int32_t good = list->Create(File(kSRGB), 1);
    const int32_t missing = list->Create(File(folder + "/missing.icc"), 1);
    const int32_t bad = list->Create(File(unreadable), 1);
    TValue wrongPart(kTypeInt32, 1);
    EXPECT_EQ(finder->ValidateProfile(TValue(kTypeFileListIndex, uintptr_t(good)), list),
              kProfileValid);
    EXPECT_EQ(finder->ValidateProfile(TValue(kTypeFileListIndex, uintptr_t(missing)), list),
              kProfileFileMissing);
    EXPECT_EQ(finder->ValidateProfile(TValue(kTypeFileListIndex, uintptr_t(bad)), list),
              kProfileFileUnreadable);
    EXPECT_EQ(finder->ValidateProfile(TValue(kTypeFileListIndex, uintptr_t(good)), list, &printer),
              kProfileNotMatching);
    EXPECT_EQ(finder->ValidateProfile(SpecValue(WithVersion(0x1000000)), nullptr), kProfileInvalid);
    EXPECT_EQ(finder->ValidateProfile(TToken(list, &wrongPart), nullptr), kProfileInvalid);
    EXPECT_EQ(StatusOf([&] {
                  finder->ValidateProfile(TValue(kTypeFileListIndex, uintptr_t(good)), nullptr);
              }),
              kErrUnresolvedReference);
}

} // namespace
