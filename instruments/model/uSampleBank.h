#pragma once
// The hand-over of samples from a producer thread (a chart's sampler, a decoding thread) to the
// main thread: two banks, the producer writes into one while the main thread drains the other.
// A short lock guards only the producer's write and the main thread's switch of banks, so the
// main thread never reads a bank while a write into it is in progress, and the producer never
// waits for a drain to finish.

#include <cstddef>
#include <mutex>
#include <utility>
#include <vector>

template <class T> class TSampleBanks {
public:
    // Limit: how many samples a bank keeps between two drains (later ones are dropped); 0 keeps
    // every sample.
    explicit TSampleBanks(std::size_t Limit = 0) : Limit(Limit) {
        if (Limit) {
            Banks[0].reserve(Limit);
            Banks[1].reserve(Limit);
        }
    }

    // Producer thread.
    void Put(const T& Sample) {
        std::lock_guard<std::mutex> g(Lock);
        std::vector<T>& b = Banks[WriteBank];
        if (Limit == 0 || b.size() < Limit)
            b.push_back(Sample);
        else
            ++Dropped;
    }

    // Main thread: switches the producer to the other bank and returns the full one, which stays
    // valid until the next Drain. Empty when nothing arrived; then no switch happens.
    const std::vector<T>& Drain() {
        std::size_t full;
        {
            std::lock_guard<std::mutex> g(Lock);
            full = WriteBank;
            if (Banks[full].empty()) return Banks[full];
            WriteBank = 1 - full;
            // The bank the producer gets now was drained last time; empty it here so that its
            // reuse is ordered by the lock.
            Banks[WriteBank].clear();
        }
        return Banks[full];
    }

    // Main thread: forgets everything waiting.
    void Clear() {
        std::lock_guard<std::mutex> g(Lock);
        Banks[0].clear();
        Banks[1].clear();
    }

    // Samples dropped because a bank was full (only with a limit).
    std::size_t DroppedCount() {
        std::lock_guard<std::mutex> g(Lock);
        return Dropped;
    }

private:
    std::mutex Lock;
    std::vector<T> Banks[2];
    std::size_t WriteBank = 0;
    std::size_t Limit;
    std::size_t Dropped = 0;
};
