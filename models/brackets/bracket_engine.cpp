#include "models/brackets/bracket_engine.hpp"

#include "models/sql/decode.hpp"
#include "models/sql/statement.hpp"
#include "models/sql/tables.hpp"

namespace quorvanel::models {

std::expected<MedalAwardee, DbError> find_newest_medal(Connection& db, const EventClass& event_class,
                                                       std::string_view category, std::int32_t awardee_id,
                                                       std::int32_t type) {
    constexpr auto& T = tables::medal_awardees;
    Sql s;
    write_select_from(s, T.view());
    write_where(s, all_of({eq(T["event_class_id"], event_class.id), eq(T["category"], category),
                           eq(T["awardee_id"], awardee_id), eq(T["type"], type)}));
    write_order_by(s, T["id"], Direction::Desc);
    write_limit(s, 1);
    return query_first(db, s, decode_medal_awardee_row);
}

}  // namespace quorvanel::models
