#include "nuvcore/config/Localizer.h"

#include <cstdlib>
#include <mutex>

#include "nuvcore/config/SettingWarning.h"

namespace nuvcore::config {
namespace {

constexpr std::string_view kKeyPrefix = "$$$/";
constexpr std::string_view kDefaultLanguage = "en";

// The language code of a VEYRA_LANGUAGE value, as locale names write it: "de" of "de",
// "DE", "de_DE", "de-AT" or "de_DE.UTF-8".
std::string LanguageCode(std::string_view setting) {
  std::string code(setting.substr(0, setting.find_first_of("_-.@")));
  for (char& c : code)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return code;
}

}  // namespace

Localizer& Localizer::Get() {
  static Localizer localizer;
  return localizer;
}

Localizer::Localizer() {
  const char* language = std::getenv("VEYRA_LANGUAGE");
  if (!language || !*language) {
    mLanguage = kDefaultLanguage;
    return;
  }
  mSetting = language;
  mLanguage = LanguageCode(language);
}

void Localizer::WarnAboutTheSettingLocked() const {
  std::call_once(mSettingChecked, [this] {
    if (mSetting.empty() || mLanguage == kDefaultLanguage || mTables.count(mLanguage)) return;
    std::string languages(kDefaultLanguage);
    for (const auto& [language, table] : mTables) languages += ", " + language;
    WarnAboutSetting("VEYRA_LANGUAGE", mSetting,
                     "names a language without texts (there are " + languages + "); the texts are in English");
  });
}

void Localizer::Localize(utility::UTF16String& out, std::string_view text) const {
  if (!text.starts_with(kKeyPrefix)) {
    out = utility::ToUTF16(text);
    return;
  }
  const auto equals = text.find('=');
  const std::string_view key = text.substr(0, equals);
  {
    std::shared_lock lock(mMutex);
    WarnAboutTheSettingLocked();
    const auto table = mTables.find(mLanguage);
    if (table != mTables.end()) {
      const auto entry = table->second.find(key);
      if (entry != table->second.end()) {
        out = entry->second;
        return;
      }
    }
  }
  out = utility::ToUTF16(equals == std::string_view::npos ? text : text.substr(equals + 1));
}

void Localizer::Localize(utility::UTF16String& out, std::u16string_view text) const {
  Localize(out, utility::ToStdString(text));
}

utility::UTF16String Localizer::Localize(std::string_view text) const {
  utility::UTF16String out;
  Localize(out, text);
  return out;
}

std::size_t Localizer::AddTranslations(std::string_view language, std::string_view table) {
  // Parsing into a local map first keeps the exclusive lock short, so lookups wait only for the
  // merge.
  std::map<std::string, utility::UTF16String, std::less<>> parsed;
  while (!table.empty()) {
    const auto end = table.find('\n');
    std::string_view line = table.substr(0, end);
    table = end == std::string_view::npos ? std::string_view() : table.substr(end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    const auto equals = line.find('=');
    // Lines without the prefix or an equals sign, such as blank lines and remarks, are skipped.
    if (!line.starts_with(kKeyPrefix) || equals == std::string_view::npos) continue;
    parsed[std::string(line.substr(0, equals))] = utility::ToUTF16(line.substr(equals + 1));
  }
  std::unique_lock lock(mMutex);
  auto& target = mTables[std::string(language)];
  // Merges into the language's table: repeated keys take the new text and other earlier keys stay.
  for (auto& [key, text] : parsed) target[key] = std::move(text);
  // Counts distinct keys, so a key given twice in the table counts once.
  return parsed.size();
}

void Localizer::SetLanguage(std::string_view language) {
  std::unique_lock lock(mMutex);
  mLanguage = std::string(language);
  mSetting.clear();
}

std::string Localizer::GetLanguage() const {
  std::shared_lock lock(mMutex);
  return mLanguage;
}

}  // namespace nuvcore::config
