/*
 * Keeps the table that ties each command word to its argument text, its help line and the function
 * that runs it. The entries hold string literals and plain function pointers, so building the
 * table runs no command. Commands() hands out a view of that table, and a caller finds an entry by
 * its name and calls its run with the remaining words. A new command needs its Run function
 * declared in the header and an entry here.
 */
#include "Command.h"

#include <array>

namespace veyrahost {

std::span<const Command> Commands() {
  // The size is written out and has to follow the list: with 13 entries and a size of 12 this does
  // not compile, while with 11 entries the twelfth would be filled in with an empty name and a
  // null run pointer.
  static const std::array<Command, 12> commands{{
      {"types", "[--host-kind N]", "list the project file types the plug-in accepts", RunTypes},
      {"info", "PROJECT [--source ID|NAME] [--json] [--host-kind N]",
       "import a linked clip and print its properties", RunInfo},
      {"audio", "PROJECT [--source ID|NAME] [--host-kind N] [--from SECONDS] [--seconds S] [--rate HZ] --out FILE.wav",
       "write a linked clip's sound as a 32-bit float WAV file (SECONDS and S as 1.5 or 1001/24; HZ a rate that divides "
       "705,600,000, from 1 to 735000)",
       RunAudio},
      {"frames",
       "PROJECT [--source ID|NAME] [--host-kind N] --frames LIST [--size WxH] [--quality Q] [--threads N] [--async] "
       "[--sheet FILE.png] [--manifest FILE] --out DIR | PROJECT [--source ID|NAME] --check FILE [--order ORDER] "
       "[--threads N] [--async]",
       "write the listed frames (A:B, N, A:end, random:N[:SEED], joined by commas, or @FILE) of the linked clip as "
       "DIR/frame-NNNNNN.png, or render a manifest's frames again and compare",
       RunFrames},
      {"items", "PROJECT [--item GUID]... [--json]",
       "import the items of a Splica project into a host project and print them with their tags", RunItems},
      {"stills", "PROJECT [--source ID|NAME] [--host-kind N] [--from S --to S] [--json]",
       "print the still ranges of the linked clip inside the span (the whole clip by default)", RunStills},
      {"segments", "PROJECT [--source ID|NAME] [--host-kind N] --from S --to S [--json]",
       "print the smart-render segments of the linked clip in the span, with their clip streams", RunSegments},
      {"check", "PROJECT [--source ID|NAME] [--item ID] [--json] [--host-kind N]",
       "print the clip's circular dependency on an item, whether it contains links, and its maximum render quality",
       RunCheck},
      {"captions", "PROJECT [--source ID|NAME] [--host-kind N] --out FILE.vtt", "write the clip's captions as WebVTT",
       RunCaptions},
      {"watch", "PROJECT [--source ID|NAME] [--host-kind N] [--for SECONDS]",
       "refresh the clip whenever its project file changes and print each changed or deleted message", RunWatch},
      {"settings", "PROJECT [--source ID|NAME] [--host-kind N] [--set guide-layers=on|off]",
       "edit a Vitrel composition's render settings in the dialog and print the preferences before and after",
       RunSettings},
      {"demo", "[--out DIR]", "run the host tool on the bundled examples", RunDemo},
  }};
  // The span does not own the entries. It stays valid after the return because the array is
  // static, built on the first call and kept until the program ends.
  return commands;
}

}  // namespace veyrahost
