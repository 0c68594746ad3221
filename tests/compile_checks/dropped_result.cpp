// Built by dropped_result_test.sh: as it stands every result is used and the file compiles; with
// DROP defined each of the five calls drops its result, and the build must refuse every one.
#include "models/brackets/bracket_kinds.hpp"
#include "models/brackets/kumite_engine.hpp"
#include "src/database_start.hpp"

namespace m = quorvanel::models;

int uses(m::Connection& db, m::KumiteBracket& node) {
    int used = 0;
#ifdef DROP
    m::kumite_brackets::kumite_cancelable(db, node);         // an operation of a table module
    m::BracketEngine<m::KumiteKind>::cancelable(db, node);   // the engine
    m::KumiteKind::find_node(db, node.id);                   // an adapter
    m::optional_row(m::KumiteKind::find_node(db, node.id));  // a function template
    quorvanel::app::backup_database(db, "/nowhere");         // an operation of the program
#else
    used += m::kumite_brackets::kumite_cancelable(db, node).has_value();
    used += m::BracketEngine<m::KumiteKind>::cancelable(db, node).has_value();
    used += m::KumiteKind::find_node(db, node.id).has_value();
    used += m::optional_row(m::KumiteKind::find_node(db, node.id)).has_value();
    used += quorvanel::app::backup_database(db, "/nowhere").has_value();
#endif
    return used;
}
