// The extension manager and the notification queue: ordering 50 module descriptors at
// start-up (reading their resources, resolving, dropping duplicates, the initialisation order),
// beside a plain depth-first order over the same descriptors held in memory; and notifications
// posted and delivered per second, beside a plain queue of calls.
#include "core/kernel/class_list.h"
#include "core/kernel/message.h"
#include "core/kernel/object.h"
#include "core/kernel/parameter_record.h"
#include "core/kernel/resource_spec.h"
#include "core/kernel/type_registry.h"
#include "runtime/application/application.h"
#include "runtime/extensions/extension_manager.h"
#include "runtime/extensions/quib_descriptor.h"
#include "runtime/tests/extensions/quib_descriptor_bytes.h"
#include "tools/rescomp/resource_compiler.h"

#include <benchmark/benchmark.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace {

// Times two runtime services against plain peers. For ordering, the same generated descriptors are
// either written as resource files and loaded through CQuib, or parsed from memory and sorted by a
// recursive visit. For notifications, sixteen receivers are posted to and served once per
// iteration, against sixteen closures in a deque. The runtime benchmarks start the class list
// first and shut it down last, with their runtime objects released in between.
constexpr int kModules = 50;

// Module i needs modules i+1 and i+2, so the scan order is the reverse of the start order.
std::vector<uint8_t> Descriptor(int i) {
    // M0 needs M1 and M2, M48 needs just M49, and M49 needs nothing, so the graph has no cycle and
    // a valid order starts with M49.
    std::vector<TTestDependency> needs;
    for (int j = i + 1; j <= i + 2 && j < kModules; ++j)
        needs.push_back({"M" + std::to_string(j), 1, 1});
    return QuibDescriptorBytes("M" + std::to_string(i), 1, 1, needs);
}

// Owns a temporary folder holding one resource file per module and removes it on destruction. The
// process id in the folder name keeps simultaneous runs apart.
class TBenchModules {
public:
    TBenchModules() {
        folder = std::filesystem::temp_directory_path() /
                 ("vorlano-quib-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder / "EN");
        // This descriptor is written beside the modules but is not put in the list of files to
        // load.
        Write("Vorlano", QuibDescriptorBytes("Vorlano", 1, 1));
        for (int i = 0; i < kModules; ++i) {
            Write("M" + std::to_string(i), Descriptor(i));
            // The list names .vlx paths, while Write produces the matching .rrc files that carry
            // the descriptors.
            files.push_back((folder / ("M" + std::to_string(i) + ".vlx")).string());
        }
    }
    ~TBenchModules() { std::filesystem::remove_all(folder); }

    std::filesystem::path folder;
    std::vector<std::string> files;

private:
    void Write(const std::string& name, const std::vector<uint8_t>& quib) {
        // Wraps the descriptor bytes as the sole resource, of type Quib, of a module with the
        // given name.
        std::vector<ResComp::TModuleResources> modules{{name, {{ResType("Quib"), 1, quib, name}}}};
        std::vector<uint8_t> image;
        std::vector<std::string> errors;
        ResComp::WriteResourceFile(modules, &image, &errors);
        std::ofstream out(folder / (name + ".rrc"), std::ios::binary);
        out.write(reinterpret_cast<const char*>(image.data()),
                  static_cast<std::streamsize>(image.size()));
    }
};

void BM_OrderExtensions(benchmark::State& state) {
    CClassList::FirstStart();
    TBenchModules modules;
    CDomain::SetResourceFolder(modules.folder.string());
    size_t listed = 0;
    for (auto _ : state) {
        {
            // The inner scope destroys the CQuib before DropAll runs, and the count is taken while
            // the domains still exist.
            CQuib quib;
            quib.LoadExtensions(modules.files);
            listed = static_cast<size_t>(CDomain::Count());
        }
        // Clears the loaded domains so that the next iteration orders the full set again instead
        // of finding it present.
        CDomain::DropAll();
    }
    benchmark::DoNotOptimize(listed);
    state.SetItemsProcessed(state.iterations() * kModules);
    // Resets the folder setting before the modules object deletes that folder at the end of the
    // function.
    CDomain::SetResourceFolder("");
    CClassList::ShutDown();
}
BENCHMARK(BM_OrderExtensions);

// The peer: the same descriptors read from memory and put in order depth first.
void BM_PlainOrder(benchmark::State& state) {
    std::vector<std::vector<uint8_t>> bytes;
    for (int i = 0; i < kModules; ++i)
        bytes.push_back(Descriptor(i));
    size_t ordered = 0;
    for (auto _ : state) {
        std::vector<TQuibDescriptor> descriptors;
        // Maps a name to its index in descriptors. With emplace, the first descriptor of a
        // repeated name would win.
        std::unordered_map<std::string, size_t> byName;
        for (const auto& b : bytes) {
            descriptors.push_back(ReadQuibDescriptor(b.data(), b.size()));
            byName.emplace(descriptors.back().name, descriptors.size() - 1);
        }
        std::vector<char> visited(descriptors.size(), 0);
        std::vector<size_t> order;
        // Post-order walk: a module is appended after the modules it needs. Here visit(0) descends
        // to M49 before anything is appended, giving 49, 48, and so on down to 0. The lambda
        // captures itself by reference, which is why it is a named std::function.
        std::function<void(size_t)> visit = [&](size_t i) {
            if (visited[i]) return;
            // Marked before the recursion, so a dependency cycle would end here rather than
            // recurse forever.
            visited[i] = 1;
            for (const TQuibPartDependency& d : descriptors[i].dependencies) {
                const auto found = byName.find(d.name);
                // A dependency that is absent or whose version check returns nonzero is passed
                // over; the module that asked for it is still placed in the order.
                if (found != byName.end() &&
                    d.Check(descriptors[found->second].version,
                            descriptors[found->second].oldestCompatible) == 0)
                    visit(found->second);
            }
            order.push_back(i);
        };
        for (size_t i = 0; i < descriptors.size(); ++i)
            visit(i);
        ordered = order.size();
    }
    benchmark::DoNotOptimize(ordered);
    state.SetItemsProcessed(state.iterations() * kModules);
}
BENCHMARK(BM_PlainOrder);

// A receiver that counts the notices it gets.
class CBenchReceiver : public CObject {
public:
    static TClass sClass;
    // Binds kMsgChanged to the handler, so a delivered notice ends up in OnChanged and raises the
    // receiver's count.
    static void RegisterClass() { RegisterMethod(&sClass, kMsgChanged, &OnChanged); }
    TClass* Class() const override { return &sClass; }
    static uintptr_t OnChanged(CObject* self) {
        ++static_cast<CBenchReceiver*>(self)->count;
        return 0;
    }
    int64_t count = 0;
};
TClass CBenchReceiver::sClass(ClassId(0xF0390), kCObjectClassTag, 0,
                              &CBenchReceiver::RegisterClass);

// Notifications posted to 16 receivers and delivered, per notification.
void BM_Notifications(benchmark::State& state) {
    CClassList::FirstStart();
    TConverterRegistrator::BuildHashTable();
    {
        // The enclosing block has these objects released before the class list is shut down.
        auto* app = new CApplication;
        auto* sender = new CObject;
        std::vector<CBenchReceiver*> receivers;
        for (int i = 0; i < 16; ++i)
            receivers.push_back(new CBenchReceiver);
        // One message serves all posts. It and its sender stay alive until the loop has delivered
        // the last of them.
        TMessage notice(kMsgChanged, sender);
        for (auto _ : state) {
            for (CBenchReceiver* r : receivers)
                app->PostNotification(&notice, r);
            // Delivery happens inside the iteration, so the time covers both posting and dispatch
            // of sixteen notices.
            app->DeliverNotifications();
        }
        state.SetItemsProcessed(state.iterations() * 16);
        benchmark::DoNotOptimize(receivers.front()->count);
        for (CBenchReceiver* r : receivers)
            r->Release();
        sender->Release();
        app->Release();
    }
    CClassList::ShutDown();
}
BENCHMARK(BM_Notifications);

// The peer: a plain queue of calls.
void BM_PlainCallQueue(benchmark::State& state) {
    // Sized once and never resized, so the references captured by the queued closures stay valid.
    std::vector<int64_t> counts(16, 0);
    std::deque<std::function<void()>> queue;
    for (auto _ : state) {
        for (int64_t& c : counts)
            queue.push_back([&c] { ++c; });
        while (!queue.empty()) {
            // Called in place at the front, so the pop has to wait until the call has returned.
            queue.front()();
            queue.pop_front();
        }
    }
    state.SetItemsProcessed(state.iterations() * 16);
    benchmark::DoNotOptimize(counts.front());
}
BENCHMARK(BM_PlainCallQueue);

} // namespace
