#pragma once
// GET "/event-classes/{event_class_id}": a whole class for the overlays in one JSON document: the
// class's own keys, then its pools each with its bracket nodes and their scores, then its medals.
// A fixed number of queries whatever the size of the class: the class, its medals, its pools, all
// their nodes (one statement by the list of pool ids) and all their scores (one by the list of node
// ids); nodes and scores are matched to their parents in memory.

#include <atomic>
#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "models/db/db_error.hpp"
#include "models/db/sqlite.hpp"
#include "models/json/json_composites.hpp"
#include "models/tables/records.hpp"
#include "venue/state.hpp"

namespace quorvanel::venue {

struct KataStreamTournament {
    models::KataTournament tournament;
    std::vector<models::KataBracketScores> brackets;
};

struct KumiteStreamTournament {
    models::KumiteTournament tournament;
    std::vector<models::KumiteBracketWithScores> brackets;
};

// The two forms carry no tag; a reader tells them apart by the class's `type_`.
using StreamTournaments =
    std::variant<std::vector<KataStreamTournament>, std::vector<KumiteStreamTournament>>;

struct EventClassStreamData {
    models::EventClass event_class;
    StreamTournaments tournaments;
    std::vector<models::MedalAwardeeWithTeam> medals;
};

// The error of the web routes. Only `query` is built by the route; the others name what else could
// fail under a route and keep their texts.
struct WebError {
    enum class Kind { io, db_poison, app_state_poison, connection, other, query };
    Kind kind;
    std::string text;
    bool not_found = false;

    static WebError query(const models::DbError& cause) {
        return {Kind::query, cause.text(), cause.is_not_found()};
    }
    // 404 for the query layer's not-found failure, 500 for everything else.
    [[nodiscard]] int status() const { return kind == Kind::query && not_found ? 404 : 500; }
    // {"message": text}
    [[nodiscard]] std::string body() const;
};

// Reads the class and everything under it; the caller holds the database lock.
[[nodiscard]] std::expected<EventClassStreamData, WebError> get_event_class_for_stream(
    models::Connection& db, std::int64_t event_class_id);

// The route's written answers, one per class, each kept with the database's write generation it was
// read at. A request whose class was read at the present generation is answered from memory without
// the database lock; any commit moves the generation on, so the next request reads the class again
// and sees the write. The kept bytes are exactly what a fresh read writes.
class EventClassAnswers {
  public:
    explicit EventClassAnswers(std::shared_ptr<DbLock> db);

    struct Answer {
        int status;
        std::shared_ptr<const std::string> body;  // the class document, or the error's body
    };
    [[nodiscard]] Answer get(std::int64_t event_class_id);
    // The answer kept from the present generation, without waiting for anything; none when the
    // class must be read (with `get`).
    [[nodiscard]] std::optional<Answer> kept(std::int64_t event_class_id) const;

  private:
    struct Entry {
        std::mutex build;  // held by the one request that reads this class
        std::uint64_t generation = 0;
        std::shared_ptr<const std::string> body;
    };
    std::shared_ptr<Entry> entry_of(std::int64_t event_class_id);
    std::shared_ptr<const std::string> current(const Entry& entry) const;

    std::shared_ptr<DbLock> db_;
    std::shared_ptr<const std::atomic<std::uint64_t>> generation_;
    mutable std::mutex mutex_;  // the map, and each entry's generation and body
    std::unordered_map<std::int64_t, std::shared_ptr<Entry>> entries_;
};

// A signed 64-bit decimal, nothing around it.
[[nodiscard]] std::optional<std::int64_t> parse_event_class_id(std::string_view text);

}  // namespace quorvanel::venue

namespace quorvanel::models {

template <>
struct JsonFields<venue::KataStreamTournament> {
    static constexpr std::string_view expected = "struct StreamTournament";
    static constexpr auto fields =
        std::tuple{field("tournament", &venue::KataStreamTournament::tournament),
                   field("brackets", &venue::KataStreamTournament::brackets)};
};
template <>
struct JsonFields<venue::KumiteStreamTournament> {
    static constexpr std::string_view expected = "struct StreamTournament";
    static constexpr auto fields =
        std::tuple{field("tournament", &venue::KumiteStreamTournament::tournament),
                   field("brackets", &venue::KumiteStreamTournament::brackets)};
};
template <>
struct JsonFields<venue::EventClassStreamData> {
    static constexpr std::string_view expected = "struct EventClassStreamData";
    static constexpr auto base = &venue::EventClassStreamData::event_class;
    static constexpr auto fields =
        std::tuple{field("tournaments", &venue::EventClassStreamData::tournaments),
                   field("medals", &venue::EventClassStreamData::medals)};
};

}  // namespace quorvanel::models
