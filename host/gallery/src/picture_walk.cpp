#include "gallery/picture_walk.h"

#include <sys/stat.h>

#include <algorithm>
#include <system_error>

#include "gallery/dos_errors.h"
#include "gallery/picture_machine.h"
#include "host/utf8.h"
#include "pc/dos_codes.h"
#include "pc/runtime.h"

namespace host::gallery {

namespace fs = std::filesystem;

namespace {

// What a non-regular host file is, for its entry.
std::string KindOf(fs::file_type type) {
  switch (type) {
    case fs::file_type::fifo:
      return "a FIFO";
    case fs::file_type::block:
      return "a block device";
    case fs::file_type::character:
      return "a character device";
    case fs::file_type::socket:
      return "a socket";
    default:
      return "not a regular file";
  }
}

// A host name is bytes; the index and the page are UTF-8. A byte that starts no UTF-8
// character stands for the Latin-1 character of that value (old packs' names are often
// Latin-1 or CP437), in the path and in the output files' names alike, so the two agree.
std::string Utf8Path(const std::string& bytes) {
  std::string out;
  for (size_t i = 0; i < bytes.size();) {
    const Utf8Char c = DecodeUtf8(std::string_view(bytes).substr(i));
    if (c.What == Utf8Char::Status::kOk) {
      out.append(bytes, i, c.Length);
      i += c.Length;
    } else {
      AppendUtf8(out, static_cast<unsigned char>(bytes[i]));
      ++i;
    }
  }
  return out;
}

class Walker {
 public:
  Walker(const fs::path& root, const std::atomic<bool>& stop)
      : root_(root), machine_(root, stop, PictureMachine::Clock::time_point::max()) {}

  // `where` is the directory's host path as far as the walk knows it: a pack's
  // directories are named by the pack's path and their DOS names (their members' own
  // paths come from the machine as they are opened).
  void Walk(const std::string& dos_dir, const fs::path& where, const fs::path& parent_host,
            int depth) {
    pc::Dos& dos = machine_.Program().GetDos();
    pc::Runtime& runtime = machine_.Program().GetRuntime();
    runtime.TakeIoError();
    dos.ChDir(dos_dir);
    if (const uint16_t error = runtime.TakeIoError(); error != 0) {
      // A pack that cannot be listed (damaged, over its budget) shows as a directory that
      // cannot be entered: its entry says so.
      Add(where, dos_dir, 0, "cannot be listed: " + DosError(error));
      return;
    }
    // Inside a pack the machine's host directory stays the pack's own directory.
    const fs::path host_dir = machine_.CurrentHostDirectory();
    const bool in_pack = depth > 0 && host_dir == parent_host;
    const fs::path here = in_pack ? where : host_dir;
    // A link to a directory is walked as the viewer would show it, under its own name; a
    // link back up the tree (a directory that is one of those it is in) is not walked again.
    std::error_code ec;
    const fs::path key = in_pack ? fs::path() : fs::weakly_canonical(host_dir, ec);
    if (!in_pack && std::find(above_.begin(), above_.end(), ec ? host_dir : key) != above_.end())
      return;
    if (!in_pack) above_.push_back(ec ? host_dir : key);

    const std::string prefix = dos_dir.back() == '\\' ? dos_dir : dos_dir + "\\";
    for (const auto& [name, size] : Find(pc::kAttrReadOnly, false)) {
      pc::TextFile file;
      dos.Reset(file, prefix + name);
      const uint16_t error = runtime.TakeIoError();
      const fs::path host = error ? here / name : machine_.OpenedHostPath();
      dos.Close(file);
      runtime.TakeIoError();
      Add(host, prefix + name, size, error ? "cannot be opened: " + DosError(error) : "");
    }
    if (!in_pack) AddIrregularFiles(host_dir);

    for (const auto& [name, size] : Find(pc::kAttrDirectory, true)) {
      // A host directory's own name is the machine's once it is entered; a pack's is its
      // DOS name until then.
      const fs::path next = here / name;
      if (depth + 1 > kMaxDepth) {
        Add(next, prefix + name, 0, "nested too deep to be listed");
        continue;
      }
      Walk(prefix + name, next, host_dir, depth + 1);
    }
    if (!in_pack) above_.pop_back();
  }

  std::vector<PictureSource> Take() {
    std::sort(sources_.begin(), sources_.end(),
              [](const PictureSource& a, const PictureSource& b) { return a.Path < b.Path; });
    // One entry a path (a name the DOS view gives twice, were it to, counts once).
    sources_.erase(std::unique(sources_.begin(), sources_.end(),
                               [](const PictureSource& a, const PictureSource& b) {
                                 return a.Path == b.Path;
                               }),
                   sources_.end());
    return std::move(sources_);
  }

 private:
  // The entries of the current directory a search with `attributes` finds: the files, or
  // (with `directories`) the subdirectories but "." and "..".
  std::vector<std::pair<std::string, int64_t>> Find(uint8_t attributes, bool directories) {
    pc::Dos& dos = machine_.Program().GetDos();
    std::vector<std::pair<std::string, int64_t>> found;
    pc::SearchRecord r;
    for (uint16_t status = dos.FindFirst("*.*", attributes, r); status == 0;
         status = dos.FindNext(r)) {
      const bool is_directory = (r.Attr & pc::kAttrDirectory) != 0;
      if (is_directory != directories || r.Name == "." || r.Name == "..") continue;
      found.emplace_back(r.Name, r.Size);
    }
    machine_.Program().GetRuntime().TakeIoError();
    return found;
  }

  // The DOS view lists regular files only; what else a host directory holds (but the
  // hidden dot-names) gets an entry with its error. A pack's directory has no such thing.
  void AddIrregularFiles(const fs::path& host_dir) {
    std::error_code ec;
    if (!fs::is_directory(fs::symlink_status(host_dir, ec)) &&
        !fs::is_directory(fs::status(host_dir, ec)))
      return;
    fs::directory_iterator it(host_dir, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
      const std::string name = it->path().filename().string();
      if (name.empty() || name[0] == '.') continue;
      std::error_code sec;
      const fs::file_status st = it->status(sec);  // links followed; a dangling one is skipped
      if (sec || fs::is_regular_file(st) || fs::is_directory(st)) continue;
      Add(it->path(), "", 0, KindOf(st.type()) + ", not a file the viewer opens");
    }
  }

  void Add(const fs::path& host, const std::string& dos_path, int64_t size, std::string error) {
    PictureSource s;
    s.Path = Utf8Path(host.lexically_relative(root_).generic_string());
    s.DosPath = dos_path;
    s.Size = size;
    s.ModifiedNs = HostModifiedNs(host, root_);
    s.Error = std::move(error);
    sources_.push_back(std::move(s));
  }

  fs::path root_;
  PictureMachine machine_;
  std::vector<PictureSource> sources_;
  std::vector<fs::path> above_;  // the host directories the walk is in, outermost first
};

}  // namespace

int64_t HostModifiedNs(const fs::path& host_path, const fs::path& root) {
  // A member's path goes through its pack: the first existing part from the end is the
  // host file (or, for a non-regular file, the thing itself).
  for (fs::path p = host_path; !p.empty() && p != root; p = p.parent_path()) {
    struct stat st;
    if (::stat(p.c_str(), &st) == 0) {
      if (S_ISDIR(st.st_mode)) return 0;
      return int64_t{st.st_mtim.tv_sec} * 1'000'000'000 + st.st_mtim.tv_nsec;
    }
    if (p == p.parent_path()) break;
  }
  return 0;
}

TreeWalk WalkTree(const fs::path& root, const std::atomic<bool>& stop) {
  TreeWalk walk;
  Walker walker(root, stop);
  try {
    walker.Walk("C:\\", root, root, 0);
  } catch (const pc::HaltRequest&) {
    walk.Stopped = true;  // the break ends the walk at the machine's next safe point
  }
  walk.Sources = walker.Take();
  return walk;
}

}  // namespace host::gallery
