#include "venue/event_classes.hpp"

#include <charconv>
#include <span>
#include <unordered_map>
#include <utility>

#include "models/db/expected.hpp"
#include "models/db/transaction.hpp"
#include "models/json/json_write.hpp"
#include "models/aggregates/class_loaders.hpp"
#include "models/tables/event_classes.hpp"
#include "models/tables/medal_awardees.hpp"

namespace quorvanel::venue {

namespace {

// What a class's first answer reserves; a kata class of 128 nodes is about 100 KB.
constexpr std::size_t FIRST_ANSWER_SIZE = 64 * 1024;

// Where each parent stands in its list, by id. The ids are viewed, not copied: the parents must stay
// where they are while the map is used.
template <class Parent, class IdOf>
std::unordered_map<std::string_view, std::size_t> positions(std::span<const Parent> parents, IdOf id_of) {
    std::unordered_map<std::string_view, std::size_t> position;
    position.reserve(parents.size());
    for (std::size_t i = 0; i < parents.size(); ++i) position.emplace(id_of(parents[i]), i);
    return position;
}

// Each child appended to the list of its parent, in the children's order. Every child was selected
// by its parent's id, so every child finds its parent.
template <class Parent, class Child, class KeyOf>
std::vector<std::vector<Child>> group_by_parent(std::span<const Parent> parents, std::vector<Child> children,
                                                KeyOf parent_key_of) {
    const auto position = positions(parents, [](const Parent& p) { return std::string_view(p.id); });
    std::vector<std::vector<Child>> grouped(parents.size());
    for (auto& child : children) {
        auto found = position.find(parent_key_of(child));
        if (found != position.end()) grouped[found->second].push_back(std::move(child));
    }
    return grouped;
}

// What differs between the kata and the kumite tables; the gathering itself is one.
struct KataTables {
    using StreamPool = KataStreamTournament;
    static constexpr auto& pools = models::load_kata_tournaments_of_event_class;
    static constexpr auto& nodes = models::load_kata_brackets_of_tournaments_for_stream;
    static constexpr auto& scores = models::load_kata_bracket_scores_of_brackets_for_stream;
    static std::string_view node_of(const models::KataBracketScore& s) { return s.kata_bracket_id; }
    static std::string_view pool_of(const models::KataBracket& n) { return n.kata_tournament_id; }
    // A kata node carries no team here.
    static models::KataBracketScores with_scores(models::KataBracket&& node,
                                                 std::vector<models::KataBracketScore> s) {
        return {std::move(node), std::move(s), std::nullopt};
    }
};

struct KumiteTables {
    using StreamPool = KumiteStreamTournament;
    static constexpr auto& pools = models::load_kumite_tournaments_of_event_class;
    static constexpr auto& nodes = models::load_kumite_brackets_of_tournaments_for_stream;
    static constexpr auto& scores = models::load_kumite_score_histories_of_brackets_for_stream;
    static std::string_view node_of(const models::KumiteScoreHistory& s) { return s.kumite_bracket_id; }
    static std::string_view pool_of(const models::KumiteBracket& n) { return n.kumite_tournament_id; }
    static models::KumiteBracketWithScores with_scores(models::KumiteBracket&& node,
                                                       std::vector<models::KumiteScoreHistory> s) {
        return {std::move(node), std::move(s)};
    }
};

// The class's pools, all their nodes in one query, all the nodes' scores in one query, matched in
// memory: scores to nodes, nodes to pools, each list in the order the database gave. Each node is
// moved once, into its pool's list.
template <class Tables>
std::expected<std::vector<typename Tables::StreamPool>, models::DbError> gather(models::Connection& db,
                                                                                std::int64_t event_class_id) {
    auto pools = TRY(Tables::pools(db, event_class_id));
    auto nodes = TRY(Tables::nodes(db, pools));
    auto scores = TRY(Tables::scores(db, nodes));
    auto scores_of_node = group_by_parent(std::span(std::as_const(nodes)), std::move(scores),
                                          [](const auto& score) { return Tables::node_of(score); });
    std::vector<typename Tables::StreamPool> out;
    out.reserve(pools.size());
    for (auto& pool : pools) out.push_back({std::move(pool), {}});
    const auto pool_position = positions(std::span(std::as_const(out)),
                                         [](const auto& p) { return std::string_view(p.tournament.id); });
    std::vector<std::size_t> pool_of_node(nodes.size(), out.size());
    std::vector<std::size_t> node_count(out.size(), 0);
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        auto found = pool_position.find(Tables::pool_of(nodes[i]));
        if (found == pool_position.end()) continue;
        pool_of_node[i] = found->second;
        ++node_count[found->second];
    }
    for (std::size_t p = 0; p < out.size(); ++p) out[p].brackets.reserve(node_count[p]);
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        if (pool_of_node[i] == out.size()) continue;
        out[pool_of_node[i]].brackets.push_back(
            Tables::with_scores(std::move(nodes[i]), std::move(scores_of_node[i])));
    }
    return out;
}

[[nodiscard]] std::expected<EventClassStreamData, models::DbError> load(models::Connection& db,
                                                                        std::int64_t event_class_id) {
    // One read transaction for the five statements: one look at the file's lock instead of five, and
    // a class that cannot change between them. It is never released with a write inside, so it
    // commits nothing and moves no generation.
    auto reading = TRY(models::Savepoint::open(db));
    auto event_class = TRY(models::find_event_class(db, event_class_id));
    auto medals = TRY(models::list_event_class_medals(db, event_class));
    // Exactly "kumite" takes the kumite tables (team kumite included); every other type is kata.
    StreamTournaments tournaments;
    if (event_class.type_ == "kumite")
        tournaments = TRY(gather<KumiteTables>(db, event_class_id));
    else
        tournaments = TRY(gather<KataTables>(db, event_class_id));
    TRY(reading.release());
    return EventClassStreamData{std::move(event_class), std::move(tournaments), std::move(medals)};
}

}  // namespace

std::string WebError::body() const {
    std::string out = "{\"message\":";
    models::write_json_string(out, text);
    out += '}';
    return out;
}

std::expected<EventClassStreamData, WebError> get_event_class_for_stream(models::Connection& db,
                                                                         std::int64_t event_class_id) {
    auto data = load(db, event_class_id);
    if (!data) return std::unexpected(WebError::query(data.error()));
    return std::move(*data);
}

EventClassAnswers::EventClassAnswers(std::shared_ptr<DbLock> db)
    : db_(std::move(db)),
      generation_(db_->lock_blocking([](models::Connection& c) { return c.write_generation(); })) {}

std::shared_ptr<EventClassAnswers::Entry> EventClassAnswers::entry_of(std::int64_t event_class_id) {
    std::lock_guard lock(mutex_);
    auto& entry = entries_[event_class_id];
    if (!entry) entry = std::make_shared<Entry>();
    return entry;
}

std::shared_ptr<const std::string> EventClassAnswers::current(const Entry& entry) const {
    if (!generation_) return nullptr;
    std::lock_guard lock(mutex_);
    if (entry.body && entry.generation == generation_->load(std::memory_order_acquire)) return entry.body;
    return nullptr;
}

std::optional<EventClassAnswers::Answer> EventClassAnswers::kept(std::int64_t event_class_id) const {
    std::shared_ptr<Entry> entry;
    {
        std::lock_guard lock(mutex_);
        auto found = entries_.find(event_class_id);
        if (found == entries_.end()) return std::nullopt;
        entry = found->second;
    }
    if (auto body = current(*entry)) return Answer{200, std::move(body)};
    return std::nullopt;
}

EventClassAnswers::Answer EventClassAnswers::get(std::int64_t event_class_id) {
    auto entry = entry_of(event_class_id);
    if (auto kept = current(*entry)) return {200, std::move(kept)};
    // One request reads a class at a time; the others that missed with it find its answer after.
    std::lock_guard building(entry->build);
    if (auto kept = current(*entry)) return {200, std::move(kept)};
    std::uint64_t read_at = 0;
    // The whole read under the database lock, so no command's change is seen half done; the count
    // taken with it names exactly the commits the read saw. The JSON is written after the lock is
    // released.
    auto data = db_->lock_blocking([&](models::Connection& db) {
        if (generation_) read_at = generation_->load(std::memory_order_acquire);
        return venue::get_event_class_for_stream(db, event_class_id);
    });
    if (!data) {
        std::lock_guard lock(mutex_);
        // Nothing is kept for a class that could not be read, so probing identifiers keeps no memory.
        if (!entry->body) entries_.erase(event_class_id);
        return {data.error().status(), std::make_shared<const std::string>(data.error().body())};
    }
    // The class's last answer tells its size; the body then grows once at most. (Only a holder of
    // `build` replaces the body, so reading it here needs no other lock.)
    std::string text;
    text.reserve(entry->body ? entry->body->size() + entry->body->size() / 8 : FIRST_ANSWER_SIZE);
    models::append_json(text, *data);
    auto body = std::make_shared<const std::string>(std::move(text));
    std::lock_guard lock(mutex_);
    entry->generation = read_at;
    entry->body = body;
    return {200, std::move(body)};
}

std::optional<std::int64_t> parse_event_class_id(std::string_view text) {
    std::int64_t id = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), id);
    if (text.empty() || ec != std::errc{} || ptr != text.data() + text.size()) return std::nullopt;
    return id;
}

}  // namespace quorvanel::venue
