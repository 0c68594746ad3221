/*
 * Builds the error values that the model layer returns in place of throwing. Each maker starts
 * from a default DbError, directly or through decode, and sets its kind and message; the makers
 * for particular row-reading failures then narrow decode_kind. Fields left alone keep their
 * defaults, so code stays 0 unless database sets it.
 */
#include "models/db/db_error.hpp"

#include <sqlite3.h>

#include <utility>

namespace quorvanel::models {

DbError DbError::database(int extended_code, std::string message) {
    DbError e;
    e.kind = Kind::Database;
    e.code = extended_code;
    e.message = std::move(message);
    // These cases match extended result codes only; a plain SQLITE_CONSTRAINT falls to Other. A
    // duplicate primary key counts as a unique violation.
    switch (extended_code) {
        case SQLITE_CONSTRAINT_UNIQUE:
        case SQLITE_CONSTRAINT_PRIMARYKEY:
            e.database_kind = DatabaseKind::UniqueViolation;
            break;
        case SQLITE_CONSTRAINT_FOREIGNKEY:
            e.database_kind = DatabaseKind::ForeignKeyViolation;
            break;
        case SQLITE_CONSTRAINT_NOTNULL:
            e.database_kind = DatabaseKind::NotNullViolation;
            break;
        case SQLITE_CONSTRAINT_CHECK:
            e.database_kind = DatabaseKind::CheckViolation;
            break;
        default:
            e.database_kind = DatabaseKind::Other;
            break;
    }
    return e;
}

DbError DbError::not_found() {
    DbError e;
    e.kind = Kind::NotFound;
    e.message = "Record not found";
    return e;
}

DbError DbError::decode(std::string message) {
    DbError e;
    e.kind = Kind::Decode;
    e.message = std::move(message);
    return e;
}

DbError DbError::end_of_row() {
    DbError e = decode("Unexpected end of row: the row has fewer columns than its record");
    e.decode_kind = DecodeKind::EndOfRow;
    return e;
}

DbError DbError::unexpected_null() {
    DbError e = decode("Unexpected null for non-null column");
    e.decode_kind = DecodeKind::UnexpectedNull;
    return e;
}

DbError DbError::field(const std::optional<std::string>& column, const std::string& reason) {
    // Without a column name the reason stands alone as the message.
    DbError e = decode(column ? "Error reading column `" + *column + "`: " + reason : reason);
    e.decode_kind = DecodeKind::Field;
    return e;
}

DbError DbError::missing_column(std::string_view column) {
    DbError e = decode("No column named `" + std::string(column) + "` in the row");
    e.decode_kind = DecodeKind::MissingColumn;
    return e;
}

DbError DbError::refused(std::string_view message) {
    DbError e;
    e.kind = Kind::Refused;
    e.message = std::string(message);
    return e;
}

// Carries the Database kind with code 0 and database_kind Other, so a test on the kind alone does
// not tell it from a failure the engine reported.
DbError DbError::no_changes() {
    DbError e;
    e.kind = Kind::Database;
    e.message = "There are no changes to save. This query cannot be built";
    return e;
}

}  // namespace quorvanel::models
