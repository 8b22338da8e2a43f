// Every key the module builds under the empty key of its run, known when it is compiled.
//
// The system body and the library functions build their keys from a fixed set of literals, so
// the keys of a run form a small tree: the empty key at its root, each key a child of its
// prefix by one literal. A key of the tree is known by its node, a small number, and the child
// of a node by a literal is found in one table, built here when the module is compiled; the
// node's bytes are its path's literals one after the other. The bound keys of the tree, in the
// registry's order, let one walk of the registry find the slot of every key of a run.
#ifndef BRINDLEMOXIE_MODULE_SERIES_KNOWN_KEYS_H_
#define BRINDLEMOXIE_MODULE_SERIES_KNOWN_KEYS_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace brindlemoxie::known_keys {

// The literals of the module's keys: own series, the system body's call sites, the inner call
// sites of TrueRange, HighestFC and LowestFC.
inline constexpr std::string_view kLiterals[] = {
    "/v1",
    "/v2",
    "/v3",
    "/v4",
    "/v5",
    "/v6",
    "/v7",
    "/s_Brindlemoxie,8",
    "/s_Brindlemoxie,9",
    "/s_Brindlemoxie,10",
    "/s_Brindlemoxie,11",
    "/s_Brindlemoxie,12",
    "/s_Brindlemoxie,13",
    "/s_Brindlemoxie,14",
    "/s_Brindlemoxie,15",
    "/s_Brindlemoxie,16",
    "/s_Brindlemoxie,17",
    "/s_Brindlemoxie,18",
    "/s_Brindlemoxie,19",
    "/s_Brindlemoxie,20",
    "/s_Brindlemoxie,21",
    "/s_Brindlemoxie,22",
    "/s_Brindlemoxie,23",
    "/s_Brindlemoxie,24",
    "/s_Brindlemoxie,25",
    "/s_Brindlemoxie,26",
    "/s_Brindlemoxie,27",
    "/s_Brindlemoxie,28",
    "/s_Brindlemoxie,30",
    "/f_TrueRange,1",
    "/f_TrueRange,2",
    "/f_HighestFC,1",
    "/f_HighestFC,2",
    "/f_LowestFC,1",
    "/f_LowestFC,2",
};
inline constexpr std::size_t kLiteralCount = std::size(kLiterals);
// What a literal outside the list is known by.
inline constexpr std::uint8_t kNoLiteral = kLiteralCount;

consteval std::uint8_t LiteralId(std::string_view text) {
  for (std::size_t i = 0; i < kLiteralCount; ++i) {
    if (kLiterals[i] == text) return static_cast<std::uint8_t>(i);
  }
  return kNoLiteral;
}

// A key of the module as the literals it is made of, and whether a series is bound under it
// (the others are keys handed to library functions).
struct Path {
  const char* literals[3];  // null after the last
  bool bound;
};

inline constexpr Path kPaths[] = {
    {{"/v1"}, true},
    {{"/v2"}, true},
    {{"/v3"}, true},
    {{"/v4"}, true},
    {{"/v5"}, true},
    {{"/v6"}, true},
    {{"/v7"}, true},
    {{"/s_Brindlemoxie,8"}, false},
    {{"/s_Brindlemoxie,9"}, false},
    {{"/s_Brindlemoxie,9", "/v1"}, true},
    {{"/s_Brindlemoxie,10"}, false},
    {{"/s_Brindlemoxie,10", "/f_TrueRange,1"}, false},
    {{"/s_Brindlemoxie,10", "/f_TrueRange,2"}, false},
    {{"/s_Brindlemoxie,11"}, true},
    {{"/s_Brindlemoxie,12"}, false},
    {{"/s_Brindlemoxie,12", "/f_HighestFC,2"}, true},
    {{"/s_Brindlemoxie,12", "/f_HighestFC,1"}, false},
    {{"/s_Brindlemoxie,12", "/f_HighestFC,1", "/v1"}, true},
    {{"/s_Brindlemoxie,12", "/f_HighestFC,1", "/v2"}, true},
    {{"/s_Brindlemoxie,13"}, true},
    {{"/s_Brindlemoxie,14"}, false},
    {{"/s_Brindlemoxie,14", "/f_LowestFC,2"}, true},
    {{"/s_Brindlemoxie,14", "/f_LowestFC,1"}, false},
    {{"/s_Brindlemoxie,14", "/f_LowestFC,1", "/v1"}, true},
    {{"/s_Brindlemoxie,14", "/f_LowestFC,1", "/v2"}, true},
    {{"/s_Brindlemoxie,15"}, true},
    {{"/s_Brindlemoxie,16"}, false},
    {{"/s_Brindlemoxie,16", "/f_HighestFC,2"}, true},
    {{"/s_Brindlemoxie,16", "/f_HighestFC,1"}, false},
    {{"/s_Brindlemoxie,16", "/f_HighestFC,1", "/v1"}, true},
    {{"/s_Brindlemoxie,16", "/f_HighestFC,1", "/v2"}, true},
    {{"/s_Brindlemoxie,17"}, true},
    {{"/s_Brindlemoxie,18"}, false},
    {{"/s_Brindlemoxie,18", "/f_LowestFC,2"}, true},
    {{"/s_Brindlemoxie,18", "/f_LowestFC,1"}, false},
    {{"/s_Brindlemoxie,18", "/f_LowestFC,1", "/v1"}, true},
    {{"/s_Brindlemoxie,18", "/f_LowestFC,1", "/v2"}, true},
    {{"/s_Brindlemoxie,19"}, true},
    {{"/s_Brindlemoxie,20"}, false},
    {{"/s_Brindlemoxie,20", "/f_LowestFC,2"}, true},
    {{"/s_Brindlemoxie,20", "/f_LowestFC,1"}, false},
    {{"/s_Brindlemoxie,20", "/f_LowestFC,1", "/v1"}, true},
    {{"/s_Brindlemoxie,20", "/f_LowestFC,1", "/v2"}, true},
    {{"/s_Brindlemoxie,21"}, true},
    {{"/s_Brindlemoxie,22"}, false},
    {{"/s_Brindlemoxie,22", "/f_HighestFC,2"}, true},
    {{"/s_Brindlemoxie,22", "/f_HighestFC,1"}, false},
    {{"/s_Brindlemoxie,22", "/f_HighestFC,1", "/v1"}, true},
    {{"/s_Brindlemoxie,22", "/f_HighestFC,1", "/v2"}, true},
    {{"/s_Brindlemoxie,23"}, true},
    {{"/s_Brindlemoxie,24"}, false},
    {{"/s_Brindlemoxie,25"}, false},
    {{"/s_Brindlemoxie,26"}, false},
    {{"/s_Brindlemoxie,27"}, false},
    {{"/s_Brindlemoxie,28"}, false},
    {{"/s_Brindlemoxie,30"}, false},
};

// Room for the nodes; the root is node 0, and kNoNode stands for a key outside the tree.
inline constexpr std::size_t kMaxNodes = 64;
inline constexpr std::uint8_t kRoot = 0;
inline constexpr std::uint8_t kNoNode = kMaxNodes;
// Longer than every key of the tree.
inline constexpr std::size_t kMaxKeySize = 48;

struct Node {
  std::uint8_t parent = kNoNode;
  std::uint8_t literal = kNoLiteral;
  bool bound = false;
  std::uint8_t size = 0;  // of the key's bytes
  char text[kMaxKeySize] = {};
  constexpr std::string_view view() const { return {text, size}; }
};

struct Tree {
  std::array<Node, kMaxNodes> nodes{};
  std::size_t count = 0;
  // The child of a node (or of kNoNode) by a literal (or kNoLiteral): kNoNode outside the tree.
  std::array<std::array<std::uint8_t, kLiteralCount + 1>, kMaxNodes + 1> children{};
  // The bound keys' nodes in the order of their bytes, the registry's order.
  std::array<std::uint8_t, kMaxNodes> bound{};
  std::size_t boundCount = 0;
};

// The registry's order of two keys: bytes compared unsigned, then the shorter first.
constexpr bool KeyBefore(std::string_view a, std::string_view b) {
  const std::size_t common = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < common; ++i) {
    const auto x = static_cast<unsigned char>(a[i]);
    const auto y = static_cast<unsigned char>(b[i]);
    if (x != y) return x < y;
  }
  return a.size() < b.size();
}

consteval Tree BuildTree() {
  Tree tree;
  for (auto& row : tree.children) row.fill(kNoNode);
  tree.count = 1;  // the root, the empty key
  for (const Path& path : kPaths) {
    std::uint8_t node = kRoot;
    for (const char* text : path.literals) {
      if (text == nullptr) break;
      const std::string_view literal(text);
      const std::uint8_t id = LiteralId(literal);
      if (id == kNoLiteral) throw "a literal of kPaths is missing from kLiterals";
      if (tree.children[node][id] == kNoNode) {
        if (tree.count == kMaxNodes) throw "more nodes than kMaxNodes";
        const Node& parent = tree.nodes[node];
        Node& child = tree.nodes[tree.count];
        child.parent = node;
        child.literal = id;
        if (parent.size + literal.size() > kMaxKeySize) throw "a key longer than kMaxKeySize";
        for (std::size_t i = 0; i < parent.size; ++i) child.text[i] = parent.text[i];
        for (std::size_t i = 0; i < literal.size(); ++i) child.text[parent.size + i] = literal[i];
        child.size = static_cast<std::uint8_t>(parent.size + literal.size());
        tree.children[node][id] = static_cast<std::uint8_t>(tree.count++);
      }
      node = tree.children[node][id];
    }
    if (path.bound) tree.nodes[node].bound = true;
  }
  for (std::size_t node = 0; node < tree.count; ++node) {
    if (!tree.nodes[node].bound) continue;
    // Insertion into the sorted list.
    std::size_t at = tree.boundCount++;
    while (at > 0 && KeyBefore(tree.nodes[node].view(), tree.nodes[tree.bound[at - 1]].view())) {
      tree.bound[at] = tree.bound[at - 1];
      --at;
    }
    tree.bound[at] = static_cast<std::uint8_t>(node);
  }
  return tree;
}

inline constexpr Tree kTree = BuildTree();

// The child of `node` by literal `literal`.
constexpr std::uint8_t Child(std::uint8_t node, std::uint8_t literal) {
  return kTree.children[node][literal];
}

}  // namespace brindlemoxie::known_keys

#endif  // BRINDLEMOXIE_MODULE_SERIES_KNOWN_KEYS_H_
