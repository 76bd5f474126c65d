#include "view/options.h"

#include <string_view>
#include <vector>

namespace view {

namespace {

// "4096", "64K", "1G": K, M, G and T multiply by 1024, 1024^2 ...
std::optional<uint64_t> Size(std::string_view text) {
  if (text.empty()) return std::nullopt;
  uint64_t value = 0;
  std::size_t i = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    const uint64_t next = value * 10 + static_cast<uint64_t>(text[i] - '0');
    if (next / 10 != value) return std::nullopt;
    value = next;
  }
  if (i == 0) return std::nullopt;
  if (i == text.size()) return value;
  if (i + 1 != text.size()) return std::nullopt;
  int shift = 0;
  switch (text[i]) {
    case 'K':
    case 'k':
      shift = 10;
      break;
    case 'M':
    case 'm':
      shift = 20;
      break;
    case 'G':
    case 'g':
      shift = 30;
      break;
    case 'T':
    case 't':
      shift = 40;
      break;
    default:
      return std::nullopt;
  }
  if (value > (UINT64_MAX >> shift)) return std::nullopt;
  return value << shift;
}

}  // namespace

std::string UsageText() {
  return "usage: tessrin-view [OPTIONS] FILE\n"
         "Shows a capture of tessrin-record or Tessrin: as text, hex or raw bytes,\n"
         "with the time of each line from its index.\n"
         "  --hex                 offset, 16 bytes in hex and the printable column\n"
         "  --raw                 exactly the bytes of the selection\n"
         "  --index IDX           the index (found by itself beside FILE where safe)\n"
         "  --no-index            no times, no events\n"
         "  --utc | --relative    times in UTC, or since the start (default: local)\n"
         "  --from TIME, --to TIME        the bytes that arrived from/to a time\n"
         "  --offset N, --length N        the bytes from offset N, N bytes (K, M, G)\n"
         "  -f, --follow          follow the growing capture from its end\n"
         "  -F, --follow-start    follow it from its start\n"
         "  --stats               bytes, duration, rates, chunks and gaps per part\n"
         "  --plot FILE.svg       a picture of bytes per second over the recording\n"
         "  --strict              a fault in the index is an error\n"
         "  --parse text|hex      read a view (FILE, or - for standard input) back\n"
         "                        into its bytes; --timed: its lines carry times\n"
         "  -h, --help, -V, --version\n"
         "See tessrin-view(1) and tessrin-index(5).\n";
}

std::optional<Options> ParseOptions(int argc, const char* const* argv, std::string& error) {
  Options o;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    std::optional<std::string> inlineValue;
    if (arg.rfind("--", 0) == 0) {
      if (const std::size_t eq = arg.find('='); eq != std::string::npos) {
        inlineValue = arg.substr(eq + 1);
        arg = arg.substr(0, eq);
      }
    }
    auto value = [&]() -> std::optional<std::string> {
      if (inlineValue) return inlineValue;
      if (i + 1 >= argc) {
        error = arg + " needs a value";
        return std::nullopt;
      }
      return std::string(argv[++i]);
    };
    auto size = [&](std::optional<uint64_t>& into) {
      const auto text = value();
      if (!text) return false;
      into = Size(*text);
      if (!into) error = arg + ": not a byte count: " + *text;
      return into.has_value();
    };
    if (arg == "--hex") {
      o.form = Form::Hex;
    } else if (arg == "--raw") {
      o.form = Form::Raw;
    } else if (arg == "--index") {
      if (!(o.index = value())) return std::nullopt;
    } else if (arg == "--no-index") {
      o.noIndex = true;
    } else if (arg == "--utc") {
      o.style = TimeStyle::Utc;
    } else if (arg == "--relative") {
      o.style = TimeStyle::Relative;
    } else if (arg == "--from") {
      if (!(o.from = value())) return std::nullopt;
    } else if (arg == "--to") {
      if (!(o.to = value())) return std::nullopt;
    } else if (arg == "--offset") {
      if (!size(o.offset)) return std::nullopt;
    } else if (arg == "--length") {
      if (!size(o.length)) return std::nullopt;
    } else if (arg == "-f" || arg == "--follow") {
      o.follow = true;
    } else if (arg == "-F" || arg == "--follow-start") {
      o.follow = o.followFromStart = true;
    } else if (arg == "--stats") {
      o.stats = true;
    } else if (arg == "--plot") {
      if (!(o.plot = value())) return std::nullopt;
    } else if (arg == "--strict") {
      o.strict = true;
    } else if (arg == "--parse") {
      const auto form = value();
      if (!form) return std::nullopt;
      if (*form == "text") {
        o.parse = Form::Text;
      } else if (*form == "hex") {
        o.parse = Form::Hex;
      } else {
        error = "--parse takes text or hex, not " + *form;
        return std::nullopt;
      }
    } else if (arg == "--timed") {
      o.timed = true;
    } else if (arg == "-h" || arg == "--help") {
      o.help = true;
    } else if (arg == "-V" || arg == "--version") {
      o.version = true;
    } else if (arg == "-" || arg.empty() || arg[0] != '-') {
      files.push_back(arg);
    } else {
      error = "unknown option " + arg;
      return std::nullopt;
    }
  }
  if (o.help || o.version) return o;
  if (files.size() != 1) {
    error = files.empty() ? "no FILE given" : "one FILE only";
    return std::nullopt;
  }
  o.file = files.front();
  if (o.index && o.noIndex) {
    error = "--index and --no-index exclude each other";
    return std::nullopt;
  }
  if (o.follow && (o.stats || o.plot || o.to || o.length)) {
    error = "--follow goes on without end: not with --stats, --plot, --to or --length";
    return std::nullopt;
  }
  if (o.noIndex && (o.from || o.to)) {
    error = "--from and --to need the index";
    return std::nullopt;
  }
  if (o.file == "-" && !o.parse) {
    error = "FILE is a capture file, not standard input";
    return std::nullopt;
  }
  return o;
}

}  // namespace view
