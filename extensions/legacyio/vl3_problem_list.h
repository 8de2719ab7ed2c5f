// The problems of a version-3 import: a container that could not be converted fully is
// recorded and the import goes on; at the end the problems are reported at once, grouped by
// message, with one detail per kind of contents and page.
#pragma once

class TNoteAlert;

#include <cstdint>
#include <map>
#include <tuple>
#include <vector>

// The messages the container conversion records (numbers of strings of list 20559).
constexpr int16_t kVL3ProblemNotRead = 1;
constexpr int16_t kVL3ProblemNotConverted = 2;
constexpr int16_t kVL3ProblemPropertiesRefused = 3;
constexpr int16_t kVL3ProblemSecondMessage = 4;
constexpr int16_t kVL3ProblemWarningCode = 5;
// The string list of the report: the messages above, the detail line (^0 the count, ^1 the
// kind's name, ^2 the page) and the names of the kinds of contents.
constexpr int16_t kVL3ProblemStrings = 20559;
constexpr int32_t kVL3ProblemDetailLine = 6;
constexpr int32_t kVL3ProblemTextName = 7;
constexpr int32_t kVL3ProblemSheetName = 8;
constexpr int32_t kVL3ProblemChartName = 9;
constexpr int32_t kVL3ProblemPictureName = 10;

// One message line of the report: its two strings, how many problems it counts and the
// details recorded under it.
struct TVL3ProblemDetail {
    int16_t kind = 0; // slot kind: 2 text, 3 sheet, 4 picture, 6 chart
    int16_t page = 0;
    int32_t count = 0;
};
struct TVL3ProblemMessage {
    int16_t firstMessage = 0;
    int16_t secondMessage = 0;
    int32_t count = 0;
    std::vector<TVL3ProblemDetail> details; // in key order of (kind, page)
};

class CErrAccumListVL3 {
public:
    // Counts a problem under its message and under the (kind, page) detail of that message.
    void AddProblem(int16_t firstMessage, int16_t secondMessage, int16_t kind, int16_t page);
    // The message entries in key order, each with its details.
    std::vector<TVL3ProblemMessage> Messages() const;
    int32_t MessageCount() const { return static_cast<int32_t>(messages.size()); }
    // Shows every problem at once in one note alert: a line per message with its count, under
    // it a line per kind of contents and page. Answers the number of messages; with none,
    // nothing is shown.
    int32_t ReportProblems() const;
    // The report's lines posted into `alert` (messages at level 0, their details at level 1);
    // answers the number of messages.
    int32_t PostProblems(TNoteAlert* alert) const;
    bool Empty() const { return messages.empty(); }

private:
    using TMessageKey = std::tuple<int16_t, int16_t>;
    using TDetailKey = std::tuple<int16_t, int16_t, int16_t, int16_t>; // kind, page, message
    std::map<TMessageKey, int32_t> messages;
    std::map<TDetailKey, int32_t> details;
};
