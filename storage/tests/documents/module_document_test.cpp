// A module document's default names: numbered past the names the document's components carry,
// an empty pattern left alone, and the counter carried into a clone.
#include "storage/documents/module_document.h"

#include "core/persistence/cluster.h"
#include "core/persistence/docu_class_list.h"
#include "core/strings/str.h"
#include "core/tests/kernel_fixture.h"
#include "storage/documents/mivo_document.h"
#include "storage/tests/failing_allocation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <new>
#include <string>
#include <vector>

namespace {

using ModuleDocumentTest = KernelTest;

std::string Take(CStr* name) {
    const std::string text = name->ToUTF8();
    name->Release();
    return text;
}

TEST_F(ModuleDocumentTest, DefaultNamesSkipTheNamesComponentsCarry) {
    auto* document = new CMivoDocument;
    auto* module = new CModuleDocument(document, 0x5A5A);
    auto* a = new CObject;
    auto* b = new CObject;
    document->UserNames(true)->Add(a, {u"sheet 1"});
    document->UserNames(true)->Add(b, {u"other", u"SHEET 2"});
    EXPECT_EQ(Take(module->CreateDefaultName(CStr("Sheet ^0"))), "Sheet 3");
    EXPECT_EQ(module->SequenceNumber(), 3);
    // An empty pattern is the name and leaves the counter.
    EXPECT_EQ(Take(module->CreateDefaultName(CStr(""))), "");
    EXPECT_EQ(module->SequenceNumber(), 3);
    // A pattern without a number is tried once, taken or not.
    EXPECT_EQ(Take(module->CreateDefaultName(CStr("other"))), "other");
    EXPECT_EQ(module->SequenceNumber(), 4);

    // A clone into another document continues from the counter.
    auto* into = new CMivoDocument;
    TClonePB pb;
    pb.destination = into;
    auto* copy = static_cast<CModuleDocument*>(module->Clone(&pb));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->SequenceNumber(), 4);
    EXPECT_EQ(copy->ModuleKind(), 0x5A5Au);
    EXPECT_EQ(into->LookupModuleDocument(0x5A5A), copy) << "one of its document's now";
    EXPECT_EQ(copy->Document(), into);
    EXPECT_EQ(Take(copy->CreateDefaultName(CStr("Sheet ^0"))), "Sheet 5");
    copy->Release();
    // Without a document to go to, or of another kind, no copy is made here.
    TClonePB nowhere;
    EXPECT_EQ(module->Clone(&nowhere), nullptr);
    TClonePB otherKind;
    otherKind.kind = 15;
    otherKind.destination = into;
    EXPECT_EQ(module->Clone(&otherKind), nullptr);
    into->Release();
    module->Release();
    a->Release();
    b->Release();
    document->Release();
}

// A module's own module document, as a component module derives it.
class CSheetModuleDocument : public CModuleDocument {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }
    using CModuleDocument::CModuleDocument;
};
TClass CSheetModuleDocument::sClass(ClassId(0xF3620), kCModuleDocumentClassTag, 0,
                                    &CSheetModuleDocument::RegisterClass);

TEST_F(ModuleDocumentTest, ADerivedModuleDocumentFallsBackToThePlainOne) {
    auto* document = new CMivoDocument;
    auto* derived = new CSheetModuleDocument(document, 0x5A5B);
    TFallbackRequest request;
    derived->FlattenExtra(kFlattenAskFallback, &request);
    EXPECT_EQ(request.fallbackTag, kCModuleDocumentClassTag);
    auto* plain = new CModuleDocument(document, 0x5A5C);
    TFallbackRequest own;
    plain->FlattenExtra(kFlattenAskFallback, &own);
    EXPECT_EQ(own.fallbackTag, 0u) << "the plain one needs none";
    // Module documents stay in their document's cluster.
    EXPECT_FALSE(plain->MoveToCluster());
    EXPECT_FALSE(derived->MoveToCluster());
    plain->Release();
    derived->Release();
    document->Release();
}

// The entries a run of name changes must leave: each item's names of one list in one entry, in
// the order they came, each once; an entry going with its last name.
struct TModelEntry {
    const CObject* item;
    const CList* source;
    std::vector<std::u16string> names;
};

void ModelAdd(std::vector<TModelEntry>* model, const CObject* item, const CList* source,
              const std::u16string& name) {
    for (TModelEntry& e : *model)
        if (e.item == item && e.source == source) {
            if (std::find(e.names.begin(), e.names.end(), name) == e.names.end())
                e.names.push_back(name);
            return;
        }
    model->push_back({item, source, {name}});
}

void ModelRemove(std::vector<TModelEntry>* model, const CList* source, const std::u16string& name) {
    for (auto e = model->begin(); e != model->end(); ++e) {
        if (e->source != source || !source) continue;
        auto found = std::find(e->names.begin(), e->names.end(), name);
        if (found == e->names.end()) continue;
        e->names.erase(found);
        if (e->names.empty()) model->erase(e);
        return;
    }
}

TEST_F(ModuleDocumentTest, ListedNamesKeepTheirEntriesOrderAndFormThroughAddsAndRemovals) {
    // Three items, two name lists and a plain entry (no list); names from a small set, so that
    // names come again, entries go with their last name and those behind them move up.
    CObject* items[3] = {new CObject, new CObject, new CObject};
    auto* lists = reinterpret_cast<const CList*>(items); // two distinct addresses, never read
    const CList* sources[2] = {lists, reinterpret_cast<const CList*>(items + 1)};
    const std::u16string names[] = {u"Total", u"total", u"Net", u"A1", u"Sales 2027"};
    CUserNameList list;
    std::vector<TModelEntry> model;
    list.Add(items[1], {u"Plain", u"Plain"});
    model.push_back({items[1], nullptr, {u"Plain", u"Plain"}});
    uint32_t seed = 12345;
    auto next = [&](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    for (int step = 0; step < 2000; ++step) {
        const std::u16string& name = names[next(5)];
        const CList* source = next(7) == 0 ? nullptr : sources[next(2)];
        if (next(3) == 0) {
            list.RemoveListedName(source, name);
            ModelRemove(&model, source, name);
        } else {
            CObject* item = items[next(3)];
            list.AddListedName(item, source, name);
            ModelAdd(&model, item, source, name);
        }
        ASSERT_EQ(list.Count(), static_cast<int32_t>(model.size())) << "step " << step;
        for (int32_t i = 0; i < list.Count(); ++i) {
            ASSERT_EQ(list.Item(i), model[static_cast<size_t>(i)].item) << "step " << step;
            ASSERT_EQ(list.Names(i), model[static_cast<size_t>(i)].names) << "step " << step;
        }
    }
    EXPECT_TRUE(list.Names(list.Count()).empty());
    // An item with no name, or a name that is empty, adds nothing.
    const int32_t count = list.Count();
    list.AddListedName(nullptr, sources[0], u"x");
    list.AddListedName(items[0], sources[0], u"");
    EXPECT_EQ(list.Count(), count);
    for (CObject* item : items)
        item->Release();
}

TEST_F(ModuleDocumentTest, AnIndexWhoseRebuildRanOutOfMemoryIsMadeWholeLater) {
    using FailingAllocation::TFailNext;
    // Names longer than a string keeps in place, each of a length of its own: their copies into
    // the index are allocations of sizes nothing else of the list asks for.
    const std::u16string second(40, u'b'), third(50, u'c');
    const size_t secondBytes = (second.size() + 1) * sizeof(char16_t);
    const size_t thirdBytes = (third.size() + 1) * sizeof(char16_t);
    CObject* items[3] = {new CObject, new CObject, new CObject};
    // Distinct addresses, never read.
    const CList* sources[2] = {reinterpret_cast<const CList*>(items),
                               reinterpret_cast<const CList*>(items + 1)};
    CUserNameList list;
    list.AddListedName(items[0], sources[0], u"x");
    list.AddListedName(items[1], sources[1], second);
    // An entry whose indexing fails stays, the index is dropped.
    std::vector<std::u16string> thirdNames{third};
    {
        const TFailNext fail(thirdBytes);
        EXPECT_THROW(list.Add(items[2], std::move(thirdNames)), std::bad_alloc);
        EXPECT_TRUE(FailingAllocation::Failed());
    }
    EXPECT_EQ(list.Count(), 3);
    // The index made again fails at the second entry.
    {
        const TFailNext fail(secondBytes);
        EXPECT_THROW(list.AddListedName(items[0], sources[0], u"y"), std::bad_alloc);
        EXPECT_TRUE(FailingAllocation::Failed());
    }
    // What comes next finds every entry and name, as a whole index does.
    list.AddListedName(items[2], nullptr, u"z");
    list.AddListedName(items[1], sources[1], second);
    list.AddListedName(items[0], sources[0], u"y");
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(list.Names(0), (std::vector<std::u16string>{u"x", u"y"}));
    EXPECT_EQ(list.Names(1), std::vector<std::u16string>{second});
    EXPECT_EQ(list.Names(2), (std::vector<std::u16string>{third, u"z"}));
    for (CObject* item : items)
        item->Release();
}

} // namespace
