#pragma once
// FNV-1a, 64 bits: the one hash with which tests pin bytes that an
// independent reference gave once and cannot give at run time (a picture
// decoded by a separate decoder, for example). Pass a previous result as
// `hash` to continue over more bytes.

#include <cstddef>
#include <cstdint>

inline constexpr std::uint64_t kFnv1aStart = 0xcbf29ce484222325ull;

inline std::uint64_t Fnv1a(const void* data, std::size_t size, std::uint64_t hash = kFnv1aStart)
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 0x100000001b3ull;
    return hash;
}
