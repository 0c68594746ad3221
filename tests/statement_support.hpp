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

#include "models/sql/runnable.hpp"
#include "tests/query_support.hpp"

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

// Team kumite in class 20. Teams 7 to 10; members 1 and 2 in team 7, 3 and 4 in team 8.
// Pool 0 ("g0"): root R (match 3) over S1 (match 1, won by team 7: A 7 against B 8) and S2 (match 2,
// undecided: C 9 against D 10). Pool 1 ("g1"): root R1 won by team 9 (X 9 against Y 10). Pool 100
// ("g100"): root Z held by team 7.
// Bouts of S1: b1, b2, b3 (numbered 1 to 3); b3's right side names a member that is not stored.
inline void seed_team_kumite(models::Connection& db) {
    seed_event_classes(db);
    exec_or_fail(
        db,
        "INSERT INTO contingent_teams (id, contingent_id, name, contingent_name, event_class_id) VALUES "
        "(7, 70, 'T7', 'North', 20), (8, 80, 'T8', 'South', 20), (9, 90, 'T9', 'East', 20), "
        "(10, 100, 'T10', 'West', 20);"
        "INSERT INTO athlete_team VALUES (1, 11, 'Aiko', 'Ai', 'Dojo', 1, 7), (2, 12, 'Ben', 'B', 'Dojo', 1, "
        "7), "
        "(3, 13, 'Chie', 'C', 'Kan', 1, 8), (4, 14, 'Dan', 'D', 'Kan', 0, 8);"
        "INSERT INTO kumite_tournaments (id, event_class_id, pool, checksum) VALUES "
        "('g0', 20, 0, 'a'), ('g1', 20, 1, 'b'), ('g100', 20, 100, 'c');"
        "INSERT INTO kumite_group_brackets (id, team_id, kumite_tournament_id, match_num, parent_id, "
        "lft_uuid, "
        "rgt_uuid, created_at) VALUES "
        "('R', NULL, 'g0', 3, NULL, 'S1', 'S2', '2025-06-01 09:00:00'),"
        "('S1', 7, 'g0', 1, 'R', 'A', 'B', '2025-06-01 09:00:00'),"
        "('S2', NULL, 'g0', 2, 'R', 'C', 'D', '2025-06-01 09:00:00'),"
        "('A', 7, 'g0', NULL, 'S1', NULL, NULL, '2025-06-01 09:00:00'),"
        "('B', 8, 'g0', NULL, 'S1', NULL, NULL, '2025-06-01 09:00:00'),"
        "('C', 9, 'g0', NULL, 'S2', NULL, NULL, '2025-06-01 09:00:00'),"
        "('D', 10, 'g0', NULL, 'S2', NULL, NULL, '2025-06-01 09:00:00'),"
        "('R1', 9, 'g1', 1, NULL, 'X', 'Y', '2025-06-01 09:00:00'),"
        "('X', 9, 'g1', NULL, 'R1', NULL, NULL, '2025-06-01 09:00:00'),"
        "('Y', 10, 'g1', NULL, 'R1', NULL, NULL, '2025-06-01 09:00:00'),"
        "('Z', 7, 'g100', 1, NULL, NULL, NULL, '2025-06-01 09:00:00');"
        "INSERT INTO kumite_group_sides (id, athlete_team_id, status, score) VALUES "
        "('b1l', 1, 'winner', 2), ('b1r', 3, 'loser', 0), ('b2l', 2, NULL, NULL), ('b2r', 4, NULL, NULL), "
        "('b3l', 1, NULL, NULL), ('b3r', 99, NULL, NULL);"
        "INSERT INTO kumite_group_matches (id, kumite_group_bracket_id, match_num, lft_side_id, rgt_side_id) "
        "VALUES ('b1', 'S1', 1, 'b1l', 'b1r'), ('b2', 'S1', 2, 'b2l', 'b2r'), ('b3', 'S1', 3, 'b3l', 'b3r');"
        "INSERT INTO kumite_group_scores VALUES ('p1', 'b1l', 30, 'wazaari', '2025-06-01 09:01:00'), "
        "('p2', 'b1l', 55, 'yuko', '2025-06-01 09:02:00'), ('p3', 'b2r', 10, 'yuko', '2025-06-01 "
        "09:03:00');");
}

template <class R>
std::vector<std::string> ids_of(const std::vector<R>& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows) out.push_back(r.id);
    return out;
}

template <class T>
T value_or_fail(std::expected<T, models::DbError> r) {
    if (!r) throw std::runtime_error(r.error().message);
    return std::move(*r);
}

}  // namespace quorvanel::test
