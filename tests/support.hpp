#pragma once
// Shared test fixtures: temporary folders and a plain dump of what a query returns.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "models/db/sqlite.hpp"

namespace quorvanel::test {

// A fresh folder below the system's temporary folder, removed with everything in it at the end.
class TempDir {
  public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "quorvanel-test-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir() {
        std::error_code ec;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(path_, ec);
    }
    [[nodiscard]] const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

// Every row of a query, each value as text ("NULL" for NULL), for comparing whole tables.
inline std::vector<std::vector<std::string>> rows(models::Connection& db, const std::string& sql) {
    auto stmt = db.prepare(sql);
    if (!stmt) throw std::runtime_error(stmt.error().message);
    std::vector<std::vector<std::string>> out;
    while (true) {
        auto more = stmt->step();
        if (!more) throw std::runtime_error(more.error().message);
        if (!*more) break;
        std::vector<std::string> row;
        for (int i = 0; i < stmt->column_count(); ++i) {
            row.push_back(stmt->column_is_null(i) ? "NULL" : stmt->column_text(i));
        }
        out.push_back(std::move(row));
    }
    return out;
}

inline std::vector<std::string> column(models::Connection& db, const std::string& sql) {
    std::vector<std::string> out;
    for (auto& row : rows(db, sql)) out.push_back(row.at(0));
    return out;
}

inline void exec_or_fail(models::Connection& db, const std::string& sql) {
    auto done = db.exec(sql);
    ASSERT_TRUE(done.has_value()) << done.error().message << "\n" << sql;
}

}  // namespace quorvanel::test
