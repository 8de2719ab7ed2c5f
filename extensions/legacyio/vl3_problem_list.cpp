/*
 * Keeps two counts for every recorded problem, one per pair of message numbers and one that also
 * carries the kind and page, and words them as lines of a note alert. Both maps grow together, so
 * the details under a message add up to its count. Messages joins them into one list, PostProblems
 * turns that list into text, and ReportProblems supplies the alert and shows it.
 */
#include "extensions/legacyio/vl3_problem_list.h"

#include "core/kernel/temp_ref.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "extensions/legacyio/module_entry.h"
#include "runtime/alerts/note_alert.h"

namespace {

// A string of the report's list, a new string the caller owns (an empty one when the list
// lacks it, so that a line is never dropped for want of a word).
TempRef<CStr> ProblemString(int32_t number) {
    TempRef<CStr> text(ResGetString(kVL3ProblemStrings, number, nullptr, LegacyModuleDomain()));
    if (!text.Get()) text.Attach(new CStr());
    return text;
}

int32_t KindName(int16_t kind) {
    switch (kind) {
    case 2:
        return kVL3ProblemTextName;
    case 3:
        return kVL3ProblemSheetName;
    case 4:
        return kVL3ProblemPictureName;
    case 6:
        return kVL3ProblemChartName;
    // An unknown kind has no name string; PostProblems then fills in an empty name and still posts
    // the line.
    default:
        return 0;
    }
}

} // namespace

void CErrAccumListVL3::AddProblem(int16_t firstMessage, int16_t secondMessage, int16_t kind,
                                  int16_t page) {
    // A key seen for the first time starts at 0, so the first problem counts as 1.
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
        // The search finds its message because AddProblem writes both maps.
        for (TVL3ProblemMessage& message : out) {
            if (message.firstMessage != first || message.secondMessage != second) continue;
            message.details.push_back({kind, page, count});
            break;
        }
    }
    return out;
}

int32_t CErrAccumListVL3::PostProblems(TNoteAlert* alert) const {
    if (messages.empty() || !alert) return 0;
    for (const TVL3ProblemMessage& message : Messages()) {
        TempRef<CStr> line = ProblemString(message.firstMessage);
        const CStr count(message.count);
        line->ReplaceParam(&count, 0);
        // Joined on after the count has replaced ^0, so a ^0 in the second string would stay as it
        // is.
        line->Concat(*ProblemString(message.secondMessage).Get());
        alert->PostNote(line.Get(), 0, 0);
        for (const TVL3ProblemDetail& detail : message.details) {
            TempRef<CStr> text = ProblemString(kVL3ProblemDetailLine);
            const CStr detailCount(detail.count);
            const int32_t name = KindName(detail.kind);
            TempRef<CStr> kindName = name ? ProblemString(name) : TempRef<CStr>(new CStr());
            const CStr page(int32_t{detail.page});
            text->ReplaceParam(&detailCount, 0);
            text->ReplaceParam(kindName.Get(), 1);
            text->ReplaceParam(&page, 2);
            alert->PostNote(text.Get(), 0, 1);
        }
    }
    return MessageCount();
}

int32_t CErrAccumListVL3::ReportProblems() const {
    if (messages.empty()) return 0;
    TNoteAlert alert;
    const int32_t count = PostProblems(&alert);
    alert.ShowAlert();
    return count;
}
