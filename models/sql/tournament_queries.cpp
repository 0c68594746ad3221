/*
 * Builds and runs SELECTs over the kata and kumite pool tables, or over their node tables joined
 * with the pools. The builders take a TournamentQuery by value, change part of it and return it,
 * so calls can be nested without touching the database. write_select_tournaments_boxed turns the
 * finished value into SQL, and the loaders and count_tournaments run that on a connection. The
 * source set by the base builder decides which filters, order function and loader may follow,
 * since those are written for one table each.
 */
#include "models/sql/tournament_queries.hpp"

#include "models/sql/decode.hpp"
#include "models/sql/readers.hpp"

namespace quorvanel::models {

namespace {

// Exclusive ends, because they are passed to a "pool number less than" condition: 99 is still
// elimination and 100 is not, 999 is still semifinal and 1000 is not.
constexpr std::int32_t ELIMINATION_END = 100;
constexpr std::int32_t SEMIFINAL_END = 1000;

// The chain grows to the left: adding a, b and c gives and_(and_(a, b), c). With no condition yet,
// c becomes the whole chain, so a default-constructed query can be filtered too.
TournamentQuery add(TournamentQuery q, Condition c) {
    q.condition = q.condition ? and_(std::move(*q.condition), std::move(c)) : std::move(c);
    return q;
}

// Count, order and limit keep their defaults, so a fresh base selects every matching row in no
// particular order.
TournamentQuery base(PoolQuerySource source, Condition first) {
    TournamentQuery q;
    q.source = source;
    q.condition = std::move(first);
    return q;
}

// A pool source and its winners source share one tree, which describes both the node table and the
// pool table. Values without a case fall to kata, so a further kumite source would need its own
// case here.
const NodeTree& tree_of(PoolQuerySource source) {
    switch (source) {
        case PoolQuerySource::KumiteTournaments:
        case PoolQuerySource::KumitePoolWinners:
            return KUMITE_TREE;
        default:
            return KATA_TREE;
    }
}

// The stage's pool conditions after the class condition; `below`, `from` and `equal` add them to the
// table the query is over.
template <class Below, class From, class Equal>
TournamentQuery add_stage(TournamentQuery q, std::string_view stage, Below below, From from, Equal equal) {
    // For class 7 the chain reads class = 7, pool < 1000, pool >= 100. Swapping the two bounds
    // would select the same rows but change the statement text, and with it the cached statement.
    if (stage == "semifinal") return from(below(std::move(q), SEMIFINAL_END), SEMIFINAL_POOL_LEFT);
    // The bronze final's number serves as the exclusive end, which leaves 1000 and 1001.
    if (stage == "repechage") return from(below(std::move(q), BRONZE_FINAL_POOL), REPECHAGE_POOL_FIRST);
    if (stage == "final_bronze") return equal(std::move(q), BRONZE_FINAL_POOL);
    // One bound is enough while no pool number is negative.
    if (stage == "elimination") return below(std::move(q), ELIMINATION_END);
    return from(std::move(q), FINAL_POOL);
}

}  // namespace

TournamentQuery kata_tournaments_of_event_class_query(std::int64_t event_class_id) {
    return base(PoolQuerySource::KataTournaments, eq(KATA_TREE.pool_event_class_id, event_class_id));
}

TournamentQuery kumite_tournaments_of_event_class_query(std::int64_t event_class_id) {
    return base(PoolQuerySource::KumiteTournaments, eq(KUMITE_TREE.pool_event_class_id, event_class_id));
}

TournamentQuery kata_tournaments_of_stage_query(std::int64_t event_class_id, std::string_view stage) {
    return add_stage(kata_tournaments_of_event_class_query(event_class_id), stage,
                     filter_kata_tournaments_pool_below, filter_kata_tournaments_pool_from,
                     filter_kata_tournaments_pool_equal);
}

TournamentQuery kumite_tournaments_of_stage_query(std::int64_t event_class_id, std::string_view stage) {
    return add_stage(kumite_tournaments_of_event_class_query(event_class_id), stage,
                     filter_kumite_tournaments_pool_below, filter_kumite_tournaments_pool_from,
                     filter_kumite_tournaments_pool_equal);
}

TournamentQuery kata_pool_winners_query(std::int64_t event_class_id) {
    // The class is already part of the decided-roots condition, so no separate class filter has to
    // be added.
    return base(PoolQuerySource::KataPoolWinners, decided_roots_of_class(KATA_TREE, event_class_id));
}

TournamentQuery kumite_pool_winners_query(std::int64_t event_class_id) {
    return base(PoolQuerySource::KumitePoolWinners, decided_roots_of_class(KUMITE_TREE, event_class_id));
}

TournamentQuery filter_kata_tournaments_event_class(TournamentQuery q, std::int64_t event_class_id) {
    // The column comes from the kata tree whatever q.source says. On a kumite query it would name
    // a table absent from the FROM clause, so filters must match the base; the same goes for the
    // order functions.
    return add(std::move(q), eq(KATA_TREE.pool_event_class_id, event_class_id));
}
TournamentQuery filter_kumite_tournaments_event_class(TournamentQuery q, std::int64_t event_class_id) {
    return add(std::move(q), eq(KUMITE_TREE.pool_event_class_id, event_class_id));
}
TournamentQuery filter_kata_tournaments_pool_equal(TournamentQuery q, std::int32_t pool) {
    return add(std::move(q), eq(KATA_TREE.pool_number, pool));
}
TournamentQuery filter_kumite_tournaments_pool_equal(TournamentQuery q, std::int32_t pool) {
    return add(std::move(q), eq(KUMITE_TREE.pool_number, pool));
}
TournamentQuery filter_kata_tournaments_pool_below(TournamentQuery q, std::int32_t pool) {
    return add(std::move(q), lt(KATA_TREE.pool_number, pool));
}
TournamentQuery filter_kumite_tournaments_pool_below(TournamentQuery q, std::int32_t pool) {
    return add(std::move(q), lt(KUMITE_TREE.pool_number, pool));
}
TournamentQuery filter_kata_tournaments_pool_from(TournamentQuery q, std::int32_t pool) {
    return add(std::move(q), ge(KATA_TREE.pool_number, pool));
}
TournamentQuery filter_kumite_tournaments_pool_from(TournamentQuery q, std::int32_t pool) {
    return add(std::move(q), ge(KUMITE_TREE.pool_number, pool));
}

TournamentQuery count_tournaments_query(TournamentQuery q) {
    q.count = true;
    return q;
}

TournamentQuery limit_tournaments_query(TournamentQuery q, std::int64_t count) {
    q.limit = count;
    return q;
}

TournamentQuery order_kata_query_by_pool(TournamentQuery q) {
    q.order = KATA_TREE.pool_number;
    return q;
}

TournamentQuery order_kumite_query_by_pool(TournamentQuery q) {
    q.order = KUMITE_TREE.pool_number;
    return q;
}

void write_select_tournaments_boxed(Sql& s, const TournamentQuery& q) {
    const NodeTree& tree = tree_of(q.source);
    const bool over_nodes =
        q.source == PoolQuerySource::KataPoolWinners || q.source == PoolQuerySource::KumitePoolWinners;
    s.sql("SELECT ");
    if (q.count) {
        s.sql("COUNT(*)");
    } else {
        // The join also brings in the pool's columns, but only the node's are listed, so that a
        // row has the layout the bracket decoders read.
        write_columns(s, over_nodes ? tree.nodes : tree.pools);
    }
    if (over_nodes) {
        s.sql(" FROM (").sql(join_tournament(tree)).sql(")");
    } else {
        s.sql(" FROM ").ident(tree.pools.name);
    }
    // SQL accepts these clauses only in this order, whatever order the builders were called in.
    if (q.condition) write_where(s, *q.condition);
    if (q.order) write_order_by(s, *q.order, Direction::Asc);
    if (q.limit) write_limit(s, *q.limit);
}

namespace {
template <class D>
auto run(Connection& db, const TournamentQuery& q, D decode) {
    // The decoder alone sets the element type and is not compared with q.source, so each loader
    // must be given a query over its own table.
    Sql s;
    write_select_tournaments_boxed(s, q);
    return query_all(db, s, decode);
}
}  // namespace

std::expected<std::vector<KataTournament>, DbError> load_kata_tournaments(Connection& db,
                                                                          const TournamentQuery& q) {
    return run(db, q, decode_kata_tournament_row);
}

std::expected<std::vector<KumiteTournament>, DbError> load_kumite_tournaments(Connection& db,
                                                                              const TournamentQuery& q) {
    return run(db, q, decode_kumite_tournament_row);
}

std::expected<std::vector<KataBracket>, DbError> load_kata_pool_winners(Connection& db,
                                                                        const TournamentQuery& q) {
    return run(db, q, decode_kata_bracket_row);
}

std::expected<std::vector<KumiteBracket>, DbError> load_kumite_pool_winners(Connection& db,
                                                                            const TournamentQuery& q) {
    return run(db, q, decode_kumite_bracket_row);
}

std::expected<std::int64_t, DbError> count_tournaments(Connection& db, TournamentQuery q) {
    Sql s;
    // The flag is set here, so callers pass an ordinary query over any of the four sources.
    // COUNT(*) yields a row even when nothing matches, giving 0 rather than an empty result.
    write_select_tournaments_boxed(s, count_tournaments_query(std::move(q)));
    return query_first(db, s, decode_count_row);
}

}  // namespace quorvanel::models
