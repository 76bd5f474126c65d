// The files installed with the recorder: its manual knows every option the
// program knows and renders without a warning, and the service template is
// a unit systemd accepts.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "recorder/options.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

bool Have(const char* tool) {
  return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// Runs a shell command; its exit status, and what it printed in `output`.
int RunCommand(const std::string& command, std::string& output) {
  output.clear();
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return -1;
  char buffer[4096];
  while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
  const int status = ::pclose(pipe);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(RecorderManual, NamesEveryOptionOfTheHelp) {
  const std::string manual = ReadFile(TESSRIN_RECORD_MANUAL);
  ASSERT_FALSE(manual.empty());
  const std::string help = recorder::HelpText();
  // Every "--name" of the help.
  std::set<std::string> names;
  for (std::size_t at = help.find("--"); at != std::string::npos; at = help.find("--", at + 2)) {
    std::size_t end = at + 2;
    while (end < help.size() && ((help[end] >= 'a' && help[end] <= 'z') || help[end] == '-')) ++end;
    if (end > at + 2) names.insert(help.substr(at + 2, end - at - 2));
  }
  EXPECT_GT(names.size(), 15u);
  for (const std::string& name : names) {
    // roff writes each hyphen as "\-".
    std::string roff = "\\-\\-";
    for (char c : name) roff += c == '-' ? std::string("\\-") : std::string(1, c);
    EXPECT_NE(manual.find(roff), std::string::npos)
        << "--" << name << " is missing from the manual";
  }
  for (const char* status : {".B 0", ".B 1", ".B 2", ".B 3", ".B 4"}) {
    EXPECT_NE(manual.find(status), std::string::npos) << status;
  }
}

TEST(RecorderManual, RendersWithoutWarnings) {
  if (!Have("groff")) GTEST_SKIP() << "groff is not installed";
  std::string output;
  EXPECT_EQ(RunCommand(std::string("groff -man -Tutf8 -ww -z ") + TESSRIN_RECORD_MANUAL, output),
            0);
  EXPECT_EQ(output, "");
}

TEST(RecorderService, TheTemplateIsAUnitSystemdAccepts) {
  if (!Have("systemd-analyze")) GTEST_SKIP() << "systemd-analyze is not installed";
  const test_support::TempFolder temp;
  const std::string& folder = temp.Path();
  // An instance of the template, as systemctl enable makes it, starting the
  // program as built (the installed one need not exist yet).
  const std::string unit = ReadFile(TESSRIN_RECORD_SERVICE);
  const std::string installed = std::string(TESSRIN_RECORD_BINDIR) + "/tessrin-record ";
  const std::size_t line = unit.find("\nExecStart=");
  ASSERT_NE(line, std::string::npos) << unit;
  const std::size_t at = unit.find(installed, line);
  ASSERT_LT(at, unit.find('\n', line + 1)) << unit;
  std::string built = unit;
  built.replace(at, installed.size() - 1, TESSRIN_RECORD_BINARY);
  const std::string instance = folder + "/tessrin-record@ttyUSB0.service";
  std::ofstream(instance) << built;
  std::string output;
  const int status = RunCommand("systemd-analyze verify --man=no " + instance, output);
  EXPECT_EQ(status, 0) << output;
  EXPECT_EQ(output.find("tessrin-record@"), std::string::npos) << output;
  EXPECT_NE(unit.find("Restart=on-failure"), std::string::npos);
}

}  // namespace
