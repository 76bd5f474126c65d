// tessrin-view itself on real files: the raw bytes of any selection against
// dd's cut of the same range, a split recording read as one stream, offsets
// beyond 4 GiB, and a clear word and status for every input it cannot show.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "recorder/timestamp_index.h"
#include "tests/support/byte_stream.h"
#include "tests/support/temp_folder.h"
#include "tests/support/whole_file.h"
#include "tests/view/program.h"

namespace {

namespace fs = std::filesystem;
using std::chrono::microseconds;
using test_support::ReadWholeFile;
using test_support::WriteWholeFile;
using view_test::Ran;
using view_test::RunToEnd;

const recorder::SystemTime kStart =
    recorder::SystemTime(microseconds(1798023723000000));  // 2026-12-23T11:02:03Z

// The stretch [at, at + count) of the whole stream, also when the recording is split: `at` does
// not start over with a new part, unlike the offsets in the index.
struct Chunk {
  uint64_t at;
  uint64_t count;
  recorder::SystemTime when;
};

// The programs run inside the test's own folder, so tests name files without a path and messages
// show them as given.
class ViewProgram : public ::testing::Test {
 protected:
  Ran View(std::vector<std::string> args) {
    args.insert(args.begin(), TESSRIN_VIEW_BINARY);
    return RunToEnd(args, folder_.Path());
  }
  // The bytes [skip, skip + count) of `file` as dd cuts them; all from
  // `skip` on without a count.
  std::string Dd(const std::string& file, uint64_t skip, std::optional<uint64_t> count) {
    // The flags make skip and count mean bytes while the block size stays at 64 KiB; without them
    // both would count blocks.
    std::vector<std::string> args = {"/bin/dd",
                                     "if=" + file,
                                     "iflag=skip_bytes,count_bytes",
                                     "bs=65536",
                                     "skip=" + std::to_string(skip),
                                     "status=none"};
    if (count) args.push_back("count=" + std::to_string(*count));
    const Ran ran = RunToEnd(args, folder_.Path());
    EXPECT_EQ(ran.status, 0) << ran.err;
    return ran.out;
  }
  std::string Path(const std::string& name) const { return folder_ / name; }

  // `data` as a recording of chunks of 1 to 5000 bytes, 10 ms apart, with
  // an unplugging of two seconds in the middle; into one file, or into
  // parts of `partSize` bytes named by a counter.
  std::vector<Chunk> Record(const std::string& data, const std::string& name,
                            const std::string& index, uint64_t partSize = 0) {
    std::vector<Chunk> chunks;
    std::string lines = recorder::IndexLine(0, 0, kStart, "opened", "ttyUSB0 115200 8N1");
    // The fixed seed repeats the same sizes in every run, so chunks picked by number stay the
    // same.
    test_support::ByteStream sizes(99);
    auto when = kStart;
    uint64_t at = 0;
    int part = 0;
    // The counter has four digits: "p" and 2 give "p-0002.bin".
    auto partName = [&](int n) {
      char text[64];
      std::snprintf(text, sizeof text, "%s-%04d.bin", name.c_str(), n);
      return std::string(text);
    };
    // A part is announced before its first chunk, as the offsets after the line count from that
    // part's start.
    if (partSize) lines += recorder::IndexLine(0, 0, kStart, "part", partName(++part));
    while (at < data.size()) {
      uint8_t r[2];
      sizes.Fill(r, 2);
      // Two random bytes make a number up to 65535, whose remainder gives 1 to 5000; the last
      // chunk takes what is left.
      uint64_t count = std::min<uint64_t>(1 + (r[0] << 8 | r[1]) % 5000, data.size() - at);
      // A chunk must not cross into the next part: at 98000 in the first part of 100000, at most
      // 2000 bytes fit.
      if (partSize) count = std::min(count, partSize * part - at);
      // The time moves on before the chunk is noted, so chunk 0 is stamped 10 ms after the start
      // and chunk 9 at 100 ms.
      when += microseconds(10'000);
      chunks.push_back({at, count, when});
      // Index offsets count within the part: stream position 120000 in part 2 of 100000 is written
      // as 20000. Without parts the position stands as it is.
      lines += recorder::IndexLine(at - (partSize ? partSize * (part - 1) : 0), count, when);
      at += count;
      // The gap follows the first chunk that reaches half of the data. The member doubles as the
      // mark that a gap was written: once it holds a value, no further gap is added.
      if (!unpluggedAt_ && at >= data.size() / 2) {
        unpluggedAt_ = at;
        lines +=
            recorder::IndexLine(at - (partSize ? partSize * (part - 1) : 0), 0, when, "unplugged");
        when += std::chrono::seconds(2);
        lines += recorder::IndexLine(at - (partSize ? partSize * (part - 1) : 0), 0, when,
                                     "reconnected");
      }
      // A new part opens only while data remain, so 300000 bytes in parts of 100000 end with part
      // 3 and no empty part 4.
      if (partSize && at == partSize * part && at < data.size()) {
        lines += recorder::IndexLine(0, 0, when, "part", partName(++part));
      }
    }
    lines += recorder::IndexLine(at - (partSize ? partSize * (part - 1) : 0), 0, when, "stopped");
    EXPECT_TRUE(WriteWholeFile(Path(index), lines));
    if (!partSize) {
      EXPECT_TRUE(WriteWholeFile(Path(name), data));
    } else {
      for (int i = 1; i <= part; ++i) {
        // substr stops at the end of the data, so the last part may be shorter: 250000 bytes leave
        // 50000 for the third.
        EXPECT_TRUE(WriteWholeFile(Path(partName(i)), data.substr(partSize * (i - 1), partSize)));
      }
    }
    return chunks;
  }

  test_support::TempFolder folder_;
  // The stream position of the gap, kept for tests that look for it in the output; empty until
  // Record has written one.
  std::optional<uint64_t> unpluggedAt_;
};

TEST_F(ViewProgram, RawOfAnySelectionIsWhatDdCutsOutOfTheCaptureOrOfItsPartsPutTogether) {
  const std::string data = test_support::RandomBytes(300'000, 7);
  // Both recordings hold the same bytes, so the one joined file serves as dd's input for either.
  const auto whole = Record(data, "cap.bin", "cap.idx");
  const auto parted = Record(data, "p", "p.idx", 100'000);
  ASSERT_TRUE(WriteWholeFile(Path("joined.bin"), data));
  struct Selection {
    std::vector<std::string> args;
    uint64_t skip;
    std::optional<uint64_t> count;
  };
  // Built anew for each recording, because the cuts at part ends move the chunks and with them the
  // positions that belong to a time.
  auto selections = [](const std::vector<Chunk>& chunks) {
    const Chunk& a = chunks[10];
    const Chunk& b = chunks[chunks.size() - 10];
    // A time selects whole chunks. From 105 ms on, the first is chunk 10 at 110 ms; up to 30 ms
    // takes in chunk 2, stamped exactly then, so the cut ends where chunk 3 starts. An offset of
    // 300000 is the very end: a success with no bytes.
    return std::vector<Selection>{
        {{}, 0, std::nullopt},
        {{"--offset", "12345", "--length", "1"}, 12345, 1},
        {{"--offset", "99999", "--length", "100002"}, 99999, 100002},  // across two parts
        {{"--offset", "64K"}, 65536, std::nullopt},
        {{"--length", "0"}, 0, 0},
        {{"--offset", "300000"}, 300000, std::nullopt},
        {{"--from", recorder::UtcTimeText(a.when), "--to", recorder::UtcTimeText(b.when)},
         a.at,
         b.at + b.count - a.at},
        {{"--from", "+00:00:00.105", "--length", "77"}, chunks[10].at, 77},
        {{"--to", "+0.03"}, 0, chunks[3].at},
    };
  };
  // The split recording is named by its middle part, yet offsets must count from the start of the
  // first.
  for (const auto& [file, chunks] :
       {std::pair{"cap.bin", whole}, std::pair{"p-0002.bin", parted}}) {
    for (const Selection& s : selections(chunks)) {
      std::vector<std::string> args = {"--raw", file};
      args.insert(args.end(), s.args.begin(), s.args.end());
      const Ran ran = View(args);
      const std::string what = std::string(file) + " " + ::testing::PrintToString(s.args);
      EXPECT_EQ(ran.status, 0) << what << ": " << ran.err;
      // Compared inside EXPECT_TRUE, so a failure reports the size instead of printing up to
      // 300000 bytes.
      EXPECT_TRUE(ran.out == Dd("joined.bin", s.skip, s.count))
          << what << ": " << ran.out.size() << " bytes";
    }
  }
}

TEST_F(ViewProgram, ASplitRecordingViewsAsOneStreamWithItsPartsAndGapMarkedInPlace) {
  // The first half has no line end and runs over the boundary at 100000; the second half is
  // nothing but line ends.
  const std::string data = std::string(150'000, 'a') + std::string(150'000, '\n');
  Record(data, "p", "p.idx", 100'000);
  const Ran hex =
      View({"--hex", "--utc", "p-0003.bin"});  // its index found beside it by the counter
  ASSERT_EQ(hex.status, 0) << hex.err;
  EXPECT_EQ(hex.err, "");
  EXPECT_NE(hex.out.find("  == part p-0002.bin at byte 100000\n"), std::string::npos);
  EXPECT_NE(hex.out.find("  == part p-0003.bin at byte 200000\n"), std::string::npos);
  ASSERT_TRUE(unpluggedAt_);
  EXPECT_NE(hex.out.find("  == reconnected at byte " + std::to_string(*unpluggedAt_) +
                         " after a gap of 2.000000 s\n"),
            std::string::npos);
  // 0x493d0 is 299984, the last full row before 300000.
  EXPECT_NE(hex.out.find("  000493d0: 0a0a"), std::string::npos);  // the last row, in the last part
  // The way back must drop the relative times and the marked lines for parts and gap, leaving the
  // bytes alone. The shell line is one argument with spaces, so both programs in it get the
  // emulator where there is one.
  const Ran back = RunToEnd({"/bin/sh", "-c",
                             std::string(TESSRIN_VIEW_BINARY) + " --hex --relative p-0001.bin | " +
                                 TESSRIN_VIEW_BINARY + " --parse hex --timed -"},
                            folder_.Path());
  EXPECT_TRUE(back.out == data) << back.err;
}

TEST_F(ViewProgram, StatsPlotAndLocalTimesOfASplitRecording) {
  const std::string data = test_support::RandomBytes(250'000, 9);
  const auto chunks = Record(data, "p", "p.idx", 100'000);
  ASSERT_TRUE(unpluggedAt_);
  const Ran stats = View({"--stats", "--utc", "p-0001.bin"});
  ASSERT_EQ(stats.status, 0) << stats.err;
  std::istringstream lines(stats.out);
  // Three parts and the total. A line that is not there stays an empty string, so the checks below
  // fail with a message.
  std::vector<std::string> line(4);
  for (std::string& l : line) std::getline(lines, l);
  EXPECT_EQ(line[0].rfind("part p-0001.bin: 100000 bytes from 2026-12-23T11:02:03.000000Z to ", 0),
            0u)
      << line[0];
  EXPECT_EQ(line[1].rfind("part p-0002.bin: 100000 bytes", 0), 0u) << line[1];
  // Half of 250000 is 125000, and a chunk has at most 5000 bytes, so the gap falls before 130000
  // and thus inside part 2.
  EXPECT_NE(line[1].find(", 1 gap of 2.000000 s in all"), std::string::npos) << line[1];
  EXPECT_EQ(line[2].rfind("part p-0003.bin: 50000 bytes", 0), 0u) << line[2];
  EXPECT_EQ(line[3].rfind("all: 250000 bytes", 0), 0u) << line[3];
  // Every chunk written counts, also those shortened at a part's end.
  const std::string summary = std::to_string(chunks.size()) + " chunks, 1 gap of 2.000000 s in all";
  EXPECT_NE(line[3].find(summary), std::string::npos) << line[3];

  const Ran plot = View({"--plot", "rate.svg", "p-0002.bin"});
  ASSERT_EQ(plot.status, 0) << plot.err;
  const std::string svg = ReadWholeFile(Path("rate.svg"));
  EXPECT_EQ(svg.rfind("<svg ", 0), 0u);
  EXPECT_NE(svg.find("<title>gap 2.000000 s</title>"), std::string::npos);
  // Asked for part 2 alone, the plot still has to name all three parts.
  for (const char* text : {">p-0001.bin</text>", ">p-0002.bin</text>", ">p-0003.bin</text>",
                           ">bytes per second</text>", ">time (local)</text>"}) {
    EXPECT_NE(svg.find(text), std::string::npos) << text;
  }

  // Local time is the time zone's: Berlin is an hour ahead of UTC in December.
  const Ran local = RunToEnd({"/usr/bin/env", "TZ=Europe/Berlin", TESSRIN_VIEW_BINARY, "--hex",
                              "--from", "2026-12-23 12:02:03.1", "--length", "16", "p-0001.bin"},
                             folder_.Path());
  ASSERT_EQ(local.status, 0) << local.err;
  // The start is 11:02:03 UTC, so 12:02:03.1 in Berlin is 100 ms later, the stamp of this chunk.
  const Chunk& tenth = chunks[9];  // 100 ms after the start
  char row[32];
  // The row must start at the chunk's own offset, not at a multiple of 16 below it.
  std::snprintf(row, sizeof row, "  %08llx: ", static_cast<unsigned long long>(tenth.at));
  // Only the start of the output is compared; the bytes in the row are random.
  EXPECT_EQ(local.out.rfind(std::string("2026-12-23 12:02:03.100000") + row, 0), 0u) << local.out;
}

TEST_F(ViewProgram, OffsetsBeyondFourGibibytesAreShownAndCutRight) {
  const uint64_t five = 5ull << 30;
  { std::ofstream file(Path("big.bin"), std::ios::binary); }
  // Growing the file this way reads as zeros without writing 5 GiB of them.
  fs::resize_file(Path("big.bin"), five);
  std::ofstream(Path("big.bin"), std::ios::binary | std::ios::app) << "tail of it";
  // The second chunk is the 10 bytes of the tail, one second after the first, hence the :04 in the
  // row.
  ASSERT_TRUE(WriteWholeFile(Path("big.idx"),
                             recorder::IndexLine(0, five, kStart) +
                                 recorder::IndexLine(five, 10, kStart + std::chrono::seconds(1))));
  const Ran hex = View({"--hex", "--utc", "--offset", "5G", "big.bin"});
  EXPECT_EQ(hex.status, 0) << hex.err;
  // 5 GiB is 140000000 in hex, nine digits; an offset cut to 32 bits would show 40000000.
  EXPECT_EQ(hex.out,
            "2026-12-23T11:02:04.000000Z  140000000: 7461 696c 206f 6620 6974                 tail "
            "of it\n");
  // Five bytes further skips "tail " and leaves the rest.
  EXPECT_EQ(View({"--raw", "--offset", std::to_string(five + 5), "big.bin"}).out, "of it");
}

TEST_F(ViewProgram, InputItCannotShowGetsAClearWordAndAStatus) {
  // The lines start at 0, 4 and 8, and the file has 14 bytes; the index files below are made to
  // fit or miss these numbers.
  ASSERT_TRUE(WriteWholeFile(Path("cap.bin"), "one\ntwo\nthree\n"));
  ASSERT_TRUE(WriteWholeFile(Path("empty.bin"), ""));
  fs::create_directory(Path("folder"));
  // Nothing writes to this FIFO, so a plain open for reading would block; the hang guard would
  // then turn up as status -1.
  ASSERT_EQ(::mkfifo(Path("fifo").c_str(), 0600), 0);
  ASSERT_TRUE(WriteWholeFile(Path("junk.idx"), test_support::RandomBytes(4000, 3)));
  ASSERT_TRUE(WriteWholeFile(Path("other.idx"), recorder::IndexLine(0, 4000, kStart)));
  // The third line starts at 2 although the second already reached 8.
  ASSERT_TRUE(WriteWholeFile(Path("backwards.idx"), recorder::IndexLine(0, 4, kStart) +
                                                        recorder::IndexLine(4, 4, kStart) +
                                                        recorder::IndexLine(2, 4, kStart)));
  // The two chunks cover all 14 bytes; "cut.idx" adds a last line that breaks off within its time
  // and has no line end.
  const std::string good = recorder::IndexLine(0, 8, kStart) + recorder::IndexLine(8, 6, kStart);
  ASSERT_TRUE(WriteWholeFile(Path("cut.idx"), good + "14 0 2026-12-23T11:0"));
  // Status 0 means the capture was shown, with or without a warning, 1 that it could not be, and 2
  // that the command line was wrong. The same index can give 0 or, with --strict, 1.
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string says;  // on standard error; empty: nothing at all
  } cases[] = {
      {{"missing.bin"}, 1, "missing.bin: no such file"},
      {{"folder"}, 1, "folder: a folder, not a capture file"},
      {{"fifo"}, 1, "fifo: a FIFO"},
      {{"empty.bin"}, 1, "empty.bin: empty"},
      {{"--index", "junk.idx", "cap.bin"},
       0,
       "junk.idx:1: not an index line; viewing without times"},
      {{"--strict", "--index", "junk.idx", "cap.bin"}, 1, "junk.idx:1: not an index line"},
      {{"--index", "other.idx", "cap.bin"},
       0,
       "other.idx:1: offset 0+4000 runs beyond the capture"},
      {{"--index", "backwards.idx", "cap.bin"},
       0,
       "backwards.idx:3: offset 2 runs backwards; viewing without times from here"},
      {{"--strict", "--index", "backwards.idx", "cap.bin"},
       1,
       "backwards.idx:3: offset 2 runs backwards"},
      {{"--index", "missing.idx", "cap.bin"},
       0,
       "missing.idx: no such index file; viewing without times"},
      {{"--index", "cut.idx", "--strict", "cap.bin"}, 0, ""},
      {{"cap.bin"}, 0, "no index beside cap.bin (looked for"},
      {{"--raw", "cap.bin"}, 0, ""},
      {{"--stats", "cap.bin"}, 1, "--stats need an index"},
      {{"--offset", "1K", "cap.bin"}, 1, "--offset 1024 lies beyond the end (14 bytes)"},
      {{"--bogus", "cap.bin"}, 2, "unknown option --bogus"},
      {{"--from", "yesterday", "--index", "cut.idx", "cap.bin"},
       2,
       "--from: not a time: yesterday"},
  };
  for (const Case& c : cases) {
    const Ran ran = View(c.args);
    const std::string what = ::testing::PrintToString(c.args);
    EXPECT_EQ(ran.status, c.status) << what << ": " << ran.err;
    // An empty `says` is the stricter case: one stray warning fails it.
    if (c.says.empty()) {
      EXPECT_EQ(ran.err, "") << what;
    } else {
      EXPECT_NE(ran.err.find(c.says), std::string::npos) << what << ": " << ran.err;
    }
  }
  // Without times from the refused line on; the bytes all there.
  const Ran partly = View({"--utc", "--index", "backwards.idx", "cap.bin"});
  // The third line starts at byte 8, where the refused index line would have applied. Its dashes
  // are as wide as a time, so the text stays in its column.
  EXPECT_EQ(partly.out,
            "2026-12-23T11:02:03.000000Z  one\\n\n"
            "2026-12-23T11:02:03.000000Z  two\\n\n"
            "---------------------------  three\\n\n");
  // A cut last line is where a killed recorder stopped: the lines before it hold.
  EXPECT_EQ(View({"--relative", "--index", "cut.idx", "cap.bin"}).out,
            "+00:00:00.000000  one\\n\n+00:00:00.000000  two\\n\n+00:00:00.000000  three\\n\n");
  // Random bytes are a capture like any other.
  ASSERT_TRUE(WriteWholeFile(Path("random.bin"), test_support::RandomBytes(100'000, 5)));
  // There is no index beside this file, so the text has no times and the parser is called without
  // --timed. The first program's warnings go to standard error and stay out of the pipe.
  const Ran back = RunToEnd({"/bin/sh", "-c",
                             std::string(TESSRIN_VIEW_BINARY) + " random.bin | " +
                                 TESSRIN_VIEW_BINARY + " --parse text -"},
                            folder_.Path());
  EXPECT_TRUE(back.out == ReadWholeFile(Path("random.bin"))) << back.err;
}

}  // namespace
