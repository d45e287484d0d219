#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "browser/host.h"

// Private tabs browse in engine profiles of their own. Each private tab that the user opens
// starts a session with a fresh, randomly named profile; the pages it opens join that session,
// and the profile is thrown away when the session's last tab, in whichever window, closes.
namespace pembrel::browser {

// A session's profile name is one of these prefixes and 32 random lower-case hexadecimal
// digits. "Private-Ext-" marks a temporary profile (kept on disk so that extensions can be
// installed into it); "Private-" an in-memory InPrivate profile.
inline constexpr std::string_view kInPrivateProfilePrefix = "Private-";
inline constexpr std::string_view kTemporaryProfilePrefix = "Private-Ext-";

// A new profile name of the given kind, from 16 bytes of the cryptographic random source.
std::string newPrivateProfileName(bool temporary);

// True for a folder of the engine's profile folder that holds a temporary private profile left
// behind by an earlier run: the engine names it "WV2Profile_" and the profile name, and may
// change its case. InPrivate profiles leave no folder worth looking for.
bool isLeftoverPrivateProfile(std::string_view folderName);

// One private session. `Tab` is the platform host's tab record.
template <typename Tab>
struct PrivateSession {
  std::string name;                  // the engine profile name
  bool temporary = false;            // extensions were allowed in private tabs when it was made
  std::set<Tab*> tabs;               // its open tabs, across all windows
  std::set<std::string> extensions;  // extensions asked for in its profile
};

// The sessions of the process and the extensions allowed in private tabs. Shared by every
// host of the process and used on the user-interface thread only, so it takes no locks.
template <typename Tab>
class PrivateSessions {
 public:
  using Session = PrivateSession<Tab>;

  // Makes and registers a session without tabs. Its kind follows the allowed list now and never
  // changes afterwards.
  std::shared_ptr<Session> newPrivateSession() {
    auto session = std::make_shared<Session>();
    session->temporary = !allowed_.empty();
    do {
      session->name = newPrivateProfileName(session->temporary);
    } while (sessions_.contains(session->name));
    sessions_[session->name] = session;
    return session;
  }

  // The tab browses in the session: a private tab that made it, a pop-up of one of its tabs,
  // or a related tab the controller opened from one.
  void join(Session& session, Tab& tab) { session.tabs.insert(&tab); }

  // Takes a closing tab out of its session. True exactly once: when the session thereby lost
  // its last tab and left the registry, so that the caller throws the profile away. A session
  // that never got a tab (its first view could not be made) leaves too.
  bool leave(Session& session, Tab& tab) {
    session.tabs.erase(&tab);
    if (!session.tabs.empty()) {
      return false;
    }
    const auto registered = sessions_.find(session.name);
    if (registered == sessions_.end() || registered->second.get() != &session) {
      return false;
    }
    sessions_.erase(registered);
    return true;
  }

  // The registered sessions by profile name, for bringing their profiles in line with a new
  // allowed list.
  const std::map<std::string, std::shared_ptr<Session>>& sessions() const { return sessions_; }

  // The extensions allowed in private tabs; sessions made from now on use the new list.
  const std::vector<PrivateExtension>& allowedExtensions() const { return allowed_; }
  void setAllowedExtensions(std::vector<PrivateExtension> extensions) {
    allowed_ = std::move(extensions);
  }

 private:
  std::map<std::string, std::shared_ptr<Session>> sessions_;
  std::vector<PrivateExtension> allowed_;
};

// The process's registry: tabs move between windows and keep their session, so every host of
// the process shares it.
template <typename Tab>
PrivateSessions<Tab>& privateSessions() {
  static PrivateSessions<Tab> registry;
  return registry;
}

}  // namespace pembrel::browser
