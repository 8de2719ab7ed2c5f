// The uses that the styles of a list report for the entries of the same list, by index.
#pragma once

#include <cstdint>
#include <map>

class TStyleUseCounts {
public:
    void Add(int32_t index) { ++counts[index]; }
    int32_t Count(int32_t index) const {
        const auto found = counts.find(index);
        return found == counts.end() ? 0 : found->second;
    }
    const std::map<int32_t, int32_t>& All() const { return counts; }

private:
    std::map<int32_t, int32_t> counts;
};
