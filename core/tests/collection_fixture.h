// Helpers of the collection tests: a formatter that writes a tree as canonical text (entries of
// a dictionary sorted by key, since the table order is its own), a visitor that records a
// walk, and a fixture with the program's collection service.
#pragma once

#include "core/collections/collection_interfaces.h"
#include "core/collections/collection_service.h"
#include "core/kernel/interface_impl.h"
#include "core/strings/str.h"
#include "core/kernel/temp_ref.h"
#include "core/tests/kernel_fixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

// Writes values as text: b:1, i:5, n:2.5, d:<time>/<zone or -> , name:<atom>, s:"text" (s:-
// without a string), data:<hex>, null, [a,b], {key=value,...} sorted by key.
class TTextFormatter final
    : public Sorvex::XBase<Sorvex::TInterfaceList<Sorvex::ICollectionFormatter>> {
public:
    // The calls about a container, a format kind, changes or a stream answer with fixed values or
    // do nothing; the text comes from the write calls below.
    bool SetContainer(IVLUnknown*) override { return false; }
    int32_t FormatKind() override { return 0; }
    bool IsModified() override { return false; }
    void WriteTo(TStream*) override {}
    // The object is handed this same formatter, so whatever it writes, nested containers included,
    // lands in the frame open at this moment.
    void WriteObject(IVLUnknown* object) override {
        TempRef<Sorvex::ICollectionSerialize> s(object, Sorvex::IID_ICollectionSerialize);
        s->Serialize(this);
    }
    void WriteNull() override { Put("null"); }
    void WriteBoolean(bool v) override { Put(v ? "b:1" : "b:0"); }
    void WriteInteger(int32_t v) override { Put("i:" + std::to_string(v)); }
    void WriteNumber(float v) override { Put("n:" + Number(v)); }
    // A date without a zone ends in "-", which keeps it apart from one with zone 0: time 5 with
    // zone 0 gives "d:5/0", without a zone "d:5/-".
    void WriteDate(double time, double zone) override {
        Put("d:" + Number(time) + "/" + (zone == Sorvex::kCollectionNoZone ? "-" : Number(zone)));
    }
    void WriteName(uint32_t atom) override { Put("name:" + std::to_string(atom)); }
    // Null and empty text differ, "s:-" against s:"". The text is not escaped, so a quote or a
    // carriage return in it appears as it is.
    void WriteText(const CStr* text) override {
        Put(text ? "s:\"" + text->ToUTF8() + "\"" : std::string("s:-"));
    }
    void WriteData(const void* bytes, uint32_t length) override {
        std::string hex = "data:";
        // Two hex digits and the closing zero that snprintf writes.
        char two[3];
        for (uint32_t i = 0; i < length; ++i) {
            std::snprintf(two, sizeof two, "%02x", static_cast<const uint8_t*>(bytes)[i]);
            hex += two;
        }
        Put(hex);
    }
    void BeginArray() override { frames.push_back({false, {}, {}, 0, false}); }
    // The frame is popped before the text is put, so a finished array becomes a value of the frame
    // around it: for an array holding an array of 2, the inner text "[i:2]" is pushed to the outer
    // items.
    void EndArray() override {
        TFrame f = Pop();
        std::string text = "[";
        for (size_t i = 0; i < f.items.size(); ++i)
            text += (i ? "," : "") + f.items[i];
        Put(text + "]");
    }
    void BeginDictionary() override { frames.push_back({true, {}, {}, 0, false}); }
    void EndDictionary() override {
        TFrame f = Pop();
        std::string text = "{";
        bool first = true;
        // The map runs in ascending numeric key order, so key 2 comes before key 10 whatever order
        // the dictionary wrote them in.
        for (auto& [key, value] : f.entries) {
            if (!first) text += ',';
            text += std::to_string(key);
            text += '=';
            text += value;
            first = false;
        }
        Put(text + "}");
    }
    // The key waits in the dictionary's own frame until its value is put. If the value is a
    // container, that one builds in a frame above and the key is still here when it closes. A
    // dictionary must be open.
    void WriteKey(uint32_t atom) override {
        frames.back().key = atom;
        frames.back().hasKey = true;
    }

    // Text put while no frame is open. It stays empty when nothing was written, as for a container
    // without a root.
    std::string result;

private:
    struct TFrame {
        bool dictionary;
        std::vector<std::string> items;
        std::map<uint32_t, std::string> entries;
        uint32_t key;
        bool hasKey;
    };
    // Nine significant digits tell any two floats apart, and %g drops trailing zeros, so 2.5f
    // reads "2.5".
    static std::string Number(double v) {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%.9g", v);
        return buffer;
    }
    TFrame Pop() {
        TFrame f = frames.back();
        frames.pop_back();
        return f;
    }
    // Every value passes here and goes to one of three places: the result, the waiting key of an
    // open dictionary, or the end of an open array. Clearing hasKey makes a second value after one
    // key fail the test.
    void Put(const std::string& text) {
        if (frames.empty()) {
            result += text;
        } else if (frames.back().dictionary) {
            EXPECT_TRUE(frames.back().hasKey) << "a dictionary value without a key";
            frames.back().entries[frames.back().key] = text;
            frames.back().hasKey = false;
        } else {
            frames.back().items.push_back(text);
        }
    }
    std::vector<TFrame> frames;
};

// The canonical text of a value (or a container).
inline std::string TextOf(IVLUnknown* value) {
    TTextFormatter formatter;
    TempRef<Sorvex::ICollectionSerialize> s(value, Sorvex::IID_ICollectionSerialize);
    s->Serialize(&formatter);
    return formatter.result;
}

// Records each call of a walk as text; `onObject` may act during the walk.
class TRecordingVisitor final
    : public Sorvex::XBase<Sorvex::TInterfaceList<Sorvex::ICollectionVisitor>> {
public:
    // Only the call is noted and the object is not walked, so members of nested containers do not
    // show up in `seen`.
    int32_t VisitObject(IVLUnknown*, uint32_t key, bool transient) override {
        return Note("object", key, transient);
    }
    int32_t VisitNull() override { return Note("null", 0, false); }
    int32_t VisitBoolean(bool v, uint32_t key, bool transient) override {
        return Note(v ? "b:1" : "b:0", key, transient);
    }
    int32_t VisitInteger(int32_t v, uint32_t key, bool transient) override {
        return Note("i:" + std::to_string(v), key, transient);
    }
    // Numbers and dates are recorded by kind alone; a test that needs their values compares text
    // instead.
    int32_t VisitNumber(float, uint32_t key, bool transient) override {
        return Note("n", key, transient);
    }
    int32_t VisitDate(double, double, uint32_t key, bool transient) override {
        return Note("date", key, transient);
    }
    int32_t VisitName(uint32_t atom, uint32_t key, bool transient) override {
        return Note("name:" + std::to_string(atom), key, transient);
    }

    std::vector<std::string> seen;
    std::vector<uint32_t> keys;
    std::vector<bool> transients;
    // Its answer becomes the visitor's: 0 lets the walk go on, anything else ends it. Left empty,
    // the whole walk runs.
    std::function<int32_t(size_t)> after; // called with the number of calls so far

private:
    // The three vectors grow together, so one index speaks of the same call in each. The call is
    // recorded before `after` runs, which therefore gets 1 on the first call.
    int32_t Note(const std::string& what, uint32_t key, bool transient) {
        seen.push_back(what);
        keys.push_back(key);
        transients.push_back(transient);
        return after ? after(seen.size()) : 0;
    }
};

class CollectionTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        service.Attach(Sorvex::AcquireCollectionService());
        ASSERT_TRUE(service);
    }
    void TearDown() override {
        // Members of the fixture are destroyed only after TearDown, so the service is let go here
        // by hand, while the kernel is still up.
        service.Clear();
        KernelTest::TearDown();
    }

    // A new container with a root of the kind, asked for I.
    template <class I>
    TempRef<I> NewRoot(TempRef<Sorvex::ICollectionContainer>& container, int32_t kind,
                       const TGUID& iid) {
        // The container goes back through the parameter, replacing the one held there, so that the
        // test can look at its modified flag. `iid` must be that of I, since the cast is
        // unchecked.
        container.Attach(static_cast<Sorvex::ICollectionContainer*>(
            service->CreateContainer(Sorvex::IID_ICollectionContainer, 0)));
        return TempRef<I>(static_cast<I*>(container->CreateRoot(kind, iid)));
    }
    // A loose value of the kind, asked for I.
    template <class I>
    TempRef<I> Loose(int32_t kind, const TGUID& iid) {
        // Empty when the service makes nothing for the kind or the value lacks the interface.
        return TempRef<I>(static_cast<I*>(service->CreateObject(kind, iid, 0)));
    }

    TempRef<Sorvex::ICollectionService> service;
};
