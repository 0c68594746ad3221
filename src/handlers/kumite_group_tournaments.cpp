#include "src/handlers/kumite_group_tournaments.hpp"

#include "models/db/expected.hpp"
#include "models/json/json_write.hpp"
#include "models/tables/kumite_group_brackets.hpp"

namespace quorvanel::app {

std::expected<JsonText, AppError> get_kumite_group_tournament(DbSession& session,
                                                              std::string kumite_tournament_id) {
    namespace kgb = models::kumite_group_brackets;
    auto& db = session.db();
    auto pool = TRY(kgb::find_group_bracket_tournament(db, kumite_tournament_id));
    auto brackets = TRY(kgb::load_group_tournament_brackets(db, pool));
    return JsonText{models::write_json(models::KumiteGroupData{std::move(pool), std::move(brackets)})};
}

void register_kumite_group_tournament_commands(CommandTable& table) {
    table.add("get_kumite_group_tournament",
              command(get_kumite_group_tournament, database, key<std::string>("kumiteTournamentId")));
}

}  // namespace quorvanel::app
