// veyra-host --version, --help, help COMMAND and COMMAND --help, unknown options, and
// the refusal of a plug-in of another version.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "HostRun.h"

namespace {

using hostrun::RunHost;

// A std::string and not the bare macro, so the expected messages can be joined with +. The version
// numbers in the file names of the refusal test are written out by hand and have to be looked at
// again when this value moves.
const std::string kVersion = VEYRA_VERSION;

TEST(HostToolVersion, NamesTheToolAndTheLoadedPlugIn) {
  const auto result = RunHost("--version");
  ASSERT_EQ(result.status, 0) << result.err;
  // canonical() resolves symbolic links, so the tool is expected to print the real file of the
  // plug-in even when the configured path is a link to it.
  EXPECT_EQ(result.out, "veyra-host " + kVersion + "\nplug-in version " + kVersion + " (soname libVeyraMedia.so.0): " +
                            std::filesystem::canonical(VEYRA_PLUGIN_LIBRARY).string() + "\n");
}

// A copy of the plug-in under a name of another version is refused by every command
// that loads it, with both versions named; a copy whose name carries no version is
// judged by its soname alone.
TEST(HostToolVersion, APlugInOfAnotherVersionIsRefused) {
  const hostrun::TestFolder folder;
  // The copies have identical content and thus the same soname; only the file name differs. That
  // is why 0.2.0 is refused although the soname it reports ends in .so.0, while 0.1.7 passes. An
  // empty message marks the accepted cases, where only the status is checked.
  const struct {
    const char* file;
    int status;
    std::string message;
  } cases[] = {
      {"libVeyraMedia.so.0.2.0", 1, "is version 0.2.0 (soname libVeyraMedia.so.0); veyra-host " + kVersion},
      {"libVeyraMedia.so.1.0.0", 1, "is version 1.0.0"},
      {"libVeyraMedia.so.0.1.7", 0, ""},
      {"plugin-copy.so", 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    // copy_file throws if the target exists, so each case needs a file name of its own.
    std::filesystem::copy_file(VEYRA_PLUGIN_LIBRARY, folder / c.file);
    // --version belongs here because it prints the version of the loaded plug-in and so has to
    // load it too.
    for (const char* arguments : {"types", "--version"}) {
      SCOPED_TRACE(arguments);
      const auto result = RunHost(arguments, "VEYRA_PLUGIN=" + folder.Quoted(c.file));
      EXPECT_EQ(result.status, c.status) << result.err;
      if (c.status != 0) {
        EXPECT_NE(result.err.find("error 0xa00f000c: The plug-in at " + (folder / c.file).string()), std::string::npos)
            << result.err;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
      }
    }
  }
}

TEST(HostToolHelp, PrintsTheUsageOfAllCommandsOrOfOne) {
  const auto all = RunHost("--help");
  ASSERT_EQ(all.status, 0);
  // The two leading blanks match the indent of the command list, so a command name inside running
  // text is not enough.
  for (const char* command : {"types", "info", "frames", "audio", "items", "demo", "help COMMAND", "--version"})
    EXPECT_NE(all.out.find("  " + std::string(command)), std::string::npos) << command;
  const auto shortForm = RunHost("-h");
  EXPECT_EQ(shortForm.status, 0);
  EXPECT_EQ(shortForm.out, all.out);
  // A help option wins wherever it stands after the command, even behind other options and with a
  // project named that the test never creates.
  for (const char* arguments : {"help items", "items --help", "items PROJECT --json --help", "items -h"}) {
    SCOPED_TRACE(arguments);
    const auto one = RunHost(arguments);
    EXPECT_EQ(one.status, 0) << one.err;
    // rfind with position 0 can match only at the very start, which makes this a "starts with"
    // test.
    EXPECT_EQ(one.out.rfind("usage: veyra-host items PROJECT [--item GUID]... [--json]\n", 0), 0u) << one.out;
    EXPECT_EQ(one.out.find("types"), std::string::npos) << "only the one command";
  }
}

TEST(HostToolHelp, UnknownCommandsAndOptionsAreNamed) {
  // The test writes no x.splx: these command lines must be refused with status 2 for their own
  // mistake, not for the project.
  const struct {
    std::string arguments;
    std::string message;
  } cases[] = {
      {"help bogus", "veyra-host help: unknown command \"bogus\""},
      {"help items info", "veyra-host help: takes one command name"},
      {"--verbose", "veyra-host: unknown option --verbose"},
      {"-v", "veyra-host: unknown option -v"},
      {"info x.splx --colour", "unknown option --colour"},
      {"items x.splx --item", "option --item needs a value"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    const auto result = RunHost(c.arguments);
    EXPECT_EQ(result.status, 2);
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
  }
}

// A slip of the keyboard gets the nearest command or option, a few at most, on the line
// that names the mistake.
TEST(HostToolHelp, AMisspeltCommandOrOptionGetsTheNearest) {
  // The line break that ends most messages matters: for --colour and zzz it shows that no
  // suggestion follows when nothing is near enough. The others cover a missing letter, a wrong
  // capital, an extra letter, and dashes left out or one too few.
  const struct {
    std::string arguments;
    std::string message;
  } cases[] = {
      {"fram x.splx", "veyra-host: unknown command \"fram\"; did you mean frames?\n"},
      {"version", "veyra-host: unknown command \"version\"; did you mean --version?\n"},
      {"Info x.splx", "veyra-host: unknown command \"Info\"; did you mean info?\n"},
      {"help segmnts", "veyra-host help: unknown command \"segmnts\"; did you mean segments?\n"},
      {"-version", "veyra-host: unknown option -version (options follow the command); did you mean --version?\n"},
      {"info x.splx --sorce Main", "veyra-host info: unknown option --sorce; did you mean --source?\n"},
      {"frames x.splx -frames 0:1", "veyra-host frames: unknown option -frames; did you mean --frames?\n"},
      {"audio x.splx --out a.wav --rates 44100", "veyra-host audio: unknown option --rates; did you mean --rate?\n"},
      {"frames x.splx --thread 2", "unknown option --thread; did you mean --threads?\n"},
      {"info x.splx --colour", "veyra-host info: unknown option --colour\n"},
      {"zzz", "veyra-host: unknown command \"zzz\"\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    const auto result = RunHost(c.arguments);
    EXPECT_EQ(result.status, 2);
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
  }
}

}  // namespace
