// File lists finding their files again: relative to the document, at the absolute place, by
// the user's last choice and by asking; shared entries and their references; copies, merges,
// shown names; the stored element form in both byte orders and damaged elements.
#include "core/kernel/exception.h"
#include "core/kernel/script_services.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/strings/str.h"
#include "core/tests/kernel_fixture.h"
#include "runtime/application/application.h"
#include "runtime/hooks/ask_user_service.h"
#include "transfer/files/file_spec.h"
#include "transfer/files/file_list.h"
#include "transfer/tests/transfer_test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace TransferTest;

// The kind given to entries throughout these tests; it is also written as the first field of the
// hand-made elements, so KindAt has a known value to read back.
constexpr uint32_t kPlacesPicture = 0x154A0D7;

// Answers the question for a file with the file the test names (none: no answer).
class TFileAnswers final : public IAskUserService {
public:
    // The question and the file name are recorded before the check for an answer, so a test can
    // count questions that were left unanswered. The reply travels in the same record, as the
    // element kElemFindFileAnswer.
    void AskUser(uint32_t question, CObject*, TRecord* record) override {
        questions.push_back(question);
        if (TValue* name = record->LookupElement(kElemFindFileName)) {
            // AcquireStr and LookupElement both hand over something that is released here, the
            // string inside the value's own scope.
            if (CStr* text = name->AcquireStr()) {
                names.push_back(text->ToUTF16());
                text->Release();
            }
            name->Release();
        }
        // With an empty answer the record gets no answer element, and GetFileSpec then comes back
        // with nothing found.
        if (answer.empty()) return;
        TValue file;
        auto* spec = new TFileSpec;
        spec->SetNativePath(answer);
        // The new spec becomes the payload of the value and is not deleted here.
        file.Set(kFileSpecValueType, reinterpret_cast<uintptr_t>(spec));
        record->SetElement(kElemFindFileAnswer, &file, true);
    }
    std::vector<uint32_t> questions;
    std::vector<std::u16string> names;
    // A native path, or empty for no answer. Tests change it between calls.
    std::string answer;
};

// Gives 0 when run returns normally, the error code of a CErrorException, and -1 for a CException
// of another class. It takes a plain function pointer, so callers pass lambdas without captures
// and put what they need in context.
int32_t PlacesErrorOf(void (*run)(void*), void* context) {
    try {
        run(context);
    } catch (CException* e) {
        // The class tag is checked before the cast, and the code is read before Release, after
        // which the exception may no longer be used.
        const int32_t code =
            e->IsA(kCErrorExceptionClassTag) ? static_cast<CErrorException*>(e)->ErrorCode() : -1;
        e->Release();
        return code;
    }
    return 0;
}

// Besides its own list, each test touches process-wide state: the ask service and the three
// statics in which CFileList keeps its last search. SetUp and TearDown reset both, so that a
// choice made in one test cannot find a file in the next.
class FileListPlacesTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        application = new CApplication;
        // The earlier service must be saved before it is replaced, as TearDown puts it back. The
        // global points at a member of the fixture and may not outlive it.
        previousAsk = gAskUserService;
        gAskUserService = &answers;
        list = new CFileList;
        CFileList::sLastResult = TFileSpec();
        CFileList::sLastBadPath.clear();
        CFileList::sLastRelativeAnchor = TFileSpec();
    }
    void TearDown() override {
        // The order is the reverse of SetUp: the list goes first, while the application and the
        // kernel still exist.
        list->Release();
        CFileList::sLastResult = TFileSpec();
        CFileList::sLastBadPath.clear();
        CFileList::sLastRelativeAnchor = TFileSpec();
        gAskUserService = previousAsk;
        application->Release();
        KernelTest::TearDown();
    }
    TFileSpec Make(const std::string& relative) { return MadeFile(folder, relative); }
    static TFileSpec Spec(const std::string& path) {
        TFileSpec file;
        file.SetNativePath(path);
        return file;
    }
    void Move(const std::string& from, const std::string& to) {
        // A rename does not create folders, so the parent of the target is made first. The target
        // itself is not created.
        std::filesystem::create_directories(std::filesystem::path(folder / to).parent_path());
        std::filesystem::rename(folder / from, folder / to);
    }
    // Turns the result into text, with "-" for a null return, so that found and not found are both
    // checked by one comparison. The flags decide whether the search may ask.
    std::string Resolve(int32_t entry, const TFileSpec* anchor, uint16_t flags,
                        bool* changed = nullptr) {
        TFileSpec file;
        return list->GetFileSpec(entry, &file, anchor, nullptr, flags, changed) ? file.NativePath()
                                                                                : std::string("-");
    }
    // Null becomes "-". The text is not released: the tests pass in the string that they own and
    // gave to the list to fill.
    std::u16string Shown(CStr* text) {
        std::u16string units = text ? text->ToUTF16() : u"-";
        return units;
    }

    TTempFolder folder;
    CApplication* application = nullptr;
    IAskUserService* previousAsk = nullptr;
    TFileAnswers answers;
    CFileList* list = nullptr;
};

TEST_F(FileListPlacesTest, MovedTogetherTheFileIsFoundBesideTheDocument) {
    const TFileSpec document = Make("old/docs/report.vld");
    const TFileSpec picture = Make("old/docs/photo.png");
    const int32_t entry = list->Create(&picture, kPlacesPicture, 0, &document);
    // Entries count from 1, which leaves 0 free to mean no entry.
    ASSERT_EQ(entry, 1);
    // The whole tree moves, so the old absolute place is empty, yet photo.png still lies in the
    // folder of report.vld. Only the relative path can find it.
    Move("old", "new/tree/old");
    const TFileSpec moved = Spec(folder / "new/tree/old/docs/report.vld");
    // Starts as true, so the false below shows that the call itself wrote it.
    bool changed = true;
    EXPECT_EQ(Resolve(entry, &moved, 0, &changed), folder / "new/tree/old/docs/photo.png");
    EXPECT_FALSE(changed) << "a relative find leaves the entry as it is";
    EXPECT_TRUE(answers.questions.empty()) << "found without asking";
}

TEST_F(FileListPlacesTest, TheAbsolutePlaceServesWhenOnlyTheDocumentMoved) {
    const TFileSpec document = Make("a/report.vld");
    const TFileSpec picture = Make("pictures/photo.png");
    const int32_t entry = list->Create(&picture, kPlacesPicture, 0, &document);
    // From a, the picture was one folder up and then in pictures. From b/c the same steps lead to
    // b/pictures/photo.png, where there is nothing, so the find must come from the absolute path.
    Move("a/report.vld", "b/c/report.vld");
    const TFileSpec moved = Spec(folder / "b/c/report.vld");
    EXPECT_EQ(Resolve(entry, &moved, 0), folder / "pictures/photo.png");
    EXPECT_TRUE(answers.questions.empty());
}

TEST_F(FileListPlacesTest, AFileTheUserFindsLeadsToItsNeighbours) {
    const TFileSpec document = Make("docs/report.vld");
    const TFileSpec first = Make("art/one.png");
    const TFileSpec second = Make("art/two.png");
    const int32_t a = list->Create(&first, kPlacesPicture, 0, &document);
    const int32_t b = list->Create(&second, kPlacesPicture, 0, &document);
    // The document stays and the pictures go to a folder with another name, so both the relative
    // and the absolute path fail for both entries.
    Move("art", "elsewhere/art2");
    // Never asking: not found.
    for (uint16_t flags : {kFileListNoAsk, kFileListNoAskToo})
        EXPECT_EQ(Resolve(a, &document, flags), "-") << flags;
    EXPECT_TRUE(answers.questions.empty());
    // Asked, the user points at the file's new place.
    answers.answer = folder / "elsewhere/art2/one.png";
    bool changed = false;
    EXPECT_EQ(Resolve(a, &document, 0, &changed), answers.answer);
    EXPECT_TRUE(changed) << "the entry is updated";
    ASSERT_EQ(answers.questions, std::vector<uint32_t>{kDialogFindFile});
    EXPECT_EQ(answers.names, std::vector<std::u16string>{u"one.png"});
    // The other file of the old folder moved alike: found without asking, and updated.
    answers.answer.clear();
    // With no answer set and asking turned off, only the last choice can help. It led from
    // art/one.png to elsewhere/art2/one.png, and the same change of folder takes art/two.png to
    // elsewhere/art2/two.png.
    EXPECT_EQ(Resolve(b, &document, kFileListNoAsk, &changed), folder / "elsewhere/art2/two.png");
    EXPECT_TRUE(changed);
    EXPECT_EQ(answers.questions.size(), 1u);
    // Updated, both are found at their new places without the last choice.
    CFileList::sLastResult = TFileSpec();
    // Clearing the last choice leaves only what the entry itself stores, which proves that the new
    // place was written into it.
    EXPECT_EQ(Resolve(b, &document, kFileListNoAsk), folder / "elsewhere/art2/two.png");
}

TEST_F(FileListPlacesTest, AskingForANameWithoutExtensionNeedsAType) {
    const TFileSpec document = Make("docs/report.vld");
    const TFileSpec plain = Make("docs/README");
    const int32_t entry = list->Create(&plain, kPlacesPicture, 0, &document);
    // The file must be gone, or it would be found beside the document and the question of its type
    // would not come up.
    std::filesystem::remove(folder / "docs/README");
    // Carries the arguments through the void pointer of PlacesErrorOf, since a lambda with
    // captures does not convert to a function pointer.
    struct TCall {
        CFileList* list;
        int32_t entry;
        const TFileSpec* anchor;
    } call{list, entry, &document};
    EXPECT_EQ(PlacesErrorOf(
                  [](void* c) {
                      auto* call = static_cast<TCall*>(c);
                      TFileSpec file;
                      call->list->GetFileSpec(call->entry, &file, call->anchor, nullptr, 0);
                  },
                  &call),
              kFileSpecNoFileType);
    // The error comes before the question, so the user is not asked in vain.
    EXPECT_TRUE(answers.questions.empty());
    // With a type given the question is asked.
    TValue type;
    type.Set(kFileTypeValueType, reinterpret_cast<uintptr_t>(new TFileType(0x54455854, "txt")));
    TFileSpec file;
    // The result is null because no answer is set; the one recorded question shows that the type
    // was enough to get as far as asking.
    EXPECT_EQ(list->GetFileSpec(entry, &file, &document, nullptr, 0, nullptr, &type), nullptr);
    EXPECT_EQ(answers.questions.size(), 1u);
}

TEST_F(FileListPlacesTest, SharedEntriesAndTheirReferences) {
    const TFileSpec document = Make("docs/report.vld");
    const TFileSpec picture = Make("docs/photo.png");
    const int32_t entry = list->Create(&picture, kPlacesPicture, 0, &document);
    // Equal arguments give the existing entry and add a use instead of a second entry.
    EXPECT_EQ(list->Create(&picture, kPlacesPicture, 0, &document), entry);
    EXPECT_EQ(list->UseCountAt(entry), 2);
    EXPECT_NE(list->Create(&picture, kPlacesPicture, 7, &document), entry) << "options are the key";
    // References do not count as uses: the count is 2 from the two Create calls, so the first
    // DeleteAt leaves entry and references intact, and the second removes the entry and clears
    // both references to null and 0.
    TFileListRef ref(list, entry);
    TFileListRef other(list, entry);
    list->DeleteAt(entry);
    EXPECT_TRUE(list->ElementValid(entry));
    EXPECT_EQ(ref.List(), list);
    EXPECT_EQ(other.Index(), entry);
    list->DeleteAt(entry);
    EXPECT_FALSE(list->ElementValid(entry));
    EXPECT_EQ(ref.List(), nullptr);
    EXPECT_EQ(ref.Index(), 0);
    EXPECT_EQ(other.List(), nullptr);
    // Failures of making an entry.
    struct TCall {
        CFileList* list;
        const TFileSpec* file;
    };
    // Making an entry from a spec needs an existing file, and this one was not created. A null
    // spec fails with a different code.
    const TFileSpec missing = Spec(folder / "docs/missing.png");
    const TCall calls[] = {{list, &missing}, {list, nullptr}};
    const int32_t wanted[] = {kFileSpecNotFound, kFileSpecFailure};
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(PlacesErrorOf(
                      [](void* c) {
                          // The cases are const. The const is cast away only to fit the void
                          // pointer and is put back here before use.
                          auto* call = static_cast<const TCall*>(c);
                          call->list->Create(call->file, kPlacesPicture, 0, nullptr);
                      },
                      const_cast<TCall*>(&calls[i])),
                  wanted[i]);
}

TEST_F(FileListPlacesTest, TransferGoesThroughTheCacheAndMergesFindEqualEntries) {
    const TFileSpec document = Make("docs/report.vld");
    const TFileSpec picture = Make("docs/photo.png");
    auto* source = new CFileList;
    const int32_t from = source->Create(&picture, kPlacesPicture, 0, &document);
    const int32_t first = list->Transfer(source, from, &document, &document);
    EXPECT_EQ(list->UseCountAt(first), 1);
    EXPECT_EQ(list->Transfer(source, from, &document, &document), first);
    EXPECT_EQ(list->UseCountAt(first), 2) << "the cached pair, one more use";
    // Entry 0 stands for no entry and stays 0, even without anchors.
    EXPECT_EQ(list->Transfer(source, 0, nullptr, nullptr), 0);
    source->Release();
    auto* twins = new CFileList;
    const TFileSpec copy = Make("docs/photo.png");
    twins->Create(&copy, kPlacesPicture, 0, &document);
    // A second entry of the same file made from its path (no anchor, so other bytes): the
    // merge finds the first one.
    twins->Create(CStr((folder / "docs/photo.png").c_str()), kPlacesPicture, 0, 0, nullptr);
    // Merging comes before the mapping is read. MapToMergedEntry gives the earlier equal entry, or
    // 0 for an entry that has none: 1 stays itself and 2 maps to 1.
    twins->StartMerge();
    EXPECT_EQ(twins->MapToMergedEntry(1), 0);
    EXPECT_EQ(twins->MapToMergedEntry(2), 1);
    twins->Release();
}

TEST_F(FileListPlacesTest, ShownNamesAreShortenedForMenus) {
    struct TCase {
        std::u16string path;
        std::u16string shown;
    };
    // Too long for dropping folders to help, so the name itself is cut: 3 characters of "/x/", 25
    // of the name and 3 dots make exactly the limit of 31. The case before it keeps its whole name
    // and drops the middle folders, which gives 29.
    const std::u16string forty(40, u'n');
    const TCase cases[] = {
        {u"/abc/defgh/ijklm/nopq/rstu.png", u"/abc/defgh/ijklm/nopq/rstu.png"}, // 30
        {u"/a/bcdefghij/klmno/pq/rs.png", u"/a/bcdefghij/klmno/pq/rs.png"},     // 29
        {u"/data/first/second/third/fourth/fifth/sixth/seventh/eighth/ninth/a-picture.png",
         u"/data/first/.../a-picture.png"},
        {u"/x/" + forty + u".png", u"/x/" + forty.substr(0, 25) + u"..."},
    };
    for (const TCase& c : cases) {
        CStr path;
        // The length is in bytes, two for each UTF-16 unit.
        path.Set(c.path.data(), static_cast<int32_t>(c.path.size() * 2),
                 static_cast<int16_t>(kEncodingUnicode));
        // None of these files has to exist: an entry made from a path string is not checked
        // against the disk, unlike one made from a spec.
        const int32_t entry = list->Create(path, kPlacesPicture, 0, 0, nullptr);
        CStr shown;
        list->GetUIFileName(entry, &shown, 0);
        EXPECT_EQ(shown.ToUTF16(), c.shown) << std::string(c.path.begin(), c.path.end());
        EXPECT_LE(shown.ToUTF16().size(), 31u);
    }
}

TEST_F(FileListPlacesTest, AnImportedMacintoshEntryNamesItsFile) {
    const std::string latin("Disk\\Pictures\\Sunset.pict");
    TTextBuffer raw;
    raw.SetText(latin.data(), static_cast<int32_t>(latin.size()), kEncodingWinLatin1);
    TTextBuffer volume;
    volume.SetText(std::u16string_view(u"Disk"));
    const uint8_t data[] = {1, 2, 3};
    const int32_t entry = list->ImportMac(kPlacesPicture, 0, &raw, &volume, 1, 1, 77, 0, 0x50494354,
                                          data, 3, nullptr);
    // The import changes the caller's buffer in place. "Disk" fills positions 0 to 3, so the first
    // separator is at 4.
    EXPECT_EQ(raw.Data()[4], 0) << "the backslashes become zero separators";
    CStr name;
    EXPECT_EQ(Shown(list->GetFileName(entry, &name)), u"Sunset.pict");
    EXPECT_EQ(list->FileTypeAt(entry), 0x50494354u);
    TFileRefHeader header;
    ASSERT_NE(list->GetInfo(entry, &header), nullptr);
    EXPECT_EQ(header.platform, kFileRefPlatformMac);
    // Found relative to the document: "Disk" in common, one folder up from "Docs".
    const TFileSpec document = Make("Disk/Docs/report.vld");
    Make("Disk/Pictures/Sunset.pict");
    bool changed = true;
    EXPECT_EQ(Resolve(entry, &document, kFileListNoAsk, &changed),
              folder / "Disk/Pictures/Sunset.pict");
    // The relative path was enough, so the entry keeps its imported form.
    EXPECT_FALSE(changed);
}

// ---- the stored form ----

void Put32(std::vector<uint8_t>* out, uint32_t v, bool high) {
    // High order puts the most significant byte first: 0x0154A0D7 becomes 01 54 A0 D7, and in low
    // order D7 A0 54 01.
    for (int i = 0; i < 4; ++i)
        out->push_back(static_cast<uint8_t>(v >> (high ? 24 - 8 * i : 8 * i)));
}
void Put16(std::vector<uint8_t>* out, uint16_t v, bool high) {
    // The cast keeps the low byte, so the unshifted value serves as the low half in either order.
    out->push_back(static_cast<uint8_t>(high ? v >> 8 : v));
    out->push_back(static_cast<uint8_t>(high ? v : v >> 8));
}
// A text record of the tag: (platform,) (common, up,) encoding, UTF-16 text.
void TextRecord(std::vector<uint8_t>* out, uint32_t tag, uint32_t platform, bool raw,
                const std::u16string& text, bool high, uint16_t encoding = 0x8000) {
    // The body is built apart because its length goes in front of it.
    std::vector<uint8_t> data;
    // A platform of 0 leaves the field out altogether.
    if (platform) Put32(&data, platform, high);
    if (raw) {
        data.push_back(0xFF); // common -1
        data.push_back(0);
    }
    Put16(&data, encoding, high);
    for (char16_t unit : text)
        Put16(&data, unit, high);
    Put32(out, tag, high);
    // The length is a single byte, so a body may not pass 255 bytes. A raw path has a head of 8
    // bytes (platform 4, common and up 2, encoding 2), which leaves room for 123 UTF-16 units.
    out->push_back(static_cast<uint8_t>(data.size()));
    out->insert(out->end(), data.begin(), data.end());
}
// Builds a header of 14 bytes (4 + 4 + 4 + 2) followed by tagged records. The damage test relies
// on these offsets, so a change in the layout must be carried over there.
std::vector<uint8_t> Element(bool high, const std::u16string& raw) {
    std::vector<uint8_t> out;
    Put32(&out, kPlacesPicture, high);
    Put32(&out, 0, high);
    Put32(&out, kFileRefPlatformOurs, high);
    Put16(&out, 0, high);
    TextRecord(&out, kFileRefRawPath, kFileRefPlatformOurs, true, raw, high);
    TextRecord(&out, kFileRefShare, kFileRefPlatformOurs, false, u"pics", high);
    TextRecord(&out, kFileRefServer, kFileRefPlatformOurs, false, u"srv", high);
    Put32(&out, kFileRefMacType, high);
    // This record has no text: its length of 8 covers the two 32-bit values that follow, the
    // second of which FileTypeAt returns.
    out.push_back(8);
    Put32(&out, 0x35000, high);
    Put32(&out, 0x504E4720, high);
    return out;
}

TEST_F(FileListPlacesTest, ElementsOfBothByteOrdersGiveTheSamePathsAndNames) {
    // The length is given because the path holds a zero as its separator; without it the string
    // would end after "art". The count is 3 + 1 + 7 = 11.
    const std::u16string raw(u"art\0one.png", 11);
    for (const bool high : {false, true}) {
        std::vector<uint8_t> element = Element(high, raw);
        // Only the high-order element is converted, in place. The low-order one already has the
        // form the list reads.
        if (high) {
            ASSERT_TRUE(CFileList::EleConv(element.data(), element.size()));
        }
        EXPECT_EQ(element, Element(false, raw)) << "turned into the machine's order";
        auto* read = new CFileList;
        const int32_t entry = read->InsertInOrder(element.data(), element.size());
        CStr name, path;
        EXPECT_EQ(Shown(read->GetFileName(entry, &name)), u"one.png");
        // The path is put together from three records: server, share, and the raw path with its
        // zeros shown as slashes. The flag is needed as there is no such file to find.
        EXPECT_EQ(Shown(read->GetFileNameAndPath(entry, &path, kFileListNoExistsTest)),
                  u"//srv/pics/art/one.png");
        EXPECT_EQ(read->KindAt(entry), kPlacesPicture);
        EXPECT_EQ(read->FileTypeAt(entry), 0x504E4720u);
        read->Release();
    }
    // Written here and read back: the same bytes make the same entry.
    const TFileSpec document = Make("docs/report.vld");
    const TFileSpec picture = Make("docs/photo.png");
    const int32_t entry = list->Create(&picture, kPlacesPicture, 0, &document);
    uint32_t size = 0;
    // The first call has no buffer and only reports the size; the second copies that many bytes.
    list->GetAt(entry, nullptr, 0, &size);
    std::vector<uint8_t> bytes(size);
    list->GetAt(entry, bytes.data(), size, &size);
    TFileRefHeader header;
    ASSERT_NE(list->GetInfo(entry, &header), nullptr);
    EXPECT_EQ(header.platform, kFileRefPlatformOurs);
    EXPECT_EQ(header.modDate, picture.ModDate());
    auto* copy = new CFileList;
    const int32_t again = copy->InsertInOrder(bytes.data(), size);
    EXPECT_EQ(Resolve(entry, &document, kFileListNoAsk), folder / "docs/photo.png");
    TFileSpec file;
    // The copy knows nothing but the stored bytes, so this find shows that they are enough to
    // resolve the file from the document.
    ASSERT_NE(copy->GetFileSpec(again, &file, &document), nullptr);
    EXPECT_EQ(file.NativePath(), folder / "docs/photo.png");
    copy->Release();
}

TEST_F(FileListPlacesTest, TheBestScoringTextRecordWins) {
    std::vector<uint8_t> element;
    Put32(&element, kPlacesPicture, false);
    Put32(&element, 0, false);
    Put32(&element, kFileRefPlatformMac, false);
    Put16(&element, 0, false);
    // Mac platform in UTF-16 (3), then ours in Latin-1 (4), then ours in UTF-16 (7), then a
    // later equal one (7: not strictly higher).
    TextRecord(&element, kFileRefRawPath, kFileRefPlatformMac, true, u"three", false);
    // Written by hand because TextRecord stores two bytes for each character, while Latin-1 text
    // takes one. The body is 4 + 2 + 2 + 4 = 12 bytes.
    std::vector<uint8_t> latin;
    Put32(&latin, kFileRefPlatformOurs, false);
    latin.push_back(0xFF);
    latin.push_back(0);
    Put16(&latin, kEncodingWinLatin1, false);
    for (char c : std::string("four"))
        latin.push_back(static_cast<uint8_t>(c));
    Put32(&element, kFileRefRawPath, false);
    element.push_back(static_cast<uint8_t>(latin.size()));
    element.insert(element.end(), latin.begin(), latin.end());
    TextRecord(&element, kFileRefRawPath, kFileRefPlatformOurs, true, u"seven", false);
    TextRecord(&element, kFileRefRawPath, kFileRefPlatformOurs, true, u"later", false);
    const int32_t entry = list->InsertInOrder(element.data(), element.size());
    CStr name;
    // The winner stands neither first nor last, so the order of the records alone cannot give this
    // result.
    EXPECT_EQ(Shown(list->GetFileName(entry, &name)), u"seven");
}

TEST_F(FileListPlacesTest, DamagedElementsFailClearlyOrFindNothing) {
    const std::u16string raw(u"a\0b.png", 7);
    const std::vector<uint8_t> good = Element(false, raw);
    std::vector<std::vector<uint8_t>> damaged;
    damaged.emplace_back(good.begin(), good.begin() + 10); // a truncated header
    // Cut inside the first record: 14 bytes of header, 5 of tag and length, and a single byte of
    // its body.
    damaged.emplace_back(good.begin(), good.begin() + 20); // a truncated record
    std::vector<uint8_t> past = good;
    // The length byte follows the header and the 4-byte tag, at 18. The body starts at 19, and 127
    // more bytes would end at 146, while the element has 90.
    past[14 + 4] = 0x7F; // the first record's length runs past the element
    damaged.push_back(past);
    std::vector<uint8_t> shortRaw;
    Put32(&shortRaw, kPlacesPicture, false);
    Put32(&shortRaw, 0, false);
    Put32(&shortRaw, kFileRefPlatformOurs, false);
    Put16(&shortRaw, 0, false);
    TextRecord(&shortRaw, kFileRefRawPath, kFileRefPlatformOurs, true, u"", false);
    damaged.push_back(shortRaw); // a raw-path record of its 8-byte head alone
    std::vector<uint8_t> odd = shortRaw;
    odd.resize(odd.size() - 1 + 1);
    // 8 bytes of head and 3 of text are one and a half UTF-16 units, so the text cannot be read as
    // whole characters.
    odd[18] = 11; // the length: the head and three bytes of UTF-16
    odd.insert(odd.end(), {'a', 0, 'b'});
    damaged.push_back(odd);
    for (size_t i = 0; i < damaged.size(); ++i) {
        std::vector<uint8_t>& element = damaged[i];
        // Inserting takes a damaged element as it is; the damage shows only when the entry is
        // read, as a null result and not as an exception.
        const int32_t entry = list->InsertInOrder(element.data(), element.size());
        CStr name;
        EXPECT_EQ(list->GetFileName(entry, &name), nullptr) << i;
        TFileSpec file;
        EXPECT_EQ(list->GetFileSpec(entry, &file, nullptr, nullptr, 0), nullptr) << i;
        // The flags of 0 allow asking, but without a readable name there is nothing to ask for.
        EXPECT_TRUE(answers.questions.empty()) << i;
        std::vector<uint8_t> copy = element;
        // The last two have record lengths that agree with the size of the element, and only their
        // text is bad, so they are left out of the conversion check.
        if (i < 3) {
            EXPECT_FALSE(CFileList::EleConv(copy.data(), copy.size())) << i;
        }
    }
}

} // namespace
