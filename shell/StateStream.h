// The state chunk through a host's stream, which may move fewer bytes than
// asked at a time. A stream holds one chunk and nothing else: bytes after
// it make a stream that is not ours, refused like any foreign chunk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "shell/StateChunk.h"

namespace StateStream
{

// write(const uint8_t* bytes, size_t count) gives the bytes taken, <= 0 on
// failure.
template <typename Write> bool save(const ZRV4Effect& core, Write write)
{
    const std::vector<uint8_t> chunk = StateChunk::save(core);
    for (size_t done = 0; done < chunk.size();)
    {
        const int64_t n = write(chunk.data() + done, chunk.size() - done);
        if (n <= 0 || static_cast<uint64_t>(n) > chunk.size() - done)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// read(uint8_t* to, size_t count) gives the bytes read, 0 at the end, < 0
// on failure. Reads the header, then the length it announces.
template <typename Read> bool load(ZRV4Effect& core, Read read)
{
    auto readExactly = [&read](uint8_t* to, size_t count)
    {
        while (count > 0)
        {
            const int64_t got = read(to, count);
            if (got <= 0 || static_cast<uint64_t>(got) > count)
                return false;
            to += got;
            count -= static_cast<size_t>(got);
        }
        return true;
    };
    std::vector<uint8_t> chunk(StateChunk::headerSize);
    if (!readExactly(chunk.data(), StateChunk::headerSize))
        return false;
    // An older chunk may be shorter than the header read.
    const size_t length = StateChunk::chunkSize(chunk.data());
    if (length < StateChunk::headerSize)
        return false;
    chunk.resize(length);
    uint8_t more = 0;
    return readExactly(chunk.data() + StateChunk::headerSize, length - StateChunk::headerSize) &&
           read(&more, 1) <= 0 && StateChunk::load(core, chunk.data(), chunk.size());
}

} // namespace StateStream
