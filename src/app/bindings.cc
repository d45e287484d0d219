/*
 * Turns a method name and a JSON argument list into a call on the root controller, and the outcome
 * into JSON or an error. Branches that take arguments read them in order through one reader, check
 * once for a problem after the last read, and call the controller only if all decoded. The reader
 * keeps the position and the first failure, so the order of the reads is the order the front end
 * must pass the arguments in.
 */
#include "app/bindings.h"

#include <string>
#include <vector>

#include "app/app.h"

namespace pembrel::app {

namespace {

// The arguments of one call, decoded one by one; the first problem is remembered.
class Arguments {
 public:
  // Keeps a reference to the argument list, which must outlive the reader; the method name is
  // copied for the messages.
  Arguments(std::string_view method, const Json& arguments)
      : method_(method), arguments_(arguments) {}

  template <typename T>
  T next() {
    T value{};
    const size_t index = position_++;
    // After a failure, later reads return a default value and leave the first problem in place, so
    // callers must check problem() before using what they read.
    if (problem_) {
      return value;
    }
    if (!arguments_.is_array() || index >= arguments_.size()) {
      problem_ = Error(method_ + " needs more arguments");
      return value;
    }
    if (Status decoded = decodeJson(arguments_[index], value); !decoded) {
      // Counted from one for the message: if the third value of SetBounds does not decode, index
      // is 2 and the text starts "SetBounds argument 3: ".
      problem_ = Error(method_ + " argument " + std::to_string(index + 1) + ": " +
                       decoded.error().message());
    }
    return value;
  }

  const std::optional<Error>& problem() const { return problem_; }

 private:
  std::string method_;
  const Json& arguments_;
  size_t position_ = 0;
  std::optional<Error> problem_;
};

Result<Json> answer(const Status& status) {
  if (!status) {
    return status.error();
  }
  return Json();
}

}  // namespace

Result<Json> Bindings::call(const shell::CallContext& context, std::string_view method,
                            const Json& arguments) {
  // The shared pointer keeps the controller alive until the call returns, even if its other owners
  // let go meanwhile.
  const std::shared_ptr<App> root = root_.lock();
  if (!root) {
    return Error("Pembrel is shutting down");
  }
  Arguments read(method, arguments);
  if (method == "Snapshot") {
    return model::toJson(root->Snapshot(context));
  }
  if (method == "Navigate") {
    const auto text = read.next<std::string>();
    if (read.problem()) {
      return *read.problem();
    }
    return answer(root->Navigate(context, text));
  }
  if (method == "Command") {
    // Separate statements fix the reading order; as arguments of one call expression, the reads
    // could run in any order. Values beyond the third are ignored.
    const auto name = read.next<std::string>();
    const auto a = read.next<std::string>();
    const auto b = read.next<std::string>();
    if (read.problem()) {
      return *read.problem();
    }
    Result<std::string> answer = root->Command(context, name, a, b);
    if (!answer) {
      return answer.error();
    }
    return Json(std::move(answer.value()));
  }
  if (method == "UpdateSettings") {
    const auto settings = read.next<model::Settings>();
    if (read.problem()) {
      return *read.problem();
    }
    return answer(root->UpdateSettings(context, settings));
  }
  if (method == "SetBounds") {
    const auto x = read.next<int>();
    const auto y = read.next<int>();
    const auto width = read.next<int>();
    const auto height = read.next<int>();
    if (read.problem()) {
      return *read.problem();
    }
    return answer(root->SetBounds(context, x, y, width, height));
  }
  if (method == "SetChromeRegions") {
    const auto regions = read.next<std::vector<browser::ChromeRegion>>();
    if (read.problem()) {
      return *read.problem();
    }
    return answer(root->SetChromeRegions(context, regions));
  }
  if (method == "SetOverlayVisible") {
    const auto visible = read.next<bool>();
    if (read.problem()) {
      return *read.problem();
    }
    root->SetOverlayVisible(context, visible);
    return Json();
  }
  if (method == "GetCurrentVersion") {
    return Json(root->GetCurrentVersion());
  }
  if (method == "CheckUpdates") {
    Result<update::SelfUpdateResponse> checked = root->CheckUpdates();
    if (!checked) {
      return checked.error();
    }
    return update::toJson(checked.value());
  }
  if (method == "DoUpdate") {
    const auto address = read.next<std::string>();
    const auto signatureAddress = read.next<std::string>();
    if (read.problem()) {
      return *read.problem();
    }
    return update::toJson(root->DoUpdate(address, signatureAddress));
  }
  if (method == "CancelUpdate") {
    root->CancelUpdate();
    return Json();
  }
  if (method == "RestartApp") {
    return answer(root->RestartApp());
  }
  if (method == "ShowUpdateAvailableDialog") {
    root->ShowUpdateAvailableDialog();
    return Json();
  }
  // Names match exactly, including case, so "navigate" ends here.
  return Error("Pembrel has no method " + std::string(method));
}

}  // namespace pembrel::app
