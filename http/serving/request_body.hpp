#pragma once
// A request body as it is read: into a string that grows with the bytes that come.

#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <algorithm>
#include <cstdint>
#include <string>

#include "http/serving/connection.hpp"

namespace quorvanel::http::serving {

// A request body read into a string that grows with the bytes that come. Beast's own string body
// reserves the whole announced length at once, so a peer that announces a body as large as the limit
// would have the server take (and, as the connection ends, give back) that much memory before it
// has sent a byte, and the serving thread spend seconds on it under load. An announced length up to
// `RESERVED` is still taken at once, so a body of an ordinary size is copied once.
struct GrowingBody {
    static constexpr std::uint64_t RESERVED = 64 * 1024;
    using value_type = std::string;
    class reader {
      public:
        template <bool isRequest, class Fields>
        reader(wire::header<isRequest, Fields>&, value_type& body) : body_(body) {}
        void init(const boost::optional<std::uint64_t>& length, error_code& ec) {
            if (length) body_.reserve(static_cast<std::size_t>(std::min(*length, RESERVED)));
            ec = {};
        }
        template <class Buffers>
        std::size_t put(const Buffers& buffers, error_code& ec) {
            auto size = asio::buffer_size(buffers);
            if (size > body_.max_size() - body_.size()) {
                ec = wire::error::buffer_overflow;
                return 0;
            }
            for (auto part : boost::beast::buffers_range_ref(buffers))
                body_.append(static_cast<const char*>(part.data()), part.size());
            ec = {};
            return size;
        }
        void finish(error_code& ec) { ec = {}; }

      private:
        value_type& body_;
    };
};

}  // namespace quorvanel::http::serving
