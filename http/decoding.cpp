/*
 * Runs `decode_body` inside a coroutine; body and encoding are taken by value, so the coroutine's
 * frame owns them however late it is resumed.
 */
#include "http/serving/decoding.hpp"

namespace quorvanel::http::serving {

boost::asio::awaitable<std::expected<std::string, DecodeRefusal>> decode_on_pool(std::string body,
                                                                                 std::string encoding,
                                                                                 std::size_t limit) {
    co_return decode_body(std::move(body), encoding, limit);
}

}  // namespace quorvanel::http::serving
