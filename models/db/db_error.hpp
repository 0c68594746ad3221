#pragma once
// The error of every model operation: what the engine reported, "not found", or a row that could not
// be read into its record. Kept as a value; nothing below the command layer throws.

#include <optional>
#include <string>
#include <string_view>

namespace quorvanel::models {

struct DbError {
    enum class Kind {
        Database,  // the engine refused a prepare, bind or step
        NotFound,  // a lookup that must find a row found none
        Decode,    // a row could not be read into its record
        Refused,   // a rule of the data refused the change before anything was written
    };
    // What the engine's extended result code says of a database failure.
    enum class DatabaseKind {
        UniqueViolation,
        ForeignKeyViolation,
        NotNullViolation,
        CheckViolation,
        Other,
    };

    // Why a row could not be read into its record.
    enum class DecodeKind {
        None,            // not a decoding failure
        EndOfRow,        // the row has fewer columns than the record has fields
        UnexpectedNull,  // NULL in a field that cannot be absent
        Field,           // a value that does not read as its field (a date-time text, an integer's range)
        MissingColumn,   // a row read by column name lacks a column
    };

    Kind kind = Kind::Database;
    DatabaseKind database_kind = DatabaseKind::Other;
    DecodeKind decode_kind = DecodeKind::None;
    int code = 0;  // the engine's extended result code; 0 for the kinds that are not the engine's
    std::string message;

    static DbError database(int extended_code, std::string message);
    static DbError not_found();
    static DbError decode(std::string message);
    static DbError end_of_row();
    static DbError unexpected_null();
    // column: the engine's name of the column, when it has one.
    static DbError field(const std::optional<std::string>& column, const std::string& reason);
    static DbError missing_column(std::string_view column);
    // An update whose changeset has no item present: refused before anything is built or run.
    static DbError no_changes();
    // A change the state of the data does not allow ("Match already decided").
    static DbError refused(std::string_view message);

    [[nodiscard]] bool is_not_found() const { return kind == Kind::NotFound; }
    // The text a failed command answers with.
    [[nodiscard]] const std::string& text() const { return message; }
};

}  // namespace quorvanel::models
