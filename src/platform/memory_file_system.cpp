// Invariants:
//  1. Within a directory, names are unique ignoring ASCII case: children are
//     keyed by their upper-cased name and keep the case they were created
//     with.
//  2. A file's bytes live in FileData, shared by its directory entry and by
//     every open handle, so a deleted file stays readable through the handles
//     still open on it (as on Linux).
//  3. State::used_bytes is the sum of the sizes of all live FileData.
//  4. A FileData's lock list is the union of the HeldRanges tables of the
//     handles open on it, tagged with the handle's id.
#include "platform/memory_file_system.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <map>

#include "platform/dos_path.h"
#include "platform/lock_ranges.h"

namespace qv::platform {
namespace memfs {

struct State;

struct HandleLock {
  std::uint64_t handle_id;
  ByteRange range;
};

// The contents of one file. owner is a plain pointer, so the State has to outlive the FileData; a
// MemFile ensures that by holding a shared_ptr to both.
struct FileData {
  explicit FileData(State* owner) : owner(owner) {}
  ~FileData();
  void Resize(std::uint64_t size);

  State* owner;
  std::vector<std::uint8_t> bytes;
  std::vector<HandleLock> locks;
  bool read_only = false;
};

struct Node {
  std::string name;  // as created
  bool is_dir = false;
  std::map<std::string, std::unique_ptr<Node>> children;  // by upper-cased name
  std::shared_ptr<FileData> data;                         // files only
};

// Everything the file system and its open handles share. Both hold it by shared_ptr, so a handle
// may outlive the MemoryFileSystem that opened it.
struct State {
  // Declared first so that it outlives the tree while the tree is destroyed.
  std::uint64_t used_bytes = 0;
  std::uint64_t capacity_bytes = 256ull << 20;
  // Handed out once per MemFile and never reused, so a lock tagged with an id cannot be taken for
  // another handle's.
  std::uint64_t next_handle_id = 1;
  int open_files = 0;
  char current_drive = 'C';
  std::vector<std::string> cwd;  // components in stored case
  std::array<std::unique_ptr<Node>, 26> drives;

  // drive must be an upper-case letter, as it indexes the array directly: 'C' is slot 2. Null
  // means the drive has not been added.
  Node* DriveRoot(char drive) { return drives[static_cast<std::size_t>(drive - 'A')].get(); }
  // SetCapacity may put the limit below what is used; the test then gives 0 where a plain
  // subtraction would wrap to a huge number.
  std::uint64_t FreeBytes() const { return capacity_bytes > used_bytes ? capacity_bytes - used_bytes : 0; }
};

// Runs when the directory entry and the last handle have both let go, so a deleted file still
// counts as used space while it is open.
FileData::~FileData() { owner->used_bytes -= bytes.size(); }

// Changes size and space count together, which keeps used_bytes a true sum: with 500 used, growing
// a file from 100 to 130 gives 530. Bytes gained are zero. Capacity is not checked here; Write and
// Truncate do that before they call.
void FileData::Resize(std::uint64_t size) {
  owner->used_bytes = owner->used_bytes - bytes.size() + size;
  bytes.resize(size);
}

}  // namespace memfs

namespace {

using memfs::FileData;
using memfs::Node;
using memfs::State;

constexpr std::uint64_t kMaxOffset = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());

// A DOS path after the lexical mapping: a drive and folded components.
struct MemPath {
  char drive = 0;
  std::vector<std::string> components;
};

// Only the drive is checked against the tree; the components may name nothing. A relative path
// starts from cwd on the current drive but from the root on any other, since a single current
// directory is kept.
int MapPath(State& state, std::string_view dos_path, MemPath& out) {
  DosPathParts parts;
  if (int err = SplitDosPath(dos_path, parts)) return err;
  out.drive = parts.drive ? parts.drive : state.current_drive;
  if (!state.DriveRoot(out.drive)) return kDosInvalidDrive;
  out.components.clear();
  if (!parts.rooted && out.drive == state.current_drive) out.components = state.cwd;
  AppendComponents(out.components, parts.components);
  return kDosOk;
}

// Gives null for a null dir or a file as well as for a missing name, so a walk can go on past a
// miss and simply end in null.
Node* Child(Node* dir, const std::string& name) {
  if (!dir || !dir->is_dir) return nullptr;
  auto it = dir->children.find(UpperAscii(name));
  return it == dir->children.end() ? nullptr : it->second.get();
}

// The directory that holds the last component, or nullptr (path not found).
Node* ParentDir(State& state, const MemPath& path) {
  Node* node = state.DriveRoot(path.drive);
  // Written as i + 1 because size() - 1 would wrap for an empty path. The root thus counts as its
  // own parent, and callers that need a last component test for an empty list themselves.
  for (std::size_t i = 0; i + 1 < path.components.size(); ++i) node = Child(node, path.components[i]);
  return (node && node->is_dir) ? node : nullptr;
}

Node* Find(State& state, const MemPath& path) {
  Node* node = state.DriveRoot(path.drive);
  for (const std::string& name : path.components) node = Child(node, name);
  return node;
}

// An open handle: its own position, access rights and locks over bytes shared with the file's
// other handles. state_ is declared before data_, so the data is released first and its destructor
// can still reach the State.
class MemFile final : public File {
 public:
  MemFile(std::shared_ptr<State> state, std::shared_ptr<FileData> data, bool can_read, bool can_write)
      : state_(std::move(state)),
        data_(std::move(data)),
        can_read_(can_read),
        can_write_(can_write),
        id_(state_->next_handle_id++) {
    ++state_->open_files;
  }

  // Closing drops this handle's locks from the shared list, or they would go on blocking the
  // file's other handles.
  ~MemFile() override {
    auto& locks = data_->locks;
    locks.erase(std::remove_if(locks.begin(), locks.end(),
                               [this](const memfs::HandleLock& l) { return l.handle_id == id_; }),
                locks.end());
    --state_->open_files;
  }

  // A position past the end is allowed: Read then gets nothing, while Write and Truncate, given
  // room, fill the gap with zeros.
  int Seek(std::uint64_t offset) override {
    if (offset > kMaxOffset) return kDosSeekError;
    pos_ = offset;
    return kDosOk;
  }

  std::uint64_t Tell() const override { return pos_; }

  int Size(std::uint64_t& size) override {
    size = data_->bytes.size();
    return kDosOk;
  }

  int Read(void* buf, std::size_t n, std::size_t& got) override {
    got = 0;
    if (!can_read_) return kDosAccessDenied;
    const std::uint64_t size = data_->bytes.size();
    // At or past the end the read succeeds with got at 0, which is how a caller sees the end of
    // the file. The test also keeps size - pos_ from wrapping.
    if (pos_ >= size) return kDosOk;
    got = static_cast<std::size_t>(std::min<std::uint64_t>(n, size - pos_));
    std::memcpy(buf, data_->bytes.data() + pos_, got);
    pos_ += got;
    return kDosOk;
  }

  int Write(const void* buf, std::size_t n) override {
    if (!can_write_) return kDosAccessDenied;
    if (n == 0) return kDosOk;
    const std::uint64_t size = data_->bytes.size();
    std::uint64_t end = pos_ + n;
    bool short_write = false;
    if (end > size) {
      // Only growth takes space; the bytes that fit are written, as on a disk
      // that fills up in the middle of a write.
      const std::uint64_t room = state_->FreeBytes();
      // With 100 bytes stored, room for 10, pos_ at 105 and 20 bytes to write, end drops from 125
      // to 110: 5 bytes are written and kDosDiskFull is returned. From pos_ 110 on nothing would
      // fit, so the file is left as it was.
      if (end - size > room) {
        end = size + room;
        short_write = true;
        if (end <= pos_) return kDosDiskFull;
      }
      data_->Resize(end);
    }
    std::memcpy(data_->bytes.data() + pos_, buf, static_cast<std::size_t>(end - pos_));
    pos_ = end;
    return short_write ? kDosDiskFull : kDosOk;
  }

  int Truncate() override {
    if (!can_write_) return kDosAccessDenied;
    const std::uint64_t size = data_->bytes.size();
    // A pos_ past the end lengthens the file. Unlike Write, this happens in full or not at all:
    // 100 bytes stored, pos_ at 150 and 40 free changes nothing.
    if (pos_ > size && pos_ - size > state_->FreeBytes()) return kDosDiskFull;
    data_->Resize(pos_);
    return kDosOk;
  }

  // An overlap with the handle's own ranges gives kDosLockViolation, one with another handle's
  // gives kDosAccessDenied. The range then goes into both lists, which have to match for Unlock to
  // find it in each.
  int Lock(std::uint64_t offset, std::uint64_t length) override {
    ByteRange range{offset, length};
    if (int err = held_.CheckLock(range)) return err;
    for (const memfs::HandleLock& other : data_->locks) {
      if (other.handle_id != id_ && other.range.Overlaps(range)) return kDosAccessDenied;
    }
    data_->locks.push_back({id_, range});
    held_.Add(range);
    return kDosOk;
  }

  // Part of a locked range cannot be freed: after Lock(0, 100), Unlock(0, 50) is a
  // kDosLockViolation. So is a range locked by another handle, as held_ has only this one's.
  int Unlock(std::uint64_t offset, std::uint64_t length) override {
    ByteRange range{offset, length};
    if (int err = held_.CheckUnlock(range)) return err;
    auto& locks = data_->locks;
    auto it = std::find_if(locks.begin(), locks.end(), [&](const memfs::HandleLock& l) {
      return l.handle_id == id_ && l.range == range;
    });
    if (it != locks.end()) locks.erase(it);
    held_.Remove(range);
    return kDosOk;
  }

  int Sync() override { return kDosOk; }

 private:
  std::shared_ptr<State> state_;
  std::shared_ptr<FileData> data_;
  bool can_read_;
  bool can_write_;
  std::uint64_t id_;
  std::uint64_t pos_ = 0;
  HeldRanges held_;
};

std::string CanonicalForm(char drive, const std::vector<std::string>& components) {
  std::string out{drive, ':', '\\'};
  for (std::size_t i = 0; i < components.size(); ++i) {
    if (i) out += '\\';
    out += components[i];
  }
  return out;
}

// True when `inner` names `outer` or something below it.
bool IsWithin(const MemPath& inner, const MemPath& outer) {
  if (inner.drive != outer.drive || inner.components.size() < outer.components.size()) return false;
  for (std::size_t i = 0; i < outer.components.size(); ++i) {
    if (!EqualsIgnoreCase(inner.components[i], outer.components[i])) return false;
  }
  return true;
}

}  // namespace

MemoryFileSystem::MemoryFileSystem() : state_(std::make_shared<State>()) { AddDrive('C'); }

MemoryFileSystem::~MemoryFileSystem() = default;

void MemoryFileSystem::AddDrive(char letter) {
  char d = UpperAscii(letter);
  if (d < 'A' || d > 'Z' || state_->DriveRoot(d)) return;
  auto root = std::make_unique<Node>();
  root->is_dir = true;
  state_->drives[static_cast<std::size_t>(d - 'A')] = std::move(root);
}

int MemoryFileSystem::Open(std::string_view dos_path, std::uint8_t dos_mode, std::unique_ptr<File>& out) {
  out.reset();
  // The low three bits ask for access, bits 4 to 6 for sharing: 0x42 gives access 2 and sharing 4.
  // The sharing value is only checked for range.
  const int access = dos_mode & 0x07;
  const int sharing = (dos_mode >> 4) & 0x07;
  if (access > kOpenReadWrite || sharing > 4) return kDosInvalidAccess;
  MemPath path;
  if (int err = MapPath(*state_, dos_path, path)) return err;
  // Looked up apart from the file so that a missing directory and a missing file give different
  // errors. For the root, both lookups find the root itself, which the is_dir test refuses.
  if (!ParentDir(*state_, path)) return kDosPathNotFound;
  Node* node = Find(*state_, path);
  if (!node) return kDosFileNotFound;
  if (node->is_dir) return kDosAccessDenied;
  const bool can_write = access != kOpenRead;
  if (can_write && node->data->read_only) return kDosAccessDenied;
  out = std::make_unique<MemFile>(state_, node->data, access != kOpenWrite, can_write);
  return kDosOk;
}

int MemoryFileSystem::Create(std::string_view dos_path, std::unique_ptr<File>& out) {
  out.reset();
  MemPath path;
  if (int err = MapPath(*state_, dos_path, path)) return err;
  if (path.components.empty()) return kDosAccessDenied;  // the root directory
  Node* dir = ParentDir(*state_, path);
  if (!dir) return kDosPathNotFound;
  Node* node = Child(dir, path.components.back());
  if (node) {
    if (node->is_dir || node->data->read_only) return kDosAccessDenied;
    // Emptied in place: handles already open on the file share this FileData, so they see it empty
    // too but keep their positions and locks.
    node->data->Resize(0);
  } else {
    auto fresh = std::make_unique<Node>();
    fresh->name = path.components.back();
    fresh->data = std::make_shared<FileData>(state_.get());
    node = fresh.get();
    dir->children[UpperAscii(fresh->name)] = std::move(fresh);
  }
  out = std::make_unique<MemFile>(state_, node->data, true, true);
  return kDosOk;
}

int MemoryFileSystem::CreateNew(std::string_view dos_path, std::unique_ptr<File>& out) {
  out.reset();
  MemPath path;
  if (int err = MapPath(*state_, dos_path, path)) return err;
  if (path.components.empty()) return kDosFileExists;  // the root directory
  Node* dir = ParentDir(*state_, path);
  if (!dir) return kDosPathNotFound;
  if (Child(dir, path.components.back())) return kDosFileExists;
  auto fresh = std::make_unique<Node>();
  fresh->name = path.components.back();
  fresh->data = std::make_shared<FileData>(state_.get());
  // The handle takes its share of the data before the node moves into the tree; afterwards fresh
  // is null.
  out = std::make_unique<MemFile>(state_, fresh->data, true, true);
  dir->children[UpperAscii(fresh->name)] = std::move(fresh);
  return kDosOk;
}

int MemoryFileSystem::Delete(std::string_view dos_path) {
  MemPath path;
  if (int err = MapPath(*state_, dos_path, path)) return err;
  Node* dir = ParentDir(*state_, path);
  if (!dir) return kDosPathNotFound;
  if (path.components.empty()) return kDosAccessDenied;
  Node* node = Child(dir, path.components.back());
  if (!node) return kDosFileNotFound;
  if (node->is_dir || node->data->read_only) return kDosAccessDenied;
  // Only the directory entry goes. The space is given back here if no handle is open on the file,
  // otherwise when the last one closes.
  dir->children.erase(UpperAscii(path.components.back()));
  return kDosOk;
}

int MemoryFileSystem::Rename(std::string_view from, std::string_view to) {
  MemPath source, target;
  if (int err = MapPath(*state_, from, source)) return err;
  if (int err = MapPath(*state_, to, target)) return err;
  Node* source_dir = ParentDir(*state_, source);
  if (!source_dir) return kDosPathNotFound;
  Node* node = source.components.empty() ? nullptr : Child(source_dir, source.components.back());
  if (!node) return kDosFileNotFound;
  Node* target_dir = ParentDir(*state_, target);
  if (!target_dir || target.components.empty()) return kDosPathNotFound;
  if (source.drive != target.drive) return kDosNotSameDevice;
  const std::string& new_name = target.components.back();
  Node* existing = Child(target_dir, new_name);
  // Finding the node itself means the new name differs at most in case, as in users.dat to
  // USERS.DAT, and that is allowed.
  if (existing && existing != node) return kDosFileExists;
  // Moving C:\A to C:\A\B would leave the directory owned by its own subtree, cut off from the
  // root and never freed. Asking for more components than the source lets a mere change of case
  // through.
  if (node->is_dir && target.components.size() > source.components.size() && IsWithin(target, source)) {
    return kDosInvalidFunction;  // a directory cannot move into itself
  }
  auto it = source_dir->children.find(UpperAscii(source.components.back()));
  std::unique_ptr<Node> moving = std::move(it->second);
  // The old entry has to go before the new one is made: in a change of case both have the same
  // key, and erasing last would delete the moved node.
  source_dir->children.erase(it);
  moving->name = new_name;
  target_dir->children[UpperAscii(new_name)] = std::move(moving);
  return kDosOk;
}

int MemoryFileSystem::Replace(std::string_view from, std::string_view to) {
  MemPath source, target;
  if (int err = MapPath(*state_, from, source)) return err;
  if (int err = MapPath(*state_, to, target)) return err;
  Node* source_dir = ParentDir(*state_, source);
  if (!source_dir) return kDosPathNotFound;
  Node* node = source.components.empty() ? nullptr : Child(source_dir, source.components.back());
  if (!node) return kDosFileNotFound;
  if (node->is_dir) return kDosAccessDenied;
  Node* target_dir = ParentDir(*state_, target);
  if (!target_dir || target.components.empty()) return kDosPathNotFound;
  if (source.drive != target.drive) return kDosNotSameDevice;
  Node* existing = Child(target_dir, target.components.back());
  if (existing == node) return kDosOk;
  if (existing && (existing->is_dir || existing->data->read_only)) return kDosAccessDenied;
  // An existing name keeps its case, as on the disk. Handles still open on
  // the replaced file keep its contents.
  const std::string new_name = existing ? existing->name : target.components.back();
  auto it = source_dir->children.find(UpperAscii(source.components.back()));
  std::unique_ptr<Node> moving = std::move(it->second);
  source_dir->children.erase(it);
  moving->name = new_name;
  // Assigning over an existing entry frees the old node, so the replaced file needs no delete of
  // its own.
  target_dir->children[UpperAscii(new_name)] = std::move(moving);
  return kDosOk;
}

bool MemoryFileSystem::Exists(std::string_view dos_path) {
  MemPath path;
  if (MapPath(*state_, dos_path, path) != kDosOk) return false;
  Node* node = Find(*state_, path);
  return node && !node->is_dir;
}

bool MemoryFileSystem::DirExists(std::string_view dos_path) {
  MemPath path;
  if (MapPath(*state_, dos_path, path) != kDosOk) return false;
  Node* node = Find(*state_, path);
  return node && node->is_dir;
}

int MemoryFileSystem::MakeDir(std::string_view dos_path) {
  MemPath path;
  if (int err = MapPath(*state_, dos_path, path)) return err;
  if (path.components.empty()) return kDosFileExists;
  Node* dir = ParentDir(*state_, path);
  if (!dir) return kDosPathNotFound;
  if (Child(dir, path.components.back())) return kDosFileExists;
  auto fresh = std::make_unique<Node>();
  fresh->name = path.components.back();
  fresh->is_dir = true;
  dir->children[UpperAscii(fresh->name)] = std::move(fresh);
  return kDosOk;
}

int MemoryFileSystem::RemoveDir(std::string_view dos_path) {
  MemPath path;
  if (int err = MapPath(*state_, dos_path, path)) return err;
  Node* node = Find(*state_, path);
  if (!node || !node->is_dir) return kDosPathNotFound;
  MemPath current{state_->current_drive, state_->cwd};
  // Equal component counts turn "within" into "the same directory". With C:\DATA\OLD current,
  // removing C:\DATA is not caught here but below, as not empty.
  if (path.drive == current.drive && path.components.size() == current.components.size() &&
      IsWithin(current, path)) {
    return kDosCurrentDirectory;
  }
  if (path.components.empty() || !node->children.empty()) return kDosAccessDenied;
  ParentDir(*state_, path)->children.erase(UpperAscii(path.components.back()));
  return kDosOk;
}

int MemoryFileSystem::ChangeDir(std::string_view dos_path) {
  MemPath path;
  if (int err = MapPath(*state_, dos_path, path)) return err;
  // Walk again to pick up the stored case of each component.
  std::vector<std::string> stored;
  Node* node = state_->DriveRoot(path.drive);
  for (const std::string& name : path.components) {
    node = Child(node, name);
    if (!node) return kDosPathNotFound;
    stored.push_back(node->name);
  }
  if (!node->is_dir) return kDosPathNotFound;
  // Set only once the whole walk has succeeded, so a failed call leaves both the current drive and
  // directory as they were.
  state_->current_drive = path.drive;
  state_->cwd = std::move(stored);
  return kDosOk;
}

int MemoryFileSystem::GetCurrentDir(std::string& dos_path) {
  dos_path = CanonicalForm(state_->current_drive, state_->cwd);
  return kDosOk;
}

std::int64_t MemoryFileSystem::FreeSpace(std::string_view dos_path) {
  MemPath path;
  if (MapPath(*state_, dos_path, path) != kDosOk) return -1;
  // One capacity serves all drives, and the directory need not exist. The cap keeps a huge
  // capacity from turning negative in the cast, where -1 means a bad path.
  return static_cast<std::int64_t>(std::min(state_->FreeBytes(), kMaxOffset));
}

std::string MemoryFileSystem::ToNative(std::string_view dos_path) {
  MemPath path;
  if (MapPath(*state_, dos_path, path) != kDosOk) return {};
  std::vector<std::string> stored;
  Node* node = state_->DriveRoot(path.drive);
  for (const std::string& name : path.components) {
    // After the first missing component node stays null, so the rest keep the case they were
    // given: with only Data stored, data\new.txt becomes Data\new.txt.
    node = Child(node, name);
    stored.push_back(node ? node->name : name);
  }
  return CanonicalForm(path.drive, stored);
}

int MemoryFileSystem::MakeDirs(std::string_view dos_path) {
  MemPath path;
  if (int err = MapPath(*state_, dos_path, path)) return err;
  MemPath prefix{path.drive, {}};
  for (const std::string& name : path.components) {
    prefix.components.push_back(name);
    Node* node = Find(*state_, prefix);
    if (node && !node->is_dir) return kDosPathNotFound;
    if (!node) {
      // The parent exists by now, found or made in the step before. Directories made before a
      // failure stay.
      if (int err = MakeDir(CanonicalForm(prefix.drive, prefix.components))) return err;
    }
  }
  return kDosOk;
}

int MemoryFileSystem::WriteAll(std::string_view dos_path, std::span<const std::uint8_t> bytes) {
  std::unique_ptr<File> file;
  // Create empties an old file first, so when space runs out its former contents are gone and only
  // the part that fits remains.
  if (int err = Create(dos_path, file)) return err;
  return file->Write(bytes.data(), bytes.size());
}

int MemoryFileSystem::WriteAll(std::string_view dos_path, std::string_view text) {
  return WriteAll(dos_path, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

bool MemoryFileSystem::ReadAll(std::string_view dos_path, std::vector<std::uint8_t>& bytes) {
  MemPath path;
  if (MapPath(*state_, dos_path, path) != kDosOk) return false;
  Node* node = Find(*state_, path);
  if (!node || node->is_dir) return false;
  // Copied straight from the node with no handle opened, so OpenFileCount does not move. On
  // failure bytes is left as it was.
  bytes = node->data->bytes;
  return true;
}

std::string MemoryFileSystem::ReadText(std::string_view dos_path) {
  std::vector<std::uint8_t> bytes;
  if (!ReadAll(dos_path, bytes)) return {};
  return std::string(bytes.begin(), bytes.end());
}

int MemoryFileSystem::SetReadOnly(std::string_view dos_path, bool read_only) {
  MemPath path;
  if (int err = MapPath(*state_, dos_path, path)) return err;
  if (!ParentDir(*state_, path)) return kDosPathNotFound;
  Node* node = Find(*state_, path);
  if (!node || node->is_dir) return kDosFileNotFound;
  // Consulted when a file is opened for writing, created over, replaced or deleted, so a handle
  // already open for writing goes on writing.
  node->data->read_only = read_only;
  return kDosOk;
}

std::vector<std::string> MemoryFileSystem::List(std::string_view dos_dir) {
  std::vector<std::string> names;
  MemPath path;
  if (MapPath(*state_, dos_dir, path) != kDosOk) return names;
  Node* node = Find(*state_, path);
  if (!node || !node->is_dir) return names;
  for (const auto& [key, child] : node->children) names.push_back(child->name);  // map order: upper-cased
  return names;
}

// Unlike in List, a missing directory is an error here, not an empty list. names is cleared first,
// so no old entries are left on failure either.
int MemoryFileSystem::ListFiles(std::string_view dos_dir, std::vector<std::string>& names) {
  names.clear();
  MemPath path;
  if (int err = MapPath(*state_, dos_dir, path)) return err;
  Node* node = Find(*state_, path);
  if (!node || !node->is_dir) return kDosPathNotFound;
  for (const auto& [key, child] : node->children) {
    if (!child->is_dir) names.push_back(child->name);
  }
  return kDosOk;
}

// Files already over a lowered limit are kept; only further growth fails, while overwriting and
// shrinking still work.
void MemoryFileSystem::SetCapacity(std::uint64_t bytes) { state_->capacity_bytes = bytes; }

std::uint64_t MemoryFileSystem::UsedBytes() const { return state_->used_bytes; }

int MemoryFileSystem::OpenFileCount() const { return state_->open_files; }

}  // namespace qv::platform
