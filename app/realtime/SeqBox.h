#pragma once
// A value one thread writes and any thread reads, without a lock (a sequence
// lock): the writer never waits for a reader, a reader that met a write under
// way reads again. For the real-time IO thread, which must never wait for an
// ordinary thread, as the writer. The value is kept as atomic words, so a read
// that overlaps a write is a race of atomics, not of memory.
//
// One writer at a time (the IO thread; a test standing in for it while no IO
// thread runs). T is trivially copyable.

#include <atomic>
#include <cstdint>
#include <cstring>
#include <thread>
#include <type_traits>

template <class T>
class SeqBox
{
    static_assert(std::is_trivially_copyable<T>::value, "SeqBox keeps a copy of the value's bytes");
    static constexpr size_t kWords = (sizeof(T) + sizeof(uint64_t) - 1) / sizeof(uint64_t);

public:
    SeqBox() { write(T()); }
    SeqBox(const SeqBox&) = delete;
    SeqBox& operator=(const SeqBox&) = delete;

    // The writer: never waits.
    void write(const T& value)
    {
        uint64_t words[kWords] = {};
        std::memcpy(words, &value, sizeof(T));
        const unsigned seq = seq_.load(std::memory_order_relaxed);
        seq_.store(seq + 1, std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_release);
        for (size_t i = 0; i < kWords; ++i)
            words_[i].store(words[i], std::memory_order_relaxed);
        seq_.store(seq + 2, std::memory_order_release);
    }

    // Any thread: the value of one whole write.
    T read() const
    {
        uint64_t words[kWords];
        for (unsigned tries = 0;; ++tries) {
            const unsigned before = seq_.load(std::memory_order_acquire);
            if ((before & 1) == 0) {
                for (size_t i = 0; i < kWords; ++i)
                    words[i] = words_[i].load(std::memory_order_relaxed);
                std::atomic_thread_fence(std::memory_order_acquire);
                if (seq_.load(std::memory_order_relaxed) == before)
                    break;
            }
            if (tries >= 8)
                std::this_thread::yield();   // the writer was preempted halfway: let it finish
        }
        T value;
        std::memcpy(&value, words, sizeof(T));
        return value;
    }

private:
    std::atomic<unsigned> seq_{0};
    std::atomic<uint64_t> words_[kWords];
};
