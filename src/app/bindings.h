#pragma once

#include <memory>

#include "shell/shell.h"

namespace pembrel::app {

class App;

// The root controller as the one service the front end calls by name: decodes the positional
// JSON arguments, runs the bound method and encodes its answer.
class Bindings : public shell::Service {
 public:
  explicit Bindings(std::weak_ptr<App> root) : root_(std::move(root)) {}

  Result<Json> call(const shell::CallContext& context, std::string_view method,
                    const Json& arguments) override;

 private:
  std::weak_ptr<App> root_;
};

}  // namespace pembrel::app
