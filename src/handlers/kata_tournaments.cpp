/*
 * Answers the command for one kata pool: the pool is found by its id, its brackets are loaded, and
 * both go out as a single JSON text.
 */
#include "src/handlers/kata_tournaments.hpp"

#include "models/db/expected.hpp"
#include "models/json/json_composites.hpp"
#include "models/json/json_write.hpp"
#include "models/tables/kata_tournaments.hpp"

namespace quorvanel::app {

namespace kt = models::kata_tournaments;

std::expected<JsonText, AppError> get_kata_tournament(DbSession& session, std::string kata_tournament_id) {
    auto& db = session.db();
    auto pool = TRY(kt::find_kata_tournament(db, kata_tournament_id));
    // Must come before the pool is moved into the composite below, since the load reads it.
    auto brackets = TRY(kt::load_kata_tournament_brackets(db, pool));
    return JsonText{
        models::write_json(models::KataTournamentWithBrackets{std::move(pool), std::move(brackets)})};
}

void register_kata_tournament_commands(CommandTable& table) {
    table.add("get_kata_tournament",
              command(get_kata_tournament, database, key<std::string>("kataTournamentId")));
}

}  // namespace quorvanel::app
