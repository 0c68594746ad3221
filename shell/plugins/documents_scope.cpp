/*
 * Resolves a requested path and the Documents folder to real paths, then compares them component
 * by component. in_documents_scope reads what the allow entries grant and passes existing paths to
 * real_path_under and absent ones to planned_path_under. Callers should go on with the returned
 * path, since that is the one that was checked.
 */
#include "shell/plugins/documents_scope.hpp"

#include <algorithm>

namespace quorvanel::shell {

namespace fs = std::filesystem;

namespace {

// With root /home/u/Documents, the path /home/u/Documents2/x stops the match at the last root
// component and is refused, where a plain text prefix would have let it in. A path equal to the
// root uses up both sides, and then root_itself decides.
bool below(const fs::path& path, const fs::path& root, bool root_itself) {
    auto [root_end, path_at] = std::mismatch(root.begin(), root.end(), path.begin(), path.end());
    if (root_end != root.end()) return false;
    return path_at != path.end() || root_itself;
}

}  // namespace

std::expected<fs::path, ScopeRefusal> real_path_under(const fs::path& requested, const fs::path& root,
                                                      bool root_itself) {
    if (!requested.is_absolute()) return std::unexpected(ScopeRefusal::Outside);
    std::error_code ec;
    auto real_root = fs::canonical(root, ec);
    if (ec) return std::unexpected(ScopeRefusal::Outside);
    auto real = fs::canonical(requested, ec);
    if (ec) {
        // Nothing there: say "missing" only when the path would have been inside.
        auto planned = planned_path_under(requested, root);
        return std::unexpected(planned ? ScopeRefusal::Missing : planned.error());
    }
    if (!below(real, real_root, root_itself)) return std::unexpected(ScopeRefusal::Outside);
    return real;
}

std::expected<fs::path, ScopeRefusal> planned_path_under(const fs::path& requested, const fs::path& root) {
    if (!requested.is_absolute()) return std::unexpected(ScopeRefusal::Outside);
    std::error_code ec;
    auto real_root = fs::canonical(root, ec);
    if (ec) return std::unexpected(ScopeRefusal::Outside);
    fs::path existing = requested.lexically_normal();
    fs::path rest;
    // Moves missing components from the end of the path into rest. For /docs/a/b with only /docs
    // present, existing ends as /docs and rest as "a/b/". symlink_status does not follow links, so
    // a dangling link counts as existing and canonical then refuses it.
    while (!fs::exists(fs::symlink_status(existing, ec)) && existing.has_relative_path()) {
        rest = existing.filename() / rest;
        existing = existing.parent_path();
    }
    auto real = fs::canonical(existing, ec);
    if (ec) return std::unexpected(ScopeRefusal::Outside);
    auto planned = (real / rest).lexically_normal();
    // Joining onto the empty rest left a trailing separator, which would count as an extra empty
    // component in below().
    if (!planned.empty() && planned.filename().empty()) planned = planned.parent_path();
    if (!below(planned, real_root, false)) return std::unexpected(ScopeRefusal::Outside);
    return planned;
}

std::expected<fs::path, ScopeRefusal> in_documents_scope(const Scope& scope, const fs::path& documents,
                                                         const fs::path& requested, bool may_be_missing) {
    bool itself = false, everything_below = false;
    for (const auto& entry : scope.allow) {
        auto path = entry.value("path", "");
        itself = itself || path == "$DOCUMENT";
        everything_below = everything_below || path == "$DOCUMENT/**" || path == "$DOCUMENT/**/*";
    }
    if (!itself && !everything_below) return std::unexpected(ScopeRefusal::Outside);
    if (may_be_missing) {
        std::error_code ec;
        if (!fs::exists(requested, ec)) {
            // What is absent cannot be the Documents folder itself, so the "$DOCUMENT" entry alone
            // does not cover it.
            if (!everything_below) return std::unexpected(ScopeRefusal::Outside);
            return planned_path_under(requested, documents);
        }
    }
    auto real = real_path_under(requested, documents, itself);
    if (real && !everything_below) {
        std::error_code ec;
        // With only "$DOCUMENT" granted, real_path_under has also accepted paths below the folder;
        // just the folder itself may pass.
        if (fs::canonical(documents, ec) != *real) return std::unexpected(ScopeRefusal::Outside);
    }
    return real;
}

}  // namespace quorvanel::shell
