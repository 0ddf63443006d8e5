// The planar audio buffer.
#include <gtest/gtest.h>

#include "Velm/AudioBuffer.h"
#include "nuvcore/config/Error.h"

namespace {

TEST(AudioBuffer, IsPlanarAndStartsSilent) {
  Velm::AudioBuffer buffer(3, 5);
  EXPECT_EQ(buffer.GetNumChannels(), 3u);
  EXPECT_EQ(buffer.GetBufferSize(), 5u);
  // Channels lie back to back in one block, so neighbouring channel pointers are exactly one
  // buffer size apart, here 5 floats.
  EXPECT_EQ(buffer[1] - buffer[0], 5);
  EXPECT_EQ(buffer[2] - buffer[1], 5);
  for (std::uint32_t c = 0; c < 3; ++c) {
    for (std::uint32_t i = 0; i < 5; ++i) EXPECT_EQ(buffer[c][i], 0.0f);
  }
}

TEST(AudioBuffer, CopiesAreDeepAndZeroClears) {
  Velm::AudioBuffer a(2, 4);
  a[1][3] = 0.5f;
  Velm::AudioBuffer b(a);
  Velm::AudioBuffer c(1, 1);
  c = a;
  EXPECT_EQ(b, a);
  EXPECT_EQ(c, a);
  // Writing to the original after copying shows that neither copy shares samples with it; the
  // assignment also had to take c from 1 x 1 to 2 x 4.
  a[1][3] = -1.0f;
  EXPECT_EQ(b[1][3], 0.5f);
  EXPECT_EQ(c[1][3], 0.5f);
  EXPECT_FALSE(b == a);
  b.Zero();
  EXPECT_EQ(b, Velm::AudioBuffer(2, 4));
  // Both hold 8 zero samples, so only the shape can make them unequal.
  EXPECT_FALSE(Velm::AudioBuffer(2, 4) == Velm::AudioBuffer(4, 2));
}

TEST(AudioBuffer, CountsNotifications) {
  struct Watched : Velm::AudioBuffer {
    using AudioBuffer::AudioBuffer;
    int seen = 0;
    void NotifyWritten() override {
      AudioBuffer::NotifyWritten();
      ++seen;
    }
  };
  Watched buffer(1, 1);
  Velm::AudioBuffer& base = buffer;
  // Called through the base so that seen rises only by virtual dispatch; the override calls the
  // base version, which keeps the written count.
  base.NotifyWritten();
  base.NotifyWritten();
  EXPECT_EQ(buffer.seen, 2);
  EXPECT_EQ(buffer.GetWrittenCount(), 2u);
}

TEST(AudioBuffer, AChannelOutOfRangeIsAContractViolation) {
  Velm::AudioBuffer buffer(2, 8);
  EXPECT_THROW(buffer[2], nuvcore::config::Error);
  const Velm::AudioBuffer empty;
  EXPECT_THROW(empty[0], nuvcore::config::Error);
}

}  // namespace
