// The link source of a source object and its use-preview-files flag under the source
// lock: an empty link source refused, the old one handed back on exchange, and the
// flag telling whether it changed.
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include "FakeLinkSource.h"
#include "nuvcore/config/Error.h"
#include "source/SourceLink.h"

namespace {

using VeyraMedia::SourceLink;
using VeyraMediaTest::FakeLinkSource;

TEST(SourceLinkTest, AnEmptyLinkSourceIsRefusedAndTheOneHeldStays) {
  EXPECT_THROW(SourceLink{boost::shared_ptr<veyra::Source>()}, nuvcore::config::Error);
  const auto held = boost::make_shared<FakeLinkSource>();
  SourceLink link(held);
  const nuvcore::threads::ScopedLock lock(link.Mutex());
  EXPECT_THROW(link.ExchangeLocked({}), nuvcore::config::Error);
  EXPECT_EQ(link.GetLocked(), held);
}

TEST(SourceLinkTest, AnExchangeHandsBackTheOldLinkSourceAndCopiesSeeTheNewOne) {
  const auto before = boost::make_shared<FakeLinkSource>();
  const auto after = boost::make_shared<FakeLinkSource>();
  SourceLink link(before);
  boost::shared_ptr<veyra::Source> previous;
  {
    const nuvcore::threads::ScopedLock lock(link.Mutex());
    previous = link.ExchangeLocked(after);
  }
  EXPECT_EQ(previous, before);
  EXPECT_EQ(link.Copy(), after);
}

TEST(SourceLinkTest, TheFlagSaysWhetherItChanged) {
  SourceLink link(boost::make_shared<FakeLinkSource>());
  const nuvcore::threads::ScopedLock lock(link.Mutex());
  EXPECT_FALSE(link.UsePreviewFilesLocked());
  EXPECT_FALSE(link.SetUsePreviewFilesLocked(false));
  EXPECT_TRUE(link.SetUsePreviewFilesLocked(true));
  EXPECT_FALSE(link.SetUsePreviewFilesLocked(true));
  EXPECT_TRUE(link.UsePreviewFilesLocked());
  EXPECT_TRUE(link.SetUsePreviewFilesLocked(false));
}

}  // namespace
