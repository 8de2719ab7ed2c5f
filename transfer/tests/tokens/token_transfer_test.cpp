#include "transfer/tokens/token_transfer.h"

#include "core/kernel/exception.h"
#include "core/kernel/handle.h"
#include "core/kernel/message.h"
#include "core/kernel/parameter_record.h"
#include "core/kernel/stream.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/strings/str.h"
#include "runtime/application/actors/actor.h"
#include "runtime/tests/loom_fixture.h"
#include "transfer/tokens/token_data.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kTransferFlavorA = 0x7E71000;
constexpr uint32_t kTransferFlavorB = 0x7E72000;
constexpr uint32_t kFlavorPiped = 0x7E73000;
const std::string kHello = "hello";

TValue TypeInfoValue(uint32_t type, uint16_t flags) {
    TTypeInfo info{type, flags, 0};
    return TValue(kTypeTypeInfo, &info, static_cast<int16_t>(sizeof info), false);
}

// An object that fills the channel's requests for flavour A itself and counts how often its
// default flavour is asked for.
class CSourceObject : public CActor {
public:
    static TClass sClass;
    static void RegisterClass() {
        const int32_t p = RegisterMethod(&sClass, kMsgXferRequest, &Serve);
        AddParameter(&sClass, p, kElemXferRequest, 0x10, 0, 4, 0);
    }
    TClass* Class() const override { return &sClass; }

    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override {
        switch (tag) {
        case kPropDefaultFlavor:
            ++defaultAsked;
            *out = TypeInfoValue(kTransferFlavorA, kFlavorObjectCopies);
            return 0;
        case kPropValueTypes:
            *out = TypeInfoValue(kTransferFlavorA, kFlavorObjectCopies);
            return 0;
        case kPropGivenFlavors:
            out->AddToList(kTypeTag, kTransferFlavorA, true);
            out->AddToList(kTypeTag, kTransferFlavorB, true);
            return 0;
        case kPropTokenText:
            if (text.empty()) return kStatusRefused;
            {
                CStr* s =
                    CStr::Create(text.data(), static_cast<int32_t>(text.size()), kStrEncoding8Bit);
                out->Set(s, kTypeCStr);
                s->Release();
                return 0;
            }
        default:
            return CActor::GetProperty(tag, out, parameter, flag);
        }
    }
    static uintptr_t Serve(CObject* self, uintptr_t element) {
        auto* o = static_cast<CSourceObject*>(self);
        auto* r = reinterpret_cast<TXferRequest*>(reinterpret_cast<TValue*>(element)->payload);
        ++o->served;
        if (r->type != kTransferFlavorA) return static_cast<uint32_t>(kStatusTypeNotOffered);
        switch (r->kind) {
        case kXferSize:
            r->size = static_cast<int32_t>(kHello.size());
            return 0;
        case kXferCopy: {
            const int32_t n = std::min(r->room, static_cast<int32_t>(kHello.size()));
            std::memcpy(r->destination.Lock(), kHello.data(), static_cast<size_t>(n));
            r->size = n;
            return 0;
        }
        default:
            return static_cast<uint32_t>(kStatusTypeNotOffered);
        }
    }

    int defaultAsked = 0;
    int served = 0;
    std::string text;
};
TClass CSourceObject::sClass(ClassId(0xF0720), kCActorClassTag, 0, &CSourceObject::RegisterClass);

std::string ItemBytes(const RItem& item) {
    if (item.IsEmpty()) return "<none>";
    const int32_t size = item.Size();
    std::string bytes(static_cast<size_t>(size), '\0');
    if (size > 0) item.Record()->Read(0, bytes.data(), size);
    return bytes;
}

class TokenTransferTest : public LoomTest {
protected:
    void SetUp() override {
        LoomTest::SetUp();
        registry = new CTranslators(true);
        previous = CTranslators::ReplaceInstance(registry);
        object = new CSourceObject;
        token.SetToken(object, nullptr);
    }
    void TearDown() override {
        token.Dispose();
        object->Release();
        CTranslators::ReplaceInstance(previous);
        registry->Release();
        LoomTest::TearDown();
    }
    CTranslators* registry = nullptr;
    CTranslators* previous = nullptr;
    CSourceObject* object = nullptr;
    TToken token;
};

TEST_F(TokenTransferTest, ARepeatedFlavourIsLookedUpOnce) {
    auto* channel = new CTokenTransfer(nullptr, &token);
    EXPECT_EQ(channel->TypeInfo(0), kFlavorObjectCopies | 0x01);
    EXPECT_EQ(channel->TypeInfo(0), kFlavorObjectCopies | 0x01);
    EXPECT_EQ(object->defaultAsked, 1);
    EXPECT_EQ(channel->CurrentFlavor(), kTransferFlavorA);
    EXPECT_EQ(channel->TypeInfo(kTransferFlavorB), 0) << "a flavour the object gives no value of";
    channel->Release();
}

TEST_F(TokenTransferTest, TheObjectFillsRequestsAndTheChannelMakesStreamsAndItems) {
    auto* channel = new CTokenTransfer(nullptr, &token);
    EXPECT_EQ(channel->DataSize(kTransferFlavorA), 5);
    std::string bytes(16, '\0');
    THandle handle(bytes.data());
    EXPECT_EQ(channel->GetData(kTransferFlavorA, handle, 16), 5);
    EXPECT_EQ(bytes.substr(0, 5), kHello);
    EXPECT_EQ(ItemBytes(channel->GetFlavorData(kTransferFlavorA)), kHello);
    CObject* stream = channel->GetStream(kTransferFlavorA, 0);
    ASSERT_NE(stream, nullptr);
    char read[8] = {};
    EXPECT_EQ(static_cast<TStream*>(stream)->ReadMax(8, read), 5);
    EXPECT_EQ(std::string(read, 5), kHello);
    stream->Release();
    channel->Release();
}

TEST_F(TokenTransferTest, AvailableTypesAndTextFlavourData) {
    auto* channel = new CTokenTransfer(nullptr, &token);
    TTypesArray types;
    EXPECT_FALSE(channel->AddAvailableTypes(&types)) << "no text";
    ASSERT_GE(types.Count(), 2);
    EXPECT_EQ(types[types.Find(kTransferFlavorB)].flags, kTypeInfoFromObject);
    object->text = "hi";
    EXPECT_TRUE(channel->AddAvailableTypes(&types));
    EXPECT_EQ(ItemBytes(channel->GetFlavorData(kKindText)), "hi");
    EXPECT_EQ(ItemBytes(channel->GetFlavorData(kTransferFlavorB)).size(), 1u) << "a one-byte item";
    channel->Release();
}

TEST_F(TokenTransferTest, ATokenBecomesAChannelOverIt) {
    CTransfer* channel = AcquireTransfer(&token);
    ASSERT_TRUE(channel->IsA(kCTokenTransferClassTag));
    channel->Release();
    TValue* converted = token.Convert(kCTransferClassTag);
    ASSERT_NE(converted, nullptr);
    CObject* held = converted->ObjectPayload();
    ASSERT_NE(held, nullptr);
    EXPECT_TRUE(held->IsA(kCTokenTransferClassTag));
    converted->Release();
    TValue number(kTypeInt32, 3);
    channel = AcquireTransfer(&number);
    EXPECT_TRUE(channel->IsA(kCValueTransferClassTag));
    TTypesArray types;
    EXPECT_FALSE(channel->AddAvailableTypes(&types));
    EXPECT_GE(types.Find(kTypeInt32), 0);
    channel->Release();
    // Any value converts to a channel of its own, holding a copy.
    TValue* asChannel = number.Convert(kCTransferClassTag);
    ASSERT_NE(asChannel, nullptr);
    auto* valueChannel = static_cast<CTransfer*>(asChannel->ObjectPayload());
    ASSERT_NE(valueChannel, nullptr);
    ASSERT_TRUE(valueChannel->IsA(kCValueTransferClassTag));
    number.Set(kTypeInt32, 4);
    EXPECT_EQ(static_cast<CValueTransfer*>(valueChannel)->Value().GetInt32(), 3);
    asChannel->Release();
}

// A channel that writes a large run of bytes into the stream of request 5.
class CLargeChannel : public CTransfer {
public:
    int32_t Request(TXferRequest* r) override {
        if (r->kind != kXferWriteStream || r->type != kFlavorPiped) return kStatusTypeNotOffered;
        auto* stream = static_cast<TStream*>(r->object);
        std::vector<uint8_t> block(4096);
        for (int32_t at = 0; at < kBytes; at += static_cast<int32_t>(block.size())) {
            for (size_t i = 0; i < block.size(); ++i)
                block[i] = static_cast<uint8_t>((static_cast<size_t>(at) + i) * 13);
            stream->Write(static_cast<int32_t>(block.size()), block.data());
        }
        if (failAtEnd) ThrowError(kStatusTypeNotOffered);
        return 0;
    }
    static constexpr int32_t kBytes = 1 << 20;
    bool failAtEnd = false;
};

TEST_F(TokenTransferTest, APipeStreamsAMegabyteFromItsProducerThread) {
    for (const bool fail : {false, true}) {
        auto* channel = new CLargeChannel;
        channel->failAtEnd = fail;
        TStream* pipe = CreatePipe(channel, kFlavorPiped);
        EXPECT_EQ(channel->RefCount(), 2) << "the pipe holds the channel";
        std::vector<uint8_t> got(CLargeChannel::kBytes + 100);
        const int32_t n = pipe->ReadMax(static_cast<int32_t>(got.size()), got.data());
        ASSERT_EQ(n, CLargeChannel::kBytes) << "an exception of the producer just ends the data";
        for (int32_t i = 0; i < n; i += 997)
            ASSERT_EQ(got[static_cast<size_t>(i)], static_cast<uint8_t>(i * 13)) << i;
        pipe->Release();
        EXPECT_EQ(channel->RefCount(), 1);
        channel->Release();
    }
}

} // namespace
