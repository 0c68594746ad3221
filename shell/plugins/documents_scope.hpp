#pragma once
// Whether a path lies in the user's Documents folder, decided on real paths: the path and the folder
// are both resolved (symbolic links followed, "." and ".." removed) before they are compared by
// whole components, so no "..", link or encoded separator can lead out of it.

#include <expected>
#include <filesystem>
#include <string>

#include "shell/plugins/permissions.hpp"

namespace quorvanel::shell {

enum class ScopeRefusal {
    Outside,  // the path resolves outside every allowed folder
    Missing,  // inside, but nothing is there (or it cannot be resolved)
};

// The real path of an existing `requested` (absolute) when it is `root` itself (with `root_itself`)
// or below it.
[[nodiscard]] std::expected<std::filesystem::path, ScopeRefusal> real_path_under(
    const std::filesystem::path& requested, const std::filesystem::path& root, bool root_itself = false);

// For a path that may not exist yet (a folder to make): the real path of its deepest existing
// ancestor with the rest appended, when that lies below `root`.
[[nodiscard]] std::expected<std::filesystem::path, ScopeRefusal> planned_path_under(
    const std::filesystem::path& requested, const std::filesystem::path& root);

// The file-system plugin's scope: allow entries `path` "$DOCUMENT" (the folder itself) and
// "$DOCUMENT/**" (everything below). Gives the real path, or the refusal.
[[nodiscard]] std::expected<std::filesystem::path, ScopeRefusal> in_documents_scope(
    const Scope& scope, const std::filesystem::path& documents, const std::filesystem::path& requested,
    bool may_be_missing = false);

}  // namespace quorvanel::shell
