/*
 * Turns the words of the command line into an Options value, or throws UsageError with the reason.
 * ParseOptions lets AnswerFirst look for help or version; failing that, ParseArguments finds each
 * option in one table and runs its row's function on a Parsed value, while the remaining words are
 * collected as operands. Checks that need the whole line come after the last word: first clashing
 * options, then RecordingsOf pairs ports with files, then CheckRecordings compares the pairs with
 * each other. An option's place on the line therefore does not matter to those checks.
 */
#include "recorder/options.h"

#include <charconv>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string_view>

#include "recorder/port_name.h"
#include "recorder/quantities.h"
#include "recorder/shown_name.h"

#ifndef TESSRIN_VERSION
// Used only when the build sets no version. What the build sets must expand to a string, since
// VersionText appends it.
#define TESSRIN_VERSION "0.0"
#endif

namespace recorder {

namespace {

// In single quotes, with what would break the line escaped.
std::string Quoted(std::string_view text) {
  // Quotes are added only when Shown left the text as it was; a changed text goes out in the form
  // Shown gave it.
  const std::string shown = Shown(text);
  return shown == text ? "'" + shown + "'" : shown;
}

// The name two ways of naming one port share: /dev/ttyUSB0 and ttyUSB0 are
// one port, and on Windows \\.\COM10 and COM10.
std::string Canonical(const std::string& given) {
  const std::string port = DisplayName(given);
  constexpr std::string_view kDev = "/dev/";
  // rfind from position 0 can match only at the very start, so a "/dev/" further inside a name is
  // left alone.
  if (port.rfind(kDev, 0) == 0) return port.substr(kDev.size());
  return port;
}

int32_t ParseBaud(const std::string& value) {
  int64_t rate = 0;
  const char* end = value.data() + value.size();
  const auto [at, ec] = std::from_chars(value.data(), end, rate);
  // The number is read into 64 bits so that 3000000000 is seen as above INT32_MAX instead of
  // failing or wrapping earlier; a still longer number sets ec. Comparing `at` with the end
  // refuses trailing text, as in "9600x".
  if (value.empty() || ec != std::errc() || at != end || rate < 1 || rate > INT32_MAX) {
    throw UsageError("invalid baud rate " + Quoted(value) + " (a whole number of bits per second)");
  }
  return static_cast<int32_t>(rate);
}

template <typename T>
T Choose(const std::string& option, const std::string& value,
         const std::map<std::string, T, std::less<>>& choices, const char* allowed) {
  // The match is exact, so "ON" is refused where "on" is meant. `allowed` is typed by hand next to
  // the map and has to change with it.
  const auto found = choices.find(value);
  if (found == choices.end()) {
    throw UsageError("invalid value " + Quoted(value) + " for " + option + " (" + allowed + ")");
  }
  return found->second;
}

std::chrono::milliseconds PositiveDuration(const std::string& option, const std::string& value) {
  const auto duration = ParseDuration(value);
  // Zero is refused along with text that cannot be read, so a duration present in Options is above
  // zero.
  if (!duration || duration->count() <= 0) {
    throw UsageError("invalid duration " + Quoted(value) + " for " + option +
                     " (such as 90s, 30m, 1h30m, 1d)");
  }
  return *duration;
}

uint64_t PositiveSize(const std::string& option, const std::string& value) {
  const auto size = ParseSize(value);
  // CheckRecordings asks only whether a split size is present, not how large it is, so zero has to
  // be stopped here.
  if (!size || *size == 0) {
    throw UsageError("invalid size " + Quoted(value) + " for " + option +
                     " (a byte count, optionally with K, M or G)");
  }
  return *size;
}

bool OnOff(const std::string& option, const std::string& value) {
  // The type is named because a braced list gives the compiler nothing to deduce T from; the other
  // calls of Choose name it for the same reason.
  return Choose<bool>(option, value, {{"on", true}, {"off", false}}, "on or off");
}

// What the options say, with what the checks after the last one need.
struct Parsed {
  Options options;
  std::vector<std::string> positional;
  // RTS is on by default, so "--rts on" would leave no trace in Options. The check against --flow
  // rtscts needs to know that it was given at all.
  bool rtsGiven = false;
  // Options::existing keeps only the later of --append and --overwrite. These two flags remember
  // both, so the pair is refused in either order.
  bool appendGiven = false;
  bool overwriteGiven = false;
};

// One option: its names, whether it takes a value (as --name=VALUE or
// --name VALUE), and what it does. `option` is its long form, for messages.
struct OptionInfo {
  // Without the leading dashes, which ParseArguments cuts off before the search and puts back for
  // messages.
  std::string_view name;
  // 0 for an option that has no short form.
  char shortName;
  bool takesValue;
  // A plain function pointer, so the lambdas in the table can capture nothing and work only
  // through `parsed`. `value` is empty for an option that takes none.
  void (*apply)(Parsed& parsed, const std::string& option, const std::string& value);
};

// The searches below take the first row that matches, so names and letters must be unique. Each
// row only stores what it read, and a repeated option simply runs again: "--baud 9600 --baud
// 19200" leaves 19200. A new option needs its row here and its lines in HelpText.
constexpr OptionInfo kOptionInfos[] = {
    {"baud", 'b', true,
     [](Parsed& p, const std::string&, const std::string& value) {
       p.options.line.baud = ParseBaud(value);
     }},
    {"data", 0, true,
     [](Parsed& p, const std::string& option, const std::string& value) {
       p.options.line.dataBits = Choose<cport::TDataBits>(option, value,
                                                          {{"5", cport::dbFive},
                                                           {"6", cport::dbSix},
                                                           {"7", cport::dbSeven},
                                                           {"8", cport::dbEight}},
                                                          "5, 6, 7 or 8");
     }},
    {"parity", 0, true,
     [](Parsed& p, const std::string& option, const std::string& value) {
       p.options.line.parity = Choose<cport::TParityBits>(option, value,
                                                          {{"none", cport::prNone},
                                                           {"odd", cport::prOdd},
                                                           {"even", cport::prEven},
                                                           {"mark", cport::prMark},
                                                           {"space", cport::prSpace}},
                                                          "none, odd, even, mark or space");
     }},
    {"stop", 0, true,
     [](Parsed& p, const std::string& option, const std::string& value) {
       p.options.line.stopBits = Choose<cport::TStopBits>(option, value,
                                                          {{"1", cport::sbOneStopBit},
                                                           {"1.5", cport::sbOne5StopBits},
                                                           {"2", cport::sbTwoStopBits}},
                                                          "1, 1.5 or 2");
     }},
    {"flow", 0, true,
     [](Parsed& p, const std::string& option, const std::string& value) {
       p.options.line.flow = Choose<Flow>(
           option, value,
           {{"none", Flow::None}, {"rtscts", Flow::RtsCts}, {"xonxoff", Flow::XonXoff}},
           "none, rtscts or xonxoff");
     }},
    {"dtr", 0, true,
     [](Parsed& p, const std::string& option, const std::string& value) {
       p.options.line.dtr = OnOff(option, value);
     }},
    {"rts", 0, true,
     [](Parsed& p, const std::string& option, const std::string& value) {
       p.options.line.rts = OnOff(option, value);
       p.rtsGiven = true;
     }},
    {"append", 'a', false,
     [](Parsed& p, const std::string&, const std::string&) {
       p.appendGiven = true;
       p.options.existing = Existing::Append;
     }},
    {"overwrite", 0, false,
     [](Parsed& p, const std::string&, const std::string&) {
       p.overwriteGiven = true;
       p.options.existing = Existing::Overwrite;
     }},
    {"mkdir", 0, false,
     [](Parsed& p, const std::string&, const std::string&) { p.options.makeFolders = true; }},
    {"reconnect", 'r', false,
     [](Parsed& p, const std::string&, const std::string&) { p.options.reconnect = true; }},
    {"timestamps", 't', true,
     [](Parsed& p, const std::string&, const std::string& value) {
       // "--timestamps=" arrives here with an empty value. Stored, it would read as no index
       // wanted, because an empty name is how Options says that.
       if (value.empty()) throw UsageError("option --timestamps needs a file name");
       p.options.timestamps = value;
     }},
    {"split-size", 0, true,
     [](Parsed& p, const std::string& option, const std::string& value) {
       p.options.splitSize = PositiveSize(option, value);
     }},
    {"split-every", 0, true,
     [](Parsed& p, const std::string& option, const std::string& value) {
       p.options.splitEvery = PositiveDuration(option, value);
     }},
    {"duration", 0, true,
     [](Parsed& p, const std::string& option, const std::string& value) {
       p.options.duration = PositiveDuration(option, value);
     }},
    {"bytes", 0, true,
     [](Parsed& p, const std::string& option, const std::string& value) {
       p.options.byteLimit = PositiveSize(option, value);
     }},
    {"show", 0, true,
     [](Parsed& p, const std::string& option, const std::string& value) {
       p.options.show =
           Choose<Show>(option, value, {{"text", Show::Text}, {"hex", Show::Hex}}, "text or hex");
     }},
    {"quiet", 'q', false,
     [](Parsed& p, const std::string&, const std::string&) { p.options.quiet = true; }},
    {"list", 'l', false,
     [](Parsed& p, const std::string&, const std::string&) {
       // Only the action changes. The remaining words are still parsed, so a bad option beside
       // --list is reported.
       p.options.action = Options::Action::List;
     }},
    // Answered before anything else is looked at.
    {"help", 'h', false, [](Parsed&, const std::string&, const std::string&) {}},
    {"version", 'V', false, [](Parsed&, const std::string&, const std::string&) {}},
};

const OptionInfo* FindLong(std::string_view name) {
  for (const OptionInfo& info : kOptionInfos) {
    // Whole names only: "--over" does not find "overwrite".
    if (info.name == name) return &info;
  }
  return nullptr;
}

const OptionInfo* FindShort(char name) {
  for (const OptionInfo& info : kOptionInfos) {
    // The test for 0 keeps rows without a short form out of the search.
    if (info.shortName != 0 && info.shortName == name) return &info;
  }
  return nullptr;
}

// --help or --version, whatever else the line holds; nothing otherwise.
std::optional<Options::Action> AnswerFirst(const std::vector<std::string>& args) {
  // Words are compared without asking whether they are another option's value, so help is given
  // even when the line has mistakes. After "--" only operands follow, and a "-h" there is a name.
  // "--help=x" does not match here; it reaches the table and is refused because the option takes
  // no value.
  for (const std::string& arg : args) {
    if (arg == "--") break;
    if (arg == "--help" || arg == "-h") return Options::Action::Help;
    if (arg == "--version" || arg == "-V") return Options::Action::Version;
  }
  return std::nullopt;
}

// Applies every option in turn and collects the operands.
Parsed ParseArguments(const std::vector<std::string>& args) {
  Parsed parsed;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--") {
      // Takes the rest unread, so a FILE that starts with a dash can be given after "--".
      parsed.positional.insert(parsed.positional.end(),
                               args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
      break;
    }
    // A lone "-" is one character long and so counts as an operand, which lets it stand for
    // standard output. The length test also makes arg[1] below a real character. Operands and
    // options may be mixed in any order.
    if (arg.size() < 2 || arg[0] != '-') {
      parsed.positional.push_back(arg);
      continue;
    }
    const OptionInfo* info = nullptr;
    std::optional<std::string> inlineValue;
    std::string shown;
    if (arg[1] == '-') {
      const std::size_t equals = arg.find('=');
      // For "--baud=9600" the "=" is at 6, so the name is the 6 - 2 = 4 characters from position
      // 2. Without "=" the length is npos, which takes everything to the end.
      info = FindLong(std::string_view(arg).substr(
          2, equals == std::string::npos ? std::string::npos : equals - 2));
      // Kept as an optional because an empty value is still a value: "--quiet=" must be refused,
      // not read as "--quiet".
      if (equals != std::string::npos) inlineValue = arg.substr(equals + 1);
      shown = arg.substr(0, equals);
    } else {
      // A short option is a word of its own. Neither "-qr" nor "-b9600" is accepted; the value of
      // -b is the next word.
      if (arg.size() != 2) throw UsageError("unknown option " + Quoted(arg) + " (try --help)");
      info = FindShort(arg[1]);
      shown = arg;
    }
    if (info == nullptr) throw UsageError("unknown option " + Quoted(shown) + " (try --help)");
    std::string value;
    if (info->takesValue) {
      if (inlineValue) {
        value = *inlineValue;
      } else if (i + 1 < args.size()) {
        // The next word is taken whatever it looks like, even with a leading dash. Moving `i` on
        // keeps the loop from reading it again as an option or operand.
        value = args[++i];
      } else {
        throw UsageError("option " + shown + " needs a value");
      }
    } else if (inlineValue) {
      throw UsageError("option " + shown + " takes no value");
    }
    info->apply(parsed, "--" + std::string(info->name), value);
  }
  return parsed;
}

// PORT FILE, or PORT=FILE pairs.
std::vector<Recording> RecordingsOf(const std::vector<std::string>& positional) {
  if (positional.empty()) throw UsageError("missing PORT and FILE (try --help)");
  // Only the first word is searched for "=", so "ttyUSB0 a=b.bin" is one port with the file
  // a=b.bin. With "=" in the first word, both words are read as pairs.
  if (positional.size() == 2 && positional[0].find('=') == std::string::npos) {
    return {{positional[0], positional[1]}};
  }
  std::vector<Recording> recordings;
  for (const std::string& pair : positional) {
    // The first "=" separates, so the file name may hold more of them: "ttyUSB0=a=b.bin" gives the
    // file a=b.bin. An empty side, as in "=x", is let through and refused by CheckRecordings.
    const std::size_t equals = pair.find('=');
    if (equals == std::string::npos) {
      throw UsageError("expected PORT FILE or PORT=FILE pairs, not " + Quoted(pair));
    }
    recordings.push_back({pair.substr(0, equals), pair.substr(equals + 1)});
  }
  return recordings;
}

// Every port and every file once, and no index over a capture file.
void CheckRecordings(const Options& options) {
  std::set<std::string> ports;
  std::set<std::string> files;
  for (const Recording& recording : options.recordings) {
    if (recording.port.empty()) throw UsageError("a PORT is empty");
    if (recording.file.empty())
      throw UsageError("the FILE for " + Shown(recording.port) + " is empty");
    // insert reports false for a name already in the set. "ttyUSB0=a" and "/dev/ttyUSB0=b" both
    // become ttyUSB0, so the second is refused.
    if (!ports.insert(Canonical(recording.port)).second) {
      throw UsageError("port " + Shown(recording.port) + " is given twice");
    }
    // Names are compared as written, so a.bin and ./a.bin both pass; whether they are one file
    // cannot be told from the text alone.
    if (!files.insert(recording.file).second) {
      throw UsageError("file " + Shown(recording.file) + " is given twice");
    }
    if (recording.file == "-" && (options.splitSize || options.splitEvery)) {
      throw UsageError("standard output (FILE -) cannot be split into parts");
    }
  }
  // One terminal cannot tell several streams apart line by line: the viewer
  // shows each capture on its own instead.
  if (options.show != Show::None && options.recordings.size() > 1) {
    throw UsageError("--show mirrors one port; with several, view each file with tessrin-view");
  }
  if (options.timestamps.empty()) return;
  // A second loop, because an index may clash with the file of a later recording, so `files` has
  // to be complete first. With one recording the index name is used as given. With several, the
  // canonical port name goes in, so the index is named alike for ttyUSB0 and /dev/ttyUSB0.
  for (const Recording& recording : options.recordings) {
    const std::string index = options.recordings.size() == 1
                                  ? options.timestamps
                                  : IndexPathFor(options.timestamps, Canonical(recording.port));
    if (files.count(index) != 0) {
      throw UsageError("the index " + Shown(index) + " would overwrite a capture file");
    }
  }
}

}  // namespace

Options ParseOptions(const std::vector<std::string>& args) {
  // Asked before any parsing, so a mistake elsewhere on the line cannot hide the help. The other
  // fields keep their defaults.
  if (const auto answer = AnswerFirst(args)) {
    Options options;
    options.action = *answer;
    return options;
  }
  Parsed parsed = ParseArguments(args);
  Options& options = parsed.options;
  // These checks wait until every option has been applied: "--rts off --flow rtscts" is refused
  // just like the reverse order. They come before the --list branch and so hold for it as well.
  if (parsed.appendGiven && parsed.overwriteGiven) {
    throw UsageError("--append and --overwrite cannot be used together");
  }
  if (parsed.rtsGiven && options.line.flow == Flow::RtsCts) {
    throw UsageError("--rts cannot be set with --flow rtscts (RTS is the handshake line then)");
  }
  // Must return before RecordingsOf, which throws when there are no operands.
  if (options.action == Options::Action::List) {
    if (!parsed.positional.empty()) throw UsageError("--list takes no PORT or FILE");
    return options;
  }
  options.recordings = RecordingsOf(parsed.positional);
  CheckRecordings(options);
  return options;
}

std::string IndexPathFor(const std::string& index, const std::string& portName) {
  std::string name = portName;
  for (char& c : name) {
    // A port name such as serial/by-id/x would otherwise lead into folders of that name; it
    // becomes serial_by-id_x.
    if (c == '/') c = '_';
  }
  const std::size_t slash = index.rfind('/');
  // The last dot counts only beyond the first character of the last path part. In "logs.d/idx" the
  // dot is at 4 and the slash at 6, and 4 is not above 7, so there is no extension. In "dir/.idx"
  // the dot at 4 is not above 3 + 1 either.
  const std::size_t dot = index.rfind('.');
  // A leading dot starts a hidden name, not an extension.
  const bool hasExtension =
      dot != std::string::npos && dot > (slash == std::string::npos ? 0 : slash + 1);
  // "logs.d/idx" becomes "logs.d/idx-ttyUSB0".
  if (!hasExtension) return index + "-" + name;
  return index.substr(0, dot) + "-" + name + index.substr(dot);
}

std::string VersionText() { return std::string("tessrin-record ") + TESSRIN_VERSION + "\n"; }

// A raw string, so line breaks and the backslashes of \\.\COM10 go out as typed; a closing
// parenthesis directly followed by a double quote would end it early. The defaults in parentheses
// are plain text and have to follow LineOptions by hand, as the option list has to follow
// kOptionInfos.
std::string HelpText() {
  return R"(Usage: tessrin-record [OPTIONS] PORT FILE
       tessrin-record [OPTIONS] PORT=FILE [PORT=FILE...]
       tessrin-record --list

Records every byte a serial port receives into FILE, unchanged and in order
(no header, no time stamps in the data); FILE - is standard output.
Several PORT=FILE pairs record several ports at once, each into its own file. PORT is a name in /dev
(ttyUSB0), its path (/dev/ttyUSB0) or a link to it (/dev/serial/by-id/...).
Ctrl-C (SIGINT), SIGTERM or a closed terminal (SIGHUP) ends the recording:
everything received is written and synced, and the exit status is 0.

Port settings (the same for every port):
  -b, --baud N          bits per second, any rate the port accepts (115200)
      --data 5|6|7|8    data bits (8)
      --parity none|odd|even|mark|space   (none)
      --stop 1|1.5|2    stop bits (1)
      --flow none|rtscts|xonxoff   flow control (none)
      --dtr on|off      DTR while the port is open (on)
      --rts on|off      RTS while the port is open (on)
                        Both lines are on by default, as other serial tools
                        open a port: many USB devices send only while DTR is
                        set. Use off for a device that resets on DTR.

The file:
  -a, --append          append to an existing FILE
      --overwrite       truncate an existing FILE (otherwise it is refused)
      --mkdir           create FILE's missing folders (otherwise refused)
      --split-size N    start a new part every N bytes (K, M, G: 1024-based)
      --split-every D   start a new part at every multiple of D on the local
                        clock (such as 10m, 1h, 1d)
                        Parts are named by FILE as a strftime pattern
                        (log-%Y%m%d-%H%M%S.bin); without % fields, or when a
                        name repeats, a counter is added (log-0001.bin, ...).
                        The parts put together are exactly the stream. A
                        part is made for its first byte; an existing part
                        name is passed over unless --append or --overwrite.
  -t, --timestamps IDX  write an index to IDX: one line per received chunk
                        "OFFSET COUNT TIME" (offset in the capture file, byte
                        count, UTC time with microseconds), and lines for
                        opening, unplugging, reconnecting and new parts.
                        With several ports the port's name is added to IDX.

The recording:
  -r, --reconnect       when the port goes away, keep the file open, wait
                        for the port to come back under its name and go on
                        appending; also waits for a port missing at start
      --duration D      stop after D (such as 90s, 1h30m)
      --bytes N         stop after N bytes (per port; K, M, G allowed)
      --show text|hex   mirror what arrives to standard output (standard
                        error when it carries the capture, as with FILE -)
                        in tessrin-view's text or hex form; the file still
                        gets exactly the bytes. A terminal that cannot keep
                        up never slows the recording: the mirror leaves
                        bytes out and says how many on a line
                        "== N bytes left out of the mirror". One port only;
                        no progress line while mirroring
  -q, --quiet           no progress line (it is shown once a second only
                        when standard error is a terminal) and no notices

Other:
  -l, --list            list the serial ports with their device path,
                        /dev/serial/by-id link, USB ids, maker, product and
                        serial number
  -h, --help            this text
  -V, --version         the version

Exit status:
  0  stopped by a signal, --duration or --bytes; everything was written
  1  a failure while recording (a write failed, the port was lost without
     --reconnect, a read failed); what was written before is kept
  2  bad command line
  3  a port could not be opened (missing, busy, no permission, settings the
     port refuses)
  4  a capture or index file was refused or could not be created (exists,
     missing folder, no permission)

On Windows (tessrin-record.exe), PORT is a COM port's name: COM5, or
\\.\COM10 as Windows spells the ports from COM10 on (COM10 alone works too).
--list shows the names Device Manager gives them. Ctrl-C, Ctrl-Break and
closing the console window end the recording as the signals do, with exit
status 0. Every option means the same there.
)";
}

}  // namespace recorder
