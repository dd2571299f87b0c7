#pragma once

// What the provider's fragments and the adapter share: the last published tree and what the
// fragments were asked for.

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/gui/access_exchange.hpp"
#include "platform/windows/gui/uia_api.hpp"
#include "platform/windows/utf16.hpp"

namespace vantrell::platform::windows {

using access::Event;
using access::Node;
using access::NodeId;
using access::Request;
using access::Role;

constexpr std::uint32_t none = UINT32_MAX;

// The status element that carries the announcements, the root's last child once there has been
// one: readers that drop notification events read a live region's changes. An identity of the
// adapter's own, which no node of the tree takes.
constexpr NodeId status_id = access::adapter_identity | 1u;

// The last published tree with its links worked out once, so that a fragment's questions are
// answered by looking up its identity.
struct Snapshot {
    std::vector<Node> nodes;
    LCID culture = 0;
    std::vector<std::pair<NodeId, std::uint32_t>> index;
    std::vector<std::uint32_t> first_child, last_child, next, previous;

    void rebuild(const access::Tree& tree, const std::string& announcement) {
        nodes = tree.nodes;
        if (!nodes.empty() && !announcement.empty()) {
            Node& status = nodes.emplace_back();
            status.id = status_id;
            status.parent = 0;
            status.role = Role::Text;
            status.name = announcement;
        }
        culture = LocaleNameToLCID(utf8_to_utf16(tree.language).c_str(), 0);
        const std::size_t n = nodes.size();
        index.clear();
        for (std::uint32_t i = 0; i < n; ++i)
            index.emplace_back(nodes[i].id, i);
        std::sort(index.begin(), index.end());
        first_child.assign(n, none);
        last_child.assign(n, none);
        next.assign(n, none);
        previous.assign(n, none);
        for (std::uint32_t i = 1; i < n; ++i) {
            const std::uint32_t parent = nodes[i].parent;
            if (parent >= n) continue;
            if (last_child[parent] == none) {
                first_child[parent] = i;
            } else {
                next[last_child[parent]] = i;
                previous[i] = last_child[parent];
            }
            last_child[parent] = i;
        }
    }

    std::uint32_t find(NodeId id) const {
        const auto found = std::lower_bound(index.begin(), index.end(), std::pair{id, 0u});
        return found != index.end() && found->first == id ? found->second : none;
    }
};

struct UiaShared {
    std::mutex mutex;
    HWND window = nullptr;
    const UiaApi* api = nullptr;
    UINT wake_message = 0;
    bool connected = true;  // false once the adapter has gone: every fragment is then gone
    Snapshot snapshot;
    std::vector<Request> requests;
};

}  // namespace vantrell::platform::windows
