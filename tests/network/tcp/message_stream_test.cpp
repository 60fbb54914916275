/*
 * Checks the rules of the byte buffer: how its capacity grows, which byte order it uses, how reads
 * move the position and which calls throw. Each test builds its own streams, so the tests share no
 * state. Within a test the steps depend on each other: pushes append at the end, pulls read from
 * the position onwards, and edits shift bytes without correcting that position.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <utility>

#include "network/tcp/message_stream.h"

using Network::Message::Bytes;
using Network::Message::MessageStream;
using Network::Message::MessageStreamException;

TEST(MessageStream, CapacityFollowsPowersOfTwoFrom16) {
    EXPECT_EQ(MessageStream().capacity(), 128);
    EXPECT_EQ(MessageStream().size(), 0);
    EXPECT_EQ(MessageStream().pos(), 0);
    // Each pair is a request and the capacity it gives: 16 fits as it is, 17 goes up to 32, and 0
    // still gets the minimum of 16.
    const std::pair<int, int> cases[] = {{0, 16}, {1, 16}, {10, 16}, {16, 16}, {17, 32}, {128, 128}, {129, 256}, {65535, 65536}};
    for (auto [request, capacity] : cases) {
        EXPECT_EQ(MessageStream(request).capacity(), capacity) << request;
        EXPECT_EQ(static_cast<int>(MessageStream::roundup(request).size()), capacity) << request;
    }
    EXPECT_THROW(MessageStream::roundup(MessageStream::MAX_CAPACITY + 1), std::length_error);

    MessageStream s(16);
    for (int i = 0; i < 17; ++i) s.push_back(static_cast<std::uint8_t>(i + 1));
    EXPECT_EQ(s.capacity(), 32);
    for (int i = 0; i < 17; ++i) EXPECT_EQ(s.getByte(i), i + 1);
    s.clear();
    s.reserve(8);
    EXPECT_EQ(s.capacity(), 32) << "capacity never shrinks";
}

TEST(MessageStream, UShortIsLittleEndianAndKeepsLow16Bits) {
    MessageStream s;
    // 65536 is 0x10000, whose low 16 bits are 0, and 65537 leaves 1.
    s.push_ushort(0xABCD).push_ushort(65536).push_ushort(65537);
    EXPECT_EQ(s.getBytes(), (Bytes{0xCD, 0xAB, 0x00, 0x00, 0x01, 0x00}));
    EXPECT_EQ(s.pull_ushort(), 0xABCD);
    EXPECT_EQ(s.pull_ushort(), 0);
    EXPECT_EQ(s.pull_ushort(), 1);

    MessageStream big;
    big.setBigEndian(true);
    big.push_ushort(0x1234);
    EXPECT_EQ(big.getBytes(), (Bytes{0x12, 0x34}));
    EXPECT_EQ(big.pull_ushort(), 0x1234);
    // init also puts the byte order back to little-endian.
    big.init();
    EXPECT_FALSE(big.bigEndian());
}

TEST(MessageStream, ReadsPastTheEndThrowAndKeepThePosition) {
    MessageStream empty;
    EXPECT_THROW(empty.pull_byte(), MessageStreamException);
    EXPECT_EQ(empty.pos(), 0);
    EXPECT_TRUE(empty.pull_bytes(0).empty());

    MessageStream s(Bytes{1, 2, 3});
    EXPECT_EQ(s.pull_bytes(2), (Bytes{1, 2}));
    // One byte is left. pull_bytes fails without taking it, while pull_ushort below takes it
    // before it finds the second one missing.
    EXPECT_THROW(s.pull_bytes(2), MessageStreamException);
    EXPECT_EQ(s.pos(), 2);
    EXPECT_THROW(s.pull_ushort(), MessageStreamException);
    EXPECT_EQ(s.pos(), 3) << "the first byte of the ushort was consumed";
    EXPECT_TRUE(s.pull_bytes(0).empty());
    EXPECT_THROW(s.pull_bytes(-1), std::out_of_range);
}

TEST(MessageStream, EditingMovesBytesAndLeavesThePosition) {
    MessageStream s(Bytes{1, 2, 3, 4, 5});
    EXPECT_EQ(s.getBytes().size(), 5u);
    EXPECT_EQ(s.capacity(), 16);
    s.pull_bytes(2);
    s.erase(0, 2);
    EXPECT_EQ(s.getBytes(), (Bytes{3, 4, 5}));
    EXPECT_EQ(s.pos(), 2) << "erase leaves the read position to the caller";
    s.reset_pos();

    // The last two arguments are an offset and a count: skip the 9, then take two bytes.
    s.insert(1, Bytes{9, 8, 7, 6}, 1, 2);  // 8 7
    EXPECT_EQ(s.getBytes(), (Bytes{3, 8, 7, 4, 5}));
    s.insert(0, MessageStream(Bytes{0xAA})).push_bytes(Bytes{0xBB});
    EXPECT_EQ(s.getBytes(), (Bytes{0xAA, 3, 8, 7, 4, 5, 0xBB}));
    // The seven bytes go in at index 2 of themselves, which gives 14, and the copy starts with
    // 0xAA.
    s.insert(2, s);  // a stream may be inserted into itself
    EXPECT_EQ(s.size(), 14);
    EXPECT_EQ(s.getByte(2), 0xAA);

    // replace discards the old contents and keeps only the two bytes from offset 1.
    s.replace(Bytes{1, 2, 3, 4}, 1, 2);
    EXPECT_EQ(s.getBytes(), (Bytes{2, 3}));
    MessageStream copy(s);
    EXPECT_EQ(copy.getBytes(), (Bytes{2, 3}));
    MessageStream moved(std::move(copy));
    EXPECT_EQ(moved.getBytes(), (Bytes{2, 3}));
    EXPECT_EQ(copy.size(), 0);  // NOLINT(bugprone-use-after-move): a moved-from stream is empty and usable
    copy.push_back(9);
    EXPECT_EQ(copy.getBytes(), Bytes{9});
    s.pull_byte();
    s.clear();
    EXPECT_EQ(s.size(), 0);
    EXPECT_EQ(s.pos(), 1) << "clear keeps the read position";

    // Byte access is bounded by the capacity, not the size.
    s.setByte(15, 7);
    EXPECT_EQ(s.getByte(15), 7);
    EXPECT_THROW(s.getByte(s.capacity()), std::out_of_range);
    EXPECT_THROW(s.erase(0, 100), std::out_of_range);
    // Edits are bounded by the size, unlike byte access: the stream was cleared, so index 5 is out
    // of range although byte 15 can be read.
    EXPECT_THROW(s.insert(5, Bytes{1}), std::out_of_range);
}
