/*
 * Computes the SHA-1 digest of a message given in pieces. Input and the << operators gather bytes
 * into a 64-byte block and fold each full block into the five state words H; Result pads the last
 * block once and copies H out. After that the object takes no more input until Reset, and a misuse
 * marks it corrupted so that Result returns false.
 */
#include "core/formats/SHA1.h"

#include <cstring>

namespace {

uint32_t RotateLeft(uint32_t value, int bits)
{
    // `bits` must be 1 to 31, since a shift by 32 is undefined; the calls here use 1, 5 and 30.
    return (value << bits) | (value >> (32 - bits));
}

}  // namespace

void SHA1::Reset()
{
    H[0] = 0x67452301u;
    H[1] = 0xEFCDAB89u;
    H[2] = 0x98BADCFEu;
    H[3] = 0x10325476u;
    H[4] = 0xC3D2E1F0u;
    lengthBits = 0;
    blockIndex = 0;
    computed = false;
    corrupted = false;
}

bool SHA1::Result(uint32_t* words)
{
    if (corrupted || !words) return false;
    // Padding changes H, so it runs once and later calls return the same words.
    if (!computed) {
        PadMessage();
        computed = true;
    }
    for (int i = 0; i < 5; ++i) words[i] = H[i];
    return true;
}

void SHA1::Input(const unsigned char* bytes, size_t length)
{
    if (length == 0) return;
    // Bytes after the padding would give a wrong digest, so they mark the object corrupted
    // instead.
    if (computed || !bytes) {
        corrupted = true;
        return;
    }
    for (size_t i = 0; i < length && !corrupted; ++i) {
        block[blockIndex++] = bytes[i];
        if (lengthBits + 8 < lengthBits) corrupted = true;  // more than 2^64 - 1 bits
        lengthBits += 8;
        if (blockIndex == 64) ProcessMessageBlock();
    }
}

void SHA1::Input(const char* bytes, size_t length)
{
    Input(reinterpret_cast<const unsigned char*>(bytes), length);
}

SHA1& SHA1::operator<<(const char* text)
{
    if (text) Input(text, strlen(text));
    return *this;
}

SHA1& SHA1::operator<<(const unsigned char* text)
{
    return *this << reinterpret_cast<const char*>(text);
}

SHA1& SHA1::operator<<(char byte)
{
    Input(byte);
    return *this;
}

SHA1& SHA1::operator<<(unsigned char byte)
{
    Input(byte);
    return *this;
}

void SHA1::ProcessMessageBlock()
{
    uint32_t W[80];
    for (int t = 0; t < 16; ++t)
        W[t] = uint32_t(block[t * 4]) << 24 | uint32_t(block[t * 4 + 1]) << 16 | uint32_t(block[t * 4 + 2]) << 8 |
               uint32_t(block[t * 4 + 3]);
    for (int t = 16; t < 80; ++t) W[t] = RotateLeft(W[t - 3] ^ W[t - 8] ^ W[t - 14] ^ W[t - 16], 1);

    uint32_t A = H[0], B = H[1], C = H[2], D = H[3], E = H[4];
    for (int t = 0; t < 80; ++t) {
        uint32_t f, k;
        if (t < 20) {
            f = (B & C) | (~B & D);
            k = 0x5A827999u;
        } else if (t < 40) {
            f = B ^ C ^ D;
            k = 0x6ED9EBA1u;
        } else if (t < 60) {
            f = (B & C) | (B & D) | (C & D);
            k = 0x8F1BBCDCu;
        } else {
            f = B ^ C ^ D;
            k = 0xCA62C1D6u;
        }
        const uint32_t temp = RotateLeft(A, 5) + f + E + W[t] + k;
        E = D;
        D = C;
        C = RotateLeft(B, 30);
        B = A;
        A = temp;
    }
    H[0] += A;
    H[1] += B;
    H[2] += C;
    H[3] += D;
    H[4] += E;
    // Both Input and PadMessage rely on this to start filling the next block.
    blockIndex = 0;
}

void SHA1::PadMessage()
{
    block[blockIndex++] = 0x80;
    // The length needs the last 8 bytes. With 60 bytes waiting, the index is now 61, so this block
    // is closed with zeros and the length goes into another.
    if (blockIndex > 56) {
        while (blockIndex < 64) block[blockIndex++] = 0;
        ProcessMessageBlock();
    }
    while (blockIndex < 56) block[blockIndex++] = 0;
    // Highest byte first: a 3-byte message has 24 bits, so byte 63 is 24 and the seven before it
    // are 0.
    for (int i = 0; i < 8; ++i) block[56 + i] = static_cast<unsigned char>(lengthBits >> (8 * (7 - i)));
    ProcessMessageBlock();
}
