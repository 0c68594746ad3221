/*
 * Writes the column lists and clauses that are generated from a table's descriptor or from a
 * record's present values. Select and RETURNING lists share one writer, and the statement's mode
 * decides whether names come out qualified.
 */
#include "models/sql/tables.hpp"

namespace quorvanel::models {

void write_columns(Sql& s, const TableView& t) {
    bool first = true;
    for (const auto& c : t.columns) {
        if (!first) s.sql(", ");
        first = false;
        s.column(Column{t.name, c.name, c.kind, c.nullable, t.aliased});
    }
}

void write_select_from(Sql& s, const TableView& t) {
    s.sql("SELECT ");
    write_columns(s, t);
    s.sql(" FROM ").ident(t.name);
}

void write_returning(Sql& s, const TableView& t) {
    // Must come before the columns, as it switches the statement to bare names.
    s.returning();
    write_columns(s, t);
}

void write_set_item(Sql& s, std::string_view column, BoundValue v) {
    s.ident(column).sql(" = ").param(std::move(v));
}

void write_insert_columns(Sql& s, const InsertValues& v) {
    for (std::size_t i = 0; i < v.columns.size(); ++i) {
        if (i != 0) s.sql(", ");
        s.ident(v.columns[i]);
    }
}

// Walks the values in the same index order as the column names, so each mark lines up with its
// column.
void write_insert_params(Sql& s, const InsertValues& v) {
    for (std::size_t i = 0; i < v.values.size(); ++i) {
        if (i != 0) s.sql(", ");
        s.param(v.values[i]);
    }
}

void write_insert_values(Sql& s, const InsertValues& v) {
    // SQLite's grammar has no empty column list.
    if (v.columns.empty()) {
        s.sql("DEFAULT VALUES");
        return;
    }
    s.sql("(");
    write_insert_columns(s, v);
    s.sql(") VALUES (");
    write_insert_params(s, v);
    s.sql(")");
}

}  // namespace quorvanel::models
