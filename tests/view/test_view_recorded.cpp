// tessrin-view on what the real tessrin-record recorded from virtual ports
// (socat pseudo-terminals linked into /dev): the time of every line against
// when it was sent and when it was in the file, the unplugging and its gap
// in their place; and --follow on a live recording that splits into parts,
// and on a capture that is truncated and replaced under it. Needs root (or
// a writable /dev) for the links, and socat. Every wait is for a condition.
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/byte_stream.h"
#include "tests/support/feeder.h"
#include "tests/support/temp_folder.h"
#include "tests/support/virtual_port.h"
#include "tests/support/whole_file.h"
#include "tests/view/program.h"
#include "view/form_parser.h"
#include "view/index_line.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test_support::Feeder;
using test_support::ReadWholeFile;
using test_support::VirtualPort;
using view_test::Background;
using view_test::Eventually;

using SystemClock = std::chrono::system_clock;

view::Micros Now() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             SystemClock::now().time_since_epoch())
      .count();
}

// Where two byte strings part, for the failure message.
std::string Difference(const std::string& got, const std::string& want) {
  std::size_t i = 0;
  while (i < got.size() && i < want.size() && got[i] == want[i]) ++i;
  return "got " + std::to_string(got.size()) + " bytes, want " + std::to_string(want.size()) +
         ", first difference at " + std::to_string(i);
}

uint64_t SizeOf(const std::string& path) {
  return static_cast<uint64_t>(std::max(0LL, test_support::FileSize(path)));
}

// What a viewer has written so far up to its last whole line: a view read
// while it grows may end inside a line, even inside an escape.
std::string WholeLines(const std::string& view) {
  const std::size_t end = view.rfind('\n');
  return end == std::string::npos ? std::string() : view.substr(0, end + 1);
}

// The bytes of a view, read back; marked lines are kept apart.
struct ReadBack {
  std::string bytes;
  std::vector<std::string> marks;
};
ReadBack Parse(const std::string& view, bool timed) {
  ReadBack back;
  std::istringstream in(WholeLines(view));
  std::string line, error;
  while (std::getline(in, line)) {
    if (view::IsMarkedLine(line, timed)) {
      back.marks.push_back(line.substr(line.find("== ") + 3));
    } else {
      EXPECT_TRUE(view::ParseTextLine(line, timed, back.bytes, error)) << error << ": " << line;
    }
  }
  return back;
}

// The bytes of a timed hex view; its rows must follow each other.
std::string ParseHex(const std::string& view) {
  std::istringstream in(WholeLines(view));
  std::string line, bytes, error;
  while (std::getline(in, line)) {
    const uint64_t expected = bytes.size();
    uint64_t offset = expected;
    if (!view::ParseHexLine(line, true, bytes, offset, error) || offset != expected) {
      ADD_FAILURE() << (error.empty() ? "a row out of its place" : error) << ": " << line;
      break;
    }
  }
  return bytes;
}

class ViewOfARecording : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::access("/dev", W_OK) != 0) GTEST_SKIP() << "the port links need a writable /dev (root)";
    fs::create_directories(files_);
  }
  std::string NewPortName() {
    static int serial = 0;
    return "ttyView" + std::to_string(::getpid()) + "x" + std::to_string(++serial);
  }
  std::unique_ptr<VirtualPort> Plug(const std::string& name) {
    auto port = std::make_unique<VirtualPort>("/dev/" + name, folder_ / ("far-" + name));
    EXPECT_TRUE(port->Ready()) << "socat could not make the virtual port";
    return port;
  }
  std::unique_ptr<Background> Start(const std::string& program,
                                    const std::vector<std::string>& args) {
    static int serial = 0;
    ++serial;
    std::vector<std::string> all = {program};
    all.insert(all.end(), args.begin(), args.end());
    return std::make_unique<Background>(all, files_, folder_ / ("out-" + std::to_string(serial)),
                                        folder_ / ("err-" + std::to_string(serial)));
  }
  std::string File(const std::string& name) const { return files_ + "/" + name; }

  test_support::TempFolder folder_;
  std::string files_ = folder_ / "files";
};

TEST_F(ViewOfARecording, EveryLineHasTheTimeItArrivedAndTheUnpluggingStandsWithItsGap) {
  const std::string name = NewPortName();
  auto port = Plug(name);
  auto recorder = Start(TESSRIN_RECORD_BINARY, {"--reconnect", "-t", "cap.idx", name, "cap.bin"});
  ASSERT_TRUE(Eventually([&] {
    return recorder->Err().find("recording " + name) != std::string::npos;
  })) << recorder->Err();
  struct Sent {
    std::string line;
    view::Micros before, after;  // the index's time of its first byte lies between
  };
  std::vector<Sent> sent;
  uint64_t total = 0;
  auto send = [&](Feeder& feeder, int k) {
    Sent s{"line " + std::to_string(k) + " \x01\xff|\r\n", 0, 0};
    const uint64_t indexBefore = SizeOf(File("cap.idx"));
    s.before = Now();
    feeder.Send(s.line);
    ASSERT_TRUE(feeder.WaitSent(60s));
    total += s.line.size();
    // The recorder stamps a chunk as it writes its index line, after the
    // bytes reached the file: the upper bound is taken once both have.
    ASSERT_TRUE(Eventually(
        [&] { return SizeOf(File("cap.bin")) >= total && SizeOf(File("cap.idx")) > indexBefore; }));
    s.after = Now();
    sent.push_back(s);
  };
  {
    Feeder feeder(port->FarPath());
    for (int k = 0; k < 10; ++k) send(feeder, k);
  }
  const uint64_t unpluggedAt = total;
  const view::Micros killed = Now();
  port->Kill();
  ASSERT_TRUE(Eventually([&] { return recorder->Err().find("unplugged") != std::string::npos; }));
  port.reset();
  port = Plug(name);
  ASSERT_TRUE(Eventually([&] { return recorder->Err().find("reconnected") != std::string::npos; }));
  const view::Micros reconnected = Now();
  {
    Feeder feeder(port->FarPath());
    for (int k = 10; k < 20; ++k) send(feeder, k);
  }
  recorder->Signal(SIGINT);
  ASSERT_EQ(recorder->Wait(), 0) << recorder->Err();

  const view_test::Ran view =
      view_test::RunToEnd({TESSRIN_VIEW_BINARY, "--utc", "cap.bin"}, files_);
  ASSERT_EQ(view.status, 0) << view.err;
  EXPECT_EQ(view.err, "");
  std::istringstream in(view.out);
  std::string line;
  std::size_t next = 0;
  std::vector<std::string> marks;
  while (std::getline(in, line)) {
    const std::size_t gap = line.find("  ");
    ASSERT_NE(gap, std::string::npos) << line;
    const auto time = view::ParseUtcTime(line.substr(0, gap));
    ASSERT_TRUE(time) << line;
    if (view::IsMarkedLine(line, true)) {
      marks.push_back(line.substr(gap + 5));
      if (line.find("unplugged") != std::string::npos) {
        EXPECT_EQ(next, 10u) << "the unplugging out of its place";
      }
      continue;
    }
    std::string bytes, error;
    ASSERT_TRUE(view::ParseTextLine(line, true, bytes, error)) << error;
    ASSERT_LT(next, sent.size());
    EXPECT_EQ(bytes, sent[next].line);
    EXPECT_GE(*time, sent[next].before) << line;
    EXPECT_LE(*time, sent[next].after) << line;
    ++next;
  }
  EXPECT_EQ(next, sent.size());
  ASSERT_EQ(marks.size(), 4u) << view.out;
  EXPECT_EQ(marks[0].rfind("opened " + name + " 115200 8N1 at byte 0", 0), 0u) << marks[0];
  EXPECT_EQ(marks[1], "unplugged at byte " + std::to_string(unpluggedAt));
  const std::string reconnection =
      "reconnected at byte " + std::to_string(unpluggedAt) + " after a gap of ";
  ASSERT_EQ(marks[2].rfind(reconnection, 0), 0u) << marks[2];
  const double gapSeconds = std::stod(marks[2].substr(reconnection.size()));
  EXPECT_GT(gapSeconds, 0);
  EXPECT_LE(gapSeconds * 1e6, static_cast<double>(reconnected - killed) + 1);
  EXPECT_EQ(marks[3], "stopped at byte " + std::to_string(total));
}

TEST_F(ViewOfARecording, FollowShowsEveryByteOnceInOrderAcrossTheParts) {
  const std::string name = NewPortName();
  auto port = Plug(name);
  auto recorder =
      Start(TESSRIN_RECORD_BINARY, {"--split-size", "64K", "-t", "run.idx", name, "cap.bin"});
  ASSERT_TRUE(Eventually([&] {
    return recorder->Err().find("recording " + name) != std::string::npos;
  })) << recorder->Err();
  const std::string data = test_support::RandomBytes(300'000, 11) + "\n";
  // The recorder makes a part when its first byte comes: the viewers start
  // once the first one is there, and the rest comes while they follow.
  Feeder feeder(port->FarPath());
  feeder.Send(data.substr(0, 1000));
  ASSERT_TRUE(feeder.WaitSent(60s));
  ASSERT_TRUE(Eventually([&] { return SizeOf(File("cap-0001.bin")) > 0; })) << recorder->Err();
  auto raw =
      Start(TESSRIN_VIEW_BINARY, {"--follow-start", "--raw", "--index", "run.idx", "cap-0001.bin"});
  auto text =
      Start(TESSRIN_VIEW_BINARY, {"--follow-start", "--utc", "--index", "run.idx", "cap-0001.bin"});
  auto hex = Start(TESSRIN_VIEW_BINARY,
                   {"--follow-start", "--hex", "--relative", "--index", "run.idx", "cap-0001.bin"});
  ASSERT_TRUE(Eventually([&] { return raw->Out().size() >= 1000; })) << raw->Err();
  feeder.Send(data.substr(1000));
  ASSERT_TRUE(Eventually([&] { return raw->Out().size() >= data.size(); })) << raw->Err();
  ASSERT_TRUE(Eventually([&] { return Parse(text->Out(), true).bytes.size() >= data.size(); }))
      << text->Err();
  // The last row is shown although it is not full.
  ASSERT_TRUE(Eventually([&] { return ParseHex(hex->Out()).size() >= data.size(); })) << hex->Err();
  EXPECT_TRUE(ParseHex(hex->Out()) == data) << Difference(ParseHex(hex->Out()), data);
  EXPECT_TRUE(raw->Out() == data) << Difference(raw->Out(), data);
  const ReadBack back = Parse(text->Out(), true);
  EXPECT_TRUE(back.bytes == data) << Difference(back.bytes, data);
  for (const char* part : {"part cap-0002.bin at byte 65536", "part cap-0005.bin at byte 262144"}) {
    EXPECT_NE(std::find(back.marks.begin(), back.marks.end(), part), back.marks.end()) << part;
  }
  EXPECT_EQ(raw->Err(), "");
  EXPECT_EQ(text->Err(), "");
  recorder->Signal(SIGINT);
  EXPECT_EQ(recorder->Wait(), 0) << recorder->Err();
}

TEST_F(ViewOfARecording, FollowStartsOverWhenTheCaptureIsTruncatedOrReplaced) {
  ASSERT_TRUE(test_support::WriteWholeFile(File("live.bin"), "first\n"));
  auto viewer = Start(TESSRIN_VIEW_BINARY, {"--follow-start", "--no-index", "live.bin"});
  ASSERT_TRUE(Eventually([&] { return viewer->Out() == "first\\n\n"; }))
      << viewer->Out() << viewer->Err();
  fs::resize_file(File("live.bin"), 0);
  ASSERT_TRUE(Eventually([&] {
    return viewer->Out().find("== capture truncated: starting over\n") != std::string::npos;
  })) << viewer->Out();
  std::ofstream(File("live.bin"), std::ios::binary | std::ios::app) << "second\n";
  ASSERT_TRUE(Eventually([&] { return viewer->Out().find("second\\n\n") != std::string::npos; }))
      << viewer->Out();
  ASSERT_TRUE(test_support::WriteWholeFile(File("new.bin"), "third, a new recording\n"));
  fs::rename(File("new.bin"), File("live.bin"));
  ASSERT_TRUE(Eventually([&] {
    return viewer->Out().find("third, a new recording\\n\n") != std::string::npos;
  })) << viewer->Out();
  EXPECT_EQ(viewer->Out(),
            "first\\n\n== capture truncated: starting over\nsecond\\n\n== capture replaced: "
            "starting over\n"
            "third, a new recording\\n\n");
}

}  // namespace
