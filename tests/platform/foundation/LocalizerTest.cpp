/*
 * Checks how a text of the form "$$$/key=default" becomes display text: the translation held for
 * the current language if there is one, otherwise whatever follows the equals sign. The localizer
 * is one shared object, so the fixture saves its language before each test and puts it back
 * afterwards.
 */
#include <gtest/gtest.h>

#include "nuvcore/config/Localizer.h"

namespace {

using nuvcore::config::Localizer;
using nuvcore::utility::UTF16String;

class LocalizerTest : public ::testing::Test {
 protected:
  void SetUp() override { mLanguage = Localizer::Get().GetLanguage(); }
  void TearDown() override { Localizer::Get().SetLanguage(mLanguage); }
  std::string mLanguage;
};

TEST_F(LocalizerTest, DefaultTextAfterTheEqualsSign) {
  Localizer::Get().SetLanguage("zz");
  // Starts non-empty to show that the result replaces the old content.
  UTF16String out = u"old";
  Localizer::Get().Localize(out, "$$$/Test/Untranslated=Reading XMP...");
  EXPECT_EQ(out, UTF16String(u"Reading XMP..."));
  // The first equals sign ends the key, so later ones belong to the default.
  EXPECT_EQ(Localizer::Get().Localize("$$$/Test/Equals=a=b"), UTF16String(u"a=b"));
  EXPECT_EQ(Localizer::Get().Localize("$$$/Test/Empty="), UTF16String());
}

TEST_F(LocalizerTest, TranslationOfTheCurrentLanguageWins) {
  auto& localizer = Localizer::Get();
  // Of the five lines one is counted: the comment, the blank line, the line without the $$$ prefix
  // and the key without an equals sign are skipped. The \r before the newline does not become part
  // of the translation.
  EXPECT_EQ(localizer.AddTranslations("xx", "# comment\n\n$$$/Test/Name=Übersetzt\r\nnot a key=1\n$$$/NoEquals\n"), 1u);
  localizer.SetLanguage("xx");
  EXPECT_EQ(localizer.Localize("$$$/Test/Name=Translated"), UTF16String(u"Übersetzt"));
  localizer.SetLanguage("yy");
  EXPECT_EQ(localizer.Localize("$$$/Test/Name=Translated"), UTF16String(u"Translated"));
}

TEST_F(LocalizerTest, TextsThatAreNotKeysPassUnchanged) {
  EXPECT_EQ(Localizer::Get().Localize("Plain=text"), UTF16String(u"Plain=text"));
  EXPECT_EQ(Localizer::Get().Localize(""), UTF16String());
  EXPECT_EQ(Localizer::Get().Localize("$$$/Test/KeyOnly"), UTF16String(u"$$$/Test/KeyOnly"));
  UTF16String out;
  Localizer::Get().Localize(out, u"$$$/Test/Wide=Wide text");
  EXPECT_EQ(out, UTF16String(u"Wide text"));
}

}  // namespace
