#pragma once
// What a decision or an undo of the bracket engine (models/brackets/bracket_engine.hpp) did, for the
// commands that announce it. Kept apart from the engine so that its callers read only these records.

#include <vector>

#include "models/tables/records.hpp"

namespace quorvanel::models {

template <class Node, class Pool>
struct StatusOutcome {
    Node bracket;                      // the match node holding its winner
    std::vector<Pool> created;         // the follow-up pools drawn, in order
    std::vector<MedalAwardee> medals;  // the medal rows written, in order
};

template <class Node, class Pool>
struct CancelOutcome {
    bool changed = false;              // false: the match had not been decided, nothing was written
    Node bracket;                      // the match node, holding nobody again
    std::vector<Pool> deleted;         // the follow-up pools removed, in order
    std::vector<MedalAwardee> medals;  // the medal rows removed, in order
};

}  // namespace quorvanel::models
