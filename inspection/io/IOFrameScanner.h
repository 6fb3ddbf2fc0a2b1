#pragma once
// Reassembles the IO board's 8-byte answers from the bytes of the serial line.
//
// An answer is 0x5F, its type, four data bytes, the sum of bytes 0..5 modulo
// 256 and 0xF5. Bytes that do not start a well-formed answer are skipped one at
// a time, so the scanner falls back into step after noise; a partial answer at
// the end waits for the next bytes. The buffer is fixed: bytes that would pass
// its capacity are dropped.

#include "app/device/IOBoard.h"

class IOFrameScanner
{
public:
    static constexpr int kCapacity = 1024;
    static constexpr int kAnswerSize = 8;

    // Appends received bytes; the part that does not fit is dropped.
    void append(const unsigned char* data, int n);

    // Hands every complete, well-formed answer to onAnswer(const unsigned char*
    // frame) in arrival order and keeps the bytes after the last one that could
    // still start an answer (fewer than 8).
    template <class OnAnswer>
    void scan(OnAnswer&& onAnswer)
    {
        int pos = 0;
        while (len_ - pos >= kAnswerSize) {
            const unsigned char* f = data_ + pos;
            if (isAnswer(f)) {
                onAnswer(f);
                pos += kAnswerSize;
            } else {
                ++pos;
            }
        }
        compact(pos);
    }

    // Whether the 8 bytes at f form a well-formed answer.
    static bool isAnswer(const unsigned char* f)
    {
        return f[0] == kFrameHead && f[6] == calcLRC(f, 6) && f[7] == kFrameTail;
    }

    int size() const { return len_; }
    void clear() { len_ = 0; }

private:
    void compact(int consumed);

    unsigned char data_[kCapacity];
    int len_ = 0;
};
