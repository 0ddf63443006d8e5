// The media info's changed and deleted messages.
#include <gtest/gtest.h>

#include <memory>

#include "Hulm/MediaInfoChangedMessage.h"
#include "Hulm/MediaInfoDeletedMessage.h"

namespace {

TEST(MediaInfoMessages, CarryDistinctFixedIdentifiersAndClone) {
  const Hulm::MediaInfoChangedMessage changed;
  const Hulm::MediaInfoDeletedMessage deleted;
  EXPECT_NE(changed.GetMessageID(), deleted.GetMessageID());
  EXPECT_EQ(changed.GetMessageID(), Hulm::MediaInfoChangedMessage::GetStaticMessageID());
  // The identifier is a hash of the type's name, so renaming the class or its namespace changes
  // it.
  EXPECT_EQ(changed.GetMessageID(), Zyl::HashMessageTypeNameToMessageID(typeid(Hulm::MediaInfoChangedMessage).name()));

  // Clone hands over a plain pointer that the caller must delete.
  const std::unique_ptr<Zyl::Message> copy(deleted.Clone());
  EXPECT_EQ(copy->GetMessageID(), deleted.GetMessageID());
  // The copy is seen through the base class, so the cast has to go by what the object is.
  EXPECT_TRUE(Zyl::MessageCast<Hulm::MediaInfoDeletedMessage>(*copy));
  EXPECT_FALSE(Zyl::MessageCast<Hulm::MediaInfoChangedMessage>(*copy));
}

}  // namespace
