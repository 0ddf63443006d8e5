#pragma once
// A layout script that cannot be read or built. The message names the line and column
// (from 1) and what was expected: "layout script line 3, column 7: expected ':' after
// the argument name 'name'".
#include <stdexcept>
#include <string>

namespace nuvkalo {

class KaloScriptError : public std::runtime_error {
 public:
  KaloScriptError(int line, int column, const std::string& what)
      : std::runtime_error("layout script line " + std::to_string(line) + ", column " + std::to_string(column) +
                           ": " + what),
        mLine(line),
        mColumn(column) {}

  int Line() const { return mLine; }
  int Column() const { return mColumn; }

 private:
  int mLine;
  int mColumn;
};

}  // namespace nuvkalo
