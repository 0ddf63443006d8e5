#pragma once
// What every fuzz target is written against. VEYRA_FUZZ_TARGET(Name) opens the body of
// the function that takes one input. Built for libFuzzer (VEYRA_FUZZ_LIBFUZZER) it is
// the fuzzer's entry point; built into the replay test it registers under its name, so
// that the normal suite replays every seed and regression input without clang.
//
// A target checks the contract its header states through Expect and Refused. A broken
// contract is ContractBroken: under libFuzzer it is reported and aborts (the input
// becomes a finding); in the replay test it fails that input.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <typeinfo>

namespace veyra::fuzz {

using Input = std::span<const std::uint8_t>;
using TargetFunction = void (*)(Input);

// Not a std::exception, so that no catch of the code under test takes it.
struct ContractBroken {
  std::string what;
};

[[noreturn]] inline void Break(std::string what) {
#if defined(VEYRA_FUZZ_LIBFUZZER)
  std::fprintf(stderr, "contract broken: %s\n", what.c_str());
  std::abort();
#else
  throw ContractBroken{std::move(what)};
#endif
}

inline void Expect(bool holds, std::string_view what) {
  if (!holds) Break(std::string(what));
}

inline std::string_view AsText(Input input) { return {reinterpret_cast<const char*>(input.data()), input.size()}; }

namespace detail {

template <class First, class... Rest>
bool IsOneOf(const std::exception_ptr& raised) {
  try {
    std::rethrow_exception(raised);
  } catch (const First&) {
    return true;
  } catch (...) {
    if constexpr (sizeof...(Rest) > 0) return IsOneOf<Rest...>(raised);
    return false;
  }
}

inline std::string Describe(const std::exception_ptr& raised) {
  try {
    std::rethrow_exception(raised);
  } catch (const std::exception& error) {
    return std::string(typeid(error).name()) + ": " + error.what();
  } catch (...) {
    return "an exception that is not a std::exception";
  }
}

}  // namespace detail

// Runs `work`; answers true when it raised one of Allowed, false when it raised
// nothing. Any other exception breaks the contract, named with `where`.
template <class... Allowed, class Work>
bool Refused(std::string_view where, Work&& work) {
  try {
    work();
    return false;
  } catch (const ContractBroken&) {
    throw;
  } catch (...) {
    const std::exception_ptr raised = std::current_exception();
    if constexpr (sizeof...(Allowed) > 0)
      if (detail::IsOneOf<Allowed...>(raised)) return true;
    Break(std::string(where) + " raised what its header does not list: " + detail::Describe(raised));
  }
}

// The replay test's table of targets, filled before main runs.
inline std::map<std::string, TargetFunction>& Targets() {
  static std::map<std::string, TargetFunction> targets;
  return targets;
}

inline bool RegisterTarget(const char* name, TargetFunction function) {
  Targets().emplace(name, function);
  return true;
}

}  // namespace veyra::fuzz

#if defined(VEYRA_FUZZ_LIBFUZZER)
#define VEYRA_FUZZ_TARGET(name)                                                        \
  static void name##Body(::veyra::fuzz::Input input);                                  \
  extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) { \
    name##Body(::veyra::fuzz::Input(data, size));                                      \
    return 0;                                                                          \
  }                                                                                    \
  static void name##Body(::veyra::fuzz::Input input)
#else
#define VEYRA_FUZZ_TARGET(name)                                                                           \
  static void name##Body(::veyra::fuzz::Input input);                                                     \
  [[maybe_unused]] static const bool name##Registered = ::veyra::fuzz::RegisterTarget(#name, &name##Body); \
  static void name##Body(::veyra::fuzz::Input input)
#endif
