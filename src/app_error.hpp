#pragma once
// The application error: one variant per failing facility. Its text is the cause's own text, which a
// failed command hands to the interface as a JSON string.

#include <optional>
#include <string>
#include <string_view>

#include "models/db/db_error.hpp"

namespace quorvanel::app {

class AppError {
  public:
    // In this order; the order is part of the error's identity for the interface and the logs.
    enum class Kind {
        Io,
        DbPoisonError,
        AppStatePoisonError,
        ConnectionError,
        MigrationError,
        QueryResultError,
        StreamError,
        PlayError,
        DecoderError,
        ShellError,
        LocalIpAddressError,
    };

    static AppError io(std::string cause) { return {Kind::Io, std::move(cause)}; }
    static AppError db_poison() { return {Kind::DbPoisonError, std::string(POISONED)}; }
    static AppError app_state_poison() { return {Kind::AppStatePoisonError, std::string(POISONED)}; }
    static AppError connection(std::string cause) { return {Kind::ConnectionError, std::move(cause)}; }
    static AppError migration(std::string cause) { return {Kind::MigrationError, std::move(cause)}; }
    static AppError query(models::DbError cause);
    static AppError stream(std::string cause) { return {Kind::StreamError, std::move(cause)}; }
    static AppError play(std::string cause) { return {Kind::PlayError, std::move(cause)}; }
    static AppError decoder(std::string cause) { return {Kind::DecoderError, std::move(cause)}; }
    static AppError shell(std::string cause) { return {Kind::ShellError, std::move(cause)}; }
    static AppError local_ip_address(std::string cause) {
        return {Kind::LocalIpAddressError, std::move(cause)};
    }

    // A query error becomes a QueryResultError on its own, so a command can TRY a model operation.
    AppError(models::DbError cause)
        : AppError(query(std::move(cause))) {}  // NOLINT(google-explicit-constructor)

    [[nodiscard]] Kind kind() const { return kind_; }
    // The display text: the cause's own text (the fixed sentence for the two poison variants).
    [[nodiscard]] const std::string& text() const { return text_; }
    // The variant's name with the cause in parentheses, for logs: Io("No such file or directory").
    [[nodiscard]] std::string debug_text() const;
    // What a failed command answers on the bridge: the JSON string of the display text, nothing more.
    [[nodiscard]] std::string to_ipc_value() const;
    // The query error a QueryResultError wraps, so callers can tell "not found" from other failures.
    [[nodiscard]] const std::optional<models::DbError>& query_error() const { return query_; }

  private:
    static constexpr std::string_view POISONED = "poisoned lock: another task failed inside";

    AppError(Kind kind, std::string text) : kind_(kind), text_(std::move(text)) {}

    Kind kind_;
    std::string text_;
    std::optional<models::DbError> query_;
};

[[nodiscard]] std::string_view kind_name(AppError::Kind kind);

}  // namespace quorvanel::app
