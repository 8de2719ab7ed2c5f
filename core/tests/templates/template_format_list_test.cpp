// The template format list as a dictionary: its stored form read back, damaged stored forms
// refused, and its class record under its registered identifier.
#include "core/kernel/handle.h"
#include "core/streams/item_stream.h"
#include "core/kernel/message.h"
#include "core/strings/str.h"
#include "core/kernel/temp_ref.h"
#include "core/templates/template_format_list.h"
#include "core/tests/exception_expect.h"
#include "core/tests/kernel_fixture.h"
#include "core/tests/template_fixture.h"
#include "core/kernel/value.h"
#include "core/lists/var_list.h"
#include "core/kernel/storage_item.h"

#include <vector>

namespace {

constexpr uint32_t kFmtExtra = 0x7E008040;
constexpr uint32_t kFmtGone = 0x7E009040;

// The stored form of the dictionary as bytes.
std::vector<uint8_t> StoredForm(CUDict* dict) {
    TItemStream out;
    dict->WriteContents(out);
    const int32_t n = out.GetPos();
    out.SetPos(0);
    std::vector<uint8_t> bytes(static_cast<size_t>(n));
    out.Read(n, bytes.data());
    return bytes;
}

// An item holding the bytes.
RItem ItemOf(const std::vector<uint8_t>& bytes) {
    TItemStream out;
    if (!bytes.empty()) out.Write(static_cast<int32_t>(bytes.size()), bytes.data());
    RItem item;
    out.BufferItem(&item);
    return item;
}

// A format's class tag and descriptors, read through the list's handle.
struct TFormatCopy {
    int32_t count = -1;
    uint32_t classTag = 0;
    std::vector<TTemplateDescriptor> descriptors;
};

TFormatCopy FormatOf(CTemplateFormatList* list, uint32_t formatTag) {
    TFormatCopy copy;
    const int32_t index = list->FindFormat(formatTag);
    if (index == 0) return copy;
    THandle first;
    copy.count = list->ComputeParameterDataHdl(index, &first, &copy.classTag);
    for (int32_t i = 0; i < copy.count; ++i)
        copy.descriptors.push_back(TemplateDescriptorAt(first, i));
    list->ReleaseParameterDataHdl(index, &first);
    return copy;
}

void ExpectSameFormat(const TFormatCopy& a, const TFormatCopy& b, uint32_t tag) {
    ASSERT_EQ(a.count, b.count) << std::hex << tag;
    EXPECT_EQ(a.classTag, b.classTag) << std::hex << tag;
    for (size_t i = 0; i < a.descriptors.size(); ++i) {
        const TTemplateDescriptor& x = a.descriptors[i];
        const TTemplateDescriptor& y = b.descriptors[i];
        EXPECT_EQ(x.paramTag, y.paramTag) << std::hex << tag << " " << i;
        EXPECT_EQ(x.typeId, y.typeId) << std::hex << tag << " " << i;
        EXPECT_EQ(x.flags, y.flags) << std::hex << tag << " " << i;
        EXPECT_EQ(x.size, y.size) << std::hex << tag << " " << i;
    }
}

class TemplateFormatListTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        formats = TempRef<CTemplateFormatList>(new CTemplateFormatList());
        const std::vector<uint8_t> image = TestFormatImage();
        formats->AddFormats(image.data(), static_cast<int32_t>(image.size()));
    }
    void TearDown() override {
        formats.Clear();
        KernelTest::TearDown();
    }

    TempRef<CTemplateFormatList> formats;
};

const uint32_t kTestFormatTags[] = {kFmtWidget, kFmtWide,   kFmtNoClass, kFmtInclude,
                                    kFmtRect,   kFmtUnmade, kFmtHelp};

TEST_F(TemplateFormatListTest, TheStoredFormReadsBackAsTheSameFormats) {
    // A format entered by hand (a negative size among them), one replaced, one deleted so
    // that a freed slot is stored too.
    const TTemplateDescriptor extra[] = {{kElemWidth, kTypeInt16, kTmplScaleX, 2},
                                         {kElemTitle, kTypeCStr, kTmplOptional, -1}};
    formats->AddFormat(kFmtExtra, kWidgetClass, extra, 2);
    formats->AddFormat(kFmtGone, kWidgetClass, nullptr, 0);
    formats->AddFormat(kFmtRect, kUnmadeClass, extra, 1);
    formats->DeleteAt(formats->FindFormat(kFmtGone));
    ASSERT_EQ(formats->FindFormat(kFmtGone), 0);

    const RItem item = ItemOf(StoredForm(formats.Get()));
    TempRef<CTemplateFormatList> copy(new CTemplateFormatList(&item));
    EXPECT_EQ(copy->ClassTag(), kCTemplateFormatListClassTag);
    EXPECT_EQ(copy->Count(), formats->Count());
    EXPECT_EQ(copy->UsedCount(), formats->UsedCount());
    for (uint32_t tag : kTestFormatTags) {
        EXPECT_EQ(copy->FindFormat(tag), formats->FindFormat(tag)) << std::hex << tag;
        ExpectSameFormat(FormatOf(copy.Get(), tag), FormatOf(formats.Get(), tag), tag);
        EXPECT_EQ(copy->DataSize(copy->FindFormat(tag)),
                  formats->DataSize(formats->FindFormat(tag)));
    }
    ExpectSameFormat(FormatOf(copy.Get(), kFmtExtra), FormatOf(formats.Get(), kFmtExtra),
                     kFmtExtra);
    EXPECT_EQ(FormatOf(copy.Get(), kFmtRect).classTag, kUnmadeClass);
    EXPECT_EQ(FormatOf(copy.Get(), kFmtExtra).descriptors[1].size, -1);
    EXPECT_EQ(copy->FindFormat(kFmtGone), 0);
    EXPECT_EQ(copy->DataSize(copy->FindFormat(kFmtExtra)), -1);
    EXPECT_EQ(copy->DataSize(copy->FindFormat(kFmtWide)), 2 * kWideCount);

    // The copy goes on like the original: the freed slot is reused, its table finds the new
    // format, and its stored form is the original's.
    copy->AddFormat(kFmtGone, kWidgetClass, extra, 1);
    formats->AddFormat(kFmtGone, kWidgetClass, extra, 1);
    EXPECT_EQ(copy->FindFormat(kFmtGone), formats->FindFormat(kFmtGone));
    EXPECT_EQ(copy->Count(), formats->Count());
    EXPECT_EQ(StoredForm(copy.Get()), StoredForm(formats.Get()));
}

TEST_F(TemplateFormatListTest, AnEmptyListAndNoItemReadBackEmpty) {
    TempRef<CTemplateFormatList> none(new CTemplateFormatList(static_cast<const RItem*>(nullptr)));
    EXPECT_EQ(none->Count(), 0);
    const RItem item = ItemOf(StoredForm(none.Get()));
    TempRef<CTemplateFormatList> copy(new CTemplateFormatList(&item));
    EXPECT_EQ(copy->Count(), 0);
    EXPECT_EQ(copy->FindFormat(kFmtWidget), 0);
    copy->AddFormat(kFmtWidget, kWidgetClass, nullptr, 0);
    EXPECT_NE(copy->FindFormat(kFmtWidget), 0);

    const RItem empty;
    EXPECT_ERROR_STATUS(TempRef<CTemplateFormatList>(new CTemplateFormatList(&empty)),
                        kStatusMissing);
}

TEST_F(TemplateFormatListTest, EveryCutOfTheStoredFormIsRefused) {
    const std::vector<uint8_t> stored = StoredForm(formats.Get());
    for (size_t n = 0; n < stored.size(); ++n) {
        const RItem item = ItemOf(std::vector<uint8_t>(stored.begin(), stored.begin() + n));
        bool failed = false;
        try {
            TempRef<CTemplateFormatList> copy(new CTemplateFormatList(&item));
        } catch (CException* e) {
            failed = true;
            e->Release();
        }
        EXPECT_TRUE(failed) << n << " of " << stored.size() << " bytes";
    }
}

// Dictionaries that are not format lists, in the dictionary's stored form.
struct TForeignCase {
    const char* what;
    uint32_t valueType;
    int keyKind;
    int32_t valueBytes; // -1: the element is left empty
};

TEST_F(TemplateFormatListTest, StoredDictionariesThatHoldNoFormatsAreRefused) {
    const TForeignCase cases[] = {
        {"a value cut inside a descriptor", kTypeTemplateFormat, kDictKeyTags, 11},
        {"a value shorter than a class tag", kTypeTemplateFormat, kDictKeyTags, 2},
        {"too many descriptors", kTypeTemplateFormat, kDictKeyTags,
         kTemplateFormatHeadSize + (kMaxTemplateDescriptors + 1) * kTemplateDescriptorSize},
        {"an element without a format", kTypeTemplateFormat, kDictKeyTags, -1},
        {"formats under string keys", kTypeTemplateFormat, kDictKeyStrings, 16},
        {"values of another type", kTypeInt32, kDictKeyTags, 16},
    };
    for (const TForeignCase& c : cases) {
        SCOPED_TRACE(c.what);
        TempRef<CUDict> foreign(new CUDict(nullptr, c.valueType, 0, 0));
        foreign->SetKeyListType(c.keyKind, 0);
        const int32_t index = c.keyKind == kDictKeyTags ? foreign->Set(kFmtExtra, nullptr)
                                                        : foreign->Set(CStr("Extra"), nullptr);
        if (c.valueBytes >= 0) {
            std::vector<uint8_t> value(static_cast<size_t>(c.valueBytes));
            static_cast<CVarList*>(foreign->ValueList())
                ->ReplaceAt(index, value.data(), static_cast<uint32_t>(value.size()));
        }
        const std::vector<uint8_t> stored = StoredForm(foreign.Get());
        const RItem item = ItemOf(stored);
        EXPECT_ERROR_STATUS(TempRef<CTemplateFormatList>(new CTemplateFormatList(&item)),
                            kStatusStreamPastEnd);

        // A list that is asked to read it stays as it was.
        TItemStream in(&item);
        EXPECT_ERROR_STATUS(formats->ReadContents(in), kStatusStreamPastEnd);
        EXPECT_EQ(formats->FindFormat(kFmtExtra), 0) << c.what;
        EXPECT_EQ(FormatOf(formats.Get(), kFmtWide).count, kWideCount) << c.what;
    }
}

TEST_F(TemplateFormatListTest, IndexesThatHoldNoFormatGiveNothing) {
    for (int32_t index : {0, -1, formats->Count() + 1}) {
        THandle first;
        uint32_t classTag = 1;
        EXPECT_EQ(formats->ComputeParameterDataHdl(index, &first, &classTag), 0) << index;
        EXPECT_TRUE(first.IsEmpty());
        EXPECT_EQ(classTag, 0u);
        EXPECT_EQ(formats->DataSize(index), -1);
        formats->ReleaseParameterDataHdl(index, &first);
    }
    // Tag 0 ends a template level: no format takes it, from a resource or by hand.
    const int32_t count = formats->Count();
    TTemplateBytes zero;
    zero.U16(1).U32(0).U32(kWidgetClass).U16(0);
    formats->AddFormats(zero.bytes.data(), static_cast<int32_t>(zero.bytes.size()));
    formats->AddFormat(0, kWidgetClass, nullptr, 0);
    EXPECT_EQ(formats->Count(), count);

    // A format without descriptors has a class and nothing to read.
    THandle first;
    uint32_t classTag = 0;
    const int32_t unmade = formats->FindFormat(kFmtUnmade);
    EXPECT_EQ(formats->ComputeParameterDataHdl(unmade, &first, &classTag), 0);
    EXPECT_EQ(classTag, kUnmadeClass);
    EXPECT_EQ(formats->DataSize(unmade), 0);
    formats->ReleaseParameterDataHdl(unmade, &first);
}

TEST_F(TemplateFormatListTest, TheResourceImageIsKeptAsItIsStored) {
    // The 'CoTe' image's descriptors are the list's value bytes after the class tag.
    const std::vector<uint8_t> image = TestFormatImage();
    const int32_t index = formats->FindFormat(kFmtWidget);
    uint32_t size = 0;
    std::vector<uint8_t> value(64);
    static_cast<CVarList*>(formats->ValueList())
        ->GetAt(index, value.data(), static_cast<uint32_t>(value.size()), &size);
    ASSERT_EQ(size, static_cast<uint32_t>(kTemplateFormatHeadSize + 3 * kTemplateDescriptorSize));
    // In the image: count (2), format tag (4), then class tag, descriptor count, descriptors.
    const uint8_t* classInImage = image.data() + 2 + 4;
    EXPECT_TRUE(std::equal(value.begin(), value.begin() + 4, classInImage));
    EXPECT_TRUE(std::equal(value.begin() + 4, value.begin() + size, classInImage + 4 + 2));
}

// ---- the class ----

// Lets a test give a class a message handler.
struct TMethodAccess : CObject {
    using CObject::RegisterMethod;
};
constexpr uint32_t kMsgProbe = 0x7E0F014;
uintptr_t AnswerProbe(CObject*) {
    return 77;
}

// The program's registration table test holds the identifier, base and version against the
// table; here the record itself must be usable.
TEST_F(TemplateFormatListTest, TheClassIsRegisteredUnderItsIdentifier) {
    TStruct* d = TStruct::FindClassInfo(kCTemplateFormatListClassTag);
    ASSERT_EQ(d, &CTemplateFormatList::sClass);
    EXPECT_EQ(d->baseTag, kCUDictClassTag);
    ASSERT_NE(d->base, nullptr);
    EXPECT_EQ(d->base->tag, kCUDictClassTag);
    // Its identifier has the structure kind, but it is a class with a class record.
    EXPECT_TRUE(d->IsClass());
    EXPECT_GT(d->classIndex, 0);
    EXPECT_EQ(gClassList->IndexOf(kCTemplateFormatListClassTag), d->classIndex);
    EXPECT_FALSE(TStruct::FindClassInfo(kCBaseClassTag)->IsClass()); // the root stays as it was

    // The registry's constructor makes one.
    TTestClusterItem cluster;
    RItem handle = cluster.Handle();
    CObject* made = d->constructFn(handle, TClassInstanceSize(sizeof(CTemplateFormatList)));
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->IsA(kCTemplateFormatListClassTag));
    EXPECT_TRUE(made->IsA(kCUDictClassTag));
    // Made before its fields are read, it has no lists yet; a format gets them.
    auto* list = static_cast<CTemplateFormatList*>(made);
    list->AddFormat(kFmtExtra, kWidgetClass, nullptr, 0);
    EXPECT_EQ(FormatOf(list, kFmtExtra).classTag, kWidgetClass);
    made->Release();
}

TEST_F(TemplateFormatListTest, MessagesAndValuesTreatItAsTheObjectItIs) {
    // Messages climb to the dictionary's handlers. The handler is given late; the format
    // list's class is set back to what the registry makes of it when the dictionary has
    // handlers from the start.
    TMethodAccess::RegisterMethod(&CUDict::sClass, kMsgProbe, &AnswerProbe);
    CTemplateFormatList::sClass.methods = nullptr;
    TMessage probe(kMsgProbe, nullptr);
    EXPECT_EQ(formats->Message(&probe), 77);

    // A value of it holds a reference, as any object's value does.
    const int32_t before = formats->RefCount();
    {
        TValue value(formats.Get(), 0);
        EXPECT_EQ(value.ObjectPayload(), formats.Get());
        EXPECT_EQ(formats->RefCount(), before + 1);
    }
    EXPECT_EQ(formats->RefCount(), before);

    // A copy is a format list with the same formats.
    TClonePB pb;
    TempRef<CObject> clone(formats->Clone(&pb));
    ASSERT_TRUE(clone);
    ASSERT_TRUE(clone->IsA(kCTemplateFormatListClassTag));
    auto* copy = static_cast<CTemplateFormatList*>(clone.Get());
    for (uint32_t tag : kTestFormatTags)
        ExpectSameFormat(FormatOf(copy, tag), FormatOf(formats.Get(), tag), tag);
}

} // namespace
