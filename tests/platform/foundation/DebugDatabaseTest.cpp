/*
 * Checks the process-wide table of debug entries: setting, replacing and removing single entries,
 * and loading several from one text. A lookup takes a default, which comes back only when the key
 * is absent. The tests share one instance, so each uses keys of its own.
 */
#include <gtest/gtest.h>

#include "nuvcore/debug/DebugDatabase.h"

namespace {

using nuvcore::debug::DebugDatabase;
using nuvcore::utility::UTF8String;

TEST(DebugDatabaseTest, MissingEntryGivesTheDefault) {
  EXPECT_EQ(DebugDatabase::Instance().GetEntry(u8"Test.Missing", u8"fallback"), UTF8String(u8"fallback"));
}

TEST(DebugDatabaseTest, SetAndRemoveEntries) {
  auto& db = DebugDatabase::Instance();
  db.SetEntry(u8"Test.Key", u8"one");
  db.SetEntry(u8"Test.Key", u8"two");
  EXPECT_EQ(db.GetEntry(u8"Test.Key", u8""), UTF8String(u8"two"));
  db.RemoveEntry(u8"Test.Key");
  EXPECT_EQ(db.GetEntry(u8"Test.Key", u8"gone"), UTF8String(u8"gone"));
}

TEST(DebugDatabaseTest, MalformedEntriesAreIgnoredOneByOne) {
  auto& db = DebugDatabase::Instance();
  // Entries end at semicolons and split at the first equals sign, so Test.B keeps x=y. The piece
  // without an equals sign, the one without a key and the empty one are skipped, leaving four.
  EXPECT_EQ(db.LoadFromText("Test.A=1;garbage;=novalue;;Test.B=x=y;Test.C=;Test.D= spaced "), 4u);
  EXPECT_EQ(db.GetEntry(u8"Test.A", u8"-"), UTF8String(u8"1"));
  EXPECT_EQ(db.GetEntry(u8"Test.B", u8"-"), UTF8String(u8"x=y"));
  // An empty value still counts as present, so the default is not returned.
  EXPECT_EQ(db.GetEntry(u8"Test.C", u8"-"), UTF8String(u8""));
  EXPECT_EQ(db.GetEntry(u8"Test.D", u8"-"), UTF8String(u8" spaced "));
  EXPECT_EQ(db.GetEntry(u8"garbage", u8"-"), UTF8String(u8"-"));
  EXPECT_EQ(db.GetEntry(u8"", u8"-"), UTF8String(u8"-"));
}

}  // namespace
