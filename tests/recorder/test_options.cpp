// The command line of tessrin-record: what each form means, and the one-line
// refusal of every bad one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "recorder/options.h"
#include "recorder/quantities.h"

namespace recorder {
namespace {

using std::chrono::milliseconds;
using Args = std::vector<std::string>;

TEST(RecorderOptions, PortFileAndDefaults) {
  const Options options = ParseOptions({"ttyUSB0", "capture.bin"});
  EXPECT_EQ(options.action, Options::Action::Record);
  ASSERT_EQ(options.recordings.size(), 1u);
  EXPECT_EQ(options.recordings[0], (Recording{"ttyUSB0", "capture.bin"}));
  // Comparing with a default LineOptions ties the parser to the struct's defaults; the three
  // checks after it pin values, so a changed default is noticed here too.
  EXPECT_EQ(options.line, LineOptions{});
  EXPECT_EQ(options.line.baud, 115200);
  EXPECT_TRUE(options.line.dtr);
  EXPECT_TRUE(options.line.rts);
  EXPECT_EQ(options.existing, Existing::Refuse);
  // Joined with "||", so a single switch that is on by default fails the check.
  EXPECT_FALSE(options.makeFolders || options.reconnect || options.quiet);
  EXPECT_TRUE(options.timestamps.empty());
  EXPECT_FALSE(options.splitSize || options.splitEvery || options.duration || options.byteLimit);
}

// A long option takes its value after "=" or as the next argument, and the list mixes both forms.
// The short forms -a, -r, -t and -q are checked through the fields they set. Each value differs
// from its default, so an option that is parsed but not stored shows up.
TEST(RecorderOptions, EveryOptionInBothSpellings) {
  const Options options = ParseOptions({"--baud=12345",
                                        "--data",
                                        "7",
                                        "--parity=mark",
                                        "--stop",
                                        "1.5",
                                        "--flow=xonxoff",
                                        "--dtr",
                                        "off",
                                        "--rts=off",
                                        "-a",
                                        "--mkdir",
                                        "-r",
                                        "-t",
                                        "idx.txt",
                                        "--split-size=64M",
                                        "--split-every",
                                        "1h30m",
                                        "--duration=90s",
                                        "--bytes",
                                        "1G",
                                        "-q",
                                        "/dev/ttyACM0",
                                        "out/%Y.bin"});
  EXPECT_EQ(options.line.baud, 12345);
  EXPECT_EQ(options.line.dataBits, cport::dbSeven);
  EXPECT_EQ(options.line.parity, cport::prMark);
  EXPECT_EQ(options.line.stopBits, cport::sbOne5StopBits);
  EXPECT_EQ(options.line.flow, Flow::XonXoff);
  EXPECT_FALSE(options.line.dtr);
  EXPECT_FALSE(options.line.rts);
  EXPECT_EQ(options.existing, Existing::Append);
  EXPECT_TRUE(options.makeFolders);
  EXPECT_TRUE(options.reconnect);
  EXPECT_EQ(options.timestamps, "idx.txt");
  // M counts in powers of 1024: 64 * 2^20 = 67108864 bytes.
  EXPECT_EQ(options.splitSize, uint64_t{64} << 20);
  // The parts add up: 1h is 3,600,000 ms and 30m is 1,800,000 ms, together 5,400,000.
  EXPECT_EQ(options.splitEvery, milliseconds(5'400'000));
  EXPECT_EQ(options.duration, milliseconds(90'000));
  EXPECT_EQ(options.byteLimit, uint64_t{1} << 30);
  EXPECT_TRUE(options.quiet);
  EXPECT_EQ(options.recordings, (std::vector<Recording>{{"/dev/ttyACM0", "out/%Y.bin"}}));
}

// How operands become recordings. In the pair form the first "=" parts port from file, so
// "ttyUSB1=b=c.bin" is port ttyUSB1 with file b=c.bin. Two operands whose first has no "=" are
// PORT and FILE, even when the second holds one.
TEST(RecorderOptions, SeveralPairsAndWhatEndsTheOptions) {
  EXPECT_EQ(ParseOptions({"ttyUSB0=a.bin", "ttyUSB1=b=c.bin", "ttyS4=d"}).recordings,
            (std::vector<Recording>{{"ttyUSB0", "a.bin"}, {"ttyUSB1", "b=c.bin"}, {"ttyS4", "d"}}));
  // Options may follow the operands; after "--" a leading dash is a name.
  EXPECT_EQ(ParseOptions({"ttyUSB0", "x.bin", "--overwrite"}).existing, Existing::Overwrite);
  EXPECT_EQ(ParseOptions({"--", "ttyUSB0", "-x.bin"}).recordings,
            (std::vector<Recording>{{"ttyUSB0", "-x.bin"}}));
  // A file name holding "=" in the two-operand form.
  EXPECT_EQ(ParseOptions({"ttyUSB0", "a=b.bin"}).recordings,
            (std::vector<Recording>{{"ttyUSB0", "a=b.bin"}}));
}

// These actions need no PORT and FILE, whose absence is otherwise a UsageError. The help request
// also has to survive a bad value earlier on the line: "--baud x" alone would be refused.
TEST(RecorderOptions, ActionsWithoutRecording) {
  EXPECT_EQ(ParseOptions({"--list"}).action, Options::Action::List);
  EXPECT_EQ(ParseOptions({"-l"}).action, Options::Action::List);
  EXPECT_EQ(ParseOptions({"--version"}).action, Options::Action::Version);
  // --help wins over whatever else stands on the line.
  EXPECT_EQ(ParseOptions({"--baud", "x", "--help"}).action, Options::Action::Help);
  EXPECT_EQ(ParseOptions({"-h"}).action, Options::Action::Help);
  EXPECT_NE(HelpText().find("DTR"), std::string::npos);
  EXPECT_NE(HelpText().find("Exit status"), std::string::npos);
}

// One bad command line and the whole message it must give. The text is compared for equality, so a
// reworded message in the parser needs the same change here.
struct Refusal {
  Args args;
  const char* message;
};

// Named in a failure by the refusal it expects.
void PrintTo(const Refusal& refusal, std::ostream* out) { *out << refusal.message; }

// Empty because TestWithParam supplies GetParam(); the class exists to tie the test body to the
// table of cases by name.
class RecorderOptionsRefused : public ::testing::TestWithParam<Refusal> {};

// FAIL() records the failure and returns without throwing, so an accepted command line never
// reaches the handler. Only UsageError is caught; another exception type escapes to the test
// framework and fails the case.
TEST_P(RecorderOptionsRefused, WithOneLineSayingWhy) {
  try {
    ParseOptions(GetParam().args);
    FAIL() << "accepted";
  } catch (const UsageError& error) {
    EXPECT_EQ(std::string(error.what()), GetParam().message);
  }
}

// Some cases rest on how options combine. Ports are compared without "/dev/", so "a=x" and
// "/dev/a=y" name one port. With two ports the index a-b.txt becomes a-b-a.txt and a-b-b.txt, and
// the second is also the capture file of port b. Short options cannot be bundled, so "-qa" is
// unknown as a whole. The baud rate 3000000000 is a whole number but exceeds 2147483647, the
// largest 32-bit signed value, and gets the same message as text that is no number.
INSTANTIATE_TEST_SUITE_P(
    Cases, RecorderOptionsRefused,
    ::testing::Values(
        Refusal{{}, "missing PORT and FILE (try --help)"},
        Refusal{{"ttyUSB0"}, "expected PORT FILE or PORT=FILE pairs, not 'ttyUSB0'"},
        Refusal{{"a", "b", "c"}, "expected PORT FILE or PORT=FILE pairs, not 'a'"},
        Refusal{{"--baud", "fast", "p", "f"},
                "invalid baud rate 'fast' (a whole number of bits per second)"},
        Refusal{{"--baud=0", "p", "f"},
                "invalid baud rate '0' (a whole number of bits per second)"},
        Refusal{{"--baud=9600.5", "p", "f"},
                "invalid baud rate '9600.5' (a whole number of bits per second)"},
        Refusal{{"--baud=3000000000", "p", "f"},
                "invalid baud rate '3000000000' (a whole number of bits per second)"},
        Refusal{{"--data=9", "p", "f"}, "invalid value '9' for --data (5, 6, 7 or 8)"},
        Refusal{{"--parity=n", "p", "f"},
                "invalid value 'n' for --parity (none, odd, even, mark or space)"},
        Refusal{{"--stop=3", "p", "f"}, "invalid value '3' for --stop (1, 1.5 or 2)"},
        Refusal{{"--flow=hw", "p", "f"}, "invalid value 'hw' for --flow (none, rtscts or xonxoff)"},
        Refusal{{"--dtr=yes", "p", "f"}, "invalid value 'yes' for --dtr (on or off)"},
        Refusal{{"--flow=rtscts", "--rts=on", "p", "f"},
                "--rts cannot be set with --flow rtscts (RTS is the handshake line then)"},
        Refusal{{"--append", "--overwrite", "p", "f"},
                "--append and --overwrite cannot be used together"},
        Refusal{{"--split-size=0", "p", "f"},
                "invalid size '0' for --split-size (a byte count, optionally with K, M or G)"},
        Refusal{{"--bytes=12X", "p", "f"},
                "invalid size '12X' for --bytes (a byte count, optionally with K, M or G)"},
        Refusal{{"--split-every=1w", "p", "f"},
                "invalid duration '1w' for --split-every (such as 90s, 30m, 1h30m, 1d)"},
        Refusal{{"--duration=0s", "p", "f"},
                "invalid duration '0s' for --duration (such as 90s, 30m, 1h30m, 1d)"},
        Refusal{{"--timestamps"}, "option --timestamps needs a value"},
        Refusal{{"--timestamps="}, "option --timestamps needs a file name"},
        Refusal{{"--quiet=yes", "p", "f"}, "option --quiet takes no value"},
        Refusal{{"--colour", "p", "f"}, "unknown option '--colour' (try --help)"},
        Refusal{{"-z", "p", "f"}, "unknown option '-z' (try --help)"},
        Refusal{{"-qa", "p", "f"}, "unknown option '-qa' (try --help)"},
        Refusal{{"--list", "ttyUSB0"}, "--list takes no PORT or FILE"},
        Refusal{{"a=x", "/dev/a=y"}, "port /dev/a is given twice"},
        Refusal{{"a=x", "b=x"}, "file x is given twice"}, Refusal{{"=x"}, "a PORT is empty"},
        Refusal{{"a="}, "the FILE for a is empty"},
        Refusal{{"-t", "a-b.txt", "a=x.txt", "b=a-b-b.txt"},
                "the index a-b-b.txt would overwrite a capture file"},
        // A name that would break the line is escaped.
        Refusal{{"--baud", "9\n600", "p", "f"},
                "invalid baud rate '9\\n600' (a whole number of bits per second)"},
        Refusal{{"a\nb=x", "/dev/a\nb=y"}, "port '/dev/a\\nb' is given twice"},
        Refusal{{"--split-size", "4K", "p", "-"},
                "standard output (FILE -) cannot be split into parts"},
        Refusal{{"--show=bytes", "p", "f"}, "invalid value 'bytes' for --show (text or hex)"},
        Refusal{{"--show", "text", "a=x", "b=y"},
                "--show mirrors one port; with several, view each file with tessrin-view"}));

// Without the option nothing is mirrored. A single port may be given in either operand form, and
// mirroring goes together with FILE "-"; two ports are refused in the table above.
TEST(RecorderOptions, ShowTakesTheViewersForms) {
  EXPECT_EQ(ParseOptions({"p", "f"}).show, Show::None);
  EXPECT_EQ(ParseOptions({"--show", "text", "p", "f"}).show, Show::Text);
  EXPECT_EQ(ParseOptions({"--show=hex", "p", "-"}).show, Show::Hex);
  EXPECT_EQ(ParseOptions({"--show=hex", "p=f"}).show, Show::Hex);
}

// The port goes in before the extension, which is looked for in the last path component only: the
// dot in the folder "run.1" does not count, nor does the leading dot of ".idx". Each "/" in a port
// becomes "_", so that the result stays one file name and names no new folders.
TEST(RecorderOptions, IndexNamePerPortWhenSeveralAreRecorded) {
  EXPECT_EQ(IndexPathFor("idx.txt", "ttyUSB0"), "idx-ttyUSB0.txt");
  EXPECT_EQ(IndexPathFor("logs/run.1/idx", "ttyUSB0"), "logs/run.1/idx-ttyUSB0");
  EXPECT_EQ(IndexPathFor(".idx", "ttyS1"), ".idx-ttyS1");
  EXPECT_EQ(IndexPathFor("i.txt", "serial/by-id/usb-x"), "i-serial_by-id_usb-x.txt");
}

// A size is whole digits with an optional unit, and the entire text must match, so a space, a
// fraction or a trailing letter gives nullopt. K, M, G and T are powers of 1024; "M", "MB" and
// "MiB" mean the same. Zero is a valid size here, and it is ParseOptions that refuses it for
// --split-size. The top of the range is checked both by digits and by unit: 17179869184G is 2^34 *
// 2^30 = 2^64, one more than UINT64_MAX.
TEST(RecorderQuantities, Sizes) {
  const std::pair<const char*, std::optional<uint64_t>> cases[] = {
      {"4096", 4096},
      {"64K", 65536},
      {"64k", 65536},
      {"10M", 10u << 20},
      {"10MB", 10u << 20},
      {"10MiB", 10u << 20},
      {"2G", uint64_t{2} << 30},
      {"1T", uint64_t{1} << 40},
      {"512B", 512},
      {"0", 0},
      {"", std::nullopt},
      {"K", std::nullopt},
      {"-1", std::nullopt},
      {"1.5M", std::nullopt},
      {"10X", std::nullopt},
      {"10Mx", std::nullopt},
      {"10 M", std::nullopt},
      {"18446744073709551615", UINT64_MAX},
      {"18446744073709551616", std::nullopt},
      {"17179869184G", std::nullopt},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(ParseSize(text), expected) << text;
}

// A duration is a sum of number and unit parts: 1m30s250ms is 60,000 + 30,000 + 250 = 90,250 ms. A
// bare number means seconds only when it stands alone, so "90" is accepted and "1h30" is not.
// Overflow is refused in a single part as well as in the sum: INT64_MAX milliseconds still fit,
// and 1ms more gives nullopt. "ms" has to be told from "m", or 500ms would be misread.
TEST(RecorderQuantities, Durations) {
  const std::pair<const char*, std::optional<milliseconds>> cases[] = {
      {"90", milliseconds(90'000)},
      {"90s", milliseconds(90'000)},
      {"500ms", milliseconds(500)},
      {"30m", milliseconds(1'800'000)},
      {"1h", milliseconds(3'600'000)},
      {"1h30m", milliseconds(5'400'000)},
      {"1d2h", milliseconds(93'600'000)},
      {"1m30s250ms", milliseconds(90'250)},
      {"", std::nullopt},
      {"h", std::nullopt},
      {"1h30", std::nullopt},
      {"1.5h", std::nullopt},
      {"-5s", std::nullopt},
      {"5 s", std::nullopt},
      {"1w", std::nullopt},
      {"99999999999999999999d", std::nullopt},
      {"9223372036854775807ms", milliseconds(INT64_MAX)},
      {"9223372036854775807ms1ms", std::nullopt},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(ParseDuration(text), expected) << text;
}

}  // namespace
}  // namespace recorder
