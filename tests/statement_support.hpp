#pragma once
// What the tests of the table modules share: the exact text of a statement given in the catalogue
// notation (identifiers without their backticks, t.* for a table's full column list), the statement's
// text and values checked against it, and a small fixture of an event with its classes.

#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <ostream>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "models/runnable.hpp"
#include "tests/query_support.hpp"

namespace quorvanel::models {
// Bound values as the failure messages show them: kind and value.
inline void PrintTo(const BoundValue& v, std::ostream* os) {
    static constexpr const char* kinds[] = {"text", "int32", "int64", "real", "bool", "datetime", "null"};
    *os << kinds[static_cast<int>(v.kind)] << ":";
    std::visit(
        [&](const auto& x) {
            if constexpr (std::is_same_v<std::decay_t<decltype(x)>, std::monostate>) {
                *os << "NULL";
            } else {
                *os << x;
            }
        },
        v.value);
}
}  // namespace quorvanel::models

namespace quorvanel::test {

// A date-time as it is bound: its stored text form.
inline models::BoundValue datetime_text(std::string_view stored) {
    return {models::ValueKind::DateTime, std::string(stored)};
}

// t.* is expanded from the migrated schema itself (its columns in table order), so the expected
// texts do not lean on the descriptors under test.
inline std::string exact_text(models::Connection& db, std::string_view notation) {
    static const std::map<std::string, std::string, std::less<>> aliases = {
        {"left_kumite_group_sides", "kumite_group_sides"},
        {"right_kumite_group_sides", "kumite_group_sides"},
        {"left_athlte_team", "athlete_team"},
        {"right_athlte_team", "athlete_team"},
        {"bracket_parent", "kata_brackets"},
    };
    std::string out;
    bool bare = false;
    std::size_t i = 0;
    auto is_ident = [](char c) { return std::islower(static_cast<unsigned char>(c)) || c == '_'; };
    while (i < notation.size()) {
        char c = notation[i];
        if (notation.substr(i, 10) == "RETURNING ") bare = true;
        if (!is_ident(c)) {
            out.push_back(c);
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < notation.size() && (is_ident(notation[end]) || std::isdigit(notation[end]))) ++end;
        std::string name(notation.substr(i, end - i));
        if (notation.substr(end, 2) == ".*") {
            auto alias = aliases.find(name);
            std::string table = alias == aliases.end() ? name : alias->second;
            auto columns = column(db, "SELECT name FROM pragma_table_info('" + table + "') ORDER BY cid");
            for (std::size_t k = 0; k < columns.size(); ++k) {
                if (k != 0) out.append(", ");
                if (!bare) out.append("`" + name + "`.");
                out.append("`" + columns[k] + "`");
            }
            i = end + 2;
            continue;
        }
        out.append("`" + name + "`");
        i = end;
    }
    return out;
}

// One statement as a module writes it, against its text in notation and its values in order.
struct TextCase {
    std::string name;
    models::Sql sql;
    std::string notation;
    std::vector<models::BoundValue> values;
};

inline void expect_texts(models::Connection& db, const std::vector<TextCase>& cases) {
    for (const auto& c : cases) {
        EXPECT_EQ(c.sql.text(), exact_text(db, c.notation)) << c.name;
        EXPECT_EQ(c.sql.values(), c.values) << c.name;
        expect_prepares(db, c.sql);
    }
}

// An event (1) with a kata class (10) and a kumite class (20), and a second event (2) with class 30.
inline void seed_event_classes(models::Connection& db) {
    exec_or_fail(
        db,
        "INSERT INTO events (id, name, tournament_system, game_rule, created_at) VALUES "
        "(1, 'Open', 'wkf', '2023', '2025-01-01 09:00:00'), "
        "(2, 'Cup', 'wkf', '2023', '2025-02-01 09:00:00');"
        "INSERT INTO event_classes (id, event_id, name, type, category, sub_category, checksum) VALUES "
        "(10, 1, 'Kata U12', 'kata', 'single', 'regular', 'c10'), "
        "(20, 1, 'Kumite -60', 'kumite', 'single', 'regular', 'c20'), "
        "(30, 2, 'Kata Team', 'kata', 'group', 'regular', 'c30');");
}

template <class T>
T value_or_fail(std::expected<T, models::DbError> r) {
    if (!r) throw std::runtime_error(r.error().message);
    return std::move(*r);
}

}  // namespace quorvanel::test
