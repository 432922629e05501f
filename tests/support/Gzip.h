#pragma once
// Compresses bytes into a gzip member, as gzip and the server's rotation write them, for tests
// of compressed logs. A file of several members is the members one after another.

#include <string>
#include <string_view>
#include <zlib.h>

inline std::string GzipBytes(std::string_view plain, int level = Z_DEFAULT_COMPRESSION) {
    z_stream z{};
    if (deflateInit2(&z, level, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    std::string packed(deflateBound(&z, plain.size()), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain.data()));
    z.avail_in = static_cast<uInt>(plain.size());
    z.next_out = reinterpret_cast<Bytef*>(packed.data());
    z.avail_out = static_cast<uInt>(packed.size());
    const int result = deflate(&z, Z_FINISH);
    packed.resize(result == Z_STREAM_END ? z.total_out : 0);
    deflateEnd(&z);
    return packed;
}
