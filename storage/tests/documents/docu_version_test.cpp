// Version stamps in container files: what is written, the history rules, the readers and the
// opening check, kept across a reopened file; damaged stamps answer plainly.
#include "storage/documents/docu_version.h"

#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "core/kernel/class_list.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/persistence/cluster_item.h"
#include "core/streams/file_stream.h"
#include "core/strings/str.h"
#include "core/tests/child_process.h"
#include "core/tests/exception_expect.h"
#include "core/tests/kernel_fixture.h"
#include "storage/item_containers/bento_container.h"
#include "storage/documents/mivo_document.h"

namespace stamp_test {

constexpr char kType[] = "VTst";
// Seven letters, stored without a closing zero. PutRecord writes that length as a plain 7, so the
// two must change together.
constexpr char kCode[] = "Vorlano";

TCodeVersion Version(uint8_t major, uint8_t minor, uint8_t stage = kStageRelease) {
    TCodeVersion v;
    v.Set(major, minor, stage, 0);
    return v;
}

const TCodeVersion kA = Version(5, 0x10);
const TCodeVersion kB = Version(6, 0x01);

std::vector<uint8_t> Bytes(const RItem& item) {
    std::vector<uint8_t> out(size_t(item.Size()));
    EXPECT_EQ(item.Record()->Read(0, out.data(), int32_t(out.size())), int32_t(out.size()));
    return out;
}

// The expected record: the format, the last version, then the history.
std::vector<uint8_t> Record(uint8_t major, uint8_t minor, const TCodeVersion& last,
                            std::initializer_list<TCodeVersion> history) {
    // Two format bytes and six for the last version come before the history, so an empty history
    // gives 8 bytes, one entry 14 and two entries 20.
    std::vector<uint8_t> out = {major, minor};
    out.insert(out.end(), last.bytes, last.bytes + 6);
    for (const TCodeVersion& v : history)
        out.insert(out.end(), v.bytes, v.bytes + 6);
    return out;
}

// Works on one stamp file in a temporary folder. Open hands out a container with one reference,
// which Close gives back; a test passes the pointer on through Reopen and must go on with the one
// it returns.
class DocuVersion : public KernelTest {
protected:
    CBentoContainer* Open(bool fresh) {
        const std::string path = folder.path + "/stamp.vtst";
        // Cases in one test share the path, so a fresh start removes the file of the case before.
        // The result is ignored, since there may be no file yet.
        if (fresh) std::remove(path.c_str());
        const TFilePath spec(path);
        TempRef<TStream> stream;
        stream.Attach(fresh ? spec.Create(kPermReadWriteExclusive)
                            : spec.Open(kPermReadWriteExclusive));
        auto* container = new CBentoContainer(nullptr, kType);
        if (fresh)
            container->OpenNew(stream.Get());
        else
            container->OpenOnStream(stream.Get(), true, false, false);
        return container;
    }
    // Saves, closes and opens the file again.
    CBentoContainer* Reopen(CBentoContainer* c) {
        Close(c, true);
        return Open(false);
    }
    void Close(CBentoContainer* c, bool save) {
        if (save) c->Save();
        c->Close();
        c->Release();
    }
    // The stamp's values as stored, found by walking the objects directly.
    struct TStored {
        std::vector<uint8_t> name, kind, record;
        int objects = 0;
    };
    // Looks at the raw items and not through the readers under test, so an error in those cannot
    // hide a wrong record. With more than one stamp the byte vectors hold the values met last, and
    // only the object count covers them all.
    TStored Stored(CBentoContainer* c) {
        TStored out;
        RItem walk;
        while (walk.Next(c, kStampDocuVersionProperty, walk, kItemMarkerValue)) {
            ++out.objects;
            RItem main = walk.MainItem(), value;
            // The final false asks for an existing value only, so looking adds nothing and a
            // missing value leaves its vector as it was.
            if (main.SubItem(&value, kStampCodeNameProperty, kStamp7BitAsciiType, false))
                out.name = Bytes(value);
            if (main.SubItem(&value, kStampCodeKindProperty, kStamp7BitAsciiType, false))
                out.kind = Bytes(value);
            if (main.SubItem(&value, kStampDocuVersionProperty, kStampDocuVersionType, false))
                out.record = Bytes(value);
        }
        return out;
    }
    // Puts raw bytes as the stamp's version record (a new stamp object when there is none).
    void PutRecord(CBentoContainer* c, const std::vector<uint8_t>& bytes) {
        RItem walk;
        RItem main;
        // An existing stamp is taken whatever code name it has, so this helper is for files with
        // one stamp at most.
        if (walk.Next(c, kStampDocuVersionProperty, walk, kItemMarkerValue)) main = walk.MainItem();
        if (main.IsEmpty()) {
            main.New(c, 0, kItemNoPacking);
            RItem name;
            ASSERT_TRUE(main.SubItem(&name, kStampCodeNameProperty, kStamp7BitAsciiType, true));
            name.Record()->Write(0, kCode, 7);
        }
        RItem record;
        ASSERT_TRUE(main.SubItem(&record, kStampDocuVersionProperty, kStampDocuVersionType, true));
        // Emptied first, because a shorter record written over a longer one would keep the old
        // tail. Empty bytes then leave a stamp whose record exists with no length.
        record.Record()->SetSize(0, 0);
        if (!bytes.empty()) record.Record()->Write(0, bytes.data(), int32_t(bytes.size()));
    }

    TestChild::TTempFolder folder;
};

TEST_F(DocuVersion, AFirstStampIsFourteenBytesAndASecondWriteChangesNothing) {
    CBentoContainer* c = Open(true);
    WriteDocuVersion(c, kCode, gAppVersion, 4, 0);
    c = Reopen(c);
    TStored stored = Stored(c);
    EXPECT_EQ(stored.objects, 1);
    EXPECT_EQ(stored.name, (std::vector<uint8_t>{'V', 'o', 'r', 'l', 'a', 'n', 'o'}));
    EXPECT_EQ(stored.kind, (std::vector<uint8_t>{0}));
    EXPECT_EQ(stored.record, Record(4, 0, gAppVersion, {gAppVersion}));
    EXPECT_EQ(stored.record.size(), 14u);
    // Pins the program's own version, so raising it means changing the bytes here and in the
    // reopened document test.
    EXPECT_EQ(std::vector<uint8_t>(gAppVersion.bytes, gAppVersion.bytes + 6),
              (std::vector<uint8_t>{6, 0x01, 0x80, 0, 0, 0}));

    // The same version in the same format adds no entry, otherwise the record would grow from 14
    // to 20 bytes.
    WriteDocuVersion(c, kCode, gAppVersion, 4, 0);
    c = Reopen(c);
    stored = Stored(c);
    EXPECT_EQ(stored.objects, 1);
    EXPECT_EQ(stored.record, Record(4, 0, gAppVersion, {gAppVersion}));
    Close(c, false);
}

// A version is compared with the entries before the last one, and the last one itself is passed
// over. For A B A B the third write finds A in front of B and adds nothing, while the fourth sees
// only A in front of the closing B and so appends B a second time. A change of format alone is
// enough to run the rule, which gives A A in the third case, where no entry stands before the
// last.
TEST_F(DocuVersion, TheHistoryAppendsAVersionNotAmongTheEntriesBeforeTheLast) {
    struct TCase {
        const char* name;
        std::vector<std::pair<TCodeVersion, uint16_t>> writes; // version, format
        std::vector<uint8_t> expected;
    };
    const std::vector<TCase> cases = {
        {"A B A", {{kA, 0x400}, {kB, 0x400}, {kA, 0x400}}, Record(4, 0, kA, {kA, kB})},
        {"A B A B",
         {{kA, 0x400}, {kB, 0x400}, {kA, 0x400}, {kB, 0x400}},
         Record(4, 0, kB, {kA, kB, kB})},
        {"A, A in another format", {{kA, 0x400}, {kA, 0x300}}, Record(3, 0, kA, {kA, kA})},
        {"A B, A in another format",
         {{kA, 0x400}, {kB, 0x400}, {kA, 0x300}},
         Record(3, 0, kA, {kA, kB})},
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.name);
        CBentoContainer* c = Open(true);
        for (const auto& [version, format] : test.writes) {
            // The format packs the major number in the high byte, so 0x300 is written as 3 and 0.
            WriteDocuVersion(c, kCode, version, format >> 8, format & 0xFF);
            c = Reopen(c); // every write is a save by some program
        }
        const TStored stored = Stored(c);
        EXPECT_EQ(stored.objects, 1);
        EXPECT_EQ(stored.record, test.expected);
        Close(c, false);
    }
}

TEST_F(DocuVersion, ReadersAnswerTheFormatTheLastVersionAndTheHistory) {
    CBentoContainer* c = Open(true);
    WriteDocuVersion(c, kCode, kA, 4, 0);
    WriteDocuVersion(c, kCode, kB, 4, 0);
    c = Reopen(c);
    int major = -1, minor = -1;
    EXPECT_TRUE(GetDocuVersion(c, kCode, &major, &minor));
    EXPECT_EQ(major, 4);
    EXPECT_EQ(minor, 0);
    TCodeVersion last;
    EXPECT_TRUE(GetDocuLastCodeVersion(c, kCode, &last));
    EXPECT_TRUE(last == kB);

    // Both ends of a range belong to it, so a range of a single version finds that version.
    EXPECT_TRUE(IsDocuTouchedByCodeVersion(c, kCode, kA, kA));
    EXPECT_TRUE(IsDocuTouchedByCodeVersion(c, kCode, kB, kB));
    EXPECT_TRUE(IsDocuTouchedByCodeVersion(c, kCode, Version(5, 0), Version(5, 0x20)));
    // Neither stamp version falls in these: 4.20 ends below 5.10, and 7.0 begins above 6.01,
    // minors in hexadecimal.
    EXPECT_FALSE(IsDocuTouchedByCodeVersion(c, kCode, Version(1, 0), Version(4, 0x20)));
    EXPECT_FALSE(IsDocuTouchedByCodeVersion(c, kCode, Version(7, 0), Version(9, 0)));
    // Another code name has no stamp here, nor has a longer or shorter name.
    for (const char* other : {"Vorlan", "Vorlano2", "Other"}) {
        SCOPED_TRACE(other);
        EXPECT_FALSE(GetDocuVersion(c, other, &major, &minor));
        EXPECT_EQ(major, 0);
        EXPECT_FALSE(IsDocuTouchedByCodeVersion(c, other, kA, kB));
    }
    // Reading changed nothing.
    EXPECT_EQ(Stored(c).record, Record(4, 0, kB, {kA, kB}));
    Close(c, false);
}

TEST_F(DocuVersion, StampsOfTwoCodeNamesStandApart) {
    CBentoContainer* c = Open(true);
    WriteDocuVersion(c, kCode, kA, 4, 0);
    WriteDocuVersion(c, "Other", kB, 2, 1);
    c = Reopen(c);
    int major = 0, minor = 0;
    EXPECT_TRUE(GetDocuVersion(c, "Other", &major, &minor));
    EXPECT_EQ(major, 2);
    EXPECT_EQ(minor, 1);
    EXPECT_TRUE(GetDocuVersion(c, kCode, &major, &minor));
    EXPECT_EQ(major, 4);
    EXPECT_EQ(minor, 0);
    EXPECT_EQ(Stored(c).objects, 2);
    Close(c, false);
}

TEST_F(DocuVersion, WithoutAStampEveryReaderAnswersFalse) {
    CBentoContainer* c = Open(true);
    int major = -1, minor = -1;
    EXPECT_FALSE(GetDocuVersion(c, kCode, &major, &minor));
    EXPECT_EQ(major, 0);
    EXPECT_EQ(minor, 0);
    TCodeVersion last = kA;
    EXPECT_FALSE(GetDocuLastCodeVersion(c, kCode, &last));
    EXPECT_TRUE(last == TCodeVersion{});
    EXPECT_FALSE(IsDocuTouchedByCodeVersion(c, kCode, Version(0, 0), Version(255, 0xFF)));
    EXPECT_ERROR_STATUS(CheckDocuVersionOnOpen(c, kCode), kStatusNoDocuVersion);
    // No container at all: the same answers.
    EXPECT_FALSE(GetDocuVersion(nullptr, kCode, &major, &minor));
    EXPECT_EQ(Stored(c).objects, 0);
    Close(c, false);
}

// Major 4 passes and major 5 is refused as too new. Major 0 counts as no version even in a full
// record, the same as a record cut down to a single byte or to nothing.
TEST_F(DocuVersion, TheOpeningCheckRefusesFormatsTooNewAndAMissingMajor) {
    struct TCase {
        std::vector<uint8_t> record;
        int32_t status; // 0: accepted
    };
    const std::vector<TCase> cases = {
        {Record(4, 0, kA, {kA}), 0},
        {Record(1, 0, kA, {kA}), 0},
        {Record(5, 0, kA, {kA}), kStatusDocuTooNew},
        {Record(0, 3, kA, {kA}), kStatusNoDocuVersion},
        {{4}, kStatusNoDocuVersion}, // too short to hold the format
        {{}, kStatusNoDocuVersion},
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(testing::PrintToString(test.record));
        CBentoContainer* c = Open(true);
        PutRecord(c, test.record);
        c = Reopen(c);
        if (test.status) {
            EXPECT_ERROR_STATUS(CheckDocuVersionOnOpen(c, kCode), test.status);
        } else
            CheckDocuVersionOnOpen(c, kCode);
        Close(c, false);
    }
}

// The answers follow from the length. Four bytes hold the format but not the six-byte version
// after it; eight hold both and no history. At 11 bytes the only entry is half there and does not
// count, and at 17 the entry for kA is whole while the one for kB is cut, so kA is found. The
// touched answer comes from the history alone: lastOnly has kA as its last version and still
// answers false.
TEST_F(DocuVersion, TruncatedRecordsAnswerWhatTheyHoldAndAreMendedByTheNextWrite) {
    struct TCase {
        std::vector<uint8_t> record;
        bool format, last;
        bool touched; // by kA
    };
    std::vector<uint8_t> lastOnly = Record(4, 0, kA, {});
    std::vector<uint8_t> partEntry = Record(4, 0, kA, {kA});
    partEntry.resize(11); // half a history entry
    std::vector<uint8_t> oneAndAHalf = Record(4, 0, kB, {kA, kB});
    oneAndAHalf.resize(17);
    const std::vector<TCase> cases = {
        {{}, false, false, false},          {{4}, false, false, false},
        {{4, 0, 6, 1}, true, false, false}, {lastOnly, true, true, false},
        {partEntry, true, true, false},     {oneAndAHalf, true, true, true},
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(testing::PrintToString(test.record));
        CBentoContainer* c = Open(true);
        PutRecord(c, test.record);
        c = Reopen(c);
        int major = 0, minor = 0;
        TCodeVersion last;
        EXPECT_EQ(GetDocuVersion(c, kCode, &major, &minor), test.format);
        EXPECT_EQ(GetDocuLastCodeVersion(c, kCode, &last), test.last);
        EXPECT_EQ(IsDocuTouchedByCodeVersion(c, kCode, kA, kA), test.touched);
        // Writing over it leaves a record that the readers answer fully.
        const TCodeVersion later = Version(7, 0);
        WriteDocuVersion(c, kCode, later, 4, 0);
        EXPECT_TRUE(GetDocuLastCodeVersion(c, kCode, &last));
        EXPECT_TRUE(last == later);
        EXPECT_TRUE(IsDocuTouchedByCodeVersion(c, kCode, later, later));
        // No half entry may stay in front of the new one. With the history at byte 8 and entries
        // of six bytes, a remainder of 0 shows that the cut tail is gone.
        EXPECT_EQ((Stored(c).record.size() - kStampHistoryOffset) % kStampEntrySize, 0u);
        Close(c, false);
    }
}

// A product document in a file of its own: saving stamps it, and the stamp settles its formats
// when it is read again.
class DocumentStamp : public DocuVersion {
protected:
    static constexpr uint32_t kDocumentClusterType = 0x6D042;

    CMivoDocument* NewDocument() {
        container = Open(true);
        // The document needs a placeholder to be built on, and the cluster needs a head, so the
        // cluster is made first with a placeholder that the document then replaces. The caller
        // gets a borrowed pointer that lasts as long as the cluster holds it.
        CObject* placeholder = nullptr;
        cluster = RClusterItem(container, &placeholder, kDocumentClusterType, 1);
        auto* document = new CMivoDocument(placeholder, false);
        cluster.SetClusterHead(document, &placeholder);
        document->Release(); // the cluster holds its head
        return document;
    }
    void Save(CMivoDocument* document) {
        document->DocuIncDirty();
        // The request goes to the document's own handler and not to the container's Save, since
        // the stamp is written on the document's path.
        TMessage save(kMsgSaveRequest, nullptr);
        document->HandleSave(&save);
    }
    // Writes the document as the root, closes it and reads it back from the file.
    CMivoDocument* SaveAndReopen(CMivoDocument* document) {
        // Without a root item the reopened file would offer no way back to the cluster, and
        // flattening has to come before the save for the cluster's objects to be in the file.
        container->SetRootItem(cluster.Item().Record());
        gClassList->FlattenCluster(&cluster);
        Save(document);
        // Dropping the cluster below gives up its hold on the head, so this reference keeps the
        // document until its closing is done.
        document->AddRef();
        document->CloseDocument();
        cluster = RClusterItem();
        document->Release();
        container->Release();
        container = Open(false);
        RItem root;
        container->RootItem(&root);
        cluster = RClusterItem(root);
        CObject* head = *cluster;
        return CObject::IsA(head, kCMivoDocumentClassTag) ? static_cast<CMivoDocument*>(head)
                                                          : nullptr;
    }
    void CloseReopened() {
        // The cluster refers to the container, so it is let go before the container closes.
        // Document pointers taken from it end here too.
        cluster = RClusterItem();
        container->Close();
        container->Release();
        container = nullptr;
    }

    CBentoContainer* container = nullptr;
    RClusterItem cluster;
};

TEST_F(DocumentStamp, SavingStampsOnceAndTheStampSettlesTheFormatsWhenReadAgain) {
    CMivoDocument* document = NewDocument();
    EXPECT_EQ(document->CurrentDocuFormat(), 0);
    Save(document);
    EXPECT_EQ(document->CurrentDocuFormat(), kDocuFormatCurrent);
    EXPECT_EQ(document->SavedDocuFormat(), kDocuFormatCurrent);
    EXPECT_EQ(Stored(container).record, Record(4, 0, gAppVersion, {gAppVersion}));

    document = SaveAndReopen(document);
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(Stored(container).record, Record(4, 0, gAppVersion, {gAppVersion})); // 14 bytes
    // Reading the document back does not settle its formats; that waits for DetermineDocuFormats,
    // which goes by the stamp.
    EXPECT_EQ(document->SavedDocuFormat(), 0);
    document->DetermineDocuFormats();
    EXPECT_EQ(document->SavedDocuFormat(), kDocuFormatCurrent);
    EXPECT_EQ(document->CurrentDocuFormat(), kDocuFormatCurrent);
    uint8_t last[4] = {};
    EXPECT_TRUE(document->GetDocuLastCodeVersion(kCode, last));
    EXPECT_EQ(std::vector<uint8_t>(last, last + 4), (std::vector<uint8_t>{6, 0x01, 0x80, 0}));
    CloseReopened();
}

TEST_F(DocumentStamp, AnOlderStampGivesTheSavedFormatAndSavingInItKeepsIt) {
    CMivoDocument* document = NewDocument();
    // Placed before the first save, so the document finds format 3.0 and reports it as 0x300,
    // major in the high byte.
    PutRecord(container, Record(3, 0, kA, {kA}));
    document->DetermineDocuFormats();
    EXPECT_EQ(document->SavedDocuFormat(), 0x300);
    EXPECT_EQ(document->CurrentDocuFormat(), 0x300);
    document = SaveAndReopen(document);
    ASSERT_NE(document, nullptr);
    // The format stays 3.0 and is not raised to the current one, while the program's version joins
    // the history after kA.
    EXPECT_EQ(Stored(container).record, Record(3, 0, gAppVersion, {kA, gAppVersion}));
    CloseReopened();
}

// The document's own commands go to what the area of commands installs; without it there are
// none, and an unset item is never handed on.
class TRecordingDocumentCommands : public IDocumentCommands {
public:
    CCommand* LoadCommand(CMivoDocument* document, RItem&) override {
        seen = document;
        ++loads;
        return answer;
    }
    CCommand* LookupCommand(CMivoDocument* document, const CStr& name) override {
        seen = document;
        looked = name.ToUTF8();
        return answer;
    }
    void TransferCommand(CMivoDocument* document, RItem*) override {
        seen = document;
        ++transfers;
    }
    CCommand* answer = nullptr;
    CMivoDocument* seen = nullptr;
    std::string looked;
    int loads = 0;
    int transfers = 0;
};

TEST_F(DocumentStamp, DocumentCommandsGoToTheInstalledCommandsAndAreNoneWithout) {
    CMivoDocument* document = NewDocument();
    RItem item;
    item.New(container, 4, 0);
    const CStr name("Tidy up");
    EXPECT_EQ(document->LoadDocuCommand(item), nullptr);
    EXPECT_EQ(document->LookupDocuCommand(name), nullptr);
    document->TransferDocuCommand(&item);

    TRecordingDocumentCommands commands;
    int marker = 0;
    // The address of a local serves as a pointer to compare with and must never be followed, as
    // there is no command behind it.
    commands.answer = reinterpret_cast<CCommand*>(&marker);
    IDocumentCommands* before = SetDocumentCommands(&commands);
    EXPECT_EQ(document->LoadDocuCommand(item), commands.answer);
    EXPECT_EQ(document->LookupDocuCommand(name), commands.answer);
    EXPECT_EQ(commands.looked, "Tidy up");
    EXPECT_EQ(commands.seen, document);
    document->TransferDocuCommand(&item);
    RItem unset;
    EXPECT_EQ(document->LoadDocuCommand(unset), nullptr);
    document->TransferDocuCommand(&unset);
    document->TransferDocuCommand(nullptr);
    // The unset and null items came after the first counted calls, so counts of 1 show they were
    // turned away before the recorder.
    EXPECT_EQ(commands.loads, 1);
    EXPECT_EQ(commands.transfers, 1);
    // The former commands go back before the local recorder ends, and the returned pointer
    // confirms that it was still the one in place.
    EXPECT_EQ(SetDocumentCommands(before), &commands);
    item = RItem();
    CloseReopened();
}

} // namespace stamp_test
