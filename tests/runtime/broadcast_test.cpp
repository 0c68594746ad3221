// Broadcast channels and the task runtime: its workers and its lock.
#include "runtime/broadcast.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "runtime/tasks.hpp"

namespace quorvanel::runtime::broadcast_test {
namespace {

using namespace std::chrono_literals;

TEST(Broadcast, a_send_with_no_receiver_fails_and_gives_the_message_back) {
    auto tx = broadcast<int>(FEED_CAPACITY).first;  // the first receiver dropped at once
    auto sent = tx.send(7);
    ASSERT_FALSE(sent);
    EXPECT_EQ(sent.error(), 7);
}

TEST(Broadcast, two_subscribers_each_receive_every_message_in_sending_order) {
    auto tx = broadcast<int>(FEED_CAPACITY).first;
    auto a = tx.subscribe();
    auto b = tx.subscribe();
    for (int i = 1; i <= 3; ++i) EXPECT_EQ(tx.send(i), 2u);
    for (auto* rx : {&a, &b}) {
        for (int i = 1; i <= 3; ++i) EXPECT_EQ(rx->try_recv(), i);
        EXPECT_EQ(rx->try_recv().error().kind, RecvError::Kind::Empty);
    }
}

TEST(Broadcast, a_late_subscriber_sees_only_what_is_sent_after_it_subscribed) {
    auto tx = broadcast<int>(FEED_CAPACITY).first;
    auto early = tx.subscribe();
    ASSERT_TRUE(tx.send(1));
    auto late = tx.subscribe();
    ASSERT_TRUE(tx.send(2));
    EXPECT_EQ(early.try_recv(), 1);
    EXPECT_EQ(late.try_recv(), 2);
    EXPECT_EQ(late.try_recv().error().kind, RecvError::Kind::Empty);
}

TEST(Broadcast, a_receiver_1001_behind_lags_once_then_goes_on_with_the_oldest_held) {
    auto tx = broadcast<int>(FEED_CAPACITY).first;
    auto rx = tx.subscribe();
    for (int i = 0; i < 1001; ++i) ASSERT_TRUE(tx.send(i));
    auto lagged = rx.try_recv();
    ASSERT_FALSE(lagged);
    EXPECT_EQ(lagged.error().kind, RecvError::Kind::Lagged);
    EXPECT_EQ(lagged.error().skipped, 1u);
    for (int i = 1; i < 1001; ++i) ASSERT_EQ(rx.try_recv(), i);
    EXPECT_EQ(rx.try_recv().error().kind, RecvError::Kind::Empty);
}

TEST(Broadcast, a_receiver_exactly_1000_behind_loses_nothing) {
    auto tx = broadcast<int>(FEED_CAPACITY).first;
    auto rx = tx.subscribe();
    for (int i = 0; i < 1000; ++i) ASSERT_TRUE(tx.send(i));
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(rx.try_recv(), i);
}

TEST(Broadcast, a_waiting_receiver_wakes_for_a_send_and_sees_closed_when_all_senders_are_gone) {
    auto [tx, rx] = broadcast<int>(4);
    auto got = std::async(std::launch::async, [&rx] { return rx.recv(); });
    ASSERT_TRUE(tx.send(5));
    EXPECT_EQ(got.get(), 5);
    { auto gone = std::move(tx); }
    EXPECT_EQ(rx.recv().error().kind, RecvError::Kind::Closed);
}

TEST(AsyncMutex, queued_work_runs_in_arrival_order_and_one_at_a_time) {
    WorkerPool pool(4);
    auto lock = std::make_shared<AsyncMutex<std::vector<int>>>(std::vector<int>{}, pool);
    std::promise<void> release_first;
    auto first_may_end = release_first.get_future().share();
    std::atomic<int> inside = 0;
    std::atomic<int> most_inside = 0;
    std::promise<void> all_done;
    std::atomic<int> done = 0;

    auto body = [&](int n, bool wait) {
        return [&, n, wait](std::vector<int>& order) {
            most_inside = std::max(most_inside.load(), ++inside);
            if (wait) first_may_end.wait();
            order.push_back(n);
            --inside;
            if (++done == 4) all_done.set_value();
        };
    };
    pool.post([&] { lock->lock_then(body(0, true)); });
    while (!lock->is_held()) std::this_thread::yield();
    for (int n = 1; n < 4; ++n) lock->lock_then(body(n, false));  // returns at once: the lock is held
    EXPECT_EQ(done.load(), 0);
    release_first.set_value();
    all_done.get_future().wait();

    auto order = lock->lock_blocking([](std::vector<int>& v) { return v; });
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(most_inside.load(), 1);
    EXPECT_FALSE(lock->is_held());
}

TEST(WorkerPool, stop_runs_every_posted_task_and_those_they_post_then_drops_later_ones) {
    WorkerPool pool(2);
    std::promise<void> open_gate;
    auto gate = open_gate.get_future().share();
    std::atomic<int> ran = 0;
    // Both workers held, so that the rest is still queued when the stop begins.
    for (int i = 0; i < 2; ++i)
        pool.post([&] {
            gate.wait();
            ++ran;
        });
    std::function<void(int)> chain = [&](int left) {
        ++ran;
        if (left > 0) {
            EXPECT_TRUE(pool.post([&chain, left] { chain(left - 1); }));
        }
    };
    for (int i = 0; i < 10; ++i) pool.post([&chain] { chain(2); });
    std::thread stopper([&] { pool.stop(); });
    std::this_thread::sleep_for(20ms);
    open_gate.set_value();
    stopper.join();
    EXPECT_EQ(ran.load(), 2 + 10 * 3);

    // A later task is neither run nor kept: what it holds goes at once.
    auto held = std::make_shared<int>(0);
    EXPECT_FALSE(pool.post([held, &ran] { ++ran; }));
    EXPECT_EQ(held.use_count(), 1);
    EXPECT_EQ(ran.load(), 2 + 10 * 3);
}

TEST(AsyncMutex, work_queued_behind_the_lock_after_the_pool_stopped_is_dropped_and_the_lock_passes_on) {
    WorkerPool pool(1);
    auto lock = std::make_shared<AsyncMutex<int>>(0, pool);
    std::promise<void> held;
    std::promise<void> open_gate;
    std::thread holder([&] {
        lock->lock_blocking([&](int&) {
            held.set_value();
            open_gate.get_future().wait();
        });
    });
    held.get_future().wait();
    bool then_ran = false;
    lock->lock_then([](int& value) { value = 1; }, [&] { then_ran = true; });
    pool.stop();
    open_gate.set_value();
    holder.join();
    // The holder's release handed the lock to the dropped work, which handed it on at once.
    ASSERT_FALSE(lock->is_held());
    EXPECT_EQ(lock->lock_blocking([](int& value) { return value; }), 0);
    EXPECT_FALSE(then_ran);
}

}  // namespace
}  // namespace quorvanel::runtime::broadcast_test
