/*
 * Builds the whole tree of one event class for the overlays: the class row, its medals, and its
 * pools with their nodes and scores. The row is read first, because its type picks the set of
 * tables that the shared gathering template works with. That template makes three loader calls
 * however many pools there are, then joins the flat lists in memory, scores to nodes and then
 * nodes to pools. A database error at any step gives up the whole answer, and the public function
 * turns it into a web error.
 */
#include "webserver/event_classes.hpp"

#include <charconv>
#include <span>
#include <unordered_map>
#include <utility>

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
    // The keys are views into the parents' own ids, so the parents must stay unmoved until this
    // function returns.
    std::unordered_map<std::string_view, std::size_t> position;
    position.reserve(parents.size());
    for (std::size_t i = 0; i < parents.size(); ++i) position.emplace(parents[i].id, i);
    // One list for each parent, empty when it has no children, so that index i here is index i in
    // `parents`; `gather` pairs the two by index.
    std::vector<std::vector<Child>> grouped(parents.size());
    for (auto& child : children) {
        auto found = position.find(parent_key_of(child));
        // The key is looked up before the child is moved, since it may view a string inside the
        // child.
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
    static std::string_view pool_of(const models::KataBracketScores& n) {
        return n.bracket.kata_tournament_id;
    }
    // A kata node carries no team here.
    static models::KataBracketScores with_scores(models::KataBracket node,
                                                 std::vector<models::KataBracketScore> s) {
        return {std::move(node), std::move(s), std::nullopt};
    }
};

// Offers the same member names as `KataTables`, which is all `gather` relies on; a name added to
// one is needed in the other once `gather` uses it.
struct KumiteTables {
    using StreamPool = KumiteStreamTournament;
    static constexpr auto& pools = models::load_kumite_tournaments_of_event_class;
    static constexpr auto& nodes = models::load_kumite_brackets_of_tournaments_for_stream;
    static constexpr auto& scores = models::load_kumite_score_histories_of_brackets_for_stream;
    static std::string_view node_of(const models::KumiteScoreHistory& s) { return s.kumite_bracket_id; }
    static std::string_view pool_of(const models::KumiteBracketWithScores& n) {
        return n.bracket.kumite_tournament_id;
    }
    static models::KumiteBracketWithScores with_scores(models::KumiteBracket node,
                                                       std::vector<models::KumiteScoreHistory> s) {
        return {std::move(node), std::move(s)};
    }
};

// The class's pools, all their nodes in one query, all the nodes' scores in one query, matched in
// memory: scores to nodes, nodes to pools, each list in the order the database gave.
template <class Tables>
std::expected<std::vector<typename Tables::StreamPool>, models::DbError> gather(models::Connection& db,
                                                                                std::int64_t event_class_id) {
    auto pools = TRY(Tables::pools(db, event_class_id));
    // Each query takes the rows of the one before, so the order is fixed.
    auto nodes = TRY(Tables::nodes(db, pools));
    auto scores = TRY(Tables::scores(db, nodes));
    // `as_const` makes the span one of const elements, which the deduction of `Parent` needs.
    auto scores_of_node = group_by_parent(std::span(std::as_const(nodes)), std::move(scores),
                                          [](const auto& score) { return Tables::node_of(score); });
    using WithScores = decltype(Tables::with_scores(std::move(nodes[0]), std::move(scores_of_node[0])));
    // The element type above comes from `decltype`, which evaluates nothing, so `nodes[0]` is not
    // touched when the class has no nodes.
    std::vector<WithScores> with_scores;
    with_scores.reserve(nodes.size());
    // Nodes may be moved from only now that the grouping has finished reading their ids.
    for (std::size_t i = 0; i < nodes.size(); ++i)
        with_scores.push_back(Tables::with_scores(std::move(nodes[i]), std::move(scores_of_node[i])));
    // With pools A and B and nodes 1, 2, 3 belonging to A, B, A, this gives {1, 3} and {2}, each
    // node already holding its scores.
    auto nodes_of_pool = group_by_parent(std::span(std::as_const(pools)), std::move(with_scores),
                                         [](const auto& node) { return Tables::pool_of(node); });
    std::vector<typename Tables::StreamPool> out;
    out.reserve(pools.size());
    for (std::size_t i = 0; i < pools.size(); ++i)
        out.push_back({std::move(pools[i]), std::move(nodes_of_pool[i])});
    return out;
}

[[nodiscard]] std::expected<EventClassStreamData, models::DbError> load(models::Connection& db,
                                                                        std::int64_t event_class_id) {
    auto event_class = TRY(models::find_event_class(db, event_class_id));
    auto medals = TRY(models::list_event_class_medals(db, event_class));
    // Exactly "kumite" takes the kumite tables (team kumite included); every other type is kata.
    StreamTournaments tournaments;
    if (event_class.type_ == "kumite")
        tournaments = TRY(gather<KumiteTables>(db, event_class_id));
    else
        tournaments = TRY(gather<KataTables>(db, event_class_id));
    // The class is moved last, after the medals and the choice of tables have read it.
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
    // The whole text must be the number: "12" gives 12 and "-3" gives -3, while "12a", "+5", " 7"
    // and a value beyond 64 bits give nothing.
    if (text.empty() || ec != std::errc{} || ptr != text.data() + text.size()) return std::nullopt;
    return id;
}

}  // namespace quorvanel::webserver
