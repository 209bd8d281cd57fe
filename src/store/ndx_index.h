// NdxIndex: one dBASE III index file (.ndx), a B-tree of (key, record
// number) entries over a table. Entries are kept in key order and, among
// equal keys, in record-number order, so every table has exactly one correct
// index; every interior key is the highest key below it, after every change,
// as other dBASE tools' readers expect when they descend the tree.
// Blocks are read from the file whenever a cursor needs them.
//
// The index knows nothing of locks or crashes: the record server marks an
// index as being changed in the table's journal before it changes a block,
// and rebuilds a marked index from the table (journal.h). All callers hold
// the table lock: shared to read, exclusive to change.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <string_view>
#include <vector>

#include "store/file.h"

namespace tavrix::store {

struct IndexEntry {
  std::string key;
  std::uint32_t recNo = 0;
};

class NdxIndex {
 public:
  static constexpr std::uint32_t kBlockSize = 512;

  // Creates an index file holding no entries; fails if the file exists,
  // unless `overwrite`: then an existing file becomes that empty index (the
  // same file, which other openings may hold).
  static void create(const std::string& path, const std::string& expression, int keyLength,
                     bool numeric, bool overwrite = false);

  // Opens the file and reads its key definition; a header that does not
  // describe an index is an error. The tree is looked at by refresh().
  explicit NdxIndex(const std::string& path);

  const std::string& path() const { return file_.path(); }
  File& file() { return file_; }
  const std::string& expression() const { return expression_; }
  bool numeric() const { return numeric_; }
  int keyLength() const { return keyLength_; }

  // Re-reads root and block count and checks them against the file, and
  // forgets the blocks kept from earlier reads. Call under the table lock
  // before using a cursor, whenever the index may have changed since.
  void refresh();

  class Cursor;
  Cursor first();
  Cursor last();
  // The first entry whose key is not below `key` (for character keys, whose
  // leading bytes are not below a shorter `key`).
  Cursor lowerBound(std::string_view key);
  // The first entry not below (key, recNo).
  Cursor find(std::string_view key, std::uint32_t recNo);

  void insert(const std::string& key, std::uint32_t recNo);
  // Removes the entry; a missing entry means the index is out of step with
  // the table, which is an error. A leaf left empty leaves the tree.
  void remove(const std::string& key, std::uint32_t recNo);
  // Whether the entry is in the index.
  bool contains(const std::string& key, std::uint32_t recNo);

  // Replaces the whole tree by one holding `entries`: the blocks first, then
  // the header, then the file is cut to the new tree. Works on a file whose
  // tree is damaged, as long as its key definition is whole.
  void rebuild(std::vector<IndexEntry> entries);

  // Walks the whole tree without trusting it: every problem found is added
  // to `problems`; the entries reached are returned in tree order.
  std::vector<IndexEntry> scan(std::vector<std::string>& problems);

  bool entryLess(const IndexEntry& a, std::string_view key, std::uint32_t recNo) const;

  struct Node {
    std::uint32_t block = 0;
    bool leaf = true;
    std::vector<std::string> keys;
    std::vector<std::uint32_t> refs;  // leaf: record numbers; interior: keys + 1 children
  };
  // A block as read, shared by the kept blocks and the cursors on it.
  using NodeRef = std::shared_ptr<const Node>;

 private:
  friend class Cursor;
  void takeHeaderWords(const char* header);
  NodeRef readNode(std::uint32_t block) const;
  Node parseNode(std::uint32_t block, const char* bytes) const;
  void writeNode(const Node& node);
  void writeHeader();
  enum class Descent { FirstKey, FirstEntry, AfterEqualKeys };
  Cursor descend(std::string_view key, std::uint32_t recNo, Descent how);
  Cursor place(std::string_view key, std::uint32_t recNo);
  void raiseBounds(Cursor& cursor, std::size_t level, std::optional<std::string> high, std::vector<bool>& dirty);
  void split(Cursor& cursor, std::size_t level, std::size_t inserted, std::vector<Node>& made, std::vector<bool>& dirty);
  void writeChanged(const Cursor& cursor, const std::vector<Node>& made, const std::vector<bool>& dirty,
                    bool headerChanged);
  void scanNode(std::uint32_t block, int depth, std::vector<bool>& seen,
                std::vector<IndexEntry>& out, std::vector<std::string>& problems);
  std::string blockBytes(const Node& node) const;

  File file_;
  std::string expression_;
  bool numeric_ = false;
  int keyLength_ = 0;
  int entrySize_ = 0;
  int maxKeys_ = 0;
  std::uint32_t root_ = 0;
  std::uint32_t blocks_ = 0;
  std::uint32_t checkedBlocks_ = 0;  // block count last checked against the file size
  // Blocks read since the last refresh(), by block number (at most
  // kKeptNodes; blocks this object writes are dropped from it).
  static constexpr std::size_t kKeptNodes = 4096;
  mutable std::unordered_map<std::uint32_t, NodeRef> kept_;
};

// A position in an index during one operation. It holds the blocks on its
// path, shared with the kept blocks until a change copies them; it must not
// outlive the lock it was made under.
class NdxIndex::Cursor {
 public:
  bool valid() const { return valid_; }
  const std::string& key() const { return leaf().keys[slot()]; }
  std::uint32_t recNo() const { return leaf().refs[slot()]; }
  void next();
  void prev();

 private:
  friend class NdxIndex;
  struct Frame {
    NodeRef node;
    std::size_t slot = 0;
    bool own = false;  // node is this cursor's copy (a copied cursor copies it too)
    Frame(NodeRef n, std::size_t s) : node(std::move(n)), slot(s) {}
    Frame(const Frame& o) : node(o.own ? std::make_shared<Node>(*o.node) : o.node), slot(o.slot), own(o.own) {}
    Frame(Frame&&) noexcept = default;
    Frame& operator=(const Frame& o) {
      if (this != &o) *this = Frame(o);
      return *this;
    }
    Frame& operator=(Frame&&) noexcept = default;
    // The node to change: the cursor's own copy, made on the first change.
    Node& edit() {
      if (!own) {
        node = std::make_shared<Node>(*node);
        own = true;
      }
      return const_cast<Node&>(*node);
    }
  };
  explicit Cursor(NdxIndex& index) : index_(&index) {}
  const Node& leaf() const { return *path_.back().node; }
  std::size_t slot() const { return path_.back().slot; }
  void push(std::uint32_t block);
  // Moves to the first (or last) slot of the next (previous) leaf; false at
  // the end of the tree.
  bool nextLeaf();
  bool prevLeaf();

  NdxIndex* index_;
  std::vector<Frame> path_;
  bool valid_ = false;
  std::uint32_t loads_ = 0;
};

}  // namespace tavrix::store
