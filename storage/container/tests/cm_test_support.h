// Shared helpers of the container library's tests.
#pragma once

#include "storage/container/cm_api.h"
#include "storage/container/cm_errors.h"
#include "storage/container/testing/cm_test_streams.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace cmtest {

using Bytes = std::vector<unsigned char>;

// A session for one test; containers still open are finished at the end.
class ContainerTest : public ::testing::Test {
protected:
    void SetUp() override {
        Errors().Reset();
        liveAtStart = LiveAllocatedBytes();
        session = NewSession();
        ASSERT_NE(session, nullptr);
    }
    void TearDown() override {
        if (session) CMDestroySession(session, 1);
        SetAllocationLimit(0);
        Errors().Reset();
    }

    CMContainer NewContainer(MemoryFile& file, CMContainerUseMode mode = 0,
                             CMContainerFlags flags = 0) {
        return CMOpenNewContainer(session, &file, kMemoryType, mode, 0, flags, nullptr);
    }
    CMContainer Open(MemoryFile& file, CMContainerUseMode mode = 0) {
        return CMOpenContainer(session, &file, kMemoryType, mode);
    }
    // Writes a whole value: object, property and type by name.
    CMValue PutValue(CMContainer c, CMObject o, const char* property, const char* type,
                     const std::string& data) {
        CMProperty p = CMDeclareProperty(c, property);
        CMType t = CMDeclareType(c, type);
        CMValue v = CMNewValue(o, p, t);
        if (v && !data.empty()) CMWriteValueData(v, data.data(), 0, CMSize(data.size()));
        return v;
    }
    std::string GetValue(CMContainer c, CMObject o, const char* property, const char* type) {
        CMValue v = CMUseValue(o, CMDeclareProperty(c, property), CMDeclareType(c, type));
        if (!v) return "<none>";
        std::string s(CMGetValueSize(v), '\0');
        CMReadValueData(v, s.data(), 0, CMSize(s.size()));
        CMReleaseValue(v);
        return s;
    }
    std::vector<CMErrorNbr> TakeErrors() {
        auto e = Errors().numbers;
        Errors().Reset();
        return e;
    }

    CMSession session = nullptr;
    // Bytes still allocated before the test made its session (what earlier tests keep, such as
    // the fuzz entry's session): everything the session allocates is gone when it ends.
    uint64_t liveAtStart = 0;
};

// One random change of a value (write, insert, delete or append), made in the container and in
// the string that models the value.
template <class Rng>
void RandomEdit(Rng& rng, CMValue v, std::string& m, size_t maxBytes, size_t maxDelete) {
    std::string bytes(rng() % maxBytes + 1, char('A' + rng() % 26));
    CMSize at = m.empty() ? 0 : CMSize(rng() % (m.size() + 1));
    switch (rng() % 4) {
    case 0:
        CMWriteValueData(v, bytes.data(), at, CMSize(bytes.size()));
        if (at + bytes.size() > m.size()) m.resize(at + bytes.size());
        m.replace(at, bytes.size(), bytes);
        break;
    case 1:
        CMInsertValueData(v, bytes.data(), at, CMSize(bytes.size()));
        m.insert(at, bytes);
        break;
    case 2: {
        CMSize n = CMSize(rng() % maxDelete);
        CMDeleteValueData(v, at, n);
        if (at < m.size()) m.erase(at, n);
        break;
    }
    default:
        CMWriteValueData(v, bytes.data(), CMSize(m.size()), CMSize(bytes.size()));
        m += bytes;
    }
}

inline uint32_t Be32(const Bytes& b, size_t at) {
    return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}

inline void PutBe32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + size_t(i)] = uint8_t(v >> (24 - 8 * i));
}

} // namespace cmtest
