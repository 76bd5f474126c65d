/*
 * Takes parsed options through to an exit status: help, version and parsing back return early, and
 * the rest checks the capture, settles on an index and turns the options into a range of stream
 * offsets. That range is then written once, or the view goes on in Follow as the files change;
 * statistics and plots are made from the index instead. One Recording is shared by the index
 * stream and the writer, so its parts must be settled before offsets are computed. The index is
 * read in separate passes through Scan, the first of which decides whether it can be used.
 */
#include "view/run.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <system_error>

#include "view/form_parser.h"
#include "view/index_finding.h"
#include "view/index_stream.h"
#include "view/platform.h"
#include "view/rate_plot.h"
#include "view/recording.h"
#include "view/stats.h"
#include "view/view_writer.h"

#ifndef TESSRIN_VERSION
// Used only when the build does not define the macro itself.
#define TESSRIN_VERSION "0"
#endif

namespace view {

namespace {

namespace fs = std::filesystem;

// Messages go to standard error because standard output carries the view or the raw bytes, which
// may be piped on.
void Say(const std::string& text) { std::fprintf(stderr, "tessrin-view: %s\n", text.c_str()); }

class StandardOutput : public Sink {
 public:
  // A short write counts as failure, so a full disk or a closed pipe is not taken for success.
  bool Write(std::string_view bytes) override {
    return std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size();
  }
  bool Flush() override { return std::fflush(stdout) == 0; }
};

// What is wrong with FILE as a capture to view; empty when nothing.
std::string Unviewable(const std::string& file, bool follow) {
  std::error_code error;
  const fs::file_status status = fs::status(file, error);
  if (error || !fs::exists(status)) return file + ": no such file";
  if (fs::is_directory(status)) return file + ": a folder, not a capture file";
  // Tested before the probe below, because opening a FIFO for reading can block until something
  // opens it for writing.
  if (fs::is_fifo(status)) {
    return file +
           ": a FIFO, not a capture file (a view measures and seeks in its file; save the bytes to "
           "a file first)";
  }
  if (!fs::is_regular_file(status)) return file + ": not a regular file";
  std::ifstream probe(file, std::ios::binary);
  if (!probe) return file + ": cannot be read";
  // An empty file is accepted when following, since it may still grow. A failed size query is not
  // taken for emptiness.
  if (!follow && fs::file_size(file, error) == 0 && !error)
    return file + ": empty, nothing to show";
  return {};
}

bool RegularFile(const std::string& path) {
  std::error_code error;
  return fs::is_regular_file(path, error);
}

// --parse: a view back into its bytes, on standard output.
int ParseBack(const Options& o) {
  std::ifstream file;
  std::istream* in = &std::cin;
  if (o.file != "-") {
    file.open(o.file, std::ios::binary);
    if (!file) {
      Say(o.file + ": cannot be read");
      return 1;
    }
    in = &file;
  }
  std::string line, bytes, error;
  uint64_t lineNumber = 0;
  std::optional<uint64_t> expected;
  while (std::getline(*in, line)) {
    ++lineNumber;
    if (!line.empty() && line.back() == '\r') line.pop_back();  // a view saved on Windows
    bytes.clear();
    bool ok;
    if (*o.parse == Form::Hex) {
      uint64_t offset = expected.value_or(0);
      ok = ParseHexLine(line, o.timed, bytes, offset, error);
      if (ok && !bytes.empty()) {
        // The first row with bytes has nothing to be compared with and sets the start. After a row
        // of 16 bytes at offset 64, the next one must begin at 80.
        if (expected && offset != *expected) {
          ok = false;
          error = "the row's offset is not where the one before it ended";
        }
        expected = offset + bytes.size();
      }
    } else {
      ok = ParseTextLine(line, o.timed, bytes, error);
    }
    if (!ok) {
      Say((o.file == "-" ? std::string("standard input") : o.file) + ":" +
          std::to_string(lineNumber) + ": " + error);
      // Bytes of the lines before this one have already been handed to standard output; only the
      // exit status tells that they are incomplete.
      return 1;
    }
    if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size()) return 1;
  }
  return std::fflush(stdout) == 0 ? 0 : 1;
}

// `usable` and `fault` can both be set: entries were read before the fault was met, and `first`
// and `last` cover just those.
struct IndexFacts {
  bool usable = false;
  std::string fault;
  Micros first = 0, last = 0;
  bool timed = false;
};

// One pass over the whole index: whether it fits, its span, and what
// `visit` wants of each entry.
// `growing`: a live recording, whose files may have grown (or gained
// parts) since their sizes were read.
IndexFacts Scan(const std::string& path, Recording& recording, bool growing,
                const std::function<void(const StreamEntry&)>& visit = {}) {
  IndexFacts facts;
  IndexStream stream(path, recording, growing);
  if (!stream.Open()) {
    facts.fault = path + ": cannot be read";
    return facts;
  }
  StreamEntry e;
  for (;;) {
    const auto got = stream.Next(e);
    if (got == IndexStream::Got::Nothing) break;
    if (got == IndexStream::Got::Fault) {
      facts.fault = stream.FaultText();
      break;
    }
    if (!facts.timed) facts.first = e.time;
    facts.timed = true;
    // The maximum rather than the latest entry, so a time that steps back does not shorten the
    // span.
    facts.last = std::max(facts.last, e.time);
    if (visit) visit(e);
  }
  facts.usable = facts.timed;
  if (!facts.timed && facts.fault.empty()) facts.fault = path + ": holds no entries";
  return facts;
}

// Sets up the recording's parts from the index; false with a message when
// the index belongs to another recording.
bool TakeParts(const std::string& index, Recording& recording, std::string& why) {
  std::vector<std::string> names;
  if (!ReadPartNames(index, names, why)) {
    why = index + ": " + why;
    return false;
  }
  // An index that names no parts leaves the recording as the single file it was built with.
  if (names.empty()) return true;
  if (!recording.UseParts(names, why)) {
    why = index + " is not the index of " + recording.File() + ": " + why;
    return false;
  }
  return true;
}

// Shows what is there, waits for a change, then decides whether the same recording has grown or
// another has taken its place. The loop ends only when the output is gone, which counts as
// success.
int Follow(const Options& o, Recording& recording, ViewWriter& writer, IndexStream* index,
           uint64_t start) {
  ChangeWatch watch;
  std::set<std::string> folders;
  auto watchFolderOf = [&](const std::string& path) {
    std::error_code error;
    fs::path folder = fs::absolute(path, error).parent_path();
    // Each folder is watched once however many parts lie in it. It is entered before the attempt,
    // so a failure is reported once and later calls for that folder return true.
    if (!folders.insert(folder.string()).second) return true;
    std::string why;
    if (!watch.Watch(folder.string(), why)) {
      Say(folder.string() + ": cannot watch it: " + why);
      return false;
    }
    return true;
  };
  if (!watchFolderOf(o.file)) return 1;
  if (index != nullptr && !watchFolderOf(index->Path())) return 1;
  // The first part stands for the recording: later ones are added as it
  // goes, a new recording over the same names begins with a new first one.
  const auto identity = [&] { return IdentityOf(recording.Parts().front().path); };
  auto fileId = identity();
  std::optional<FileIdentity> indexId = index ? IdentityOf(index->Path()) : std::nullopt;
  writer.SetLive(true);
  writer.Start(start);
  for (;;) {
    // Repeated on each round because parts may have been added in folders not watched yet. A
    // failure here is reported but does not end the view, unlike the two checks above.
    for (const Part& part : recording.Parts()) watchFolderOf(part.path);
    if (!writer.Show(recording.Size())) {
      if (writer.OutputGone()) return 0;
      // A part that shrank under the view: looked at again below.
    }
    watch.Wait();
    // Sizes are read again before the tests below, which compare the writer's position with the
    // new total.
    const bool sizesHold = recording.Refresh();
    const auto nowId = identity();
    // A replacement needs both identities: a file that cannot be identified at the moment is not
    // taken for a new one.
    bool over = !sizesHold || (nowId && fileId && !(*nowId == *fileId)) ||
                writer.Position() > recording.Size();
    if (index != nullptr) {
      std::error_code error;
      const auto size = fs::file_size(index->Path(), error);
      const auto id = IdentityOf(index->Path());
      // An index shorter than what was already read from it was rewritten, so its entries no
      // longer match the place reached.
      if ((!error && size < index->Consumed()) || (id && indexId && !(*id == *indexId)))
        over = true;
    }
    if (!over) continue;
    const bool replaced = nowId && fileId && !(*nowId == *fileId);
    writer.Mark(std::string("capture ") + (replaced ? "replaced" : "truncated") +
                ": starting over");
    // Assigned in place, since the writer and the index stream were built on this object. The
    // parts are taken again before the index restarts, so that its entries meet the new list.
    recording = Recording(o.file);
    if (index != nullptr) {
      std::string why;
      if (!TakeParts(index->Path(), recording, why)) Say(why);
      index->Restart();
      indexId = IdentityOf(index->Path());
    }
    fileId = identity();
    // From the beginning, not from `start`, which was an offset into the recording that is gone.
    writer.Start(0);
  }
}

}  // namespace

int Run(const Options& o) {
  if (o.help) {
    std::fputs(UsageText().c_str(), stdout);
    return 0;
  }
  if (o.version) {
    std::printf("tessrin-view %s\n", TESSRIN_VERSION);
    return 0;
  }
  if (o.parse) return ParseBack(o);
  if (const std::string why = Unviewable(o.file, o.follow); !why.empty()) {
    Say(why);
    return 1;
  }

  Recording recording(o.file);
  // Raw bytes need the index only for the parts of a split recording and
  // for times; whether there is one is worth a word only where times show.
  const bool wantIndex = !o.noIndex;
  // True when raw bytes are wanted and no option given depends on an index, so trouble with one
  // that was merely looked for goes unmentioned.
  const bool quiet = o.form == Form::Raw && !o.index && !o.from && !o.to && !o.stats && !o.plot;
  std::optional<std::string> index;
  bool found = false;
  if (wantIndex && o.index) {
    if (RegularFile(*o.index)) {
      index = o.index;
    } else {
      Say(*o.index + ": no such index file" + (o.strict ? "" : "; viewing without times"));
      if (o.strict) return 1;
    }
  } else if (wantIndex) {
    const auto candidates = IndexCandidates(o.file);
    for (const std::string& candidate : candidates) {
      if (RegularFile(candidate)) {
        index = candidate;
        found = true;
        break;
      }
    }
    if (!index && !quiet) {
      Say("no index beside " + o.file + " (looked for " + candidates.front() +
          "); viewing without times");
    }
  }

  IndexFacts facts;
  if (index) {
    std::string why;
    bool fits = TakeParts(*index, recording, why);
    if (fits) {
      facts = Scan(*index, recording, o.follow);
      // A file found by its name only is used when all of it fits.
      fits = facts.usable && (!found || facts.fault.empty());
      // An index named by the user is kept despite a later fault: if its 50th entry is bad, the 49
      // before it still serve, unless --strict turns the fault into an exit below.
      if (!fits || !facts.fault.empty()) why = facts.fault;
    }
    if (!fits) {
      if (found && quiet) {
      } else if (found) {
        Say("found " + *index + ", but it does not fit: " + why + "; viewing without times");
      } else {
        Say(why + (o.strict ? "" : "; viewing without times"));
      }
      if (o.strict) return 1;
      index.reset();
      // Drops the parts that TakeParts may have set from the rejected index.
      recording = Recording(o.file);
    } else if (!facts.fault.empty() && o.strict) {
      Say(facts.fault);
      return 1;
    }
  }
  // Tested after the fallback above, so an index that was rejected ends here just like one that
  // was not found.
  if (!index && (o.from || o.to || o.stats || o.plot)) {
    Say(std::string(o.stats  ? "--stats"
                    : o.plot ? "--plot"
                             : "--from and --to") +
        " need an index");
    return 1;
  }

  // The selection, in stream offsets.
  uint64_t begin = 0;
  uint64_t end = recording.Size();
  if (o.from || o.to) {
    std::optional<Micros> from, to;
    if (o.from && !(from = ParseTimeArgument(*o.from, facts.first))) {
      Say("--from: not a time: " + *o.from);
      return 2;
    }
    if (o.to && !(to = ParseTimeArgument(*o.to, facts.first))) {
      Say("--to: not a time: " + *o.to);
      return 2;
    }
    std::optional<uint64_t> fromAt, toAt;
    // With chunks at 10 s, 20 s and 30 s starting at offsets 0, 100 and 250, from 15 s to 20 s
    // selects bytes 100 up to 250: `end` is the start of the first chunk later than `to`.
    Scan(*index, recording, o.follow, [&](const StreamEntry& e) {
      if (!e.IsChunk()) return;
      if (from && !fromAt && e.time >= *from) fromAt = e.at;
      if (to && !toAt && e.time > *to) toAt = e.at;
    });
    // No chunk late enough means an empty selection for `from`, but no limit for `to`.
    if (from) begin = fromAt.value_or(end);
    if (to) end = toAt.value_or(end);
  }
  if (o.offset) {
    if (*o.offset > recording.Size()) {
      Say("--offset " + std::to_string(*o.offset) + " lies beyond the end (" +
          std::to_string(recording.Size()) + " bytes)");
      return 1;
    }
    begin = std::max(begin, *o.offset);
  }
  // The inner minimum keeps the sum from wrapping: begin 100 with the largest possible length
  // gives UINT64_MAX, which `end` then limits.
  if (o.length) end = std::min(end, begin + std::min(*o.length, UINT64_MAX - begin));
  // Limits that cross, such as a `from` later than `to`, give an empty range instead of a negative
  // one.
  if (end < begin) end = begin;

  if (o.stats || o.plot) {
    if (o.stats) {
      Stats stats;
      Scan(*index, recording, o.follow, [&](const StreamEntry& e) {
        const std::size_t part = recording.PartAt(e.at);
        stats.Add(e, part, recording.Parts()[part].name);
      });
      TimeColumn times(o.style, facts.first);
      std::fputs(stats.Report(times).c_str(), stdout);
    }
    if (o.plot) {
      RatePlot plot(facts.first, facts.last);
      Scan(*index, recording, o.follow, [&](const StreamEntry& e) { plot.Add(e); });
      std::ofstream svg(*o.plot, std::ios::binary | std::ios::trunc);
      svg << plot.Svg(fs::path(o.file).filename().string(), o.style, facts.first);
      // The stream stays failed after a failed open or write, so this one test covers those as
      // well as the flush.
      if (!svg.flush()) {
        Say(*o.plot + ": cannot be written");
        return 1;
      }
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
  }

  StandardOutput output;
  ViewWriter writer(recording, o.form, output);
  std::optional<IndexStream> stream;
  std::optional<TimeColumn> times;
  // Raw bytes need no times; a followed split recording learns its new
  // parts from the index all the same.
  if (index && (o.form != Form::Raw || o.follow)) {
    stream.emplace(*index, recording, o.follow);
    if (!stream->Open()) {
      Say(*index + ": cannot be read; viewing without times");
      stream.reset();
    } else {
      times.emplace(o.style, facts.first);
      writer.UseIndex(
          *stream, *times,
          [](const std::string& fault) { Say(fault + "; viewing without times from here"); },
          o.follow);
    }
  }
  if (o.follow) {
    // An explicit offset or time wins over following from the start; without either, only bytes
    // added from now on are shown.
    const uint64_t start = o.offset || o.from ? begin : o.followFromStart ? 0 : recording.Size();
    return Follow(o, recording, writer, stream ? &*stream : nullptr, start);
  }
  writer.Start(begin);
  bool ok = writer.Show(end);
  // Finish stands first so that it runs even when Show failed; the other order would skip it.
  ok = writer.Finish() && ok;
  if (!ok && !writer.OutputGone()) Say(writer.Error());
  // A reader that closed the output early, as `head` does, is not an error.
  return ok || writer.OutputGone() ? 0 : 1;
}

}  // namespace view
