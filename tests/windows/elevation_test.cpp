// The Windows elevated runner's command lines: arguments quoted the way
// CommandLineToArgvW reads them back, the PowerShell that runas starts, values
// carried as Base64 data, and the non-elevated path of the runner.
#include <windows.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <regex>
#include <string>
#include <vector>

#include "platform/elevation.h"
#include "platform/windows/elevation_windows.h"
#include "platform/windows/wide_text.h"

namespace tarvo::platform {
namespace {

// Collects 6 bits per character and emits a byte whenever 8 are available; it stops at the first
// '='. Four characters give 24 bits, which is 3 bytes. Two characters give 12 bits, which is one
// byte with 4 bits dropped. The mask keeps only the low bits, so older bits shifted out of the
// 32-bit value do not matter.
std::string base64_decode(const std::string& text) {
  static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::uint32_t bits = 0;
  int count = 0;
  for (char c : text) {
    if (c == '=') break;
    auto v = alphabet.find(c);
    if (v == std::string::npos) throw std::runtime_error("not Base64");
    bits = bits << 6 | static_cast<std::uint32_t>(v);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out += static_cast<char>((bits >> count) & 0xFF);
    }
  }
  return out;
}

std::string utf16le_to_utf8(const std::string& bytes) {
  std::wstring wide;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
    wide += static_cast<wchar_t>(static_cast<std::uint8_t>(bytes[i]) | static_cast<std::uint8_t>(bytes[i + 1]) << 8);
  return win::from_wide_lossy(wide);
}

std::vector<std::string> split_like_windows(const std::string& command_line) {
  int count = 0;
  std::wstring wide = win::to_wide_lossy(command_line);
  // Splits with Windows' own parser, so quoting is checked against the same rules the started
  // program uses.
  wchar_t** argv = ::CommandLineToArgvW(wide.c_str(), &count);
  std::vector<std::string> out;
  for (int i = 0; i < count; ++i) out.push_back(win::from_wide_lossy(argv[i]));
  ::LocalFree(argv);
  return out;
}

TEST(QuoteArgument, ReadsBackUnchangedThroughCommandLineToArgvW) {
  const std::vector<std::string> cases = {
      "plain",    "",          "two words",           "say \"hi\"", "trailing\\", "C:\\Program Files\\Tarvo\\",
      "a\\\\\"b", "tab\there", "Ethernet 'O''Brien'", "ü and 日本",
  };
  for (const auto& arg : cases) {
    // prog.exe fills argv[0]. The trailing "next" shows that the quoting of arg does not absorb
    // the following argument.
    auto back = split_like_windows("prog.exe " + winrun::join_arguments({arg, "next"}));
    ASSERT_EQ(back.size(), 3u) << arg;
    EXPECT_EQ(back[1], arg);
    EXPECT_EQ(back[2], "next");
  }
  // An argument with no space, quote or backslash problem is left unquoted.
  EXPECT_EQ(winrun::quote_argument("plain"), "plain");
}

TEST(ShellCommand, StartsHiddenPowerShellWithTheScriptEncoded) {
  const std::string script = "$ErrorActionPreference = 'Stop'; Restart-NetAdapter -Name $n -Confirm:$false # ü";
  auto command = winrun::shell_command(winrun::powershell_argv(script));
  EXPECT_EQ(command.file, L"powershell.exe");
  const std::string prefix = "-NoProfile -NonInteractive -ExecutionPolicy Bypass -WindowStyle Hidden -EncodedCommand ";
  std::string parameters = win::from_wide_lossy(command.parameters);
  ASSERT_EQ(parameters.rfind(prefix, 0), 0u) << parameters;
  std::string encoded = parameters.substr(prefix.size());
  EXPECT_EQ(encoded.find_first_of(" \""), std::string::npos);  // one bare argument
  // -EncodedCommand takes base64 of the script's UTF-16LE bytes, so both decodings are needed to
  // get the script back.
  EXPECT_EQ(utf16le_to_utf8(base64_decode(encoded)), script);
}

TEST(PsData, CarriesAnyValueAsBase64Only) {
  const std::vector<std::string> values = {"Ethernet", "x'; Remove-Item C:\\ -Recurse; '", "line\nbreak $(calc)",
                                           "“smart” ‘quotes’", ""};
  // The capture allows only base64 characters, so quotes, newlines and $( ) in the value can reach
  // PowerShell only as decoded data.
  const std::regex shape(
      R"(^\$v = \[Text\.Encoding\]::UTF8\.GetString\(\[Convert\]::FromBase64String\('([A-Za-z0-9+/=]*)'\)\)$)");
  for (const auto& value : values) {
    std::string line = winrun::ps_data("v", value);
    std::smatch m;
    ASSERT_TRUE(std::regex_match(line, m, shape)) << line;
    EXPECT_EQ(base64_decode(m[1]), value);
  }
}

TEST(RunElevatedWith, WithoutAVerbRunsHiddenAndGivesTheExitCode) {
  // An empty verb runs the program without elevation and passes its exit code through.
  EXPECT_EQ(*run_elevated_with("", {"cmd.exe", "/c", "exit 3"}), ElevatedExit::exited(3));
  EXPECT_EQ(*run_elevated_with("", {"cmd.exe", "/c", "exit 0"}), ElevatedExit::exited(0));
  auto missing = run_elevated_with("", {"C:\\no\\such\\tool.exe"});
  ASSERT_FALSE(missing.ok());
  // The error starts with the program path followed by ": ".
  EXPECT_NE(missing.error().find("C:\\no\\such\\tool.exe: "), std::string::npos) << missing.error();
  // With a verb but no program, the call fails.
  EXPECT_FALSE(run_elevated_with("runas", {}).ok());
}

TEST(RunHidden, CapturesOutputAndErrorTogether) {
  // cmd's & chains commands and 1>&2 writes to standard error. Both texts must appear in the
  // single captured out.
  auto run = winrun::run_hidden({"cmd.exe", "/c", "echo out& echo err 1>&2& exit 5"}, std::chrono::seconds(20));
  ASSERT_TRUE(run.ok()) << run.error();
  EXPECT_EQ(run->code, 5);
  EXPECT_FALSE(run->timed_out);
  EXPECT_NE(run->out.find("out"), std::string::npos) << run->out;
  EXPECT_NE(run->out.find("err"), std::string::npos) << run->out;
}

TEST(ElevatedOutcome, DeclineIsCanceledAndCodesAreFailures) {
  // A refusal becomes "canceled", a nonzero code becomes "failed (n)", and only code 0 is success.
  EXPECT_EQ(elevated_outcome(ElevatedExit::refused()).error(), "canceled");
  EXPECT_EQ(elevated_outcome(ElevatedExit::exited(1)).error(), "failed (1)");
  EXPECT_TRUE(elevated_outcome(ElevatedExit::exited(0)).ok());
}

}  // namespace
}  // namespace tarvo::platform
