/*
 * Checks file and folder specifications as values: how their text is split, joined and changed,
 * what Set reports, how names reach the disk's bytes, and how specs travel inside a TValue. Tables
 * of cases run through one loop per test. Unchecked and NameOnly build specs without asking the
 * disk, so invented paths serve for the text rules, while SpecOf and TTempFolder provide real
 * files where existence, attributes or dates matter. The value tests put heap copies of specs into
 * payloads, and the closing test obtains such values by converting a file reference.
 */
#include "transfer/files/file_spec.h"

#include "core/kernel/exception.h"
#include "core/kernel/ptr_stream.h"
#include "core/kernel/script_services.h"
#include "core/kernel/value.h"
#include "core/streams/file_stream.h"
#include "core/strings/str.h"
#include "transfer/files/file_ref.h"
#include "transfer/tests/transfer_test_support.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace TransferTest;

std::u16string Text(const CStr& s) {
    return s.ToUTF16();
}

// Gives a spec with a name but no folder: ValidName holds for it, Valid does not.
TFileSpec NameOnly(const char16_t* name) {
    TFileSpec spec;
    spec.SetNameOnly(CStr(name));
    return spec;
}

// Stores the text without a look at the disk. A full Windows path gets its backslashes turned into
// slashes on the way.
TFileSpec Unchecked(const char16_t* text) {
    TFileSpec spec;
    TTextBuffer buffer;
    buffer.SetText(text);
    spec.SetWithoutExistsCheck(&buffer);
    return spec;
}

TEST(FileSpecs, SplitTable) {
    struct Case {
        TFileSpec spec;
        std::u16string folder, name, extension;
    };
    // The folder keeps its closing separator, and the extension comes without its dot. The last
    // dot of the name divides: notes.old.txt gives notes.old and txt, and .cfg gives an empty name
    // with cfg. A dot in a folder, as in /a.b/c, does not count.
    const Case cases[] = {
        {Unchecked(u"/a.b/c"), u"/a.b/", u"c", u""},
        {Unchecked(u"/dir/.cfg"), u"/dir/", u"", u"cfg"},
        {NameOnly(u"readme"), u"", u"readme", u""},
        {NameOnly(u"notes.old.txt"), u"", u"notes.old", u"txt"},
        {Unchecked(u"/home/user/folder/"), u"/home/user/folder/", u"", u""},
        {Unchecked(u"/x/a.txt"), u"/x/", u"a", u"txt"},
        // A stored Windows path is taken with its backslashes turned into separators.
        {Unchecked(u"C:\\docs\\a.b\\report.vld"), u"C:/docs/a.b/", u"report", u"vld"},
        {Unchecked(u"\\\\srv\\share\\x.txt"), u"//srv/share/", u"x", u"txt"},
        // A relative name keeps its backslash: it is a character of a name here.
        {NameOnly(u"a\\b.txt"), u"", u"a\\b", u"txt"},
    };
    for (const Case& c : cases) {
        TTextBuffer folder, name, extension;
        c.spec.SplitFileSpec(&folder, &name, &extension);
        const std::u16string path = ToUnits(c.spec);
        EXPECT_EQ(Units(folder), c.folder) << "folder";
        EXPECT_EQ(Units(name), c.name) << "name";
        EXPECT_EQ(Units(extension), c.extension) << "extension";
        EXPECT_EQ(folder.Encoding(), kEncodingUnicode);
        // The parts join into the path again.
        std::u16string joined = c.folder + c.name;
        // The dot belongs to neither part, so it is put back here, and only when there is an
        // extension; otherwise /a.b/c would come out with a dot at its end.
        if (!c.extension.empty()) joined += u"." + c.extension;
        EXPECT_EQ(joined, path);
    }
    TTextBuffer empty;
    // Filled first to show that an empty spec clears the buffer it is given, encoding included.
    // The two null arguments are parts not asked for.
    empty.SetText(u"x");
    TFileSpec().SplitFileSpec(&empty, nullptr, nullptr);
    EXPECT_EQ(empty.Size(), 0);
    EXPECT_EQ(empty.Encoding(), 0);
}

TEST(FileSpecs, NamesAndFolderNames) {
    TTempFolder temp;
    const TFileSpec file = Unchecked(u"/x/y/report.final.txt");
    CStr s;
    EXPECT_EQ(Text(*file.FileName(&s)), u"report.final.txt");
    EXPECT_EQ(Text(*file.GetFileNameOnly(&s)), u"report.final");
    EXPECT_EQ(Text(*file.GetPathOnly(&s)), u"/x/y/");
    EXPECT_EQ(Text(*file.FileExtension(&s)), u"txt");
    EXPECT_EQ(Text(*file.GetLastDirectoryName(&s)), u"y");
    // Given null, FileName makes the string itself, and the caller has to release it.
    CStr* made = file.FileName(nullptr);
    EXPECT_EQ(Text(*made), u"report.final.txt");
    made->Release();

    // An existing folder named without its separator is still a folder.
    const TFileSpec folder = SpecOf(temp.path);
    const std::string last = temp.path.substr(temp.path.rfind('/') + 1);
    EXPECT_EQ(folder.FileName(&s)->ToUTF8(), last);
    // The folder's name is empty both for a bare name and for a file directly under the root,
    // where no named folder lies above it.
    EXPECT_EQ(Text(*NameOnly(u"x").GetLastDirectoryName(&s)), u"") << "not a full path";
    EXPECT_EQ(Text(*Unchecked(u"/top").GetLastDirectoryName(&s)), u"");
}

TEST(FileSpecs, SetNameAndFolderJoin) {
    TFileSpec spec = Unchecked(u"/a/b/old.txt");
    const CStr name(u"new.vld");
    // Exchanges what follows the last separator and keeps the folder: /a/b/ and new.vld.
    spec.SetName(&name);
    EXPECT_EQ(ToUnits(spec), u"/a/b/new.vld");
    EXPECT_TRUE(spec.Valid());

    TDirSpec folder;
    // A folder spec adds the closing separator itself and answers 0 although no such folder is
    // there.
    ASSERT_EQ(folder.Set(&name), 0); // no test of existence
    EXPECT_EQ(Units(folder.Text()), u"new.vld/");
    const CStr path(u"/data/projects");
    folder.Set(&path);
    EXPECT_EQ(Units(folder.Text()), u"/data/projects/");
    TFileSpec joined;
    // Folder and name are put together as they are, which works because the folder's text already
    // ends in a separator.
    joined.Set(folder, CStr(u"plan.vld"));
    EXPECT_EQ(ToUnits(joined), u"/data/projects/plan.vld");
    EXPECT_TRUE(joined.Valid());

    TFileSpec bare = NameOnly(u"plan.vld");
    EXPECT_FALSE(bare.Valid());
    EXPECT_TRUE(bare.ValidName());
}

TEST(FileSpecs, ParentFolders) {
    struct Case {
        const char16_t* path;
        const char16_t* parent; // null: the folder given stays as it was
    };
    const Case cases[] = {{u"/a/b/c.txt", u"/a/b/"},
                          {u"/a/b/", u"/a/"},
                          {u"/a", u"/"},
                          {u"/", nullptr},
                          {u"C:\\a\\b\\", u"C:/a/"}};
    for (const Case& c : cases) {
        TDirSpec parent;
        // A value set beforehand shows whether GetParentDir wrote anything. For the root it must
        // still read /before/, with the separator Set added.
        const CStr before(u"/before");
        parent.Set(&before);
        Unchecked(c.path).GetParentDir(&parent);
        EXPECT_EQ(Units(parent.Text()), c.parent ? c.parent : u"/before/") << CStr(c.path).ToUTF8();
    }
}

TEST(FileSpecs, SetFileTypeTable) {
    struct Case {
        const char16_t* path;
        uint16_t flags;
        const TFileType* old;
        const char16_t* result;
    };
    const TFileType text(0x54455854, "txt");
    // Without the flag the new extension is added behind the old: a.txt.vld. With it, an extension
    // matching the old type, in whatever case, is replaced: a.TXT gives a.vld. A name that already
    // ends in the new extension stays as it is, a.VLD included.
    const Case cases[] = {
        {u"/x/a.txt", 0, nullptr, u"/x/a.txt.vld"},
        {u"/x/a.txt", kReplaceOldExtension, &text, u"/x/a.vld"},
        {u"/x/a.VLD", 0, nullptr, u"/x/a.VLD"},
        {u"/x/a", 0, nullptr, u"/x/a.vld"},
        {u"/x/a.TXT", kReplaceOldExtension, &text, u"/x/a.vld"},
    };
    for (const Case& c : cases) {
        TFileSpec spec = Unchecked(c.path);
        spec.SetFileType(sMivoDocumentType, c.flags, c.old);
        EXPECT_EQ(ToUnits(spec), c.result) << CStr(c.path).ToUTF8();
    }
    // Without a new extension, an old one that applies is removed.
    TFileSpec spec = Unchecked(u"/x/a.txt");
    spec.SetFileType(TFileType(), kReplaceOldExtension, &text);
    EXPECT_EQ(ToUnits(spec), u"/x/a");
    // With no new extension and no old one to remove, the call changes nothing.
    spec.SetFileType(TFileType(), 0, nullptr);
    EXPECT_EQ(ToUnits(spec), u"/x/a");
}

TEST(FileSpecs, SetStatuses) {
    TTempFolder temp;
    WriteFile(temp / "there.txt", "x");
    struct Case {
        std::string path;
        int32_t status;
    };
    // A folder counts as existing like a file. If just the last name is missing, the status is
    // kFileSpecNothingThere; if something before it is missing, or is a file as in
    // there.txt/below, it is kFileSpecPathNotFound.
    const Case cases[] = {
        {temp / "there.txt", kFileSpecExists},
        {temp.path, kFileSpecExists},
        {temp / "missing.txt", kFileSpecNothingThere},
        {temp / "no-folder/missing.txt", kFileSpecPathNotFound},
        {temp / "there.txt/below", kFileSpecPathNotFound},
    };
    for (const Case& c : cases) {
        TFileSpec spec;
        const CStr path(c.path.c_str());
        EXPECT_EQ(spec.Set(&path), c.status) << c.path;
        // Valid looks at the form of the path, so it holds for the missing ones too.
        EXPECT_TRUE(spec.Valid());
        TFileSpec fromChars;
        // Set from a plain character string has to give the same status and an equal spec.
        EXPECT_EQ(fromChars.Set(c.path.c_str()), c.status) << c.path;
        EXPECT_EQ(fromChars, spec);
    }
    TFileSpec spec = SpecOf(temp / "there.txt");
    const CStr empty("");
    EXPECT_EQ(spec.Set(&empty), kFileSpecEmptyPath);
    // A null string is treated like an empty one: a status and no exception, with the spec left
    // alone.
    EXPECT_EQ(spec.Set(static_cast<const CStr*>(nullptr)), kFileSpecEmptyPath);
    EXPECT_EQ(spec.NativePath(), temp / "there.txt") << "unchanged by an empty path";
    // A zero inside a path names nothing of the system.
    const char16_t withZero[] = {u'/', u'a', 0, u'b'};
    TTextBuffer buffer;
    // The length is given because a text ended by its first zero would be just /a, and the zero
    // would not be tested.
    buffer.SetText(std::u16string_view(withZero, 4));
    EXPECT_EQ(spec.Set(&buffer), kFileSpecInvalidName);
    // Asking an empty spec whether it exists throws 2 instead of answering false.
    EXPECT_EQ(CodeOf([] { TFileSpec().Exists(); }), 2);
}

TEST(FileSpecs, NamesThatAreNoUtf8RoundTrip) {
    TTempFolder temp;
    // The bytes E9, FF and 80 form no valid UTF-8 where they stand here, yet a Linux file name may
    // contain them.
    const std::string name = std::string("caf\xE9-\xFF\x80.txt"); // Latin-1 bytes
    WriteFile(temp / name, "latin");
    TFileSpec spec;
    ASSERT_EQ(spec.Set((temp / name).c_str()), kFileSpecExists);
    CStr file;
    const std::u16string units = spec.FileName(&file)->ToUTF16();
    // Each undecodable byte becomes the unit 0xDC00 plus its value: E9 gives DCE9, FF gives DCFF,
    // 80 gives DC80. Such a lone surrogate cannot come from valid UTF-8, so the way back to the
    // byte is unambiguous.
    EXPECT_EQ(units, (std::u16string{u'c', u'a', u'f', 0xDCE9, u'-', 0xDCFF, 0xDC80, u'.', u't',
                                     u'x', u't'}));
    EXPECT_EQ(spec.NativePath(), temp / name);
    // A real character in the name is UTF-8 on the disk.
    const TFileSpec accented = Unchecked(u"/x/caf\u00e9");
    EXPECT_EQ(accented.NativePath(), "/x/caf\xC3\xA9");
}

TEST(FileSpecs, ComparisonsAndFileTypes) {
    EXPECT_TRUE(Unchecked(u"/x/A.txt") == Unchecked(u"/x/A.txt"));
    EXPECT_FALSE(Unchecked(u"/x/A.txt") == Unchecked(u"/x/a.txt")) << "two files on Linux";
    // The answer is 1 for a match and 0 for none, not an ordering. Here the extensions agree apart
    // from case, though the first numbers differ.
    EXPECT_EQ(TFileType(0x43232B44, "vld").Compare(TFileType(0x52232B41, "VLD")), 1);
    EXPECT_EQ(sMivoDocumentType.Compare(sMivoStationaryType), 0);
    TFileType type;
    // Taken from the extension alone, as no such file is on the disk.
    Unchecked(u"/x/a.VLD").GetFileType(&type);
    EXPECT_EQ(type.Compare(sMivoDocumentType), 1);

    TDirSpec target;
    const CStr path(u"/keep");
    target.Set(&path);
    // Assigning an empty folder leaves the target as it was, so it cannot be used to clear one.
    target = TDirSpec();
    EXPECT_EQ(Units(target.Text()), u"/keep/") << "an empty folder is not assigned";
}

TEST(FileSpecs, AnsiPathAndTrailingSeparators) {
    TTextBuffer ansi;
    // The accented letter becomes the single byte E9 in this encoding, not the two bytes it has in
    // UTF-8, and the asterisk is passed through.
    Unchecked(u"/x/caf\u00e9*.txt").AnsiPath(&ansi);
    EXPECT_EQ(ansi.Encoding(), kEncodingWinLatin1);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(ansi.Data()), ansi.Size()),
              "/x/caf\xE9*.txt");
    TTextBuffer text;
    // The separator added is a slash, even to an empty text. A text already ending in one is left
    // alone, so a second call does no harm.
    AddTrailingBackslash(text);
    EXPECT_EQ(Units(text), u"/");
    text.SetText(u"/a");
    AddTrailingBackslash(text);
    AddTrailingBackslash(text);
    EXPECT_EQ(Units(text), u"/a/");
    RemoveTrailingBackslash(text);
    EXPECT_EQ(Units(text), u"/a");
    CStr s("/b");
    AddTrailingBackslash(s);
    EXPECT_EQ(s.ToUTF8(), "/b/");
    RemoveTrailingBackslash(s);
    EXPECT_EQ(s.ToUTF8(), "/b");
}

TEST(FileSpecs, ExistenceAttributesAndDates) {
    TTempFolder temp;
    WriteFile(temp / "f.txt", "x");
    const TFileSpec file = SpecOf(temp / "f.txt");
    EXPECT_TRUE(file.Exists());
    EXPECT_FALSE(file.IsDirectory());
    TDirSpec folder;
    // Fills the folder given besides answering, and the path it stores ends in a separator even
    // though temp.path has none.
    EXPECT_TRUE(SpecOf(temp.path).IsDirectory(&folder));
    EXPECT_EQ(folder.NativePath(), temp.path + "/");
    EXPECT_TRUE(folder.IsEmpty() == false);
    TDirSpec emptyFolder;
    // The path is set before the folder is made: the spec holds text, and IsEmpty asks the disk
    // when called.
    emptyFolder.SetNativePath(temp / "empty");
    std::filesystem::create_directory(temp / "empty");
    EXPECT_TRUE(emptyFolder.IsEmpty());

    EXPECT_EQ(file.Attributes(), 0x80u);
    // With an argument the call sets the attributes and answers the new ones: 0x01 takes the place
    // of 0x80 and is not added to it. The next line puts the file back as it was before its date
    // is changed.
    EXPECT_EQ(file.Attributes(0x01), 0x01u);
    EXPECT_EQ(file.Attributes(0x80), 0x80u);
    EXPECT_EQ(SpecOf(temp / "missing").Attributes(), 0u);

    // Local file times round-trip, and the 32-bit date counts seconds since 1904.
    const TPlfmFileTime time = TPlfmFileTime::FromTicks(133000000000000000ull);
    file.SetPlfmModDate(time);
    EXPECT_EQ(file.PlfmModDate(), time);
    EXPECT_EQ(file.ModDate(), static_cast<uint32_t>(13300000000ull - 9561628800ull));
    // A missing file or an empty spec has the date zero and causes no exception, so zero must be
    // read as no date.
    EXPECT_EQ(SpecOf(temp / "missing").ModDate(), 0u);
    EXPECT_EQ(TFileSpec().PlfmModDate(), TPlfmFileTime{});
}

TEST(FileSpecs, ValueTypesCopyCompareAndFree) {
    TFileSpec file = Unchecked(u"/x/a.vld");
    TDirSpec folder;
    const CStr path(u"/x");
    folder.Set(&path);
    TValue fileValue, folderValue, typeValue;
    // The payload is the address of a heap object, which the value takes over; the test deletes
    // none of them itself.
    fileValue.Set(kFileSpecValueType, reinterpret_cast<uintptr_t>(new TFileSpec(file)));
    folderValue.Set(kDirSpecValueType, reinterpret_cast<uintptr_t>(new TDirSpec(folder)));
    typeValue.Set(kFileTypeValueType, reinterpret_cast<uintptr_t>(new TFileType(0, "VLD")));
    const TValue fileCopy(fileValue), folderCopy(folderValue), typeCopy(typeValue);
    // A copied value must have an object of its own. With a shared address both values would free
    // the same one.
    EXPECT_NE(fileCopy.payload, fileValue.payload);
    EXPECT_EQ(*reinterpret_cast<const TFileSpec*>(fileCopy.payload), file);
    EXPECT_TRUE(fileCopy.Equal(fileValue));
    EXPECT_TRUE(folderCopy.Equal(folderValue));
    EXPECT_TRUE(typeCopy.Equal(typeValue));

    TValue other;
    other.Set(kFileSpecValueType, reinterpret_cast<uintptr_t>(new TFileSpec(Unchecked(u"/y"))));
    EXPECT_FALSE(other.Equal(fileValue));
    TValue vld;
    // The type numbers differ here, 1 against 0, and do not prevent equality.
    vld.Set(kFileTypeValueType, reinterpret_cast<uintptr_t>(new TFileType(1, "vld")));
    EXPECT_TRUE(vld.Equal(typeValue)) << "extensions compare ignoring case";
    // The sanitizer build reports any payload that is not freed.
}

TEST(FileSpecs, ValueTypesHaveNoStoredForm) {
    // Stored bytes of a spec type never become the heap object its payload stands for.
    for (uint32_t type : {kFileSpecValueType, kDirSpecValueType, kFileTypeValueType}) {
        const uint8_t stored[] = {static_cast<uint8_t>(type),
                                  static_cast<uint8_t>(type >> 8),
                                  static_cast<uint8_t>(type >> 16),
                                  0,
                                  1,
                                  0xB8};
        TPtrStream in(stored, sizeof stored);
        // The type's low byte is stored first above, so the stream's byte order is set before the
        // value is read.
        in.SetSex(false);
        TValue read;
        bool refused = false;
        try {
            in >> read;
        } catch (CException* e) {
            // The exception is caught as a pointer to a counted object, so the handler has to give
            // it back.
            e->Release();
            refused = true;
        }
        EXPECT_TRUE(refused) << std::hex << type;
    }
    TValue folder;
    folder.Set(kDirSpecValueType, reinterpret_cast<uintptr_t>(new TDirSpec));
    EXPECT_FALSE(folder.CanBeFlattened()); // a pointer is never written out
}

TEST(FileSpecs, FilePathsOfStreamsComeBack) {
    TTempFolder temp;
    // The name has a letter outside ASCII, so a change of encoding on the way through TFilePath
    // and back would show.
    const TFileSpec spec = SpecOf(temp / "s\xC3\xA9.bin");
    const TFilePath filePath = spec.FilePath();
    EXPECT_EQ(filePath.PathString(), temp / "s\xC3\xA9.bin");
    TFileSpec back;
    back.SetNativePath(filePath.PathString());
    EXPECT_EQ(back, spec);
}

} // namespace

namespace {

// A file reference that names a fixed file, or does not resolve.
class TReference final : public Sorvex::IFileRefToFileSpec {
public:
    // Any other interface is refused with null. A granted one is counted, and whoever asked has to
    // release it.
    IVLUnknown* AcquireInterface(const TGUID& iid) override {
        if (!(iid == Sorvex::IID_IFileRefToFileSpec)) return nullptr;
        AddRef();
        return this;
    }
    int32_t AddRef() override { return ++count; }
    // Counts down but deletes nothing, because the object lives on the test's stack.
    int32_t Release() override { return --count; }
    bool FileSpec(TFileSpec* spec) override {
        *spec = Unchecked(u"/x/referenced.vld");
        return resolves;
    }
    bool DirSpec(TDirSpec* folder) override {
        const CStr path(u"/x");
        folder->Set(&path);
        return resolves;
    }
    // Starts at 1 for the test's own use, the number it must come back to.
    int32_t count = 1;
    bool resolves = true;
};

TEST(FileSpecs, FileReferencesConvertToSpecifications) {
    TReference reference;
    {
        // Lives in an inner block so that it is destroyed, and its reference given back, before
        // the count is checked.
        TValue value;
        value.Set(&reference);
        // Convert answers a value of its own, which the caller releases; the reference in value
        // stays as it is.
        TValue* file = value.Convert(kFileSpecValueType);
        ASSERT_EQ(file->typeId, kFileSpecValueType);
        EXPECT_EQ(ToUnits(*reinterpret_cast<const TFileSpec*>(file->payload)),
                  u"/x/referenced.vld");
        file->Release();
        TValue* folder = value.Convert(kDirSpecValueType);
        EXPECT_EQ(Units(reinterpret_cast<const TDirSpec*>(folder->payload)->Text()), u"/x/");
        folder->Release();
        reference.resolves = false;
        // A reference that does not resolve makes Convert throw, so no value comes out and the
        // Release behind it is not reached.
        EXPECT_NE(CodeOf([&] { value.Convert(kFileSpecValueType)->Release(); }), 0);
    }
    EXPECT_EQ(reference.count, 1) << "every reference given back";
}

} // namespace
