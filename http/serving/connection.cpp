/*
 * Turns a caught exception into log text and asks the kernel how much of a socket's output is
 * still undelivered.
 */
#include "http/serving/connection.hpp"

#include <linux/sockios.h>
#include <sys/ioctl.h>

#include <exception>

namespace quorvanel::http::serving {

std::string what_of(std::exception_ptr caught) {
    try {
        // An exception_ptr, which must not be null here, shows its type only when thrown again.
        std::rethrow_exception(caught);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "an unknown exception";
    }
}

std::optional<std::size_t> unacknowledged(tcp::socket& socket) {
    int queued = 0;
    // A closed socket fails here too; `linger` reads none as 0 and stops waiting.
    if (::ioctl(socket.native_handle(), SIOCOUTQ, &queued) != 0 || queued < 0) return std::nullopt;
    return static_cast<std::size_t>(queued);
}

}  // namespace quorvanel::http::serving
