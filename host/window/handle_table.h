// The records behind the handles the window layer hands out (fonts, icons): each handle is the
// address of its record, found again only while the record is in the table, so that a stale
// or made-up handle is refused instead of followed. The table is bounded, so that a caller
// that never frees its handles fails in the end instead of taking all memory. Any thread.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "host/window/window_calls.h"

namespace HostWindow {

template <typename THandle, typename TRecord>
class THandleTable {
public:
    explicit THandleTable(size_t limit) : limit(limit) {}

    // The handle of the new record; null with kErrorNoSystemResources when the table is full.
    THandle Add(std::shared_ptr<TRecord> record) {
        std::lock_guard<std::mutex> hold(lock);
        if (records.size() >= limit) {
            SetLastError(kErrorNoSystemResources);
            return nullptr;
        }
        const auto handle = reinterpret_cast<THandle>(record.get());
        records[handle] = std::move(record);
        return handle;
    }
    // The record, or null for a handle not in the table.
    std::shared_ptr<TRecord> Find(THandle handle) const {
        std::lock_guard<std::mutex> hold(lock);
        const auto at = records.find(handle);
        return at == records.end() ? nullptr : at->second;
    }
    // Takes the record out when `may` allows it; answers it (null: not in the table or kept).
    template <typename TMay>
    std::shared_ptr<TRecord> Remove(THandle handle, TMay may) {
        std::lock_guard<std::mutex> hold(lock);
        const auto at = records.find(handle);
        if (at == records.end() || !may(*at->second)) return nullptr;
        std::shared_ptr<TRecord> record = std::move(at->second);
        records.erase(at);
        return record;
    }

private:
    const size_t limit;
    mutable std::mutex lock;
    std::unordered_map<THandle, std::shared_ptr<TRecord>> records;
};

} // namespace HostWindow
