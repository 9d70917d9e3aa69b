// The host-facing block of the core: a host's changes reach the effect at
// their sample offsets, mono buses survive in-place processing, and state
// streams and edit queues keep what they carry.
#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "shell/EditQueue.h"
#include "shell/HostBlock.h"
#include "shell/StateStream.h"
#include "shell/ZRV4Effect.h"
#include "tests/engine/EngineSignals.h"

namespace
{

using engine_signals::noise;
using engine_signals::sameBits;

struct Point
{
    int32_t offset;
    int32_t index; // -1: the host cannot give the point
    float value;
};

// Queues of points as a host hands them; applying records the point and
// sets it on the effect, if any.
struct FakeChanges
{
    std::vector<std::vector<Point>> queues;
    ZRV4Effect* effect = nullptr;
    std::vector<std::pair<int32_t, float>> applied;

    int32_t queueCount() { return static_cast<int32_t>(queues.size()); }
    int32_t pointCount(int32_t q) { return static_cast<int32_t>(queues[q].size()); }
    bool offsetOf(int32_t q, int32_t p, int32_t& offset)
    {
        offset = queues[q][p].offset;
        return queues[q][p].index >= 0;
    }
    void apply(int32_t q, int32_t p)
    {
        const Point& point = queues[q][p];
        applied.push_back({point.index, point.value});
        if (effect != nullptr)
            effect->setParameter(point.index, point.value);
    }
};

std::vector<std::pair<int32_t, float>> walkAll(FakeChanges& changes, std::vector<int32_t> stops)
{
    ChangeWalk<FakeChanges> walk(changes);
    for (int32_t stop : stops)
        walk.applyUpTo(stop);
    return changes.applied;
}

} // namespace

TEST(HostBlock, ChangeWalkTakesPointsByOffsetAndSkipsWhatItCannotRead)
{
    FakeChanges changes;
    changes.queues = {{{0, 1, 0.1f}, {5, 1, 0.2f}, {8, 1, 0.3f}},
                      {{4, 2, 0.4f}, {6, -1, 0.0f}, {7, 2, 0.5f}}};
    ChangeWalk<FakeChanges> walk(changes);
    std::vector<int32_t> stops;
    for (int32_t at = 0; at < 16; at = walk.nextOffset(16))
    {
        walk.applyUpTo(at);
        stops.push_back(at);
    }
    // The unreadable point ends its queue: the point after it never comes.
    EXPECT_EQ(stops, (std::vector<int32_t>{0, 4, 5, 8}));
    const std::vector<std::pair<int32_t, float>> expected = {{1, 0.1f}, {2, 0.4f}, {1, 0.2f}, {1, 0.3f}};
    EXPECT_EQ(changes.applied, expected);

    // Queues past the walked ones count with their last point at the start.
    FakeChanges many;
    many.queues.resize(ChangeWalk<FakeChanges>::maxQueues + 1);
    many.queues.back() = {{5, 3, 0.5f}, {9, 3, 0.6f}};
    EXPECT_EQ(walkAll(many, {0}), (std::vector<std::pair<int32_t, float>>{{3, 0.6f}}));
}

// The block cut at each change gives the bits of the same parts processed
// one by one, with the change set between them; a mono input, processed in
// place, feeds both sides.
TEST(HostBlock, SplitsAtChangesAndFeedsAMonoInputToBothSides)
{
    const int32_t frames = 1500;
    const std::vector<double> x = noise(frames, 7);
    ZRV4Effect split, parts;
    HostBlock block(split);

    std::vector<double> left(x), right(x.size());
    double* out[2] = {left.data(), right.data()};
    const double* in[2] = {left.data(), left.data()};
    FakeChanges changes;
    changes.effect = &split;
    changes.queues = {{{700, kChannel, 1.0f}}, {{0, kGainClean, 0.9f}, {1200, kOutputLevel, 0.3f}}};
    ChangeWalk<FakeChanges> walk(changes);
    block.process(BlockBuffers<double>{in, out, true, false}, frames, walk);

    std::vector<double> l(x.size()), r(x.size());
    parts.setParameter(kGainClean, 0.9f);
    parts.process(x.data(), x.data(), l.data(), r.data(), 700);
    parts.setParameter(kChannel, 1.0f);
    parts.process(x.data() + 700, x.data() + 700, l.data() + 700, r.data() + 700, 500);
    parts.setParameter(kOutputLevel, 0.3f);
    parts.process(x.data() + 1200, x.data() + 1200, l.data() + 1200, r.data() + 1200, 300);
    EXPECT_TRUE(sameBits(left, l));
    EXPECT_TRUE(sameBits(right, r));
    EXPECT_EQ(HostBlock::silentChannels(out, 2, frames), 0u);
    std::fill(right.begin() + 10, right.end(), 0.0);
    EXPECT_EQ(HostBlock::silentChannels(out, 2, frames), 0u);
    std::fill(right.begin(), right.end(), 0.0);
    EXPECT_EQ(HostBlock::silentChannels(out, 2, frames), 2u);
}

// A stream that moves one byte per call still carries the whole chunk; a
// stream with a byte after the chunk is foreign and changes nothing.
TEST(HostBlock, StateStreamTakesTricklingStreamsAndRefusesTrailingBytes)
{
    ZRV4Effect source, target;
    source.setParameter(kGainLead, 0.25f);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(StateStream::save(source,
                                  [&bytes](const uint8_t* b, size_t)
                                  {
                                      bytes.push_back(*b);
                                      return 1;
                                  }));
    ASSERT_EQ(bytes, StateChunk::save(source));

    auto reader = [](std::vector<uint8_t> data)
    {
        return [data, at = size_t(0)](uint8_t* to, size_t count) mutable -> int64_t
        {
            if (at == data.size() || count == 0)
                return 0;
            *to = data[at++];
            return 1;
        };
    };
    std::vector<uint8_t> longer = bytes;
    longer.push_back(0);
    EXPECT_FALSE(StateStream::load(target, reader(longer)));
    EXPECT_NE(target.getParameter(kGainLead), 0.25f);
    EXPECT_FALSE(StateStream::load(target, reader({bytes.begin(), bytes.end() - 1})));
    EXPECT_TRUE(StateStream::load(target, reader(bytes)));
    EXPECT_EQ(target.getParameter(kGainLead), 0.25f);
    EXPECT_FALSE(StateStream::save(source, [](const uint8_t*, size_t) { return int64_t(0); }));
}

TEST(HostBlock, EditQueueKeepsOrderAndRefusesWhenFull)
{
    EditQueue queue;
    int pushed = 0;
    while (queue.push({PanelEdit::perform, pushed % kNumParameters, 0.5f}))
        ++pushed;
    EXPECT_GE(pushed, 64);
    PanelEdit edit{};
    for (int i = 0; i < pushed; ++i)
    {
        ASSERT_TRUE(queue.pop(edit));
        EXPECT_EQ(edit.index, i % kNumParameters);
    }
    EXPECT_FALSE(queue.pop(edit));
    EXPECT_TRUE(queue.push({PanelEdit::begin, 3, 0.0f}));
}
