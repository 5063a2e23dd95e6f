#include "gallery/gallery_run.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include "gallery/gallery_index.h"
#include "gallery/gallery_page.h"
#include "gallery/picture_files.h"
#include "gallery/picture_render.h"
#include "gallery/picture_walk.h"
#include "gallery/progress_line.h"

namespace host::gallery {

namespace fs = std::filesystem;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace {

// `inner` is `outer` or below it (both canonical).
bool Inside(const fs::path& inner, const fs::path& outer) {
  auto i = inner.begin();
  for (auto o = outer.begin(); o != outer.end(); ++o, ++i) {
    if (i == inner.end() || *i != *o) return false;
  }
  return true;
}

// A path of the tree that names only things below OUT: relative, no "." or "..".
bool SafeRelative(const std::string& path) {
  if (path.empty() || path.front() == '/') return false;
  for (const auto& part : fs::path(path)) {
    if (part.empty() || part == "." || part == "..") return false;
  }
  return true;
}

struct Job {
  size_t Slot;
  const PictureSource* Source;
  const IndexEntry* Earlier;  // its entry in the last index, if it had one
};

class Run {
 public:
  Run(const GalleryOptions& options, const fs::path& src, const fs::path& out,
      const std::atomic<bool>& stop, const RenderOptions& render)
      : src_(src), out_(out), stop_(stop), render_(render) {
    settings_.Scale = options.Scale;
    settings_.ThumbWidth = options.ThumbWidth;
    settings_.FollowSauce = options.FollowSauce;
    render_.FollowSauce = options.FollowSauce;
  }

  // Every picture in a slot of its own, done by `threads` workers; `tick` is called
  // about ten times a second while they work.
  void Render(const std::vector<Job>& jobs, int threads, const std::function<void()>& tick) {
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) workers.emplace_back([&] { Work(jobs); });
    {
      std::unique_lock lock(mutex_);
      while (finished_ < workers.size()) {
        changed_.wait_for(lock, std::chrono::milliseconds(100));
        lock.unlock();
        tick();
        lock.lock();
      }
    }
    for (std::thread& w : workers) w.join();
  }

  const RunSettings& Settings() const { return settings_; }
  std::vector<std::optional<IndexEntry>>& Slots() { return slots_; }
  size_t Done() const { return done_.load(); }
  RunCounts& Counts() { return counts_; }

 private:
  void Work(const std::vector<Job>& jobs) {
    for (;;) {
      const size_t i = next_.fetch_add(1);
      if (i >= jobs.size() || stop_.load()) break;
      std::optional<IndexEntry> entry;
      bool rendered = false;
      try {
        if (std::optional<json> made = Make(jobs[i], rendered)) entry = Stored(*made);
      } catch (const std::exception& e) {
        entry = Stored(ErrorEntry(*jobs[i].Source, std::string("failed: ") + e.what(), settings_));
      }
      std::lock_guard lock(mutex_);
      if (entry) {
        // An error entry is counted with the failures, from the index.
        if (rendered)
          ++counts_.Rendered;
        else if (!entry->Failed)
          ++counts_.Unchanged;
        slots_[jobs[i].Slot] = std::move(entry);
      }
      ++done_;
    }
    std::lock_guard lock(mutex_);
    ++finished_;
    changed_.notify_all();
  }

  // The entry for one picture; none when the run stopped before it was made.
  std::optional<json> Make(const Job& job, bool& rendered) {
    const PictureSource& source = *job.Source;
    // Only the time differs from the last run: the content's hash decides.
    const json earlier = job.Earlier ? Parsed(*job.Earlier) : json();
    if (job.Earlier && SameSizeAndSettings(earlier, source, settings_, out_)) {
      std::string error;
      const SourceBytes bytes = ReadSource(src_, source.DosPath, stop_, render_.TimeLimit, &error);
      if (stop_.load()) return std::nullopt;
      if (error.empty() && StillCurrent(earlier, source, settings_, out_, bytes.Hash)) {
        json entry = earlier;
        entry["source"]["modified_ns"] = source.ModifiedNs;
        return entry;
      }
    }
    RenderedPicture picture = RenderPicture(src_, source.DosPath, render_, stop_);
    if (picture.Stopped) return std::nullopt;
    if (!picture.Error.empty()) return ErrorEntry(source, picture.Error, settings_);
    PictureFiles files;
    std::string error;
    if (!WritePictureFiles(picture, settings_.Scale, settings_.ThumbWidth,
                           out_ / PngPathOf(source.Path), out_ / ThumbPathOf(source.Path), files,
                           &error))
      return ErrorEntry(source, error, settings_);
    rendered = true;
    return RenderedEntry(source, picture, files, settings_);
  }

  fs::path src_, out_;
  const std::atomic<bool>& stop_;
  RenderOptions render_;
  RunSettings settings_;
  std::atomic<size_t> next_{0}, done_{0};
  std::mutex mutex_;
  std::condition_variable changed_;
  size_t finished_ = 0;
  std::vector<std::optional<IndexEntry>> slots_;
  RunCounts counts_;
};

// The outputs of pictures gone from the tree are taken away with their entries.
void RemoveGone(const std::map<std::string, IndexEntry>& earlier, const std::set<std::string>& now,
                const fs::path& out) {
  for (const auto& [path, entry] : earlier) {
    if (now.count(path) || !SafeRelative(path)) continue;
    std::error_code ec;
    for (const std::string& file : {PngPathOf(path), ThumbPathOf(path)}) fs::remove(out / file, ec);
  }
}

}  // namespace

int RunGallery(const GalleryOptions& options, const std::atomic<bool>& stop, std::ostream& err,
               bool progress, const RenderOptions& render, int columns) {
  const auto fail = [&](const std::string& line) {
    err << "vuriduz-gallery: " << line << "\n";
    return 2;
  };
  std::error_code ec;
  if (!fs::is_directory(options.Source, ec))
    return fail(options.Source.string() + ": no such directory");
  const fs::path src = fs::canonical(options.Source, ec);
  if (ec) return fail(options.Source.string() + ": " + ec.message());
  const fs::path out = fs::weakly_canonical(fs::absolute(options.Out, ec), ec);
  if (ec) return fail(options.Out.string() + ": " + ec.message());
  if (Inside(out, src)) return fail("OUT " + options.Out.string() + " is inside SRC");
  if (fs::exists(out, ec) && !fs::is_directory(out, ec))
    return fail(options.Out.string() + ": not a directory");
  // OUT itself may be made, not the directories above it: nothing outside OUT is written.
  fs::create_directory(out, ec);
  if (ec) return fail(options.Out.string() + ": " + ec.message());

  const Clock::time_point start = Clock::now();
  RemoveLeftTemporaries(out);
  // Entries taken over as they are are moved out of it: an index of a hundred thousand
  // pictures is held once, not three times.
  std::map<std::string, IndexEntry> earlier = ReadIndex(out / "index.json");
  if (progress) err << "listing " << src.string() << " ..." << std::flush;
  const TreeWalk walk = WalkTree(src, stop);

  Run run(options, src, out, stop, render);
  run.Slots().resize(walk.Sources.size());
  std::vector<Job> jobs;
  std::set<std::string> paths, outputs;
  for (size_t i = 0; i < walk.Sources.size(); ++i) {
    const PictureSource& source = walk.Sources[i];
    paths.insert(source.Path);
    auto& slot = run.Slots()[i];
    const auto found = earlier.find(source.Path);
    IndexEntry* before = found == earlier.end() ? nullptr : &found->second;
    if (!SafeRelative(source.Path)) {
      slot = Stored(ErrorEntry(source, "its path leaves the tree", run.Settings()));
    } else if (!source.Error.empty()) {
      slot = Stored(ErrorEntry(source, source.Error, run.Settings()));
    } else if (!outputs.insert(PngPathOf(source.Path)).second ||
               !outputs.insert(ThumbPathOf(source.Path)).second) {
      // "A.ANS.THUMB" would be drawn over the thumbnail of "A.ANS": the later one yields.
      slot = Stored(ErrorEntry(source, "its picture's name is taken by another's", run.Settings()));
    } else if (before && StillCurrent(Parsed(*before), source, run.Settings(), out)) {
      slot = std::move(*before);
      ++run.Counts().Unchanged;
    } else {
      jobs.push_back({i, &source, before});
    }
  }

  const int threads = std::max(
      1, std::min<int>(options.Jobs > 0 ? options.Jobs
                                        : static_cast<int>(std::thread::hardware_concurrency()),
                       static_cast<int>(std::max<size_t>(jobs.size(), 1))));
  const size_t already = walk.Sources.size() - jobs.size();
  const Clock::time_point rendering = Clock::now();
  run.Render(jobs, threads, [&] {
    if (!progress) return;
    // One column short of the terminal's width: a full line would wrap on some terminals.
    err << "\r"
        << ProgressLine(already + run.Done(), walk.Sources.size(), Clock::now() - rendering,
                        std::clamp(columns - 1, 20, 120))
        << "\x1b[K" << std::flush;
  });
  const bool stopped = walk.Stopped || stop.load();

  // A picture the stop left undone keeps its last entry: its files are still those.
  std::vector<IndexEntry> entries;
  for (size_t i = 0; i < walk.Sources.size(); ++i) {
    auto& slot = run.Slots()[i];
    if (!slot) {
      const auto found = earlier.find(walk.Sources[i].Path);
      if (found == earlier.end()) continue;
      slot = std::move(found->second);
    }
    entries.push_back(std::move(*slot));
    slot.reset();
  }
  // A stopped walk saw only part of the tree: the rest of the last index stands.
  if (walk.Stopped) {
    for (auto& [path, entry] : earlier) {
      if (!paths.count(path)) entries.push_back(std::move(entry));
    }
    std::sort(entries.begin(), entries.end(),
              [](const IndexEntry& a, const IndexEntry& b) { return a.Path < b.Path; });
  } else {
    RemoveGone(earlier, paths, out);
  }

  RunCounts& counts = run.Counts();
  counts.Pictures = entries.size();
  for (const IndexEntry& e : entries) counts.Failed += e.Failed;
  std::string index = IndexText(entries, run.Settings());
  entries.clear();
  std::string error;
  if (!WriteFileAtomically(out / "index.js", GalleryPageScript(index), &error) ||
      !WriteFileAtomically(out / "index.html", GalleryPageHtml(), &error) ||
      !WriteFileAtomically(out / "index.json", index, &error)) {
    if (progress) err << "\r\x1b[K";
    return fail(error);
  }
  if (progress) err << "\r\x1b[K";
  err << SummaryLine(counts, Clock::now() - start, stopped) << "\n";
  if (stopped) return kStoppedStatus;
  return counts.Failed > 0 ? 1 : 0;
}

}  // namespace host::gallery
