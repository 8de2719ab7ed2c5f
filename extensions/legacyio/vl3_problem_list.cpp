#include "extensions/legacyio/vl3_problem_list.h"

void CErrAccumListVL3::AddProblem(int16_t firstMessage, int16_t secondMessage, int16_t kind,
                                  int16_t page) {
    ++messages[{firstMessage, secondMessage}];
    ++details[{kind, page, firstMessage, secondMessage}];
}

std::vector<TVL3ProblemMessage> CErrAccumListVL3::Messages() const {
    std::vector<TVL3ProblemMessage> out;
    out.reserve(messages.size());
    for (const auto& [key, count] : messages)
        out.push_back({std::get<0>(key), std::get<1>(key), count, {}});
    // Details follow the detail list's key order; each belongs to exactly one message.
    for (const auto& [key, count] : details) {
        const auto& [kind, page, first, second] = key;
        for (TVL3ProblemMessage& message : out) {
            if (message.firstMessage != first || message.secondMessage != second) continue;
            message.details.push_back({kind, page, count});
            break;
        }
    }
    return out;
}
