#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <random>

namespace bw::test {

// Runs `step` with one generator of a fixed seed until `budget` is used up or a check failed, so a
// randomized test is repeatable up to how far it gets in its time. Gives the number of steps.
inline int runFor(std::uint64_t seed, std::chrono::milliseconds budget, const std::function<void(std::mt19937_64 &)> &step)
{
    std::mt19937_64 random(seed);
    const auto end = std::chrono::steady_clock::now() + budget;
    int iterations = 0;
    while (!::testing::Test::HasFailure() && (iterations % 16 != 0 || std::chrono::steady_clock::now() < end)) {
        step(random);
        ++iterations;
    }
    return iterations;
}

// A number in [0, bound).
inline std::size_t below(std::mt19937_64 &random, std::size_t bound)
{
    return std::uniform_int_distribution<std::size_t>(0, bound - 1)(random);
}

} // namespace bw::test
