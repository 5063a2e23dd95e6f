#include "host_dos.h"

#include <algorithm>
#include <limits>
#include <optional>

#include "disk/host_disk.h"
#include "disk/host_file.h"
#include "pc/machine.h"
#include "pc/runtime.h"

namespace pc {

namespace {
constexpr size_t kTextBufferSize = 4096;

uint8_t DriveLetterOf(uint8_t drive) {
  return static_cast<uint8_t>('A' + drive - 1);
}
}  // namespace

// The search's entries, taken when it starts; FindNext hands them out one by one.
struct SearchSnapshot {
  std::vector<DosFindEntry> Entries;
};

OpenFile::OpenFile() = default;
OpenFile::~OpenFile() = default;

HostDos::HostDos(Runtime& runtime, HostDisk& disk, std::string command_tail, MachineLink machine)
    : runtime_(runtime),
      disk_(disk),
      command_tail_(std::move(command_tail)),
      machine_(std::move(machine)) {
  if (command_tail_.size() > kCommandTailLimit) command_tail_.resize(kCommandTailLimit);
}

std::string HostDos::GetDir(uint8_t drive) const {
  if (drive == 0 || drive == 3) return disk_.CurrentDirectory();
  return std::string(1, static_cast<char>(DriveLetterOf(drive))) + ":\\";
}

void HostDos::ChDir(std::string_view path) {
  if (path.empty()) return;  // an empty name changes nothing at all
  runtime_.RecordIoError(disk_.ChangeDirectory(path));
  BreakIfPackWorkStopped();
}

// A pack's work that the break stopped failed for it, not for the pack: the break is acted
// on there and then, as DOS does at its calls, before the program takes the failure for
// the pack's.
void HostDos::BreakIfPackWorkStopped() {
  if (disk_.PackWorkStopped() && machine_.SafePoint) machine_.SafePoint();
}

uint16_t HostDos::FindFirst(std::string_view pattern, uint8_t attributes, SearchRecord& record) {
  SnapshotOf(record) = std::make_shared<SearchSnapshot>();
  NextOf(record) = 0;
  const uint16_t status = disk_.Find(pattern, attributes, SnapshotOf(record)->Entries);
  BreakIfPackWorkStopped();
  search_ = SnapshotOf(record).get();
  search_summary_ = {.Directories = (attributes & kAttrDirectory) != 0};
  for (const DosFindEntry& entry : SnapshotOf(record)->Entries) {
    if (entry.Name == ".") continue;
    ++((entry.Attr & kAttrDirectory) ? search_summary_.DirectoriesFound
                                     : search_summary_.FilesFound);
  }
  if (viewing_ != nullptr) viewing_->DirectorySearchBegun(disk_.CurrentPlace(), search_summary_);
  if (status != 0) {
    search_summary_.Finished = true;
    return status;
  }
  return FindNext(record);
}

uint16_t HostDos::FindNext(SearchRecord& record) {
  if (!SnapshotOf(record)) return kDosNoMoreFiles;
  std::vector<DosFindEntry>& entries = SnapshotOf(record)->Entries;
  while (NextOf(record) < entries.size()) {
    DosFindEntry& entry = entries[NextOf(record)++];
    // An archive is a directory: a search for files only passes over it.
    const bool qualifies = disk_.Complete(entry);
    BreakIfPackWorkStopped();
    if (!qualifies) continue;
    record.Name = entry.Name;
    record.Attr = entry.Attr;
    record.Size =
        static_cast<int64_t>(std::min<uint64_t>(entry.Size, std::numeric_limits<int64_t>::max()));
    if (SnapshotOf(record).get() == search_ && entry.Name != ".")
      ++((entry.Attr & kAttrDirectory) ? search_summary_.DirectoriesHanded
                                       : search_summary_.FilesHanded);
    return 0;
  }
  if (SnapshotOf(record).get() == search_) search_summary_.Finished = true;
  return kDosNoMoreFiles;
}

int64_t HostDos::DiskSize(uint8_t drive) const {
  if (drive != 0 && drive != 3) return -1;
  const int64_t capacity = disk_.Capacity();
  // DOS reports sizes as signed 32-bit numbers.
  return capacity < 0 ? -1 : std::min<int64_t>(capacity, 0x7FFFFFFF);
}

int Dos::ParamCount() const {
  const std::string& tail = CommandTail();
  int count = 0;
  for (size_t i = 0; i < tail.size();) {
    while (i < tail.size() && static_cast<uint8_t>(tail[i]) <= 0x20) ++i;
    if (i == tail.size()) break;
    ++count;
    while (i < tail.size() && static_cast<uint8_t>(tail[i]) > 0x20) ++i;
  }
  return count;
}

std::string Dos::ParamStr(int index) const {
  if (index == 0) return "C:\\VURIDUZ.EXE";
  const std::string& tail = CommandTail();
  int count = 0;
  for (size_t i = 0; i < tail.size();) {
    while (i < tail.size() && static_cast<uint8_t>(tail[i]) <= 0x20) ++i;
    const size_t begin = i;
    while (i < tail.size() && static_cast<uint8_t>(tail[i]) > 0x20) ++i;
    if (i > begin && ++count == index) return tail.substr(begin, i - begin);
  }
  return {};
}

bool HostDos::Usable(OpenFile& file) {
  if (runtime_.PendingIoError() != 0) return false;
  if (!file.IsOpen()) {
    runtime_.RecordIoError(kIoFileNotOpen);
    return false;
  }
  return true;
}

void HostDos::Open(OpenFile& file, std::string_view name) {
  if (runtime_.PendingIoError() != 0) return;
  HandleOf(file).reset();
  runtime_.RecordIoError(disk_.Open(name, HandleOf(file)));
  BreakIfPackWorkStopped();
}

void HostDos::CloseFile(OpenFile& file) {
  if (Usable(file)) HandleOf(file).reset();
}

void HostDos::Reset(TextFile& file, std::string_view name) {
  Open(file, name);
  HostFile* opened = HandleOf(file).get();
  if (opened == nullptr) return;
  if (machine_.Now) line_.Opened(opened, machine_.Now());
  if (viewing_ != nullptr && runtime_.PendingIoError() == 0)
    viewing_->TextFileOpened(opened->HostPath, *opened);
}

void HostDos::Reset(UntypedFile& file, std::string_view name) {
  Open(file, name);
}

// The wait is the machine's, so the frames, the music and the front-end go on while the
// program waits for the line; it is looked at only while the line is slower than the
// program reads.
void HostDos::AwaitArrival(const HostFile& file) {
  if (!machine_.WaitFor || line_.NextArrival(&file) <= machine_.Now()) return;
  machine_.WaitFor([this, &file] { return line_.NextArrival(&file); });
}

int HostDos::Peek(TextFile& text) {
  if (!Usable(text)) return -1;
  HostFile& file = *HandleOf(text);
  AwaitArrival(file);
  if (file.Position == file.Buffer.size()) {
    if (file.Failed) return -1;
    // Once a buffer, so a file of any length is read with a break check every few
    // kilobytes and no clock or input is looked at per byte. At the end it is read again:
    // what a file has grown by since comes next.
    if (machine_.SafePoint) machine_.SafePoint();
    file.Buffer.resize(kTextBufferSize);
    const size_t got = file.Read(file.Buffer.data(), kTextBufferSize);
    file.Buffer.resize(got);
    file.Position = 0;
    if (got < kTextBufferSize && file.ReadFailed()) {
      file.Failed = true;
      runtime_.RecordIoError(kIoDiskRead);
    }
    if (got == 0) return -1;
  }
  return file.Buffer[file.Position];
}

uint8_t HostDos::Read(TextFile& file) {
  const int next = Peek(file);
  if (next < 0 || next == 0x1A) {
    // The end of the text, unless what stopped it was an error.
    if (runtime_.PendingIoError() == 0 && HandleOf(file)) HandleOf(file)->ReachedEnd = true;
    return 0x1A;
  }
  ++HandleOf(file)->Position;
  line_.Took(HandleOf(file).get());
  return static_cast<uint8_t>(next);
}

void HostDos::Close(TextFile& file) {
  HostFile* open = HandleOf(file).get();
  line_.Closed(open);
  if (open != nullptr && viewing_ != nullptr) viewing_->TextFileClosed(open->ReachedEnd);
  CloseFile(file);
}

int64_t HostDos::FileSize(UntypedFile& untyped) {
  if (!Usable(untyped)) return 0;
  const std::optional<int64_t> size = HandleOf(untyped)->Size();
  if (!size) runtime_.RecordIoError(kIoDiskRead);
  return size.value_or(0);
}

void HostDos::Seek(UntypedFile& file, int64_t position) {
  if (!Usable(file)) return;
  // DOS allows seeking past the end; a seek before the start is an error.
  if (position < 0 || !HandleOf(file)->Seek(position)) {
    runtime_.RecordIoError(kIoDiskRead);
  }
}

size_t HostDos::BlockRead(UntypedFile& file, uint8_t* buffer, size_t count) {
  if (!Usable(file)) return 0;
  const size_t got = HandleOf(file)->Read(buffer, count);
  if (got < count) runtime_.RecordIoError(kIoDiskRead);
  return got;
}

void HostDos::Close(UntypedFile& file) {
  CloseFile(file);
}

}  // namespace pc
