// The messages that publish a window's state: whole once, then only what changed.

#include "app/state_publication.h"

#include <algorithm>
#include <utility>

namespace pembrel::app {

namespace {

// The long lists travel as edits; their names in the encoded state.
constexpr const char* kTabs = "tabs";
constexpr const char* kHistory = "history";
constexpr const char* kSaved = "saved";
constexpr const char* kDownloads = "downloads";
constexpr const char* kExtensions = "extensions";

// Moves the long lists out of a state for as long as it lives and puts them back after, so the
// rest of the state is encoded by the one encoder that knows every member.
class ListsSetAside {
 public:
  explicit ListsSetAside(model::State& state) : state_(state) { swapLists(); }
  ~ListsSetAside() { swapLists(); }
  ListsSetAside(const ListsSetAside&) = delete;
  ListsSetAside& operator=(const ListsSetAside&) = delete;

 private:
  void swapLists() {
    tabs_.swap(state_.Tabs);
    history_.swap(state_.History);
    saved_.swap(state_.Saved);
    downloads_.swap(state_.Downloads);
    extensions_.swap(state_.Extensions);
  }

  model::State& state_;
  std::vector<model::Tab> tabs_;
  std::vector<model::Visit> history_;
  std::vector<model::SavedLink> saved_;
  std::vector<model::Download> downloads_;
  std::vector<model::Extension> extensions_;
};

// Every member of the state other than the long lists, encoded.
Json otherMembers(model::State& state) {
  Json members;
  {
    const ListsSetAside aside(state);
    members = model::toJson(state);
  }
  for (const char* list : {kTabs, kHistory, kSaved, kDownloads, kExtensions}) {
    members.erase(list);
  }
  return members;
}

template <typename Record>
Json encoded(typename std::vector<Record>::const_iterator from,
             typename std::vector<Record>::const_iterator to) {
  Json records = Json::array();
  for (; from != to; ++from) {
    records.push_back(model::toJson(*from));
  }
  return records;
}

Json edit(size_t at, size_t removed, Json inserted) {
  return Json::array({at, removed, std::move(inserted)});
}

// The edits that turn `last` into `now`, applied to `last` as well; none when they are equal.
// Records are compared, never encoded, so an unchanged list costs a pass of comparisons. Most
// changes touch one run of records; a record that moves by a run (a visit to an address already
// in the history comes to the front, a tab is dragged) is one insertion and one removal rather
// than the whole run again.
template <typename Record>
Json edits(std::vector<Record>& last, const std::vector<Record>& now) {
  const size_t common = std::min(last.size(), now.size());
  size_t head = 0;
  while (head < common && last[head] == now[head]) {
    ++head;
  }
  if (head == last.size() && head == now.size()) {
    return nullptr;
  }
  size_t tail = 0;
  while (tail < common - head && last[last.size() - 1 - tail] == now[now.size() - 1 - tail]) {
    ++tail;
  }
  const auto lastRun = last.begin() + static_cast<std::ptrdiff_t>(head);
  const auto nowRun = now.begin() + static_cast<std::ptrdiff_t>(head);
  const size_t lastLength = last.size() - head - tail;
  const size_t nowLength = now.size() - head - tail;
  Json result = Json::array();
  if (lastLength == nowLength && lastLength > 1) {
    const auto run = static_cast<std::ptrdiff_t>(lastLength);
    // One record came in at the front of the run and its last record went.
    if (std::equal(nowRun + 1, nowRun + run, lastRun)) {
      result.push_back(edit(head, 0, encoded<Record>(nowRun, nowRun + 1)));
      result.push_back(edit(head + lastLength, 1, Json::array()));
      std::rotate(lastRun, lastRun + run - 1, lastRun + run);
      *lastRun = *nowRun;
      return result;
    }
    // Its first record went and one came in at its end.
    if (std::equal(lastRun + 1, lastRun + run, nowRun)) {
      result.push_back(edit(head, 1, Json::array()));
      result.push_back(
          edit(head + lastLength - 1, 0, encoded<Record>(nowRun + run - 1, nowRun + run)));
      std::rotate(lastRun, lastRun + 1, lastRun + run);
      *(lastRun + run - 1) = *(nowRun + run - 1);
      return result;
    }
  }
  result.push_back(edit(head, lastLength,
                        encoded<Record>(nowRun, nowRun + static_cast<std::ptrdiff_t>(nowLength))));
  last.erase(lastRun, lastRun + static_cast<std::ptrdiff_t>(lastLength));
  last.insert(last.begin() + static_cast<std::ptrdiff_t>(head), nowRun,
              nowRun + static_cast<std::ptrdiff_t>(nowLength));
  return result;
}

template <typename Record>
void addEdits(Json& splices, const char* name, std::vector<Record>& last,
              const std::vector<Record>& now) {
  if (Json changes = edits(last, now); !changes.is_null()) {
    appendMember(splices, name, std::move(changes));
  }
}

}  // namespace

Json StatePublisher::next(model::State& state) {
  Json message = Json::object();
  appendMember(message, "publication", ++publication_);
  if (whole_) {
    whole_ = false;
    tabs_ = state.Tabs;
    history_ = state.History;
    saved_ = state.Saved;
    downloads_ = state.Downloads;
    extensions_ = state.Extensions;
    members_ = otherMembers(state);
    appendMember(message, "state", model::toJson(state));
    return message;
  }
  appendMember(message, "base", publication_ - 1);

  Json members = otherMembers(state);
  Json set = Json::object();
  for (const auto& [name, value] : members.items()) {
    const auto before = members_.find(name);
    if (before == members_.end() || *before != value) {
      appendMember(set, name, value);
    }
  }
  for (const auto& [name, value] : members_.items()) {
    if (!members.contains(name)) {
      appendMember(set, name, nullptr);
    }
  }
  members_ = std::move(members);

  Json splices = Json::object();
  addEdits(splices, kTabs, tabs_, state.Tabs);
  addEdits(splices, kHistory, history_, state.History);
  addEdits(splices, kSaved, saved_, state.Saved);
  addEdits(splices, kDownloads, downloads_, state.Downloads);
  addEdits(splices, kExtensions, extensions_, state.Extensions);

  if (!set.empty()) {
    appendMember(message, "set", std::move(set));
  }
  if (!splices.empty()) {
    appendMember(message, "splice", std::move(splices));
  }
  return message;
}

}  // namespace pembrel::app
