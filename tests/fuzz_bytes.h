#pragma once
// Seeded random input for the parser fuzz tests: random byte strings and
// mutations of a valid text, leaning on the bytes the parser under test
// reacts to. One seed gives the same inputs on every run, so a failure
// replays.

#include <cstddef>
#include <random>
#include <string>
#include <string_view>

class FuzzBytes {
public:
    struct Shape {
        std::string_view interesting; // drawn 7 times in 10; any byte otherwise
        std::size_t longestRun;       // an inserted run of one byte: 1 to this many
        std::size_t longestRepeat;    // a repeated stretch: 1 to this many bytes
    };

    FuzzBytes(unsigned seed, Shape shape)
        : rng_(seed), shape_(shape)
    {
    }

    // For a test's own draws, in the same sequence.
    std::mt19937& rng() { return rng_; }

    char byte()
    {
        if (std::uniform_int_distribution<int>(0, 9)(rng_) < 7)
            return shape_.interesting[std::uniform_int_distribution<std::size_t>(0, shape_.interesting.size() - 1)(rng_)];
        return char(std::uniform_int_distribution<int>(0, 255)(rng_));
    }

    // 0 to `longest` random bytes.
    std::string bytes(std::size_t longest)
    {
        const std::size_t size = std::uniform_int_distribution<std::size_t>(0, longest)(rng_);
        std::string out;
        for (std::size_t k = 0; k < size; ++k)
            out += byte();
        return out;
    }

    // `text` after 1 to 8 random edits.
    std::string mutate(std::string text)
    {
        const int edits = std::uniform_int_distribution<int>(1, 8)(rng_);
        for (int e = 0; e < edits; ++e) {
            const std::size_t at = text.empty() ? 0 : std::uniform_int_distribution<std::size_t>(0, text.size() - 1)(rng_);
            switch (std::uniform_int_distribution<int>(0, 4)(rng_)) {
            case 0: // replace a byte
                if (!text.empty())
                    text[at] = byte();
                break;
            case 1: // a run of one byte: long names, long values, many quotes
                text.insert(at, std::string(std::uniform_int_distribution<std::size_t>(1, shape_.longestRun)(rng_), byte()));
                break;
            case 2: // delete a stretch
                text.erase(at, std::uniform_int_distribution<std::size_t>(1, 40)(rng_));
                break;
            case 3: // repeat a stretch: more lines, longer lines, more elements
                text.insert(at, text.substr(at, std::uniform_int_distribution<std::size_t>(1, shape_.longestRepeat)(rng_)));
                break;
            default: // cut the text short
                text.resize(at);
                break;
            }
        }
        return text;
    }

private:
    std::mt19937 rng_;
    Shape shape_;
};
