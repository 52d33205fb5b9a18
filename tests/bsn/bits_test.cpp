/*
 * Checks BitWriter and BitReader against hand-worked bytes, against each other, and against a slow
 * reference packer that places one chunk at a time. Bits fill a byte from its lowest bit up, yet
 * an integer field that crosses a byte boundary stores its high part first, whereas raw runs keep
 * plain stream order. The first suite covers layout, alignment and reuse; the second covers the
 * kind and text of errors and where a failure leaves the cursor.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "bsn/bits.hpp"

using bsn::BitReader;
using bsn::BitWriter;
using error::ErrorKind;

namespace {
using Bytes = std::vector<std::uint8_t>;
}

TEST(BitOrderTest, FieldsSplitAtByteBoundariesHighChunkFirst) {
  BitWriter w;
  // The high 8 bits, 0xAB, fill the first byte and the remaining 0xC lands in the low half of the
  // second. The 4-bit field that follows takes the free upper half, giving 0x3C.
  ASSERT_TRUE(w.write(0xABC, 12));
  EXPECT_EQ(w.bytes(), (Bytes{0xAB, 0x0C}));
  ASSERT_TRUE(w.write(0x3, 4));
  EXPECT_EQ(w.bytes(), (Bytes{0xAB, 0x3C}));

  // After 3 bits, a 7-bit field puts its high 5 bits in byte bits 3..7 and
  // its low 2 bits in bits 0..1 of the next byte.
  BitWriter seven;
  ASSERT_TRUE(seven.write(0, 3));
  ASSERT_TRUE(seven.write(0b1011001, 7));
  EXPECT_EQ(seven.bytes(), (Bytes{0b10110 << 3, 0b01}));
  EXPECT_EQ(seven.bit_length(), 10u);

  const Bytes a5{0xA5};
  BitReader r(a5);
  // 0xA5 ends in a 1 bit, which is read first; the other seven bits are 0xA5 >> 1 = 0x52.
  EXPECT_EQ(r.read(1).value(), 1u);
  EXPECT_EQ(r.read(7).value(), 0x52u);
  BitReader whole(a5);
  EXPECT_EQ(whole.read(8).value(), 0xA5u);
}

// A cleared writer keeps its room but none of its bits: what follows reads
// as from a fresh writer, even where the old bytes were all ones.
TEST(BitOrderTest, AClearedWriterWritesAsAFreshOne) {
  BitWriter reused;
  ASSERT_TRUE(reused.write(~std::uint64_t{0}, 64));
  ASSERT_TRUE(reused.write_bytes(Bytes(40, 0xFF), false));
  reused.clear();
  EXPECT_EQ(reused.bit_length(), 0u);
  EXPECT_TRUE(reused.bytes().empty());
  BitWriter fresh;
  // The fields add up to 3 + 13 + 5 = 21 bits, 3 bits of alignment and two bytes, 40 bits in all.
  // That lies well inside the 48 bytes of ones written before, so a leftover bit would show in the
  // zero bits or in the padding.
  for (BitWriter* w : {&reused, &fresh}) {
    ASSERT_TRUE(w->write(0x5, 3));
    ASSERT_TRUE(w->write(0x1234, 13));
    ASSERT_TRUE(w->write_raw(Bytes{0x81}, 5));
    ASSERT_TRUE(w->write_bytes(Bytes{1, 2}, true));
  }
  EXPECT_EQ(reused.bytes(), fresh.bytes());
  EXPECT_EQ(reused.bit_length(), fresh.bit_length());
}

TEST(BitOrderTest, ReaderMirrorsWriterForEveryWidthAndOffset) {
  for (unsigned offset = 0; offset < 8; ++offset) {
    for (unsigned n = 0; n <= 64; ++n) {
      // Takes the top n bits of the constant, whose highest bit is 1, so the value uses its full
      // width. Width 0 is split off because shifting a 64-bit value by 64 is undefined.
      const std::uint64_t value = n == 0 ? 0 : (0x9E3779B97F4A7C15ULL >> (64 - n));
      BitWriter w;
      ASSERT_TRUE(w.write(0, offset));
      ASSERT_TRUE(w.write(value, n));
      // This closing 1 bit shows that the field read before it ended at exactly the right place.
      ASSERT_TRUE(w.write(1, 1));
      BitReader r(w.bytes());
      ASSERT_TRUE(r.read(offset));
      EXPECT_EQ(r.read(n).value(), value) << "offset " << offset << " width " << n;
      EXPECT_EQ(r.read(1).value(), 1u);
      EXPECT_EQ(r.position(), offset + n + 1u);
    }
  }
}

namespace {

// The chunk rule as the protocol states it, one chunk at a time: what the
// writer's word-at-a-time stores must equal.
void write_by_chunks(Bytes& bytes, std::uint64_t& bit_length, std::uint64_t value, unsigned n) {
  // Rounds up to whole bytes: 3 bits held plus 7 new ones need (3 + 7 + 7) / 8 = 2. New bytes must
  // start at zero because the chunks are only OR-ed in.
  bytes.resize((bit_length + n + 7) / 8, 0);
  for (unsigned left = n; left > 0;) {
    const unsigned offset = bit_length % 8;
    // A chunk ends at the byte boundary or with the field, whichever comes first. For 0b1011001 at
    // offset 3, k is 5 and the chunk is the top bits 10110; then k is 2 and 01 goes to the bottom
    // of the next byte. Since k is at least 1, the value is never shifted by 64.
    const unsigned k = std::min(8 - offset, left);
    const auto chunk = static_cast<std::uint8_t>((value >> (left - k)) & ((1u << k) - 1));
    bytes[bit_length / 8] |= static_cast<std::uint8_t>(chunk << offset);
    bit_length += k;
    left -= k;
  }
}

}  // namespace

// Every width at every offset, with the bytes looked at between fields (a
// look drops the room the writer keeps past its end, the next field makes it
// again) and once more after a clear: always exactly the bytes written.
TEST(BitOrderTest, FieldsMatchTheChunkRuleWhereverTheBytesAreLookedAt) {
  BitWriter w;
  for (int pass = 0; pass < 2; ++pass) {
    // The expected bytes start afresh in each pass, while the writer is the same one, so the
    // second pass runs on storage already used.
    Bytes expected;
    std::uint64_t bits = 0;
    for (unsigned offset = 0; offset < 8; ++offset) {
      for (unsigned n = 0; n <= 64; ++n) {
        for (const std::uint64_t pattern : {~std::uint64_t{0}, std::uint64_t{0x9E3779B97F4A7C15}, std::uint64_t{1}}) {
          // The writer refuses a value wider than its field, so the pattern is cut to n bits.
          // Width 64 skips the mask, whose shift would be undefined.
          const std::uint64_t value = n == 64 ? pattern : pattern & ((std::uint64_t{1} << n) - 1);
          // Zero bits that bring the position to the wanted offset: with 13 bits written and
          // offset 2, (2 + 8 - 5) % 8 = 5, and bit 18 is at offset 2.
          const unsigned pad = static_cast<unsigned>((offset + 8 - bits % 8) % 8);
          ASSERT_TRUE(w.write(0, pad));
          write_by_chunks(expected, bits, 0, pad);
          ASSERT_TRUE(w.write(value, n));
          write_by_chunks(expected, bits, value, n);
          // Looking only at every third width leaves runs of fields written with no look between
          // them, so both paths are exercised.
          if ((n + offset) % 3 == 0) {
            ASSERT_EQ(w.bytes(), expected) << "offset " << offset << " width " << n;
          }
        }
      }
    }
    EXPECT_EQ(w.bytes(), expected);
    EXPECT_EQ(w.bit_length(), bits);
    w.clear();
  }
  BitWriter taken;
  ASSERT_TRUE(taken.write(0x1FF, 9));
  // Nine ones give a full byte and a single bit, and the bytes taken must stop there, without any
  // spare room. The writer is given up as an rvalue and not used again.
  EXPECT_EQ(std::move(taken).take_bytes(), (Bytes{0xFF, 0x01}));
}

TEST(BitOrderTest, RawRunsKeepStreamOrder) {
  const Bytes ff{0xFF, 0xFF};
  BitReader r(ff);
  // Ten raw bits fill the first byte and the two lowest bits of the second; the unused upper bits
  // are zero.
  EXPECT_EQ(r.read_raw(10).value(), (Bytes{0xFF, 0x03}));

  const Bytes data{0x5A, 0xC3, 0x81};
  BitReader unaligned(data);
  ASSERT_TRUE(unaligned.read(3));
  // Bits 3 to 19 are copied out and written back at the same offset. The first byte loses its low
  // three bits (0x5A to 0x58) and the last keeps only its low four (0x81 to 0x01).
  const Bytes raw = unaligned.read_raw(17).value();
  BitWriter w;
  ASSERT_TRUE(w.write(0, 3));
  ASSERT_TRUE(w.write_raw(raw, 17));
  EXPECT_EQ(w.bytes(), (Bytes{0x58, 0xC3, 0x01}));  // the 20 bits, the rest zero
  BitWriter all;
  ASSERT_TRUE(all.write_raw(data));
  EXPECT_EQ(all.bytes(), data);

  BitWriter empty;
  ASSERT_TRUE(empty.write_raw({}, 0));
  ASSERT_TRUE(empty.write_raw(data, 0));
  EXPECT_EQ(empty.bit_length(), 0u);
  EXPECT_TRUE(empty.bytes().empty());
}

// An empty bit array (a BitArray of length 0) reads nothing and copies
// nothing, wherever the cursor stands; found by fuzzing the codec, where the
// zero-byte copy into an empty result was undefined behaviour.
TEST(BitOrderTest, EmptyRawRunReadsNothing) {
  const Bytes data{0x5A};
  // Start, middle and end of the single byte; position 8 is valid although no bit is left there.
  for (unsigned at : {0u, 3u, 8u}) {
    BitReader r(data);
    ASSERT_TRUE(r.set_position(at));
    auto raw = r.read_raw(0);
    ASSERT_TRUE(raw) << raw.error();
    EXPECT_TRUE(raw->empty());
    EXPECT_EQ(r.position(), at);
  }
  BitReader empty(std::span<const std::uint8_t>{});
  auto none = empty.read_raw(0);
  ASSERT_TRUE(none) << none.error();
  EXPECT_TRUE(none->empty());
}

TEST(BitOrderTest, ByteRunsAlignAndCopy) {
  const Bytes data{0xFF, 0x11, 0x22, 0x33};
  BitReader r(data);
  ASSERT_TRUE(r.read(3));
  // Alignment skips the five bits left in the first byte, then two bytes take the cursor from 8 to
  // 24.
  EXPECT_EQ(r.read_bytes(2, true).value(), (Bytes{0x11, 0x22}));
  EXPECT_EQ(r.position(), 24u);

  // Without alignment the bytes are read as raw bits from where the cursor is.
  BitReader shifted(data);
  ASSERT_TRUE(shifted.read(4));
  // The upper half of 0xFF becomes the low half of the result and the low half of 0x11 its high
  // half, giving 0x1F. An 8-bit integer read from the same place would give 0xF1, high chunk
  // first.
  EXPECT_EQ(shifted.read_bytes(1, false).value(), (Bytes{0x1F}));

  BitWriter w;
  ASSERT_TRUE(w.write(1, 1));
  ASSERT_TRUE(w.write_bytes(Bytes{0xAB}, true));
  EXPECT_EQ(w.bytes(), (Bytes{0x01, 0xAB}));
  ASSERT_TRUE(w.write(1, 1));
  ASSERT_TRUE(w.write_bytes(Bytes{0xAB}, false));
  // After the single 1 bit, the low seven bits of 0xAB are shifted up by one, giving 0x56 | 1 =
  // 0x57, and its top bit spills into the last byte. The length is 16 + 1 + 8 = 25 bits.
  EXPECT_EQ(w.bytes(), (Bytes{0x01, 0xAB, 0x57, 0x01}));
  EXPECT_EQ(w.bit_length(), 25u);
}

TEST(BitOrderTest, AlignPadsToTheNextByte) {
  BitWriter w;
  ASSERT_TRUE(w.write(0x1FFF, 13));
  // The result is the number of zero bits added, here 16 - 13; on a byte boundary it is 0 and
  // nothing changes.
  EXPECT_EQ(w.align(), 3u);
  EXPECT_EQ(w.bit_length(), 16u);
  EXPECT_EQ(w.bytes(), (Bytes{0xFF, 0x1F}));
  EXPECT_EQ(w.align(), 0u);
  EXPECT_EQ(w.bit_length(), 16u);
}

TEST(BitCursorErrorsTest, EachFailureHasItsKindAndText) {
  const Bytes one{0xA5};
  const Bytes three{0xFF, 0x11, 0x22};
  // Each case pairs a failing call with its exact error. The lambdas capture the buffers by
  // reference, so those must live until the loop below has run.
  struct Case {
    const char* what;
    std::function<error::Error()> run;
    ErrorKind kind;
    std::string text;
  };
  const Case cases[] = {
      {"read 65",
       [&] {
         // The width is judged before the length: the buffer holds just 8 bits, yet the error is
         // about the width and not an incomplete frame.
         BitReader r(one);
         return r.read(65).error();
       },
       ErrorKind::Bsn, "bsn protocol error: integer fields wider than 64 bits are unsupported"},
      {"read past the end",
       [&] {
         BitReader r(one);
         return r.read(9).error();
       },
       ErrorKind::IncompleteFrame, "incomplete frame: need 9 bits at position 0, only 8 remain"},
      {"aligned bytes past the end",
       [&] {
         auto r = BitReader::with_bit_length(three, 20).value();
         (void)r.read(3);
         // Alignment moves the cursor from 3 to 8 first, so the message counts from there: 20 - 8
         // = 12 bits remain of the 16 needed.
         return r.read_bytes(2, true).error();
       },
       ErrorKind::IncompleteFrame, "incomplete frame: need 16 bits at position 8, only 12 remain"},
      {"alignment past the end",
       [&] {
         auto r = BitReader::with_bit_length(one, 4).value();
         (void)r.read(1);
         // Asking for zero bytes still aligns, and the 7 padding bits don't fit in the 3 that
         // remain.
         return r.read_bytes(0, true).error();
       },
       ErrorKind::IncompleteFrame, "incomplete frame: need 7 bits at position 1, only 3 remain"},
      {"raw bits past the end",
       [&] {
         BitReader r(one);
         // A raw read uses up what is there before it fails, so the message names the one missing
         // bit at position 8, unlike the 9-bit integer read above.
         return r.read_raw(9).error();
       },
       ErrorKind::IncompleteFrame, "incomplete frame: need 1 bits at position 8, only 0 remain"},
      {"byte count overflows",
       [&] {
         BitReader r(three);
         (void)r.read(8);
         // The cursor is on a byte boundary here, and the count turned into bits would exceed 64
         // bits, which is reported as its own error.
         return r.read_bytes(UINT64_MAX, false).error();
       },
       ErrorKind::Bsn, "bsn protocol error: byte count overflows"},
      {"unaligned huge byte run",
       [&] {
         BitReader r(three);
         (void)r.read(1);
         // Off a boundary the run is read until the data ends: the third byte starts at bit 17,
         // finds 7 bits and lacks its eighth at position 24.
         return r.read_bytes(UINT64_MAX, false).error();
       },
       ErrorKind::IncompleteFrame, "incomplete frame: need 1 bits at position 24, only 0 remain"},
      {"reader bit length", [&] { return BitReader::with_bit_length(one, 9).error(); }, ErrorKind::Bsn,
       "bsn protocol error: bit count is outside the supplied buffer"},
      {"position past the end",
       [&] {
         BitReader r(one);
         return r.set_position(9).error();
       },
       ErrorKind::Bsn, "bsn protocol error: bit position is outside the supplied buffer"},
      {"write 65",
       [] {
         BitWriter w;
         return w.write(0, 65).error();
       },
       ErrorKind::Bsn, "bsn protocol error: integer fields wider than 64 bits are unsupported"},
      {"value too wide",
       [] {
         BitWriter w;
         return w.write(4, 2).error();
       },
       ErrorKind::Bsn, "bsn protocol error: value 4 does not fit in 2 bits"},
      {"non-zero in 0 bits",
       [] {
         BitWriter w;
         // A field of width 0 accepts only the value 0.
         return w.write(1, 0).error();
       },
       ErrorKind::Bsn, "bsn protocol error: value 1 does not fit in 0 bits"},
      {"raw count beyond the data",
       [&] {
         BitWriter w;
         return w.write_raw(one, 9).error();
       },
       ErrorKind::Bsn, "bsn protocol error: bit count is outside the supplied buffer"},
  };
  for (const auto& c : cases) {
    const error::Error e = c.run();
    EXPECT_EQ(e.kind(), c.kind) << c.what;
    // Comparing the whole text also pins the positions and counts inside it.
    EXPECT_EQ(e.message(), c.text) << c.what;
  }
}

TEST(BitCursorErrorsTest, FailuresLeaveTheCursorAsTheRulesSay) {
  const Bytes one{0xA5};
  BitReader r(one);
  ASSERT_FALSE(r.read(9));
  EXPECT_EQ(r.position(), 0u);  // a failed read does not move

  const Bytes three{0xFF, 0x11, 0x22};
  auto limited = BitReader::with_bit_length(three, 20).value();
  ASSERT_TRUE(limited.read(3));
  ASSERT_FALSE(limited.read_bytes(2, true));
  EXPECT_EQ(limited.position(), 8u);  // the alignment bits stay consumed

  BitReader raw(one);
  ASSERT_FALSE(raw.read_raw(12));
  EXPECT_EQ(raw.position(), 8u);  // every bit that was there was consumed

  EXPECT_TRUE(r.set_position(8));
  // The end position 8 is accepted, as it was for the empty raw run, while 9 is refused in the
  // table above.
  EXPECT_TRUE(r.set_position(2));  // backwards too
  EXPECT_EQ(r.read(0).value(), 0u);

  BitWriter w;
  ASSERT_TRUE(w.write(UINT64_MAX, 64));
  ASSERT_FALSE(w.write(4, 2));
  // The refused write adds no bits, so the writer still holds exactly its 64 bits in 8 bytes.
  EXPECT_EQ(w.bit_length(), 64u);
  EXPECT_EQ(w.bytes().size(), 8u);
}
