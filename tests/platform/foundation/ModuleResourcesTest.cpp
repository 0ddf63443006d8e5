// Resources of a module: found by the module that holds an address, types and names
// compared without regard to case, the first registration winning, gone once its
// registration is destroyed.
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "nuvcore/utility/ModuleResources.h"

namespace {

using nuvcore::utility::GetBinaryFromModule;
using nuvcore::utility::GetModuleHandleFromAddress;
using nuvcore::utility::ModuleResource;
using nuvcore::utility::ModuleResourceRegistration;

// The function's own address serves as an address inside the module that holds these tests.
const void* AddressInThisProgram() { return reinterpret_cast<const void*>(&AddressInThisProgram); }

// Fields are type, name, content. ALPHADIALOG appears under two types to show that the type is
// part of the key, and EMPTY has no bytes so that "found but empty" can be told from "not found".
constexpr std::array kFirst{
    ModuleResource{u"KALO", u"ALPHADIALOG", "alpha"},
    ModuleResource{u"KALO", u"EMPTY", ""},
    ModuleResource{u"STRINGS", u"ALPHADIALOG", "strings"},
};
// The first entry equals kFirst's first one except for case, so it stays hidden while kFirst is
// registered ahead of it. BETA exists only here.
constexpr std::array kSecond{ModuleResource{u"kalo", u"AlphaDialog", "shadowed"}, ModuleResource{u"KALO", u"BETA", "beta"}};

// Takes name before type, the reverse of the field order in ModuleResource. An empty string means
// a resource without bytes, while nullopt means that none was found.
std::optional<std::string> Lookup(std::u16string_view name, std::u16string_view type) {
  // The marker byte makes any write by a failed lookup visible, and a successful one has to
  // replace it, not append to it.
  std::vector<std::uint8_t> bytes{0xee};
  if (!GetBinaryFromModule(GetModuleHandleFromAddress(AddressInThisProgram()), name, type, bytes)) {
    EXPECT_EQ(bytes, std::vector<std::uint8_t>{0xee}) << "a failed lookup must leave the output untouched";
    return std::nullopt;
  }
  return std::string(bytes.begin(), bytes.end());
}

TEST(ModuleResources, TheModuleOfAnAddressIsTheOneLoadedThere) {
  const auto module = GetModuleHandleFromAddress(AddressInThisProgram());
  ASSERT_NE(module, nullptr);
  static const int data = 0;
  EXPECT_EQ(GetModuleHandleFromAddress(&data), module) << "code and data of one module";
  // Holds only while the foundation is linked as a shared library; linked statically, both
  // addresses would lie in the same module.
  EXPECT_NE(GetModuleHandleFromAddress(reinterpret_cast<const void*>(&GetBinaryFromModule)), module)
      << "the foundation is a module of its own";
  EXPECT_EQ(GetModuleHandleFromAddress(nullptr), nullptr);
}

TEST(ModuleResources, FoundByTypeAndNameInAnyCase) {
  const ModuleResourceRegistration registration(AddressInThisProgram(), kFirst);
  struct Case {
    std::u16string_view name, type;
    std::optional<std::string> expected;
  };
  // The cases with a letter cut off show that a prefix of a name or type does not match.
  const Case cases[] = {
      {u"ALPHADIALOG", u"KALO", "alpha"},   {u"AlphaDialog", u"kalo", "alpha"},  {u"alphadialog", u"Kalo", "alpha"},
      {u"AlphaDialog", u"strings", "strings"}, {u"Empty", u"kalo", ""},         {u"AlphaDialo", u"kalo", std::nullopt},
      {u"AlphaDialog", u"kal", std::nullopt},  {u"", u"kalo", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name.begin(), c.name.end()) + "/" + std::string(c.type.begin(), c.type.end()));
    EXPECT_EQ(Lookup(c.name, c.type), c.expected);
  }
}

TEST(ModuleResources, FirstRegistrationWinsAndEachEndsWithItsRegistration) {
  // Held in an optional so that it can end before the second registration, which nested scopes
  // alone would not allow.
  std::optional<ModuleResourceRegistration> first(std::in_place, AddressInThisProgram(), kFirst);
  {
    const ModuleResourceRegistration second(AddressInThisProgram(), kSecond);
    EXPECT_EQ(Lookup(u"alphadialog", u"kalo"), "alpha");
    EXPECT_EQ(Lookup(u"beta", u"kalo"), "beta");
    first.reset();
    // With the first registration gone, the same lookup that gave "alpha" now reaches the entry
    // behind it.
    EXPECT_EQ(Lookup(u"alphadialog", u"kalo"), "shadowed");
  }
  EXPECT_EQ(Lookup(u"alphadialog", u"kalo"), std::nullopt);
  EXPECT_EQ(Lookup(u"beta", u"kalo"), std::nullopt);
}

TEST(ModuleResources, AnotherModuleOrNoModuleHasNone) {
  const ModuleResourceRegistration registration(AddressInThisProgram(), kFirst);
  std::vector<std::uint8_t> bytes;
  EXPECT_FALSE(GetBinaryFromModule(GetModuleHandleFromAddress(reinterpret_cast<const void*>(&GetBinaryFromModule)),
                                   u"ALPHADIALOG", u"KALO", bytes));
  EXPECT_FALSE(GetBinaryFromModule(nullptr, u"ALPHADIALOG", u"KALO", bytes));
}

}  // namespace
