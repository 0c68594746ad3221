#include "src/app_error.hpp"

#include <fmt/format.h>

#include "shell/core/app.hpp"

namespace quorvanel::app {

AppError AppError::query(models::DbError cause) {
    AppError e{Kind::QueryResultError, cause.message};
    e.query_ = std::move(cause);
    return e;
}

std::string AppError::debug_text() const {
    return fmt::format("{}({})", kind_name(kind_), shell::dump_json(text_));
}

std::string AppError::to_ipc_value() const {
    return shell::dump_json(text_);
}

std::string_view kind_name(AppError::Kind kind) {
    switch (kind) {
        case AppError::Kind::Io:
            return "Io";
        case AppError::Kind::DbPoisonError:
            return "DbPoisonError";
        case AppError::Kind::AppStatePoisonError:
            return "AppStatePoisonError";
        case AppError::Kind::ConnectionError:
            return "ConnectionError";
        case AppError::Kind::MigrationError:
            return "MigrationError";
        case AppError::Kind::QueryResultError:
            return "QueryResultError";
        case AppError::Kind::StreamError:
            return "StreamError";
        case AppError::Kind::PlayError:
            return "PlayError";
        case AppError::Kind::DecoderError:
            return "DecoderError";
        case AppError::Kind::ShellError:
            return "ShellError";
        case AppError::Kind::LocalIpAddressError:
            return "LocalIpAddressError";
    }
    return "Unknown";
}

}  // namespace quorvanel::app
