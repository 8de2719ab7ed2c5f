// The button module object: the button reference in formula text, its text, the conversion of
// the older descriptor, and the module document's running number.
#include "calc/reference/reference_desc.h"
#include "core/kernel/memory.h"
#include "core/kernel/ptr_stream.h"
#include "core/strings/str.h"
#include "core/tests/kernel_fixture.h"
#include "extensions/Button/module/button_module.h"
#include "extensions/Button/module/button_module_document.h"
#include "storage/documents/mivo_document.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Descriptors are released with Free, not delete, so a plain unique_ptr would end them the wrong
// way. A null answer needs no special care, since unique_ptr calls its deleter only for a non-null
// pointer.
struct TDescFree {
    void operator()(TReferenceDesc* d) const { Free(d); }
};
using TDescPtr = std::unique_ptr<TReferenceDesc, TDescFree>;

class ButtonModuleTest : public KernelTest {};

TEST_F(ButtonModuleTest, AnXNotFollowedByALetterOrDigitIsAButtonReference) {
    struct Case {
        std::u16string text;
        bool reference;
    };
    // Both cases of the letter count, and the end of the text ends the reference as well as a sign
    // or a space does. The empty text must give no descriptor.
    const Case cases[] = {{u"X)", true},  {u"x ", true},  {u"X+", true},
                          {u"X", true},   {u"XA", false}, {u"X1", false},
                          {u"xz", false}, {u"Y)", false}, {u"", false}};
    CButtonModule module;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
        // The stream's length is in bytes, two per character: "X)" makes a stream of 4.
        TPtrStream stream(c.text.data(), int32_t(c.text.size() * sizeof(char16_t)));
        TDescPtr desc(module.AnalyzeText(&stream, nullptr, 0x5, 0, nullptr));
        EXPECT_EQ(desc != nullptr, c.reference);
        if (desc) {
            EXPECT_EQ(desc->kind, kBtDescriptorKind);
            EXPECT_EQ(desc->dataType, kBtDescriptorValue);
            // The 0x5 handed to AnalyzeText comes back unchanged as the descriptor's flags.
            EXPECT_EQ(desc->flags, 0x5);
            EXPECT_EQ(desc->dataSize, 0);
            // Two bytes are one character: the X is consumed, and the character that ended the
            // reference stays unread.
            EXPECT_EQ(stream.GetPos(), 2);
        } else {
            EXPECT_EQ(stream.GetPos(), 0);
        }
    }
}

TEST_F(ButtonModuleTest, TheTextOfAButtonReferenceIsX) {
    CButtonModule module;
    TDescPtr button(CButtonModule::NewButtonDescriptor(0));
    CStr text("=");
    EXPECT_EQ(module.CreateText(nullptr, button.get(), 0, &text), 0);
    EXPECT_EQ(text.ToUTF8(), "=X");
    // For a descriptor of another kind CreateText still answers 0 but appends nothing, so the text
    // keeps the "=X" of the first call.
    TDescPtr other(TReferenceDesc::New(0));
    other->Set(0x1645042, 0x1653840, 0);
    EXPECT_EQ(module.CreateText(nullptr, other.get(), 0, &text), 0);
    EXPECT_EQ(text.ToUTF8(), "=X");
}

TEST_F(ButtonModuleTest, TheOldDescriptorConvertsOnlyWithKindZero) {
    CButtonModule module;
    const uint8_t old[] = {0x01, 0xD4, 0xD0, 0x1A};
    TDescPtr converted(module.ConvertToNewDescriptor(0, old, 4));
    ASSERT_NE(converted, nullptr);
    EXPECT_EQ(converted->kind, kBtDescriptorKind);
    EXPECT_EQ(converted->dataType, kBtDescriptorValue);
    EXPECT_EQ(converted->flags, 0);
    EXPECT_EQ(module.ConvertToNewDescriptor(1, old, 4), nullptr);
    EXPECT_EQ(module.ConvertToNewDescriptor(0, old, 3), nullptr);
    // The same four bytes in reverse are refused, so the order of the stored bytes matters.
    const uint8_t other[] = {0x1A, 0xD0, 0xD4, 0x01};
    EXPECT_EQ(module.ConvertToNewDescriptor(0, other, 4), nullptr);
    EXPECT_EQ(module.ConvertToNewDescriptor(0, nullptr, 4), nullptr);
}

TEST_F(ButtonModuleTest, MovingToTheClusterStoresTheRunningNumber) {
    auto* document = new CMivoDocument;
    {
        // The inner block ends the part before the document it was given is released.
        CButtonModuleDocument part(document);
        part.SetDocument(document);
        // Two numbers are drawn first, so that the running number has moved on before it is
        // stored.
        part.GetNextSequenzNumber();
        part.GetNextSequenzNumber();
        EXPECT_TRUE(part.MoveToCluster());
        TValue number;
        // The number is read back from the document, not from the part, which shows that
        // MoveToCluster wrote it there.
        ASSERT_EQ(document->GetDocuPropertyOrDefault(kDocuPropButtonNumber, &number), 0);
        EXPECT_EQ(number.Type(), kTypeIndex);
        EXPECT_EQ(int32_t(number.payload), part.SequenceNumber());
    }
    document->Release();
}

} // namespace
