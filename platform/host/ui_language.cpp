/*
 * Maps the chosen language, or else the locale variables, to one of the known languages and builds
 * the fallback chain from it. The choice is kept in one static string and read afresh on each
 * query.
 */
#include "platform/host/ui_language.h"

#include <cstdlib>

namespace {

constexpr const char* kEnglish = "en";

std::string& ChosenLanguage() {
    static std::string chosen;
    return chosen;
}

std::string FromEnvironment() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        // An empty variable counts as unset, so the next one is tried.
        if (value && *value) return value;
    }
    return "";
}

} // namespace

std::string UserInterfaceLanguageFor(const std::string& locale) {
    // Only the language and territory count: "de_CH.UTF-8@euro" is "de_CH".
    const std::string name = locale.substr(0, locale.find_first_of(".@"));
    const std::string language = name.substr(0, name.find('_'));
    // de_LI shares the de_CH texts; another territory, such as de_AT, falls to plain de.
    if (name == "de_CH" || name == "de_LI") return "de_CH";
    if (language == "de" || language == "fr" || language == "nl" || language == "en")
        return language;
    return kEnglish;
}

std::vector<std::string> UserInterfaceLanguages() {
    const std::string& chosen = ChosenLanguage();
    const std::string language =
        UserInterfaceLanguageFor(chosen.empty() ? FromEnvironment() : chosen);
    std::vector<std::string> chain{language};
    const size_t underscore = language.find('_');
    if (underscore != std::string::npos) chain.push_back(language.substr(0, underscore));
    // Keeps "en" from standing twice when it is the language itself.
    if (chain.back() != kEnglish) chain.push_back(kEnglish);
    return chain;
}

void SetUserInterfaceLanguage(const std::string& language) {
    ChosenLanguage() = language;
}
