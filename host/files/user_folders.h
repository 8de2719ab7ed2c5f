// The user's folders: preferences ($XDG_CONFIG_HOME/vorlano), data
// ($XDG_DATA_HOME), the shared data folders ($XDG_DATA_DIRS) and the profile ($HOME), with the
// defaults of the XDG base directory rules. Relative settings are ignored, as those rules ask.
// Folders come without a final separator; an empty answer means none can be named.
#pragma once

#include <string>
#include <vector>

namespace HostFile {

std::string ProfileFolder();
std::string PreferencesFolder();
std::string DataFolder();
std::vector<std::string> SharedDataFolders();
// The home folder of the user's password entry (empty when there is none).
std::string PasswordHomeFolder();

} // namespace HostFile
