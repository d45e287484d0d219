#pragma once

#include <string>
#include <vector>

#include "shell/shell.h"

namespace pembrel::shell {

// The window a later launch "creates": that process only hands its arguments to the running
// instance and ends, so it opens nothing and every operation does nothing.
class InertWindow : public Window {
 public:
  explicit InertWindow(std::string id) : id_(std::move(id)) {}

  const std::string& id() const override { return id_; }
  NativeWindow nativeHandle() const override { return nullptr; }
  void show() override {}
  void restore() override {}
  void focus() override {}
  void focusFrontEnd() override {}
  void minimise() override {}
  void toggleMaximise() override {}
  void toggleFullscreen() override {}
  void close() override {}
  void setTitle(const std::string&) override {}
  void setSize(int, int) override {}
  void setAlwaysOnTop(bool) override {}
  void setUrl(const std::string&) override {}
  Size size() const override { return {}; }
  bool isMaximised() const override { return false; }
  bool isMinimised() const override { return false; }
  bool isFullscreen() const override { return false; }
  bool isVisible() const override { return false; }
  void on(WindowEvent, std::function<void()>) override {}
  void setClosingHook(std::function<void()>) override {}
  void emit(const std::string&, const Json&) override {}
  Result<std::string> chooseFolder(const std::string&) override { return std::string(); }
  Result<std::string> chooseFile(const std::string&, const std::vector<FileFilter>&) override {
    return std::string();
  }

 private:
  std::string id_;
};

}  // namespace pembrel::shell
