#include "nuvcore/debug/DebugDatabase.h"

#include <cstdlib>

#include "nuvcore/config/SettingWarning.h"

namespace nuvcore::debug {
namespace {

std::u8string_view AsUTF8(std::string_view text) {
  return {reinterpret_cast<const char8_t*>(text.data()), text.size()};
}

}  // namespace

DebugDatabase& DebugDatabase::Instance() {
  static DebugDatabase database;
  return database;
}

DebugDatabase::DebugDatabase() {
  const char* text = std::getenv("VEYRA_DEBUG_DB");
  if (!text) return;
  std::vector<std::string> refused;
  LoadFromText(text, &refused);
  for (const std::string& entry : refused)
    config::WarnAboutSetting("VEYRA_DEBUG_DB", text,
                             "has the entry \"" + entry + "\", which is not key=value; that entry is ignored");
  for (const auto& [key, value] : mEntries) mEnvironmentKeys.push_back(utility::ToStdString(View(key)));
}

utility::UTF8String DebugDatabase::GetEntry(std::u8string_view key, std::u8string_view defaultValue) const {
  std::lock_guard lock(mMutex);
  const auto it = mEntries.find(key);
  // Returns a copy, so the result stays valid when another thread replaces or removes the entry.
  return it == mEntries.end() ? utility::UTF8String(defaultValue) : it->second;
}

void DebugDatabase::SetEntry(std::u8string_view key, std::u8string_view value) {
  std::lock_guard lock(mMutex);
  mEntries.insert_or_assign(utility::UTF8String(key), utility::UTF8String(value));
}

void DebugDatabase::RemoveEntry(std::u8string_view key) {
  std::lock_guard lock(mMutex);
  const auto it = mEntries.find(key);
  if (it != mEntries.end()) mEntries.erase(it);
}

std::size_t DebugDatabase::LoadFromText(std::string_view text, std::vector<std::string>* refused) {
  std::size_t taken = 0;
  while (!text.empty()) {
    const auto end = text.find(';');
    const std::string_view entry = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    const auto equals = entry.find('=');
    if (equals == std::string_view::npos || equals == 0) {
      if (refused && !entry.empty()) refused->emplace_back(entry);
      continue;
    }
    SetEntry(AsUTF8(entry.substr(0, equals)), AsUTF8(entry.substr(equals + 1)));
    ++taken;
  }
  return taken;
}

}  // namespace nuvcore::debug
