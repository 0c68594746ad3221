/*
 * Builds typed statements for one table without running them: no function takes a connection, and
 * the select and the updates pick their row through the same by_id filter.
 */
#include "models/kumite_group_side.hpp"

#include "models/clauses.hpp"

namespace quorvanel::models::kumite_group_side {

namespace {
constexpr auto& T = tables::kumite_group_sides;
auto by_id(std::string_view id) {
    // The view is captured by value because the parameter ends with by_id; its characters are not
    // copied, so the caller's id must outlive the filter.
    return [id](Sql& s) { write_where_kumite_group_side_id(s, id); };
}
}  // namespace

Lookup<KumiteGroupSide> write_select_kumite_group_sides_by_id(std::string_view id) {
    return lookup_where<T>(by_id(id));
}

Lookup<KumiteGroupSide> write_insert_kumite_group_sides(const KumiteGroupSide& side) {
    // Written through the insert layout, which lacks the time stamps, but read back through the
    // full table T.
    return insert_returning<T, tables::kumite_group_side_insert>(side);
}

Change write_update_kumite_group_side_status(const std::optional<std::string>& status, std::string_view id) {
    return update_column_where<T>("status", bound(status), by_id(id));
}

Lookup<KumiteGroupSide> write_update_kumite_group_side_status_returning(
    const std::optional<std::string>& status, std::string_view id) {
    return update_returning<T>([&](Sql& s) { write_set_item(s, "status", bound(status)); }, by_id(id));
}

Change write_update_kumite_group_sides_score(std::int32_t score, std::string_view id) {
    return update_column_where<T>("score", int32_value(score), by_id(id));
}

Change write_update_kumite_group_sides_c1(const std::optional<std::string>& c1, std::string_view id) {
    return update_column_where<T>("c1", bound(c1), by_id(id));
}

}  // namespace quorvanel::models::kumite_group_side
