#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "model/state.h"

namespace pembrel::model {

// The user's changes to the default shortcuts: shortcut ID -> its chord, or none when the user
// cleared it. Only customised shortcuts appear.
using Customisations = std::map<std::string, std::optional<Key>>;

// The default shortcuts, in the order the settings page shows them.
const std::vector<Shortcut>& DefaultShortcuts();

// The effective shortcut list: the defaults with the customisations applied. A default whose
// chord a customised shortcut took has no chord; unknown IDs and unusable chords are ignored.
std::vector<Shortcut> Shortcuts(const Customisations& customisations);

// The customisations that a list carries (its customised entries).
Customisations customisations(const std::vector<Shortcut>& list);

// The list with one shortcut bound to a chord, or cleared when `key` is none. Binding a
// shortcut to its default chord makes it a default again.
Result<std::vector<Shortcut>> SetShortcut(const std::vector<Shortcut>& current, std::string_view id,
                                          std::optional<Key> key);

// The list with one shortcut back at its default chord, unless another shortcut holds it.
Result<std::vector<Shortcut>> ResetShortcut(const std::vector<Shortcut>& current,
                                            std::string_view id);

// Fails when a shortcut other than `id` already has this chord.
Status keyUsed(const std::vector<Shortcut>& list, std::string_view id, const Key& key);

// Fails when a chord may not be bound: modifier keys alone, chords Windows keeps for itself,
// and keys without Ctrl or Alt that would stop typing (function keys excepted).
Status checkKey(const Key& key);

}  // namespace pembrel::model
