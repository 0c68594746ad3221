#include "src/handlers/kumite.hpp"

#include "models/expected.hpp"
#include "models/json_records.hpp"
#include "models/json_write.hpp"
#include "models/kumite_points.hpp"

namespace quorvanel::app {

namespace {

namespace kb = models::kumite_brackets;
namespace ksh = models::kumite_score_histories;

constexpr auto KUMITE_STATUS_UPDATED = "kumite-status-updated";

// Lifts a model result into the command's error.
// The changed side to the open windows, once the command's writes are committed; none while the start
// window is closed.
void announce_side(DbSession& session, const models::KumiteBracket& node) {
    if (!session.app().window("main")) return;
    session.emit_text(KUMITE_STATUS_UPDATED, JsonText{models::write_json(node)});
}

}  // namespace

std::expected<JsonText, AppError> add_score(DbSession& session, std::string bracket_id, std::string score,
                                            std::int32_t time) {
    return session.transaction([&]() -> std::expected<JsonText, AppError> {
        auto& db = session.db();
        auto node = TRY(kb::find_kumite_bracket(db, bracket_id));
        auto entry = TRY(kb::add_kumite_bracket_score(node, db, std::move(score), time));
        announce_side(session, node);
        return JsonText{models::write_json(entry)};
    });
}

std::expected<JsonText, AppError> remove_score(DbSession& session, std::string score_id) {
    return session.transaction([&]() -> std::expected<JsonText, AppError> {
        auto& db = session.db();
        auto entry = TRY(ksh::find_kumite_score_history(db, score_id));
        auto node = TRY(kb::find_kumite_bracket(db, entry.kumite_bracket_id));
        TRY(kb::remove_kumite_bracket_score(node, db, entry));
        announce_side(session, node);
        return JsonText{models::write_json(entry)};
    });
}

std::expected<JsonText, AppError> update_penalty(DbSession& session, std::string bracket_id,
                                                 std::optional<std::string> penalty) {
    return session.transaction([&]() -> std::expected<JsonText, AppError> {
        auto& db = session.db();
        auto node = TRY(kb::find_kumite_bracket(db, bracket_id));
        TRY(kb::set_kumite_penalty(db, node, penalty));
        return JsonText{models::write_json(node)};
    });
}

std::expected<void, AppError> update_vr_status(DbSession& session, std::string bracket_id, bool vr_status) {
    return session.transaction([&]() -> std::expected<void, AppError> {
        auto& db = session.db();
        auto node = TRY(kb::find_kumite_bracket(db, bracket_id));
        TRY(kb::set_kumite_vr_status(db, node, vr_status));
        return {};
    });
}

void register_kumite_commands(CommandTable& table) {
    table.add("add_score", command(add_score, database, key<std::string>("bracketId"),
                                   key<std::string>("score"), key<std::int32_t>("time")));
    table.add("remove_score", command(remove_score, database, key<std::string>("scoreId")));
    table.add("update_penalty", command(update_penalty, database, key<std::string>("bracketId"),
                                        key<std::optional<std::string>>("penalty")));
    table.add("update_vr_status",
              command(update_vr_status, database, key<std::string>("bracketId"), key<bool>("vrStatus")));
}

}  // namespace quorvanel::app
