// The settings of a product document as properties: defaults and changes of the dictionary,
// the fields the document keeps of its own, the kinds of data it offers and the file it
// suggests.
#include "core/collections/default_value.h"
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/strings/str.h"
#include "core/tests/exception_expect.h"
#include "core/streams/file_stream.h"
#include "core/tests/kernel_fixture.h"
#include "core/lists/list32.h"
#include "core/lists/var_list.h"
#include "storage/documents/master_lock.h"
#include "storage/documents/mivo_document.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr uint32_t kTestSetting = 0x7E5F01A;
constexpr uint32_t kSuggestedName = 0x14511EA;
constexpr uint32_t kFileSpec = 0x7D137;
constexpr int32_t kChanged = 0x3C028;

class MivoDocumentProperties : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        document = new CMivoDocument;
    }
    void TearDown() override {
        document->Release();
        KernelTest::TearDown();
    }
    int32_t Set(uint32_t tag, uint32_t type, uint32_t payload) {
        const TValue value(type, payload);
        return document->SetProperty(tag, &value, nullptr);
    }
    TValue Get(uint32_t tag, int32_t* status = nullptr) {
        TValue out;
        const int32_t answer = document->GetProperty(tag, &out, nullptr, false);
        if (status) *status = answer;
        return out;
    }
    std::string Text(uint32_t tag) {
        TValue out = Get(tag);
        TempRef<CStr> text(out.AcquireStr());
        return text ? text->ToUTF8() : std::string();
    }
    void Suggest(const char* name) {
        TempRef<CStr> text(new CStr(name));
        const TValue value(text.Get(), kTypeCStr);
        document->SetDocuProperty(kSuggestedName, &value);
    }
    CMivoDocument* document = nullptr;
};

TEST_F(MivoDocumentProperties,
       ASettingAnswersItsDefaultUntilItIsChangedAndAnEqualValueChangesNothing) {
    const TDefaultValue registered(kTestSetting, kTypeInt32, 7, 0, &gDocumentDefaults);
    int32_t status = -1;
    EXPECT_EQ(Get(kTestSetting, &status).GetInt32(), 7);
    EXPECT_EQ(status, 0);
    EXPECT_FALSE(document->HasOwnDocuProperty(kTestSetting));
    EXPECT_EQ(Set(kTestSetting, kTypeInt32, 9), kChanged);
    EXPECT_EQ(Get(kTestSetting).GetInt32(), 9);
    EXPECT_EQ(Set(kTestSetting, kTypeInt32, 9), 0);
    // A property that is no setting of the document is what every item document answers.
    EXPECT_EQ(document->GetProperty(0x7E5F02A, nullptr, nullptr, false), kStatusRefused);
}

TEST_F(MivoDocumentProperties, TheDocumentsOwnFieldsChangeOnlyForANewValue) {
    EXPECT_EQ(Set(CMivoDocument::kDocuPropPrinted, kTypeBoolean, 1), kChanged);
    EXPECT_TRUE(document->ShowAsPrinted());
    EXPECT_EQ(Set(CMivoDocument::kDocuPropPrinted, kTypeBoolean, 1), 0);
    EXPECT_TRUE(Get(CMivoDocument::kDocuPropPrinted).GetBoolean());
    // A typographic factor.
    EXPECT_EQ(Set(0x14510AA, kTypeFixed, 0x8000), kChanged);
    EXPECT_EQ(Set(0x14510AA, kTypeFixed, 0x8000), 0);
    EXPECT_EQ(Get(0x14510AA).GetFixed(), 0x8000);
    // Only a document that inherits from another has a creation date of its own.
    int32_t status = 0;
    Get(CMivoDocument::kDocuPropDate, &status);
    EXPECT_EQ(status, kStatusRefused);
    EXPECT_EQ(Set(CMivoDocument::kDocuPropDate, kTypeUInt32, 5), kStatusRefused);
    // The master lock is read as a boolean.
    EXPECT_FALSE(Get(0x145108A).GetBoolean());
}

// A lock record: the wanted state and, when given, the password.
struct TLockRecord {
    TRecord record{kTypeRecord};
    TLockRecord(bool on, const char* password, uint32_t key = CMivoDocument::kElemLockPassword) {
        TValue state(kTypeBoolean, on ? 1u : 0u);
        record.SetElement(CMivoDocument::kElemLockState, &state, true);
        if (!password) return;
        TempRef<CStr> text(new CStr(password));
        TValue value(text.Get(), kTypeCStr);
        record.SetElement(key, &value, true);
    }
};

TEST_F(MivoDocumentProperties, TheMasterLockOpensOnlyWithItsPasswordWhichIsKeptHashed) {
    auto lock = [this](bool on, const char* password,
                       uint32_t key = CMivoDocument::kElemLockPassword) {
        TLockRecord r(on, password, key);
        return document->SetProperty(0x145108A, &r.record, nullptr);
    };
    EXPECT_EQ(lock(true, "Sesame"), kChanged);
    EXPECT_TRUE(Get(0x145108A).GetBoolean());
    EXPECT_EQ(lock(true, "other"), 0) << "locked already";
    const std::u16string field = document->MasterLockPassword();
    EXPECT_TRUE(IsHashedLockField(field));
    EXPECT_EQ(field.find(u"Sesame"), std::u16string::npos) << "no password in clear";
    EXPECT_NE(field, HashLockPassword(u"Sesame")) << "each lock has its own salt";
    struct Wrong {
        const char* password;
    } wrong[] = {{"Sesamf"}, {"sesame"}, {"Sesame "}, {""}};
    for (const Wrong& w : wrong) {
        SCOPED_TRACE(w.password);
        EXPECT_ERROR_STATUS(lock(false, w.password), 0x81451018);
        EXPECT_EQ(document->MasterLock(), 1) << w.password;
    }
    // The older password element is read as well.
    EXPECT_EQ(lock(false, "Sesame", CMivoDocument::kElemLockPasswordOld), kChanged);
    EXPECT_FALSE(Get(0x145108A).GetBoolean());
    EXPECT_TRUE(document->MasterLockPassword().empty());
    EXPECT_EQ(lock(false, "Sesame"), 0) << "unlocked already";
    // A lock without a password opens without one; a record without a state is refused.
    EXPECT_EQ(lock(true, nullptr), kChanged);
    EXPECT_EQ(lock(false, nullptr), kChanged);
    TRecord stateless(kTypeRecord);
    EXPECT_ERROR_STATUS(document->SetProperty(0x145108A, &stateless, nullptr), 0x8007D138);
}

TEST_F(MivoDocumentProperties, AMaskedPasswordOfAnEarlierVersionOpensWithTheSameTextOnly) {
    document->SetMasterLock(1);
    document->SetMasterLockPassword(MaskLockPassword(u"abc"));
    TLockRecord shorter(false, "ab"), changed(false, "abd"), right(false, "abc");
    EXPECT_ERROR_STATUS(document->SetProperty(0x145108A, &shorter.record, nullptr), 0x81451018);
    EXPECT_ERROR_STATUS(document->SetProperty(0x145108A, &changed.record, nullptr), 0x81451018);
    EXPECT_EQ(document->SetProperty(0x145108A, &right.record, nullptr), kChanged);
    EXPECT_EQ(document->MasterLock(), 0);
}

TEST_F(MivoDocumentProperties, TheMasterLockRefusesStructureChangesAndTellsObserversOfItsChange) {
    EXPECT_EQ(document->WantChange(CMivoDocument::kChangeComponentStructure, 0x1000, nullptr), 0);
    TLockRecord on(true, nullptr);
    ASSERT_EQ(document->SetProperty(0x145108A, &on.record, nullptr), kChanged);
    EXPECT_ERROR_STATUS(
        document->WantChange(CMivoDocument::kChangeComponentStructure, 0x1000, nullptr),
        0x81451038);
    // Without the flag bit, and other wishes, pass.
    EXPECT_EQ(document->WantChange(CMivoDocument::kChangeComponentStructure, 0, nullptr), 0);
}

TEST_F(MivoDocumentProperties, TheShortcutListIsMadeOnRequestAndAnySetDropsIt) {
    TValue list = Get(0x1AE042);
    ASSERT_TRUE(CObject::IsA(document->ShortcutList(false), kCVarListClassTag));
    EXPECT_EQ(Set(0x1AE042, kTypeBoolean, 0), kChanged);
    EXPECT_EQ(document->ShortcutList(false), nullptr);
    EXPECT_EQ(Set(0x1AE042, kTypeBoolean, 0), 0);
}

TEST_F(MivoDocumentProperties, CalendarNamesComeFromTheDocumentChainAndAreKeptForTheNextRequest) {
    auto* home = new CMivoDocument;
    document->SetInheritDocu(home);
    // The home document has names of its own for the months.
    TValue ownMonths;
    TempRef<CStr> januar(new CStr("Januar"));
    ownMonths.AddToList(januar.Get(), kTypeCStr, true);
    home->SetDocuProperty(CMivoDocument::kDocuPropCalendarNames[0], &ownMonths);
    TValue months, days;
    document->GetCalendarNames(&months, nullptr, &days, nullptr);
    EXPECT_TRUE(months.Equal(ownMonths)) << "inherited";
    EXPECT_FALSE(days.IsEmpty()) << "the program's weekdays";
    EXPECT_TRUE(document->HasOwnDocuProperty(CMivoDocument::kDocuPropCalendarNames[0]));
    EXPECT_TRUE(document->HasOwnDocuProperty(CMivoDocument::kDocuPropCalendarNames[2]));
    EXPECT_FALSE(document->HasOwnDocuProperty(CMivoDocument::kDocuPropCalendarNames[1]))
        << "not asked for";
    // Kept: a change at home no longer reaches the document.
    home->SetDocuProperty(CMivoDocument::kDocuPropCalendarNames[0], nullptr);
    TValue again;
    document->GetCalendarNames(&again, nullptr, nullptr, nullptr);
    EXPECT_TRUE(again.Equal(ownMonths));
    document->SetInheritDocu(nullptr);
    home->Release();
}

TEST_F(MivoDocumentProperties, TheDocumentChainListNamesEachDocumentOfTheChainItselfFirst) {
    auto* home = new CMivoDocument;
    home->CheckName(u"Defaults");
    document->CheckName(u"Letter");
    document->SetInheritDocu(home);
    TValue out = Get(0x145117A);
    TempRef<CObject> held(out.AcquireObject(kCList32ClassTag));
    auto* rows =
        CObject::IsA(held.Get(), kCList32ClassTag) ? static_cast<CList32*>(held.Get()) : nullptr;
    ASSERT_NE(rows, nullptr);
    ASSERT_EQ(rows->Count(), 2);
    auto row = [&](int32_t k) {
        TValue title;
        const TValue index(kTypeIndex, static_cast<uint32_t>(k));
        EXPECT_EQ(rows->GetProperty(0x6A03A, &title, &index, false), 0);
        TempRef<CStr> text(title.AcquireStr());
        return text ? text->ToUTF8() : std::string();
    };
    EXPECT_NE(row(1).find("Letter"), std::string::npos) << row(1);
    EXPECT_NE(row(2).find("Defaults"), std::string::npos) << row(2);
    document->SetInheritDocu(nullptr);
    home->Release();
}

TEST_F(MivoDocumentProperties, TheKindsOfDataOfferedToTranslatorsDependOnTheContext) {
    auto kinds = [this](const TValue* context) {
        TValue out;
        EXPECT_EQ(document->GetProperty(0x7D15A, &out, context, false), 0);
        std::vector<uint32_t> got;
        const int32_t count = TValueList::CountOf(&out);
        for (int32_t i = 1; i <= count; ++i) {
            TempRef<TValue> kind(static_cast<TValueList&>(out).NthElement(i));
            if (kind) got.push_back(static_cast<uint32_t>(kind->payload));
        }
        return got;
    };
    EXPECT_EQ(kinds(nullptr), (std::vector<uint32_t>{0x1454842, 0x1454042}));
    const TValue end(kTypeEnumeration, 0x656E6420u);
    EXPECT_EQ(kinds(&end), (std::vector<uint32_t>{0x1454842, 0x1454042, 0x95042}));
    const TValue unknown(kTypeEnumeration, 0x78787878u);
    TValue out;
    EXPECT_ERROR_STATUS(document->GetProperty(0x7D15A, &out, &unknown, false), 0x8007D0E8);
}

TEST_F(MivoDocumentProperties, TheSuggestedFileNameIsMadeSafeAndAPathNameReplacesTheWholeFile) {
    struct Case {
        const char* suggested;
        const char* file;
    } cases[] = {
        {"Report: May/June", "Report- May-June"},
        {"C:Letters", "C:Letters"}, // a drive letter keeps its colon
        {"a?b*c<d>e|f\"g", "a-b-c-d-e-f-g"},
        {"x:y", "x:y"}, // a letter first: read as a drive
        {"1:2", "1-2"},
    };
    for (const Case& c : cases) {
        Suggest(c.suggested);
        EXPECT_EQ(Text(kFileSpec), c.file) << c.suggested;
    }
    Suggest("Summary");
    EXPECT_EQ(Text(0x1BD8BA), "Summary");
    // Without a suggested name the document's own file answers.
    Suggest("");
    int32_t status = 0;
    Get(kFileSpec, &status);
    EXPECT_EQ(status, kStatusRefused) << "an unnamed document without a file";
}

// The file dialogs open in the folder of the document's file (or of the file it suggests); a
// document that names no folder (never saved, a bare name suggested) answers none.
TEST_F(MivoDocumentProperties, TheDialogsFolderIsTheFolderOfTheDocumentsFile) {
    const struct {
        const char* file;      // the document's file, or none
        const char* suggested; // the suggested name
        const char* folder;    // the answer; null: refused
    } cases[] = {
        {"/plans/Report.vld", "", "/plans"},
        {"/Report.vld", "", "/"},
        {"/plans/Report.vld", "Summary", "/plans"},
        {nullptr, "Summary", nullptr},
        {nullptr, "", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file ? c.file : "(none)") + " " + c.suggested);
        document->SetFile(c.file ? TFilePath(c.file) : TFilePath());
        Suggest(c.suggested);
        int32_t status = -1;
        const TValue folder = Get(kPropFileFolder, &status);
        if (!c.folder) {
            EXPECT_EQ(status, kStatusRefused);
            continue;
        }
        ASSERT_EQ(status, 0);
        TempRef<CStr> text(folder.AcquireStr());
        EXPECT_EQ(text ? text->ToUTF8() : std::string(), c.folder);
    }
}

} // namespace
