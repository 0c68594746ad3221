#include "webserver/event_classes.hpp"

#include <charconv>
#include <span>
#include <unordered_map>

#include "models/class_loaders.hpp"
#include "models/class_services.hpp"
#include "models/expected.hpp"
#include "models/json_write.hpp"

namespace quorvanel::webserver {

namespace {

// Each child appended to the list of its parent, in the children's order. Every child was selected
// by its parent's id, so every child finds its parent.
template <class Parent, class Child, class KeyOf>
std::vector<std::vector<Child>> group_by_parent(std::span<const Parent> parents, std::vector<Child> children,
                                                KeyOf parent_key_of) {
    std::unordered_map<std::string_view, std::size_t> position;
    position.reserve(parents.size());
    for (std::size_t i = 0; i < parents.size(); ++i) position.emplace(parents[i].id, i);
    std::vector<std::vector<Child>> grouped(parents.size());
    for (auto& child : children) {
        auto found = position.find(parent_key_of(child));
        if (found != position.end()) grouped[found->second].push_back(std::move(child));
    }
    return grouped;
}

std::expected<std::vector<KataStreamTournament>, models::DbError> kata_branch(models::Connection& db,
                                                                              std::int64_t event_class_id) {
    auto pools = TRY(models::load_kata_tournaments_of_event_class(db, event_class_id));
    auto nodes = TRY(models::load_kata_brackets_of_tournaments_for_stream(db, pools));
    auto scores = TRY(models::load_kata_bracket_scores_of_brackets_for_stream(db, nodes));
    auto scores_of_node = group_by_parent(std::span<const models::KataBracket>(nodes), std::move(scores),
                                          [](const models::KataBracketScore& s) -> std::string_view { return s.kata_bracket_id; });
    std::vector<models::KataBracketScores> with_scores;
    with_scores.reserve(nodes.size());
    for (std::size_t i = 0; i < nodes.size(); ++i)
        with_scores.push_back(models::KataBracketScores{std::move(nodes[i]), std::move(scores_of_node[i]), std::nullopt});
    auto nodes_of_pool = group_by_parent(std::span<const models::KataTournament>(pools), std::move(with_scores),
                                         [](const models::KataBracketScores& n) -> std::string_view {
                                             return n.bracket.kata_tournament_id;
                                         });
    std::vector<KataStreamTournament> out;
    out.reserve(pools.size());
    for (std::size_t i = 0; i < pools.size(); ++i)
        out.push_back(KataStreamTournament{std::move(pools[i]), std::move(nodes_of_pool[i])});
    return out;
}

std::expected<std::vector<KumiteStreamTournament>, models::DbError> kumite_branch(models::Connection& db,
                                                                                  std::int64_t event_class_id) {
    auto pools = TRY(models::load_kumite_tournaments_of_event_class(db, event_class_id));
    auto nodes = TRY(models::load_kumite_brackets_of_tournaments_for_stream(db, pools));
    auto scores = TRY(models::load_kumite_score_histories_of_brackets_for_stream(db, nodes));
    auto scores_of_node = group_by_parent(std::span<const models::KumiteBracket>(nodes), std::move(scores),
                                          [](const models::KumiteScoreHistory& s) -> std::string_view {
                                              return s.kumite_bracket_id;
                                          });
    std::vector<models::KumiteBracketWithScores> with_scores;
    with_scores.reserve(nodes.size());
    for (std::size_t i = 0; i < nodes.size(); ++i)
        with_scores.push_back(models::KumiteBracketWithScores{std::move(nodes[i]), std::move(scores_of_node[i])});
    auto nodes_of_pool = group_by_parent(std::span<const models::KumiteTournament>(pools), std::move(with_scores),
                                         [](const models::KumiteBracketWithScores& n) -> std::string_view {
                                             return n.bracket.kumite_tournament_id;
                                         });
    std::vector<KumiteStreamTournament> out;
    out.reserve(pools.size());
    for (std::size_t i = 0; i < pools.size(); ++i)
        out.push_back(KumiteStreamTournament{std::move(pools[i]), std::move(nodes_of_pool[i])});
    return out;
}

std::expected<EventClassStreamData, models::DbError> load(models::Connection& db, std::int64_t event_class_id) {
    auto event_class = TRY(models::find_event_class(db, event_class_id));
    auto medals = TRY(models::list_event_class_medals(db, event_class));
    // Exactly "kumite" takes the kumite tables (team kumite included); every other type is kata.
    StreamTournaments tournaments;
    if (event_class.type_ == "kumite")
        tournaments = TRY(kumite_branch(db, event_class_id));
    else
        tournaments = TRY(kata_branch(db, event_class_id));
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

std::optional<std::int64_t> parse_event_class_id(std::string_view text) {
    std::int64_t id = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), id);
    if (text.empty() || ec != std::errc{} || ptr != text.data() + text.size()) return std::nullopt;
    return id;
}

}  // namespace quorvanel::webserver
