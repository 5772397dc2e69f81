/*
 * Checks the SHA-1 hasher against known digests, with input given whole, byte by byte and through
 * the stream operators. A hasher takes input, gives its digest through Result, and needs Reset
 * before it can take a new message. Input after a result makes the next Result fail.
 */
#include "core/formats/SHA1.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// Returns the digest as 40 hex digits, or a word no digest can equal when Result fails.
std::string Hex(SHA1& sha)
{
    uint32_t words[5] = {};
    if (!sha.Result(words)) return "corrupted";
    char text[41];
    // Each word writes 8 digits and a terminator, which the next word overwrites; the last one
    // fills text[40].
    for (int i = 0; i < 5; ++i) snprintf(text + i * 8, 9, "%08x", words[i]);
    return text;
}

// The test vectors of the standard, plus the padding edges of 55, 56 and 64 bytes.
TEST(SHA1, KnownDigests)
{
    const struct {
        std::string input;
        int repeat;
        const char* digest;
    } cases[] = {
        {"abc", 1, "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", 1, "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {"a", 1000000, "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
        {"", 1, "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"The quick brown fox jumps over the lazy dog", 1, "2fd4e1c67a2d28fced849ee1bb76e7391b93eb12"},
        {"0123456701234567012345670123456701234567012345670123456701234567", 1,
         "e0c094e867ef46c350ef54a7f59dd60bed92ae83"},
        {std::string(55, 'x'), 1, "cef734ba81a024479e09eb5a75b6ddae62e6abf1"},
        {std::string(56, 'x'), 1, "901305367c259952f4e7af8323f480d59f81335b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input.substr(0, 20));
        SHA1 sha;
        // The million calls of one byte each also test input that arrives in pieces across block
        // borders.
        for (int i = 0; i < c.repeat; ++i) sha.Input(c.input.data(), c.input.size());
        EXPECT_EQ(Hex(sha), c.digest);
        EXPECT_EQ(Hex(sha), c.digest);  // reading twice gives the same
    }
}

TEST(SHA1, StreamOperatorsAndReset)
{
    SHA1 sha;
    sha << "ab" << 'c';
    EXPECT_EQ(Hex(sha), "a9993e364706816aba3e25717850c26c9cd0d89d");
    sha.Reset();
    sha << reinterpret_cast<const unsigned char*>("abc");
    EXPECT_EQ(Hex(sha), "a9993e364706816aba3e25717850c26c9cd0d89d");
}

TEST(SHA1, InputAfterResultCorrupts)
{
    SHA1 sha;
    sha << "abc";
    uint32_t words[5];
    EXPECT_TRUE(sha.Result(words));
    // Reading the digest ended the message, so this byte spoils the state until Reset.
    sha << "d";
    EXPECT_FALSE(sha.Result(words));
    sha.Reset();
    sha << "abc";
    EXPECT_EQ(Hex(sha), "a9993e364706816aba3e25717850c26c9cd0d89d");
}

}  // namespace
