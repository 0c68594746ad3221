#include "src/handlers/events.hpp"

#include <fmt/ranges.h>

#include "models/aggregates/class_full_data.hpp"
#include "models/aggregates/class_loaders.hpp"
#include "models/aggregates/draw_store.hpp"
#include "models/aggregates/event_store.hpp"
#include "models/db/expected.hpp"
#include "models/json/json_records.hpp"
#include "models/json/json_write.hpp"
#include "models/tables/events.hpp"
#include "runtime/log.hpp"
#include "src/database_start.hpp"

namespace quorvanel::app {

namespace {

template <class T>
JsonText written(const T& value) {
    return JsonText{models::write_json(value)};
}

// What the download does with the pools the class already holds of the draw's kind.
[[nodiscard]] std::expected<models::StoredPools, AppError> stored_pools_of(
    DbSession& session, const models::SaveEventClassBrackets& data, bool overwrite) {
    if (!TRY(models::holds_pools_of_kind(session.db(), data.event_class.id, data.data)))
        return models::StoredPools::None;
    return overwrite ? models::StoredPools::Replace : models::StoredPools::Keep;
}

// The copy of the whole database that a replacing download takes before anything is deleted.
[[nodiscard]] std::expected<void, AppError> back_up(DbSession& session) {
    auto documents = session.app().documents_dir();
    if (!documents) return std::unexpected(AppError::shell(std::move(documents).error()));
    TRY(backup_database(session.db(), *documents));
    return {};
}

}  // namespace

std::expected<JsonText, AppError> get_events(DbSession& session) {
    return written(TRY(models::load_all_events(session.db())));
}

std::expected<JsonText, AppError> get_event(DbSession& session, std::int64_t event_id) {
    return written(TRY(models::find_event(session.db(), event_id)));
}

std::expected<JsonText, AppError> save_event(DbSession& session, models::Event event,
                                             std::vector<models::EventClass> event_classes) {
    return session.transaction([&]() -> std::expected<JsonText, AppError> {
        return written(TRY(models::save_event_with_classes(session.db(), event, event_classes)));
    });
}

std::expected<JsonText, AppError> get_event_classes(DbSession& session, std::int64_t event_id) {
    return written(TRY(models::load_event_classes_of_event(session.db(), event_id)));
}

std::expected<JsonText, AppError> get_event_class(DbSession& session, std::int64_t event_class_id) {
    return written(TRY(models::load_event_class_with_tournaments(session.db(), event_class_id)));
}

std::expected<void, AppError> sync_event_classes(DbSession& session, std::int64_t event_id,
                                                 std::vector<models::EventClass> to_add,
                                                 std::vector<std::int64_t> to_delete) {
    return session.transaction([&]() -> std::expected<void, AppError> {
        TRY(models::sync_event_classes(session.db(), event_id, to_add, to_delete));
        return {};
    });
}

std::expected<void, AppError> save_event_class_brackets(DbSession& session,
                                                        models::SaveEventClassBrackets data, bool overwrite) {
    const auto stored = TRY(stored_pools_of(session, data, overwrite));
    if (stored == models::StoredPools::Replace) TRY(back_up(session));
    return session.transaction([&]() -> std::expected<void, AppError> {
        TRY(models::store_downloaded_draw(session.db(), data, stored, models::now_utc()));
        return {};
    });
}

std::expected<void, AppError> partial_save_event_class_brackets(DbSession& session,
                                                                models::PartialSaveEventClassBrackets data) {
    return session.transaction([&]() -> std::expected<void, AppError> {
        const auto outcome = TRY(models::merge_partial_draw(session.db(), data.data));
        // The payload should name every open node of a stored pool; one it leaves out keeps waiting.
        if (!outcome.unmatched_open_nodes.empty()) {
            runtime::logger("src::handlers")
                ->warn("partial draw of class {} names no node for {} open node(s), left as they were: {}",
                       data.event_class.id, outcome.unmatched_open_nodes.size(),
                       fmt::join(outcome.unmatched_open_nodes, ", "));
        }
        return {};
    });
}

std::expected<JsonText, AppError> get_event_class_full_data(DbSession& session, std::int64_t event_class_id) {
    return written(TRY(models::load_event_class_full_data(session.db(), event_class_id)));
}

void register_event_commands(CommandTable& table) {
    table.add("get_events", command(get_events, database));
    table.add("get_event", command(get_event, database, key<std::int64_t>("eventId")));
    table.add("save_event", command(save_event, database, key<models::Event>("event"),
                                    key<std::vector<models::EventClass>>("eventClasses")));
    table.add("get_event_classes", command(get_event_classes, database, key<std::int64_t>("eventId")));
    table.add("get_event_class", command(get_event_class, database, key<std::int64_t>("eventClassId")));
    table.add("sync_event_classes", command(sync_event_classes, database, key<std::int64_t>("eventId"),
                                            key<std::vector<models::EventClass>>("eventClassesToAdd"),
                                            key<std::vector<std::int64_t>>("eventClassesToDelete")));
    table.add("save_event_class_brackets",
              command(save_event_class_brackets, database, key<models::SaveEventClassBrackets>("data"),
                      key<bool>("overwrite")));
    table.add("partial_save_event_class_brackets",
              command(partial_save_event_class_brackets, database,
                      key<models::PartialSaveEventClassBrackets>("data")));
    table.add("get_event_class_full_data",
              command(get_event_class_full_data, database, key<std::int64_t>("eventClassId")));
}

}  // namespace quorvanel::app
