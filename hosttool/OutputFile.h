#pragma once
// An output written under a temporary name in its own folder and given its name only
// when complete (Commit renames it, which replaces an older file of that name at once),
// so that no reader, and no interrupted or failed run, ever finds a partial file under
// the final name. A file not committed is removed by the destructor. The temporary name
// is hidden (".NAME.part-PID-N") and made with the permissions the process's umask gives
// any new file. Move-free and copy-free; one thread at a time.
#include <filesystem>
#include <string>

namespace veyrahost {

class OutputFile {
 public:
  // Claims the temporary name beside `path`. Throws HostError ("Cannot write NAMED:
  // REASON.", NAMED being `named`, else the path) when the folder cannot take a file or
  // `path` is a folder.
  explicit OutputFile(std::filesystem::path path, std::string named = {});
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Where to write the content.
  const std::string& TemporaryPath() const { return mTemporary; }
  const std::filesystem::path& Path() const { return mPath; }
  // Gives the written file its name. Throws HostError with the reason when it cannot.
  void Commit();
  // Removes the temporary file now (the destructor would); nothing is kept.
  void Discard();

 private:
  std::filesystem::path mPath;
  std::string mNamed;
  std::string mTemporary;
  bool mPending = true;
};

}  // namespace veyrahost
