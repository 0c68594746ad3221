#pragma once
// Where the user's folders are, as the desktop shell would name them on Linux (XDG).

#include <expected>
#include <filesystem>
#include <string>

namespace quorvanel::shell {

// The home folder is $HOME, else the one the password database gives the user. A variable that holds
// a relative path counts as unset, so no folder is ever taken relative to the working folder.

// The user's Documents folder: $XDG_DOCUMENTS_DIR, else the XDG_DOCUMENTS_DIR entry of
// user-dirs.dirs (in $XDG_CONFIG_HOME, else ~/.config), else ~/Documents. Fails with "unknown path"
// when there is no home to start from.
[[nodiscard]] std::expected<std::filesystem::path, std::string> documents_dir();

// Local application data: $XDG_DATA_HOME, else ~/.local/share.
[[nodiscard]] std::expected<std::filesystem::path, std::string> local_data_dir();

// The folder of the program's own files (the venue pages, the signal sounds) for the program at
// `executable`: share/quorvanel beside the executable's folder, as an install lays them out
// (<prefix>/bin/quorvanel with <prefix>/share/quorvanel) and as the build mirrors it
// (build/<preset>/share/quorvanel for every program of build/<preset>/<folder>/). Found from the
// executable, never from the working folder, so a program started from anywhere finds its files.
[[nodiscard]] std::filesystem::path program_files_folder(const std::filesystem::path& executable);

}  // namespace quorvanel::shell
