#pragma once
// Errors raised by the foundation. ThrowError raises nuvcore::config::Error carrying
// the localisation key of its message; ContractViolation reports a broken input contract.
#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace nuvcore::config {

struct ReplacementValue {
  std::string text;
};

class Error : public std::runtime_error {
 public:
  Error(std::int32_t code, const std::string& key, std::int32_t category, std::int32_t number)
      : std::runtime_error(key), mCode(code), mCategory(category), mNumber(number) {}
  std::int32_t Code() const { return mCode; }
  std::int32_t Category() const { return mCategory; }
  std::int32_t Number() const { return mNumber; }

 private:
  std::int32_t mCode, mCategory, mNumber;
};

[[noreturn]] void ThrowError(std::int32_t code, const std::string& key, std::int32_t category, std::int32_t number,
                             bool isContract, const ReplacementValue& r1 = {}, const ReplacementValue& r2 = {},
                             const ReplacementValue& r3 = {}, const ReplacementValue& r4 = {});

inline constexpr const char* kContractViolationKey =
    "$$$/nuvcore/utility/Error/Contract/InputContractViolation=An input contract violation has occurred!";

}  // namespace nuvcore::config

namespace nuvcore::debug {

// Shows (in this stand-in: writes to the trace) the contract dialog; answers whether to break.
bool BreakAfterContractDialog(const char* condition, const char* file, const char* function, int line);
bool IsDebuggerAttached();
// The whole contract-failure path: dialog, optional break, then ThrowError(0, key, 105, 25, true).
[[noreturn]] void ContractViolation(const char* condition, const char* file, const char* function, int line);

}  // namespace nuvcore::debug

#define NUV_REQUIRE(cond, function) \
  do {                              \
    if (!(cond)) ::nuvcore::debug::ContractViolation(#cond, __FILE__, function, __LINE__); \
  } while (0)
