#pragma once
// Where the edits of a scene (drag_results_scene.h, lap_results_scene.h) take their
// choices: the fuzzer's bytes, or a seeded generator for the randomised tests. Both go
// through the same edit functions, so a sequence the fuzzer finds reads the way a test
// writes it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>

namespace velmaro::fuzz {

class EditSource {
public:
    virtual ~EditSource() = default;
    // A number in lo..hi (lo <= hi).
    virtual int pick(int lo, int hi) = 0;
};

// Each pick reads one byte b and gives lo + b % (hi - lo + 1) (of a longer range only the
// first 256); past the end, lo.
class ByteSource final : public EditSource {
public:
    ByteSource(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    int pick(int lo, int hi) override {
        if (pos_ == size_) return lo;
        return lo + data_[pos_++] % (hi - lo + 1);
    }
    bool done() const { return pos_ == size_; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

class RandomSource final : public EditSource {
public:
    explicit RandomSource(std::uint32_t seed) : rng_(seed) {}
    int pick(int lo, int hi) override { return std::uniform_int_distribution<int>(lo, hi)(rng_); }

private:
    std::mt19937 rng_;
};

// The first line where two texts differ, with its number: empty when they are equal.
inline std::string firstDifference(const std::string& kept, const std::string& whole) {
    if (kept == whole) return {};
    std::size_t line = 1, start = 0, i = 0;
    for (; i < kept.size() && i < whole.size() && kept[i] == whole[i]; ++i)
        if (kept[i] == '\n') {
            ++line;
            start = i + 1;
        }
    const auto lineOf = [start](const std::string& text) {
        return text.substr(start, std::min(text.find('\n', start), start + 400) - start);
    };
    return "line " + std::to_string(line) + "\n  kept:  " + lineOf(kept) + "\n  whole: " + lineOf(whole);
}

} // namespace velmaro::fuzz
