#pragma once
// Localised texts. A localisable text is a "$$$/" key, an equals sign and its default
// text, as in "$$$/VeyraMedia/ModuleDisplayName=Veyra Media". Localize answers the
// translation of the key (the part before the first '=') in the current language, else
// the default text after the '='. Translations come from tables that components add
// (the plug-in adds the one it embeds). Thread-safe.
#include <map>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>

#include "nuvcore/utility/Strings.h"

namespace nuvcore::config {

class Localizer {
 public:
  // The process-wide localizer. Its language starts as the language code of
  // VEYRA_LANGUAGE ("de" of "de", "DE", "de_DE" or "de_DE.UTF-8"), else "en". A setting
  // that names a language without a table is said on standard error at the first
  // translation asked for, when the components have added their tables.
  static Localizer& Get();

  // Writes the localised form of `text` into `out`. A text that does not start with
  // "$$$/" is not a key and is copied unchanged; a key without '=' and without a
  // translation gives the key itself, so that a missing default is visible.
  void Localize(utility::UTF16String& out, std::string_view text) const;
  void Localize(utility::UTF16String& out, std::u16string_view text) const;
  utility::UTF16String Localize(std::string_view text) const;

  // Stand-in extensions.
  // Adds translations for a language from a UTF-8 table of "$$$/Key=Translation" lines.
  // Blank lines and lines starting with '#' are skipped; a line that is not a "$$$/" key
  // with '=' is ignored. A later table replaces earlier translations of the same key.
  // Answers the number of translations taken.
  std::size_t AddTranslations(std::string_view language, std::string_view table);
  void SetLanguage(std::string_view language);
  std::string GetLanguage() const;

 private:
  Localizer();
  // Says once that VEYRA_LANGUAGE names a language without texts. Called with mMutex held
  // (shared is enough: the setting and the tables are only read).
  void WarnAboutTheSettingLocked() const;

  mutable std::shared_mutex mMutex;
  std::string mLanguage;
  std::string mSetting;  // VEYRA_LANGUAGE as given, until SetLanguage replaces it
  mutable std::once_flag mSettingChecked;
  // language -> key (without the default text) -> translation
  std::map<std::string, std::map<std::string, utility::UTF16String, std::less<>>, std::less<>> mTables;
};

}  // namespace nuvcore::config
