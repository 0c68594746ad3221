// The identifiers the application makes and the checksums of new pools.
#include "models/db/ids.hpp"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <thread>

namespace quorvanel::models::ids_test {
namespace {

TEST(Helpers, identifiers_are_version_7_lower_case_and_hyphenated) {
    for (int i = 0; i < 200; ++i) {
        const std::string id = new_row_id();
        ASSERT_EQ(id.size(), 36u);
        EXPECT_EQ(id[14], '7') << id;
        EXPECT_NE(std::string("89ab").find(id[19]), std::string::npos) << id;
        for (std::size_t k : {8u, 13u, 18u, 23u}) EXPECT_EQ(id[k], '-') << id;
        EXPECT_EQ(id.find_first_not_of("0123456789abcdef-"), std::string::npos) << id;
    }
    Uuid fixed;
    for (std::uint8_t i = 0; i < 16; ++i) fixed.bytes[i] = static_cast<std::uint8_t>(i * 17);
    EXPECT_EQ(uuid_to_string(fixed), "00112233-4455-6677-8899-aabbccddeeff");
}

TEST(Helpers, identifiers_increase_in_the_order_they_are_made_across_threads) {
    std::vector<std::string> ids;
    for (int i = 0; i < 5000; ++i) ids.push_back(new_row_id());
    for (std::size_t i = 1; i < ids.size(); ++i) ASSERT_LT(ids[i - 1], ids[i]) << i;

    // Made on four threads at once: all different, and each thread's own in increasing order.
    std::vector<std::vector<Uuid>> made(4);
    std::vector<std::thread> threads;
    for (auto& list : made) {
        threads.emplace_back([&list] {
            for (int i = 0; i < 2000; ++i) list.push_back(new_uuid_v7());
        });
    }
    for (auto& t : threads) t.join();
    std::set<Uuid> all;
    for (const auto& list : made) {
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (i > 0) {
                ASSERT_LT(list[i - 1], list[i]);
            }
            all.insert(list[i]);
        }
    }
    EXPECT_EQ(all.size(), 8000u);
}

TEST(Helpers, checksums_are_25_characters_spread_over_the_whole_alphabet) {
    std::map<char, int> seen;
    constexpr int N = 4000;
    for (int i = 0; i < N; ++i) {
        const std::string c = generate_checksum(thread_random());
        ASSERT_EQ(c.size(), 25u);
        for (char ch : c) {
            ASSERT_NE(CHECKSUM_ALPHABET.find(ch), std::string_view::npos) << c;
            ++seen[ch];
        }
    }
    // 100000 draws: about 1613 per character; a remainder-biased draw or a missing character stands out.
    ASSERT_EQ(seen.size(), 62u);
    for (const auto& [ch, count] : seen) {
        EXPECT_GT(count, 1350) << ch;
        EXPECT_LT(count, 1900) << ch;
    }
}

}  // namespace
}  // namespace quorvanel::models::ids_test
