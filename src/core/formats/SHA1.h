#pragma once
// The SHA-1 message digest (FIPS 180-1). Feed bytes with Input or <<, then
// read the five 32-bit words with Result. Input after Result, or more than
// 2^64 - 1 bits in all, marks the digest corrupted and Result then fails.
// One object per thread.

#include <cstddef>
#include <cstdint>

class SHA1 {
public:
    SHA1() { Reset(); }

    // Starts a new digest.
    void Reset();
    // false when the digest is corrupted; otherwise the digest in `words`
    // (first word first). Calling it again gives the same words.
    bool Result(uint32_t* words);

    void Input(const unsigned char* bytes, size_t length);
    void Input(const char* bytes, size_t length);
    void Input(unsigned char byte) { Input(&byte, 1); }
    void Input(char byte) { Input(reinterpret_cast<const unsigned char*>(&byte), 1); }

    // A NUL-terminated text (without its NUL), or one character.
    SHA1& operator<<(const char* text);
    SHA1& operator<<(const unsigned char* text);
    SHA1& operator<<(char byte);
    SHA1& operator<<(unsigned char byte);

private:
    void ProcessMessageBlock();
    void PadMessage();

    uint32_t H[5] = {};                // digest words
    uint64_t lengthBits = 0;           // message length so far
    unsigned char block[64] = {};      // the block being filled
    int blockIndex = 0;                // bytes in `block`
    bool computed = false;             // Result has padded the message
    bool corrupted = false;
};
