#pragma once
// The decoding of compressed request bodies, off the threads that serve connections.

#include <boost/asio.hpp>

#include <cstddef>
#include <expected>
#include <string>

#include "http/compression.hpp"

namespace quorvanel::http::serving {

boost::asio::awaitable<std::expected<std::string, DecodeRefusal>> decode_on_pool(std::string body,
                                                                                 std::string encoding,
                                                                                 std::size_t limit);

}  // namespace quorvanel::http::serving
