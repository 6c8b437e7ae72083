// A stand-in for the tunnel client. It writes beside itself how it was
// started ("pid", "args", and "token" when TUNNEL_TOKEN is set), then plays
// the file "script" beside itself, one step per line:
//   wait NAME   waits until a file NAME exists beside it
//   close       closes its error output
//   exit CODE   ends with that code
//   sleep       sleeps until it is killed
//   other text  is written to its error output as one line, byte for byte
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/system.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  const fs::path here = fs::absolute(fs::path(argv[0])).parent_path();
  std::ofstream(here / "pid", std::ios::binary) << tarvo::platform::current_process_id() << "\n";
  {
    std::ofstream args(here / "args", std::ios::binary);
    for (int i = 1; i < argc; ++i) args << argv[i] << "\n";
  }
  if (const char* token = std::getenv("TUNNEL_TOKEN")) std::ofstream(here / "token", std::ios::binary) << token;

  std::ifstream script(here / "script", std::ios::binary);
  for (std::string step; std::getline(script, step);) {
    if (step.rfind("wait ", 0) == 0) {
      while (!fs::exists(here / step.substr(5))) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } else if (step == "close") {
      std::fclose(stderr);
    } else if (step.rfind("exit ", 0) == 0) {
      return std::atoi(step.c_str() + 5);
    } else if (step == "sleep") {
      std::this_thread::sleep_for(std::chrono::seconds(600));
      return 0;
    } else {
      step.push_back('\n');
      std::fwrite(step.data(), 1, step.size(), stderr);
      std::fflush(stderr);
    }
  }
  return 0;
}
