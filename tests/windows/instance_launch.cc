// A later launch for the single-instance test: claims the identifier given first and hands the
// remaining arguments and its working folder to the running instance. Exit code 0 when the
// running instance took them, 2 when this launch found itself the running instance, 1 else.
#include <windows.h>

#include <cstdio>
#include <filesystem>

#include "base/wide_text.h"
#include "shell/win/single_instance.h"

int wmain(int count, wchar_t** arguments) {
  using namespace pembrel;
  if (count < 2) {
    return 1;
  }
  auto instance = shell::win::SingleInstance::claim(fromWide(arguments[1]));
  if (!instance) {
    std::fprintf(stderr, "%s\n", instance.error().message().c_str());
    return 1;
  }
  if (instance.value()->primary()) {
    return 2;
  }
  shell::Handover handover;
  for (int i = 2; i < count; ++i) {
    handover.arguments.push_back(fromWide(arguments[i]));
  }
  handover.workingFolder = fromWide(std::filesystem::current_path().native());
  Status handed = instance.value()->handOver(handover);
  if (!handed) {
    std::fprintf(stderr, "%s\n", handed.error().message().c_str());
    return 1;
  }
  return 0;
}
