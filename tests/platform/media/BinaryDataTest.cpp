// Quor::BinaryData: a block of bytes that copies share.
#include <gtest/gtest.h>

#include "Quor/BinaryData.h"
#include "nuvcore/config/Error.h"

namespace {

TEST(BinaryDataTest, CopiesShareTheBlock) {
  const char bytes[] = {1, 2, 3};
  const Quor::BinaryData data(bytes, 3);
  const Quor::BinaryData copy = data;
  // Equal pointers prove sharing; equal bytes would not.
  EXPECT_EQ(copy.GetData(), data.GetData());
  EXPECT_EQ(copy.GetSize(), 3u);
  EXPECT_TRUE(copy.HasData());
  EXPECT_FALSE(Quor::BinaryData().HasData());
  // A null pointer means no data whatever the size says, whereas a real pointer with size 0 is
  // refused with an exception.
  EXPECT_FALSE(Quor::BinaryData(nullptr, 5).HasData());
  EXPECT_THROW(Quor::BinaryData(bytes, 0), nuvcore::config::Error);
}

}  // namespace
