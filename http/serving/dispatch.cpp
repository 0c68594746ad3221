// Dispatch: the route a request names (or the fallback), run at once, on the pool of blocking work,
// or whenever a deferred route replies; the reply a route answers with; and the registry of the
// blocking routes running, which the stop waits for.
#include <functional>

#include "http/serving/server_impl.hpp"

namespace quorvanel::http {

using serving::what_of;

struct Reply::State {
    std::mutex mutex;
    std::optional<Response> response;
    // The last copy of the reply went without an answer.
    bool dropped = false;
    std::function<void()> wake;

    void give(std::optional<Response> answer) {
        std::function<void()> wake_now;
        {
            std::lock_guard lock(mutex);
            if (response || dropped) return;
            if (answer)
                response = std::move(answer);
            else
                dropped = true;
            wake_now = std::move(wake);
        }
        if (wake_now) wake_now();
    }
};

// What the route holds: the copies of a reply share one, and the last to go without an answer says
// so, as the server alone cannot see that no one will answer.
struct Reply::Handle {
    explicit Handle(std::shared_ptr<State> s) : state(std::move(s)) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() { state->give(std::nullopt); }
    std::shared_ptr<State> state;
};

Reply::Reply(std::shared_ptr<State> state) : handle_(std::make_shared<Handle>(std::move(state))) {}

void Reply::operator()(Response response) const {
    handle_->state->give(std::move(response));
}


const Route* Server::Impl::find(Request& req) const {
    for (const auto& route : routes) {
        bool method = std::ranges::any_of(route.methods, [&](const std::string& m) {
            return m == req.method || (m == "GET" && req.method == "HEAD");
        });
        if (!method) continue;
        if (route.path.matches(req.path, &req.matches)) return &route;
    }
    return nullptr;
}


// The route's answer, or the fallback's when no route takes the request.
asio::awaitable<Response> Server::Impl::dispatch(Connection& c, const Route* route, std::shared_ptr<Request> req) {
    if (route) co_return co_await answer(c, route, std::move(req));
    try {
        co_return options.fallback ? options.fallback(*req) : serving::status_only(404);
    } catch (...) {
        co_return internal_error(*req, std::current_exception());
    }
}

// The route's answer: at once, from the pool of blocking work, or whenever a deferred route replies.
asio::awaitable<Response> Server::Impl::answer(Connection& c, const Route* route,
                                               std::shared_ptr<Request> req) {
    if (route->blocking && route->at_once) {
        try {
            if (auto kept = route->at_once(*req)) co_return std::move(*kept);
        } catch (...) {
            co_return internal_error(*req, std::current_exception());
        }
    }
    auto state = std::make_shared<Reply::State>();
    {
        // The route holds the only copies: once they have all gone unanswered, the state says so.
        Reply reply(state);
        if (route->blocking)
            asio::post(blocking, std::bind_front(&Impl::run_blocking, this, route, req, std::move(reply)));
        else
            run_route(route, req, reply);
    }
    while (true) {
        {
            std::lock_guard lock(state->mutex);
            if (state->response) co_return std::move(*state->response);
            if (state->dropped) break;
            state->wake = c.waker();
        }
        co_await c.wait_for_wake(std::chrono::hours(24));
        if (stopping || c.ended) co_return serving::status_only(503);
    }
    // Every copy of the reply went unanswered: the route failed, and its page hears so now rather
    // than wait for a connection's end.
    log()->error("{} {} dropped its reply without answering", req->method, req->path);
    co_return options.internal_error ? options.internal_error(*req)
                                     : Response::with(500, "text/plain", "Internal Server Error");
}

// A route on the pool: one queued when the stop came never runs, and the stop waits for one running.
void Server::Impl::run_blocking(const Route* route, const std::shared_ptr<Request>& req, const Reply& reply) {
    std::optional<RunningRoute> running;
    {
        std::lock_guard lock(work_mutex);
        if (stopping) return;
        running.emplace(*this, req->method + " " + req->path);
    }
    run_route(route, req, reply);
}

Server::Impl::RunningRoute::RunningRoute(Impl& impl, std::string what) : impl_(impl) {
    // Called with the work lock held.
    entry_ = impl_.routes_running.insert(impl_.routes_running.end(), std::move(what));
}

Server::Impl::RunningRoute::~RunningRoute() {
    {
        std::lock_guard lock(impl_.work_mutex);
        impl_.routes_running.erase(entry_);
    }
    impl_.work_done.notify_all();
}

void Server::Impl::run_route(const Route* route, const std::shared_ptr<Request>& req,
                             const Reply& reply) const {
    try {
        if (route->deferred)
            route->deferred(*req, reply);
        else
            reply(route->handler(*req));
    } catch (...) {
        reply(internal_error(*req, std::current_exception()));
    }
}

Response Server::Impl::internal_error(const Request& req, std::exception_ptr caught) const {
    log()->error("{} {} failed: {}", req.method, req.path, what_of(caught));
    return options.internal_error ? options.internal_error(req)
                                  : Response::with(500, "text/plain", "Internal Server Error");
}


}  // namespace quorvanel::http
