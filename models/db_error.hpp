#pragma once
// The error of every model operation: what the engine reported, "not found", or a row that could not
// be read into its record. Kept as a value; nothing below the command layer throws.

#include <string>

namespace quorvanel::models {

struct DbError {
    enum class Kind {
        Database,  // the engine refused a prepare, bind or step
        NotFound,  // a lookup that must find a row found none
        Decode,    // a row could not be read into its record
    };
    // What the engine's extended result code says of a database failure.
    enum class DatabaseKind {
        UniqueViolation,
        ForeignKeyViolation,
        NotNullViolation,
        CheckViolation,
        Other,
    };

    Kind kind = Kind::Database;
    DatabaseKind database_kind = DatabaseKind::Other;
    int code = 0;  // the engine's extended result code; 0 for the kinds that are not the engine's
    std::string message;

    static DbError database(int extended_code, std::string message);
    static DbError not_found();
    static DbError decode(std::string message);

    [[nodiscard]] bool is_not_found() const { return kind == Kind::NotFound; }
    // The text a failed command answers with.
    [[nodiscard]] const std::string& text() const { return message; }
};

}  // namespace quorvanel::models
